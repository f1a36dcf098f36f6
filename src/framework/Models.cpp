/*
 * Builds and queries model trees kept as element hierarchies. Each model stores its parts (links,
 * properties, elements, images, tools, items) in named child containers, found by case-insensitive
 * name and created on first write. Property and element models find their live instance through
 * their owners, and model links copy a property value or attach an object between two such
 * instances. Inheritance models hold classes as a tree in which each item sits below its nearest
 * ancestor class; an entity edits that tree through an actual-item reference and an error code.
 * Memory figures come from /proc files, and the class tables publish all of this as properties.
 */
#include "framework/Models.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Locale.h"
#include "framework/ValueLists.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace velmo {

namespace {

// Takes the first child that is a T and matches name ignoring case; a same-named child of another
// type is passed over, and findOrCreateChild would then add a second child of that name.
template <class T>
T* findChild(TEntity* entity, const QString& name) {
  for (TElement* child : entity->Elements()) {
    auto* typed = dynamic_cast<T*>(child);
    if (typed && child->GetName().compare(name, Qt::CaseInsensitive) == 0) return typed;
  }
  return nullptr;
}

// Get* accessors use this and always return a container, adding it on first use. Find* accessors
// may return null, so read-only checks such as GetNo* create nothing.
template <class T>
T* findOrCreateChild(TEntity* entity, const QString& name) {
  if (T* found = findChild<T>(entity, name)) return found;
  auto childOwned = Create<T>();
  auto* child = childOwned.get();
  child->SetName(name);
  entity->AddElement(std::move(childOwned));
  return child;
}

// An absent container and an empty one answer alike, so GetNo* gives the same result before and
// after the container first exists.
bool emptyOrMissing(TEntity* entity) {
  return entity == nullptr || entity->NoElements();
}

// Only the last child is inspected: if it is not a T, the result is null even when earlier
// children are.
template <class T>
T* lastChild(TEntity* entity) {
  if (emptyOrMissing(entity)) return nullptr;
  return dynamic_cast<T*>(entity->Elements().back());
}

// Container names; because the look-up ignores case, a child named "links" also matches.
const QString kLinks = QStringLiteral("LINKS");
const QString kProperties = QStringLiteral("PROPERTIES");
const QString kElements = QStringLiteral("ELEMENTS");
const QString kImages = QStringLiteral("IMAGES");
const QString kTools = QStringLiteral("TOOLS");
const QString kItems = QStringLiteral("ITEMS");

}  // namespace

// ---- TPropertyModel ----------------------------------------------------------

TOwnerEntity* TPropertyModel::GetLinks() {
  return findOrCreateChild<TOwnerEntity>(this, kLinks);
}
TOwnerEntity* TPropertyModel::FindLinks() {
  return findChild<TOwnerEntity>(this, kLinks);
}
bool TPropertyModel::GetNoLinks() {
  return emptyOrMissing(FindLinks());
}

void TPropertyModel::SetNewSourceLink(TElement* element) {
  // A null element adds nothing, so no empty link is created.
  if (element == nullptr) return;
  auto linkOwned = Create<TSourceModelLink>();
  auto* link = linkOwned.get();
  GetLinks()->AddElement(std::move(linkOwned));
  link->LinkTo(element);
}

void TPropertyModel::SetNewDestinationLink(TElement* element) {
  if (element == nullptr) return;
  auto linkOwned = Create<TDestinationModelLink>();
  auto* link = linkOwned.get();
  GetLinks()->AddElement(std::move(linkOwned));
  link->LinkTo(element);
}

// Non-link children are skipped. A model without a links container is left without one.
void TPropertyModel::LinkAll() {
  TOwnerEntity* links = FindLinks();
  if (links == nullptr) return;
  for (int i = 0; i < links->ElementsCount(); ++i) {
    if (auto* link = dynamic_cast<TModelLink*>(links->Get(i))) link->Link();
  }
}

