#pragma once
// Elements and entities: the tree every datum of the system lives in.
//
// Ownership. An entity lists its children in a TSuperList. Classes with owner
// bookkeeping (TOwnerElement, TOwnerEntity and descendants) also remember
// every entity that lists them. Beyond that visible bookkeeping, every element
// knows every child list that holds it (with or without owner bookkeeping),
// so an element is destroyed only by the last list that frees it, and
// destroying an element removes it from every list still holding it: no list
// is ever left with a dangling entry.
//
// Elements are destroyed through one entry point, DestroyElement, which runs
// the virtual pre-destruction step (freeing children, unlinking from owners)
// and then deletes.

#include "framework/Object.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace velmo {

class TElement;
class TEntity;
class TSuperList;
class TVelmoMessage;

using TElementClass = const ClassInfo*;

// ---- ownership core --------------------------------------------------------

// Runs the element's pre-destruction step and deletes it. Null is ignored.
void DestroyElement(TElement* element);

struct ElementDeleter {
  void operator()(TElement* e) const { DestroyElement(e); }
};

// An element owned through this handle: by its creator until an entity
// takes it (AddElement, InsertElement), or by a root's keeper. Whatever is
// not handed on is destroyed with the handle.
template <class T>
using Owned = std::unique_ptr<T, ElementDeleter>;

class ElementPool;
template <class T, class... Args>
T* MakeInCurrentPool(Args&&... args);

// A new element, owned by the caller until handed on. While a load runs on
// this thread, it is built in the load's pool (see ElementPool::Scope).
template <class T, class... Args>
Owned<T> Create(Args&&... args) {
  if (T* pooled = MakeInCurrentPool<T>(std::forward<Args>(args)...)) return Owned<T>(pooled);
  return Owned<T>(new T(std::forward<Args>(args)...));
}

// The element as a T, still owned; one of another class (or none) goes, and
// the answer is null.
template <class T, class From>
Owned<T> OwnedCast(Owned<From> element) {
  T* cast = ClassCast<T>(element.get());
  if (cast == nullptr) return nullptr;
  element.release();
  return Owned<T>(cast);
}

// ---- walk marks ------------------------------------------------------------

// The process-wide visit mark of tree walks; a value below -2, so it never
// equals an element number, "never numbered" (-1) or the model file's inline
// marker (-2). Walks must not run concurrently.
int32_t BaseID();
// Starts a new walk with a mark no walk has used for the last two billion
// walks, so a mark an element kept from an earlier walk never makes a later
// one skip it.
void ResetBaseID();

// Abstract value streams of the old model-file variant; the persistence layer
// implements them.
class OldStreamReader {
 public:
  virtual ~OldStreamReader() = default;
  virtual int32_t readInteger() = 0;
  virtual QString readString() = 0;
  virtual double readFloat() = 0;
  // Eight untagged bytes: a little-endian IEEE-754 double.
  virtual double readRawDouble() = 0;
  virtual void readListStart() = 0;
  virtual void readListEnd() = 0;
  virtual bool atListEnd() = 0;
};
class OldStreamWriter {
 public:
  virtual ~OldStreamWriter() = default;
  virtual void writeInteger(int32_t value) = 0;
  virtual void writeString(const QString& value) = 0;
  virtual void writeFloat(double value) = 0;
  virtual void writeRawDouble(double value) = 0;
  virtual void writeListStart() = 0;
  virtual void writeListEnd() = 0;
};

// ---- compact pointer lists ---------------------------------------------------

// A short list of pointers in one word, for the bookkeeping every element
// carries (the lists holding it, the entities owning it): nearly always one
// entry or none, so the word is the pointer itself, and only a longer list
// (or one with an empty entry) has a vector of its own (low bit set). Two
// more low bits are flags the word's owner may use.
template <class T>
class CompactPointers {
 public:
  static constexpr uintptr_t kFlag1 = 2;
  static constexpr uintptr_t kFlag2 = 4;

  CompactPointers() = default;
  CompactPointers(const CompactPointers&) = delete;
  CompactPointers& operator=(const CompactPointers&) = delete;
  ~CompactPointers() { clear(); }

