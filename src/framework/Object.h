#pragma once
// The root of every object whose published properties can be read and written
// by name, and the per-class metadata that makes that possible.
//
// Each class declares its published properties once, in a static table built
// by ClassBuilder (inherited properties first, then its own in declaration
// order). Property access by name, the text conversions and the model-file
// saver and loader all work from that table only.

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace velmo {

class VObject;
class ClassInfo;

// What a weak reference holds: the object until its destruction ends.
// Shared by the object and every weak reference to it, and given back by
// the last of them, so reading a reference needs neither a lock nor a
// table. The number under which text refers to the object lives here too
// (0 until asked for).
struct LifeBlock {
  std::atomic<VObject*> object{nullptr};
  std::atomic<uint32_t> holders{0};  // the object itself, and each reference
  uint32_t index = 0;                // its place among the blocks
  std::atomic<uint64_t> handle{0};   // written under the live-object table's lock

  void hold() { holders.fetch_add(1, std::memory_order_relaxed); }
  void release();
};

template <class T>
class ClassBuilder;

// Type kinds of published properties; the numeric codes are persisted in
// model files.
enum class TypeKind : uint8_t {
  tkUnknown = 0,
  tkInteger = 1,
  tkChar = 2,
  tkEnumeration = 3,
  tkFloat = 4,
  tkString = 5,
  tkSet = 6,
  tkClass = 7,
  tkMethod = 8,
  tkWChar = 9,
  tkLString = 10,
  tkWString = 11,
  tkVariant = 12,
  tkArray = 13,
  tkRecord = 14,
  tkInterface = 15,
  tkInt64 = 16,
  tkDynArray = 17,
  tkUString = 18,
  tkClassRef = 19,
  tkPointer = 20,
  tkProcedure = 21,
  tkMRecord = 22,
};
inline constexpr int kTypeKindCount = 23;

QString typeKindName(TypeKind kind);
QString typeKindName(int code);    // "?" for codes outside the table
bool isStringKind(TypeKind kind);  // tkString, tkLString, tkUString

// An enumeration's value names in ordinal order (also the element type of a
// set property).
struct EnumType {
  QString name;
  std::vector<QString> values;
  // Ordinal of a name compared case-insensitively, -1 when there is none.
  int ordinalOf(const QString& text) const;
};

const EnumType& booleanEnum();   // False, True
const EnumType& typeKindEnum();  // tkUnknown … tkMRecord

// A bound method value. Methods are meaningful only inside one process; they
// are copied between instances but never written or read as text.
struct MethodValue {
  std::shared_ptr<const void> function;  // type-erased std::function copy
  bool operator==(const MethodValue&) const = default;
};

// One value moved between an instance and the outside: integers, ordinals and
// sets as int64, floats as double, texts (also characters) as QString,
// object references as VObject*, methods as MethodValue.
using PropValue = std::variant<std::monostate, int64_t, double, QString, VObject*, MethodValue>;

// Raised by a property setter that cannot take a value (for example an object
// of the wrong class). Callers of the by-name accessors catch it.
class PropertyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class StoredRule : uint8_t { Never, Always, Predicate };

// The class an object property refers to. It may be named by the function
// that yields the class's table, resolved on first use: a class whose
// properties refer to itself, or two classes referring to each other, can
// then build their tables without initialising each other recursively.
class ClassRef {
 public:
  using Resolver = const ClassInfo& (*)();
  ClassRef() = default;
  ClassRef(std::nullptr_t) {}                       // NOLINT(google-explicit-constructor)
  ClassRef(const ClassInfo* cls) : direct_(cls) {}  // NOLINT(google-explicit-constructor)
  explicit ClassRef(Resolver resolve) : resolve_(resolve) {}
  const ClassInfo* get() const;
  operator const ClassInfo*() const { return get(); }  // NOLINT(google-explicit-constructor)
  const ClassInfo* operator->() const { return get(); }

 private:
  const ClassInfo* direct_ = nullptr;
  Resolver resolve_ = nullptr;
};

struct PropertyInfo {
  QString name;
  TypeKind kind = TypeKind::tkUnknown;
  const EnumType* enumType = nullptr;  // tkEnumeration, tkSet
  ClassRef propClass;                  // tkClass: the referenced class
  ClassRef declaringClass;             // the class whose table declared it
  bool ownsValue = false;  // tkClass: the instance owns the element (an owned or shared field)
  std::function<PropValue(VObject&)> get;               // empty: write-only
  std::function<void(VObject&, const PropValue&)> set;  // empty: read-only
  // Typed paths beside get and set for a float or integer property (empty
  // for any other): a model file's reader and writer move millions of plain
  // numbers, and these spare them a PropValue each. They behave as get and
  // set do with a double or an int64_t.
  std::function<double(VObject&)> getReal;
  std::function<void(VObject&, double)> setReal;
  std::function<int64_t(VObject&)> getInteger;
  std::function<void(VObject&, int64_t)> setInteger;
  StoredRule stored = StoredRule::Always;
  std::function<bool(VObject&)> storedWhen;  // for StoredRule::Predicate
  int index = 0;
  int64_t defaultValue = 0;  // informational only

  bool hasGetter() const { return static_cast<bool>(get); }
  bool hasSetter() const { return static_cast<bool>(set); }
  // The class-level flag: false exactly when the rule is the constant false.
  bool storedAtClassLevel() const { return stored != StoredRule::Never; }
  bool isStoredFor(VObject& instance) const;
};

inline const ClassInfo* ClassRef::get() const {
  if (direct_ != nullptr) return direct_;
  return resolve_ != nullptr ? &resolve_() : nullptr;
}

// Per-class metadata: the class reference of the framework. Creating through
// it runs the class's own constructor.
class ClassInfo {
 public:
  using Factory = VObject* (*)();

  QString name;
  const ClassInfo* parent = nullptr;
  QString unitName;
  size_t instanceSize = 0;
  size_t instanceAlignment = alignof(std::max_align_t);
  Factory factory = nullptr;  // null for abstract classes
  // The same, built in memory of instanceSize bytes the caller provides,
  // aligned to instanceAlignment (at most 16); null where factory is.
  VObject* (*construct)(void* memory) = nullptr;
  const std::type_info* cppType = nullptr;  // the C++ class the table was built for
  std::vector<PropertyInfo> properties;
  // Indexes of the stored, readable and writable object properties: the
  // references a file of an instance holds and walks follow.
  std::vector<int> storedReferences;

  // True for the class itself. Asked by every checked property access.
  bool inheritsFrom(const ClassInfo& base) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
      if (c == &base) return true;
    }
    return false;
  }
  bool isElementClass() const;
  int propertyCount() const { return static_cast<int>(properties.size()); }
  // First property whose name equals `name` after ASCII upper-casing; -1.
  int propertyIndex(QStringView propertyName) const;
  const PropertyInfo* property(QStringView propertyName) const;
  // A new instance, or null for an abstract class.
  VObject* create() const { return factory ? factory() : nullptr; }
};

