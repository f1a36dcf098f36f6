/*
 * Implements elements that pair identity data (UUID, time stamp, user) with an optional TGeometry
 * child, and registers their published properties. While a shape child exists, extent, reference
 * point and hit tests go to that shape; otherwise they go to TRectEntity's own rectangle. Children
 * such as the shape and the properties are found through a cached pointer that is checked against
 * the live child list before it is used. Dividing a shape sends tm_DivideGeometry from the shape
 * to its element, which makes a copy holding the new piece and posts it to its owners; a
 * collection that accepts the copy adds it as a child. Layers keep a list of deletion records
 * beside their children, and field notes keep image and audio file lists as named children.
 */
#include "geometry/GeometryElements.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/DynamicProperties.h"
#include "framework/Message.h"
#include "framework/Sorting.h"
#include "framework/Tool.h"  // World.h needs TTechnology complete
#include "framework/ValueLists.h"
#include "framework/World.h"
#include "platform/Services.h"

#include <utility>
#include <vector>

namespace velmo {

// Stamps divided copies and deletion records, so both are empty-user when no world is loaded.
QString CurrentUserID() {
  const TWorld* world = World();
  return world ? world->GetUID() : QString();
}

namespace {

// The first child of class T, preferring the one found last while it is
// still a child. The cache is compared by address only, and a matching entry
// is a live child, so a freed shape is never touched.
template <class T>
T* FindChildOfClass(TEntity& owner, TElement*& cache) {
  const auto items = owner.Elements();
  if (cache != nullptr) {
    for (TElement* e : items) {
      if (e == cache) {
        if (auto* typed = ClassCast<T>(e)) return typed;
        // The cached child is still present but no longer of class T, so fall through and rescan.
        break;
      }
    }
    // Clearing here means a missing or mistyped cache is never returned and never kept.
    cache = nullptr;
  }
  // The first child of class T wins and becomes the cache: for children [props, shape A, shape B]
  // this returns A.
  for (TElement* e : items) {
    if (auto* typed = ClassCast<T>(e)) {
      cache = e;
      return typed;
    }
  }
  return nullptr;
}

}  // namespace

// ---- TGeometryElement ---------------------------------------------------------

TGeometry* TGeometryElement::GetGeometry() {
  return FindChildOfClass<TGeometry>(*this, FGeometry);
}

// The current shape is freed before the new one is attached. FGeometry is cleared first so that no
// lookup made during the free returns the shape being freed.
void TGeometryElement::SetGeometry(TGeometry* geometry) {
  TGeometry* current = GetGeometry();
  if (geometry == current) return;
  FGeometry = nullptr;
  if (current != nullptr) FreeElement(current);
  // With a null argument the element keeps its own rectangle and reference point, which are not
  // reset, and falls back to them.
  if (geometry == nullptr) return;
  // The shape brings its own extent and reference point.
  TRectEntity::SetRect(nullptr);
  T2DCoordinate* ref = TRectEntity::GetRefCoordinate();
  ref->FX = 0.0;
  ref->FY = 0.0;
  // A shape that is already a child is not added a second time.
  if (IndexOf(geometry) < 0) AddElement(geometry);
  FGeometry = geometry;
}

// A false value keeps the current UUID. This setter backs the write-only published property
// "NewUUID".
void TGeometryElement::SetNewUUID(bool create) {
  if (create) FUUID = CreateUUID();
}

// Angle and GIndex live on the shape. Without a shape they read as 0, and the matching setters do
// nothing.
double TGeometryElement::GetAngle() {
  const TGeometry* g = GetGeometry();
  return g ? g->FAngle : 0.0;
}

void TGeometryElement::SetAngle(double angle) {
  if (TGeometry* g = GetGeometry()) g->FAngle = angle;
}

int32_t TGeometryElement::GetGIndex() {
  const TGeometry* g = GetGeometry();
  return g ? g->FGIndex : 0;
}

void TGeometryElement::SetGIndex(int32_t index) {
  if (TGeometry* g = GetGeometry()) g->FGIndex = index;
}

// This and the following overrides route to the shape while one exists, else to TRectEntity, so
// that stored extents and region tests describe the shape.
void TGeometryElement::SetMinX(double v) {
  if (TGeometry* g = GetGeometry()) {
    g->SetMinX(v);
  } else {
    TRectEntity::SetMinX(v);
  }
}

void TGeometryElement::SetMinY(double v) {
  if (TGeometry* g = GetGeometry()) {
    g->SetMinY(v);
  } else {
    TRectEntity::SetMinY(v);
  }
}

TRectangle* TGeometryElement::GetRect() {
  if (TGeometry* g = GetGeometry()) return g->GetRect();
  return TRectEntity::GetRect();
}

TDoubleRect TGeometryElement::BoundsIfAny() {
  if (TGeometry* g = GetGeometry()) return g->BoundsIfAny();
  return TRectEntity::BoundsIfAny();
}

TDoubleCoord TGeometryElement::RelRefIfAny() {
  if (TGeometry* g = GetGeometry()) return g->RelRefIfAny();
  return TRectEntity::RelRefIfAny();
}

void TGeometryElement::SetRect(TRectangle* rect) {
  if (TGeometry* g = GetGeometry()) {
    g->SetRect(rect);
  } else {
    TRectEntity::SetRect(rect);
  }
}

T2DCoordinate* TGeometryElement::GetRefCoordinate() {
  if (TGeometry* g = GetGeometry()) return g->GetRefCoordinate();
  return TRectEntity::GetRefCoordinate();
}

void TGeometryElement::SetRefCoordinate(T2DCoordinate* c) {
  if (TGeometry* g = GetGeometry()) {
    g->SetRefCoordinate(c);
  } else {
    TRectEntity::SetRefCoordinate(c);
  }
}

bool TGeometryElement::IsOverRegionEx(double minX, double minY, double maxX, double maxY) {
  if (TGeometry* g = GetGeometry()) return g->IsOverRegionEx(minX, minY, maxX, maxY);
  return TRectEntity::IsOverRegionEx(minX, minY, maxX, maxY);
}

// Unlike IsOverRegionEx, there is no fallback to the own rectangle here.
bool TGeometryElement::IsHitByXY(double x, double y, double tolerance) {
  TGeometry* g = GetGeometry();
  return g != nullptr && g->IsHitByXY(x, y, tolerance);
}

TGeometry* TGeometryElement::GetSimpleGeometryByXY(double x, double y, double tolerance) {
  TGeometry* g = GetGeometry();
  return g ? g->GetSimpleGeometryByXY(x, y, tolerance) : nullptr;
}

void TGeometryElement::Update() {
  if (GetGeometry() == nullptr) TRectEntity::Update();
}

void TGeometryElement::ResetAndUpdate() {
  if (TGeometry* g = GetGeometry()) {
    g->ResetAndUpdate();
  } else {
    TRectEntity::ResetAndUpdate();
  }
}

// Any other name is looked up by the base class.
TElement* TGeometryElement::FindElementName(const QString& name) {
  if (name.compare(QStringLiteral("GEOMETRY"), Qt::CaseInsensitive) == 0) return GetGeometry();
  return TRectEntity::FindElementName(name);
}

// The base class handles the message first. The division handler runs only if no one claimed the
// message.
void TGeometryElement::HandleMessage(TVelmoMessage& message, bool& handled) {
  TRectEntity::HandleMessage(message, handled);
  if (!handled && message.FMessage == tm_DivideGeometry) on_tm_DivideGeometry(message, handled);
}

void TGeometryElement::AfterCopy(TGeometryElement*) {}

// Acts only when the sender is this element's own shape and the data is a different TGeometry. Any
// other division message is left unhandled for others.
void TGeometryElement::on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) {
  TGeometry* own = GetGeometry();
  auto* piece = dynamic_cast<TGeometry*>(message.FData.get());
  if (own == nullptr || message.FSender != own || piece == nullptr || piece == own) return;
  // The copy is owned locally until an owner accepts it, at which point ownership is given up
  // below.
  Owned<TElement> made = CreateElementCopy(this);
  auto* copy = dynamic_cast<TGeometryElement*>(made.get());
  if (copy == nullptr) return;
  // The message counts as handled once a copy exists, whether or not an owner later takes it.
  handled = true;
  const double now = NowAsDateTime();
  const QString user = CurrentUserID();
  // SetGeometry frees whatever shape the copy already has, then attaches the piece and resets the
  // copy's own rectangle.
  copy->SetGeometry(piece);
  // The copy gets a fresh UUID so it is distinct from the original. Both elements get the same
  // time and user stamp.
  copy->FUUID = CreateUUID();
  copy->FTimeStamp = now;
  copy->FUID = user;
  FTimeStamp = now;
  FUID = user;
  // Subclasses copy child attributes here, for example TPropertyGeometryElement duplicates its
  // properties.
  AfterCopy(copy);
  // The copy travels as message data, and a TGeometryElementCollection owner adds it as a child.
  PostMsgToOwners(tm_DivideGeometry, copy, false);
  // Whether any owner took the copy decides who owns it from here on.
  if (copy->NoOwners()) {
    // No collection took the copy in. The piece stays with whoever divided
    // the shape; only the copy goes.
    copy->RemoveElement(piece);
    made.reset();
  } else {
    made.release();  // held by the collections that took it in
  }
  platform::processPendingEvents();
}

