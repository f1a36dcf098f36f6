/*
 * Builds a cadastral model: the model holds areas, each area holds a parcel collection and a group
 * collection, groups hold parcels plus parts assigned to them one by one, and parcels hold their
 * parts. An element's area, group, owner or OLH person is found by walking up its chain of owners,
 * never stored as a field. Collections keep key indexes that are dropped whenever a key field
 * changes, and their finds call EnsureIndex first. The model keeps a chain of current objects
 * (area, group, parcel, part): setting one clears everything below it, and lookups by number start
 * from that chain and create missing objects when AutoCreate is on. The class tables at the end
 * expose the fields and these operations as named properties.
 */
#include "models/Cadastre.h"

#include "framework/ClassBuilder.h"
#include "framework/Sorting.h"
#include "framework/TextUtils.h"
#include "geometry/Geometry.h"
#include "models/ForestUnits.h"

#include <cmath>
#include <limits>

namespace velmo {

// ---- helpers ------------------------------------------------------------------------

void KeysChanged(TElement& child) {
  // An element can be held by several collections at once, so every owner that keeps a key index
  // drops it. Each setter of a key field (number, sub-number, code, comment, id) calls this after
  // the value changes, so that no index goes on finding the element under its old key.
  for (int i = 0; i < child.GetOwnersCount(); ++i) {
    if (auto* index = dynamic_cast<ChildKeyIndex*>(child.GetOwnerEntity(i))) index->DropKeyIndex();
  }
}

// These are the texts the *_Text properties read, and SetFromYesNoText below reads them back.
QString YesNoText(bool value) {
  return value ? QStringLiteral("ANO") : QStringLiteral("NE");
}

// An empty text leaves the flag as it was. Any other text gives true only when its upper-cased
// form starts with 'A': "ano" and "A" give true, while "NE" and "x" give false.
void SetFromYesNoText(bool& flag, const QString& text) {
  if (text.isEmpty()) return;
  flag = text.toUpper().startsWith(u'A');
}

namespace {

// A whole number in the 32-bit range, outer blanks allowed.
std::optional<int32_t> ParseInt32(const QString& text) {
  // Values outside the 32-bit range count as unreadable, just like text that is not a number. For
  // example, "3000000000" gives nullopt, and callers then fall back to value_or(0).
  const auto value = parseInt64(text.trimmed());
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*value);
}

// The sign cannot simply be flipped for the lowest value, because -INT32_MIN overflows. That value
// is clamped to INT32_MAX instead, so -2147483648 gives 2147483647.
int32_t Abs32(int32_t v) {
  return v == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                  : (v < 0 ? -v : v);
}

// "a" or "a/b" when b > 0.
QString NumberWithSub(int32_t number, int32_t sub) {
  // For example, (12, 3) gives "12/3", while (12, 0) and (12, -1) both give "12".
  return sub > 0 ? QString::number(number) + u'/' + QString::number(sub) : QString::number(number);
}

// The owner of class Outer of the element's first owner of class Coll.
template <class Outer, class Coll>
Outer* OwnerThrough(TElement& element) {
  // The lookup takes two steps. First it finds the element's owner of class Coll, and then that
  // collection's owner of class Outer. The result is null when the element sits in no such
  // collection. This is how a parcel finds its area through the area's parcel collection, and a
  // group finds its area through the group collection.
  TEntity* collection = element.FindOwnerClass(Coll::staticClass());
  if (collection == nullptr) return nullptr;
  return dynamic_cast<Outer*>(collection->FindOwnerClass(Outer::staticClass()));
}

// The collection child of class C, remembered in `field` while it is still
// a child.
template <class C>
C* FindCollection(TEntity& owner, WeakRef<C>& field) {
  // The remembered pointer is reused only while the owner still lists it. Otherwise the owner is
  // searched again, and the field is refreshed, or set to null when there is no such child.
  C* found = field.get();
  if (found != nullptr && owner.IndexOf(found) >= 0) return found;
  found = dynamic_cast<C*>(owner.FindElementClass(C::staticClass()));
  field = found;
  return found;
}

template <class C>
C* CheckCollection(TEntity& owner, WeakRef<C>& field) {
  // When the owner has no collection of class C yet, an empty one is created, added to the owner
  // and remembered.
  if (C* found = FindCollection(owner, field)) return found;
  C* created = owner.AddElement(Create<C>());
  field = created;
  return created;
}

template <class C>
void ExchangeCollection(TEntity& owner, WeakRef<C>& field, C* value) {
  // The current child is looked up first, which also refreshes the remembered pointer, so that the
  // exchange knows which existing child to replace.
  C* current = FindCollection(owner, field);
  owner.ExchangeFieldElement(current, value);
  field = current;
}

// Takes the element out of the collection, unless nothing else would hold
// it any more: an element that no list holds is lost to the model.
void Detach(TEntity* collection, TElement* element) {
  // Nothing happens when either pointer is null or when the element is not in this collection.
  if (collection == nullptr || element == nullptr) return;
  if (collection->IndexOf(element) < 0) return;
  // An element whose only holder is this collection is kept in it. Because of this, every setter
  // that moves an element adds it to its new place first and detaches it from the old one
  // afterwards. The other way round, the old collection would still be its only holder and would
  // keep it.
  if (element->HolderCount() <= 1) return;
  collection->RemoveElement(element);
}

// The members of class T, in order.
template <class T>
std::vector<T*> MembersOf(TEntity* entity) {
  // The result is a separate vector, so callers loop over this list while they change the
  // collection or its members. A null entity gives an empty list.
  std::vector<T*> result;
  if (entity == nullptr) return result;
  result.reserve(entity->Elements().size());
  for (TElement* e : entity->Elements()) {
    if (auto* t = dynamic_cast<T*>(e)) result.push_back(t);
  }
  return result;
}

template <class T>
T* FirstMember(TEntity* entity) {
  // This returns the first child of class T in the entity's order, or null when the entity is null
  // or has no such child.
  if (entity == nullptr) return nullptr;
  for (TElement* e : entity->Elements()) {
    if (auto* t = dynamic_cast<T*>(e)) return t;
  }
  return nullptr;
}

void SortChildren(TEntity* entity, TSortElements& tool, const QString& first,
                  const QString& second = QString()) {
  // Fewer than two children need no sorting. The tool's input is set back to null after sorting,
  // so the tool no longer refers to the entity. The key index is dropped because the order of the
  // children has changed.
  if (entity == nullptr || entity->ElementsCount() < 2) return;
  tool.FPropertyName = first;
  tool.FPropertyName1 = second;
  tool.SetInput(entity);
  tool.DoIt();
  tool.SetInput(nullptr);
  if (auto* index = dynamic_cast<ChildKeyIndex*>(entity)) index->DropKeyIndex();
}

}  // namespace

// ---- indexes ------------------------------------------------------------------------

void ParcelNumberIndex::clear() {
  // Each parcel is listed twice: once under its number with code 0, so that any code matches, and
  // once under its number with its own code.
  FAnyCode.clear();
  FWithCode.clear();
}

void ParcelNumberIndex::add(TElement* child) {
  auto* parcel = dynamic_cast<Tgis_Parcela*>(child);
  if (parcel == nullptr) return;
  // For example, a parcel 12/3 with code 500 is listed as {12,3,0} in FAnyCode and as {12,3,500}
  // in FWithCode.
  FAnyCode.add({parcel->FCislo, parcel->FPARPOD, 0}, parcel);
  FWithCode.add({parcel->FCislo, parcel->FPARPOD, parcel->FKATUZE_KOD_PUV}, parcel);
}

Tgis_Parcela* ParcelNumberIndex::find(int32_t parcis, int32_t parpod, int32_t kod) const {
  // A negative code searches the map that ignores codes. Any other code must match exactly:
  // find(12,3,-1) finds the parcel above, but find(12,3,0) looks for code 0 in FWithCode and
  // misses it.
  TElement* found =
      kod < 0 ? FAnyCode.find({parcis, parpod, 0}) : FWithCode.find({parcis, parpod, kod});
  // The cast is sound because add puts only Tgis_Parcela objects into either map.
  return static_cast<Tgis_Parcela*>(found);
}

Tgis_Parcela* Tgis_KParcely::FindParcela(int32_t parcis, int32_t parpod, int32_t kod) {
  // The index may have been dropped by KeysChanged since the last lookup, which is why EnsureIndex
  // runs first.
  EnsureIndex();
  return FByNumber.find(parcis, parpod, kod);
}
void Tgis_KParcely::ClearIndex() {
  FByNumber.clear();
}
void Tgis_KParcely::IndexChild(TElement* child) {
  FByNumber.add(child);
}

// This is the same number lookup as for an area's parcels, here for the parcels that belong to a
// group.
Tgis_Parcela* Tgis_Parcely::FindParcela(int32_t parcis, int32_t parpod, int32_t kod) {
  EnsureIndex();
  return FByNumber.find(parcis, parpod, kod);
}
void Tgis_Parcely::ClearIndex() {
  FByNumber.clear();
}
void Tgis_Parcely::IndexChild(TElement* child) {
  FByNumber.add(child);
}

Tgis_SkupinaParcel* Tgis_SkupinyParcel::FindCislo(int32_t n) {
  EnsureIndex();
  return static_cast<Tgis_SkupinaParcel*>(FByCislo.find(n));
}
Tgis_SkupinaParcel* Tgis_SkupinyParcel::FindComment(const QString& comment) {
  EnsureIndex();
  // Comments are case-folded both when they are indexed and when they are looked up, so "Les" and
  // "LES" find the same group.
  return static_cast<Tgis_SkupinaParcel*>(FByComment.find(comment.toCaseFolded()));
}
void Tgis_SkupinyParcel::ClearIndex() {
  FByCislo.clear();
  FByComment.clear();
}
void Tgis_SkupinyParcel::IndexChild(TElement* child) {
  // Children that are not groups are left out of both indexes.
  auto* group = dynamic_cast<Tgis_SkupinaParcel*>(child);
  if (group == nullptr) return;
  FByCislo.add(group->FCislo, group);
  FByComment.add(group->FComment.toCaseFolded(), group);
}

// ---- Tgis_KatastralElement ------------------------------------------------------------

TElementClass Tgis_KatastralElement::GetMultiElementClass() {
  return &TMultiAreaElement::staticClass();
}

void Tgis_KatastralElement::SetCislo(int32_t value) {
  // When the value has not changed, the method returns at once, so the owners' indexes are kept.
  if (FCislo == value) return;
  FCislo = value;
  KeysChanged(*this);
}

Tgis_Majitel* Tgis_KatastralElement::OwnMajitel() {
  return dynamic_cast<Tgis_Majitel*>(FindOwnerClass(Tgis_Majitel::staticClass()));
}
TGis_OLH* Tgis_KatastralElement::OwnOLH() {
  return dynamic_cast<TGis_OLH*>(FindOwnerClass(TGis_OLH::staticClass()));
}

void Tgis_KatastralElement::SetOwnMajitel(Tgis_Majitel* owner) {
  // The element is added to its new owner before it is detached from the old one, for the reason
  // given at Detach. Passing null leaves the element in its old owner when that owner is its only
  // holder.
  Tgis_Majitel* old = OwnMajitel();
  if (old == owner) return;
  if (owner != nullptr) owner->AddElement(this);
  if (old != nullptr) Detach(old, this);
}
void Tgis_KatastralElement::SetOwnOLH(TGis_OLH* olh) {
  TGis_OLH* old = OwnOLH();
  if (old == olh) return;
  if (olh != nullptr) olh->AddElement(this);
  if (old != nullptr) Detach(old, this);
}

