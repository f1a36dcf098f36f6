/*
 * Implements a forest-unit model as a chain of levels: Tgis_LHC, Tgis_LS, Tgis_Oddeleni,
 * Tgis_Dilec, Tgis_Porost and Tgis_PorostniSkupina. Each unit keeps its members in a child
 * collection and finds its parent by walking up through the collection that holds it. A surveyor
 * (Tgis_Taxator) lists the units assigned to it. Dilec, Porost and group units ask their parent
 * chain for a surveyor before using their own, and Set_Taxator moves assignments so that a lower
 * unit can differ from its siblings. Plocha and Vymera sum upward from members, and stands and
 * groups reach a parcel group through link entities for the many values read from it. The end of
 * the file registers each class's properties, including aliases, derived values and setters that
 * discard what is written.
 */
#include "models/ForestUnits.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace velmo {

namespace {

// The child that matches, preferring the one found last while it is still
// a child of the expected class. A remembered child is compared by address
// and its class checked again, so a freed one is never touched; once the
// right child is remembered a look-up writes nothing (readers on several
// threads see a settled cache).
TElement* CachedChild(TEntity& owner, TElement*& cache, const ClassInfo& cls) {
  // Elements() is read once. The remembered pointer is only compared with these entries and is
  // used only after it has been found among them.
  const auto items = owner.Elements();
  if (cache != nullptr) {
    for (TElement* e : items) {
      if (e == cache) {
        if (e->isInstanceOf(cls)) return e;
        // The remembered child is still present but no longer of the expected class, so the cache
        // is cleared and a fresh search follows.
        break;
      }
    }
    // Reached when the remembered child is gone or has changed class; clearing it lets the scan
    // below remember a new one.
    cache = nullptr;
  }
  // The first child of the class wins. With no match the cache stays null and null is returned.
  for (TElement* e : items) {
    if (e != nullptr && e->isInstanceOf(cls)) {
      cache = e;
      return e;
    }
  }
  return nullptr;
}

// The owner of the link entity of class `link` that lists the element.
TEntity* LinkOwner(TElement& element, const ClassInfo& link) {
  // FindOwnerClass yields the link entity that lists the element, and that entity's first owner is
  // taken as the result. A link entity with no owners gives null.
  TEntity* entity = element.FindOwnerClass(link);
  if (entity == nullptr || entity->GetOwnersCount() == 0) return nullptr;
  return entity->GetOwnerEntity(0);
}

// The child of class `cls` of the entity, created and added when missing.
TEntity* FindOrCreateChild(TEntity& entity, const ClassInfo& cls) {
  // An existing child that is not a TEntity makes the cast give null, so the caller gets null and
  // nothing new is created.
  if (TElement* found = entity.FindElementClass(cls)) return dynamic_cast<TEntity*>(found);
  VObject* created = cls.create();
  auto* child = dynamic_cast<TEntity*>(created);
  // create() may build an object that is not an entity; that object is destroyed here instead of
  // being left unowned.
  if (child == nullptr) {
    DestroyElement(dynamic_cast<TElement*>(created));
    return nullptr;
  }
  entity.AddElement(child);
  return child;
}

// The element-valued property of that name, or null.
TElement* ObjectProperty(TElement& element, const QString& name) {
  const PropertyInfo* p = element.classInfo().property(name);
  // Only readable class-typed properties qualify. A missing name, a property with no getter or a
  // scalar property all give null.
  if (p == nullptr || !p->hasGetter() || p->kind != TypeKind::tkClass) return nullptr;
  // Exceptions from the getter are caught, so a failing property reads as null instead of
  // propagating out of the property tables.
  try {
    const PropValue v = p->get(element);
    // Any other alternative of the value, or an object that is not a TElement, gives null.
    if (const auto* o = std::get_if<VObject*>(&v)) return dynamic_cast<TElement*>(*o);
  } catch (...) {
  }
  return nullptr;
}

// Blanks and NUL characters off both ends.
QString TrimBlanksAndNuls(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  // Only ' ' and U+0000 are trimmed; tabs and other whitespace stay. Example: two blanks, "Ab",
  // then a NUL gives "Ab".
  const auto trimmable = [](QChar c) { return c == u' ' || c == QChar(0); };
  while (from < to && trimmable(text.at(from))) ++from;
  while (to > from && trimmable(text.at(to - 1))) --to;
  // Empty or all-blank input ends with from == to and yields an empty string.
  return text.mid(from, to - from);
}

// Converts square metres to hectares and drops the sign: 25000 and -25000 both give 2.5.
double AbsHectares(double squareMetres) {
  return std::abs(squareMetres) / 10000.0;
}

// Hands the surveyor to every unit of class `cls` below `root` that has
// none of its own.
void HandDown(Tgis_ItemsForestUnit& root, const ClassInfo& cls, Tgis_Taxator& surveyor) {
  // Members are copied first because AddElement changes ownership during the loop, so the loop
  // never walks a span into a list that may change under it.
  const std::vector<TElement*> members(root.Members().begin(), root.Members().end());
  for (TElement* e : members) {
    auto* unit = dynamic_cast<Tgis_ForestUnit*>(e);
    if (unit == nullptr) continue;
    // The class must match exactly, not through isInstanceOf, so only units on the caller's level
    // receive the surveyor. A unit that already has its own surveyor keeps it.
    if (&unit->classInfo() == &cls && unit->OwnTaxator() == nullptr) surveyor.AddElement(unit);
    // Recurses through every level, including intermediate ones of another class, so units of
    // class cls are reached at any depth.
    if (auto* items = dynamic_cast<Tgis_ItemsForestUnit*>(unit)) HandDown(*items, cls, surveyor);
  }
}

}  // namespace

// ---- item lists ------------------------------------------------------------------

namespace ItemList {

// No trimming is done: "A, B" gives "A". An empty list, or one without commas, comes back whole.
QString First(const QString& list) {
  const qsizetype comma = list.indexOf(u',');
  return comma < 0 ? list : list.left(comma);
}

bool Contains(const QString& list, const QString& item) {
  // Both sides are trimmed before comparing, so " B " is found in "A, B". The split keeps empty
  // parts, so a blank item matches "A,,B".
  const QString wanted = item.trimmed();
  if (list.isEmpty()) return false;
  for (const QString& part : list.split(u',')) {
    if (part.trimmed() == wanted) return true;
  }
  return false;
}

QString Append(const QString& list, const QString& item) {
  // A blank item, or one already present by trimmed comparison, leaves the list unchanged.
  // Otherwise the item is added as given, untrimmed: "A,B" plus "C" gives "A,B,C".
  if (item.trimmed().isEmpty() || Contains(list, item)) return list;
  return list.isEmpty() ? item : list + u',' + item;
}

// Moves an existing item to the front or prepends a new one. With "A,B,C": "C" gives "C,A,B", "D"
// gives "D,A,B,C", and "A" returns the list unchanged.
QString MakeFirst(const QString& list, const QString& item) {
  const QString wanted = item.trimmed();
  if (wanted.isEmpty()) return list;
  if (list.isEmpty()) return item;
  QStringList parts = list.split(u',');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts[i].trimmed() != wanted) continue;
    if (i == 0) return list;
    // The moved part keeps its original spacing, because takeAt returns the untrimmed part.
    const QString moved = parts.takeAt(i);
    parts.prepend(moved);
    return parts.join(u',');
  }
  return item + u',' + list;
}

}  // namespace ItemList

// ---- persons ------------------------------------------------------------------

void TPersonElement::SetFirstName(const QString& name) {
  // Blanks and NULs at both ends are removed, so GetFullName never joins around stray padding.
  FFirstName = TrimBlanksAndNuls(name);
}

void TPersonElement::SetSecondName(const QString& name) {
  FSecondName = TrimBlanksAndNuls(name);
}

