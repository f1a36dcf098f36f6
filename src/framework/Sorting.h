#pragma once
// Sorted entities keep their children ordered (by name or by the text of one
// property) as children are added; sort tools reorder the children of any
// entity once by one or two property values. Both place a new element with
// the same binary search, which answers an equal element's position or the
// position at which a new element keeps the order; an element equal to
// another lands right after the equal element the search meets.
//
// Text comparisons are locale-aware and case-insensitive.

#include "framework/Element.h"
#include "framework/Tool.h"

namespace velmo {

// The binary search with insertion point over `count` ordered elements.
// compareWith(i) compares the searched value with element i (negative:
// the value is less). Returns the index of an equal element the search meets
// or -1; nearest is the index at which a new element keeps the order, -1
// meaning "append".
template <class CompareWith>
int FindInsertionIndex(int count, CompareWith&& compareWith, int& nearest) {
  nearest = -1;
  if (count <= 0) return -1;
  int hi = count - 1;
  int c = compareWith(hi);
  if (c > 0) return -1;
  if (c == 0) return hi;
  if (hi > 0) {
    c = compareWith(0);
    if (c == 0) {
      nearest = 1;
      return 0;
    }
    if (c > 0) {
      int lo = 0;
      while (true) {
        nearest = hi;
        if (hi - lo <= 1) break;
        const int mid = lo + (hi - lo) / 2;
        c = compareWith(mid);
        if (c == 0) {
          nearest = mid + 1;
          return mid;
        }
        if (c > 0) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      return -1;
    }
  }
  nearest = 0;
  return -1;
}

// Children kept ordered by name; IDs number them in the order they were
// added.
class TSortedEntity : public TOwnerEntity {
  VELMO_CLASS(TSortedEntity, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  int32_t FIndex = 0;
  bool FNoDuplicates = false;

  using TEntity::AddElement;
  using TEntity::InsertElement;
  // Inserts at the sorted position (null ignored; with NoDuplicates an
  // element already listed is ignored) and numbers it.
  void AddElement(TElement* element) override;
  // Binary search by name.
  TElement* FindElementName(const QString& name) override;
  int FindIndex(const QString& name, int& nearest);
};

// Children kept ordered by a text; Compare decides the order.
class TCustomSortedEntity : public TOwnerEntity {
  VELMO_CLASS(TCustomSortedEntity, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  virtual int FindIndex(const QString& value, int& nearest);
  // value against the element's name.
  virtual int Compare(const QString& value, TElement* element);
};

// Children kept ordered by the text of their property PropertyName.
class TSortedByPropertyEntity : public TCustomSortedEntity {
  VELMO_CLASS(TSortedByPropertyEntity, TCustomSortedEntity)

 public:
  using TCustomSortedEntity::TCustomSortedEntity;

  QString FPropertyName;

  using TEntity::AddElement;
  using TEntity::InsertElement;
  void AddElement(TElement* element) override;
  using TEntity::FindElementByProperty;
  // Binary search by the property text.
  TElement* FindElementByProperty(const QString& value) override;
  int Compare(const QString& value, TElement* element) override;
};

// Reorders the children of Input once: a binary insertion sort into a work
// list by CompareElements, written back in order (or reversed with Down).
class TSortElements : public TTool {
  VELMO_CLASS(TSortElements, TTool)

 public:
  using TTool::TTool;

  QString FPropertyName;
  QString FPropertyName1;
  bool FDown = false;

  void DoIt() override;
  QString NumberToPropertyName(int number) override;

  // Negative, zero or positive as e1 sorts before, with or after e2.
  virtual int CompareElements(TElement* e1, TElement* e2);
  // The parameter number of "Down".
  virtual int DownPropertyNumber();

  // The work list, a child created on first use.
  TQuickEntity* WorkList();
  int FindIndex(TElement* element, int& nearest);

 private:
  WeakRef<TQuickEntity> FQE;
};

class TSortElementsByString : public TSortElements {
  VELMO_CLASS(TSortElementsByString, TSortElements)

 public:
  using TSortElements::TSortElements;
  int CompareElements(TElement* e1, TElement* e2) override;
};

// By the 32-bit integer values of PropertyName.
class TSortElementsByInteger : public TSortElements {
  VELMO_CLASS(TSortElementsByInteger, TSortElements)

 public:
  using TSortElements::TSortElements;
  int CompareElements(TElement* e1, TElement* e2) override;
};

// By PropertyName as integers, then by PropertyName1.
class TSortElementsBy2Integers : public TSortElements {
  VELMO_CLASS(TSortElementsBy2Integers, TSortElements)

 public:
  using TSortElements::TSortElements;
  int CompareElements(TElement* e1, TElement* e2) override;
  int DownPropertyNumber() override { return 2; }
};

// By the float values of PropertyName: 1 when greater, 0 when equal, -1
// otherwise (also for an unordered pair).
class TSortElementsByFloat : public TSortElements {
  VELMO_CLASS(TSortElementsByFloat, TSortElements)

 public:
  using TSortElements::TSortElements;
  int CompareElements(TElement* e1, TElement* e2) override;
};

}  // namespace velmo