// The first owner that lies inside an element model decides; that model's instance is returned, or
// null if no owner has one.
TElement* TPropertyModel::GetInstance() {
  for (int i = 0; i < GetOwnersCount(); ++i) {
    TEntity* owner = GetOwnerEntity(i);
    if (owner == nullptr) continue;
    if (auto* model =
            dynamic_cast<TElementModel*>(owner->FindClassInOwners(TElementModel::staticClass()))) {
      return model->GetInstance();
    }
  }
  return nullptr;
}

// ---- TModelProperties --------------------------------------------------------

TPropertyModel* TModelProperties::FindOrCreatePropertyModel(const QString& name) {
  return findOrCreateChild<TPropertyModel>(this, name);
}

QString TModelProperties::GetPropertyStringByName(const QString& name) {
  // Returns the property model's live-object number as text, not its FValue; the model is created
  // if it is absent.
  return QString::number(FindOrCreatePropertyModel(name)->liveHandle());
}

void TModelProperties::SetPropertyStringByName(const QString& name, const QString& value) {
  // Names that differ only in case reach the same property model.
  FindOrCreatePropertyModel(name)->FValue = value;
}

// ---- TElementModel -----------------------------------------------------------

TModelProperties* TElementModel::GetModelProperties() {
  return findOrCreateChild<TModelProperties>(this, kProperties);
}
TModelProperties* TElementModel::FindModelProperties() {
  return findChild<TModelProperties>(this, kProperties);
}
TOwnerEntity* TElementModel::GetModelElements() {
  return findOrCreateChild<TOwnerEntity>(this, kElements);
}
TOwnerEntity* TElementModel::FindModelElements() {
  return findChild<TOwnerEntity>(this, kElements);
}
TStringListElement* TElementModel::GetImages() {
  return findOrCreateChild<TStringListElement>(this, kImages);
}
TStringListElement* TElementModel::FindImages() {
  return findChild<TStringListElement>(this, kImages);
}
bool TElementModel::GetNoModelProperties() {
  return emptyOrMissing(FindModelProperties());
}
bool TElementModel::GetNoModelElements() {
  return emptyOrMissing(FindModelElements());
}
bool TElementModel::GetNoImages() {
  return emptyOrMissing(FindImages());
}

TPropertyModel* TElementModel::GetLastPropertyModel() {
  return lastChild<TPropertyModel>(FindModelProperties());
}

void TElementModel::SetNewPropertyName(const QString& name) {
  // Appends a new property model even when one of that name already exists, unlike
  // FindOrCreatePropertyModel.
  GetModelProperties()->AddElement(Create<TPropertyModel>(name));
}

void TElementModel::SetNewElementName(const QString& name) {
  GetModelElements()->AddElement(Create<TElementModel>(name));
}

void TElementModel::SetNewImage(const QString& name) {
  GetImages()->AddString(name);
}

// The instance is the first owner whose name matches this model's name (locale-aware, ignoring
// case) and whose class name matches FElementClassName ignoring case.
TElement* TElementModel::GetInstance() {
  const QString name = GetName();
  for (int i = 0; i < GetOwnersCount(); ++i) {
    TEntity* owner = GetOwnerEntity(i);
    if (owner == nullptr) continue;
    if (localeCompareText(owner->GetName(), name) == 0 &&
        owner->className().compare(FElementClassName, Qt::CaseInsensitive) == 0) {
      return owner;
    }
  }
  return nullptr;
}

// ---- TToolModel --------------------------------------------------------------

TOwnerEntity* TToolModel::GetModelTools() {
  return findOrCreateChild<TOwnerEntity>(this, kTools);
}
TOwnerEntity* TToolModel::FindModelTools() {
  return findChild<TOwnerEntity>(this, kTools);
}
bool TToolModel::GetNoModelTools() {
  return emptyOrMissing(FindModelTools());
}
TToolModel* TToolModel::GetLastToolModel() {
  return lastChild<TToolModel>(FindModelTools());
}