  int count() const {
    if (many()) return static_cast<int>(vector()->size());
    return pointer() != 0 ? 1 : 0;
  }
  bool empty() const { return count() == 0; }
  // Null for an index outside the list.
  T* at(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    if (many()) return (*vector())[static_cast<size_t>(index)];
    return reinterpret_cast<T*>(pointer());
  }
  bool contains(const T* item) const {
    if (many()) return std::find(vector()->begin(), vector()->end(), item) != vector()->end();
    return item != nullptr && pointer() == reinterpret_cast<uintptr_t>(item);
  }
  void add(T* item) { insert(count(), item); }
  // At the index, clamped to 0…count.
  void insert(int index, T* item) {
    static_assert(alignof(T) >= 8 && alignof(std::vector<T*>) >= 8, "three low bits are taken");
    const int n = count();
    index = std::clamp(index, 0, n);
    if (n == 0 && item != nullptr && !many()) {
      setWord(reinterpret_cast<uintptr_t>(item));
      return;
    }
    if (!many()) {
      // A second entry, or an empty one that one word cannot tell from none.
      auto list = std::make_unique<std::vector<T*>>();
      list->reserve(2);
      if (n == 1) list->push_back(reinterpret_cast<T*>(pointer()));
      setWord(reinterpret_cast<uintptr_t>(list.release()) | kMany);
    }
    vector()->insert(vector()->begin() + index, item);
  }
  // Removes the first entry equal to item; false when there is none.
  bool removeOne(const T* item) {
    if (!many()) {
      if (item == nullptr || pointer() != reinterpret_cast<uintptr_t>(item)) return false;
      setWord(0);
      return true;
    }
    std::vector<T*>& list = *vector();
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    if (list.empty()) clear();
    return true;
  }
  // Every entry, in order.
  std::vector<T*> all() const {
    if (many()) return *vector();
    if (pointer() == 0) return {};
    return {reinterpret_cast<T*>(pointer())};
  }
  // Empties the list; the flags stay.
  void clear() {
    if (many()) std::unique_ptr<std::vector<T*>>(vector()).reset();
    setWord(0);
  }

  bool flag(uintptr_t which) const { return (bits_ & which) != 0; }
  void setFlag(uintptr_t which, bool on) { bits_ = on ? (bits_ | which) : (bits_ & ~which); }

 private:
  static constexpr uintptr_t kMany = 1;
  static constexpr uintptr_t kFlags = kFlag1 | kFlag2;
  static constexpr uintptr_t kBits = kMany | kFlags;

  bool many() const { return (bits_ & kMany) != 0; }
  uintptr_t pointer() const { return bits_ & ~kBits; }
  std::vector<T*>* vector() const { return reinterpret_cast<std::vector<T*>*>(pointer()); }
  // The word for a new pointer (or vector, with kMany), keeping the flags.
  void setWord(uintptr_t word) { bits_ = word | (bits_ & kFlags); }

  uintptr_t bits_ = 0;
};

// ---- TSuperList ------------------------------------------------------------

// An ordered, growable list of element references that may hold the same
// element more than once. A list that belongs to an entity as its child list
// is a holding list: its entries keep the elements' holder links current.
class TSuperList {
 public:
  explicit TSuperList(TEntity* holder = nullptr) : holder_(holder) {}
  TSuperList(const TSuperList&) = delete;
  TSuperList& operator=(const TSuperList&) = delete;
  ~TSuperList();

  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  // Raises std::out_of_range for an index outside 0…Count−1.
  TElement* Get(int index) const;
  void Put(int index, TElement* element);
  void Add(TElement* element);
  void Insert(int index, TElement* element);
  void Delete(int index);
  int IndexOf(const TElement* element) const;
  // Removes the first occurrence; returns its former index or -1.
  int Remove(const TElement* element);
  void Exchange(int i, int j);
  void Clear();
  TElement* PopBack();
  void Reserve(int count) {
    items_.reserve(items_.size() + static_cast<size_t>(std::max(count, 0)));
  }

  // Destroys the item unless another list still holds it.
  void FreeItem(TElement* item);
  // FreeItem for every item from the last to the first. Destroyed items
  // leave the list; items still held elsewhere stay.
  void FreeAll();
  // Destroys the item (depth first for entities), sparing elements that
  // another list still holds.
  void FastFreeItem(TElement* item);
  // FastFreeItem for every item from the last to the first, then empties.
  void FastFreeAll();