QString TPersonElement::GetFullName() const {
  // FSwapName only changes the order: when it is set, the second name is printed first. An empty
  // second part gives the first part alone, with no trailing blank.
  const QString& first = FSwapName ? FSecondName : FFirstName;
  const QString& second = FSwapName ? FFirstName : FSecondName;
  return second.isEmpty() ? first : first + u' ' + second;
}

void TPersonElement::SetFullName(const QString& name) {
  // Only leading blanks are skipped, then the text is split at the first blank: "  A B C" gives
  // "A" and "B C". With FSwapName set the first word goes to the second name, so text produced by
  // GetFullName splits back into the same fields.
  qsizetype start = 0;
  while (start < name.size() && name.at(start) == u' ') ++start;
  const QString text = name.mid(start);
  const qsizetype blank = text.indexOf(u' ');
  const QString one = blank < 0 ? text : text.left(blank);
  const QString two = blank < 0 ? QString() : text.mid(blank + 1);
  if (FSwapName) {
    SetSecondName(one);
    SetFirstName(two);
  } else {
    SetFirstName(one);
    SetSecondName(two);
  }
}

void Tgis_Taxator::AddElement(TElement* element) {
  // Anything other than a forest unit is ignored, and so is a unit this surveyor already lists, so
  // repeated assignment never lists a unit twice.
  if (dynamic_cast<Tgis_ForestUnit*>(element) == nullptr || element->IsMyOwner(this)) return;
  TPersonElement::AddElement(element);
}

// ---- collections ------------------------------------------------------------------

int32_t Tgis_UserCollection::FindUserID() {
  // Names are compared as text, so "01" does not take the number 1. Example: names "1", "2" and
  // "4" give 3; an empty collection gives 1.
  std::set<QString> names;
  for (TElement* e : Elements()) {
    if (e != nullptr) names.insert(e->GetName());
  }
  int32_t n = 1;
  while (names.count(QString::number(n)) != 0) ++n;
  return n;
}

// ---- Tgis_ForestUnit ------------------------------------------------------------

TElementClass Tgis_ForestUnit::GetMultiElementClass() {
  return &TMultiAreaElement::staticClass();
}

TAreaElement* Tgis_ForestUnit::AreaGeometry() {
  // Null when the unit has no geometry or its geometry is not an area.
  return dynamic_cast<TAreaElement*>(GetGeometry());
}

double Tgis_ForestUnit::GetPlocha() {
  TAreaElement* area = AreaGeometry();
  // A unit without area geometry reads 0.
  return area != nullptr ? AbsHectares(area->GetArea()) : 0.0;
}

double Tgis_ForestUnit::GetVymera() {
  TAreaElement* area = AreaGeometry();
  // GetFixedArea is returned unchanged, without the hectare conversion that GetPlocha applies.
  return area != nullptr ? area->GetFixedArea() : 0.0;
}

TEntity* Tgis_ForestUnit::ParentThrough(const ClassInfo& collection, const ClassInfo& unit) {
  // Goes up two steps: first to the collection that holds this unit, then to the unit of class
  // `unit` that owns that collection. Null if either step finds nothing.
  TEntity* owner = FindOwnerClass(collection);
  return owner != nullptr ? owner->FindOwnerClass(unit) : nullptr;
}

Tgis_Taxator* Tgis_ForestUnit::OwnTaxator() {
  // Returns only the surveyor that lists this unit directly; EffectiveTaxator may instead find one
  // on a higher level.
  return dynamic_cast<Tgis_Taxator*>(FindOwnerClass(Tgis_Taxator::staticClass()));
}

QString Tgis_ForestUnit::GetTaxator() {
  Tgis_Taxator* t = EffectiveTaxator();
  // "-" when no surveyor applies at this level or above; TaxatorPIN gives 0 in the same case.
  return t != nullptr ? t->GetFullName() : QStringLiteral("-");
}

int32_t Tgis_ForestUnit::GetTaxatorPIN() {
  Tgis_Taxator* t = EffectiveTaxator();
  return t != nullptr ? t->FPIN : 0;
}

void Tgis_ForestUnit::Set_Taxator(Tgis_Taxator* t) {
  // Assigning the surveyor that already lists this unit does nothing.
  if (t != nullptr && IsMyOwner(t)) return;
  while (Tgis_Taxator* previous = OwnTaxator()) previous->RemoveElement(this);
  // Null clears only the own assignment; a surveyor on a higher level still applies through
  // EffectiveTaxator.
  if (t == nullptr) return;
  t->AddElement(this);
  // A different surveyor found higher up would keep overriding t, because the effective surveyor
  // is looked up through the parent chain first.
  Tgis_Taxator* s = EffectiveTaxator();
  if (s != nullptr && s != t) {
    // GetTaxPro names the level that carries s. That ancestor is released from s, and s is then
    // given to every unit of this class under it that has none, so sibling units keep s while this
    // unit gets t. Example: if s sits on an Oddeleni and t is set on one Porost, the other Porost
    // units under that Oddeleni receive s directly.
    const QString level = GetTaxPro();
    Tgis_ItemsForestUnit* ancestor = nullptr;
    if (level == u"ODD") {
      ancestor = Get_Oddeleni();
    } else if (level == u"DIL") {
      ancestor = Get_Dilec();
    } else if (level == u"POR") {
      ancestor = Get_Porost();
    }
    // The class test skips an ancestor of this unit's own class, and IsMyOwner(s) confirms that s
    // is assigned to that ancestor itself.
    if (ancestor != nullptr && &ancestor->classInfo() != &classInfo() && ancestor->IsMyOwner(s)) {
      s->RemoveElement(ancestor);
      HandDown(*ancestor, classInfo(), *s);
    }
  }
  // Direct members lose their own surveyors, so they inherit t through their parent chain.
  ClearMembersTaxators();
}

// ---- Tgis_ItemsForestUnit ------------------------------------------------------

Tgis_ForestModelCollection* Tgis_ItemsForestUnit::GetItems() {
  // A unit class without an ItemsClass has no member collection.
  const ClassInfo* cls = ItemsClass();
  if (cls == nullptr) return nullptr;
  // The static cast relies on CachedChild returning only children that are instances of the
  // collection class.
  return static_cast<Tgis_ForestModelCollection*>(CachedChild(*this, FItems, *cls));
}

Tgis_ForestModelCollection* Tgis_ItemsForestUnit::CheckItems() {
  // An existing collection is returned as found; otherwise one is created and added as a child.
  if (Tgis_ForestModelCollection* items = GetItems()) return items;
  const ClassInfo* cls = ItemsClass();
  if (cls == nullptr) return nullptr;
  auto* created = dynamic_cast<Tgis_ForestModelCollection*>(FindOrCreateChild(*this, *cls));
  // Seeds the cache, so the next GetItems finds the collection without scanning.
  FItems = created;
  return created;
}

bool Tgis_ItemsForestUnit::GetNoItems() {
  Tgis_ForestModelCollection* items = GetItems();
  // A missing collection and an empty one both count as having no items.
  return items == nullptr || items->Elements().empty();
}

std::span<TElement* const> Tgis_ItemsForestUnit::Members() {
  Tgis_ForestModelCollection* items = GetItems();
  // The span points into the collection's own list and is valid only until that list changes.
  // Callers that change ownership copy it first.
  return items != nullptr ? items->Elements() : std::span<TElement* const>();
}

Tgis_ForestUnit* Tgis_ItemsForestUnit::GetItemName(const QString& name) {
  for (TElement* e : Members()) {
    auto* unit = dynamic_cast<Tgis_ForestUnit*>(e);
    // The comparison ignores case, and the first match wins.
    if (unit != nullptr && unit->GetName().compare(name, Qt::CaseInsensitive) == 0) return unit;
  }
  return nullptr;
}