// The owner comes from GetMajitel, not from OwnMajitel, so whatever that getter puts first for
// each class is what these texts show. Without an owner the number reads "0", the code reads "0",
// and the name and address read as empty texts.
QString Tgis_KatastralElement::GetVlastnik() {
  Tgis_Majitel* m = GetMajitel();
  return m != nullptr ? m->FCislo : QStringLiteral("0");
}
int32_t Tgis_KatastralElement::GetMAJ_DRUH() {
  Tgis_Majitel* m = GetMajitel();
  return m != nullptr ? m->GetMAJ_DRUH() : 0;
}
QString Tgis_KatastralElement::GetMAJ_KOD() {
  Tgis_Majitel* m = GetMajitel();
  return m != nullptr ? m->GetMAJ_KOD() : QStringLiteral("0");
}
QString Tgis_KatastralElement::GetMAJ_Name() {
  Tgis_Majitel* m = GetMajitel();
  return m != nullptr ? m->GetFullName() : QString();
}
QString Tgis_KatastralElement::GetMAJ_Adresa() {
  Tgis_Majitel* m = GetMajitel();
  return m != nullptr ? m->FAdresa : QString();
}
QString Tgis_KatastralElement::GetOLH_ID() {
  TGis_OLH* o = GetOLH();
  return o != nullptr ? o->FOLH_ID : QString();
}
QString Tgis_KatastralElement::GetOLH_PR_TIT() {
  TGis_OLH* o = GetOLH();
  return o != nullptr ? o->FOLH_PR_TIT : QString();
}
QString Tgis_KatastralElement::GetOLH_Name() {
  TGis_OLH* o = GetOLH();
  return o != nullptr ? o->GetFullName() : QString();
}
QString Tgis_KatastralElement::GetOLH_Adresa() {
  TGis_OLH* o = GetOLH();
  return o != nullptr ? o->FAdresa : QString();
}

// ---- Tgis_Katastr -------------------------------------------------------------------

void Tgis_Katastr::SwapCislo() {
  // This swaps the two numbers. The new main number goes through SetCislo, so the key indexes are
  // dropped: FCislo 100 with FCislo_ 200 becomes 200 and 100.
  const int32_t other = FCislo_;
  FCislo_ = FCislo;
  SetCislo(other);
}

Tgis_SkupinyParcel* Tgis_Katastr::GetSkupinyParcel() {
  // The Get methods return null when the collection does not exist. The Check methods create it on
  // first use.
  return FindCollection(*this, FSkupinyParcel);
}
Tgis_KParcely* Tgis_Katastr::GetParcely() {
  return FindCollection(*this, FParcely);
}
Tgis_SkupinyParcel* Tgis_Katastr::CheckSkupinyParcel() {
  return CheckCollection(*this, FSkupinyParcel);
}
Tgis_KParcely* Tgis_Katastr::CheckParcely() {
  return CheckCollection(*this, FParcely);
}
void Tgis_Katastr::SetSkupinyParcel(Tgis_SkupinyParcel* collection) {
  ExchangeCollection(*this, FSkupinyParcel, collection);
}
void Tgis_Katastr::SetParcely(Tgis_KParcely* collection) {
  ExchangeCollection(*this, FParcely, collection);
}
void Tgis_Katastr::SetNextSkupinaParcel(Tgis_SkupinaParcel* group) {
  // A null group or parcel is ignored. Otherwise the collection is created if needed before the
  // element is added.
  if (group != nullptr) CheckSkupinyParcel()->AddAndUpdateRect(group);
}
void Tgis_Katastr::SetNextParcela(Tgis_Parcela* parcel) {
  if (parcel != nullptr) CheckParcely()->AddAndUpdateRect(parcel);
}

// Without a parcel collection there is nothing to search, and the result is null.
Tgis_Parcela* Tgis_Katastr::GetParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod) {
  Tgis_KParcely* parcels = GetParcely();
  return parcels != nullptr ? parcels->FindParcela(parcis, parpod, kod) : nullptr;
}

Tgis_Parcela* Tgis_Katastr::CreateParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod,
                                               Tgis_SkupinaParcel* group) {
  // This finds the parcel or creates it. A negative code finds a parcel with any code, but a
  // parcel created from a negative code stores 0: after CreateParcelaCislo(12,3,-1) fails to find
  // 12/3, the new parcel has code 0.
  if (Tgis_Parcela* found = GetParcelaCislo(parcis, parpod, kod)) return found;
  auto created = Create<Tgis_Parcela>();
  created->FCislo = parcis;
  created->FPARPOD = parpod;
  created->FKATUZE_KOD_PUV = kod < 0 ? 0 : kod;
  Tgis_Parcela* parcel = CheckParcely()->AddAndUpdateRect(std::move(created));
  // The group is used only when it belongs to this area. A group from another area, or no group at
  // all, leaves the new parcel in no group.
  if (parcel != nullptr && group != nullptr && group->GetKatastr() == this) {
    parcel->SetSkupinaParcel(group);
  }
  return parcel;
}

Tgis_SkupinaParcel* Tgis_Katastr::GetSkupinaParcelCislo(int32_t n) {
  Tgis_SkupinyParcel* groups = GetSkupinyParcel();
  return groups != nullptr ? groups->FindCislo(n) : nullptr;
}

Tgis_SkupinaParcel* Tgis_Katastr::CreateSkupinaParcelCislo(int32_t n) {
  // This finds the group by its number, or creates it with that number in the group collection.
  if (Tgis_SkupinaParcel* found = GetSkupinaParcelCislo(n)) return found;
  auto group = Create<Tgis_SkupinaParcel>();
  group->FCislo = n;
  return CheckSkupinyParcel()->AddAndUpdateRect(std::move(group));
}

namespace {
bool IsZeroGroupComment(const QString& comment) {
  // An empty comment and "0" both stand for group number 0, so they go to the number lookup rather
  // than the comment index.
  return comment.isEmpty() || comment == QStringLiteral("0");
}
}  // namespace

Tgis_SkupinaParcel* Tgis_Katastr::GetSkupinaParcelComment(const QString& comment) {
  if (IsZeroGroupComment(comment)) return GetSkupinaParcelCislo(0);
  Tgis_SkupinyParcel* groups = GetSkupinyParcel();
  return groups != nullptr ? groups->FindComment(comment) : nullptr;
}

Tgis_SkupinaParcel* Tgis_Katastr::CreateSkupinaParcelComment(const QString& comment) {
  if (IsZeroGroupComment(comment)) return CreateSkupinaParcelCislo(0);
  if (Tgis_SkupinaParcel* found = GetSkupinaParcelComment(comment)) return found;
  Tgis_SkupinyParcel* groups = CheckSkupinyParcel();
  auto group = Create<Tgis_SkupinaParcel>();
  // A group created from a comment gets the next number after the current count: with three groups
  // it becomes number 4.
  group->FCislo = groups->ElementsCount() + 1;
  group->FComment = comment;
  return groups->AddAndUpdateRect(std::move(group));
}

// ---- Tgis_ParcelaElement ------------------------------------------------------------

double Tgis_ParcelaElement::GetPlocha() {
  // A ring drawn the other way round still covers the same ground.
  auto* area = dynamic_cast<TAreaElement*>(GetGeometry());
  // A geometry that is not an area has no surface, and gives 0.
  return area != nullptr ? std::abs(area->GetArea()) : 0.0;
}

int32_t Tgis_ParcelaElement::GetSKUPAR_CIS() {
  Tgis_SkupinaParcel* group = GetSkupinaParcel();
  // -1 means the element belongs to no group.
  return group != nullptr ? group->FCislo : -1;
}
QString Tgis_ParcelaElement::GetSKUPAR_Comment() {
  // At this level the comment is always empty. Tgis_Parcela and Tgis_ParcelaCast define their own
  // versions below, which read the comment of their group.
  return QString();
}

int32_t Tgis_ParcelaElement::GetKU_KOD() {
  // Each area value falls back to -1, 0 or an empty text when the element is in no area.
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FCislo : -1;
}
int32_t Tgis_ParcelaElement::GetKU_KOD_() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FCislo_ : -1;
}
QString Tgis_ParcelaElement::GetKU_Nazev() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FNazev : QString();
}
int32_t Tgis_ParcelaElement::GetORP() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FORP : 0;
}
QString Tgis_ParcelaElement::GetORP_Nazev() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FORP_Nazev : QString();
}
QString Tgis_ParcelaElement::GetKraj() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FKraj : QString();
}
QString Tgis_ParcelaElement::GetKraj_Nazev() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FKraj_Nazev : QString();
}
QString Tgis_ParcelaElement::GetKU_Poznamka() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->FPoznamka : QString();
}
Tgis_Majitel* Tgis_ParcelaElement::GetKUMajitel() {
  // This is the owner set on the whole area. Tgis_ParcelaCast::GetMajitel puts it ahead of the
  // part's own owner.
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->GetMajitel() : nullptr;
}
TGis_OLH* Tgis_ParcelaElement::GetKUOLH() {
  Tgis_Katastr* k = GetKatastr();
  return k != nullptr ? k->GetOLH() : nullptr;
}

// ---- Tgis_SkupinaParcel -------------------------------------------------------------

void Tgis_SkupinaParcel::SetComment(const QString& comment) {
  // The comment is a key of the group collection's comment index, so changing it drops that index.
  if (FComment == comment) return;
  FComment = comment;
  KeysChanged(*this);
}

Tgis_Katastr* Tgis_SkupinaParcel::GetKatastr() {
  // A group's area is the owner of the group collection the group is in.
  return OwnerThrough<Tgis_Katastr, Tgis_SkupinyParcel>(*this);
}

Tgis_Parcely* Tgis_SkupinaParcel::GetParcely() {
  return FindCollection(*this, FParcely);
}
Tgis_ParCasti* Tgis_SkupinaParcel::GetParCasti() {
  return FindCollection(*this, FParCasti);
}
Tgis_Parcely* Tgis_SkupinaParcel::CheckParcely() {
  return CheckCollection(*this, FParcely);
}
Tgis_ParCasti* Tgis_SkupinaParcel::CheckParCasti() {
  return CheckCollection(*this, FParCasti);
}
TForest_ParcelConnectionEntity* Tgis_SkupinaParcel::GetPorosty() {
  // Each of the two forest link children is found by its class. The getter returns null when the
  // group has none.
  return dynamic_cast<TForest_ParcelConnectionEntity*>(
      FindElementClass(TForest_ParcelConnectionEntity::staticClass()));
}
TForest_ParcelDetailConnectionEntity* Tgis_SkupinaParcel::GetSkupiny() {
  return dynamic_cast<TForest_ParcelDetailConnectionEntity*>(
      FindElementClass(TForest_ParcelDetailConnectionEntity::staticClass()));
}
void Tgis_SkupinaParcel::SetParcely(Tgis_Parcely* collection) {
  ExchangeCollection(*this, FParcely, collection);
}
void Tgis_SkupinaParcel::SetParCasti(Tgis_ParCasti* collection) {
  ExchangeCollection(*this, FParCasti, collection);
}
void Tgis_SkupinaParcel::SetPorosty(TForest_ParcelConnectionEntity* link) {
  TForest_ParcelConnectionEntity* current = GetPorosty();
  ExchangeFieldElement(current, link);
}
void Tgis_SkupinaParcel::SetSkupiny(TForest_ParcelDetailConnectionEntity* link) {
  TForest_ParcelDetailConnectionEntity* current = GetSkupiny();
  ExchangeFieldElement(current, link);
}
void Tgis_SkupinaParcel::SetNextParcela(Tgis_Parcela* parcel) {
  if (parcel != nullptr) CheckParcely()->AddAndUpdateRect(parcel);
}
void Tgis_SkupinaParcel::SetNextParCast(Tgis_ParcelaCast* part) {
  if (part != nullptr) CheckParCasti()->AddAndUpdateRect(part);
}