  std::span<TElement* const> Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class TElement;
  void link(TElement* element);
  void unlink(TElement* element);
  // Removes every entry of an element being destroyed (no unlinking needed).
  void dropDestroyed(const TElement* element);

  std::vector<TElement*> items_;
  TEntity* holder_;
};

// ---- TElement --------------------------------------------------------------

class TElement : public VObject {
  VELMO_CLASS(TElement, VObject)

 public:
  TElement();

  int32_t FID = -1;

  // 1-3: memory estimates and walks.
  virtual int GetInstanceSize();
  int GetWholeSize();
  virtual int GetWholeSizes();
  // 4-5: names. TElement's name is its class name.
  virtual QString GetName() const;
  virtual void SetName(const QString& name);
  // 6-8: owners.
  virtual TEntity* GetOwnerEntity(int index);
  virtual void PutOwner(int index, TEntity* owner);
  virtual int GetOwnersCount() const;
  virtual bool StoreName() const;
  // 11-12: payload of the old model-file variant.
  virtual void Load(OldStreamReader& reader, std::span<TElement* const> index);
  virtual void Save(OldStreamWriter& writer);
  virtual bool NoElements();
  virtual Owned<TElement> CreateEnvelope();
  // 15-21: messages.
  virtual void HandleMessage(TVelmoMessage& message, bool& handled);
  virtual void OwnersHandleMessage(TVelmoMessage& message, bool& handled);
  virtual void SendVelmoMsg(Owned<TVelmoMessage> message);
  virtual void SendMsg(int kind, TElement* receiver, TElement* data, bool killData);
  virtual void PostMsg(int kind, TElement* receiver, TElement* data, bool killData);
  virtual void SendMsgToOwners(int kind, TElement* data, bool killData);
  virtual void PostMsgToOwners(int kind, TElement* data, bool killData);
  virtual void OnTimer();
  // 23-31: owner bookkeeping and look-ups.
  virtual void AddOwner(TEntity* owner);
  virtual void RemoveOwner(TEntity* owner);
  virtual bool IsMyOwner(const TEntity* owner) const;
  virtual bool NoOwners() const;
  virtual TEntity* FindOwnerClass(const ClassInfo& cls);
  virtual TEntity* FindOwnerName(const QString& name);
  virtual TElement* FindClassInOwners(const ClassInfo& cls);
  virtual TElement* FindClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner);
  virtual TElement* FindFirstClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner);
  // True when no list holds the element any more, so destroying it cannot
  // leave a dangling entry.
  virtual bool IsPossibleToFree();
  void ResetID();
  virtual void ResetIDs();
  // 35-45: published properties by name, as text.
  virtual bool HasPropertyByName(const QString& name);
  virtual QString GetPropertyStringByName(const QString& name);
  virtual void SetPropertyStringByName(const QString& name, const QString& value);
  virtual double GetPropertyFloatByName(const QString& name);
  virtual void SetPropertyFloatByName(const QString& name, double value);
  virtual int32_t GetPropertyLongIntByName(const QString& name);
  virtual void SetPropertyLongIntByName(const QString& name, int32_t value);
  virtual int64_t GetPropertyIntByName(const QString& name);
  virtual void SetPropertyIntByName(const QString& name, int64_t value);
  virtual bool GetPropertyBooleanByName(const QString& name);
  virtual void SetPropertyBooleanByName(const QString& name, bool value);

  void PostTextMsg(int kind, const QString& text, TElement* receiver);
  void PostTextMsgToOwners(int kind, const QString& text);
  QString Get_ClassName() const { return className(); }
  int GetLastPropertyIndex() const { return classInfo().propertyCount() - 1; }
  static TElement* LoadElement(OldStreamReader& reader, std::span<TElement* const> index);
  static void SaveElement(const TElement* element, OldStreamWriter& writer);

  // Walk marks: Visited() is true when this element was marked in the
  // current walk; MarkVisited() also sets FID to BaseID.
  bool Visited() const;
  void MarkVisited();

  // Number of child lists holding the element (each occurrence counts).
  int HolderCount() const;
  // The element as an entity, null when it is none (cheaper than a cast on
  // the walks over millions of elements).
  virtual TEntity* AsEntity() { return nullptr; }
  virtual const TEntity* AsEntity() const { return nullptr; }

 protected:
  ~TElement() override;
  // The virtual pre-destruction step, run by DestroyElement before delete.
  // Overrides call the inherited step last.
  virtual void BeforeDestruction();
  // Leaves every list and owner ahead of a destruction that runs later.
  virtual void DetachForDestruction();
  // Shows a failure text to the user (a plain modal message).
  static void ShowMessage(const QString& text);

 private:
  friend void DestroyElement(TElement*);
  friend class TEntity;  // pins the entities its iterative frees walk through
  static void DestroyNow(TElement* element);
  friend class TSuperList;

  friend class ElementPool;

  // Flags of the holder word.
  static constexpr uintptr_t kDestroying = CompactPointers<TSuperList>::kFlag1;
  static constexpr uintptr_t kPooled = CompactPointers<TSuperList>::kFlag2;  // in a pool's memory
  bool destroying() const { return holders_.flag(kDestroying); }
  void setDestroying(bool on) { holders_.setFlag(kDestroying, on); }
  // The lists holding the element, each once.
  std::vector<TSuperList*> DistinctHolders() const;

  // Child lists holding this element (each occurrence), usually one: with
  // the life word and FID, an element's whole bookkeeping is 24 bytes, so a
  // vertex holds 40.
  CompactPointers<TSuperList> holders_;
};