// A null argument is ignored.
void TGeometryElement::AddGeometry(TGeometry* geometry) {
  if (geometry == nullptr) return;
  TGeometry* current = GetGeometry();
  const TElementClass multiClass = GetMultiElementClass();
  // Without a current shape, without multi-element support, or without a multi class, the new
  // shape replaces the current one, and SetGeometry frees the old shape.
  if (current == nullptr || !GetMultiElement() || multiClass == nullptr) {
    SetGeometry(geometry);
    return;
  }
  if (geometry == current) return;
  TGeometry* multi = current;
  // A single shape is wrapped first. Example: with polygon P as the shape, adding Q creates a
  // container M, moves P into M, puts M in P's place as the child, and then adds Q, giving M = [P,
  // Q].
  if (!current->isInstanceOf(*multiClass)) {
    auto* created = dynamic_cast<TElement*>(multiClass->create());
    multi = dynamic_cast<TGeometry*>(created);
    // If the created object is not a TGeometry, it is discarded and nothing changes.
    if (multi == nullptr) {
      DestroyElement(created);
      return;
    }
    // The reference point is read before P moves and is reapplied to the container as an absolute
    // position.
    const double refX = current->GetRefX();
    const double refY = current->GetRefY();
    multi->AddAndUpdateRect(current);
    RemoveElement(current);
    // The cache is cleared while no shape child exists, then set to the container once it is
    // added.
    FGeometry = nullptr;
    AddElement(multi);
    FGeometry = multi;
    multi->SetAbsRefX(refX);
    multi->SetAbsRefY(refY);
  }
  if (geometry->isInstanceOf(*multiClass)) {
    // A snapshot of the parts is taken because moving them changes the incoming container's child
    // list.
    const std::vector<TElement*> parts(geometry->Elements().begin(), geometry->Elements().end());
    for (TElement* part : parts) {
      // This guard keeps the target container from being added into itself.
      if (part != multi) multi->AddAndUpdateRect(part);
    }
    // The parts moved over; an unowned container is spent.
    if (geometry->NoOwners()) DestroyElement(geometry);
  } else if (geometry != multi) {
    multi->AddAndUpdateRect(geometry);
  }
  // Recomputes the container after all parts are in place.
  multi->Update();
}

