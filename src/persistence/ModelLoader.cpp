#include "persistence/ModelLoader.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Locale.h"
#include "framework/Message.h"
#include "framework/TextUtils.h"
#include "persistence/ElementRelease.h"
#include "persistence/OldFormat.h"
#include "persistence/StoredProperties.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace velmo {

namespace {

// The room a load plans for: records of sixteen bytes, well under the forty
// a vertex of a large unit takes; a file of smaller records grows the
// lists as it loads.
constexpr qsizetype kPlannedBytesPerElement = 16;

constexpr int32_t kInteger = static_cast<int32_t>(TypeKind::tkInteger);
constexpr int32_t kChar = static_cast<int32_t>(TypeKind::tkChar);
constexpr int32_t kEnumeration = static_cast<int32_t>(TypeKind::tkEnumeration);
constexpr int32_t kFloat = static_cast<int32_t>(TypeKind::tkFloat);
constexpr int32_t kString = static_cast<int32_t>(TypeKind::tkString);
constexpr int32_t kSet = static_cast<int32_t>(TypeKind::tkSet);
constexpr int32_t kClass = static_cast<int32_t>(TypeKind::tkClass);
constexpr int32_t kWChar = static_cast<int32_t>(TypeKind::tkWChar);
constexpr int32_t kLString = static_cast<int32_t>(TypeKind::tkLString);
constexpr int32_t kInt64 = static_cast<int32_t>(TypeKind::tkInt64);
constexpr int32_t kUString = static_cast<int32_t>(TypeKind::tkUString);

bool isOrdinalCode(int32_t kind) {
  return kind == kInteger || kind == kEnumeration || kind == kSet;
}
bool isCharCode(int32_t kind) {
  return kind == kChar || kind == kWChar;
}
bool isStringCode(int32_t kind) {
  return kind == kString || kind == kLString || kind == kUString;
}
// The string kinds a file stores (tkUString is stored as tkLString).
bool isStoredStringCode(int32_t kind) {
  return kind == kString || kind == kLString;
}

bool isPair(int32_t a, int32_t b, int32_t x, int32_t y) {
  return (a == x && b == y) || (a == y && b == x);
}

// Property names are ASCII identifiers: the exact ASCII comparison finds
// them; the locale's comparison covers whatever else a file may hold.
int propertyIndexByName(const ClassInfo& cls, const QString& name) {
  const int index = cls.propertyIndex(name);
  if (index >= 0) return index;
  for (int i = 0; i < cls.propertyCount(); ++i) {
    if (localeCompareText(cls.properties[static_cast<size_t>(i)].name, name) == 0) return i;
  }
  return -1;
}

// A whole text as the integer of a 32-bit property (signed, or unsigned for
// bit masks); 0 when it is not one.
int64_t integerFromText(const QString& text) {
  const auto value = parseInt64(text);
  if (!value || *value < INT32_MIN || *value > static_cast<int64_t>(UINT32_MAX)) return 0;
  return *value;
}

QString quoted(const QString& name) {
  return QStringLiteral("\"") + name + QStringLiteral("\"");
}

}  // namespace

// ---- TVelmoLoader ------------------------------------------------------------

TVelmoLoader::TVelmoLoader() = default;

TVelmoLoader::~TVelmoLoader() {
  // Neither list owns what it holds.
  if (containerView_) containerView_->Clear();
  if (replaced_) replaced_->Clear();
}

TElement* TVelmoLoader::Get_Container() {
  if (!loading_) return nullptr;
  if (!containerView_) containerView_ = Create<TQuickEntity>();
  containerView_->Clear();
  for (TElement* e : container_) containerView_->AddElement(e);
  return containerView_.get();
}

void TVelmoLoader::Protocol(const QString& text) {
  protocol_.append(text);
  PostTextMsg(8, text, nullptr);
}