// ---- named and owner elements ---------------------------------------------

// Name storage, shared by TNameElement and TNameEntity: an empty stored name
// reads back as the class name.
template <class Base>
class NameStorage : public Base {
 public:
  NameStorage() = default;
  explicit NameStorage(const QString& name) : FName(name) {}
  QString FName;

  int GetInstanceSize() override {
    return Base::GetInstanceSize() + static_cast<int>(FName.size()) + 1;
  }
  QString GetName() const override { return FName.isEmpty() ? this->className() : FName; }
  void SetName(const QString& name) override { FName = name; }
  bool StoreName() const override { return !FName.isEmpty(); }
  // The old model-file payload: the base's, then the name.
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override {
    Base::Load(reader, index);
    FName = reader.readString();
  }
  void Save(OldStreamWriter& writer) override {
    Base::Save(writer);
    writer.writeString(FName);
  }
};

class TNameElement : public NameStorage<TElement> {
  VELMO_CLASS(TNameElement, TElement)

 public:
  using NameStorage::NameStorage;
};

// The list of owner entities of an element with owner bookkeeping; shared by
// TOwnerElement and TOwnerEntity.
class OwnerList {
 public:
  void add(TEntity* owner) { owners_.add(owner); }
  void remove(const TEntity* owner) { owners_.removeOne(owner); }
  bool contains(const TEntity* owner) const { return owners_.contains(owner); }
  int count() const { return owners_.count(); }
  TEntity* at(int index) const { return owners_.at(index); }
  void insert(int index, TEntity* owner) { owners_.insert(index, owner); }
  TEntity* findClass(const ClassInfo& cls, bool lookThroughEnvelopes) const;
  TEntity* findName(const QString& name, bool lookThroughEnvelopes) const;
  // Takes the owners out (for the destructor's unlinking loop).
  std::vector<TEntity*> take() {
    std::vector<TEntity*> owners = owners_.all();
    owners_.clear();
    return owners;
  }

 private:
  CompactPointers<TEntity> owners_;
};

// Owner bookkeeping, shared by TOwnerElement and TOwnerEntity: the element
// remembers every entity that lists it, and its destruction unlinks it from
// each of them. With LookThroughEnvelopes, owner look-ups by class and name
// test the entity an envelope stands for instead of the envelope.
template <class Base, bool LookThroughEnvelopes>
class OwnerBookkeeping : public Base {
 public:
  using Base::Base;

  TEntity* GetOwnerEntity(int index) override;
  void PutOwner(int index, TEntity* owner) override;
  int GetOwnersCount() const override;
  void AddOwner(TEntity* owner) override;
  void RemoveOwner(TEntity* owner) override;
  bool IsMyOwner(const TEntity* owner) const override;
  TEntity* FindOwnerClass(const ClassInfo& cls) override;
  TEntity* FindOwnerName(const QString& name) override;
  TElement* FindClassInOwners(const ClassInfo& cls) override;
  TElement* FindClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) override;
  TElement* FindFirstClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) override;

 protected:
  void BeforeDestruction() override;
  void DetachForDestruction() override;
  OwnerList owners_;
};