// ---- TPropertyGeometryElement -----------------------------------------------------

TProperties* TPropertyGeometryElement::GetProperties() {
  // Uses the same cached, validated lookup as GetGeometry.
  return FindChildOfClass<TProperties>(*this, FProperties);
}

// Mirrors SetGeometry: the old child is freed first and no duplicate child is added, but no
// rectangle is reset.
void TPropertyGeometryElement::SetProperties(TProperties* properties) {
  TProperties* current = GetProperties();
  if (properties == current) return;
  FProperties = nullptr;
  if (current != nullptr) FreeElement(current);
  if (properties == nullptr) return;
  if (IndexOf(properties) < 0) AddElement(properties);
  FProperties = properties;
}

// The copy made by division gets its own duplicate of the properties instead of sharing this
// element's child.
void TPropertyGeometryElement::AfterCopy(TGeometryElement* copy) {
  auto* target = dynamic_cast<TPropertyGeometryElement*>(copy);
  TProperties* properties = GetProperties();
  if (target == nullptr || properties == nullptr) return;
  Owned<TElement> duplicate;
  // Dynamic properties copy themselves. Other kinds use the generic element copy.
  if (auto* dynamic = dynamic_cast<TDynamicProperties*>(properties)) {
    duplicate = dynamic->MakeSelfCopy();
  } else {
    duplicate = CreateElementCopy(properties);
  }
  // Ownership is released only when the duplicate is a TProperties and is handed to the target.
  // Otherwise the duplicate is destroyed when it goes out of scope.
  if (auto* copied = dynamic_cast<TProperties*>(duplicate.get())) {
    duplicate.release();
    target->SetProperties(copied);
  }
}