Tgis_ForestUnit* Tgis_ItemsForestUnit::CreateItemName(const QString& name) {
  // A new member is made even when one with that name exists; GetItemName is the lookup. The
  // member collection is created on demand.
  const ClassInfo* cls = ItemClass();
  Tgis_ForestModelCollection* items = CheckItems();
  if (cls == nullptr || items == nullptr) return nullptr;
  VObject* created = cls->create();
  auto* unit = dynamic_cast<Tgis_ForestUnit*>(created);
  // An object of the wrong class is destroyed, so nothing is left unowned.
  if (unit == nullptr) {
    DestroyElement(dynamic_cast<TElement*>(created));
    return nullptr;
  }
  unit->SetName(name);
  items->AddElement(unit);
  return unit;
}

void Tgis_ItemsForestUnit::SetUpdateAll(bool update) {
  // Only a unit without its own geometry rebuilds its rectangle from its members. Passing false,
  // having a geometry, or having no members leaves the rectangle untouched.
  if (!update || GetGeometry() != nullptr) return;
  const std::span<TElement* const> members = Members();
  if (members.empty()) return;
  TRectangle* rect = GetRect();
  rect->Reset();
  for (TElement* e : members) {
    // Members that have members of their own are rebuilt first, so their rectangles are up to date
    // before being merged; the recursion finishes the deepest levels before the top.
    if (auto* items = dynamic_cast<Tgis_ItemsForestUnit*>(e);
        items != nullptr && !items->GetNoItems())
      items->SetUpdateAll(true);
    // The rectangle was reset above and now grows to cover each member's rectangle.
    if (auto* member = dynamic_cast<TRectEntity*>(e)) rect->UpdateByRectangle(member->GetRect());
  }
}

double Tgis_ItemsForestUnit::GetPlocha() {
  // Sums the direct members, each of which sums its own members in turn; a member without area
  // geometry adds 0.
  double sum = 0.0;
  for (TElement* e : Members()) {
    if (auto* unit = dynamic_cast<Tgis_ForestUnit*>(e)) sum += unit->GetPlocha();
  }
  return sum;
}

double Tgis_ItemsForestUnit::GetVymera() {
  double sum = 0.0;
  for (TElement* e : Members()) {
    if (auto* unit = dynamic_cast<Tgis_ForestUnit*>(e)) sum += unit->GetVymera();
  }
  return sum;
}

void Tgis_ItemsForestUnit::ClearMembersTaxators() {
  // Copied for the same reason as in HandDown: RemoveElement changes ownership while the loop
  // runs.
  const std::vector<TElement*> members(Members().begin(), Members().end());
  for (TElement* e : members) {
    auto* unit = dynamic_cast<Tgis_ForestUnit*>(e);
    if (unit == nullptr) continue;
    while (Tgis_Taxator* t = unit->OwnTaxator()) t->RemoveElement(unit);
  }
}

// ---- Tgis_CisloForestUnit ------------------------------------------------------

void Tgis_CisloForestUnit::SetName(const QString& name) {
  // Text that is not an integer, or that lies outside the int32 range, leaves FCislo unchanged:
  // "12" sets 12, while "3000000000" and "x" change nothing.
  const auto value = parseInt64(name);
  if (value && *value >= INT32_MIN && *value <= INT32_MAX) FCislo = static_cast<int32_t>(*value);
}

Tgis_ForestUnit* Tgis_CisloForestUnit::GetItemCislo(int32_t number) {
  for (TElement* e : Members()) {
    auto* unit = dynamic_cast<Tgis_CisloForestUnit*>(e);
    // Members of other classes are skipped, and the first match wins.
    if (unit != nullptr && unit->FCislo == number) return unit;
  }
  return nullptr;
}

// Works like CreateItemName but sets the number instead of the name, and the item class must
// derive from Tgis_CisloForestUnit.
Tgis_ForestUnit* Tgis_CisloForestUnit::CreateItemCislo(int32_t number) {
  const ClassInfo* cls = ItemClass();
  Tgis_ForestModelCollection* items = CheckItems();
  if (cls == nullptr || items == nullptr) return nullptr;
  VObject* created = cls->create();
  auto* unit = dynamic_cast<Tgis_CisloForestUnit*>(created);
  if (unit == nullptr) {
    DestroyElement(dynamic_cast<TElement*>(created));
    return nullptr;
  }
  unit->FCislo = number;
  items->AddElement(unit);
  return unit;
}

// ---- levels -----------------------------------------------------------------------

const ClassInfo* Tgis_LHC::ItemsClass() const {
  // Each level names the class of its member collection and the class of its members. Together
  // these fix the chain LHC, LS, Oddeleni, Dilec, Porost, PorostniSkupina.
  return &Tgis_LSCollection::staticClass();
}
const ClassInfo* Tgis_LHC::ItemClass() const {
  return &Tgis_LS::staticClass();
}

const ClassInfo* Tgis_LS::ItemsClass() const {
  return &Tgis_OddeleniCollection::staticClass();
}
const ClassInfo* Tgis_LS::ItemClass() const {
  return &Tgis_Oddeleni::staticClass();
}
Tgis_LHC* Tgis_LS::Get_LHC() {
  // Found through the LS collection owned by the LHC.
  return static_cast<Tgis_LHC*>(
      ParentThrough(Tgis_LSCollection::staticClass(), Tgis_LHC::staticClass()));
}
int32_t Tgis_LS::GetLHC() {
  Tgis_LHC* lhc = Get_LHC();
  // Gives 0 when the LS is not under an LHC.
  return lhc != nullptr ? lhc->FCislo : 0;
}
int32_t Tgis_LS::GetLHC_LCR() {
  Tgis_LHC* lhc = Get_LHC();
  return lhc != nullptr ? lhc->FLHC_LCR : 0;
}

const ClassInfo* Tgis_Oddeleni::ItemsClass() const {
  return &Tgis_DilecCollection::staticClass();
}
const ClassInfo* Tgis_Oddeleni::ItemClass() const {
  return &Tgis_Dilec::staticClass();
}
Tgis_LS* Tgis_Oddeleni::Get_LS() {
  return static_cast<Tgis_LS*>(
      ParentThrough(Tgis_OddeleniCollection::staticClass(), Tgis_LS::staticClass()));
}
Tgis_LHC* Tgis_Oddeleni::Get_LHC() {
  Tgis_LS* ls = Get_LS();
  // Higher levels are reached one step at a time, so a break anywhere in the chain gives null here
  // and 0 from the number readers.
  return ls != nullptr ? ls->Get_LHC() : nullptr;
}
int32_t Tgis_Oddeleni::GetLHC() {
  Tgis_LHC* lhc = Get_LHC();
  return lhc != nullptr ? lhc->FCislo : 0;
}
int32_t Tgis_Oddeleni::GetLHC_LCR() {
  Tgis_LHC* lhc = Get_LHC();
  return lhc != nullptr ? lhc->FLHC_LCR : 0;
}
int32_t Tgis_Oddeleni::GetLS_KOD() {
  Tgis_LS* ls = Get_LS();
  return ls != nullptr ? ls->FCislo : 0;
}