TEntity* Tgis_SkupinaParcel::LinkEntity(const ClassInfo& cls) {
  // An existing child of the class is reused. Otherwise one is made by the class's factory and
  // added to the group. The result is null when the factory does not produce an entity.
  if (auto* found = dynamic_cast<TEntity*>(FindElementClass(cls))) return found;
  auto* created = dynamic_cast<TEntity*>(cls.create());
  if (created == nullptr) return nullptr;
  AddElement(created);
  return created;
}

void Tgis_SkupinaParcel::SetNextPorost(Tgis_Porost* stand) {
  if (stand == nullptr) return;
  TEntity* link = LinkEntity(TForest_ParcelConnectionEntity::staticClass());
  // A stand that is already linked is not added a second time.
  if (link != nullptr && link->IndexOf(stand) < 0) link->AddElement(stand);
}
void Tgis_SkupinaParcel::SetNextSkupina(Tgis_PorostniSkupina* group) {
  if (group == nullptr) return;
  TEntity* link = LinkEntity(TForest_ParcelDetailConnectionEntity::staticClass());
  if (link != nullptr && link->IndexOf(group) < 0) link->AddElement(group);
}

void Tgis_SkupinaParcel::Disconnect() {
  // Both link children are freed. A later SetNextPorost or SetNextSkupina then creates new, empty
  // links.
  if (TElement* link = GetPorosty()) FreeElement(link);
  if (TElement* link = GetSkupiny()) FreeElement(link);
}

bool Tgis_SkupinaParcel::GetNoParcela() {
  // A missing collection counts the same as an empty one in these four tests.
  Tgis_Parcely* c = GetParcely();
  return c == nullptr || c->ElementsCount() == 0;
}
bool Tgis_SkupinaParcel::GetNoParcast() {
  Tgis_ParCasti* c = GetParCasti();
  return c == nullptr || c->ElementsCount() == 0;
}
bool Tgis_SkupinaParcel::GetNoPorosty() {
  TEntity* c = GetPorosty();
  return c == nullptr || c->ElementsCount() == 0;
}
bool Tgis_SkupinaParcel::GetNoSkupiny() {
  TEntity* c = GetSkupiny();
  return c == nullptr || c->ElementsCount() == 0;
}

int32_t Tgis_SkupinaParcel::GetLV() {
  // These values come from the group's first part, and read 0 when the group has no part.
  Tgis_ParcelaCast* part = GetFirstParCast();
  return part != nullptr ? part->GetLV() : 0;
}
int32_t Tgis_SkupinaParcel::GetLVc() {
  Tgis_ParcelaCast* part = GetFirstParCast();
  return part != nullptr ? part->FLVC : 0;
}

Tgis_ParcelaCast* Tgis_SkupinaParcel::GetFirstParCast() {
  // The group's own parts take precedence when there are any. Otherwise the first part of the
  // group's first parcel is used. A parts collection that has children but no parts gives null,
  // without trying the parcels.
  Tgis_ParCasti* parts = GetParCasti();
  if (parts != nullptr && parts->ElementsCount() > 0) return FirstMember<Tgis_ParcelaCast>(parts);
  auto* parcel = FirstMember<Tgis_Parcela>(GetParcely());
  if (parcel == nullptr) return nullptr;
  return FirstMember<Tgis_ParcelaCast>(parcel);
}

Tgis_Majitel* Tgis_SkupinaParcel::GetMajitel() {
  // An owner set on the whole area wins over the owner of the group's first part.
  Tgis_Katastr* k = GetKatastr();
  if (k != nullptr) {
    if (Tgis_Majitel* m = k->GetMajitel()) return m;
  }
  Tgis_ParcelaCast* part = GetFirstParCast();
  return part != nullptr ? part->GetMajitel() : nullptr;
}
void Tgis_SkupinaParcel::SetMajitel(Tgis_Majitel* owner) {
  // The owner is set on every parcel in the group, and through each parcel on all its parts, and
  // also on every part assigned to the group directly. Reading it back can still give the area's
  // owner, because GetMajitel puts that first.
  for (Tgis_Parcela* parcel : MembersOf<Tgis_Parcela>(GetParcely())) parcel->SetMajitel(owner);
  for (Tgis_ParcelaCast* part : MembersOf<Tgis_ParcelaCast>(GetParCasti())) part->SetMajitel(owner);
}
bool Tgis_SkupinaParcel::GetSameMajitel() {
  // The check fails at the first parcel whose parts differ from one another or whose owner differs
  // from the group's, and at the first directly assigned part that differs. A group with no
  // members gives true.
  Tgis_Majitel* own = GetMajitel();
  for (Tgis_Parcela* parcel : MembersOf<Tgis_Parcela>(GetParcely())) {
    if (!parcel->GetSameMajitel() || parcel->GetMajitel() != own) return false;
  }
  for (Tgis_ParcelaCast* part : MembersOf<Tgis_ParcelaCast>(GetParCasti())) {
    if (part->GetMajitel() != own) return false;
  }
  return true;
}
TGis_OLH* Tgis_SkupinaParcel::GetOLH() {
  Tgis_Katastr* k = GetKatastr();
  if (k != nullptr) {
    if (TGis_OLH* o = k->GetOLH()) return o;
  }
  Tgis_ParcelaCast* part = GetFirstParCast();
  return part != nullptr ? part->GetOLH() : nullptr;
}
void Tgis_SkupinaParcel::SetOLH(TGis_OLH* olh) {
  for (Tgis_Parcela* parcel : MembersOf<Tgis_Parcela>(GetParcely())) parcel->SetOLH(olh);
  for (Tgis_ParcelaCast* part : MembersOf<Tgis_ParcelaCast>(GetParCasti())) part->SetOLH(olh);
}
bool Tgis_SkupinaParcel::GetSameOLH() {
  TGis_OLH* own = GetOLH();
  for (Tgis_Parcela* parcel : MembersOf<Tgis_Parcela>(GetParcely())) {
    if (!parcel->GetSameOLH() || parcel->GetOLH() != own) return false;
  }
  for (Tgis_ParcelaCast* part : MembersOf<Tgis_ParcelaCast>(GetParCasti())) {
    if (part->GetOLH() != own) return false;
  }
  return true;
}

Tgis_Parcela* Tgis_SkupinaParcel::GetParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod) {
  Tgis_Parcely* parcels = GetParcely();
  // The code always counts here, a negative one too.
  if (parcels == nullptr) return nullptr;
  // A code of zero or more goes through the collection's exact-code index. Only a negative code
  // needs the linear scan below.
  if (kod >= 0) return parcels->FindParcela(parcis, parpod, kod);
  for (Tgis_Parcela* p : MembersOf<Tgis_Parcela>(parcels)) {
    if (p->FCislo == parcis && p->FPARPOD == parpod && p->FKATUZE_KOD_PUV == kod) return p;
  }
  return nullptr;
}

Tgis_Parcela* Tgis_SkupinaParcel::CreateParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod) {
  // Unlike the area's version, the code is stored exactly as given, negative too, so a later
  // lookup with the same negative code finds the parcel in the scan.
  if (Tgis_Parcela* found = GetParcelaCislo(parcis, parpod, kod)) return found;
  auto parcel = Create<Tgis_Parcela>();
  parcel->FCislo = parcis;
  parcel->FPARPOD = parpod;
  parcel->FKATUZE_KOD_PUV = kod;
  return CheckParcely()->AddAndUpdateRect(std::move(parcel));
}

void Tgis_SkupinaParcel::RemoveParcela(TElement* element) {
  // Each removal follows the rule at Detach: an element that only this collection holds stays in
  // it.
  if (Tgis_Parcely* c = GetParcely()) Detach(c, element);
}
void Tgis_SkupinaParcel::RemoveParCast(TElement* element) {
  if (Tgis_ParCasti* c = GetParCasti()) Detach(c, element);
}
void Tgis_SkupinaParcel::RemovePorost(TElement* element) {
  if (TEntity* c = GetPorosty()) Detach(c, element);
}
void Tgis_SkupinaParcel::RemoveSkupina(TElement* element) {
  if (TEntity* c = GetSkupiny()) Detach(c, element);
}

// ---- Tgis_Parcela -------------------------------------------------------------------

QString Tgis_Parcela::GetName() const {
  // For example, "12/3" with a sub-number, or "12" without one.
  return NumberWithSub(FCislo, FPARPOD);
}

void Tgis_Parcela::SetName(const QString& name) {
  // "12/3" sets the sub-number to 3 and the number to 12. "12" sets the sub-number to 0.
  // Unreadable parts become 0. Each setter drops the key indexes when its value changes.
  const qsizetype slash = name.indexOf(u'/');
  const QString before = slash < 0 ? name : name.left(slash);
  SetPARPOD(slash < 0 ? 0 : ParseInt32(name.mid(slash + 1)).value_or(0));
  SetCislo(ParseInt32(before).value_or(0));
}

void Tgis_Parcela::SetPARPOD(int32_t value) {
  if (FPARPOD == value) return;
  FPARPOD = value;
  KeysChanged(*this);
}
void Tgis_Parcela::SetKATUZE_KOD_PUV(int32_t value) {
  if (FKATUZE_KOD_PUV == value) return;
  FKATUZE_KOD_PUV = value;
  KeysChanged(*this);
}

int32_t Tgis_Parcela::GetPARCISAbs() const {
  // Abs32 keeps the lowest int32 value from overflowing.
  return Abs32(FCislo);
}

uint8_t Tgis_Parcela::GetPAR_SKU_KN() const {
  // The kind is 1 for a negative number and 2 for any other, plus 3 when FPK is set, so it is one
  // of 1, 2, 4 or 5. For example, number -7 with FPK set gives 4.
  return static_cast<uint8_t>((FCislo < 0 ? 1 : 2) + (FPK ? 3 : 0));
}

void Tgis_Parcela::SetPAR_SKU_KN(uint8_t kind) {
  // Kinds 1, 4 and 6 make the number negative, and every other kind makes it positive; FPK becomes
  // set for any kind above 2. For example, kind 5 on number -7 gives 7 with FPK set.
  FPK = false;
  const int32_t magnitude = Abs32(FCislo);
  SetCislo(kind == 1 || kind == 4 || kind == 6 ? -magnitude : magnitude);
  FPK = kind > 2;
}

Tgis_Katastr* Tgis_Parcela::GetKatastr() {
  return OwnerThrough<Tgis_Katastr, Tgis_KParcely>(*this);
}

void Tgis_Parcela::SetKatastr(Tgis_Katastr* area) {
  // The old collection is found before the parcel is added to the new one. Afterwards,
  // FindOwnerClass might return either of the two, and the old one could not be told apart.
  // Passing null only detaches the parcel, and only when something else also holds it.
  if (GetKatastr() == area) return;
  auto* old = dynamic_cast<TEntity*>(FindOwnerClass(Tgis_KParcely::staticClass()));
  if (area != nullptr) area->CheckParcely()->AddAndUpdateRect(this);
  Detach(old, this);
}

Tgis_SkupinaParcel* Tgis_Parcela::GetSkupinaParcel() {
  return OwnerThrough<Tgis_SkupinaParcel, Tgis_Parcely>(*this);
}

void Tgis_Parcela::SetSkupinaParcel(Tgis_SkupinaParcel* group) {
  if (GetSkupinaParcel() == group) return;
  // This follows the same order as SetKatastr: the old collection is found first, the parcel is
  // added to the new group, and only then is it detached from the old one.
  auto* old = dynamic_cast<TEntity*>(FindOwnerClass(Tgis_Parcely::staticClass()));
  if (group != nullptr) group->CheckParcely()->AddAndUpdateRect(this);
  Detach(old, this);
}