// Published means listed in this class's property table (see the class tables below).
bool TPropertyGeometryElement::IsOwnProperty(const QString& name) const {
  return classInfo().propertyIndex(name) >= 0;
}

// Returns null only when the name is published and its text is non-empty. Example: a published
// name with empty text reads from the properties child if there is one. An unpublished name always
// goes to the properties, which may themselves be null.
TProperties* TPropertyGeometryElement::FallbackFor(const QString& name) {
  if (IsOwnProperty(name) && !TGeometryElement::GetPropertyStringByName(name).isEmpty())
    return nullptr;
  return GetProperties();
}

bool TPropertyGeometryElement::HasPropertyByName(const QString& name) {
  if (IsOwnProperty(name)) return true;
  TProperties* properties = GetProperties();
  return properties != nullptr && properties->HasPropertyByName(name);
}

// For an unpublished name own is empty, so the properties answer. Without properties the empty
// text is returned.
QString TPropertyGeometryElement::GetPropertyStringByName(const QString& name) {
  QString own = IsOwnProperty(name) ? TGeometryElement::GetPropertyStringByName(name) : QString();
  if (!own.isEmpty()) return own;
  TProperties* properties = GetProperties();
  return properties ? properties->GetPropertyStringByName(name) : own;
}

// This and the other setters write a published name on the element, an unpublished one into the
// properties, and drop it when there are no properties.
void TPropertyGeometryElement::SetPropertyStringByName(const QString& name, const QString& value) {
  if (IsOwnProperty(name)) {
    TGeometryElement::SetPropertyStringByName(name, value);
  } else if (TProperties* properties = GetProperties()) {
    properties->SetPropertyStringByName(name, value);
  }
}

// This and the other typed getters read from the properties as chosen by FallbackFor, else from
// the element.
double TPropertyGeometryElement::GetPropertyFloatByName(const QString& name) {
  if (TProperties* p = FallbackFor(name)) return p->GetPropertyFloatByName(name);
  return TGeometryElement::GetPropertyFloatByName(name);
}

void TPropertyGeometryElement::SetPropertyFloatByName(const QString& name, double value) {
  if (IsOwnProperty(name)) {
    TGeometryElement::SetPropertyFloatByName(name, value);
  } else if (TProperties* p = GetProperties()) {
    p->SetPropertyFloatByName(name, value);
  }
}

int32_t TPropertyGeometryElement::GetPropertyLongIntByName(const QString& name) {
  if (TProperties* p = FallbackFor(name)) return p->GetPropertyLongIntByName(name);
  return TGeometryElement::GetPropertyLongIntByName(name);
}

void TPropertyGeometryElement::SetPropertyLongIntByName(const QString& name, int32_t value) {
  if (IsOwnProperty(name)) {
    TGeometryElement::SetPropertyLongIntByName(name, value);
  } else if (TProperties* p = GetProperties()) {
    p->SetPropertyLongIntByName(name, value);
  }
}

int64_t TPropertyGeometryElement::GetPropertyIntByName(const QString& name) {
  if (TProperties* p = FallbackFor(name)) return p->GetPropertyIntByName(name);
  return TGeometryElement::GetPropertyIntByName(name);
}

void TPropertyGeometryElement::SetPropertyIntByName(const QString& name, int64_t value) {
  if (IsOwnProperty(name)) {
    TGeometryElement::SetPropertyIntByName(name, value);
  } else if (TProperties* p = GetProperties()) {
    p->SetPropertyIntByName(name, value);
  }
}