const ClassInfo* Tgis_Dilec::ItemsClass() const {
  return &Tgis_PorostCollection::staticClass();
}
const ClassInfo* Tgis_Dilec::ItemClass() const {
  return &Tgis_Porost::staticClass();
}
Tgis_Oddeleni* Tgis_Dilec::Get_Oddeleni() {
  return static_cast<Tgis_Oddeleni*>(
      ParentThrough(Tgis_DilecCollection::staticClass(), Tgis_Oddeleni::staticClass()));
}
Tgis_LS* Tgis_Dilec::Get_LS() {
  Tgis_Oddeleni* odd = Get_Oddeleni();
  return odd != nullptr ? odd->Get_LS() : nullptr;
}
Tgis_LHC* Tgis_Dilec::Get_LHC() {
  Tgis_Oddeleni* odd = Get_Oddeleni();
  return odd != nullptr ? odd->Get_LHC() : nullptr;
}
Tgis_Taxator* Tgis_Dilec::EffectiveTaxator() {
  // The parent chain is asked first, so a surveyor on a higher level overrides this unit's own.
  // OwnTaxator counts only when nothing is found above.
  Tgis_Oddeleni* odd = Get_Oddeleni();
  if (odd != nullptr) {
    if (Tgis_Taxator* t = odd->EffectiveTaxator()) return t;
  }
  return OwnTaxator();
}
QString Tgis_Dilec::GetTaxPro() {
  Tgis_Oddeleni* odd = Get_Oddeleni();
  // Names the level where the effective surveyor sits. It is the parent's answer when the parent
  // chain has a surveyor, otherwise "DIL" for an own surveyor and "?" for none.
  if (odd != nullptr && odd->EffectiveTaxator() != nullptr) return odd->GetTaxPro();
  return OwnTaxator() != nullptr ? QStringLiteral("DIL") : QStringLiteral("?");
}
QChar Tgis_Dilec::GetDilec() const {
  const QString name = GetName();
  // The first character of the name, or a blank when the name is empty.
  return name.isEmpty() ? QChar(u' ') : name.at(0);
}
int32_t Tgis_Dilec::GetLHC() {
  Tgis_LHC* lhc = Get_LHC();
  return lhc != nullptr ? lhc->FCislo : 0;
}
int32_t Tgis_Dilec::GetLS_Kod() {
  Tgis_LS* ls = Get_LS();
  return ls != nullptr ? ls->FCislo : 0;
}
int16_t Tgis_Dilec::GetOddeleni() {
  Tgis_Oddeleni* odd = Get_Oddeleni();
  // The number is narrowed to 16 bits.
  return odd != nullptr ? static_cast<int16_t>(odd->FCislo) : int16_t{0};
}

const ClassInfo* Tgis_Porost::ItemsClass() const {
  return &Tgis_PorostniSkupinaCollection::staticClass();
}
const ClassInfo* Tgis_Porost::ItemClass() const {
  return &Tgis_PorostniSkupina::staticClass();
}
Tgis_Dilec* Tgis_Porost::Get_Dilec() {
  return static_cast<Tgis_Dilec*>(
      ParentThrough(Tgis_PorostCollection::staticClass(), Tgis_Dilec::staticClass()));
}
Tgis_Oddeleni* Tgis_Porost::Get_Oddeleni() {
  Tgis_Dilec* dil = Get_Dilec();
  return dil != nullptr ? dil->Get_Oddeleni() : nullptr;
}
Tgis_LS* Tgis_Porost::Get_LS() {
  Tgis_Dilec* dil = Get_Dilec();
  return dil != nullptr ? dil->Get_LS() : nullptr;
}
Tgis_LHC* Tgis_Porost::Get_LHC() {
  Tgis_Dilec* dil = Get_Dilec();
  return dil != nullptr ? dil->Get_LHC() : nullptr;
}
Tgis_Taxator* Tgis_Porost::EffectiveTaxator() {
  // The same precedence as in Tgis_Dilec: a surveyor from the Dilec chain overrides the stand's
  // own.
  Tgis_Dilec* dil = Get_Dilec();
  if (dil != nullptr) {
    if (Tgis_Taxator* t = dil->EffectiveTaxator()) return t;
  }
  return OwnTaxator();
}
QString Tgis_Porost::GetTaxPro() {
  Tgis_Dilec* dil = Get_Dilec();
  // Gives the Dilec's answer when the chain above has a surveyor, otherwise "POR" for an own
  // surveyor and "?" for none.
  if (dil != nullptr && dil->EffectiveTaxator() != nullptr) return dil->GetTaxPro();
  return OwnTaxator() != nullptr ? QStringLiteral("POR") : QStringLiteral("?");
}
QChar Tgis_Porost::GetPorost() const {
  const QString name = GetName();
  return name.isEmpty() ? QChar(u' ') : name.at(0);
}
void Tgis_Porost::SetPorost(QChar c) {
  // The name becomes that single character.
  SetName(QString(c));
}
QChar Tgis_Porost::GetDilec() {
  Tgis_Dilec* dil = Get_Dilec();
  return dil != nullptr ? dil->GetDilec() : QChar(u' ');
}
int32_t Tgis_Porost::GetLHC() {
  Tgis_LHC* lhc = Get_LHC();
  return lhc != nullptr ? lhc->FCislo : 0;
}
int32_t Tgis_Porost::GetLHC_LCR() {
  Tgis_LHC* lhc = Get_LHC();
  return lhc != nullptr ? lhc->FLHC_LCR : 0;
}
int32_t Tgis_Porost::GetLS_Kod() {
  Tgis_LS* ls = Get_LS();
  return ls != nullptr ? ls->FCislo : 0;
}
int16_t Tgis_Porost::GetOddeleni() {
  Tgis_Oddeleni* odd = Get_Oddeleni();
  return odd != nullptr ? static_cast<int16_t>(odd->FCislo) : int16_t{0};
}
double Tgis_Porost::GetPlocha() {
  // Hectares whether or not the stand has a geometry of its own, so that a
  // stand and its groups always speak the same unit.
  if (TAreaElement* area = AreaGeometry()) return AbsHectares(area->GetArea());
  return Tgis_ItemsForestUnit::GetPlocha();
}
double Tgis_Porost::GetVymera() {
  // Without a geometry of its own the recorded area is that of its groups,
  // as for every other unit with members (the units above sum it).
  if (TAreaElement* area = AreaGeometry()) return area->GetFixedArea();
  return Tgis_ItemsForestUnit::GetVymera();
}
QString Tgis_Porost::GetKAT() const {
  return ItemList::First(FKATS);
}
void Tgis_Porost::SetKAT(const QString& value) {
  // Puts the value at the front of the list, which is the place GetKAT reads.
  FKATS = ItemList::MakeFirst(FKATS, value);
}
void Tgis_Porost::SetNextKAT(const QString& value) {
  // Appends unless the value is blank or already present.
  FKATS = ItemList::Append(FKATS, value);
}
void Tgis_Porost::SetNextZVL_STATUT(const QString& value) {
  FZVL_STATUT = ItemList::Append(FZVL_STATUT, value);
}
TEntity* Tgis_Porost::GetSkupinaParcel() {
  return LinkOwner(*this, TForest_ParcelConnectionEntity::staticClass());
}
void Tgis_Porost::SetSkupinaParcel(TEntity* parcelGroup) {
  // The link is stored as membership in a link entity under the parcel group. Changing it means
  // leaving the old link entity and joining one under the new group.
  TEntity* old = GetSkupinaParcel();
  if (old == parcelGroup) return;
  if (old != nullptr) {
    if (TElement* link = old->FindElementClass(TForest_ParcelConnectionEntity::staticClass()))
      static_cast<TEntity*>(link)->RemoveElement(this);
  }
  if (parcelGroup == nullptr) return;
  TEntity* link = FindOrCreateChild(*parcelGroup, TForest_ParcelConnectionEntity::staticClass());
  // IndexOf keeps the stand from being listed twice.
  if (link != nullptr && link->IndexOf(this) < 0) link->AddElement(this);
}
TElement* Tgis_Porost::GetMajitel() {
  TEntity* pg = GetSkupinaParcel();
  // Read from the parcel group's class-typed property of that name; null when there is no group or
  // no such property.
  return pg != nullptr ? ObjectProperty(*pg, QStringLiteral("Majitel")) : nullptr;
}
TElement* Tgis_Porost::GetOLH() {
  TEntity* pg = GetSkupinaParcel();
  return pg != nullptr ? ObjectProperty(*pg, QStringLiteral("OLH")) : nullptr;
}
int32_t Tgis_Porost::GetSK_PARC() {
  TEntity* pg = GetSkupinaParcel();
  // Gives 0 when there is no parcel group.
  return pg != nullptr ? pg->GetPropertyLongIntByName(QStringLiteral("Cislo")) : 0;
}
int32_t Tgis_Porost::GetKU_KOD() {
  TEntity* pg = GetSkupinaParcel();
  return pg != nullptr ? pg->GetPropertyLongIntByName(QStringLiteral("KU_KOD")) : 0;
}
int32_t Tgis_Porost::GetKATPAR_KOD() {
  TEntity* pg = GetSkupinaParcel();
  return pg != nullptr ? pg->GetPropertyLongIntByName(QStringLiteral("KATPAR_KOD")) : 0;
}
QString Tgis_Porost::GetVLASTNIK() {
  TEntity* pg = GetSkupinaParcel();
  const QString text =
      pg != nullptr ? pg->GetPropertyStringByName(QStringLiteral("Vlastnik")) : QString();
  // An empty value, or no parcel group at all, reads as "0".
  return text.isEmpty() ? QStringLiteral("0") : text;
}