class TOwnerElement : public OwnerBookkeeping<TNameElement, false> {
  VELMO_CLASS(TOwnerElement, TNameElement)

 public:
  using OwnerBookkeeping::OwnerBookkeeping;
};

// ---- entities --------------------------------------------------------------

class TEntity : public TElement {
  VELMO_CLASS(TEntity, TElement)

 public:
  TEntity() = default;

  TEntity* AsEntity() override { return this; }
  const TEntity* AsEntity() const override { return this; }

  int GetWholeSizes() override;
  bool NoElements() override;
  Owned<TElement> CreateEnvelope() override;
  void OnTimer() override;
  void ResetIDs() override;
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;

  virtual int ElementsCount();
  virtual int GetLastIndex();
  // Null (and the list created) when there never were children; otherwise an
  // index outside the list raises std::out_of_range.
  virtual TElement* Get(int index);
  virtual void Put(int index, TElement* element);
  virtual int IndexOf(const TElement* element) const;
  virtual void FreeAll();
  virtual TElement* CreateElement(const QString& className, const QString& name);
  // Lists an element that some other list or owner may hold as well.
  virtual void AddElement(TElement* element);
  virtual void InsertElement(int index, TElement* element);
  // Takes over an element the caller owns and answers it; null when the
  // entity refused it (a position out of range, a kind it does not take),
  // which destroys it.
  template <class T>
  T* AddElement(Owned<T> element) {
    AddElement(static_cast<TElement*>(element.get()));
    return KeptOrDropped(std::move(element));
  }
  template <class T>
  T* InsertElement(int index, Owned<T> element) {
    InsertElement(index, static_cast<TElement*>(element.get()));
    return KeptOrDropped(std::move(element));
  }
  virtual void RemoveElement(TElement* element);
  virtual void RemoveElementIndex(int index);
  virtual void FreeElement(TElement* element);
  virtual void FreeElementIndex(int index);
  virtual TElement* FindElementClass(const ClassInfo& cls);
  virtual TElement* FindElementName(const QString& name);
  virtual TElement* FindElementByProperty(const QString& propertyName, const QString& value);
  virtual TElement* FindElementByProperty(const QString& value);
  virtual bool CanFreeElement(const TElement* element) const;

  TElement* GetElement(const QString& name);
  void SetElement(const QString& name, TElement* element);
  void FastFreeAll();
  void HardFreeAll();
  void Clear();
  void PAddAllFrom(TElement* source);
  void RAddAllFrom(TElement* source);
  void ExchangeElements(const TElement* a, const TElement* b);
  void ExchangeElementsIndex(int i, int j);
  void GetElements(TEntity* source, int from, int to);
  int GetClassCount(const ClassInfo& cls);
  TElement* FindOrCreateElementName(const ClassInfo& cls, const QString& name);
  void SetElementToFree(TElement* element) { FreeElement(element); }
  int GetWholeCount();
  int GetWholeCounts();

  // Keeps a child that a field also points to: frees the field's element,
  // adds the new one and points the field at it. Nothing when both are the
  // same object.
  template <class T>
  void ExchangeFieldElement(T*& field, T* element) {
    if (field == element && field != nullptr) return;
    if (field != nullptr) {
      FreeElement(field);
      AddElement(element);
    } else if (element != nullptr && IndexOf(element) < 0) {
      AddElement(element);
    }
    field = element;
  }

  // The child list (empty span when there is none).
  std::span<TElement* const> Elements() const;
  bool HasList() const { return static_cast<bool>(FElements); }
  // Room for count more children, for a reader that knows how many come.
  void ReserveElements(int count);

 protected:
  ~TEntity() override;
  void BeforeDestruction() override;
  TSuperList& List();
  // Appends without owner bookkeeping; for classes that skip AddOwner.
  void AppendNoOwner(TElement* element);
  bool InsertNoOwner(int index, TElement* element);