int32_t Tgis_Parcela::GetSKUPAR_CIS() {
  Tgis_SkupinaParcel* group = GetSkupinaParcel();
  return group != nullptr ? group->FCislo : -1;
}
QString Tgis_Parcela::GetSKUPAR_Comment() {
  Tgis_SkupinaParcel* group = GetSkupinaParcel();
  return group != nullptr ? group->FComment : QString();
}

double Tgis_Parcela::GetPlocha() {
  double sum = 0.0;
  // The parcel's area is the sum over its parts only, and any geometry of the parcel itself is not
  // counted.
  for (Tgis_ParcelaCast* part : Parts()) sum += part->GetPlocha();
  return sum;
}
double Tgis_Parcela::GetMultiVymera() {
  double sum = 0.0;
  // This sums the recorded areas (FVymera) of the parts, not their measured geometry.
  for (Tgis_ParcelaCast* part : Parts()) sum += part->FVymera;
  return sum;
}

Tgis_Majitel* Tgis_Parcela::GetMajitel() {
  // The parcel's owner is taken from its first part, and is null when the parcel has no parts.
  Tgis_ParcelaCast* first = FirstMember<Tgis_ParcelaCast>(this);
  return first != nullptr ? first->GetMajitel() : nullptr;
}
void Tgis_Parcela::SetMajitel(Tgis_Majitel* owner) {
  // The owner is set on every part, so that GetMajitel and GetSameMajitel agree afterwards.
  for (Tgis_ParcelaCast* part : Parts()) part->SetMajitel(owner);
}
TGis_OLH* Tgis_Parcela::GetOLH() {
  Tgis_ParcelaCast* first = FirstMember<Tgis_ParcelaCast>(this);
  return first != nullptr ? first->GetOLH() : nullptr;
}
void Tgis_Parcela::SetOLH(TGis_OLH* olh) {
  for (Tgis_ParcelaCast* part : Parts()) part->SetOLH(olh);
}

namespace {
// The parts visited in order: the first with a value sets the reference,
// any later one that differs (none included) breaks the sameness.
template <class V, class Get>
bool AllSame(const std::vector<Tgis_ParcelaCast*>& parts, Get get) {
  // For example, owners (null, A, A) give true, (A, null) gives false, and (null, A, B) gives
  // false. No parts at all give true.
  V* reference = nullptr;
  for (Tgis_ParcelaCast* part : parts) {
    V* value = get(*part);
    if (reference == nullptr) {
      reference = value;
    } else if (value != reference) {
      return false;
    }
  }
  return true;
}
}  // namespace

bool Tgis_Parcela::GetSameMajitel() {
  return AllSame<Tgis_Majitel>(Parts(), [](Tgis_ParcelaCast& p) { return p.GetMajitel(); });
}
bool Tgis_Parcela::GetSameOLH() {
  return AllSame<TGis_OLH>(Parts(), [](Tgis_ParcelaCast& p) { return p.GetOLH(); });
}

std::vector<Tgis_ParcelaCast*> Tgis_Parcela::Parts() const {
  // The const_cast only lets the const method reuse MembersOf, which takes a non-const entity and
  // does not change it.
  return MembersOf<Tgis_ParcelaCast>(const_cast<Tgis_Parcela*>(this));
}
int Tgis_Parcela::PartCount() const {
  // This counts the parts without building a vector of them. Children of other classes are
  // skipped.
  int n = 0;
  for (TElement* e : Elements()) {
    if (dynamic_cast<Tgis_ParcelaCast*>(e) != nullptr) ++n;
  }
  return n;
}

Tgis_ParcelaCast* Tgis_Parcela::CreateParCast() {
  // A new part is always added, even when a matching part already exists. The Create* methods
  // below look for a match first.
  auto* part = AddElement(Create<Tgis_ParcelaCast>());
  return part;
}

Tgis_ParcelaCast* Tgis_Parcela::GetParCastByXY(double x, double y) {
  for (Tgis_ParcelaCast* part : Parts()) {
    if (part->IsHitByXY(x, y, 0.0)) return part;
  }
  return nullptr;
}

Tgis_ParcelaCast* Tgis_Parcela::FindPart(Tgis_ParcelaCast* after,
                                         const std::function<bool(Tgis_ParcelaCast&)>& match) {
  // The search starts just after `after`. A part that is not in this parcel ends the search with
  // null, rather than starting again from the first part. For example, with parts [a, b, c] and
  // after == b, only c is tested.
  const std::vector<Tgis_ParcelaCast*> parts = Parts();
  size_t start = 0;
  if (after != nullptr) {
    auto it = std::find(parts.begin(), parts.end(), after);
    if (it == parts.end()) return nullptr;
    start = static_cast<size_t>(it - parts.begin()) + 1;
  }
  for (size_t i = start; i < parts.size(); ++i) {
    if (match(*parts[i])) return parts[i];
  }
  return nullptr;
}

namespace {
bool GpMatches(const Tgis_ParcelaCast& p, bool gp, bool useGP) {
  // When useGP is false the GP flag does not matter. When it is true, it must equal gp.
  return !useGP || p.FGP == gp;
}
}  // namespace

Tgis_ParcelaCast* Tgis_Parcela::GetParcastPKCislo(int32_t pkcis, int32_t pkpod, bool gp,
                                                  bool useGP) {
  // Passing a null `after` makes the search start at the first part.
  return GetNextParcastPKCislo(nullptr, pkcis, pkpod, gp, useGP);
}
Tgis_ParcelaCast* Tgis_Parcela::GetNextParcastPKCislo(Tgis_ParcelaCast* after, int32_t pkcis,
                                                      int32_t pkpod, bool gp, bool useGP) {
  return FindPart(after, [&](Tgis_ParcelaCast& p) {
    return p.FPKCIS == pkcis && p.FPKPOD == pkpod && GpMatches(p, gp, useGP);
  });
}
Tgis_ParcelaCast* Tgis_Parcela::CreateParcastPKCislo(int32_t pkcis, int32_t pkpod) {
  // The existing part is found whatever its GP flag is, so a GP part with the same numbers is
  // reused rather than duplicated.
  if (Tgis_ParcelaCast* found = GetParcastPKCislo(pkcis, pkpod, false, false)) return found;
  Tgis_ParcelaCast* part = CreateParCast();
  part->FPKCIS = pkcis;
  part->FPKPOD = pkpod;
  return part;
}
Tgis_ParcelaCast* Tgis_Parcela::GetParcastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil,
                                                     bool gp, bool useGP) {
  return GetNextParcastPKCisloDil(nullptr, pkcis, pkpod, dil, gp, useGP);
}
Tgis_ParcelaCast* Tgis_Parcela::GetNextParcastPKCisloDil(Tgis_ParcelaCast* after, int32_t pkcis,
                                                         int32_t pkpod, int32_t dil, bool gp,
                                                         bool useGP) {
  return FindPart(after, [&](Tgis_ParcelaCast& p) {
    return p.FPKCIS == pkcis && p.FPKPOD == pkpod && p.FPK_Dil == dil && GpMatches(p, gp, useGP);
  });
}
Tgis_ParcelaCast* Tgis_Parcela::CreateParcastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil) {
  if (Tgis_ParcelaCast* found = GetParcastPKCisloDil(pkcis, pkpod, dil, false, false)) return found;
  Tgis_ParcelaCast* part = CreateParCast();
  part->FPKCIS = pkcis;
  part->FPKPOD = pkpod;
  part->FPK_Dil = dil;
  return part;
}
Tgis_ParcelaCast* Tgis_Parcela::GetParcastDil(int32_t dil, bool gp, bool useGP) {
  return GetNextParcastDil(nullptr, dil, gp, useGP);
}
Tgis_ParcelaCast* Tgis_Parcela::GetNextParcastDil(Tgis_ParcelaCast* after, int32_t dil, bool gp,
                                                  bool useGP) {
  return FindPart(after,
                  [&](Tgis_ParcelaCast& p) { return p.FPK_Dil == dil && GpMatches(p, gp, useGP); });
}
Tgis_ParcelaCast* Tgis_Parcela::CreateParcastDil(int32_t dil) {
  if (Tgis_ParcelaCast* found = GetParcastDil(dil, false, false)) return found;
  Tgis_ParcelaCast* part = CreateParCast();
  part->FPK_Dil = dil;
  return part;
}

// ---- Tgis_ParcelaCast ---------------------------------------------------------------

Tgis_Parcela* Tgis_ParcelaCast::GetParcela() const {
  // A part's parcel is its first owner of class Tgis_Parcela.
  auto* self = const_cast<Tgis_ParcelaCast*>(this);
  return dynamic_cast<Tgis_Parcela*>(self->FindOwnerClass(Tgis_Parcela::staticClass()));
}

void Tgis_ParcelaCast::SetParcela(Tgis_Parcela* parcel) {
  // The part is added to the new parcel before it leaves the old one, for the reason given at
  // Detach.
  Tgis_Parcela* old = GetParcela();
  if (old == parcel) return;
  if (parcel != nullptr) parcel->AddElement(this);
  Detach(old, this);
}

QString Tgis_ParcelaCast::GetName() const {
  Tgis_Parcela* parcel = GetParcela();
  // A part that has no parcel is named "?".
  if (parcel == nullptr) return QStringLiteral("?");
  // Only parts count: a parcel's own geometry does not split it.
  if (parcel->PartCount() > 1) return parcel->GetName() + u'.' + QString::number(GetPARCAST());
  return parcel->GetName();
}

void Tgis_ParcelaCast::SetName(const QString& name) {
  // Anything after the first dot is ignored. Renaming a part renames its whole parcel, and so
  // every part of that parcel.
  Tgis_Parcela* parcel = GetParcela();
  if (parcel == nullptr) return;
  const qsizetype dot = name.indexOf(u'.');
  parcel->SetName(dot < 0 ? name : name.left(dot));
}

int32_t Tgis_ParcelaCast::GetPARCAST() const {
  Tgis_Parcela* parcel = GetParcela();
  if (parcel == nullptr) return 0;
  // The position counts parts only, starting at 1, in the parcel's order. It is 0 when the part
  // has no parcel.
  int32_t position = 0;
  for (TElement* e : parcel->Elements()) {
    if (dynamic_cast<Tgis_ParcelaCast*>(e) == nullptr) continue;
    ++position;
    if (e == this) return position;
  }
  return 0;
}

Tgis_SkupinaParcel* Tgis_ParcelaCast::IndividualSkupina() const {
  // A part has a group of its own only while it sits in a group's parts collection.
  return OwnerThrough<Tgis_SkupinaParcel, Tgis_ParCasti>(*const_cast<Tgis_ParcelaCast*>(this));
}

Tgis_SkupinaParcel* Tgis_ParcelaCast::GetSkupinaParcel() {
  // The part's own group wins over the group it has through its parcel.
  if (Tgis_SkupinaParcel* own = IndividualSkupina()) return own;
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->GetSkupinaParcel() : nullptr;
}

namespace {
void LeaveIndividualGroup(Tgis_ParcelaCast& part) {
  Detach(part.FindOwnerClass(Tgis_ParCasti::staticClass()), &part);
}
void JoinIndividualGroup(Tgis_ParcelaCast& part, Tgis_SkupinaParcel* group) {
  if (part.IndividualSkupina() == group) return;
  LeaveIndividualGroup(part);
  if (group != nullptr) group->CheckParCasti()->AddAndUpdateRect(&part);
}
}  // namespace