void TVelmoLoader::BeginLoad(qsizetype bytes) {
  classes_.clear();
  container_.clear();
  offsets_.clear();
  depth_.clear();
  edgeless_.clear();
  // Grown element by element, these were copied over and over while a unit
  // of millions of vertices loaded. Room the file does not fill is address
  // space only: the system backs a page once it is written.
  const auto expected =
      static_cast<size_t>(std::max<qsizetype>(bytes, 0) / kPlannedBytesPerElement);
  container_.reserve(expected);
  offsets_.reserve(expected);
  depth_.reserve(expected);
  edgeless_.reserve(expected);
  assigned_.clear();
  unheld_.clear();
  protocol_.clear();
  inlineDepth_ = 0;
  mayCycle_ = false;
  reachedBack_ = false;
  loading_ = true;
  poolScope_.reset();
  pool_ = std::make_unique<ElementPool>();
  poolScope_.emplace(*pool_);
}

void TVelmoLoader::AbortLoad() {
  if (containerView_) containerView_->Clear();
  std::vector<TElement*> all(container_.rbegin(), container_.rend());
  container_.clear();
  offsets_.clear();
  depth_.clear();
  edgeless_.clear();
  assigned_.clear();
  classes_.clear();
  loading_ = false;
  poolScope_.reset();
  pool_.reset();
  ReleaseElements(all);
}

Owned<TElement> TVelmoLoader::FinishLoad(TElement* result) {
  if (containerView_) containerView_->Clear();
  loading_ = false;
  poolScope_.reset();
  pool_.reset();
  classes_.clear();
  depth_ = {};  // its room too: the model is all there is to keep now
  assigned_.clear();
  BulkVector<TElement*> created = std::move(container_);
  container_.clear();
  BulkVector<uint32_t> offsets = std::move(offsets_);
  offsets_.clear();
  // The depth of what records own was bounded while reading. A file whose
  // records took over elements still being read may also make elements own
  // each other, which nothing could ever free: look for such a cycle.
  if (mayCycle_) {
    const OwnershipDepth owned = CheckOwnershipDepth(result, kMaxNestingDepth, created.size());
    if (owned.cycleAt != nullptr || owned.tooDeepAt != nullptr) {
      TElement* at = owned.cycleAt != nullptr ? owned.cycleAt : owned.tooDeepAt;
      const auto found = std::find(created.begin(), created.end(), at);
      const qint64 offset = found == created.end()
                                ? -1
                                : qint64{offsets[static_cast<size_t>(found - created.begin())]};
      std::reverse(created.begin(), created.end());
      ReleaseElements(created);
      if (owned.cycleAt != nullptr) {
        throw ModelFileError(QStringLiteral("elements own each other through their properties"),
                             offset);
      }
      throw ModelFileError(
          QStringLiteral("elements nest deeper than %1 levels").arg(kMaxNestingDepth), offset);
    }
  }
  const BulkVector<uint8_t> edgeless = std::move(edgeless_);
  edgeless_.clear();
  KeptTree kept = KeepReachable(created, result, reachedBack_, edgeless);
  if (kept.cycleAt >= 0) {
    throw ModelFileError(QStringLiteral("child lists lead back to the element of this record"),
                         offsets[static_cast<size_t>(kept.cycleAt)]);
  }
  unheld_.clear();
  for (TElement* e : kept.unheld) unheld_.emplace_back(e);
  return std::move(kept.root);
}

std::vector<WeakRef<TElement>> TVelmoLoader::TakeUnheld() {
  return std::move(unheld_);
}

void TVelmoLoader::AddClassEntry(const QString& storedName, qint64 offset) {
  ClassEntry entry;
  const ClassInfo* cls = GetVelmoClass(storedName);
  if (cls == nullptr) {
    Protocol(storedName + QStringLiteral(" - Unknown class !"));
    // Elements of a class this program does not know load as plain named
    // entities, children and name included.
    entry.cls = &TOwnerEntity::staticClass();
    entry.name = storedName + QStringLiteral(" ?");
  } else {
    if (cls->inheritsFrom(TVelmoMessage::staticClass())) {
      // A message's Data is destroyed with it: a file must not decide that.
      throw ModelFileError(cls->name + QStringLiteral(" is a message, which a model file "
                                                      "cannot hold"),
                           offset);
    }
    entry.cls = cls;
    entry.name = cls->name;
  }
  entry.elementClass = entry.cls->isElementClass();
  entry.edgeless = LeadsNowhere(*entry.cls);
  classes_.push_back(std::move(entry));
}