void TToolModel::SetNewToolName(const QString& name) {
  GetModelTools()->AddElement(Create<TToolModel>(name));
}

// ---- links -------------------------------------------------------------------

TElement* TModelLink::LinkedElement() {
  // The linked element is the first child, the one LinkTo puts there; a link with no children
  // yields null.
  return NoElements() ? nullptr : Elements().front();
}

TPropertyModel* TModelLink::OwningModel() {
  for (int i = 0; i < GetOwnersCount(); ++i) {
    TEntity* owner = GetOwnerEntity(i);
    if (owner == nullptr) continue;
    if (auto* model = dynamic_cast<TPropertyModel*>(
            owner->FindClassInOwners(TPropertyModel::staticClass()))) {
      return model;
    }
  }
  return nullptr;
}

void TModelLink::Link() {}

void TModelLink::LinkTo(TElement* element) {
  // Emptying first makes relinking replace the target instead of adding a second one.
  FreeAll();
  AddElement(element);
}

// Each end must be a property model (exactly that class) or an element model (any subclass). A
// property-model source supplies its named property read from the source instance; an
// element-model source supplies the instance's live-object number. A property-model destination
// receives the value as a string property; an entity instance of an element-model destination
// adopts the source instance as a child instead.
void TModelLink::Connect(TElement* source, TElement* destination) {
  if (source == nullptr || destination == nullptr) return;
  auto isPropertyModel = [](TElement* e) {
    return &e->classInfo() == &TPropertyModel::staticClass();
  };
  auto isModel = [&](TElement* e) {
    return isPropertyModel(e) || e->isInstanceOf(TElementModel::staticClass());
  };
  if (!isModel(source) || !isModel(destination)) return;
  auto* s = static_cast<TPropertyModel*>(source);
  auto* d = static_cast<TPropertyModel*>(destination);
  TElement* sourceInstance = s->GetInstance();
  TElement* destinationInstance = d->GetInstance();
  if (sourceInstance == nullptr || destinationInstance == nullptr) return;
  // An object reference travels as its live-object number.
  const QString value = isPropertyModel(s) ? sourceInstance->GetPropertyStringByName(s->GetName())
                                           : QString::number(sourceInstance->liveHandle());
  if (isPropertyModel(d)) {
    destinationInstance->SetPropertyStringByName(d->GetName(), value);
  } else if (auto* entity = dynamic_cast<TEntity*>(destinationInstance)) {
    // Keeps an instance from becoming its own child or appearing twice in the same entity.
    if (entity != sourceInstance && entity->IndexOf(sourceInstance) < 0) {
      entity->AddElement(sourceInstance);
    }
  }
}

void TSourceModelLink::Link() {
  // A source link feeds from the linked element into the owning model; a destination link (below)
  // runs the other way.
  Connect(LinkedElement(), OwningModel());
}
void TDestinationModelLink::Link() {
  Connect(OwningModel(), LinkedElement());
}

// ---- inheritance models ------------------------------------------------------

void TInheritanceModel::SetClass(TElementClass cls) {
  // The model takes the class's name, so name look-ups match the class; a null class keeps the old
  // name.
  FClass = cls;
  if (cls != nullptr) SetName(cls->name);
}

QString TInheritanceModel::GetClassName() const {
  return FClass ? FClass->name : QString();
}

void TInheritanceModel::SetClassName(const QString& name) {
  SetClass(GetVelmoClass(name));
}

TModelItems* TInheritanceModel::GetItems() {
  return findOrCreateChild<TModelItems>(this, kItems);
}
TModelItems* TInheritanceModel::FindItems() {
  return findChild<TModelItems>(this, kItems);
}

TInheritanceModel* TInheritanceModel::GetItem(int index) {
  TModelItems* items = FindItems();
  // A missing container or an out-of-range index gives null instead of failing.
  if (items == nullptr || index < 0 || index >= items->ElementsCount()) return nullptr;
  return dynamic_cast<TInheritanceModel*>(items->Get(index));
}