 private:
  friend class TSuperList;
  // The handle's element once an add has run: held by a list or an owner
  // now, or refused, and then destroyed with the handle.
  template <class T>
  static T* KeptOrDropped(Owned<T> element) {
    if (element == nullptr || (element->NoOwners() && element->HolderCount() == 0)) return nullptr;
    return element.release();
  }
  void FreeAllImpl();
  // Frees item (when not null) and empties list (when not null), destroying
  // depth first whatever they held that no other list holds.
  static void FastFree(TSuperList* list, TElement* item, TEntity* holder);

  std::unique_ptr<TSuperList> FElements;
};

class TNameEntity : public NameStorage<TEntity> {
  VELMO_CLASS(TNameEntity, TEntity)

 public:
  using NameStorage::NameStorage;
};

class TOwnerEntity : public OwnerBookkeeping<TNameEntity, true> {
  VELMO_CLASS(TOwnerEntity, TNameEntity)

 public:
  using OwnerBookkeeping::OwnerBookkeeping;

  // Keeps children ordered by name (ordinal comparison).
  void InsertNameSortedEntity(TElement* entity);
  TElement* CreateSubEntity(const ClassInfo& cls, const QString& name);
};

class TStringEntity : public TOwnerEntity {
  VELMO_CLASS(TStringEntity, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  QString FValue;
  void SetValue(const QString& value) { FValue = value; }
};

// Stands for one entity: messages it receives go to that entity, and owner
// look-ups see through it.
class TEnvelopeEntity : public TEntity {
  VELMO_CLASS(TEnvelopeEntity, TEntity)

 public:
  TEnvelopeEntity() = default;
  TEntity* Owner() const { return FOwner.get(); }
  void SetOwner(TEntity* owner) { FOwner = owner; }
  void AddOwner(TEntity* owner) override { SetOwner(owner); }
  void HandleMessage(TVelmoMessage& message, bool& handled) override;
  TElement* FindClassInOwners(const ClassInfo& cls) override;
  TElement* FindClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) override;
  TElement* FindFirstClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) override;
  TEntity* FindOwnerClass(const ClassInfo& cls) override;

 private:
  WeakRef<TEntity> FOwner;
};

// ---- fields holding elements -----------------------------------------------
//
// An element held through a field is owned in one of two ways, said by the
// field's type: exclusively (OwnedField: nothing else holds it, it goes with
// its holder) or shared by owner counting (SharedField: the holder is one of
// its owners without listing it as a child, and the last owner to let go
// frees it). Walks follow both as ownership (a property over such a field
// is marked as owning).

template <class T>
class OwnedField {
 public:
  T* get() const { return element_.get(); }
  explicit operator bool() const { return element_ != nullptr; }
  T* operator->() const { return element_.get(); }
  // The element, created on first use.
  template <class... Args>
  T* getOrCreate(Args&&... args) {
    if (!element_) element_ = Create<T>(std::forward<Args>(args)...);
    return element_.get();
  }
  void reset(Owned<T> element = nullptr) { element_ = std::move(element); }
  // Takes over an element handed in by pointer (a setter's argument): the
  // former one is destroyed, the same one kept.
  void adopt(T* element) {
    if (element != element_.get()) element_.reset(element);
  }

 private:
  Owned<T> element_;
};

template <class T>
class SharedField {
 public:
  explicit SharedField(TEntity* owner) : owner_(owner) {}
  SharedField(const SharedField&) = delete;
  SharedField& operator=(const SharedField&) = delete;
  ~SharedField() { reset(); }

  // Null once the element has been destroyed by whatever else held it.
  T* get() const { return element_.get(); }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  // Holds element as one more of its owners and lets go of the former one,
  // which is destroyed when no owner or list is left.
  void reset(T* element = nullptr) {
    T* former = element_.get();
    if (element == former) return;
    if (element != nullptr) element->AddOwner(owner_);
    element_ = element;
    if (former != nullptr) {
      former->RemoveOwner(owner_);
      if (former->NoOwners() && former->HolderCount() == 0) DestroyElement(former);
    }
  }
  void reset(Owned<T> element) { reset(element.release()); }
  // The element has left the owner by other means (its RemoveElement):
  // forget it without letting go again. Answers whether it was this one.
  bool forget(const TElement* element) {
    if (element == nullptr || element != element_.get()) return false;
    element_ = nullptr;
    return true;
  }

 private:
  TEntity* owner_;
  WeakRef<T> element_;
};