void Tgis_ParcelaCast::SetSkupinaParcel(Tgis_SkupinaParcel* group) {
  Tgis_Parcela* parcel = GetParcela();
  // There is nothing to do when the part has no parcel, or when it already reads as being in the
  // requested group.
  if (parcel == nullptr || GetSkupinaParcel() == group) return;
  const std::vector<Tgis_ParcelaCast*> parts = parcel->Parts();
  // A parcel with a single part keeps its group on the parcel itself. The part leaves any group of
  // its own, and the parcel moves to the new group.
  if (parts.size() < 2) {
    LeaveIndividualGroup(*this);
    parcel->SetSkupinaParcel(group);
    return;
  }
  JoinIndividualGroup(*this, group);
  // The other parts keep the group they had through their parcel. The part
  // being moved is left out: taken out of every group, it would otherwise
  // land back in its parcel's.
  if (Tgis_SkupinaParcel* parcelGroup = parcel->GetSkupinaParcel()) {
    for (Tgis_ParcelaCast* part : parts) {
      if (part != this && part->IndividualSkupina() == nullptr)
        JoinIndividualGroup(*part, parcelGroup);
    }
  }
  // When every part has now ended up in the same group on its own, the membership is moved back up
  // to the parcel and the parts leave their own group. Otherwise the parcel leaves its group, and
  // each part carries its own. For example, parcel in G1 with parts a and b: moving a to G2 puts a
  // in G2 and b in G1, and the parcel leaves G1. Moving b to G2 afterwards moves the parcel itself
  // into G2.
  bool allInGroup = true;
  for (Tgis_ParcelaCast* part : parts)
    allInGroup = allInGroup && part->IndividualSkupina() == group;
  if (allInGroup) {
    parcel->SetSkupinaParcel(group);
    for (Tgis_ParcelaCast* part : parts) LeaveIndividualGroup(*part);
  } else {
    parcel->SetSkupinaParcel(nullptr);
  }
}

int32_t Tgis_ParcelaCast::GetLV() {
  Tgis_Parcela* parcel = GetParcela();
  // These values are stored on the parcel. Reading through a part with no parcel gives 0, false or
  // "?", and writing through it does nothing.
  return parcel != nullptr ? parcel->FLV : 0;
}
void Tgis_ParcelaCast::SetLV(int32_t value) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->FLV = value;
}
int32_t Tgis_ParcelaCast::GetKATUZE_KOD_PUV() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->FKATUZE_KOD_PUV : 0;
}
int32_t Tgis_ParcelaCast::GetPARCIS() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->FCislo : 0;
}
void Tgis_ParcelaCast::SetPARCIS(int32_t value) {
  // The number goes through SetCislo, so the key indexes are dropped.
  if (Tgis_Parcela* parcel = GetParcela()) parcel->SetCislo(value);
}
int32_t Tgis_ParcelaCast::GetPARCISAbs() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->GetPARCISAbs() : 0;
}
int32_t Tgis_ParcelaCast::GetPARPOD() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->FPARPOD : 0;
}
void Tgis_ParcelaCast::SetPARPOD(int32_t value) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->SetPARPOD(value);
}
int32_t Tgis_ParcelaCast::GetKultura() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->FKultura : 0;
}
void Tgis_ParcelaCast::SetKultura(int32_t value) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->FKultura = value;
}
bool Tgis_ParcelaCast::GetPUPFL() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr && parcel->FPUPFL;
}
void Tgis_ParcelaCast::SetPUPFL(bool value) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->FPUPFL = value;
}
void Tgis_ParcelaCast::SetPUPFL_Text(const QString& text) {
  // The text sets the parcel's PUPFL flag by the yes/no rule. A part with no parcel ignores it.
  if (Tgis_Parcela* parcel = GetParcela()) SetFromYesNoText(parcel->FPUPFL, text);
}
double Tgis_ParcelaCast::GetPAR_Vymera() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->FVymera : 0.0;
}
void Tgis_ParcelaCast::SetPAR_Vymera(double value) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->FVymera = value;
}
bool Tgis_ParcelaCast::GetMultiparcela() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr && parcel->GetMultiparcela();
}
double Tgis_ParcelaCast::GetMultiVymera() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->GetMultiVymera() : 0.0;
}
Tgis_Katastr* Tgis_ParcelaCast::GetKatastr() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->GetKatastr() : nullptr;
}
void Tgis_ParcelaCast::SetKatastr(Tgis_Katastr* area) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->SetKatastr(area);
}

uint8_t Tgis_ParcelaCast::GetPAR_SKU_KN() {
  // A part's kind: NEP gives 3. Otherwise it starts from 1 when the parcel's number is negative,
  // and from 2 when it is not, or when there is no parcel. GP adds 5 (giving 6 or 7), and PK adds
  // 3 (giving 4 or 5). For example, a GP part of parcel -7 gives 6.
  if (FNEP) return 3;
  Tgis_Parcela* parcel = GetParcela();
  const int a = parcel != nullptr && parcel->FCislo < 0 ? 1 : 2;
  if (FGP) return static_cast<uint8_t>(a + 5);
  if (GetPK()) return static_cast<uint8_t>(a + 3);
  return static_cast<uint8_t>(a);
}
void Tgis_ParcelaCast::SetPAR_SKU_KN(uint8_t kind) {
  // GP is set for kinds 6 and 7 and cleared for the others. FNEP is only set, for kind 3; every
  // other kind leaves it as it was. The parcel then takes the sign and the PK flag from the same
  // kind.
  FGP = kind > 5;
  if (kind == 3) FNEP = true;
  if (Tgis_Parcela* parcel = GetParcela()) parcel->SetPAR_SKU_KN(kind);
}

int32_t Tgis_ParcelaCast::GetSKUPAR_CIS() {
  Tgis_SkupinaParcel* group = GetSkupinaParcel();
  return group != nullptr ? group->FCislo : -1;
}
QString Tgis_ParcelaCast::GetSKUPAR_Comment() {
  Tgis_SkupinaParcel* group = GetSkupinaParcel();
  return group != nullptr ? group->FComment : QString();
}

QString Tgis_ParcelaCast::GetParName() {
  Tgis_Parcela* parcel = GetParcela();
  return parcel != nullptr ? parcel->GetName() : QStringLiteral("?");
}
QString Tgis_ParcelaCast::GetParNameAbs() {
  Tgis_Parcela* parcel = GetParcela();
  // This is the name without the minus sign: parcel -12/3 gives "12/3".
  return parcel != nullptr ? NumberWithSub(parcel->GetPARCISAbs(), parcel->FPARPOD)
                           : QStringLiteral("?");
}
QString Tgis_ParcelaCast::GetParNameAbsDTTO() {
  Tgis_Parcela* parcel = GetParcela();
  if (parcel == nullptr) return QStringLiteral("?");
  // For example, parcel 12/3 gives "../3", while parcel -12 with no sub-number gives "12".
  return parcel->FPARPOD > 0 ? QStringLiteral("../") + QString::number(parcel->FPARPOD)
                             : QString::number(parcel->GetPARCISAbs());
}
QString Tgis_ParcelaCast::GetPKName() const {
  return NumberWithSub(FPKCIS, FPKPOD);
}
void Tgis_ParcelaCast::SetPKName(const QString& text) {
  const qsizetype slash = text.indexOf(u'/');
  // This is read the same way as Tgis_Parcela::SetName, but sets the part's own PK numbers, and
  // needs no index update.
  FPKPOD = slash < 0 ? 0 : ParseInt32(text.mid(slash + 1)).value_or(0);
  FPKCIS = ParseInt32(slash < 0 ? text : text.left(slash)).value_or(0);
}
QString Tgis_ParcelaCast::GetPKNameDtto() const {
  return FPKPOD > 0 ? QStringLiteral("../") + QString::number(FPKPOD) : QString::number(FPKCIS);
}
void Tgis_ParcelaCast::SetPK(bool value) {
  if (Tgis_Parcela* parcel = GetParcela()) parcel->FPK = value;
}

Tgis_Majitel* Tgis_ParcelaCast::GetMajitel() {
  // An owner set on the whole area wins over the owner set on the part, and the same holds for the
  // OLH person below.
  if (Tgis_Majitel* area = GetKUMajitel()) return area;
  return OwnMajitel();
}
TGis_OLH* Tgis_ParcelaCast::GetOLH() {
  if (TGis_OLH* area = GetKUOLH()) return area;
  return OwnOLH();
}

// ---- owners and OLH persons -----------------------------------------------------------

QString Tgis_Majitel::GetName() const {
  // The name is the number text unless FFullNameToName is set. With FAdresaToName also set, the
  // address follows the full name after a space.
  if (!FFullNameToName) return FCislo;
  return FAdresaToName ? GetFullName() + u' ' + FAdresa : GetFullName();
}

void Tgis_Majitel::SetCislo(const QString& value) {
  if (FCislo == value) return;
  FCislo = value;
  KeysChanged(*this);
}

int32_t Tgis_Majitel::GetMAJ_DRUH() const {
  // With FFixMaj the stored kind is used. Otherwise the kind is the first character of the number
  // when that is a digit. For example, "2456" gives kind 2 and code "456", "X12" gives kind 0, and
  // "7" gives kind 7 and code "0".
  if (FFixMaj) return FMAJ_DRUH;
  if (FCislo.isEmpty()) return 0;
  const QChar first = FCislo.at(0);
  return first >= u'0' && first <= u'9' ? first.unicode() - u'0' : 0;
}

QString Tgis_Majitel::GetMAJ_KOD() const {
  if (FFixMaj) return FMAJ_KOD;
  return FCislo.size() <= 1 ? QStringLiteral("0") : FCislo.mid(1);
}

QString Tgis_Majitel::GetFullName() const {
  // With FSwapJmeno the surname comes first, before the first name.
  return FSwapJmeno ? FPrijmeni + u' ' + FJmeno : FJmeno + u' ' + FPrijmeni;
}

void Tgis_Majitele::IndexChild(TElement* child) {
  if (auto* owner = dynamic_cast<Tgis_Majitel*>(child)) FByCislo.add(owner->FCislo, owner);
}

Tgis_Majitel* Tgis_Majitele::GetMajitelCislo(const QString& cislo) {
  EnsureIndex();
  // The lookup also makes the result the current owner, which is null when no owner has that
  // number.
  auto* found = static_cast<Tgis_Majitel*>(FByCislo.find(cislo));
  FActualMajitel = found;
  return found;
}

Tgis_Majitel* Tgis_Majitele::CreateMajitelCislo(const QString& cislo) {
  // This finds the owner or creates it. Either way the result becomes the current owner.
  if (Tgis_Majitel* found = GetMajitelCislo(cislo)) return found;
  auto ownerOwned = Create<Tgis_Majitel>();
  auto* owner = ownerOwned.get();
  owner->FCislo = cislo;
  AddElement(std::move(ownerOwned));
  FActualMajitel = owner;
  return owner;
}

Tgis_Majitel* Tgis_Majitele::CreateMajitelByMajitel(Tgis_Majitel* owner) {
  if (owner == nullptr) return nullptr;
  // An owner that is already a child is returned as it is. An owner with the same number that is
  // already here wins over a new copy. Otherwise every field is copied. Kind and code are copied
  // through their getters, so values derived from the number become stored ones, which are used
  // only when FFixMaj is set.
  if (IndexOf(owner) >= 0) return owner;
  if (Tgis_Majitel* found = GetMajitelCislo(owner->FCislo)) return found;
  auto copyOwned = Create<Tgis_Majitel>();
  auto* copy = copyOwned.get();
  copy->FCislo = owner->FCislo;
  copy->FJmeno = owner->FJmeno;
  copy->FPrijmeni = owner->FPrijmeni;
  copy->FAdresa = owner->FAdresa;
  copy->FComment = owner->FComment;
  copy->FMAJ_DRUH = owner->GetMAJ_DRUH();
  copy->FMAJ_KOD = owner->GetMAJ_KOD();
  copy->FSwapJmeno = owner->FSwapJmeno;
  copy->FFullNameToName = owner->FFullNameToName;
  copy->FAdresaToName = owner->FAdresaToName;
  copy->FFixMaj = owner->FFixMaj;
  AddElement(std::move(copyOwned));
  FActualMajitel = copy;
  return copy;
}