// ---- Tgis_PorostniSkupina ------------------------------------------------------

Tgis_Porost* Tgis_PorostniSkupina::Get_Porost() {
  return static_cast<Tgis_Porost*>(
      ParentThrough(Tgis_PorostniSkupinaCollection::staticClass(), Tgis_Porost::staticClass()));
}
Tgis_Dilec* Tgis_PorostniSkupina::Get_Dilec() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->Get_Dilec() : nullptr;
}
Tgis_Oddeleni* Tgis_PorostniSkupina::Get_Oddeleni() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->Get_Oddeleni() : nullptr;
}
Tgis_LS* Tgis_PorostniSkupina::Get_LS() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->Get_LS() : nullptr;
}
Tgis_LHC* Tgis_PorostniSkupina::Get_LHC() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->Get_LHC() : nullptr;
}
Tgis_Taxator* Tgis_PorostniSkupina::EffectiveTaxator() {
  Tgis_Porost* stand = Get_Porost();
  if (stand != nullptr) {
    // Same precedence again: the stand's chain comes before the group's own surveyor.
    if (Tgis_Taxator* t = stand->EffectiveTaxator()) return t;
  }
  return OwnTaxator();
}
QString Tgis_PorostniSkupina::GetTaxPro() {
  Tgis_Porost* stand = Get_Porost();
  if (stand != nullptr && stand->EffectiveTaxator() != nullptr) return stand->GetTaxPro();
  return OwnTaxator() != nullptr ? QStringLiteral("PSK") : QStringLiteral("?");
}

void Tgis_PorostniSkupina::Set_Porost(Tgis_Porost* stand) {
  // A group always stays in some stand: moving it to none would leave it
  // held by nothing.
  Tgis_Porost* current = Get_Porost();
  // Null and the current stand are both ignored.
  if (stand == nullptr || stand == current) return;
  TEntity* oldItems = current != nullptr ? current->GetItems() : nullptr;
  Tgis_ForestModelCollection* items = stand->CheckItems();
  if (items == nullptr) return;
  // The group joins the new collection before leaving the old one, so it stays owned throughout
  // the move.
  items->AddElement(this);
  if (oldItems != nullptr) oldItems->RemoveElement(this);
}

QString Tgis_PorostniSkupina::GetPureSkupina() const {
  const QString name = GetName();
  const qsizetype dot = name.indexOf(u'.');
  // Returns the text before the first dot, trimmed: "2a .1" gives "2a". A name without a dot is
  // returned untrimmed.
  return dot < 0 ? name : name.left(dot).trimmed();
}

uint8_t Tgis_PorostniSkupina::GetKVAL_P() {
  TAreaElement* area = AreaGeometry();
  // Taken from the area geometry; 0 when there is none.
  return area != nullptr ? area->GetFixedAreaIndex() : uint8_t{0};
}
bool Tgis_PorostniSkupina::GetSameKVAL_P() {
  TAreaElement* area = AreaGeometry();
  return area != nullptr && area->GetSameFAI();
}
double Tgis_PorostniSkupina::GetVymera() {
  TAreaElement* area = AreaGeometry();
  return area != nullptr ? area->GetFixedArea() : 0.0;
}
double Tgis_PorostniSkupina::GetPlocha() {
  TAreaElement* area = AreaGeometry();
  return area != nullptr ? AbsHectares(area->GetArea()) : 0.0;
}

QChar Tgis_PorostniSkupina::GetPorost() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetPorost() : QChar(u' ');
}
QChar Tgis_PorostniSkupina::GetDilec() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetDilec() : QChar(u' ');
}
int16_t Tgis_PorostniSkupina::GetOddeleni() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetOddeleni() : int16_t{0};
}
int32_t Tgis_PorostniSkupina::GetLS_Kod() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetLS_Kod() : 0;
}
int32_t Tgis_PorostniSkupina::GetLHC() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetLHC() : 0;
}
int32_t Tgis_PorostniSkupina::GetLHC_LCR() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetLHC_LCR() : 0;
}
QString Tgis_PorostniSkupina::GetKATS() {
  Tgis_Porost* stand = Get_Porost();
  // Category lists are stored on the stand and shared by all its groups. Without a stand the
  // getters return empty and the setters do nothing.
  return stand != nullptr ? stand->FKATS : QString();
}
void Tgis_PorostniSkupina::SetKATS(const QString& v) {
  if (Tgis_Porost* stand = Get_Porost()) stand->FKATS = v;
}
QString Tgis_PorostniSkupina::GetKAT() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetKAT() : QString();
}
void Tgis_PorostniSkupina::SetKAT(const QString& v) {
  if (Tgis_Porost* stand = Get_Porost()) stand->SetKAT(v);
}
void Tgis_PorostniSkupina::SetNextKAT(const QString& v) {
  if (Tgis_Porost* stand = Get_Porost()) stand->SetNextKAT(v);
}
QString Tgis_PorostniSkupina::GetZVL_STATUT() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->FZVL_STATUT : QString();
}
void Tgis_PorostniSkupina::SetZVL_STATUT(const QString& v) {
  if (Tgis_Porost* stand = Get_Porost()) stand->FZVL_STATUT = v;
}
void Tgis_PorostniSkupina::SetNextZVL_STATUT(const QString& v) {
  if (Tgis_Porost* stand = Get_Porost()) stand->SetNextZVL_STATUT(v);
}
QString Tgis_PorostniSkupina::GetKAT_Poznamka() {
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->FKAT_Poznamka : QString();
}
void Tgis_PorostniSkupina::SetKAT_Poznamka(const QString& v) {
  if (Tgis_Porost* stand = Get_Porost()) stand->FKAT_Poznamka = v;
}

TEntity* Tgis_PorostniSkupina::OwnParcelGroup() {
  return LinkOwner(*this, TForest_ParcelDetailConnectionEntity::staticClass());
}

TEntity* Tgis_PorostniSkupina::GetSkupinaParcel() {
  // The group's own link to a parcel group wins; otherwise the stand's parcel group applies.
  if (TEntity* own = OwnParcelGroup()) return own;
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetSkupinaParcel() : nullptr;
}

