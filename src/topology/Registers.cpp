/*
 * Keeps geometry elements by block name, type letter and object number. A TRegister holds block
 * registers, found by stored name without regard to case. Each block holds object registers named
 * by a one-letter type, made on first use. An object register keeps, at the slot equal to an
 * object's number, an owner that lists the element and the pieces it is divided into. A registered
 * geometry element finds its owner, register and block by walking up its owners, and reads a
 * property from its own or dynamic properties first, then from the register's table fields; the
 * selector tool uses the same chain downward, from block name to type to number.
 */
#include "topology/Registers.h"

#include "framework/ClassBuilder.h"
#include "framework/DynamicProperties.h"
#include "framework/Message.h"
#include "framework/PropertyAccess.h"
#include "framework/TextUtils.h"
#include "framework/World.h"

#include <climits>
#include <deque>
#include <optional>
#include <unordered_set>

namespace velmo {

// Null gives ' ', and a class none of the four tests matches gives 'X'; the tests run point, text,
// polyline, area.
char ObjectTypeOfGeometry(const TElement* geometry) {
  if (geometry == nullptr) return ' ';
  if (dynamic_cast<const TPointElement*>(geometry)) return 'B';
  if (dynamic_cast<const TTextElement*>(geometry)) return 'T';
  if (dynamic_cast<const TPolyLineElement*>(geometry)) return 'L';
  if (dynamic_cast<const TAreaElement*>(geometry)) return 'P';
  return 'X';
}

namespace {

// The type letter of a geometry, tested in the order area, polyline, text,
// point. The shape classes are disjoint, so both orders agree; the order is
// kept because it is the documented one.
char LogicObjectTypeOfGeometry(const TElement* geometry) {
  if (geometry == nullptr) return ' ';
  if (dynamic_cast<const TAreaElement*>(geometry)) return 'P';
  if (dynamic_cast<const TPolyLineElement*>(geometry)) return 'L';
  if (dynamic_cast<const TTextElement*>(geometry)) return 'T';
  if (dynamic_cast<const TPointElement*>(geometry)) return 'B';
  return 'X';
}

// A stored name; the class name an unnamed element reports is no name.
QString StoredNameOf(TElement* element) {
  return element != nullptr && element->StoreName() ? element->GetName() : QString();
}

}  // namespace

// ---- TRegister ------------------------------------------------------------------

TBlockRegister* TRegister::GetBlockRegister(const QString& name) {
  // The first child in list order whose stored name matches wins; an unnamed block has no stored
  // name and so never matches a non-empty name.
  for (TElement* child : Elements()) {
    auto* block = dynamic_cast<TBlockRegister*>(child);
    if (block != nullptr && StoredNameOf(block).compare(name, Qt::CaseInsensitive) == 0) {
      return block;
    }
  }
  return nullptr;
}

TBlockRegister* TRegister::GetAndCreateBlockRegister(const QString& name,
                                                     const QString& className) {
  // An existing block is answered whatever className asks for; null comes back when className does
  // not create a TBlockRegister.
  if (TBlockRegister* existing = GetBlockRegister(name)) return existing;
  Owned<TBlockRegister> block = OwnedCast<TBlockRegister>(CreateElementByName(className));
  if (block == nullptr) return nullptr;
  block->SetName(name);
  return AddElement(std::move(block));
}

// ---- TBlockRegister -------------------------------------------------------------

TObjectRegister* TBlockRegister::FindObjectRegister(char type) {
  // A type's register is the child whose stored name is exactly the one-letter string of the type,
  // compared with case.
  const QString name(QChar::fromLatin1(type));
  for (TElement* child : Elements()) {
    auto* reg = dynamic_cast<TObjectRegister*>(child);
    if (reg != nullptr && StoredNameOf(reg) == name) return reg;
  }
  return nullptr;
}

TObjectRegister* TBlockRegister::NewObjectRegister() {
  // The new register is released from its holder; GetObjectRegister then lists it as a child.
  return Create<TObjectRegister>().release();
}

TObjectRegister* TBlockRegister::GetObjectRegister(char type) {
  if (TObjectRegister* existing = FindObjectRegister(type)) return existing;
  TObjectRegister* reg = NewObjectRegister();
  reg->SetName(QString(QChar::fromLatin1(type)));
  AddElement(reg);
  return reg;
}

bool TBlockRegister::RegisterAs(char type, TElement* element) {
  // The block's rectangle grows only when the type register accepted the element.
  if (!GetObjectRegister(type)->RegisterObject(element)) return false;
  UpdateRect(element);
  return true;
}

bool TBlockRegister::RegisterObject(TElement* element) {
  auto* ge = dynamic_cast<TGeometryElement*>(element);
  if (ge == nullptr) return false;
  // A null geometry gives ' ' and is filed under 'X', together with classes of no known shape.
  const char type = ObjectTypeOfGeometry(ge->GetGeometry());
  return RegisterAs(type == ' ' ? 'X' : type, ge);
}

bool TBlockRegister::RegisterLogicObject(TElement* element) {
  auto* ge = dynamic_cast<TGeometryElement*>(element);
  if (ge == nullptr) return false;
  const char type = LogicObjectTypeOfGeometry(ge->GetGeometry());
  return RegisterAs(type == ' ' ? 'X' : type, ge);
}

TGeometryElement* TBlockRegister::GetObject(char type, int32_t number) {
  TObjectRegister* reg = FindObjectRegister(type);
  return reg ? reg->GetObject(number) : nullptr;
}

void TBlockRegister::RemoveObject(char type, int32_t number) {
  if (TObjectRegister* reg = FindObjectRegister(type)) reg->RemoveObject(number);
}

// ---- TObjectRegister ------------------------------------------------------------

bool TObjectRegister::RegisterObject(TElement* element) {
  auto* ge = dynamic_cast<TGeometryElement*>(element);
  if (ge == nullptr) return false;
  // The number is the element's SpaceID; it is checked here and again in SetObject.
  const int32_t number = ge->GetSpaceID();
  if (!IsValidObjectNumber(number)) return false;
  return SetObject(number, ge);
}

bool TObjectRegister::SetObject(int32_t number, TElement* element) {
  // Slot 0 is never an object's, and a number beyond the range would make
  // the register append owners without limit.
  if (element == nullptr || !IsValidObjectNumber(number)) return false;
  TObjectOwner* owner = nullptr;
  // Example: with slots 0 to 2 and number 5, the loop appends owners for 3, 4 and 5, and owner is
  // the last one made, at 5; slots 3 and 4 stay empty owners.
  if (number < ElementsCount()) {
    owner = dynamic_cast<TObjectOwner*>(Get(number));
    if (owner == nullptr) {
      // A slot holding something else (a damaged model): it becomes an owner.
      owner = CreateObjectOwner();
      FreeElementIndex(number);
      InsertElement(number, owner);
    }
  } else {
    while (ElementsCount() <= number) {
      owner = CreateObjectOwner();
      AddElement(owner);
    }
  }
  // An element already listed is not added twice, and elements already at this number stay ahead
  // of it, so the first listed element keeps its place.
  if (owner->IndexOf(element) < 0) owner->AddElement(element);
  UpdateRect(element);
  return true;
}

TGeometryElement* TObjectRegister::GetObject(int32_t number) {
  // Slot 0 and numbers past the end give null, as does an owner whose first item is no geometry
  // element.
  if (number < 1 || number >= ElementsCount()) return nullptr;
  auto* owner = dynamic_cast<TObjectOwner*>(Get(number));
  return owner ? dynamic_cast<TGeometryElement*>(owner->GetFirstObject()) : nullptr;
}

void TObjectRegister::RemoveObject(int32_t number) {
  if (number < 1 || number >= ElementsCount()) return;
  // Only the owner's items are freed; the slot stays, so later objects keep their numbers.
  if (auto* owner = dynamic_cast<TObjectOwner*>(Get(number))) owner->FreeAll();
}

TObjectOwner* TObjectRegister::CreateObjectOwner() {
  return Create<TObjectOwner>().release();
}

TBlockRegister* TObjectRegister::GetBlockRegister() {
  return dynamic_cast<TBlockRegister*>(FindOwnerClass(TBlockRegister::staticClass()));
}

QString TObjectRegister::GetBlockName() {
  return StoredNameOf(GetBlockRegister());
}

TDatasetElement* TObjectRegister::GetDBF() {
  return FDBF.get();
}

void TObjectRegister::SetDBF(Owned<TDatasetElement> table) {
  FDBF = std::move(table);
}

void TObjectRegister::BeforeDestruction() {
  FDBF.reset();
  TRectEntity::BeforeDestruction();
}

// ---- TObjectOwner ---------------------------------------------------------------

TElement* TObjectOwner::GetFirstObject() {
  return ElementsCount() > 0 ? Get(0) : nullptr;
}

QString TObjectOwner::GetPropertyStringByName(const QString& name) {
  // The owner's own text wins; an empty answer falls through to its first object, so the owner
  // shows that object's attributes.
  QString own = TOwnerEntity::GetPropertyStringByName(name);
  if (!own.isEmpty()) return own;
  TElement* first = GetFirstObject();
  return first ? first->GetPropertyStringByName(name) : own;
}

void TObjectOwner::HandleMessage(TVelmoMessage& message, bool& handled) {
  TOwnerEntity::HandleMessage(message, handled);
  // Only a divide message the base left unhandled is taken; the new piece joins this owner, so it
  // shares the original's number and stays behind the original's first place.
  if (handled || message.FMessage != tm_DivideGeometry) return;
  auto* piece = dynamic_cast<TGeometryElement*>(message.FData.get());
  if (piece == nullptr) return;
  if (IndexOf(piece) < 0) AddElement(piece);
  handled = true;
}

// ---- TRegisteredGeometryElement -------------------------------------------------

TObjectOwner* TRegisteredGeometryElement::GetObjectOwner() {
  return dynamic_cast<TObjectOwner*>(FindOwnerClass(TObjectOwner::staticClass()));
}

TObjectRegister* TRegisteredGeometryElement::GetObjectRegister() {
  TObjectOwner* owner = GetObjectOwner();
  return owner
             ? dynamic_cast<TObjectRegister*>(owner->FindOwnerClass(TObjectRegister::staticClass()))
             : nullptr;
}

TBlockRegister* TRegisteredGeometryElement::GetBlockRegister() {
  TObjectRegister* reg = GetObjectRegister();
  return reg ? reg->GetBlockRegister() : nullptr;
}

QString TRegisteredGeometryElement::GetBlockName() {
  TObjectRegister* reg = GetObjectRegister();
  return reg ? reg->GetBlockName() : QString();
}

int32_t TRegisteredGeometryElement::GetOrigNo() {
  TObjectOwner* owner = GetObjectOwner();
  TObjectRegister* reg = GetObjectRegister();
  // The original number is the owner's slot in the register; -1 unless both are found.
  return owner && reg ? reg->IndexOf(owner) : -1;
}

TGeometryElement* TRegisteredGeometryElement::GetOrigElement() {
  TObjectOwner* owner = GetObjectOwner();
  // An element alone in its owner is its own original; otherwise the owner's first item is,
  // falling back to this one when that is no geometry element.
  if (owner == nullptr || owner->ElementsCount() <= 1) return this;
  auto* first = dynamic_cast<TGeometryElement*>(owner->GetFirstObject());
  return first ? first : this;
}

Owned<TRegisteredGeometryElement> TRegisteredGeometryElement::CreateDuplicate() {
  // The copy is of this element's own class; a result of any other kind is destroyed and null is
  // answered.
  VObject* made = classInfo().create();
  auto* copy = dynamic_cast<TRegisteredGeometryElement*>(made);
  if (copy == nullptr) {
    DestroyElement(dynamic_cast<TElement*>(made));
    return nullptr;
  }
  Owned<TRegisteredGeometryElement> result(copy);
  const ClassInfo& cls = classInfo();
  // Only properties declared past TPropertyGeometryElement's are copied, each through its text
  // form, and only those that can be both read and written.
  for (int i = TPropertyGeometryElement::staticClass().propertyCount(); i < cls.propertyCount();
       ++i) {
    const PropertyInfo& p = cls.properties[static_cast<size_t>(i)];
    if (!p.hasGetter() || !p.hasSetter()) continue;
    // References would be shared between the two elements, methods are no
    // attributes.
    if (p.kind == TypeKind::tkClass || p.kind == TypeKind::tkMethod) continue;
    SetPropByString(copy, p, FillWithData(this, p));
  }
  return result;
}

bool TRegisteredGeometryElement::HasOwnOrDynamic(const QString& name) {
  // A property declared by the class counts, as does a dynamic one by that name.
  if (classInfo().propertyIndex(name) >= 0) return true;
  TProperties* properties = GetProperties();
  return properties != nullptr && properties->HasPropertyByName(name);
}

QString TRegisteredGeometryElement::OwnOrDynamicText(const QString& name) {
  return TPropertyGeometryElement::GetPropertyStringByName(name);
}

bool TRegisteredGeometryElement::HasPropertyByName(const QString& name) {
  if (TPropertyGeometryElement::HasPropertyByName(name)) return true;
  // Table fields count as properties only for a registered element.
  return IsRegistered() && HasDBFItem(name);
}

QString TRegisteredGeometryElement::GetPropertyStringByName(const QString& name) {
  QString text = OwnOrDynamicText(name);
  // Example: a registered element whose own text for a name is empty reads the table field when
  // the field exists and the record can be set; otherwise the empty text is answered.
  if (!text.isEmpty() || !IsRegistered()) return text;
  if (HasDBFItem(name) && SetDBFRecord()) return GetDBFFieldAsString(name);
  return text;
}

void TRegisteredGeometryElement::SetPropertyStringByName(const QString& name,
                                                         const QString& value) {
  // Own or dynamic properties take the write first; a name found neither there nor among the table
  // fields is dropped without notice.
  if (HasOwnOrDynamic(name)) {
    TPropertyGeometryElement::SetPropertyStringByName(name, value);
  } else if (IsRegistered() && HasDBFItem(name)) {
    WriteDBFField(name, value);
  }
}

// The typed forms are the text forms converted, as an element's are; the
// text forms above decide where the value lives.
double TRegisteredGeometryElement::GetPropertyFloatByName(const QString& name) {
  return StrToExtended(GetPropertyStringByName(name));
}
void TRegisteredGeometryElement::SetPropertyFloatByName(const QString& name, double value) {
  SetPropertyStringByName(name, formatFloat(value));
}
int32_t TRegisteredGeometryElement::GetPropertyLongIntByName(const QString& name) {
  // Text that gives no number, or one outside 32 bits such as "3000000000", reads as 0.
  const std::optional<int64_t> value = parseLeadingInt64(GetPropertyStringByName(name));
  return value && *value >= INT32_MIN && *value <= INT32_MAX ? static_cast<int32_t>(*value) : 0;
}
void TRegisteredGeometryElement::SetPropertyLongIntByName(const QString& name, int32_t value) {
  SetPropertyStringByName(name, QString::number(value));
}
int64_t TRegisteredGeometryElement::GetPropertyIntByName(const QString& name) {
  // Text that gives no number reads as 0.
  return parseLeadingInt64(GetPropertyStringByName(name)).value_or(0);
}
void TRegisteredGeometryElement::SetPropertyIntByName(const QString& name, int64_t value) {
  SetPropertyStringByName(name, QString::number(value));
}
bool TRegisteredGeometryElement::GetPropertyBooleanByName(const QString& name) {
  return StrToBool(GetPropertyStringByName(name));
}
void TRegisteredGeometryElement::SetPropertyBooleanByName(const QString& name, bool value) {
  SetPropertyStringByName(name, BoolToStr(value));
}

// ---- TRegisterObjectSelector ----------------------------------------------------

namespace {

// The first register in the tree, breadth first (each entity visited once).
TRegister* FindFirstRegister(TElement* root) {
  // The seen set keeps an element reached by two paths from being visited, or searched below,
  // twice.
  std::deque<TElement*> queue{root};
  std::unordered_set<const TElement*> seen;
  while (!queue.empty()) {
    TElement* e = queue.front();
    queue.pop_front();
    if (e == nullptr || !seen.insert(e).second) continue;
    // The root itself is never answered, even when it is a register.
    if (e != root) {
      if (auto* reg = dynamic_cast<TRegister*>(e)) return reg;
    }
    if (auto* entity = dynamic_cast<TEntity*>(e)) {
      for (TElement* child : entity->Elements()) queue.push_back(child);
    }
  }
  return nullptr;
}

}  // namespace

void TRegisterObjectSelector::DoIt() {
  TElement* found = nullptr;
  TWorld* world = World();
  TRegister* reg = world ? FindFirstRegister(world->GetObjectModel()) : nullptr;
  TBlockRegister* block = reg ? reg->GetBlockRegister(FBlockName) : nullptr;
  // Only the first character of ObjectType counts and it must be below 128 to become a type
  // letter; otherwise, or when the world, register or block is missing, the output is null.
  if (block != nullptr && !FObjectType.isEmpty() && FObjectType.at(0).unicode() < 128) {
    found = block->GetObject(static_cast<char>(FObjectType.at(0).unicode()), FObjectNo);
  }
  SetOutput(found);
}

// ---- class tables ---------------------------------------------------------------

VELMO_DEFINE_CLASS(TRegister, "E_Regist", b) {}

VELMO_DEFINE_CLASS(TBlockRegister, "E_Regist", b) {}

VELMO_DEFINE_CLASS(TObjectRegister, "E_Regist", b) {
  b.prop("BlockName", &TObjectRegister::GetBlockName, nullptr).never();
}

VELMO_DEFINE_CLASS(TObjectOwner, "E_Regist", b) {}

VELMO_DEFINE_CLASS(TRegisteredGeometryElement, "E_Regist", b) {
  using R = TRegisteredGeometryElement;
  // FDone is published as "IsDone" with default 0.
  b.prop("IsDone", &R::FDone, &R::FDone).def(0);
}

VELMO_DEFINE_CLASS(TRegisterObjectSelector, "E_Regist", b) {
  using S = TRegisterObjectSelector;
  b.prop("BlockName", &S::FBlockName, &S::FBlockName)
      .prop("ObjectType", &S::FObjectType, &S::FObjectType)
      .prop("ObjectNo", &S::FObjectNo, &S::FObjectNo);
}

}  // namespace velmo