void Tgis_Majitele::SetSortByCislo(bool value) {
  // Only true sorts, by the "Cislo" text; false does nothing.
  if (!value) return;
  auto tool = Create<TSortElementsByString>();
  SortChildren(this, *tool, QStringLiteral("Cislo"));
}

void TGis_OLH::SetOLH_ID(const QString& value) {
  if (FOLH_ID == value) return;
  FOLH_ID = value;
  KeysChanged(*this);
}

void TGis_OLHs::IndexChild(TElement* child) {
  if (auto* olh = dynamic_cast<TGis_OLH*>(child)) FByID.add(olh->FOLH_ID, olh);
}

TGis_OLH* TGis_OLHs::GetOLH_ID(const QString& id) {
  // This finds the person by OLH_ID and makes the result the current one, null included, just as
  // owners are found by number.
  EnsureIndex();
  auto* found = static_cast<TGis_OLH*>(FByID.find(id));
  FActualOLH = found;
  return found;
}

TGis_OLH* TGis_OLHs::CreateOLH_ID(const QString& id) {
  if (TGis_OLH* found = GetOLH_ID(id)) return found;
  auto olhOwned = Create<TGis_OLH>();
  auto* olh = olhOwned.get();
  olh->FOLH_ID = id;
  AddElement(std::move(olhOwned));
  FActualOLH = olh;
  return olh;
}

TGis_OLH* TGis_OLHs::CreateOLHByOLH(TGis_OLH* olh) {
  if (olh == nullptr) return nullptr;
  // The rules are the same as for copying an owner: a person who is already a child is returned,
  // one with the same id is reused, and anything else is copied field by field.
  if (IndexOf(olh) >= 0) return olh;
  if (TGis_OLH* found = GetOLH_ID(olh->FOLH_ID)) return found;
  auto copyOwned = Create<TGis_OLH>();
  auto* copy = copyOwned.get();
  copy->FOLH_ID = olh->FOLH_ID;
  copy->FOLH_PR_TIT = olh->FOLH_PR_TIT;
  copy->FJmeno = olh->FJmeno;
  copy->FPrijmeni = olh->FPrijmeni;
  copy->FAdresa = olh->FAdresa;
  copy->FComment = olh->FComment;
  AddElement(std::move(copyOwned));
  FActualOLH = copy;
  return copy;
}

// ---- Tgis_ParcelModel -----------------------------------------------------------------

void Tgis_ParcelModel::SetActualKatastr(Tgis_Katastr* area) {
  // Setting a current object clears everything below it in the chain: an area clears the group,
  // which clears the parcel, which clears the part.
  FActualKatastr = area;
  SetActualSkupinaParcel(nullptr);
}
void Tgis_ParcelModel::SetActualSkupinaParcel(Tgis_SkupinaParcel* group) {
  FActualSkupinaParcel = group;
  SetActualParcela(nullptr);
}
void Tgis_ParcelModel::SetActualParcela(Tgis_Parcela* parcel) {
  FActualParcela = parcel;
  FActualParCast = nullptr;
}

void Tgis_ParcelModel::IndexChild(TElement* child) {
  // Areas are indexed by their number. Children that are not areas are ignored.
  if (auto* area = dynamic_cast<Tgis_Katastr*>(child)) FByCislo.add(area->FCislo, area);
}

std::vector<Tgis_Katastr*> Tgis_ParcelModel::Katastry() const {
  return MembersOf<Tgis_Katastr>(const_cast<Tgis_ParcelModel*>(this));
}

Tgis_Katastr* Tgis_ParcelModel::GetKatastrCislo(int32_t n) {
  // The current area is tried first, without going to the index. A lookup that finds nothing sets
  // the current area to null, and so clears the whole chain.
  Tgis_Katastr* current = GetActualKatastr();
  if (current != nullptr && current->FCislo == n) return current;
  EnsureIndex();
  auto* found = static_cast<Tgis_Katastr*>(FByCislo.find(n));
  SetActualKatastr(found);
  return found;
}

Tgis_Katastr* Tgis_ParcelModel::CreateKatastrCislo(int32_t n) {
  // A newly created area becomes the current one, with nothing current below it.
  if (Tgis_Katastr* found = GetKatastrCislo(n)) return found;
  auto created = Create<Tgis_Katastr>();
  created->FCislo = n;
  Tgis_Katastr* area = AddAndUpdateRect(std::move(created));
  SetActualKatastr(area);
  return area;
}

Tgis_SkupinaParcel* Tgis_ParcelModel::GetSkupinaParcelCislo(int32_t n) {
  // Groups are looked up only within the current area. Without a current area the result is null
  // and the chain is left as it was.
  Tgis_SkupinaParcel* current = GetActualSkupinaParcel();
  if (current != nullptr && current->FCislo == n) return current;
  Tgis_Katastr* area = GetActualKatastr();
  if (area == nullptr) return nullptr;
  Tgis_SkupinaParcel* found = area->GetSkupinaParcelCislo(n);
  SetActualSkupinaParcel(found);
  return found;
}

Tgis_SkupinaParcel* Tgis_ParcelModel::CreateSkupinaParcelCislo(int32_t n) {
  Tgis_Katastr* area = GetActualKatastr();
  if (area == nullptr) return nullptr;
  Tgis_SkupinaParcel* group = area->CreateSkupinaParcelCislo(n);
  SetActualSkupinaParcel(group);
  return group;
}

Tgis_SkupinaParcel* Tgis_ParcelModel::GetSkupinaParcelComment(const QString& comment) {
  // Comment lookups have no shortcut through the current group. They always ask the area, and
  // replace the current group, null included.
  Tgis_Katastr* area = GetActualKatastr();
  if (area == nullptr) return nullptr;
  Tgis_SkupinaParcel* group = area->GetSkupinaParcelComment(comment);
  SetActualSkupinaParcel(group);
  return group;
}

Tgis_SkupinaParcel* Tgis_ParcelModel::CreateSkupinaParcelComment(const QString& comment) {
  Tgis_Katastr* area = GetActualKatastr();
  if (area == nullptr) return nullptr;
  Tgis_SkupinaParcel* group = area->CreateSkupinaParcelComment(comment);
  SetActualSkupinaParcel(group);
  return group;
}

Tgis_Parcela* Tgis_ParcelModel::GetParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod) {
  // The current parcel is tried first, and a negative code matches it whatever its code is.
  Tgis_Parcela* current = GetActualParcela();
  if (current != nullptr && current->FCislo == parcis && current->FPARPOD == parpod &&
      (kod < 0 || current->FKATUZE_KOD_PUV == kod))
    return current;
  Tgis_Katastr* area = GetActualKatastr();
  if (area == nullptr) return nullptr;
  Tgis_Parcela* found = area->GetParcelaCislo(parcis, parpod, kod);
  // The group is set before the parcel, because setting the group clears the current parcel. The
  // other way round, the parcel just found would be lost.
  SetActualSkupinaParcel(found != nullptr ? found->GetSkupinaParcel() : nullptr);
  SetActualParcela(found);
  return found;
}

Tgis_Parcela* Tgis_ParcelModel::CreateParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod) {
  Tgis_Katastr* area = GetActualKatastr();
  if (area == nullptr) return nullptr;
  // The current group is passed on, so that a new parcel joins it when the group belongs to the
  // current area.
  Tgis_Parcela* parcel = area->CreateParcelaCislo(parcis, parpod, kod, GetActualSkupinaParcel());
  SetActualParcela(parcel);
  return parcel;
}

Tgis_ParcelaCast* Tgis_ParcelModel::PartResult(Tgis_ParcelaCast* part) {
  // Every part lookup records its result as the current part, including a null result.
  FActualParCast = part;
  return part;
}

Tgis_ParcelaCast* Tgis_ParcelModel::CreateParCast() {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->CreateParCast()) : nullptr;
}
Tgis_ParcelaCast* Tgis_ParcelModel::GetParCastPKCislo(int32_t pkcis, int32_t pkpod, bool gp,
                                                      bool useGP) {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->GetParcastPKCislo(pkcis, pkpod, gp, useGP))
                           : nullptr;
}
Tgis_ParcelaCast* Tgis_ParcelModel::CreateParCastPKCislo(int32_t pkcis, int32_t pkpod) {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->CreateParcastPKCislo(pkcis, pkpod)) : nullptr;
}
Tgis_ParcelaCast* Tgis_ParcelModel::GetParCastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil,
                                                         bool gp, bool useGP) {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->GetParcastPKCisloDil(pkcis, pkpod, dil, gp, useGP))
                           : nullptr;
}
Tgis_ParcelaCast* Tgis_ParcelModel::CreateParCastPKCisloDil(int32_t pkcis, int32_t pkpod,
                                                            int32_t dil) {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->CreateParcastPKCisloDil(pkcis, pkpod, dil))
                           : nullptr;
}
Tgis_ParcelaCast* Tgis_ParcelModel::GetParCastDil(int32_t dil, bool gp, bool useGP) {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->GetParcastDil(dil, gp, useGP)) : nullptr;
}
Tgis_ParcelaCast* Tgis_ParcelModel::CreateParCastDil(int32_t dil) {
  Tgis_Parcela* parcel = GetActualParcela();
  return parcel != nullptr ? PartResult(parcel->CreateParcastDil(dil)) : nullptr;
}

int32_t Tgis_ParcelModel::GetKatastr_Cislo() {
  Tgis_Katastr* area = GetActualKatastr();
  return area != nullptr ? area->FCislo : -1;
}
void Tgis_ParcelModel::SetKatastr_Cislo(int32_t n) {
  // With AutoCreate the number creates a missing area. Without it, a missing area clears the
  // chain. The group and parcel setters below follow the same rule.
  if (FAutoCreate) {
    CreateKatastrCislo(n);
  } else {
    GetKatastrCislo(n);
  }
}
int32_t Tgis_ParcelModel::GetSkupinaParcel_Cislo() {
  Tgis_SkupinaParcel* group = GetActualSkupinaParcel();
  return group != nullptr ? group->FCislo : -1;
}
void Tgis_ParcelModel::SetSkupinaParcel_Cislo(int32_t n) {
  if (FAutoCreate) {
    CreateSkupinaParcelCislo(n);
  } else {
    GetSkupinaParcelCislo(n);
  }
}
QString Tgis_ParcelModel::GetSkupinaParcel_Comment() {
  Tgis_SkupinaParcel* group = GetActualSkupinaParcel();
  return group != nullptr ? group->FComment : QString();
}
void Tgis_ParcelModel::SetSkupinaParcel_Comment(const QString& comment) {
  // Setting a group by comment never creates one, whatever AutoCreate says.
  GetSkupinaParcelComment(comment);
}

QString Tgis_ParcelModel::GetParcela_CisloPodlomeni() {
  Tgis_Parcela* parcel = GetActualParcela();
  if (parcel == nullptr) return QString();
  // Unlike GetName, the sub-number is always written out: parcel 12 reads "12/0".
  return QString::number(parcel->FCislo) + u'/' + QString::number(parcel->FPARPOD);
}