bool TPropertyGeometryElement::GetPropertyBooleanByName(const QString& name) {
  if (TProperties* p = FallbackFor(name)) return p->GetPropertyBooleanByName(name);
  return TGeometryElement::GetPropertyBooleanByName(name);
}

void TPropertyGeometryElement::SetPropertyBooleanByName(const QString& name, bool value) {
  if (IsOwnProperty(name)) {
    TGeometryElement::SetPropertyBooleanByName(name, value);
  } else if (TProperties* p = GetProperties()) {
    p->SetPropertyBooleanByName(name, value);
  }
}

// ---- deleted-element records ---------------------------------------------------------

bool TDeletedUUIDs::HasEntries() const {
  // A list with no records counts as empty, which lets the stored rule skip saving an empty list.
  const TSortedEntity* list = list_.get();
  return list != nullptr && !list->Elements().empty();
}

// The list is created lazily on the first record.
TSortedEntity* TDeletedUUIDs::GetOrCreate() {
  if (!list_) list_.reset(Create<TSortedEntity>());
  return list_.get();
}

void TDeletedUUIDs::Add(const QString& uuid) {
  // An empty UUID adds no record.
  if (uuid.isEmpty()) return;
  auto recordOwned = Create<TGeometryElementRIP>(uuid);
  auto* record = recordOwned.get();
  record->FUID = CurrentUserID();
  record->FTimeStamp = NowAsDateTime();
  GetOrCreate()->AddElement(std::move(recordOwned));
}

// Null, and the list already held, are ignored.
void TDeletedUUIDs::Set(TSortedEntity* list) {
  if (list == nullptr || list == list_.get()) return;
  // A list with no owners is adopted as is, replacing the previous list.
  if (list->NoOwners()) {
    list_.reset(list);
    return;
  }
  TSortedEntity* own = GetOrCreate();
  // For an owned list, the own records are freed first. The entry elements themselves are then
  // added to the own list.
  own->FreeAll();
  const std::vector<TElement*> entries(list->Elements().begin(), list->Elements().end());
  for (TElement* e : entries) own->AddElement(e);
}

bool TDeletedUUIDs::Forget(TEntity& owner, TElement* element) {
  // Answers false for any element that is not the list, so ordinary children follow normal
  // removal.
  if (!list_.forget(element)) return false;
  element->RemoveOwner(&owner);
  return true;
}

void TDeletedUUIDs::MarkInline() {
  TSortedEntity* list = list_.get();
  if (list == nullptr) return;
  // The list is not a child, so the owner's ID reset does not reach it. Its IDs are reset here
  // unless it was already visited, and then its ID is set to -2.
  if (!list->Visited()) list->ResetIDs();
  list->FID = -2;
}

// ---- TDeletedUUIDsKeeper ----------------------------------------------------------------

void TDeletedUUIDsKeeper::ResetIDs() {
  // The base resets the children first, then the out-of-tree list is handled.
  TRectEntity::ResetIDs();
  FDeletedUUIDs.MarkInline();
}

void TDeletedUUIDsKeeper::RemoveElement(TElement* element) {
  // Removing the deletion list only detaches it, since it is never in the child list.
  if (FDeletedUUIDs.Forget(*this, element)) return;
  TRectEntity::RemoveElement(element);
}

void TDeletedUUIDsKeeper::BeforeDestruction() {
  // The list is released before the base tears the entity down.
  FDeletedUUIDs.Release();
  TRectEntity::BeforeDestruction();
}

// ---- TGeometryElementCollection --------------------------------------------------------

void TGeometryElementCollection::on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) {
  TElement* piece = message.FData;
  // The guard keeps the collection from adding itself.
  if (piece == nullptr || piece == this) return;
  // An already-present copy is not added again, but the message is still marked handled.
  if (IndexOf(piece) < 0) AddElement(piece);
  handled = true;
}

void TGeometryElementCollection::HandleMessage(TVelmoMessage& message, bool& handled) {
  // The base class handles the message first, and this class's division handler runs only if it
  // was left unhandled.
  TDeletedUUIDsKeeper::HandleMessage(message, handled);
  if (!handled && message.FMessage == tm_DivideGeometry) on_tm_DivideGeometry(message, handled);
}