// Every published object derives from VObject.
class VObject {
 public:
  VObject() = default;
  VObject(const VObject&) = delete;
  VObject& operator=(const VObject&) = delete;
  virtual ~VObject();

  using VelmoSelf = VObject;
  static const ClassInfo& staticClass();
  virtual const ClassInfo& classInfo() const { return staticClass(); }
  QString className() const { return classInfo().name; }
  bool isInstanceOf(const ClassInfo& cls) const { return classInfo().inheritsFrom(cls); }

  // The number under which this object is known to the live-object table.
  // Object references are written as text with this number; text is only ever
  // turned back into an object through the table, never read as an address.
  uint64_t liveHandle() const;

  // The block that outlives this object for the weak references to it,
  // with one more holder for the caller's new reference; made on first use,
  // so objects nobody refers to (vertices) never get one.
  LifeBlock* heldLifeBlock() const;

  // How many bits of the object's first word number its life block: as many
  // objects at once may be referred to weakly or by handle.
  static constexpr int kLifeIndexBits = 24;

 protected:
  // The word's top byte, free for a small field of a subclass (a vertex's
  // coordinate-system tag) that would otherwise cost eight bytes of padding
  // in every instance. Writing it leaves the life block's number alone.
  uint8_t spareByte() const {
    return static_cast<uint8_t>(life_.load(std::memory_order_relaxed) >> kLifeIndexBits);
  }
  void setSpareByte(uint8_t value);