int TInheritanceModel::ItemsCount() {
  TModelItems* items = FindItems();
  return items ? items->ElementsCount() : 0;
}

void TInheritanceModel::AddItem(TInheritanceModel* item) {
  GetItems()->AddElement(item);
}

bool TInheritanceModel::GetNoItems() {
  return emptyOrMissing(FindItems());
}

bool TInheritanceModel::ItsMyClass(TElementClass cls) const {
  // A classless model accepts every class, which lets a classless root take any item.
  if (FClass == nullptr) return true;
  return cls != nullptr && cls->inheritsFrom(*FClass);
}

// Descends to the deepest item whose class accepts cls. Each level recurses into the first
// accepting item: with an item for A holding an item for B (a subclass of A), asking for a
// subclass of B returns B's item. A classless node with no accepting item returns null.
TInheritanceModel* TInheritanceModel::GetItemForClass(TElementClass cls) {
  if (cls != FClass) {
    if (TModelItems* items = FindItems()) {
      for (int i = 0; i < items->ElementsCount(); ++i) {
        auto* item = dynamic_cast<TInheritanceModel*>(items->Get(i));
        if (item && item->ItsMyClass(cls)) return item->GetItemForClass(cls);
      }
    }
  }
  return FClass ? this : nullptr;
}

TInheritanceModel* TInheritanceModel::GetItemForClassName(const QString& name) {
  TElementClass cls = GetVelmoClass(name);
  return cls ? GetItemForClass(cls) : nullptr;
}

// Keeps the tree ordered by inheritance: existing items whose class descends from item's class
// move under item, and an existing ancestor of item receives the insertion recursively. The list
// is walked from the end because entries are removed while walking; the extra bound check covers
// removals made by the recursive call.
void TInheritanceModel::SetNextItem(TInheritanceModel* item) {
  if (item == nullptr || item == this) return;
  TElementClass itemClass = item->GetClass();
  if (TModelItems* items = FindItems()) {
    for (int i = items->ElementsCount() - 1; i >= 0; --i) {
      if (i >= items->ElementsCount()) continue;
      auto* existing = dynamic_cast<TInheritanceModel*>(items->Get(i));
      if (existing == nullptr || existing == item) continue;
      TElementClass existingClass = existing->GetClass();
      if (existingClass == nullptr || itemClass == nullptr) continue;
      if (existingClass->inheritsFrom(*itemClass)) {
        // The existing item is a descendant: it moves below the new one.
        WeakRef<TInheritanceModel> keep(existing);
        items->RemoveElement(existing);
        if (keep.get() != nullptr) item->AddItem(existing);
      } else if (itemClass->inheritsFrom(*existingClass)) {
        existing->SetNextItem(item);
      }
    }
  }
  // If a recursive call already placed item lower in the tree it has an owner; otherwise it
  // becomes a direct item here.
  if (item->NoOwners()) AddItem(item);
}

// ---- TInheritanceModelEntity -------------------------------------------------

QString TInheritanceModelEntity::GetItemClassName() const {
  return FItemClass->name;
}

void TInheritanceModelEntity::SetItemClassName(const QString& name) {
  SetItemClass(GetVelmoClass(name));
}

void TInheritanceModelEntity::SetItemClass(TElementClass cls) {
  // Only a class that has a factory and derives from TInheritanceModel is taken; anything else,
  // null included, falls back to TInheritanceModel.
  FItemClass = cls && cls->factory && cls->inheritsFrom(TInheritanceModel::staticClass())
                   ? cls
                   : &TInheritanceModel::staticClass();
}

// On success, creates an FItemClass item for the named class, inserts it by SetNextItem and makes
// it the actual item. An empty name leaves no actual item and FError 0; an unknown name sets
// FError to 2.
void TInheritanceModelEntity::SetNewClassName(const QString& name) {
  FActualItem.reset();
  FError = 0;
  if (name.isEmpty()) return;
  TElementClass cls = GetVelmoClass(name);
  if (cls == nullptr) {
    FError = 2;
    return;
  }
  auto* item = dynamic_cast<TInheritanceModel*>(FItemClass->create());
  if (item == nullptr) return;
  item->SetClass(cls);
  FActualItem = item;
  SetNextItem(item);
}