// A work list without ownership: adding does not make it an owner.
class TQuickEntity : public TEntity {
  VELMO_CLASS(TQuickEntity, TEntity)

 public:
  TQuickEntity() = default;
  using TEntity::AddElement;
  using TEntity::InsertElement;
  void AddElement(TElement* element) override;
  void InsertElement(int index, TElement* element) override;
  void SetClearIt(bool clear) {
    if (clear) Clear();
  }
};

// A named slot of an entity pointing at an element it does not own.
class TAliasElement : public TOwnerElement {
  VELMO_CLASS(TAliasElement, TOwnerElement)

 public:
  using TOwnerElement::TOwnerElement;
  // Null once the aliased element is destroyed.
  TElement* Target() const { return FElement.get(); }
  void SetTarget(TElement* element) { FElement = element; }

 private:
  WeakRef<TElement> FElement;
};

class TAliases : public TEntity {
  VELMO_CLASS(TAliases, TEntity)

 public:
  TElement* GetAlias(const QString& name);
  void SetAlias(const QString& name, TElement* element);
};

// A marker closing a model file; see the loader.
class TYouShallNotPass : public TElement {
  VELMO_CLASS(TYouShallNotPass, TElement)

 public:
  TYouShallNotPass() = default;
};

// Memory for the elements of one load, taken in slabs: building an element
// costs no heap block of its own, and the elements of a model sit side by
// side. An element built here is destroyed like any other (DestroyElement)
// and may outlive the pool; a slab goes back to the system once the pool
// has left it and the last element in it is destroyed, so a few survivors
// of a freed model keep their slabs.
class ElementPool {
 public:
  ElementPool() = default;
  ElementPool(const ElementPool&) = delete;
  ElementPool& operator=(const ElementPool&) = delete;
  ~ElementPool();

  // A new element of cls, which must be an element class; built on the heap
  // as usual where the class cannot be built in place or is large. Null for
  // an abstract class. Exceptions of the constructor pass through.
  TElement* Create(const ClassInfo& cls);

  // While a scope lives, Create<T> on its thread builds in the pool: the
  // fields a load's elements make for themselves (a rectangle's corners, a
  // reference point) sit beside them instead of in heap blocks of their own.
  class Scope {
   public:
    explicit Scope(ElementPool& pool);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    ElementPool* previous_;
  };
  // The pool of this thread's innermost scope, null outside any.
  static ElementPool* Current();

  // A T built in the pool from args, or null when T cannot be (its class
  // table would not tell its size, or it is large).
  template <class T, class... Args>
  T* Make(Args&&... args) {
    if constexpr (std::is_same_v<typename T::VelmoSelf, T> && sizeof(T) <= kMaxPooledSize &&
                  alignof(T) <= 16) {
      void* memory = Allocate(sizeof(T), alignof(T));
      T* element = nullptr;
      try {
        element = new (memory) T(std::forward<Args>(args)...);
      } catch (...) {
        Release(memory, sizeof(T));
        throw;
      }
      MarkPooled(*element);
      return element;
    } else {
      return nullptr;
    }
  }

 private:
  friend class TElement;
  struct Slab;
  static constexpr size_t kMaxPooledSize = 1024;
  // Room for one element, counted in its slab before anything is built in
  // it, so that a constructor creating elements of its own gets other room.
  void* Allocate(size_t size, size_t alignment);
  static void Release(void* memory, size_t size);
  static void MarkPooled(TElement& element);
  void Leave();

  Slab* slab_ = nullptr;
  size_t used_ = 0;
};

template <class T, class... Args>
T* MakeInCurrentPool(Args&&... args) {
  ElementPool* pool = ElementPool::Current();
  return pool != nullptr ? pool->Make<T>(std::forward<Args>(args)...) : nullptr;
}

// How many elements this thread has constructed so far: lets tests prove
// that an operation creates nothing.
uint64_t ElementsConstructedOnThisThread();

// Creates an element by class name (retrying with a leading "T"); null and
// an error dialog when neither name is registered.
Owned<TElement> CreateElementByName(const QString& className);
// A new instance of the class, null for an abstract class or one that is no
// element class.
Owned<TElement> CreateElementOf(const ClassInfo& cls);

}  // namespace velmo