void TVelmoLoader::AddPropertyMapping(const QString& name, int32_t storedKind) {
  ClassEntry& entry = classes_.back();
  PropertyMapping m;
  m.name = name;
  m.storedKind = storedKind;
  const int index = propertyIndexByName(*entry.cls, name);
  if (index < 0) {
    m.lost = true;
    Protocol(entry.name + QStringLiteral(" lost property: ") + name);
    entry.mappings.push_back(std::move(m));
    return;
  }
  const PropertyInfo& p = entry.cls->properties[static_cast<size_t>(index)];
  m.property = &p;
  const auto current = static_cast<int32_t>(p.kind);
  bool compatible = current == storedKind || isPair(current, storedKind, kInteger, kInt64) ||
                    isPair(current, storedKind, kChar, kWChar);
  bool throughText = false;
  if (!compatible) {
    if (isStringCode(current)) {
      if (isStoredStringCode(storedKind)) {
        compatible = true;
      } else if (storedKind != kClass) {
        throughText = true;
      }
    } else if (isStoredStringCode(storedKind) && current != kClass) {
      throughText = true;
    }
  }
  const QString prefix = entry.name + QStringLiteral(" property ") + quoted(name);
  if (!compatible && !throughText) {
    Protocol(prefix + QStringLiteral(" type error: ") + QString::number(storedKind));
    entry.mappings.push_back(std::move(m));
    return;
  }
  m.trueIndex = index;
  m.typeMishmash = throughText;
  // What AssignValue would do with a float or an integer of a float or
  // integer property: hand it to the setter as it is. Ordinals of
  // enumerations and sets are checked against their type there instead.
  const bool restored = p.storedAtClassLevel() && p.hasGetter() && p.hasSetter();
  if (restored && storedKind == kFloat && p.kind == TypeKind::tkFloat && p.setReal) {
    m.direct = PropertyMapping::Direct::Real;
  } else if (restored && storedKind == kInteger && p.kind == TypeKind::tkInteger && p.setInteger) {
    m.direct = PropertyMapping::Direct::Integer;
  }
  if (throughText) {
    Protocol(prefix + QStringLiteral(" type conv.: ") + typeKindName(storedKind) +
             QStringLiteral(" to ") + typeKindName(current));
  }
  if (p.storedAtClassLevel()) {
    if (storedKind == kClass && (p.propClass == nullptr || !p.propClass->isElementClass())) {
      Protocol(prefix + QStringLiteral(" is not Element!"));
    }
    if (!p.hasGetter() || !p.hasSetter()) {
      Protocol(prefix + QStringLiteral(" is Read or Write Only!"));
    }
  }
  entry.mappings.push_back(std::move(m));
}

TElement* TVelmoLoader::NewRecordElement(int classIndex, qint64 offset) {
  const ClassEntry& entry = ClassAt(classIndex);
  VObject* object = nullptr;
  try {
    object = entry.elementClass && pool_ ? pool_->Create(*entry.cls) : entry.cls->create();
  } catch (const std::exception& ex) {
    throw ModelFileError(
        entry.name + QStringLiteral(" cannot be created: ") + QString::fromUtf8(ex.what()), offset);
  }
  // Every class of an element class record derives from TElement (single
  // inheritance from VObject), so no run-time cast is needed.
  auto* element = entry.elementClass ? static_cast<TElement*>(object) : nullptr;
  if (element == nullptr) {
    delete object;
    throw ModelFileError(entry.name + QStringLiteral(" cannot be created"), offset);
  }
  try {
    container_.push_back(element);
  } catch (...) {
    DestroyElement(element);
    throw;
  }
  depth_.push_back(0);
  edgeless_.push_back(entry.edgeless ? 1 : 0);
  offsets_.push_back(
      static_cast<uint32_t>(std::clamp<qint64>(offset, 0, std::numeric_limits<uint32_t>::max())));
  return element;
}