void TInheritanceModelEntity::SetFindClassName(const QString& name) {
  TElementClass cls = GetVelmoClass(name);
  if (cls == nullptr) {
    FError = 2;
    FActualItem.reset();
    return;
  }
  // FError becomes 1 when no item covers the class, else 0; a known class reaching a classed root
  // can return the entity itself.
  TInheritanceModel* item = GetItemForClass(cls);
  FActualItem = item;
  FError = item ? 0 : 1;
}

void TInheritanceModelEntity::FreeActualItem() {
  TInheritanceModel* item = FActualItem.get();
  FActualItem.reset();
  // Its subtree goes with it; it leaves every list that holds it.
  if (item != nullptr && item != this) DestroyElement(item);
}

// The old item goes with its whole subtree and a fresh item for name is inserted, so the old
// item's descendants are not carried over. Without an actual item only FError 3 is set.
void TInheritanceModelEntity::SetActualClassName(const QString& name) {
  if (FActualItem.get() == nullptr) {
    FError = 3;
    return;
  }
  FreeActualItem();
  SetNewClassName(name);
}

void TInheritanceModelEntity::SetDeleteAI() {
  FreeActualItem();
  FError = 3;
}

QString TInheritanceModelEntity::GetActualClassName() {
  if (TInheritanceModel* item = FActualItem.get()) return item->GetClassName();
  // Without an actual item, FError becomes 3 and the text NIL is returned.
  FError = 3;
  return QStringLiteral("NIL");
}

// ---- system register ---------------------------------------------------------

TOwnerEntity* TRegisterClassModel::GetPropertyModels() {
  return findOrCreateChild<TOwnerEntity>(this, QStringLiteral("PROPERTY MODELS"));
}

TOwnerEntity* TRegisterClassModel::GetShell() {
  return findOrCreateChild<TOwnerEntity>(this, QStringLiteral("SHELL"));
}

TRegisterClassModels::TRegisterClassModels() {
  // Register entities create TRegisterClassModel items instead of plain inheritance models.
  SetItemClass(&TRegisterClassModel::staticClass());
}

TStringListElement* TSystemRegister::GetImages() {
  return findOrCreateChild<TStringListElement>(this, kImages);
}

TStringListElement* TSystemRegister::GetCursors() {
  return findOrCreateChild<TStringListElement>(this, QStringLiteral("CURSORS"));
}

TRegisterClassModels* TSystemRegister::GetClassModels() {
  return findOrCreateChild<TRegisterClassModels>(this, QStringLiteral("CLASS MODELS"));
}

// ---- TMemoryElement ----------------------------------------------------------

namespace {

// "Key:   1234 kB" lines of a /proc file, in KiB; absent keys read 0.
struct ProcFigures {
  explicit ProcFigures(const char* path) {
    QFile file(QString::fromLatin1(path));
    // A file that cannot be opened leaves text empty, so every value then reads 0.
    if (!file.open(QIODevice::ReadOnly)) return;
    // The files are a few kilobytes; bound the read anyway.
    text = QString::fromLatin1(file.read(64 * 1024));
  }
  // Only the first line starting with key directly followed by ':' is used: "MemTotal:  8000 kB"
  // yields 8000, dropping the unit after the blank. A mere prefix such as "Mem" fails the ':'
  // check, and an unparsable number yields 0.
  uint64_t value(QStringView key) const {
    for (QStringView line : QStringView(text).split(u'\n')) {
      if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != u':') continue;
      QStringView rest = line.mid(key.size() + 1).trimmed();
      const qsizetype blank = rest.indexOf(u' ');
      if (blank >= 0) rest = rest.left(blank);
      bool ok = false;
      const qulonglong v = rest.toULongLong(&ok);
      return ok ? v : 0;
    }
    return 0;
  }
  QString text;
};

