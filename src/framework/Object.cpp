#include "framework/Object.h"

#include <mutex>
#include <unordered_map>

namespace velmo {

// ---- type kinds and enumerations ------------------------------------------

namespace {
const char* const kTypeKindNames[kTypeKindCount] = {
    "tkUnknown", "tkInteger",  "tkChar",    "tkEnumeration", "tkFloat",   "tkString",
    "tkSet",     "tkClass",    "tkMethod",  "tkWChar",       "tkLString", "tkWString",
    "tkVariant", "tkArray",    "tkRecord",  "tkInterface",   "tkInt64",   "tkDynArray",
    "tkUString", "tkClassRef", "tkPointer", "tkProcedure",   "tkMRecord"};
}  // namespace

QString typeKindName(TypeKind kind) {
  return typeKindName(static_cast<int>(kind));
}

QString typeKindName(int code) {
  if (code < 0 || code >= kTypeKindCount) return QStringLiteral("?");
  return QString::fromLatin1(kTypeKindNames[code]);
}

bool isStringKind(TypeKind kind) {
  return kind == TypeKind::tkString || kind == TypeKind::tkLString || kind == TypeKind::tkUString;
}

int EnumType::ordinalOf(const QString& text) const {
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].compare(text, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

const EnumType& booleanEnum() {
  static const EnumType type{QStringLiteral("Boolean"),
                             {QStringLiteral("False"), QStringLiteral("True")}};
  return type;
}

const EnumType& typeKindEnum() {
  static const EnumType type = [] {
    EnumType t{QStringLiteral("TTypeKind"), {}};
    for (int i = 0; i < kTypeKindCount; ++i) t.values.push_back(typeKindName(i));
    return t;
  }();
  return type;
}

// ---- properties and classes -----------------------------------------------

bool PropertyInfo::isStoredFor(VObject& instance) const {
  switch (stored) {
    case StoredRule::Never:
      return false;
    case StoredRule::Always:
      return true;
    case StoredRule::Predicate:
      return storedWhen ? storedWhen(instance) : true;
  }
  return true;
}

bool ClassInfo::inheritsFrom(const ClassInfo& base) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
    if (c == &base) return true;
  }
  return false;
}

namespace {
bool asciiEqualsIgnoreCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

int ClassInfo::propertyIndex(QStringView propertyName) const {
  for (size_t i = 0; i < properties.size(); ++i) {
    if (asciiEqualsIgnoreCase(properties[i].name, propertyName)) return static_cast<int>(i);
  }
  return -1;
}

const PropertyInfo* ClassInfo::property(QStringView propertyName) const {
  const int i = propertyIndex(propertyName);
  return i < 0 ? nullptr : &properties[static_cast<size_t>(i)];
}

// ---- VObject and the live-object table ------------------------------------

namespace {
struct LiveTable {
  std::mutex mutex;
  std::unordered_map<uint64_t, VObject*> objects;
  // The other way round: an object keeps one bit for "has a handle", not
  // the handle, since most objects (vertices) never get one.
  std::unordered_map<const VObject*, uint64_t> handles;
  uint64_t next = 1;
};

LiveTable& liveTable() {
  static LiveTable table;
  return table;
}
}  // namespace

const ClassInfo& VObject::staticClass() {
  static const ClassInfo info = [] {
    ClassInfo c;
    c.name = QStringLiteral("TPersistent");
    c.unitName = QStringLiteral("Classes");
    c.instanceSize = sizeof(VObject);
    return c;
  }();
  return info;
}

bool ClassInfo::isElementClass() const {
  for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
    if (c->name == u"TElement" && c->parent == &VObject::staticClass()) return true;
  }
  return false;
}

bool HasOwnDeclaration(const VObject& object) {
  const std::type_info* declared = object.classInfo().cppType;
  return declared == nullptr || *declared == typeid(object);
}

VObject::~VObject() {
  if (hasHandle_.load(std::memory_order_acquire)) {
    auto& table = liveTable();
    std::lock_guard lock(table.mutex);
    auto it = table.handles.find(this);
    if (it != table.handles.end()) {
      table.objects.erase(it->second);
      table.handles.erase(it);
    }
  }
}

uint64_t VObject::liveHandle() const {
  auto& table = liveTable();
  std::lock_guard lock(table.mutex);
  if (hasHandle_.load(std::memory_order_relaxed)) {
    auto it = table.handles.find(this);
    if (it != table.handles.end()) return it->second;
  }
  const uint64_t handle = table.next++;
  table.objects.emplace(handle, const_cast<VObject*>(this));
  table.handles.emplace(this, handle);
  hasHandle_.store(true, std::memory_order_release);
  return handle;
}

VObject* resolveLiveHandle(uint64_t handle) {
  if (handle == 0) return nullptr;
  auto& table = liveTable();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second;
}

}  // namespace velmo