void TVelmoLoader::CompleteRecord(qsizetype position, int32_t deepestChild, qint64 offset) {
  const int32_t depth = deepestChild + 1;
  if (depth > kMaxNestingDepth) {
    throw ModelFileError(
        QStringLiteral("elements nest deeper than %1 levels").arg(kMaxNestingDepth), offset);
  }
  static_assert(kMaxNestingDepth < std::numeric_limits<int16_t>::max());
  depth_[static_cast<size_t>(position)] = static_cast<int16_t>(depth);
}

void TVelmoLoader::AssignValue(TElement& element, const ClassEntry& entry,
                               const PropertyMapping& mapping, const LoadedValue& value) {
  if (mapping.trueIndex < 0 || mapping.property == nullptr) return;
  const PropertyInfo& p = *mapping.property;
  // Only what the class stores is restored: a file cannot set a property the
  // class keeps to itself (an ID, a tool's input).
  if (!p.storedAtClassLevel() || !p.hasGetter() || !p.hasSetter()) return;
  const int32_t stored = mapping.storedKind;
  const auto current = static_cast<int32_t>(p.kind);
  PropValue converted;
  if (!mapping.typeMishmash) {
    // Compatible kinds share their carrier, so the value goes in as it is.
    if (isOrdinalCode(stored)) {
      converted = int64_t{value.integer};
    } else if (isCharCode(stored)) {
      converted = QString(value.character);
    } else if (stored == kFloat) {
      converted = value.real;
    } else if (isStringCode(stored)) {
      converted = value.text;
    } else if (stored == kClass) {
      converted = static_cast<VObject*>(value.element);
    } else {
      return;
    }
  } else if (isOrdinalCode(stored)) {
    converted = QString::number(value.integer);
  } else if (isCharCode(stored)) {
    converted = value.character.isNull() ? QString() : QString(value.character);
  } else if (stored == kFloat) {
    converted = formatFloat(value.real);
  } else if (isStringCode(stored)) {
    if (isOrdinalCode(current)) {
      converted = integerFromText(value.text);
    } else if (isCharCode(current)) {
      converted = value.text.isEmpty() ? QStringLiteral("-") : value.text.left(1);
    } else if (current == kFloat) {
      converted = parseFloatTolerant(value.text).value_or(0.0);
    } else {
      return;
    }
  } else {
    return;
  }
  if ((p.kind == TypeKind::tkEnumeration || p.kind == TypeKind::tkSet) && p.enumType != nullptr) {
    if (const auto* ordinal = std::get_if<int64_t>(&converted)) {
      const auto count = static_cast<int64_t>(p.enumType->values.size());
      const bool valid = p.kind == TypeKind::tkEnumeration
                             ? *ordinal >= 0 && *ordinal < count
                             : *ordinal >= 0 && *ordinal <= UINT32_MAX &&
                                   (count >= 32 || (*ordinal >> count) == 0);
      if (!valid) {
        Protocol(entry.name + QStringLiteral(" property \"") + p.name +
                 QStringLiteral("\": value %1 is outside ").arg(*ordinal) + p.enumType->name);
        return;
      }
    }
  }
  TElement* former = nullptr;
  if (current == kClass) {
    try {
      const PropValue held = p.get(element);
      if (const auto* object = std::get_if<VObject*>(&held)) {
        former = dynamic_cast<TElement*>(*object);
      }
    } catch (...) {
    }
    if (former != nullptr && assigned_.contains(former)) {
      if (!replaced_) replaced_ = Create<TQuickEntity>();
      replaced_->AddElement(former);
    } else {
      former = nullptr;
    }
    if (const auto* object = std::get_if<VObject*>(&converted)) {
      if (auto* e = dynamic_cast<TElement*>(*object)) assigned_.insert(e);
    }
  }
  struct Release {
    TQuickEntity* list;
    TElement* former;
    ~Release() {
      if (former != nullptr) list->RemoveElement(former);
    }
  } release{replaced_.get(), former};
  try {
    p.set(element, converted);
  } catch (...) {
    SetError(entry, mapping);
  }
}

