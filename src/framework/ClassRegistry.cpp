/*
 * Keeps a process-wide registry of element classes and their property descriptors.
 * RegisterVelmoClass creates the registry under a keeper entity on first use, then hands each
 * class to AddClass. AddClass wraps the class in a TVelmoClass entry, gives it a serial FID and
 * inserts it into a list kept in name order by the binary search FindIndex. Inserting also records
 * the first entry of each upper-cased name in a hash that look-ups try before falling back to the
 * search. TVelmoInstance binds an entry to one live element to read, write and copy its properties
 * by index.
 */
#include "framework/ClassRegistry.h"

#include <algorithm>
#include "framework/ClassBuilder.h"
#include "framework/Registration.h"

namespace velmo {

namespace {

// Class and property names are ASCII identifiers: they compare the same on
// every machine, whatever its regional settings.
char16_t asciiUpper(char16_t c) {
  // Only 'a'..'z' shift down by 32 to 'A'..'Z'; every other code unit, non-ASCII letters included,
  // passes through unchanged.
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// Builds the byName_ key, so "Edit", "edit" and "EDIT" all map to "EDIT".
QString asciiUpperKey(const QString& name) {
  QString key = name;
  for (QChar& c : key) c = QChar(asciiUpper(c.unicode()));
  return key;
}

// Returns -1, 0 or 1; on a shared prefix the shorter name sorts first, e.g. "Ab" against "abc"
// gives -1.
int asciiCompareIgnoreCase(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = asciiUpper(a[i].unicode());
    const char16_t y = asciiUpper(b[i].unicode());
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ---- TVelmoClass -----------------------------------------------------------

void TVelmoClass::SetElementClass(TElementClass cls) {
  // The list is cleared before the null check, so a null class leaves no properties and a count of
  // zero but keeps the old name. FPropList points into cls->properties, so it stays valid only
  // while that container is unchanged.
  FElementClass = cls;
  FPropList.clear();
  FPropCount = 0;
  if (cls == nullptr) return;
  SetName(cls->name);
  FPropCount = cls->propertyCount();
  for (const PropertyInfo& p : cls->properties) FPropList.push_back(&p);
}

QString TVelmoClass::GetElementClassName() const {
  return FElementClass ? FElementClass->name : QString();
}

QString TVelmoClass::GetAncestorClassName() const {
  return FElementClass && FElementClass->parent ? FElementClass->parent->name : QString();
}

QString TVelmoClass::GetUnitName() const {
  return FElementClass ? FElementClass->unitName : QString();
}

const PropertyInfo* TVelmoClass::GetPropInfo(int index) const {
  // Any index outside the list, negative ones included, yields null, which the getters below turn
  // into their defaults.
  if (index < 0 || index >= static_cast<int>(FPropList.size())) return nullptr;
  return FPropList[static_cast<size_t>(index)];
}

QString TVelmoClass::GetPropertyName(int index) const {
  const PropertyInfo* p = GetPropInfo(index);
  return p ? p->name : QString();
}

TypeKind TVelmoClass::GetPropertyTypeKind(int index) const {
  const PropertyInfo* p = GetPropInfo(index);
  return p ? p->kind : TypeKind::tkUnknown;
}

// At class level an entry with no properties, or an unknown index, counts as stored; the
// TVelmoInstance override answers false in both cases.
bool TVelmoClass::GetPropertyStored(int index) {
  if (FPropList.empty()) return true;
  const PropertyInfo* p = GetPropInfo(index);
  return p == nullptr || p->storedAtClassLevel();
}

bool TVelmoClass::GetPropertyIsReadOnly(int index) const {
  const PropertyInfo* p = GetPropInfo(index);
  // An unknown index is reported both read-only and write-only, so GetPropertyIsReadOrWriteOnly is
  // true for it.
  return p == nullptr || !p->hasSetter();
}

bool TVelmoClass::GetPropertyIsWriteOnly(int index) const {
  const PropertyInfo* p = GetPropInfo(index);
  return p == nullptr || !p->hasGetter();
}

bool TVelmoClass::GetPropertyIsReadOrWriteOnly(int index) const {
  return GetPropertyIsReadOnly(index) || GetPropertyIsWriteOnly(index);
}

TElementClass TVelmoClass::GetPropertyClass(int index) const {
  const PropertyInfo* p = GetPropInfo(index);
  // A propClass on a descriptor whose kind is not tkClass is ignored.
  return p && p->kind == TypeKind::tkClass ? p->propClass : nullptr;
}

bool TVelmoClass::IsClassName(const QString& name) const {
  return asciiCompareIgnoreCase(GetName(), name) == 0;
}

// Linear scan in index order, so with duplicate names the lowest index wins; -1 when none match.
int TVelmoClass::PropertyIndex(const QString& name) {
  for (int i = 0; i < static_cast<int>(FPropList.size()); ++i) {
    if (asciiCompareIgnoreCase(FPropList[static_cast<size_t>(i)]->name, name) == 0) return i;
  }
  return -1;
}

void TVelmoClass::ShowProperties() {
  // Children are rebuilt from FPropList after FreeAll, one property element per descriptor, with
  // FIndex and FTrueIndex both set to the descriptor's own index.
  FreeAll();
  for (const PropertyInfo* p : FPropList) {
    auto property = Create<TVelmoClassProperty>();
    property->SetPropInfo(p);
    property->FIndex = p->index;
    property->FTrueIndex = p->index;
    AddElement(std::move(property));
  }
}

void TVelmoClass::SelfCHeck() {
  for (const PropertyInfo* p : FPropList) {
    // Only stored, object-typed properties are checked; each with a missing or non-element class
    // posts one message of code 8.
    if (!p->storedAtClassLevel() || p->kind != TypeKind::tkClass) continue;
    if (p->propClass == nullptr || !p->propClass->isElementClass()) {
      PostTextMsg(8,
                  GetName() + QStringLiteral(" property \"") + p->name +
                      QStringLiteral("\" is not Element"),
                  nullptr);
    }
  }
}

// ---- TVelmoClassProperty ---------------------------------------------------

void TVelmoClassProperty::SetPropInfo(const PropertyInfo* info) {
  FPropInfo = info;
  // A null descriptor leaves the name as it was.
  if (info) SetName(info->name);
}

uint8_t TVelmoClassProperty::GetTypeKind() const {
  // A lost property reports the kind recorded for it; otherwise the live descriptor's kind, or 0
  // when there is none.
  if (FLostProperty) return FLostTypeKind;
  return FPropInfo ? static_cast<uint8_t>(FPropInfo->kind) : 0;
}

// ---- TVelmoInstance --------------------------------------------------------

void TVelmoInstance::SetInstance(TElement* instance) {
  FInstance = instance;
  // The element is held weakly, and the property list is rebuilt from its own class, so a null
  // element also clears the list.
  SetElementClass(instance ? &instance->classInfo() : nullptr);
}

bool TVelmoInstance::GetPropertyStored(int index) {
  TElement* instance = FInstance.get();
  // Storage is judged per element through isStoredFor, not at class level.
  if (instance == nullptr || FPropList.empty()) return false;
  const PropertyInfo* p = GetPropInfo(index);
  return p != nullptr && p->isStoredFor(*instance);
}

namespace {
// The kinds whose values move between an instance and a value holder.
bool isMovableKind(TypeKind kind) {
  // Properties of any kind outside this list make GetPropertyValue and SetPropertyValue return
  // false.
  switch (kind) {
    case TypeKind::tkInteger:
    case TypeKind::tkChar:
    case TypeKind::tkEnumeration:
    case TypeKind::tkSet:
    case TypeKind::tkClass:
    case TypeKind::tkFloat:
    case TypeKind::tkString:
    case TypeKind::tkUString:
    case TypeKind::tkMethod:
    case TypeKind::tkVariant:
    case TypeKind::tkInt64:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool TVelmoInstance::GetPropertyValue(int index, PropValue& value) {
  const PropertyInfo* p = GetPropInfo(index);
  TElement* instance = FInstance.get();
  // Needs a live element, a valid index, a getter and a movable kind; otherwise value is left
  // untouched and false returned.
  if (instance == nullptr || p == nullptr || !p->hasGetter() || !isMovableKind(p->kind)) {
    return false;
  }
  value = p->get(*instance);
  return true;
}

bool TVelmoInstance::SetPropertyValue(int index, const PropValue& value) {
  const PropertyInfo* p = GetPropInfo(index);
  TElement* instance = FInstance.get();
  if (instance == nullptr || p == nullptr || !p->hasSetter() || !isMovableKind(p->kind)) {
    return false;
  }
  p->set(*instance, value);
  return true;
}

Owned<TElement> TVelmoInstance::CreateInstanceCopy() {
  TElement* instance = FInstance.get();
  if (instance == nullptr || FElementClass == nullptr) return nullptr;
  // A created object that is not a TElement gives a null copy.
  Owned<TElement> copy(dynamic_cast<TElement*>(FElementClass->create()));
  if (copy == nullptr) return nullptr;
  for (int i = 0; i < static_cast<int>(FPropList.size()); ++i) {
    const PropertyInfo* p = FPropList[static_cast<size_t>(i)];
    // Only properties that are readable, writable and stored on the source are copied;
    // GetPropertyValue further drops unmovable kinds.
    if (!p->hasGetter() || !p->hasSetter() || !p->isStoredFor(*instance)) continue;
    PropValue value;
    try {
      if (GetPropertyValue(i, value)) p->set(*copy, value);
    } catch (const std::exception&) {
      // A value the copy cannot take is left at the copy's default.
    }
  }
  return copy;
}

// ---- TVelmoClasses ---------------------------------------------------------

TVelmoClass* TVelmoClasses::Entry(int index) {
  // Null when the element at that index is not a TVelmoClass.
  return dynamic_cast<TVelmoClass*>(Get(index));
}

// Binary search over the sorted entries. Returns the match or -1; nearestRight is where a missing
// name belongs, with -1 meaning append. For "A","C","E" and "D": last gives "D"<"E", first gives
// "D">"A", then mid 1 gives l=1, the gap closes and nearestRight is 2, before "E".
int TVelmoClasses::FindIndex(const QString& name, int& nearestRight) {
  nearestRight = -1;
  const int count = ElementsCount();
  if (count == 0) return -1;
  auto cmp = [&](int i) { return asciiCompareIgnoreCase(name, Get(i)->GetName()); };
  int l = 0;
  int r = count - 1;
  // The last entry is tested first, so a name past the end returns at once with nearestRight -1.
  int c = cmp(r);
  if (c > 0) return -1;
  if (c == 0) return r;
  if (l == r) {
    nearestRight = 0;
    return -1;
  }
  c = cmp(l);
  if (c < 0) {
    nearestRight = l;
    return -1;
  }
  if (c == 0) {
    nearestRight = l + 1;
    return l;
  }
  // Throughout the loop name(l) < name < name(r); once l and r are adjacent, r is the insertion
  // point.
  do {
    nearestRight = r;
    if (r - l < 2) break;
    const int mid = l + (r - l) / 2;
    c = cmp(mid);
    if (c < 0) {
      r = mid;
    } else if (c == 0) {
      nearestRight = mid + 1;
      return mid;
    } else {
      l = mid;
    }
  } while (l < r);
  return -1;
}

// A duplicate name lands just after its existing match, or is appended when that match is last or
// first; the hash keeps only the first entry registered under the name.
void TVelmoClasses::InsertSorted(TVelmoClass* entry) {
  int nearestRight = -1;
  FindIndex(entry->GetName(), nearestRight);
  if (nearestRight < 0) {
    AddElement(entry);
  } else {
    InsertElement(nearestRight, entry);
  }
  const QString key = asciiUpperKey(entry->GetName());
  if (!byName_.contains(key)) byName_.insert(key, entry);
  FActualClass = entry;
}

TVelmoClass* TVelmoClasses::AddClass(TElementClass cls) {
  auto entry = Create<TVelmoClass>();
  entry->SetElementClass(cls);
  if (cls) entry->SetName(cls->name);
  // FID numbers entries in registration order, independent of their sorted position.
  entry->FID = FIndex++;
  if (FShowProperties) entry->ShowProperties();
  TVelmoClass* added = entry.get();
  // From here the registry holds the entry; the raw pointer returned stays valid only while it is
  // listed.
  InsertSorted(entry.release());  // the registry lists it from now on
  return added;
}

void TVelmoClasses::AddVelmoClass(TVelmoClass* entry) {
  if (entry == nullptr) return;
  InsertSorted(entry);
  // Here FID is assigned after insertion, and no property children are built.
  entry->FID = FIndex++;
}

TVelmoClass* TVelmoClasses::GetVelmoClassByName(const QString& name) {
  // The hash hit is trusted only while its weak reference is alive and the entry is still listed;
  // otherwise FindIndex searches the sorted list.
  const auto it = byName_.constFind(asciiUpperKey(name));
  if (it != byName_.constEnd()) {
    TVelmoClass* entry = it->get();
    if (entry != nullptr && IndexOf(entry) >= 0) return entry;
  }
  // The indexed entry has gone; a twin of the same name may still be listed.
  int nearestRight = -1;
  const int index = FindIndex(name, nearestRight);
  return index < 0 ? nullptr : Entry(index);
}

TElementClass TVelmoClasses::GetClass(const QString& name) {
  TVelmoClass* entry = GetVelmoClassByName(name);
  return entry ? entry->ElementClass() : nullptr;
}

TElementClass TVelmoClasses::FindClass(const QString& name) {
  TElementClass cls = GetClass(name);
  // Unlike GetClass, an unregistered name raises EClassNotFound instead of returning null.
  if (cls == nullptr) throw EClassNotFound(QStringLiteral("Velmo nenašel třídu ") + name);
  return cls;
}

// ---- the process-wide registry ---------------------------------------------

namespace {
TVelmoClasses* gRegistry = nullptr;
}  // namespace

TVelmoClasses* VelmoClasses() {
  return gRegistry;
}

void RegisterVelmoClass(TElementClass cls) {
  if (gRegistry == nullptr) {
    // The registry lives for the whole process (never destroyed, so no
    // static destructor races the classes it describes). A keeping list
    // holds it, so an entity that adopts it (the world) only unlinks it.
    static TQuickEntity* const keeper = Create<TQuickEntity>().release();
    gRegistry = keeper->AddElement(Create<TVelmoClasses>());
    // Set before the first AddClass, so every class registered through here gets its property
    // children.
    gRegistry->FShowProperties = true;
  }
  gRegistry->AddClass(cls);
}

TElementClass GetVelmoClass(const QString& name) {
  // Null before any class has been registered.
  return gRegistry ? gRegistry->GetClass(name) : nullptr;
}

Owned<TElement> CreateElementCopy(TElement* element) {
  if (element == nullptr) return nullptr;
  // A temporary instance entry does the copying; the element itself is only read.
  auto instance = Create<TVelmoInstance>(element);
  return instance->CreateInstanceCopy();
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TVelmoClass, "E_Class", b) {
  // Published read-only: each has a getter and a null setter.
  b.prop("ElementClassName", &TVelmoClass::GetElementClassName, nullptr)
      .prop("AncestorClassName", &TVelmoClass::GetAncestorClassName, nullptr)
      .prop("PropCount", &TVelmoClass::GetPropCount, nullptr)
      .prop("UnitName", &TVelmoClass::GetUnitName, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TVelmoClassProperty, "E_Class", b) {
  // PropIndex is read and written straight through the FIndex field, while TypeKind is read-only
  // through GetTypeKind.
  b.prop("PropIndex", &TVelmoClassProperty::FIndex, &TVelmoClassProperty::FIndex)
      .enumeration("TypeKind", typeKindEnum(), &TVelmoClassProperty::GetTypeKind, nullptr)
      .enumeration("LostTypeKind", typeKindEnum(), &TVelmoClassProperty::FLostTypeKind,
                   &TVelmoClassProperty::FLostTypeKind)
      .prop("LostProperty", &TVelmoClassProperty::FLostProperty,
            &TVelmoClassProperty::FLostProperty)
      .prop("TypeMishmash", &TVelmoClassProperty::FTypeMishmash,
            &TVelmoClassProperty::FTypeMishmash);
}

VELMO_DEFINE_CLASS(TVelmoInstance, "E_Class", b) {}

VELMO_DEFINE_CLASS(TVelmoClasses, "E_Class", b) {
  b.prop("ShowProperties", &TVelmoClasses::FShowProperties, &TVelmoClasses::FShowProperties)
      .prop("SortByName", &TVelmoClasses::FSortByName, &TVelmoClasses::SetSortByName);
}

}  // namespace velmo

namespace velmo {

void RegisterClassRegistryClasses() {
  // The first of these calls also creates the registry.
  RegisterVelmoClass(&TVelmoClass::staticClass());
  RegisterVelmoClass(&TVelmoClasses::staticClass());
  RegisterVelmoClass(&TVelmoClassProperty::staticClass());
}

}  // namespace velmo