// ---- TComplicatedGECollection --------------------------------------------------------------

TComplicatedGECollection* TComplicatedGECollection::GetLayer(const QString& name) {
  // An empty name reads back as the class name: such a layer could never be
  // found again, and each call would add one more.
  if (name.isEmpty()) return nullptr;
  // An existing child of the right class is returned unchanged.
  TElement* existing = FindElementName(name);
  if (auto* layer = dynamic_cast<TComplicatedGECollection*>(existing)) return layer;
  auto layerOwned = Create<TComplicatedGECollection>(name);
  auto* layer = layerOwned.get();
  // Example: the name "roads" gives ObjectType "R".
  layer->FObjectType = name.left(1).toUpper();
  if (existing == nullptr) {
    AddElement(std::move(layerOwned));
    return layer;
  }
  // A child of that name but of another class (an older layer form): the
  // new layer takes its place and its elements before it is freed.
  InsertElement(IndexOf(existing), std::move(layerOwned));
  if (auto* old = dynamic_cast<TEntity*>(existing)) {
    // A snapshot is taken because removing elements changes the old child list. Each element gains
    // the new layer as owner before it leaves the old one.
    const std::vector<TElement*> items(old->Elements().begin(), old->Elements().end());
    for (TElement* e : items) {
      if (e == nullptr || e == layer) continue;
      layer->AddElement(e);
      old->RemoveElement(e);
    }
    if (auto* collection = dynamic_cast<TGeometryElementCollection*>(old)) {
      // The old collection's deletion list is owned by it, so Set copies its records into the new
      // layer.
      if (TSortedEntity* deleted = collection->GetDeletedUUIDs()) layer->SetDeletedUUIDs(deleted);
      layer->FColor = collection->FColor;
      layer->FUseColor = collection->FUseColor;
      layer->FSymbol = collection->FSymbol;
      // The bool flag becomes the integer 1 or 0.
      layer->FUseSymbol = collection->FUseSymbol ? 1 : 0;
    }
  }
  // The old child is freed only after its elements and attributes have moved.
  FreeElement(existing);
  return layer;
}

TElement* TComplicatedGECollection::GetLayers(int index) {
  const auto items = Elements();
  // Example: with 3 children, index 3 or -1 gives null.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return items[static_cast<size_t>(index)];
}

// ---- Tgis_Note ------------------------------------------------------------------------------

namespace {
// These names identify the string-list children that hold image and audio file names.
const QString kImages = QStringLiteral("IMG");
const QString kAudios = QStringLiteral("AUD");
}  // namespace

void Tgis_Note::AddElement(TElement* element) {
  // A null element still passes to the base class, and only duplicates are skipped.
  if (element != nullptr && IndexOf(element) >= 0) return;
  TPointElement::AddElement(element);
}

// Returns the first string-list child whose name matches without regard to letter case.
TStringListElement* Tgis_Note::FindList(const QString& name) {
  for (TElement* e : Elements()) {
    auto* list = dynamic_cast<TStringListElement*>(e);
    if (list != nullptr && list->GetName().compare(name, Qt::CaseInsensitive) == 0) return list;
  }
  return nullptr;
}

void Tgis_Note::ExchangeList(const QString& name, TStringListElement* list) {
  TStringListElement* current = FindList(name);
  if (list == current) return;
  // The old list is freed before the new one is renamed and added.
  if (current != nullptr) FreeElement(current);
  if (list == nullptr) return;
  list->SetName(name);
  AddElement(list);
}

TStringListElement* Tgis_Note::GetImages() {
  return FindList(kImages);
}
TStringListElement* Tgis_Note::GetAudios() {
  return FindList(kAudios);
}
void Tgis_Note::SetImages(TStringListElement* list) {
  ExchangeList(kImages, list);
}
void Tgis_Note::SetAudios(TStringListElement* list) {
  ExchangeList(kAudios, list);
}