void TVelmoLoader::SetError(const ClassEntry& entry, const PropertyMapping& mapping) {
  Protocol(QStringLiteral("Loader Property Set Error: ") + entry.name + QStringLiteral(" ") +
           mapping.name);
}

bool TVelmoLoader::Adopted(TElement& element, const PropertyMapping& mapping,
                           const TElement& value) {
  if (value.IsMyOwner(element.AsEntity())) return true;
  const PropertyInfo* p = mapping.property;
  if (p == nullptr || !p->ownsValue || !p->hasGetter()) return false;
  try {
    const PropValue held = p->get(element);
    const auto* object = std::get_if<VObject*>(&held);
    return object != nullptr && *object == &value;
  } catch (...) {
    return false;
  }
}

// ---- TStreamLoader -----------------------------------------------------------

Owned<TElement> TStreamLoader::LoadFromBytes(QByteArrayView data, const QString& sourceName) {
  sourceName_ = sourceName;
  if (data.size() >= 4 && data.first(4) == kOldModelMagic) {
    auto old = Create<TLoader>();
    old->SetFileName(sourceName);
    old->SetNoProgress(GetNoProgress());
    return old->LoadFromBytes(data, sourceName);
  }
  if (data.size() < 4 || data.first(4) != kModelMagic) {
    throw ModelFileError(sourceName + QStringLiteral(" ... neznámý typ souboru"), 0);
  }

  ValueReader reader(data);
  reader.readRaw(4);
  progress_ = !GetNoProgress();
  lastReported_ = 0;
  if (progress_) {
    StartProgress(QStringLiteral("Načítání modelu ze souboru ") + sourceName, 0,
                  static_cast<int>(std::min<qsizetype>(data.size(), INT32_MAX)));
  }
  BeginLoad(data.size());
  try {
    for (int i = 0; i < 3; ++i) reader.readString();  // producer, version, comment
    TElement* beforeLast = nullptr;
    TElement* last = ReadRecordList(reader, &beforeLast);
    // A file may close with an end marker after its root.
    TElement* result =
        last != nullptr && last->isInstanceOf(TYouShallNotPass::staticClass()) ? beforeLast : last;
    auto root = FinishLoad(result);
    EndProgress();
    return root;
  } catch (const StreamReadError& error) {
    AbortLoad();
    EndProgress();
    throw ModelFileError(QString::fromUtf8(error.detail()), error.offset());
  } catch (const ModelFileError&) {
    AbortLoad();
    EndProgress();
    throw;
  } catch (const std::exception& error) {
    AbortLoad();
    EndProgress();
    throw ModelFileError(QString::fromUtf8(error.what()), reader.position());
  }
}

Owned<TElement> TStreamLoader::LoadFromFile(ModelFileBytes& bytes, const QString& sourceName) {
  passing_ = &bytes;
  try {
    Owned<TElement> root = LoadFromBytes(bytes.view(), sourceName);
    passing_ = nullptr;
    return root;
  } catch (...) {
    passing_ = nullptr;
    throw;
  }
}

TElement* TStreamLoader::ReadRecordList(ValueReader& reader, TElement** beforeLast,
                                        qsizetype* lastPosition) {
  reader.readListStart();
  TElement* last = nullptr;
  TElement* previous = nullptr;
  while (!reader.peekListEnd()) {
    const qint64 start = reader.position();
    const int32_t marker = reader.readInteger();
    if (marker == kClassRecordMarker) {
      ReadClassRecord(reader, start);
      continue;
    }
    if (marker < 0 || marker >= ClassCount()) {
      throw ModelFileError(
          QStringLiteral("class number %1 has no class record before it").arg(marker), start);
    }
    TElement* element = NewRecordElement(marker, start);
    const qsizetype position = ContainerSize() - 1;
    reader.readInteger();  // the element number: its position in the file says the same
    const int32_t deepestOwned = ReadProperties(reader, *element, marker);
    ReadChildren(reader, *element, position, start, deepestOwned);
    previous = last;
    last = element;
    if (lastPosition != nullptr) *lastPosition = position;
    if (passing_ != nullptr) passing_->Passed(start);
    ReportProgress(reader);
  }
  reader.readListEnd();
  if (beforeLast != nullptr) *beforeLast = previous;
  return last;
}