uint32_t saturate(uint64_t v) {
  // Figures above the 32-bit range read as its maximum instead of wrapping.
  return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// Values stay in KiB as the files give them. MemFree stands in when MemAvailable is absent, and
// available is capped at total so the load stays within 0...100: total 8000 and available 2000
// give (6000 * 100) / 8000 = 75. Page-file figures add swap to physical memory; virtual figures
// are the commit limit and its unused part, 0 once commitment exceeds the limit.
TMemoryElement::Figures TMemoryElement::Read() {
  const ProcFigures mem("/proc/meminfo");
  const ProcFigures self("/proc/self/status");
  const uint64_t total = mem.value(u"MemTotal");
  uint64_t avail = mem.value(u"MemAvailable");
  if (avail == 0) avail = mem.value(u"MemFree");
  avail = std::min(avail, total);
  const uint64_t swapTotal = mem.value(u"SwapTotal");
  const uint64_t swapFree = std::min(mem.value(u"SwapFree"), swapTotal);
  const uint64_t commitLimit = mem.value(u"CommitLimit");
  const uint64_t committed = mem.value(u"Committed_AS");
  Figures f;
  // The allocated figure is this process's resident set (VmRSS).
  f.alocatedMemory = saturate(self.value(u"VmRSS"));
  f.availMemory = saturate(avail);
  f.memoryLoad = total > 0 ? static_cast<uint32_t>((total - avail) * 100 / total) : 0;
  f.totalPhys = saturate(total);
  f.availPhys = saturate(avail);
  f.totalPageFile = saturate(total + swapTotal);
  f.availPageFile = saturate(avail + swapFree);
  f.totalVirtual = saturate(commitLimit);
  f.availVirtual = saturate(commitLimit > committed ? commitLimit - committed : 0);
  return f;
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TPropertyModel, "Worlds", b) {
  b.prop("Alias", &TPropertyModel::FAlias, &TPropertyModel::FAlias)
      .prop("Value", &TPropertyModel::FValue, &TPropertyModel::FValue)
      .prop("LinkOnly", &TPropertyModel::FLinkOnly, &TPropertyModel::FLinkOnly)
      .prop("NewSourceLink", nullptr, &TPropertyModel::SetNewSourceLink)
      .never()
      .prop("NewDestinationLink", nullptr, &TPropertyModel::SetNewDestinationLink)
      .never();
}

VELMO_DEFINE_CLASS(TModelProperties, "Worlds", b) {}

// Each write to a New* property appends a property model, an element model or an image; the Last*
// and No* properties are read-only and create no containers.
VELMO_DEFINE_CLASS(TElementModel, "Worlds", b) {
  b.prop("ElementClassName", &TElementModel::FElementClassName, &TElementModel::FElementClassName)
      .prop("AttachToPropertyName", &TElementModel::FAttachToPropertyName,
            &TElementModel::FAttachToPropertyName)
      .prop("Comment", &TElementModel::FComment, &TElementModel::FComment)
      .prop("ImageIndex", &TElementModel::FImageIndex, &TElementModel::FImageIndex)
      .prop("NewPropertyName", nullptr, &TElementModel::SetNewPropertyName)
      .never()
      .prop("NewElementName", nullptr, &TElementModel::SetNewElementName)
      .never()
      .prop("NewImage", nullptr, &TElementModel::SetNewImage)
      .never()
      .prop("LastPropertyModel", &TElementModel::GetLastPropertyModel, nullptr)
      .never()
      .prop("NoModelProperties", &TElementModel::GetNoModelProperties, nullptr)
      .never()
      .prop("NoModelElements", &TElementModel::GetNoModelElements, nullptr)
      .never()
      .prop("NoImages", &TElementModel::GetNoImages, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TToolModel, "Worlds", b) {
  // Reading ModelTools or writing NewToolName creates the TOOLS container when it is absent;
  // LastTool and NoModelTools do not.
  b.prop("DynamicTool", &TToolModel::FDynamicTool, &TToolModel::FDynamicTool)
      .prop("ShortCut", &TToolModel::FShortCut, &TToolModel::FShortCut)
      .prop("NewToolName", nullptr, &TToolModel::SetNewToolName)
      .never()
      .prop("LastTool", &TToolModel::GetLastToolModel, nullptr)
      .never()
      .prop("NoModelTools", &TToolModel::GetNoModelTools, nullptr)
      .never()
      .prop("ModelTools", &TToolModel::GetModelTools, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TModelLink, "Worlds", b) {}

VELMO_DEFINE_CLASS(TSourceModelLink, "Worlds", b) {}

VELMO_DEFINE_CLASS(TDestinationModelLink, "Worlds", b) {}

VELMO_DEFINE_CLASS(TModelItems, "Worlds", b) {}

VELMO_DEFINE_CLASS(TInheritanceModel, "Worlds", b) {}

VELMO_DEFINE_CLASS(TInheritanceModelEntity, "Worlds", b) {
  // ActualItem and Error are read-only and report the outcome of the last edit made through the
  // entity's Set* methods.
  b.prop("ItemClassName", &TInheritanceModelEntity::GetItemClassName,
         &TInheritanceModelEntity::SetItemClassName)
      .prop("ActualItem", &TInheritanceModelEntity::GetActualItem, nullptr)
      .never()
      .prop("Error", &TInheritanceModelEntity::GetError, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TRegisterClassModel, "Worlds", b) {
  b.prop("Alias", &TRegisterClassModel::FAlias, &TRegisterClassModel::FAlias)
      .prop("ImageIndex", &TRegisterClassModel::FImageIndex, &TRegisterClassModel::FImageIndex)
      .prop("ImageSelectedIndex", &TRegisterClassModel::FImageSelectedIndex,
            &TRegisterClassModel::FImageSelectedIndex)
      .prop("Editor", &TRegisterClassModel::FEditor, &TRegisterClassModel::FEditor)
      .prop("Interpret", &TRegisterClassModel::FInterpret, &TRegisterClassModel::FInterpret)
      .prop("SubClass", &TRegisterClassModel::FSubClass, &TRegisterClassModel::FSubClass);
}

VELMO_DEFINE_CLASS(TRegisterClassModels, "Worlds", b) {}

VELMO_DEFINE_CLASS(TSystemRegister, "Worlds", b) {}

VELMO_DEFINE_CLASS(TMemoryElement, "Worlds", b) {
  // Every property calls Read() afresh, so each read reopens both /proc files, and two properties
  // read in turn may describe different moments.
  b.prop(
       "AlocatedMemory", [](TMemoryElement&) { return Read().alocatedMemory; }, nullptr)
      .never()
      .prop(
          "AvailMemory", [](TMemoryElement&) { return Read().availMemory; }, nullptr)
      .never()
      .prop(
          "MemoryLoad", [](TMemoryElement&) { return Read().memoryLoad; }, nullptr)
      .never()
      .prop(
          "TotalPhys", [](TMemoryElement&) { return Read().totalPhys; }, nullptr)
      .never()
      .prop(
          "AvailPhys", [](TMemoryElement&) { return Read().availPhys; }, nullptr)
      .never()
      .prop(
          "TotalPageFile", [](TMemoryElement&) { return Read().totalPageFile; }, nullptr)
      .never()
      .prop(
          "AvailPageFile", [](TMemoryElement&) { return Read().availPageFile; }, nullptr)
      .never()
      .prop(
          "TotalVirtual", [](TMemoryElement&) { return Read().totalVirtual; }, nullptr)
      .never()
      .prop(
          "AvailVirtual", [](TMemoryElement&) { return Read().availVirtual; }, nullptr)
      .never();
}

}  // namespace velmo