TStringListElement* Tgis_Note::CheckImages() {
  if (TStringListElement* list = GetImages()) return list;
  // The created list already carries its name, so FindList finds it on later calls.
  auto* list = AddElement(Create<TStringListElement>(kImages));
  return list;
}

TStringListElement* Tgis_Note::CheckAudios() {
  if (TStringListElement* list = GetAudios()) return list;
  auto* list = AddElement(Create<TStringListElement>(kAudios));
  return list;
}

// A missing list and an empty list both count as no images. GetNoAudios below follows the same
// rule.
bool Tgis_Note::GetNoImages() {
  TStringListElement* list = GetImages();
  return list == nullptr || list->NoElements();
}

bool Tgis_Note::GetNoAudios() {
  TStringListElement* list = GetAudios();
  return list == nullptr || list->NoElements();
}

// Unlike TPropertyGeometryElement, there is no cache: the child is searched by class on each call.
TProperties* Tgis_Note::GetProperties() {
  return dynamic_cast<TProperties*>(FindElementClass(TProperties::staticClass()));
}

void Tgis_Note::SetProperties(TProperties* properties) {
  TProperties* current = GetProperties();
  if (properties == current) return;
  if (current != nullptr) FreeElement(current);
  // The AddElement override above skips a properties child that is already present.
  if (properties != nullptr) AddElement(properties);
}

// ---- class tables ------------------------------------------------------------------------------

namespace {
// The element's own extent is stored only while it has no shape: with one,
// the shape stores its own.
Stored WithoutGeometry() {
  return {StoredRule::Predicate,
          [](VObject& o) { return static_cast<TGeometryElement&>(o).GetNoGeometry(); }};
}
}  // namespace

// Angle and GIndex are never stored, because they live on the shape, which the child list carries.
// The RelRef setters write the reference coordinate of the shape when one exists.
VELMO_DEFINE_CLASS(TGeometryElement, "e_Geometry", b) {
  using E = TGeometryElement;
  b  // Inherited extent properties answer for the shape; see above.
      .prop("MaxX", &E::MaxX, &E::SetMaxX)
      .stored(WithoutGeometry())
      .prop("MaxY", &E::MaxY, &E::SetMaxY)
      .stored(WithoutGeometry())
      .prop("RelRefX", &E::GetRelRefX, &E::SetLabelRelX)
      .stored(WithoutGeometry())
      .prop("RelRefY", &E::GetRelRefY, &E::SetLabelRelY)
      .stored(WithoutGeometry())
      .prop("UUID", &E::FUUID, &E::FUUID)
      .prop("TimeStamp", &E::FTimeStamp, &E::FTimeStamp)
      .prop("TimeStampString", &E::GetTimeStampString, nullptr)
      .never()
      .prop("UID", &E::FUID, &E::FUID)
      .prop("NewUUID", nullptr, &E::SetNewUUID)
      .never()
      .prop("SpaceID", &E::GetSpaceID, nullptr)
      .never()
      .prop("Group", &E::GetGroup, &E::SetGroup)
      .never()
      // The shape is a child: the child list carries it.
      .prop("Geometry", &E::GetGeometry, &E::SetGeometry)
      .never()
      .prop("NextGeometry", nullptr, &E::AddGeometry)
      .never()
      .prop("NoGeometry", &E::GetNoGeometry, nullptr)
      .never()
      .prop("MultiElement", &E::GetMultiElement, nullptr)
      .never()
      .prop("MinX", &E::MinX, &E::SetMinX)
      .stored(WithoutGeometry())
      .prop("MinY", &E::MinY, &E::SetMinY)
      .stored(WithoutGeometry())
      .prop("Width", &E::GetWidth, &E::SetWidth)
      .never()
      .prop("Height", &E::GetHeight, &E::SetHeight)
      .never()
      .prop("AbsRefX", &E::GetRefX, &E::SetAbsRefX)
      .never()
      .prop("AbsRefY", &E::GetRefY, &E::SetAbsRefY)
      .never()
      .prop("Angle", &E::GetAngle, &E::SetAngle)
      .never()
      .prop("GIndex", &E::GetGIndex, &E::SetGIndex)
      .never();
}

VELMO_DEFINE_CLASS(TPropertyGeometryElement, "e_Geometry", b) {
  using P = TPropertyGeometryElement;
  b  // A child: the child list carries it.
      .prop("Properties", &P::GetProperties, &P::SetProperties)
      .never();
}