void TStreamLoader::ReadClassRecord(ValueReader& reader, qint64 start) {
  const QString name = reader.readString();
  reader.readInteger();  // the class number: entries are numbered by their order
  AddClassEntry(name, start);
  reader.readListStart();
  while (!reader.peekListEnd()) {
    const QString property = reader.readString();
    int32_t kind = reader.readInteger();
    if (kind == kChar) kind = kWChar;
    AddPropertyMapping(property, kind);
  }
  reader.readListEnd();
}

int32_t TStreamLoader::ReadProperties(ValueReader& reader, TElement& element, int32_t classIndex) {
  int32_t deepestOwned = 0;
  reader.readListStart();
  while (!reader.peekListEnd()) {
    const qint64 start = reader.position();
    const int32_t index = reader.readInteger();
    const ClassEntry& entry = ClassAt(classIndex);
    if (index < 0 || static_cast<size_t>(index) >= entry.mappings.size()) {
      throw ModelFileError(QStringLiteral("property number %1 is not in the class record of %2")
                               .arg(index)
                               .arg(entry.name),
                           start);
    }
    const PropertyMapping& mapping = entry.mappings[static_cast<size_t>(index)];
    if (DirectNumber(reader, element, entry, mapping)) continue;
    LoadedValue value;
    qsizetype position = -1;
    const int32_t kind = mapping.storedKind;
    if (isOrdinalCode(kind)) {
      value.integer = reader.readInteger();
    } else if (isCharCode(kind)) {
      value.character = reader.readChar();
    } else if (kind == kFloat) {
      value.real = reader.readFloat();
    } else if (isStringCode(kind)) {
      value.text = reader.readString();
    } else if (kind == kClass) {
      value.element = ReadReference(reader, entry, mapping, start, &position);
    } else {
      throw ModelFileError(QStringLiteral("property %1 of %2 is stored as %3, which has no value "
                                          "in a model file")
                               .arg(mapping.name, entry.name, typeKindName(kind)),
                           start);
    }
    AssignValue(element, entry, mapping, value);
    // Any setter may put what it is given into a child list.
    if (value.element != nullptr && position >= 0 && DepthAt(position) == 0) reachedBack_ = true;
    // A setter that adopts what it is given (an area its holes) makes the
    // element an owner the child lists do not show: it counts for depth.
    if (value.element != nullptr && position >= 0 && Adopted(element, mapping, *value.element)) {
      const int32_t depth = DepthAt(position);
      if (depth == 0) mayCycle_ = true;
      deepestOwned = std::max(deepestOwned, depth);
    }
  }
  reader.readListEnd();
  return deepestOwned;
}

bool TStreamLoader::DirectNumber(ValueReader& reader, TElement& element, const ClassEntry& entry,
                                 const PropertyMapping& mapping) {
  if (mapping.direct == PropertyMapping::Direct::No) return false;
  const PropertyInfo& p = *mapping.property;
  if (mapping.direct == PropertyMapping::Direct::Real) {
    const double value = reader.readFloat();
    try {
      p.setReal(element, value);
    } catch (...) {
      SetError(entry, mapping);
    }
  } else {
    const int32_t value = reader.readInteger();
    try {
      p.setInteger(element, value);
    } catch (...) {
      SetError(entry, mapping);
    }
  }
  return true;
}

