#pragma once
// Hash indexes over the children of the cadastre's collections, so that
// looking a parcel, group, area or owner up by its number costs the same in
// a collection of twenty thousand as in one of twenty. An index answers
// exactly what a walk from the first child would: the first child with the
// key.
//
// An index is rebuilt lazily. Appending through AddElement extends it;
// every other change of the child list (insert, remove, replace, free)
// drops it, and so does a change of a child's key (the child tells every
// owner that keeps an index, see KeysChanged). As a last guard an index
// built over a different number of children than the list now holds is
// rebuilt before it is read, which covers children destroyed elsewhere and
// the list's non-virtual helpers.

#include "framework/Element.h"

#include <QHashFunctions>
#include <QString>

#include <unordered_map>

namespace velmo {

// An owner entity that keeps an index over its children's keys.
class ChildKeyIndex {
 public:
  virtual void DropKeyIndex() = 0;

 protected:
  ChildKeyIndex() = default;
  ChildKeyIndex(const ChildKeyIndex&) = default;
  ChildKeyIndex& operator=(const ChildKeyIndex&) = default;
  ~ChildKeyIndex() = default;
};

// A child's key changed: every owner that indexes its children forgets its
// index.
void KeysChanged(TElement& child);

struct TextKeyHash {
  size_t operator()(const QString& text) const noexcept { return qHash(text); }
};

// The first element listed for each key.
template <class Key, class Hash = std::hash<Key>>
class FirstMatchIndex {
 public:
  void clear() { map_.clear(); }
  void add(const Key& key, TElement* element) { map_.try_emplace(key, element); }
  TElement* find(const Key& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<Key, TElement*, Hash> map_;
};

// The list-change bookkeeping of an indexing entity. A derived class fills
// its indexes in IndexChild and empties them in ClearIndex, and calls
// EnsureIndex before each look-up.
template <class Base>
class IndexedChildren : public Base, public ChildKeyIndex {
 public:
  using Base::Base;

  void DropKeyIndex() override { indexed_ = -1; }

  using TEntity::AddElement;
  using TEntity::InsertElement;
  void AddElement(TElement* element) override {
    const bool current = IndexIsCurrent();
    Base::AddElement(element);
    if (current && element != nullptr && IndexIsCurrent(1)) {
      IndexChild(element);
      indexed_ = Count();
    } else {
      DropKeyIndex();
    }
  }
  void InsertElement(int index, TElement* element) override {
    DropKeyIndex();
    Base::InsertElement(index, element);
  }
  void Put(int index, TElement* element) override {
    DropKeyIndex();
    Base::Put(index, element);
  }
  void RemoveElement(TElement* element) override {
    DropKeyIndex();
    Base::RemoveElement(element);
  }
  void RemoveElementIndex(int index) override {
    DropKeyIndex();
    Base::RemoveElementIndex(index);
  }
  void FreeElement(TElement* element) override {
    DropKeyIndex();
    Base::FreeElement(element);
  }
  void FreeElementIndex(int index) override {
    DropKeyIndex();
    Base::FreeElementIndex(index);
  }
  void FreeAll() override {
    DropKeyIndex();
    Base::FreeAll();
  }

 protected:
  virtual void ClearIndex() = 0;
  virtual void IndexChild(TElement* child) = 0;

  void EnsureIndex() {
    if (IndexIsCurrent()) return;
    ClearIndex();
    for (TElement* child : this->Elements()) {
      if (child != nullptr) IndexChild(child);
    }
    indexed_ = Count();
  }

 private:
  int Count() const { return static_cast<int>(this->Elements().size()); }
  // `added` children were appended since the index was last current.
  bool IndexIsCurrent(int added = 0) const { return indexed_ >= 0 && indexed_ + added == Count(); }

  int indexed_ = -1;
};

}  // namespace velmo