void Tgis_PorostniSkupina::SetSkupinaParcel(TEntity* parcelGroup) {
  // With a stand there are three cases. If the stand has no parcel group yet, the stand is linked
  // and MultiKatastr is cleared. If the stand already has this one, any own link is dropped.
  // Otherwise the stand is marked MultiKatastr and the group gets its own link below.
  Tgis_Porost* stand = Get_Porost();
  if (stand != nullptr) {
    if (stand->GetSkupinaParcel() == nullptr) {
      stand->SetSkupinaParcel(parcelGroup);
      stand->FMultiKatastr = false;
      return;
    }
    if (stand->GetSkupinaParcel() == parcelGroup) {
      // The group lies where its stand does: a link of its own to another
      // parcel group would keep answering for it.
      if (TEntity* own = OwnParcelGroup()) {
        if (TElement* link =
                own->FindElementClass(TForest_ParcelDetailConnectionEntity::staticClass()))
          static_cast<TEntity*>(link)->RemoveElement(this);
      }
      return;
    }
    stand->FMultiKatastr = true;
  }
  // Reached for a group without a stand, or one whose stand lies in another parcel group; the own
  // link moves to the new parcel group.
  TEntity* previous = OwnParcelGroup();
  if (previous == parcelGroup) return;
  if (previous != nullptr) {
    if (TElement* link =
            previous->FindElementClass(TForest_ParcelDetailConnectionEntity::staticClass()))
      static_cast<TEntity*>(link)->RemoveElement(this);
  }
  if (parcelGroup == nullptr) return;
  TEntity* link =
      FindOrCreateChild(*parcelGroup, TForest_ParcelDetailConnectionEntity::staticClass());
  // IndexOf keeps the group from being listed twice in the link entity.
  if (link != nullptr && link->IndexOf(this) < 0) link->AddElement(this);
}

int32_t Tgis_PorostniSkupina::ParcelInteger(const QString& name) {
  TEntity* pg = GetSkupinaParcel();
  // Gives 0 when there is no parcel group, own or inherited.
  return pg != nullptr ? pg->GetPropertyLongIntByName(name) : 0;
}

QString Tgis_PorostniSkupina::ParcelText(const QString& name) {
  TEntity* pg = GetSkupinaParcel();
  return pg != nullptr ? pg->GetPropertyStringByName(name) : QString();
}

TElement* Tgis_PorostniSkupina::ParcelObject(const QString& name) {
  TEntity* pg = GetSkupinaParcel();
  return pg != nullptr ? ObjectProperty(*pg, name) : nullptr;
}

QString Tgis_PorostniSkupina::GetPropertyStringByName(const QString& name) {
  // A non-empty own value wins; an empty one falls back to the stand's property of the same name.
  QString own = TPropertyGeometryElement::GetPropertyStringByName(name);
  if (!own.isEmpty()) return own;
  Tgis_Porost* stand = Get_Porost();
  return stand != nullptr ? stand->GetPropertyStringByName(name) : own;
}

// ---- user and harvest areas ------------------------------------------------------

void Tgis_UserAreaElement::SetName(const QString& name) {
  const auto value = parseInt64(name);
  // The same parsing as Tgis_CisloForestUnit::SetName: text that does not parse, or lies outside
  // int32, leaves FUserID unchanged.
  if (value && *value >= INT32_MIN && *value <= INT32_MAX) FUserID = static_cast<int32_t>(*value);
}

// The collection class that an area attaches to under a group; TTEZPlocha overrides it.
const ClassInfo& Tgis_UserAreaElement::AttachClass() const {
  return Tgis_UserCollection::staticClass();
}

Tgis_PorostniSkupina* Tgis_UserAreaElement::Get_Skupina() {
  // Goes up two steps: to the attach collection, then to the group that owns it.
  TEntity* collection = FindOwnerClass(AttachClass());
  if (collection == nullptr) return nullptr;
  return dynamic_cast<Tgis_PorostniSkupina*>(
      collection->FindOwnerClass(Tgis_PorostniSkupina::staticClass()));
}

Tgis_Porost* Tgis_UserAreaElement::Get_Porost() {
  Tgis_PorostniSkupina* group = Get_Skupina();
  return group != nullptr ? group->Get_Porost() : nullptr;
}

QString Tgis_UserAreaElement::GetSkupina() const {
  // const_cast is used because Get_Skupina is not const.
  auto* self = const_cast<Tgis_UserAreaElement*>(this);
  Tgis_PorostniSkupina* group = self->Get_Skupina();
  return group != nullptr ? group->GetSkupina() : QString();
}

void Tgis_UserAreaElement::Set_Skupina(Tgis_PorostniSkupina* group) {
  // Always attached somewhere: leaving for no group would leave the area
  // held by nothing.
  if (group == nullptr || group == this) return;
  TEntity* oldCollection = FindOwnerClass(AttachClass());
  TEntity* collection = FindOrCreateChild(*group, AttachClass());
  // The collection is found or created under the group. The method returns when no collection can
  // be made or the area already belongs to it; otherwise the area joins the new collection before
  // leaving the old one.
  if (collection == nullptr || collection == oldCollection) return;
  collection->AddElement(this);
  if (oldCollection != nullptr) oldCollection->RemoveElement(this);
}

QString TTEZPlocha::GetName() const {
  // Built from the two fields: FZpusob 2 and FNalehavost 1 give "TEZ 2:1".
  return QStringLiteral("TEZ %1:%2").arg(FZpusob).arg(FNalehavost);
}

const ClassInfo& TTEZPlocha::AttachClass() const {
  return Tgis_TezbaCollection::staticClass();
}

QString Tgis_LT::GetPLT_() const {
  // The text before the first dash, or the whole value when there is no dash.
  const qsizetype dash = FPLT.indexOf(u'-');
  return dash < 0 ? FPLT : FPLT.left(dash);
}

// ---- class tables ------------------------------------------------------------------

namespace {
// Setters of derived properties that writing does not change.
template <class C, class V>
auto Ignored() {
  // A setter that discards the value, so a derived property accepts writes without changing
  // anything.
  return [](C&, V) {};
}
}  // namespace

// FullName reads and writes through the two name fields; setting FirstName or SecondName trims
// blanks and NULs.
VELMO_DEFINE_CLASS(TPersonElement, "e_LHCModel", b) {
  using P = TPersonElement;
  b.prop("FirstName", &P::FFirstName, &P::SetFirstName)
      .prop("SecondName", &P::FSecondName, &P::SetSecondName)
      .prop("SwapName", &P::FSwapName, &P::FSwapName)
      .prop("Comment", &P::FComment, &P::FComment)
      .prop("PIN", &P::FPIN, &P::FPIN)
      .prop("FullName", &P::GetFullName, &P::SetFullName)
      .never();
}

VELMO_DEFINE_CLASS(TPerson_Collection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_Taxator, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_Taxator_Collection, "e_LHCModel", b) {}