TElement* TStreamLoader::ReadReference(ValueReader& reader, const ClassEntry& entry,
                                       const PropertyMapping& mapping, qint64 start,
                                       qsizetype* position) {
  const int32_t reference = reader.readInteger();
  if (reference == kNullReference) return nullptr;
  if (reference == kInlineReference) {
    if (inlineDepth_ >= kMaxInlineDepth) {
      throw ModelFileError(QStringLiteral("elements written in place nest deeper than %1 levels")
                               .arg(kMaxInlineDepth),
                           start);
    }
    ++inlineDepth_;
    TElement* element = ReadRecordList(reader, nullptr, position);
    --inlineDepth_;
    if (element == nullptr) {
      throw ModelFileError(QStringLiteral("an element written in place holds no element record"),
                           start);
    }
    element->FID = -1;
    return element;
  }
  if (reference >= 0 && reference < ContainerSize()) {
    *position = reference;
    return ContainerAt(reference);
  }
  Protocol(QStringLiteral("Loader Error: ") + entry.name + QStringLiteral(" ClassProperty ") +
           mapping.name);
  return nullptr;
}

void TStreamLoader::ReadChildren(ValueReader& reader, TElement& element, qsizetype position,
                                 qint64 start, int32_t deepestOwned) {
  const int32_t flag = reader.readInteger();
  int32_t deepest = deepestOwned;
  if (flag != 0) {
    // The whole list first: a child list grown one by one keeps a quarter
    // more room than it holds, which a model of millions of vertices pays
    // for in every line. What the list holds was read before it, so nothing
    // the file says changes while it is read.
    reader.readListStart();
    std::vector<int32_t>& numbers = childNumbers_;
    numbers.clear();
    while (!reader.peekListEnd()) {
      const qint64 at = reader.position();
      const int32_t number = reader.readInteger();
      // Older savers wrote -1 for a child also written in place; it never
      // named an element.
      if (number < 0) continue;
      if (number >= ContainerSize()) {
        throw ModelFileError(
            QStringLiteral("child number %1 refers to no element read before it").arg(number), at);
      }
      numbers.push_back(number);
    }
    reader.readListEnd();
    // An element that is no entity (any more) keeps no children.
    if (auto* entity = element.AsEntity()) {
      // No more than the elements read so far: a hostile list of repeats
      // grows as it is added, not up front.
      if (!entity->HasList()) {
        entity->ReserveElements(static_cast<int>(
            std::min<qsizetype>({static_cast<qsizetype>(numbers.size()), ContainerSize(),
                                 std::numeric_limits<int>::max()})));
      }
      for (const int32_t number : numbers) {
        try {
          entity->AddElement(ContainerAt(number));
        } catch (const std::exception&) {
          continue;
        }
        const int32_t depth = DepthAt(number);
        if (depth == 0) mayCycle_ = reachedBack_ = true;  // a record still being read
        deepest = std::max(deepest, depth);
      }
    }
  }
  CompleteRecord(position, deepest, start);
}

void TStreamLoader::ReportProgress(const ValueReader& reader) {
  if (!progress_) return;
  const qint64 position = reader.position();
  if (position <= lastReported_ || position % 200 != 0) return;
  lastReported_ = position;
  SetProgress(static_cast<int>(std::min<qint64>(position, INT32_MAX)));
  SetProgressText(QStringLiteral("%1 bytů z celkových %2").arg(position).arg(reader.size()));
}

// ---- TLoad -------------------------------------------------------------------

void TLoad::DoIt() {
  TTool::DoIt();
  SetOutput(nullptr);
  if (FFileName.isEmpty()) {
    throw ModelFileError(QStringLiteral("Chybné jméno souboru : ") + FFileName +
                         QStringLiteral(" !"));
  }
  ModelFileBytes bytes(FFileName);
  SetOutput(LoadFromFile(bytes, FFileName).release());
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TVelmoLoader, "T_loader", b) {
  b.prop("_Container", &TVelmoLoader::Get_Container, nullptr).never();
}

VELMO_DEFINE_CLASS(TStreamLoader, "T_loader", b) {}

VELMO_DEFINE_CLASS(TLoad, "T_loader", b) {
  b.prop("FileName", &TLoad::GetFileName, &TLoad::SetFileName);
}

}  // namespace velmo