// Records are stored only under their name, so UUID is not saved a second time.
VELMO_DEFINE_CLASS(TGeometryElementRIP, "e_Geometry", b) {
  using R = TGeometryElementRIP;
  b  // The name is the UUID and is stored as the name.
      .prop("UUID", &R::GetName, &R::SetName)
      .never()
      .prop("UID", &R::FUID, &R::FUID)
      .prop("TimeStamp", &R::FTimeStamp, &R::FTimeStamp)
      .prop("TimeStampString", &R::GetTimeStampString, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TGeometryElementCollection, "e_Geometry", b) {
  using C = TGeometryElementCollection;
  // The deletion list is written inline and only when it has records. Each NextDeletedUUID value
  // adds one record.
  b.prop("DeletedUUIDs", &C::GetDeletedUUIDs, &C::SetDeletedUUIDs)
      .owning()
      .stored(Stored::by(&C::HasDeletedUUIDs))
      .prop("NextDeletedUUID", nullptr, &C::AddDeletedUUID)
      .never()
      .prop("Color", &C::FColor, &C::FColor)
      .prop("UseColor", &C::FUseColor, &C::FUseColor)
      .prop("Symbol", &C::FSymbol, &C::FSymbol)
      .prop("UseSymbol", &C::FUseSymbol, &C::FUseSymbol);
}

// These collection classes add no properties of their own.
VELMO_DEFINE_CLASS(TPointCollection, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TPolyLineCollection, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TTextCollection, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TAreaCollection, "e_Geometry", b) {}

// Unlike TGeometryElementCollection, UseSymbol is stored here as an integer.
VELMO_DEFINE_CLASS(TComplicatedGECollection, "e_Geometry", b) {
  using C = TComplicatedGECollection;
  b.prop("Enabled", &C::FEnabled, &C::FEnabled)
      .prop("Text", &C::FText, &C::FText)
      .prop("ObjectType", &C::FObjectType, &C::FObjectType)
      .prop("Symbol", &C::FSymbol, &C::FSymbol)
      .prop("UseSymbol", &C::FUseSymbol, &C::FUseSymbol)
      .prop("Color", &C::FColor, &C::FColor)
      .prop("UseColor", &C::FUseColor, &C::FUseColor)
      .prop("Visible", &C::FVisible, &C::FVisible)
      .prop("DeletedUUIDs", &C::GetDeletedUUIDs, &C::SetDeletedUUIDs)
      .owning()
      .stored(Stored::by(&C::HasDeletedUUIDs))
      .prop("Restriction", &C::FRestriction, &C::FRestriction)
      .prop("Group", &C::FGroup, &C::FGroup)
      .prop("Modified", &C::FModified, &C::FModified)
      .prop("NextDeletedUUID", nullptr, &C::AddDeletedUUID)
      .never();
}

// Text is the only stored field of its own. The lists and properties are found by name or class
// among the children.
VELMO_DEFINE_CLASS(Tgis_Note, "e_Geometry", b) {
  using N = Tgis_Note;
  b.prop("Text", &N::FText, &N::FText)
      // Children (found by name and class): the child list carries them.
      .prop("Images", &N::GetImages, &N::SetImages)
      .never()
      .prop("Audios", &N::GetAudios, &N::SetAudios)
      .never()
      .prop("NoImages", &N::GetNoImages, nullptr)
      .never()
      .prop("NoAudios", &N::GetNoAudios, nullptr)
      .never()
      .prop("Properties", &N::GetProperties, &N::SetProperties)
      .never();
}

// These are plain fields with no accessors. They are stored as they are.
VELMO_DEFINE_CLASS(Tgis_PointElement, "e_Geometry", b) {
  using P = Tgis_PointElement;
  b.prop("Symbol", &P::FSymbol, &P::FSymbol)
      .prop("Comment", &P::FComment, &P::FComment)
      .prop("Color", &P::FColor, &P::FColor)
      .prop("Status", &P::FStatus, &P::FStatus)
      .prop("Group", &P::FGroup, &P::FGroup);
}

}  // namespace velmo
