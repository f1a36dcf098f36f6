/*
 * Keeps entity children ordered and reorders them on demand, and both place elements through
 * FindInsertionIndex. Sorted entities search on each AddElement and insert at the nearest index
 * the search reports. Sort tools place the input's children one by one into a work-list child by
 * CompareElements. They then Put them back into the input, reversed with Down, and empty the work
 * list on every exit.
 */
#include "framework/Sorting.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Locale.h"
#include "framework/Registration.h"
#include "framework/TextUtils.h"

#include <vector>

namespace velmo {

namespace {

// These readers never dereference a null element, so a null child sorts as an empty name, an empty
// text or 0.
QString nameOf(const TElement* element) {
  return element ? element->GetName() : QString();
}

QString propertyText(TElement* element, const QString& property) {
  return element ? element->GetPropertyStringByName(property) : QString();
}

int32_t propertyInteger(TElement* element, const QString& property) {
  return element ? element->GetPropertyLongIntByName(property) : 0;
}

// Three-way comparison without subtraction, which would overflow for
// values of opposite signs far apart.
template <class T>
int threeWay(T a, T b) {
  return (a > b) - (a < b);
}

}  // namespace

// ---- TSortedEntity ---------------------------------------------------------

int TSortedEntity::FindIndex(const QString& name, int& nearest) {
  return FindInsertionIndex(
      ElementsCount(), [&](int i) { return localeCompareText(name, nameOf(Get(i))); }, nearest);
}

void TSortedEntity::AddElement(TElement* element) {
  if (element == nullptr) return;
  // IndexOf is asked about this element itself, so another element with an equal name is still
  // added; it lands right after the equal element the search meets.
  if (FNoDuplicates && IndexOf(element) >= 0) return;
  int nearest = -1;
  // Only nearest matters here. For names A, C, E and a new D, the search compares E, then A, then
  // C, and gives nearest 2, so D goes before E. A name after E gives -1 and is appended.
  FindIndex(element->GetName(), nearest);
  if (nearest < 0) {
    TOwnerEntity::AddElement(element);
  } else {
    InsertElement(nearest, element);
  }
  // The element is numbered only once accepted, so FID follows the order of adding, not the
  // position; nothing here resets the counter.
  element->FID = FIndex++;
}

TElement* TSortedEntity::FindElementName(const QString& name) {
  int nearest = -1;
  const int index = FindIndex(name, nearest);
  return index >= 0 ? Get(index) : nullptr;
}

// ---- TCustomSortedEntity ---------------------------------------------------

int TCustomSortedEntity::Compare(const QString& value, TElement* element) {
  return localeCompareText(value, nameOf(element));
}

int TCustomSortedEntity::FindIndex(const QString& value, int& nearest) {
  return FindInsertionIndex(
      ElementsCount(), [&](int i) { return Compare(value, Get(i)); }, nearest);
}

// ---- TSortedByPropertyEntity -----------------------------------------------

int TSortedByPropertyEntity::Compare(const QString& value, TElement* element) {
  return localeCompareText(value, propertyText(element, FPropertyName));
}

void TSortedByPropertyEntity::AddElement(TElement* element) {
  if (element == nullptr) return;
  int nearest = -1;
  FindIndex(element->GetPropertyStringByName(FPropertyName), nearest);
  if (nearest < 0) {
    TCustomSortedEntity::AddElement(element);
  } else {
    InsertElement(nearest, element);
  }
}

TElement* TSortedByPropertyEntity::FindElementByProperty(const QString& value) {
  int nearest = -1;
  const int index = FindIndex(value, nearest);
  return index >= 0 ? Get(index) : nullptr;
}

// ---- TSortElements ---------------------------------------------------------

TQuickEntity* TSortElements::WorkList() {
  TQuickEntity* list = FQE.get();
  // The weak reference may hold no list, or a list that is no longer a child; either way a fresh
  // child list is created and remembered.
  if (list && IndexOf(list) >= 0) return list;
  list = AddElement(Create<TQuickEntity>());
  FQE = list;
  return list;
}

int TSortElements::FindIndex(TElement* element, int& nearest) {
  TQuickEntity* list = WorkList();
  return FindInsertionIndex(
      list->ElementsCount(), [&](int i) { return CompareElements(element, list->Get(i)); },
      nearest);
}

void TSortElements::DoIt() {
  TTool::DoIt();
  auto* input = dynamic_cast<TEntity*>(GetInput());
  if (input == nullptr || input->ElementsCount() == 0) return;
  TQuickEntity* list = WorkList();
  // Sorting the work list into itself would clear the input mid-run, so that case does nothing.
  if (input == list) return;

  // The work list never keeps elements beyond the run, however it ends.
  struct ClearOnExit {
    TQuickEntity* list;
    ~ClearOnExit() { list->Clear(); }
  } clearOnExit{list};

  list->Clear();
  const std::vector<TElement*> children(input->Elements().begin(), input->Elements().end());
  for (TElement* child : children) {
    int nearest = -1;
    FindIndex(child, nearest);
    // Equal keys need not keep input order. For list a1 a2 a3 b plus a4 (all a equal), the search
    // compares b, then a1, and inserts a4 at index 1.
    if (nearest < 0) {
      list->AddElement(child);
    } else {
      list->InsertElement(nearest, child);
    }
  }
  const int last = list->ElementsCount() - 1;
  // The write-back overwrites the input's slots in place: with Down, sorted a, b, c go to slots 2,
  // 1, 0, giving c, b, a.
  for (int i = 0; i <= last; ++i) input->Put(FDown ? last - i : i, list->Get(i));
}

QString TSortElements::NumberToPropertyName(int number) {
  // Down is tested first. In the base class it is number 1, so 1 never yields PropertyName1;
  // TSortElementsBy2Integers moves Down to 2, which frees 1.
  if (number == DownPropertyNumber()) return QStringLiteral("Down");
  if (number == 0) return QStringLiteral("PropertyName");
  if (number == 1) return QStringLiteral("PropertyName1");
  return TTool::NumberToPropertyName(number);
}

int TSortElements::CompareElements(TElement*, TElement*) {
  // Every element compares greater than the list's last one, so the base tool keeps input order,
  // reversed with Down.
  return 1;
}

int TSortElements::DownPropertyNumber() {
  return 1;
}

int TSortElementsByString::CompareElements(TElement* e1, TElement* e2) {
  return localeCompareText(propertyText(e1, FPropertyName), propertyText(e2, FPropertyName));
}

int TSortElementsByInteger::CompareElements(TElement* e1, TElement* e2) {
  return threeWay(propertyInteger(e1, FPropertyName), propertyInteger(e2, FPropertyName));
}

int TSortElementsBy2Integers::CompareElements(TElement* e1, TElement* e2) {
  const int first =
      threeWay(propertyInteger(e1, FPropertyName), propertyInteger(e2, FPropertyName));
  if (first != 0) return first;
  return threeWay(propertyInteger(e1, FPropertyName1), propertyInteger(e2, FPropertyName1));
}

int TSortElementsByFloat::CompareElements(TElement* e1, TElement* e2) {
  // Text that parses as no number reads as 0.0, so it sorts together with real zeros.
  const double a = StrToExtended(propertyText(e1, FPropertyName));
  const double b = StrToExtended(propertyText(e2, FPropertyName));
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TSortedEntity, "E_Sort", b) {
  b.prop("NoDuplicates", &TSortedEntity::FNoDuplicates, &TSortedEntity::FNoDuplicates);
}

VELMO_DEFINE_CLASS(TCustomSortedEntity, "E_Sort", b) {}

VELMO_DEFINE_CLASS(TSortedByPropertyEntity, "E_Sort", b) {
  b.prop("PropertyName", &TSortedByPropertyEntity::FPropertyName,
         &TSortedByPropertyEntity::FPropertyName);
}

VELMO_DEFINE_CLASS(TSortElements, "T_Sort", b) {
  b.prop("PropertyName", &TSortElements::FPropertyName, &TSortElements::FPropertyName)
      .prop("PropertyName1", &TSortElements::FPropertyName1, &TSortElements::FPropertyName1)
      .prop("Down", &TSortElements::FDown, &TSortElements::FDown);
}

VELMO_DEFINE_CLASS(TSortElementsByString, "T_Sort", b) {}

VELMO_DEFINE_CLASS(TSortElementsByInteger, "T_Sort", b) {}

VELMO_DEFINE_CLASS(TSortElementsBy2Integers, "T_Sort", b) {}

VELMO_DEFINE_CLASS(TSortElementsByFloat, "T_Sort", b) {}

void RegisterSortClasses() {
  // RegisterFrameworkClasses calls this after the tool classes.
  RegisterVelmoClass(&TSortedEntity::staticClass());
  RegisterVelmoClass(&TSortedByPropertyEntity::staticClass());
  RegisterVelmoClass(&TSortElementsByString::staticClass());
  RegisterVelmoClass(&TSortElementsByInteger::staticClass());
  RegisterVelmoClass(&TSortElementsBy2Integers::staticClass());
  RegisterVelmoClass(&TSortElementsByFloat::staticClass());
}

}  // namespace velmo
