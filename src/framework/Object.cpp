/*
 * Holds the type-kind names, enumeration lookups and property lookup by name, together with the
 * life blocks behind weak references and live handles. An object gets a block from the pool
 * through BlockOf on the first heldLifeBlock or liveHandle call, and its number sits in the low 24
 * bits of the object's life_ word. liveHandle also enters the object in the live-object table. The
 * destructor removes that entry, nulls the block's object and drops the object's own hold. The
 * last holder's release puts the block's index on the pool's free list for reuse.
 */
#include "framework/Object.h"

#include "framework/ClassBuilder.h"

#include <array>
#include <bit>
#include <mutex>
#include <new>
#include <unordered_map>

namespace velmo {

// ---- type kinds and enumerations ------------------------------------------

namespace {
// Indexed by numeric TypeKind code, so the order must follow the enum's values exactly.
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
  // For example, code 23 or -1 gives "?".
  if (code < 0 || code >= kTypeKindCount) return QStringLiteral("?");
  return QString::fromLatin1(kTypeKindNames[code]);
}

bool isStringKind(TypeKind kind) {
  return kind == TypeKind::tkString || kind == TypeKind::tkLString || kind == TypeKind::tkUString;
}

int EnumType::ordinalOf(const QString& text) const {
  for (size_t i = 0; i < values.size(); ++i) {
    // Linear scan; the first case-insensitive match wins.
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
  // Filled from the code table, so each ordinal equals its TypeKind code.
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
      // A Predicate rule with no function set counts as stored.
      return storedWhen ? storedWhen(instance) : true;
  }
  // Reached only for a value outside the three enumerators.
  return true;
}

namespace {
bool asciiEqualsIgnoreCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    // Only ASCII letters are folded (a at 0x61 becomes A at 0x41); any other character must match
    // exactly.
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

int ClassInfo::propertyIndex(QStringView propertyName) const {
  // Duplicate names after folding leave every later entry unreachable by name.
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
// The numbers text uses for objects. Weak references never come here.
struct LiveTable {
  std::mutex mutex;
  std::unordered_map<uint64_t, VObject*> objects;
  // Starts at 1, so 0 is never issued and can mean "no handle".
  uint64_t next = 1;
};

LiveTable& liveTable() {
  static LiveTable table;
  return table;
}

// Every life block, found by its place in O(1) without a lock: chunk k
// holds 1024 << k blocks and, once made, never moves, so a block's address
// is good for as long as anyone holds it. Blocks given back are used again.
class LifePool {
 public:
  LifeBlock* at(uint32_t index) const {
    // Index 1 is the first block: n = 1024, bit_width 11, chunk 0, offset 0. Index 1025 gives n =
    // 2048, bit_width 12, chunk 1, offset 0, so chunk 1 covers indexes 1025 to 3072.
    const uint64_t n = uint64_t{index} - 1 + kFirst;
    const int k = std::bit_width(n) - kFirstBits - 1;
    return chunks_[k].load(std::memory_order_acquire) + (n - (kFirst << k));
  }

  // A block for the object, with the object as its one holder; the caller
  // holds the pool's lock.
  LifeBlock* makeLocked(VObject* object) {
    uint32_t index = 0;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      // All 2^24 - 1 indexes are taken and none were given back.
      if (next_ > kLastIndex) throw std::bad_alloc();
      index = next_++;
      const uint64_t n = uint64_t{index} - 1 + kFirst;
      const int k = std::bit_width(n) - kFirstBits - 1;
      // A relaxed load suffices under the pool's lock; the release store pairs with the acquire
      // load in at().
      if (chunks_[k].load(std::memory_order_relaxed) == nullptr) {
        auto chunk = std::make_unique<LifeBlock[]>(kFirst << k);
        chunks_[k].store(chunk.release(), std::memory_order_release);
      }
    }
    LifeBlock* block = at(index);
    block->index = index;
    // A reused block starts over with no handle and the object as its only holder.
    block->handle.store(0, std::memory_order_relaxed);
    block->holders.store(1, std::memory_order_relaxed);
    block->object.store(object, std::memory_order_release);
    return block;
  }

  void giveBack(const LifeBlock* block) {
    std::lock_guard lock(mutex_);
    // Only the index is kept; the block's memory stays in its chunk.
    free_.push_back(block->index);
  }

  std::mutex& mutex() { return mutex_; }

 private:
  static constexpr int kFirstBits = 10;
  static constexpr uint64_t kFirst = uint64_t{1} << kFirstBits;
  // kChunks = 24 + 1 - 10 = 15. The last index gives n = 2^24 + 1022, whose bit_width is 25, so it
  // falls in chunk 14, the last one.
  static constexpr uint32_t kLastIndex = (uint32_t{1} << VObject::kLifeIndexBits) - 1;
  // Enough for every place up to kLastIndex.
  static constexpr int kChunks = VObject::kLifeIndexBits + 1 - kFirstBits;
  std::array<std::atomic<LifeBlock*>, kChunks> chunks_{};
  std::mutex mutex_;
  std::vector<uint32_t> free_;
  uint32_t next_ = 1;
};

// Never destroyed: objects of static storage may die after it would.
LifePool& lifePool() {
  static auto* pool = new LifePool;  // NOLINT(cppcoreguidelines-owning-memory)
  return *pool;
}
}  // namespace

void LifeBlock::release() {
  // Whichever holder takes the count from 1 to 0, object or reference, returns the block.
  if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) lifePool().giveBack(this);
}