void Tgis_ParcelModel::SetParcela_CisloPodlomeni(const QString& text) {
  // "12/3\500" gives number 12, sub-number 3 and code 500. "12/3" gives code -1, which matches any
  // code. "12" gives 12 with sub-number 0. "12/x\500" drops the code as well, because the code is
  // read only after a readable sub-number.
  int32_t parcis = 0;
  int32_t parpod = 0;
  int32_t kod = -1;
  const qsizetype slash = text.indexOf(u'/');
  parcis = ParseInt32(slash < 0 ? text : text.left(slash)).value_or(0);
  if (slash >= 0) {
    const QString rest = text.mid(slash + 1);
    const qsizetype backslash = rest.indexOf(u'\\');
    if (const auto sub = ParseInt32(backslash < 0 ? rest : rest.left(backslash))) {
      parpod = *sub;
      if (backslash >= 0) kod = ParseInt32(rest.mid(backslash + 1)).value_or(-1);
    }
  }
  if (FAutoCreate) {
    CreateParcelaCislo(parcis, parpod, kod);
  } else {
    GetParcelaCislo(parcis, parpod, kod);
  }
}

QString Tgis_ParcelModel::GetParCastPK_CisloPodlomeni() {
  Tgis_ParcelaCast* part = GetActualParCast();
  if (part == nullptr) return QString();
  return QString::number(part->FPKCIS) + u'/' + QString::number(part->FPKPOD);
}

void Tgis_ParcelModel::SetParCastPK_CisloPodlomeni(const QString& text) {
  const qsizetype slash = text.indexOf(u'/');
  const int32_t pkcis = ParseInt32(slash < 0 ? text : text.left(slash)).value_or(0);
  const int32_t pkpod = slash < 0 ? 0 : ParseInt32(text.mid(slash + 1)).value_or(0);
  // The part is looked up within the current parcel, whatever its GP flag. It is never created,
  // whatever AutoCreate says.
  GetParCastPKCislo(pkcis, pkpod, false, false);
}

void Tgis_ParcelModel::UpdateAll() {
  // Children are updated before the collections and elements that hold them: the parcels of each
  // group, then their collections and the group, then the group collection, then the area's own
  // parcels, and finally the area.
  for (Tgis_Katastr* area : Katastry()) {
    if (Tgis_SkupinyParcel* groups = area->GetSkupinyParcel()) {
      for (Tgis_SkupinaParcel* group : MembersOf<Tgis_SkupinaParcel>(groups)) {
        if (Tgis_Parcely* parcels = group->GetParcely()) {
          for (Tgis_Parcela* parcel : MembersOf<Tgis_Parcela>(parcels)) parcel->Update();
          parcels->Update();
        }
        if (Tgis_ParCasti* parts = group->GetParCasti()) parts->Update();
        group->Update();
      }
      groups->Update();
    }
    if (Tgis_KParcely* parcels = area->GetParcely()) {
      for (Tgis_Parcela* parcel : MembersOf<Tgis_Parcela>(parcels)) parcel->Update();
      parcels->Update();
    }
    area->Update();
  }
  // The model's own box follows its areas, so that a view can be fitted
  // to it.
  Update();
}

void Tgis_ParcelModel::Sort() {
  // The two sort tools are reused for every collection. Areas and groups are sorted by Name as
  // integers, and parcels and parts by Parcis and then Parpod.
  auto byInteger = Create<TSortElementsByInteger>();
  auto byTwo = Create<TSortElementsBy2Integers>();
  const QString parcis = QStringLiteral("Parcis");
  const QString parpod = QStringLiteral("Parpod");
  SortChildren(this, *byInteger, QStringLiteral("Name"));
  for (Tgis_Katastr* area : Katastry()) {
    SortChildren(area->GetParcely(), *byTwo, parcis, parpod);
    Tgis_SkupinyParcel* groups = area->GetSkupinyParcel();
    SortChildren(groups, *byInteger, QStringLiteral("Name"));
    for (Tgis_SkupinaParcel* group : MembersOf<Tgis_SkupinaParcel>(groups)) {
      SortChildren(group->GetParcely(), *byTwo, parcis, parpod);
      SortChildren(group->GetParCasti(), *byTwo, parcis, parpod);
    }
  }
}

void Tgis_ParcelModel::Disconnect() {
  // The forest links of every group in every area are freed. Parcels, parts and the groups
  // themselves stay.
  for (Tgis_Katastr* area : Katastry()) {
    for (Tgis_SkupinaParcel* group : MembersOf<Tgis_SkupinaParcel>(area->GetSkupinyParcel()))
      group->Disconnect();
  }
}

void Tgis_ParcelModel::FreeAll() {
  // The current pointers are cleared before the children are freed, so none of them is left
  // pointing at a freed element.
  FActualKatastr = nullptr;
  FActualSkupinaParcel = nullptr;
  FActualParcela = nullptr;
  FActualParCast = nullptr;
  IndexedChildren::FreeAll();
}

// ---- class tables -----------------------------------------------------------------------

namespace {
template <class C, class V>
auto Ignored() {
  // This is a setter that accepts a value and drops it, so that a read-only value can still be
  // written without effect.
  return [](C&, V) {};
}
template <class C>
auto AnyValue(void (C::*action)()) {
  // AnyValue runs the action for any text that is written, and the text itself is ignored. OnTrue
  // runs it only when true is written.
  return [action](C& c, const QString&) { (c.*action)(); };
}
template <class C>
auto OnTrue(void (C::*action)()) {
  return [action](C& c, bool value) {
    if (value) (c.*action)();
  };
}
}  // namespace

// The four collection classes are registered with no properties of their own.
VELMO_DEFINE_CLASS(Tgis_KParcely, "e_KatastrModel", b) {}
VELMO_DEFINE_CLASS(Tgis_SkupinyParcel, "e_KatastrModel", b) {}
VELMO_DEFINE_CLASS(Tgis_Parcely, "e_KatastrModel", b) {}
VELMO_DEFINE_CLASS(Tgis_ParCasti, "e_KatastrModel", b) {}

VELMO_DEFINE_CLASS(Tgis_KatastralElement, "e_KatastrModel", b) {
  using K = Tgis_KatastralElement;
  // Vlastnik can be written, but the value is dropped. Cislo goes through SetCislo so that the key
  // indexes follow it.
  b.prop("aID", &K::FaID, &K::FaID)
      .prop("Cislo", &K::FCislo, &K::SetCislo)
      .prop("Barva", &K::FBarva, &K::FBarva)
      .prop("Znacka", &K::FZnacka, &K::FZnacka)
      .prop("Vlastnik", &K::GetVlastnik, Ignored<K, QString>())
      .never()
      .prop("Majitel", &K::GetMajitel, &K::SetMajitel)
      .never()
      .prop("SameMajitel", &K::GetSameMajitel, nullptr)
      .never()
      .prop("MAJ_DRUH", &K::GetMAJ_DRUH, nullptr)
      .never()
      .prop("MAJ_KOD", &K::GetMAJ_KOD, nullptr)
      .never()
      .prop("MAJ_Name", &K::GetMAJ_Name, nullptr)
      .never()
      .prop("MAJ_Adresa", &K::GetMAJ_Adresa, nullptr)
      .never()
      .prop("OLH", &K::GetOLH, &K::SetOLH)
      .never()
      .prop("OLH_ID", &K::GetOLH_ID, nullptr)
      .never()
      .prop("OLH_PR_TIT", &K::GetOLH_PR_TIT, nullptr)
      .never()
      .prop("OLH_Name", &K::GetOLH_Name, nullptr)
      .never()
      .prop("OLH_Adresa", &K::GetOLH_Adresa, nullptr)
      .never()
      .prop("SameOLH", &K::GetSameOLH, nullptr)
      .never()
      .abstract();
}

VELMO_DEFINE_CLASS(Tgis_Katastr, "e_KatastrModel", b) {
  using A = Tgis_Katastr;
  // KU_KOD is a second name for Cislo, and KU_KOD_ one for Cislo_. Writing anything to SwapCislo
  // swaps the two numbers.
  b.prop("Cislo_", &A::FCislo_, &A::FCislo_)
      .prop("Nazev", &A::FNazev, &A::FNazev)
      .prop("ORP", &A::FORP, &A::FORP)
      .prop("ORP_Nazev", &A::FORP_Nazev, &A::FORP_Nazev)
      .prop("Kraj", &A::FKraj, &A::FKraj)
      .prop("Kraj_Nazev", &A::FKraj_Nazev, &A::FKraj_Nazev)
      .prop("Poznamka", &A::FPoznamka, &A::FPoznamka)
      .prop("KU_KOD", &A::FCislo, &A::SetCislo)
      .never()
      .prop("KU_KOD_", &A::FCislo_, &A::FCislo_)
      .never()
      .prop("SwapCislo", nullptr, AnyValue(&A::SwapCislo))
      .never()
      .prop("SkupinyParcel", &A::GetSkupinyParcel, &A::SetSkupinyParcel)
      .never()
      .prop("Parcely", &A::GetParcely, &A::SetParcely)
      .never()
      .prop("NextSkupinaParcel", nullptr, &A::SetNextSkupinaParcel)
      .never()
      .prop("NextParcela", nullptr, &A::SetNextParcela)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_ParcelaElement, "e_KatastrModel", b) {
  using P = Tgis_ParcelaElement;
  // Apart from the four stored values at the top, these properties read through the element's
  // area, group or geometry.
  b.prop("Vymera", &P::FVymera, &P::FVymera)
      .prop("KATPAR_KOD", &P::FKATPAR_KOD, &P::FKATPAR_KOD)
      .prop("KVAL_P", &P::FKVAL_P, &P::FKVAL_P)
      .prop("TEL_ID", &P::FTEL_ID, &P::FTEL_ID)
      .prop("Plocha", &P::GetPlocha, nullptr)
      .never()
      .prop("Plocha_ha", &P::GetPlocha_ha, nullptr)
      .never()
      .prop("AddVymera", nullptr, &P::AddVymera)
      .never()
      .prop("KU_KOD", &P::GetKU_KOD, nullptr)
      .never()
      .prop("KU_KOD_", &P::GetKU_KOD_, nullptr)
      .never()
      .prop("KU_Nazev", &P::GetKU_Nazev, nullptr)
      .never()
      .prop("ORP", &P::GetORP, nullptr)
      .never()
      .prop("ORP_Nazev", &P::GetORP_Nazev, nullptr)
      .never()
      .prop("Kraj", &P::GetKraj, nullptr)
      .never()
      .prop("Kraj_Nazev", &P::GetKraj_Nazev, nullptr)
      .never()
      .prop("KU_Poznamka", &P::GetKU_Poznamka, nullptr)
      .never()
      .prop("KUMajitel", &P::GetKUMajitel, nullptr)
      .never()
      .prop("KUOLH", &P::GetKUOLH, nullptr)
      .never()
      .prop("IsKUMajitel", &P::GetIsKUMajitel, nullptr)
      .never()
      .prop("IsKUOLH", &P::GetIsKUOLH, nullptr)
      .never()
      .prop("Katastr", &P::GetKatastr, &P::SetKatastr)
      .never()
      .prop("SKUPAR_CIS", &P::GetSKUPAR_CIS, &P::SetSKUPAR_CIS)
      .never()
      .prop("SKUPAR_Comment", &P::GetSKUPAR_Comment, &P::SetSKUPAR_Comment)
      .never()
      .prop("Multiparcela", &P::GetMultiparcela, nullptr)
      .never()
      .prop("MultiVymera", &P::GetMultiVymera, nullptr)
      .never()
      .abstract();
}