VELMO_DEFINE_CLASS(Tgis_ForestModelCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_LSCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_OddeleniCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_DilecCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_PorostCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_PorostniSkupinaCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_TezbaCollection, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(Tgis_UserCollection, "e_LHCModel", b) {
  // UserID is computed on every read as the smallest free number.
  b.prop("UserID", &Tgis_UserCollection::FindUserID, nullptr).never();
}
VELMO_DEFINE_CLASS(TForest_ParcelConnectionEntity, "e_LHCModel", b) {}
VELMO_DEFINE_CLASS(TForest_ParcelDetailConnectionEntity, "e_LHCModel", b) {}

VELMO_DEFINE_CLASS(Tgis_ForestUnit, "e_LHCModel", b) {
  using U = Tgis_ForestUnit;
  // Taxator, TaxatorPIN and TaxPro have no setter and are derived from the effective surveyor.
  b.prop("Znacka", &U::FZnacka, &U::FZnacka)
      .prop("Barva", &U::FBarva, &U::FBarva)
      .prop("Taxator", &U::GetTaxator, nullptr)
      .never()
      .prop("TaxatorPIN", &U::GetTaxatorPIN, nullptr)
      .never()
      .prop("TaxPro", &U::GetTaxPro, nullptr)
      .never()
      // The surveyor's child list carries the assignment.
      .prop("_Taxator", &U::Get_Taxator, &U::Set_Taxator)
      .never()
      .prop("Plocha", &U::GetPlocha, nullptr)
      .never()
      .prop("Vymera", &U::GetVymera, nullptr)
      .never();
}

// UpdateAll has no getter; writing true rebuilds the rectangle from the members.
VELMO_DEFINE_CLASS(Tgis_ItemsForestUnit, "e_LHCModel", b) {
  using U = Tgis_ItemsForestUnit;
  b  // A child: the child list carries it.
      .prop("Items", &U::GetItems, nullptr)
      .never()
      .prop("NoItems", &U::GetNoItems, nullptr)
      .never()
      .prop("UpdateAll", nullptr, &U::SetUpdateAll)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_CisloForestUnit, "e_LHCModel", b) {
  b.prop("Cislo", &Tgis_CisloForestUnit::FCislo, &Tgis_CisloForestUnit::FCislo);
}

VELMO_DEFINE_CLASS(Tgis_LHC, "e_LHCModel", b) {
  using L = Tgis_LHC;
  // LHC_KOD exposes the Cislo field under this level's name.
  b.prop("LHC_KOD", &L::FCislo, &L::FCislo)
      .never()
      .prop("Nazev", &L::FNazev, &L::FNazev)
      .prop("LHC_LCR", &L::FLHC_LCR, &L::FLHC_LCR)
      .prop("ROK", &L::FROK, &L::FROK)
      .prop("LHC_TAX", &L::FLHC_TAX, &L::FLHC_TAX);
}

VELMO_DEFINE_CLASS(Tgis_LS, "e_LHCModel", b) {
  using L = Tgis_LS;
  // REVIR and LS_KOD share FCislo, and Nazev and REV_NAZ share FNazev, so writing either alias
  // changes both.
  b.prop("LS_KOD", &L::FCislo, &L::FCislo)
      .never()
      .prop("REVIR", &L::FCislo, &L::FCislo)
      .never()
      .prop("Nazev", &L::FNazev, &L::FNazev)
      .prop("REV_NAZ", &L::FNazev, &L::FNazev)
      .never()
      .prop("LS", &L::FLS, &L::FLS)
      .prop("LS_NAZ", &L::FLS_NAZ, &L::FLS_NAZ)
      .prop("LHC", &L::GetLHC, nullptr)
      .never()
      .prop("LHC_LCR", &L::GetLHC_LCR, nullptr)
      .never()
      .prop("_LHC", &L::Get_LHC, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Oddeleni, "e_LHCModel", b) {
  using O = Tgis_Oddeleni;
  b.prop("Oddeleni", &O::FCislo, &O::FCislo)
      .never()
      .prop("ODD", &O::FCislo, &O::FCislo)
      .never()
      .prop("LHC", &O::GetLHC, nullptr)
      .never()
      .prop("LHC_LCR", &O::GetLHC_LCR, nullptr)
      .never()
      .prop("LS_KOD", &O::GetLS_KOD, nullptr)
      .never()
      .prop("_LHC", &O::Get_LHC, nullptr)
      .never()
      .prop("_LS", &O::Get_LS, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Dilec, "e_LHCModel", b) {
  using D = Tgis_Dilec;
  // Dilec and DIL read the first character of the name, and writes to them are discarded.
  b.prop("Dilec", &D::GetDilec, Ignored<D, QChar>())
      .never()
      .prop("DIL", &D::GetDilec, Ignored<D, QChar>())
      .never()
      .prop("LHC", &D::GetLHC, Ignored<D, int32_t>())
      .never()
      .prop("LS_Kod", &D::GetLS_Kod, Ignored<D, int32_t>())
      .never()
      .prop("Oddeleni", &D::GetOddeleni, Ignored<D, int16_t>())
      .never()
      .prop("_LHC", &D::Get_LHC, nullptr)
      .never()
      .prop("_LS", &D::Get_LS, nullptr)
      .never()
      .prop("_Oddeleni", &D::Get_Oddeleni, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Porost, "e_LHCModel", b) {
  using P = Tgis_Porost;
  // Porost and POR both read and set the first character of the name.
  b.prop("Porost", &P::GetPorost, &P::SetPorost)
      .never()
      .prop("POR", &P::GetPorost, &P::SetPorost)
      .never()
      .prop("Dilec", &P::GetDilec, Ignored<P, QChar>())
      .never()
      .prop("LHC", &P::GetLHC, Ignored<P, int32_t>())
      .never()
      .prop("LHC_LCR", &P::GetLHC_LCR, nullptr)
      .never()
      .prop("LS_Kod", &P::GetLS_Kod, Ignored<P, int32_t>())
      .never()
      .prop("Oddeleni", &P::GetOddeleni, Ignored<P, int16_t>())
      .never()
      .prop("_LHC", &P::Get_LHC, nullptr)
      .never()
      .prop("_LS", &P::Get_LS, nullptr)
      .never()
      .prop("_Oddeleni", &P::Get_Oddeleni, nullptr)
      .never()
      .prop("_Dilec", &P::Get_Dilec, nullptr)
      .never()
      .prop("KVAL_P", &P::FKVAL_P, &P::FKVAL_P)
      .prop("MultiKatastr", &P::FMultiKatastr, &P::FMultiKatastr)
      .prop("KATS", &P::FKATS, &P::FKATS)
      .prop("ZVL_STATUT", &P::FZVL_STATUT, &P::FZVL_STATUT)
      .prop("KAT_Poznamka", &P::FKAT_Poznamka, &P::FKAT_Poznamka)
      .prop("KAT", &P::GetKAT, &P::SetKAT)
      .never()
      .prop("NextKAT", nullptr, &P::SetNextKAT)
      .never()
      .prop("NextZVL_STATUT", nullptr, &P::SetNextZVL_STATUT)
      .never()
      // The parcel group's link entity carries the link.
      .prop("SkupinaParcel", &P::GetSkupinaParcel, &P::SetSkupinaParcel)
      .never()
      .prop("Majitel", &P::GetMajitel, nullptr)
      .never()
      .prop("OLH", &P::GetOLH, nullptr)
      .never()
      .prop("SK_PARC", &P::GetSK_PARC, Ignored<P, int32_t>())
      .never()
      .prop("KU_KOD", &P::GetKU_KOD, Ignored<P, int32_t>())
      .never()
      .prop("KATPAR_KOD", &P::GetKATPAR_KOD, Ignored<P, int32_t>())
      .never()
      .prop("VLASTNIK", &P::GetVLASTNIK, Ignored<P, QString>())
      .never();
}

namespace {
// A parcel-group value of a stand group read by name.
template <class G>
auto ParcelInt(const char* name) {
  // Each property captures its parcel-group property name once, and reads through GetSkupinaParcel
  // on every access.
  return [key = QString::fromLatin1(name)](G& g) { return g.ParcelInteger(key); };
}
template <class G>
auto ParcelStr(const char* name) {
  return [key = QString::fromLatin1(name)](G& g) { return g.ParcelText(key); };
}
template <class G>
auto ParcelStrOr0(const char* name) {
  // An empty value reads as "0", as in Tgis_Porost::GetVLASTNIK.
  return [key = QString::fromLatin1(name)](G& g) {
    const QString text = g.ParcelText(key);
    return text.isEmpty() ? QStringLiteral("0") : text;
  };
}
template <class G>
auto ParcelObj(const char* name) {
  return [key = QString::fromLatin1(name)](G& g) { return g.ParcelObject(key); };
}
}  // namespace

VELMO_DEFINE_CLASS(Tgis_PorostniSkupina, "e_LHCModel", b) {
  using G = Tgis_PorostniSkupina;
  // Skupina and its aliases PSK, BZL, OP and JP all read and write the same value.
  b.prop("Skupina", &G::GetSkupina, &G::SetSkupina)
      .never()
      .prop("PSK", &G::GetSkupina, &G::SetSkupina)
      .never()
      .prop("BZL", &G::GetSkupina, &G::SetSkupina)
      .never()
      .prop("OP", &G::GetSkupina, &G::SetSkupina)
      .never()
      .prop("JP", &G::GetSkupina, &G::SetSkupina)
      .never()
      .prop("PureSkupina", &G::GetPureSkupina, nullptr)
      .never()
      .prop("VEK_ST", &G::FVEK_ST, &G::FVEK_ST)
      .prop("LVS", &G::FLVS, &G::FLVS)
      .prop("KVAL_P", &G::GetKVAL_P, &G::FKVAL_P)
      .never()
      .prop("SameKVAL_P", &G::GetSameKVAL_P, nullptr)
      .never()
      // Redeclared: the recorded area is stored here.
      .prop("Vymera", &G::GetVymera, &G::SetVymera)
      .prop("KOD_SRF", &G::FZnacka, &G::FZnacka)
      .never()
      .prop("Porost", &G::GetPorost, Ignored<G, QChar>())
      .never()
      .prop("Dilec", &G::GetDilec, Ignored<G, QChar>())
      .never()
      .prop("Oddeleni", &G::GetOddeleni, Ignored<G, int16_t>())
      .never()
      .prop("LS_Kod", &G::GetLS_Kod, Ignored<G, int32_t>())
      .never()
      .prop("LHC", &G::GetLHC, Ignored<G, int32_t>())
      .never()
      .prop("LHC_LCR", &G::GetLHC_LCR, Ignored<G, int32_t>())
      .never()
      // The stand's group collection carries the membership.
      .prop("_Porost", &G::Get_Porost, &G::Set_Porost)
      .never()
      .prop("_Dilec", &G::Get_Dilec, nullptr)
      .never()
      .prop("_Oddeleni", &G::Get_Oddeleni, nullptr)
      .never()
      .prop("_LS", &G::Get_LS, nullptr)
      .never()
      .prop("_LHC", &G::Get_LHC, nullptr)
      .never()
      .prop("KATS", &G::GetKATS, &G::SetKATS)
      .never()
      .prop("KAT", &G::GetKAT, &G::SetKAT)
      .never()
      .prop("NextKAT", nullptr, &G::SetNextKAT)
      .never()
      .prop("ZVL_STATUT", &G::GetZVL_STATUT, &G::SetZVL_STATUT)
      .never()
      .prop("NextZVL_STATUT", nullptr, &G::SetNextZVL_STATUT)
      .never()
      .prop("KAT_Poznamka", &G::GetKAT_Poznamka, &G::SetKAT_Poznamka)
      .never()
      .prop("SkupinaParcel", &G::GetSkupinaParcel, &G::SetSkupinaParcel)
      .never()
      .prop("Majitel", ParcelObj<G>("Majitel"), nullptr)
      .never()
      .prop("OLH", ParcelObj<G>("OLH"), nullptr)
      .never()
      .prop("SK_PARC", ParcelInt<G>("Cislo"), Ignored<G, int32_t>())
      .never()
      .prop("KU_KOD", ParcelInt<G>("KU_KOD"), Ignored<G, int32_t>())
      .never()
      .prop("KU_KOD_", ParcelInt<G>("KU_KOD_"), nullptr)
      .never()
      .prop("KU_Nazev", ParcelStr<G>("KU_Nazev"), nullptr)
      .never()
      .prop("ORP", ParcelInt<G>("ORP"), nullptr)
      .never()
      .prop("ORP_Nazev", ParcelStr<G>("ORP_Nazev"), nullptr)
      .never()
      .prop("Kraj", ParcelStr<G>("Kraj"), nullptr)
      .never()
      .prop("Kraj_Nazev", ParcelStr<G>("Kraj_Nazev"), nullptr)
      .never()
      .prop("KATPAR_KOD", ParcelInt<G>("KATPAR_KOD"), Ignored<G, int32_t>())
      .never()
      .prop("VLASTNIK", ParcelStrOr0<G>("Vlastnik"), Ignored<G, QString>())
      .prop("MAJ_DRUH", ParcelInt<G>("MAJ_DRUH"), nullptr)
      .never()
      .prop("MAJ_KOD", ParcelStrOr0<G>("MAJ_KOD"), nullptr)
      .never()
      .prop("MAJ_Name", ParcelStr<G>("MAJ_Name"), nullptr)
      .never()
      .prop("MAJ_Adresa", ParcelStr<G>("MAJ_Adresa"), nullptr)
      .never()
      .prop("OLH_ID", ParcelStr<G>("OLH_ID"), nullptr)
      .never()
      .prop("OLH_PR_TIT", ParcelStr<G>("OLH_PR_TIT"), nullptr)
      .never()
      .prop("OLH_Name", ParcelStr<G>("OLH_Name"), nullptr)
      .never()
      .prop("OLH_Adresa", ParcelStr<G>("OLH_Adresa"), nullptr)
      .never()
      .prop("LV", ParcelInt<G>("LV"), nullptr)
      .never()
      .prop("LVc", ParcelInt<G>("LVc"), nullptr)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Etaz, "e_LHCModel", b) {}

VELMO_DEFINE_CLASS(Tgis_UserAreaElement, "e_LHCModel", b) {
  using A = Tgis_UserAreaElement;
  // Setting UserID writes the field directly, while SetName parses the number from text.
  b.prop("Druh", &A::FDruh, &A::FDruh)
      .prop("UserID", &A::FUserID, &A::FUserID)
      // The group's user collection carries the attachment.
      .prop("_Skupina", &A::Get_Skupina, &A::Set_Skupina)
      .never();
}

VELMO_DEFINE_CLASS(TTEZPlocha, "e_LHCModel", b) {
  // GetName is built from these two fields.
  b.prop("Zpusob", &TTEZPlocha::FZpusob, &TTEZPlocha::FZpusob)
      .prop("Nalehavost", &TTEZPlocha::FNalehavost, &TTEZPlocha::FNalehavost);
}

VELMO_DEFINE_CLASS(TSRFPlocha, "e_LHCModel", b) {}

VELMO_DEFINE_CLASS(TTEZBod, "e_LHCModel", b) {
  b.prop("Nalehavost", &TTEZBod::FNalehavost, &TTEZBod::FNalehavost);
}

VELMO_DEFINE_CLASS(TSRFBod, "e_LHCModel", b) {
  b.prop("VEK_ST", &TSRFBod::FVEK_ST, &TSRFBod::FVEK_ST);
}

VELMO_DEFINE_CLASS(Tgis_LT, "e_LHCModel", b) {
  using L = Tgis_LT;
  // PLT_ is derived from PLT, up to the first dash.
  b.prop("LT", &L::FLT, &L::FLT)
      .prop("SLT", &L::FSLT, &L::FSLT)
      .prop("LO_CAST", &L::FLO_CAST, &L::FLO_CAST)
      .prop("Zmena", &L::FZmena, &L::FZmena)
      .prop("TVL", &L::FTVL, &L::FTVL)
      .prop("PLT", &L::FPLT, &L::FPLT)
      .prop("PLT_Nazev", &L::FPLT_Nazev, &L::FPLT_Nazev)
      .prop("PCHS", &L::FPCHS, &L::FPCHS)
      .prop("LES_OBL", &L::FLES_OBL, &L::FLES_OBL)
      .prop("Udrzba", &L::FUdrzba, &L::FUdrzba)
      .prop("CHS", &L::FCHS, &L::FCHS)
      // Redeclared: stored. The area is the geometry's; a stored value read
      // back changes nothing.
      .prop("Plocha", &L::GetPlocha, Ignored<L, double>())
      .prop("Vymera", &L::GetVymera, &L::FVymera)
      .prop("PLT_", &L::GetPLT_, nullptr)
      .never();
}

}  // namespace velmo