 private:
  static constexpr uint32_t kLifeIndexMask = (uint32_t{1} << kLifeIndexBits) - 1;
  static LifeBlock* BlockOf(const VObject* object);

  // The block's place (0 for none) below the spare byte: four bytes that
  // share the padding with the first fields of an element, where a pointer
  // would add eight to every vertex of a model.
  mutable std::atomic<uint32_t> life_{0};
};

// Whether the object's class table was built for its own C++ class. A class
// derived without a declaration of its own reports its parent's table, and
// would be saved and read back as the parent.
bool HasOwnDeclaration(const VObject& object);

// A downcast by the class tables. The object's table and its ancestors are
// compared by address: a few loads, where dynamic_cast compares type names
// at every step of a deep hierarchy (the area and line walks cast every
// vertex they pass). A target without a declaration of its own has no table
// of its own, so it, and any cast that is not a downcast, goes to
// dynamic_cast.
template <class T, class From>
T* ClassCast(From* object) {
  using Target = std::remove_cv_t<T>;
  using Source = std::remove_cv_t<From>;
  if constexpr (requires { typename Target::VelmoSelf; } && std::is_base_of_v<Source, Target> &&
                std::is_base_of_v<VObject, Source>) {
    if constexpr (std::is_same_v<typename Target::VelmoSelf, Target>) {
      if (object == nullptr) return nullptr;
      const ClassInfo* target = &Target::staticClass();
      for (const ClassInfo* c = &object->classInfo(); c != nullptr; c = c->parent) {
        if (c == target) return static_cast<T*>(object);
      }
      return nullptr;
    } else {
      return dynamic_cast<T*>(object);
    }
  } else {
    return dynamic_cast<T*>(object);
  }
}

// The live-object table.
VObject* resolveLiveHandle(uint64_t handle);

// A reference that reads as null once its object is destroyed.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T* object) { reset(object); }  // NOLINT(google-explicit-constructor)
  WeakRef(const WeakRef& other) : block_(other.block_) {
    if (block_ != nullptr) block_->hold();
  }
  WeakRef(WeakRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  WeakRef& operator=(const WeakRef& other) {
    if (this != &other) {
      if (other.block_ != nullptr) other.block_->hold();
      drop();
      block_ = other.block_;
    }
    return *this;
  }
  WeakRef& operator=(WeakRef&& other) noexcept {
    if (this != &other) {
      drop();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  WeakRef& operator=(T* object) {
    reset(object);
    return *this;
  }
  ~WeakRef() { drop(); }

  void reset(T* object = nullptr) {
    LifeBlock* block = object != nullptr ? object->heldLifeBlock() : nullptr;
    drop();
    block_ = block;
  }
  // The class check keeps the answer null while the object's own part of a
  // derived destructor is already gone, as for any cast.
  T* get() const {
    if (block_ == nullptr) return nullptr;
    return ClassCast<T>(block_->object.load(std::memory_order_acquire));
  }
  T* operator->() const { return get(); }
  operator T*() const { return get(); }  // NOLINT(google-explicit-constructor)
  // Set to an object that has been destroyed since (a reference that was
  // never set, or set to null, is not expired).
  bool expired() const { return block_ != nullptr && get() == nullptr; }
  // Set to this very object, told without a cast.
  bool refersTo(const T* object) const {
    return object != nullptr && block_ != nullptr &&
           block_->object.load(std::memory_order_acquire) == object;
  }

 private:
  void drop() {
    if (block_ != nullptr) std::exchange(block_, nullptr)->release();
  }
  LifeBlock* block_ = nullptr;
};

// The declaration of a published class, first in its body: the published
// name is the class's own name and its table inherits the parent's. The
// table itself is defined once in the source with VELMO_DEFINE_CLASS, which
// checks at compile time that the class derives from the parent and carries
// this declaration itself.
#define VELMO_CLASS(Class, Parent)                                  \
 public:                                                            \
  using VelmoSelf = Class;                                          \
  using VelmoParent = Parent;                                       \
  static constexpr const char* kVelmoClassName = #Class;            \
  static const ::velmo::ClassInfo& staticClass();                   \
  const ::velmo::ClassInfo& classInfo() const override {            \
    return staticClass();                                           \
  }                                                                 \
  static void velmoDescribe(::velmo::ClassBuilder<Class>& builder); \
                                                                    \
 private:

}  // namespace velmo