VELMO_DEFINE_CLASS(Tgis_SkupinaParcel, "e_KatastrModel", b) {
  using G = Tgis_SkupinaParcel;
  // Comment is written through SetComment, because it is a key of the group collection's comment
  // index.
  b.prop("Comment", &G::FComment, &G::SetComment)
      .prop("Parcely", &G::GetParcely, &G::SetParcely)
      .never()
      .prop("ParCasti", &G::GetParCasti, &G::SetParCasti)
      .never()
      .prop("Porosty", &G::GetPorosty, &G::SetPorosty)
      .never()
      .prop("Skupiny", &G::GetSkupiny, &G::SetSkupiny)
      .never()
      .prop("NextParcela", nullptr, &G::SetNextParcela)
      .never()
      .prop("NextParCast", nullptr, &G::SetNextParCast)
      .never()
      .prop("NextPorost", nullptr, &G::SetNextPorost)
      .never()
      .prop("NextSkupina", nullptr, &G::SetNextSkupina)
      .never()
      .prop("Disconnect", nullptr, &G::SetDisconnect)
      .never()
      .prop("ForestConnected", &G::GetForestConnected, nullptr)
      .never()
      .prop("NoParcela", &G::GetNoParcela, nullptr)
      .never()
      .prop("NoParcast", &G::GetNoParcast, nullptr)
      .never()
      .prop("NoPorosty", &G::GetNoPorosty, nullptr)
      .never()
      .prop("NoSkupiny", &G::GetNoSkupiny, nullptr)
      .never()
      .prop("LV", &G::GetLV, nullptr)
      .never()
      .prop("LVc", &G::GetLVc, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Parcela, "e_KatastrModel", b) {
  using P = Tgis_Parcela;
  // Code, sub-number and number are written through their setters, which drop the key indexes. The
  // _Text properties read and write the flags as yes/no texts.
  b.prop("KATUZE_KOD_PUV", &P::FKATUZE_KOD_PUV, &P::SetKATUZE_KOD_PUV)
      .prop("PARPOD", &P::FPARPOD, &P::SetPARPOD)
      .prop("LV", &P::FLV, &P::FLV)
      .prop("Kultura", &P::FKultura, &P::FKultura)
      .prop("ParZar", &P::FParZar, &P::FParZar)
      .prop("PUPFL", &P::FPUPFL, &P::FPUPFL)
      .prop("PK", &P::FPK, &P::FPK)
      .prop("PARCIS", &P::FCislo, &P::SetCislo)
      .never()
      .prop("PARCISAbs", &P::GetPARCISAbs, nullptr)
      .never()
      .prop("PAR_SKU_KN", &P::GetPAR_SKU_KN, &P::SetPAR_SKU_KN)
      .never()
      .prop("SkupinaParcel", &P::GetSkupinaParcel, &P::SetSkupinaParcel)
      .never()
      .prop(
          "ParZar_Text", [](P& p) { return YesNoText(p.FParZar); },
          [](P& p, const QString& t) { SetFromYesNoText(p.FParZar, t); })
      .never()
      .prop(
          "PUPFL_Text", [](P& p) { return YesNoText(p.FPUPFL); },
          [](P& p, const QString& t) { SetFromYesNoText(p.FPUPFL, t); })
      .never();
}

VELMO_DEFINE_CLASS(Tgis_ParcelaCast, "e_KatastrModel", b) {
  using C = Tgis_ParcelaCast;
  // LV and every other property after ATR_PUV read or write values stored on the part's parcel or
  // derived from it. PK_Text can only be read.
  b.prop("LV", &C::GetLV, &C::SetLV)
      .prop("LVC", &C::FLVC, &C::FLVC)
      .prop("KulturaC", &C::FKulturaC, &C::FKulturaC)
      .prop("ParZar", &C::FParZar, &C::FParZar)
      .prop("PUPFLc", &C::FPUPFLc, &C::FPUPFLc)
      .prop("PKCIS", &C::FPKCIS, &C::FPKCIS)
      .prop("PKPOD", &C::FPKPOD, &C::FPKPOD)
      .prop("PK_Dil", &C::FPK_Dil, &C::FPK_Dil)
      .prop("SuperID", &C::FSuperID, &C::FSuperID)
      .prop("GP", &C::FGP, &C::FGP)
      .prop("NEP", &C::FNEP, &C::FNEP)
      .prop("Zmena", &C::FZmena, &C::FZmena)
      .prop("Poznamka", &C::FPoznamka, &C::FPoznamka)
      .prop("ATR_PUV", &C::FATR_PUV, &C::FATR_PUV)
      .prop("KATUZE_KOD_PUV", &C::GetKATUZE_KOD_PUV, nullptr)
      .never()
      .prop("PARCIS", &C::GetPARCIS, &C::SetPARCIS)
      .never()
      .prop("PARCISAbs", &C::GetPARCISAbs, nullptr)
      .never()
      .prop("PARPOD", &C::GetPARPOD, &C::SetPARPOD)
      .never()
      .prop("Kultura", &C::GetKultura, &C::SetKultura)
      .never()
      .prop("PUPFL", &C::GetPUPFL, &C::SetPUPFL)
      .never()
      .prop("PUPFL_Text", &C::GetPUPFL_Text, &C::SetPUPFL_Text)
      .never()
      .prop("PAR_Vymera", &C::GetPAR_Vymera, &C::SetPAR_Vymera)
      .never()
      .prop("Parcela", &C::GetParcela, &C::SetParcela)
      .never()
      .prop("PAR_SKU_KN", &C::GetPAR_SKU_KN, &C::SetPAR_SKU_KN)
      .never()
      .prop("SkupinaParcel", &C::GetSkupinaParcel, &C::SetSkupinaParcel)
      .never()
      .prop("ParName", &C::GetParName, nullptr)
      .never()
      .prop("ParNameAbs", &C::GetParNameAbs, nullptr)
      .never()
      .prop("ParNameAbsDTTO", &C::GetParNameAbsDTTO, nullptr)
      .never()
      .prop("PKName", &C::GetPKName, &C::SetPKName)
      .never()
      .prop("PKNameDtto", &C::GetPKNameDtto, nullptr)
      .never()
      .prop("PARCAST", &C::GetPARCAST, nullptr)
      .never()
      .prop("PK", &C::GetPK, &C::SetPK)
      .never()
      .prop(
          "PK_Text", [](C& c) { return YesNoText(c.GetPK()); }, nullptr)
      .never()
      .prop(
          "GP_Text", [](C& c) { return YesNoText(c.FGP); },
          [](C& c, const QString& t) { SetFromYesNoText(c.FGP, t); })
      .never()
      .prop(
          "NEP_TEXT", [](C& c) { return YesNoText(c.FNEP); },
          [](C& c, const QString& t) { SetFromYesNoText(c.FNEP, t); })
      .never()
      .prop(
          "ParZar_Text", [](C& c) { return YesNoText(c.FParZar); },
          [](C& c, const QString& t) { SetFromYesNoText(c.FParZar, t); })
      .never()
      .prop(
          "PUPFLc_Text", [](C& c) { return YesNoText(c.FPUPFLc); },
          [](C& c, const QString& t) { SetFromYesNoText(c.FPUPFLc, t); })
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Majitel, "e_KatastrModel", b) {
  using M = Tgis_Majitel;
  // MAJ_DRUH and MAJ_KOD are read through the getters, which derive the values from the number
  // unless FixMaj is set, but they are written to the stored fields.
  b.prop("Cislo", &M::FCislo, &M::SetCislo)
      .prop("MAJ_DRUH", &M::GetMAJ_DRUH, &M::FMAJ_DRUH)
      .prop("MAJ_KOD", &M::GetMAJ_KOD, &M::FMAJ_KOD)
      .prop("Jmeno", &M::FJmeno, &M::FJmeno)
      .prop("Prijmeni", &M::FPrijmeni, &M::FPrijmeni)
      .prop("Adresa", &M::FAdresa, &M::FAdresa)
      .prop("Comment", &M::FComment, &M::FComment)
      .prop("SwapJmeno", &M::FSwapJmeno, &M::FSwapJmeno)
      .prop("FullNameToName", &M::FFullNameToName, &M::FFullNameToName)
      .prop("AdresaToName", &M::FAdresaToName, &M::FAdresaToName)
      .prop("FixMaj", &M::FFixMaj, &M::FFixMaj)
      .prop("FullName", &M::GetFullName, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_Majitele, "e_KatastrModel", b) {
  using M = Tgis_Majitele;
  // Each of these properties starts an operation when written.
  b.prop("FindMajitelCislo", nullptr, &M::SetFindMajitelCislo)
      .never()
      .prop("ActualMajitel", &M::GetActualMajitel, &M::SetActualMajitel)
      .never()
      .prop("SortByCislo", nullptr, &M::SetSortByCislo)
      .never();
}

VELMO_DEFINE_CLASS(TGis_OLH, "e_KatastrModel", b) {
  using O = TGis_OLH;
  b.prop("OLH_ID", &O::FOLH_ID, &O::SetOLH_ID)
      .prop("OLH_PR_TIT", &O::FOLH_PR_TIT, &O::FOLH_PR_TIT)
      .prop("Jmeno", &O::FJmeno, &O::FJmeno)
      .prop("Prijmeni", &O::FPrijmeni, &O::FPrijmeni)
      .prop("Adresa", &O::FAdresa, &O::FAdresa)
      .prop("Comment", &O::FComment, &O::FComment)
      .prop("FullName", &O::GetFullName, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TGis_OLHs, "e_KatastrModel", b) {
  using O = TGis_OLHs;
  // ActualOLH reads and sets the current person, and writing FindOLH_ID starts a lookup by id.
  b.prop("ActualOLH", &O::GetActualOLH, &O::SetActualOLH)
      .prop("FindOLH_ID", nullptr, &O::SetFindOLH_ID)
      .never();
}

VELMO_DEFINE_CLASS(Tgis_ParcelModel, "e_KatastrModel", b) {
  using M = Tgis_ParcelModel;
  // UpdateAll and Sort run whatever value is written. Disconnect runs only when true is written.
  b.prop("Version", &M::FVersion, &M::FVersion)
      .prop("AutoCreate", &M::FAutoCreate, &M::FAutoCreate)
      .prop("ActualKatastr", &M::GetActualKatastr, &M::SetActualKatastr)
      .never()
      .prop("ActualSkupinaParcel", &M::GetActualSkupinaParcel, &M::SetActualSkupinaParcel)
      .never()
      .prop("ActualParcela", &M::GetActualParcela, &M::SetActualParcela)
      .never()
      .prop("ActualParCast", &M::GetActualParCast, &M::SetActualParCast)
      .never()
      .prop("Katastr_Cislo", &M::GetKatastr_Cislo, &M::SetKatastr_Cislo)
      .never()
      .prop("SkupinaParcel_Cislo", &M::GetSkupinaParcel_Cislo, &M::SetSkupinaParcel_Cislo)
      .never()
      .prop("SkupinaParcel_Comment", &M::GetSkupinaParcel_Comment, &M::SetSkupinaParcel_Comment)
      .never()
      .prop("Parcela_CisloPodlomeni", &M::GetParcela_CisloPodlomeni, &M::SetParcela_CisloPodlomeni)
      .never()
      .prop("ParCastPK_CisloPodlomeni", &M::GetParCastPK_CisloPodlomeni,
            &M::SetParCastPK_CisloPodlomeni)
      .never()
      .prop("UpdateAll", nullptr, AnyValue(&M::UpdateAll))
      .never()
      .prop("Sort", nullptr, AnyValue(&M::Sort))
      .never()
      .prop("Disconnect", nullptr, OnTrue(&M::Disconnect))
      .never()
      .prop("FullTest", &M::FFullTest, &M::FFullTest);
}

}  // namespace velmo