namespace detail {
void throwNotAnInstance(const ClassInfo& declared, const VObject& o) {
  throw PropertyError("a property of " + declared.name.toStdString() + " used on an instance of " +
                      o.className().toStdString());
}
}  // namespace detail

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
    // Only a table named TElement whose parent is the root table qualifies.
    if (c->name == u"TElement" && c->parent == &VObject::staticClass()) return true;
  }
  return false;
}

bool HasOwnDeclaration(const VObject& object) {
  const std::type_info* declared = object.classInfo().cppType;
  // A table with no recorded C++ type counts as the object's own.
  return declared == nullptr || *declared == typeid(object);
}

VObject::~VObject() {
  // Masks off the spare byte. Index 0 means no block was ever made, so nothing refers to the
  // object.
  const uint32_t index = life_.load(std::memory_order_acquire) & kLifeIndexMask;
  if (index == 0) return;
  LifeBlock* block = lifePool().at(index);
  // The handle is erased first so resolveLiveHandle stops returning the dying object. Nulling the
  // block then makes weak references read null, and the release drops the object's own hold.
  if (const uint64_t handle = block->handle.load(std::memory_order_acquire); handle != 0) {
    auto& table = liveTable();
    std::lock_guard lock(table.mutex);
    table.objects.erase(handle);
  }
  block->object.store(nullptr, std::memory_order_release);
  block->release();
}

LifeBlock* VObject::BlockOf(const VObject* object) {
  LifePool& pool = lifePool();
  uint32_t index = object->life_.load(std::memory_order_acquire) & kLifeIndexMask;
  // The unlocked check spares the lock once a block exists; the locked recheck stops a second
  // block.
  if (index == 0) {
    // Two threads may ask at once: the pool's lock makes one block.
    std::lock_guard lock(pool.mutex());
    index = object->life_.load(std::memory_order_relaxed) & kLifeIndexMask;
    if (index == 0) {
      index = pool.makeLocked(const_cast<VObject*>(object))->index;
      // An OR, so a spare byte written meanwhile survives.
      object->life_.fetch_or(index, std::memory_order_release);
    }
  }
  return pool.at(index);
}

void VObject::setSpareByte(uint8_t value) {
  uint32_t word = life_.load(std::memory_order_relaxed);
  uint32_t wanted = 0;
  // A CAS loop keeps index bits that BlockOf may OR in meanwhile. For example, value 3 with index
  // 5 gives 5 | 3 << 24.
  do {
    wanted = (word & kLifeIndexMask) | (uint32_t{value} << kLifeIndexBits);
  } while (!life_.compare_exchange_weak(word, wanted, std::memory_order_acq_rel,
                                        std::memory_order_relaxed));
}

LifeBlock* VObject::heldLifeBlock() const {
  LifeBlock* block = BlockOf(this);
  // The block already counts the object; this adds the caller's reference.
  block->hold();
  return block;
}

uint64_t VObject::liveHandle() const {
  LifeBlock* block = BlockOf(this);
  auto& table = liveTable();
  std::lock_guard lock(table.mutex);
  uint64_t handle = block->handle.load(std::memory_order_relaxed);
  // A handle is assigned at most once, under the table's lock, so later calls return the same
  // number.
  if (handle == 0) {
    handle = table.next++;
    table.objects.emplace(handle, const_cast<VObject*>(this));
    block->handle.store(handle, std::memory_order_release);
  }
  return handle;
}

VObject* resolveLiveHandle(uint64_t handle) {
  // 0 is never issued (next starts at 1), so it resolves to null.
  if (handle == 0) return nullptr;
  auto& table = liveTable();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second;
}

}  // namespace velmo
