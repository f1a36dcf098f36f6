/*
 * Implements the element object model. Elements sit in child lists that keep a back-link in each
 * element for every entry. Entities own those lists, and owner links are kept in the other
 * direction. DestroyElement marks an element, runs its BeforeDestruction, and frees it either with
 * delete or back into its slab. Past a nesting limit, it queues further destructions for the
 * outermost call to run. Pools carve elements out of 64-kilobyte slabs counted per slab, so the
 * last freed element gives its slab back; on Unix without the address sanitizer, slabs are mapped
 * in groups of 32. Tree walks use a global mark counted downward, so every walk starts with all
 * elements unvisited, and owner searches are depth-bounded per thread.
 */
#include "framework/Element.h"

#include "framework/BulkMemory.h"
#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Message.h"
#include "framework/PropertyAccess.h"
#include "framework/Registration.h"
#include "framework/TextUtils.h"
#include "framework/TreeWalk.h"

#include "platform/Services.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace velmo {

// ---- ownership core --------------------------------------------------------

namespace {
// Bounds the recursion of owner look-ups over a damaged (cyclic) owner graph.
thread_local int tOwnerSearchDepth = 0;
// Each nested owner search adds one to the depth; past 4096 a search returns null instead of
// recursing further.
constexpr int kMaxOwnerSearchDepth = 4096;

// The depth goes back down on every way out of a search, including exceptions, because the
// destructor does it.
struct OwnerSearchGuard {
  OwnerSearchGuard() { ++tOwnerSearchDepth; }
  ~OwnerSearchGuard() { --tOwnerSearchDepth; }
  // Tested after the increment, so depth 4097 is the first one refused.
  bool tooDeep() const { return tOwnerSearchDepth > kMaxOwnerSearchDepth; }
};
}  // namespace

namespace {
// Destruction cascades through child lists and owned fields. Past this many
// nested destructions the further ones are queued and run by the outermost
// call, one after another, so no tree is deep enough to exhaust the stack.
constexpr int kMaxNestedDestructions = 256;
// The number of DestroyNow calls currently running on this thread, counting nested ones.
thread_local int tNestedDestructions = 0;
// Non-null only while an outermost DestroyElement runs on this thread; it then points at that
// call's local queue.
thread_local std::vector<TElement*>* tQueuedDestructions = nullptr;

}  // namespace

// Runs the teardown, then frees the memory the way it was obtained. A pooled element is destroyed
// in place and its bytes go back to its slab; any other element is deleted.
void TElement::DestroyNow(TElement* element) {
  ++tNestedDestructions;
  try {
    element->BeforeDestruction();
  } catch (...) {
    // Teardown failures must not keep the element alive or escape.
  }
  if (element->holders_.flag(kPooled)) {
    // Built in place from its own class table, so that table tells its size.
    const size_t size = element->classInfo().instanceSize;
    // dynamic_cast to void* yields the start of the most-derived object. That is the address the
    // pool handed out, and it may differ from this TElement subobject.
    void* memory = dynamic_cast<void*>(element);
    // The virtual destructor runs the whole chain while the memory stays in place until Release.
    element->~TElement();
    ElementPool::Release(memory, size);
  } else {
    delete element;  // NOLINT(cppcoreguidelines-owning-memory)
  }
  --tNestedDestructions;
}

// ---- element pools ---------------------------------------------------------

namespace {
// Slabs are aligned to their own size, so Release finds a slab's record by masking an element's
// address.
constexpr size_t kSlabSize = size_t{64} * 1024;  // also its alignment
// The first 64 bytes of a slab hold its Slab record, and in a region's first slab also the
// SlabRegion; a static_assert in Next checks that both fit.
constexpr size_t kSlabHeader = 64;

#if defined(__SANITIZE_ADDRESS__)
#define VELMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMO_ADDRESS_SANITIZER 1
#endif
#endif

// Does nothing without the address sanitizer. With it, unused slab bytes and freed elements are
// marked, so any access to them is reported.
void PoisonMemory(const void* memory, size_t size) {
#if defined(VELMO_ADDRESS_SANITIZER)
  __asan_poison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}
void UnpoisonMemory(const void* memory, size_t size) {
#if defined(VELMO_ADDRESS_SANITIZER)
  __asan_unpoison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

}  // namespace

struct SlabRegion;

struct ElementPool::Slab {
  // No slab holds more elements than this.
  static constexpr int64_t kHandedOutAtMost = kSlabSize / 8;

  // The elements built in it and, while a pool builds in it, one more and
  // as many as it may still build there: the pool counts those it builds
  // on its own (handedOut) and gives back what it did not use when it
  // leaves, instead of paying a locked add for each element.
  std::atomic<int64_t> live{1 + kHandedOutAtMost};
  // Null for slabs taken from the heap.
  SlabRegion* region = nullptr;  // the mapping it lies in, if any
  int64_t handedOut = 0;         // the pool's thread only

  // Returns a fresh slab, taken from previous's region while that region still has unhanded slabs.
  static Slab* Next(const Slab* previous);
  // Drops count of those; the last one gives the slab back.
  void Drop(int64_t count);
};

// Slabs come straight from the system where it maps memory: aligned heap
// blocks of this size leave gaps in the heap that a model's smaller blocks
// (strings, child lists) only partly fill, and a freed model's slabs go back
// to the system at once. They are mapped in regions of several (a large
// page's worth, see AllocateBulk), each region given back when its last
// slab goes: every unmapping stops the other cores to flush their address
// caches, which a slab at a time made a third of a large load. The leak
// checker does not look into mapped memory for the blocks an element points
// to, so a sanitizer build keeps slabs on the heap.
#if defined(__unix__) && !defined(VELMO_ADDRESS_SANITIZER)
namespace {
// Where the system backs a region with one large page, a load stops once
// per region instead of once per 4-kilobyte page.
constexpr size_t kRegionSlabs = 32;
// 32 slabs of 64 kilobytes make 2 megabytes per region; a static_assert in Next keeps this equal
// to kLargePageSize.
constexpr size_t kRegionSize = kRegionSlabs * kSlabSize;
}  // namespace

// Kept in the header of a region's first slab.
struct SlabRegion {
  std::atomic<int32_t> slabs{0};  // handed out and not given back
  char* first = nullptr;
  char* next = nullptr;  // the slabs not handed out yet (the pool's thread only)
  char* end = nullptr;
};
// The SlabRegion record lives inside its own first slab, so that memory can go only after every
// slab of the region, the first included, has been dropped.
ElementPool::Slab* ElementPool::Slab::Next(const Slab* previous) {
  static_assert(sizeof(Slab) + sizeof(SlabRegion) <= kSlabHeader);
  static_assert(kRegionSize == kLargePageSize);
  SlabRegion* region = previous != nullptr ? previous->region : nullptr;
  // A new region is mapped when there is no previous slab, or when the previous slab's region has
  // handed out all 32 slabs.
  if (region == nullptr || region->next == region->end) {
    auto* first = static_cast<char*>(AllocateBulk(kRegionSize));
    // Placed just after the spot where the first slab's Slab record will be built, both inside the
    // 64-byte header.
    region = new (first + sizeof(Slab)) SlabRegion();
    region->first = first;
    region->next = first;
    region->end = first + kRegionSlabs * kSlabSize;
  }
  // Hands out the slab at the cursor and moves the cursor one slab further.
  char* memory = std::exchange(region->next, region->next + kSlabSize);
  // Relaxed ordering is enough for this count; the acq_rel decrement in Drop orders the final
  // release.
  region->slabs.fetch_add(1, std::memory_order_relaxed);
  // Every page of a slab is written soon: one call makes them all, where
  // first writes would stop for each page.
#if defined(MADV_POPULATE_WRITE)
  madvise(memory, kSlabSize, MADV_POPULATE_WRITE);
#endif
  // The Slab record sits at the very start of the slab, which is the address the mask in Release
  // produces.
  auto* slab = new (memory) Slab();
  slab->region = region;
  return slab;
}

void ElementPool::Slab::Drop(int64_t count) {
  // fetch_sub returns the value before the subtraction, so equality with count means this drop
  // reached zero. acq_rel makes the writes of every earlier dropper visible to the thread that
  // frees.
  if (live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  // The whole slab is unpoisoned before it is given back, so the system or allocator may use it
  // again.
  UnpoisonMemory(this, kSlabSize);
  SlabRegion* home = region;
  this->~Slab();
  // Only the region's last slab frees the mapping.
  if (home->slabs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // first is read out before the SlabRegion is destroyed, because the record lies in the memory
    // about to be unmapped.
    char* first = home->first;
    home->~SlabRegion();
    FreeBulk(first, kRegionSize);
  }
}
#else
ElementPool::Slab* ElementPool::Slab::Next(const Slab*) {
  // The heap block is aligned to the slab size, so masking in Release still finds the Slab record.
  return new (::operator new (kSlabSize, std::align_val_t{kSlabSize})) Slab();
}

void ElementPool::Slab::Drop(int64_t count) {
  if (live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  UnpoisonMemory(this, kSlabSize);
  this->~Slab();
  ::operator delete (static_cast<void*>(this), std::align_val_t{kSlabSize});
}
#endif

ElementPool::~ElementPool() {
  // A destroyed pool hands back its unused share of the current slab; elements already built there
  // keep the slab alive.
  Leave();
}

void ElementPool::Leave() {
  if (slab_ == nullptr) return;
  // slab_ is cleared first, so a second Leave does nothing.
  Slab* left = std::exchange(slab_, nullptr);
  // Example: kHandedOutAtMost is 65536 / 8 = 8192, so live starts at 8193. A pool that built 100
  // elements drops 1 + 8192 - 100 = 8093 on leaving. That leaves live at 100, one per element, and
  // the last Release brings it to zero.
  left->Drop(1 + Slab::kHandedOutAtMost - left->handedOut);
}

void ElementPool::Release(void* memory, size_t size) {
  // Clears the low 16 bits of the address, so an element at slab + 0x1A40 maps back to the slab's
  // start.
  auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(memory) & ~(kSlabSize - 1));
  // Freed bytes stay poisoned for good, since Allocate only moves forward and never reuses them.
  PoisonMemory(memory, size);
  slab->Drop(1);
}

void* ElementPool::Allocate(size_t size, size_t alignment) {
  // Alignment is kept within 8..16; a request for 32 is served at 16 and a request for 4 at 8.
  alignment = std::clamp<size_t>(alignment, 8, 16);
  // Eight bytes at least, so a slab hands out no more than kHandedOutAtMost.
  size = (std::max<size_t>(size, 1) + alignment - 1) & ~(alignment - 1);
  // used_ rounded up to the alignment; with used_ 70 and alignment 16 the offset is 80.
  size_t offset = (used_ + alignment - 1) & ~(alignment - 1);
  // With no slab, or no room left in this one, building moves to a fresh slab.
  if (slab_ == nullptr || offset + size > kSlabSize) {
    // The next slab is taken before the pool leaves this one, which might
    // otherwise give back the region the next one lies in.
    Slab* next = Slab::Next(slab_);
    Leave();
    slab_ = next;
    // Building starts right after the slab's 64-byte header.
    offset = kSlabHeader;
    // The whole unused part is poisoned at once, and each piece is unpoisoned as it is handed out.
    PoisonMemory(reinterpret_cast<char*>(next) + kSlabHeader, kSlabSize - kSlabHeader);
  }
  char* memory = reinterpret_cast<char*>(slab_) + offset;
  UnpoisonMemory(memory, size);
  // A plain counter, touched only by the pool's thread; Leave turns it into the one atomic
  // adjustment.
  ++slab_->handedOut;
  // The next allocation continues right after this object.
  used_ = offset + size;
  return memory;
}

void ElementPool::MarkPooled(TElement& element) {
  element.holders_.setFlag(TElement::kPooled, true);
}

TElement* ElementPool::Create(const ClassInfo& cls) {
  // Classes without an in-place constructor, and those above kMaxPooledSize, are created normally
  // and not marked pooled, so DestroyNow deletes them.
  if (cls.construct == nullptr || cls.instanceSize > kMaxPooledSize) {
    return static_cast<TElement*>(cls.create());
  }
  void* memory = Allocate(cls.instanceSize, cls.instanceAlignment);
  VObject* object = nullptr;
  try {
    object = cls.construct(memory);
  } catch (...) {
    // A throwing constructor gives its memory back as one drop on the slab, balancing the
    // handedOut count it added, and the exception goes on.
    Release(memory, cls.instanceSize);
    throw;
  }
  auto* element = static_cast<TElement*>(object);
  // DestroyNow reads this flag to choose between Release and delete.
  MarkPooled(*element);
  return element;
}

namespace {
thread_local ElementPool* tCurrentPool = nullptr;
}  // namespace

// Scopes nest: each installs its pool for this thread and restores the previous one when it ends.
ElementPool::Scope::Scope(ElementPool& pool) : previous_(std::exchange(tCurrentPool, &pool)) {}

ElementPool::Scope::~Scope() {
  tCurrentPool = previous_;
}

ElementPool* ElementPool::Current() {
  // Null when no Scope is active on this thread.
  return tCurrentPool;
}

void DestroyElement(TElement* element) {
  // A second destruction from inside the element's own teardown (a cycle of
  // children, a self-referencing field) is ignored.
  if (element == nullptr || element->destroying()) return;
  // Marked before any teardown, so a recursive DestroyElement on the same element returns at once.
  element->setDestroying(true);
  // Example: while 256 DestroyNow calls are running on this thread, the next element is queued
  // instead of destroyed by recursion.
  if (tQueuedDestructions != nullptr && tNestedDestructions >= kMaxNestedDestructions) {
    // To every list and owner the element is gone now; its own teardown
    // runs later, when nothing refers to it any more.
    element->DetachForDestruction();
    tQueuedDestructions->push_back(element);
    return;
  }
  // Inside an outermost call but below the limit, the element is destroyed directly, recursively.
  if (tQueuedDestructions != nullptr) {
    TElement::DestroyNow(element);
    return;
  }
  // The outermost call owns the queue for every nested call on this thread.
  std::vector<TElement*> queued;
  tQueuedDestructions = &queued;
  TElement::DestroyNow(element);
  // Destroying a queued element may queue more; the loop takes from the back until none remain.
  while (!queued.empty()) {
    TElement* next = queued.back();
    queued.pop_back();
    TElement::DestroyNow(next);
  }
  tQueuedDestructions = nullptr;
}

// ---- walk marks ------------------------------------------------------------

namespace {
// Marks start at -3 and stay below -2. They never equal the IDs that Load leaves in FID, which are
// -2 or higher.
constexpr int32_t kFirstMark = -3;
std::atomic<int32_t> gBaseID{kFirstMark};
}  // namespace

int32_t BaseID() {
  return gBaseID.load(std::memory_order_relaxed);
}

void ResetBaseID() {
  // Counting down: a mark comes back only after every other one below -2
  // has been used.
  int32_t previous = gBaseID.load(std::memory_order_relaxed);
  int32_t next = 0;
  do {
    // Example: after INT32_MIN the next mark wraps around to -3. compare_exchange_weak reloads
    // previous on failure, so concurrent resets each get their own mark.
    next = previous == std::numeric_limits<int32_t>::min() ? kFirstMark : previous - 1;
  } while (!gBaseID.compare_exchange_weak(previous, next, std::memory_order_relaxed));
}

bool TElement::Visited() const {
  // An element counts as visited only in the walk whose mark is current, so a new mark makes every
  // element unvisited without touching any of them.
  return FID == BaseID();
}

void TElement::MarkVisited() {
  FID = BaseID();
}

// ---- holder links ----------------------------------------------------------

std::vector<TSuperList*> TElement::DistinctHolders() const {
  // An element listed several times by one list has one back-link per entry; this keeps each list
  // once, in first-seen order.
  std::vector<TSuperList*> result;
  for (int i = 0; i < holders_.count(); ++i) {
    TSuperList* list = holders_.at(i);
    if (std::find(result.begin(), result.end(), list) == result.end()) result.push_back(list);
  }
  return result;
}

int TElement::HolderCount() const {
  return holders_.count();
}

// ---- TSuperList ------------------------------------------------------------

TSuperList::~TSuperList() {
  // The list may go before its elements; each entry's back-link is removed so no element keeps
  // pointing at a freed list.
  for (TElement* e : items_) unlink(e);
}

void TSuperList::link(TElement* element) {
  // Back-links are kept only for lists with a holder entity, so entries in a holderless list do
  // not count as holding the element.
  if (holder_ && element) element->holders_.add(this);
}

void TSuperList::unlink(TElement* element) {
  if (holder_ && element) element->holders_.removeOne(this);
}

void TSuperList::dropDestroyed(const TElement* element) {
  // Erases every entry of the element without unlinking. The element is being destroyed and clears
  // its own back-links.
  std::erase(items_, element);
}

TElement* TSuperList::Get(int index) const {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[static_cast<size_t>(index)];
}

void TSuperList::Put(int index, TElement* element) {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  TElement*& slot = items_[static_cast<size_t>(index)];
  // The old item loses one back-link and the new one gains one, keeping back-links equal in number
  // to entries.
  unlink(slot);
  slot = element;
  link(element);
}

void TSuperList::Add(TElement* element) {
  items_.push_back(element);
  link(element);
}

void TSuperList::Insert(int index, TElement* element) {
  // index may equal Count(), which appends.
  if (index < 0 || index > Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  items_.insert(items_.begin() + index, element);
  link(element);
}

void TSuperList::Delete(int index) {
  // Get checks the bounds and throws before anything changes.
  TElement* e = Get(index);
  items_.erase(items_.begin() + index);
  unlink(e);
}

int TSuperList::IndexOf(const TElement* element) const {
  auto it = std::find(items_.begin(), items_.end(), element);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TSuperList::Remove(const TElement* element) {
  const int index = IndexOf(element);
  // Only the first entry of a repeated element goes; the result is its former index, or -1.
  if (index >= 0) Delete(index);
  return index;
}

void TSuperList::Exchange(int i, int j) {
  // Both calls serve only to check the bounds and throw on a bad index.
  Get(i);
  Get(j);
  std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
}

void TSuperList::Clear() {
  for (TElement* e : items_) unlink(e);
  items_.clear();
}

// Callers make sure the list is not empty, as every loop here tests IsEmpty before popping.
TElement* TSuperList::PopBack() {
  TElement* e = items_.back();
  items_.pop_back();
  unlink(e);
  return e;
}

void TSuperList::FreeItem(TElement* item) {
  if (item == nullptr) return;
  // Entries of this list do not keep the item alive; any other list does.
  int own = 0;
  // Example: an item listed twice here and once in another list has HolderCount 3 and own 2, so it
  // stays alive.
  if (holder_) own = static_cast<int>(std::count(items_.begin(), items_.end(), item));
  if (item->HolderCount() - own > 0) return;
  DestroyElement(item);
  std::erase(items_, item);
}

void TSuperList::FreeAll() {
  // Destroying an item removes all its entries; walk a snapshot and skip
  // what an earlier step already destroyed.
  const std::vector<TElement*> snapshot = items_;
  std::vector<TElement*> destroyed;
  // Walks the snapshot from the back, the same order in which PopBack-based freeing takes
  // children.
  for (size_t i = snapshot.size(); i-- > 0;) {
    TElement* item = snapshot[i];
    if (item == nullptr || std::find(destroyed.begin(), destroyed.end(), item) != destroyed.end()) {
      continue;
    }
    // An item whose entries were removed by an earlier step's teardown is skipped.
    if (IndexOf(item) < 0) continue;
    const int before = Count();
    FreeItem(item);
    // Only an item whose freeing changed this list is recorded; one still held elsewhere stays
    // listed.
    if (Count() != before) destroyed.push_back(item);
  }
}

void TSuperList::FastFreeItem(TElement* item) {
  // Hands the single item to the post-order walk of TEntity::FastFree, with no list to empty.
  TEntity::FastFree(nullptr, item, holder_);
}

void TSuperList::FastFreeAll() {
  // Empties this list through the same walk, popping items as the holder's children.
  TEntity::FastFree(this, nullptr, holder_);
}

// ---- TElement --------------------------------------------------------------

namespace {
thread_local uint64_t tElementsConstructed = 0;
}  // namespace

uint64_t ElementsConstructedOnThisThread() {
  return tElementsConstructed;
}

TElement::TElement() {
  // Counted per thread; ElementsConstructedOnThisThread reads the count.
  ++tElementsConstructed;
}

TElement::~TElement() {
  // Whatever list still holds the element loses it now.
  for (TSuperList* list : DistinctHolders()) list->dropDestroyed(this);
  holders_.clear();
}

void TElement::DetachForDestruction() {
  // The same unlinking as the destructor, done early for a queued element, so no list can reach it
  // before its teardown runs.
  for (TSuperList* list : DistinctHolders()) list->dropDestroyed(this);
  holders_.clear();
}

void TElement::BeforeDestruction() {}

void TElement::ShowMessage(const QString& text) {
  platform::userMessages().showMessage(text);
}

int TElement::GetInstanceSize() {
  return static_cast<int>(classInfo().instanceSize);
}

int TElement::GetWholeSize() {
  // A new mark first, so an element reachable along several paths is counted once.
  ResetBaseID();
  return GetWholeSizes();
}

int TElement::GetWholeSizes() {
  // A plain element has no children, so its whole size is its instance size.
  MarkVisited();
  return GetInstanceSize();
}

QString TElement::GetName() const {
  // The class name stands in as the name, and SetName ignores its argument here; named subclasses
  // override both.
  return className();
}
void TElement::SetName(const QString&) {}
TEntity* TElement::GetOwnerEntity(int) {
  return nullptr;
}
void TElement::PutOwner(int, TEntity*) {}
int TElement::GetOwnersCount() const {
  return 0;
}
bool TElement::StoreName() const {
  return false;
}

void TElement::Load(OldStreamReader& reader, std::span<TElement* const>) {
  // Below -2 a number can only be a walk's mark, and one read back from a
  // damaged file could equal a later walk's mark and hide the element.
  const int32_t id = reader.readInteger();
  FID = id < -2 ? -1 : id;
}

void TElement::Save(OldStreamWriter& writer) {
  // Class name first, then the ID; Load reads the ID back after the class has been chosen.
  writer.writeString(className());
  writer.writeInteger(FID);
}

bool TElement::NoElements() {
  return true;
}

Owned<TElement> TElement::CreateEnvelope() {
  // The envelope is a new element of this element's class, given ID 0 and a prefixed copy of this
  // element's name.
  Owned<TElement> envelope = CreateElementOf(classInfo());
  if (envelope == nullptr) return nullptr;
  envelope->FID = 0;
  envelope->SetName(QStringLiteral("Obálka: ") + GetName());
  return envelope;
}

void TElement::HandleMessage(TVelmoMessage&, bool&) {}

void TElement::OwnersHandleMessage(TVelmoMessage& message, bool& handled) {
  const int count = GetOwnersCount();
  // Stops at the first owner that sets handled. A throwing owner produces an error showing the
  // message number, and the loop goes on to the next owner.
  for (int i = 0; i < count && !handled; ++i) {
    TEntity* owner = GetOwnerEntity(i);
    if (owner == nullptr) continue;
    try {
      owner->HandleMessage(message, handled);
    } catch (...) {
      platform::userMessages().showError(QString::number(message.FMessage));
    }
  }
  // handled is true on return even when no owner handled the message.
  handled = true;
}

void TElement::SendVelmoMsg(Owned<TVelmoMessage> message) {
  if (message == nullptr) return;
  VelmoBusMessage wrapped(std::move(message));
  // The message travels wrapped in a bus message, published with this element as sender.
  platform::publish(this, wrapped);
}

void TElement::SendMsg(int kind, TElement* receiver, TElement* data, bool killData) {
  SendVelmoMsg(Create<TVelmoMessage>(kind, this, receiver, data, killData));
}

void TElement::PostMsg(int kind, TElement* receiver, TElement* data, bool killData) {
  // Posting and sending take the same path here.
  SendMsg(kind, receiver, data, killData);
}

void TElement::SendMsgToOwners(int kind, TElement* data, bool killData) {
  const int count = GetOwnersCount();
  if (count <= 0) {
    // Nobody receives the payload that was handed over for destruction.
    if (killData) DestroyElement(data);
    return;
  }
  for (int i = 0; i < count; ++i) {
    // The payload is shared by all the messages: only the last one may
    // destroy it, or the later receivers would get a destroyed element.
    const bool last = i == count - 1;
    SendVelmoMsg(Create<TVelmoMessage>(kind, this, GetOwnerEntity(i), data, killData && last));
  }
}

void TElement::PostMsgToOwners(int kind, TElement* data, bool killData) {
  SendMsgToOwners(kind, data, killData);
}

void TElement::PostTextMsg(int kind, const QString& text, TElement* receiver) {
  // Text messages carry no payload, so there is nothing for a receiver to destroy.
  SendVelmoMsg(Create<TVelmoTextMessage>(kind, this, receiver, nullptr, false, text));
}

void TElement::PostTextMsgToOwners(int kind, const QString& text) {
  const int count = GetOwnersCount();
  for (int i = 0; i < count; ++i) {
    // One text message per owner; an owner index with no entity still gets a message with a null
    // receiver.
    SendVelmoMsg(Create<TVelmoTextMessage>(kind, this, GetOwnerEntity(i), nullptr, false, text));
  }
}

void TElement::OnTimer() {}
void TElement::AddOwner(TEntity*) {}
void TElement::RemoveOwner(TEntity*) {}
bool TElement::IsMyOwner(const TEntity*) const {
  return false;
}
bool TElement::NoOwners() const {
  return GetOwnersCount() <= 0;
}
TEntity* TElement::FindOwnerClass(const ClassInfo&) {
  return nullptr;
}
TEntity* TElement::FindOwnerName(const QString&) {
  return nullptr;
}
TElement* TElement::FindClassInOwners(const ClassInfo& cls) {
  // Without owners, the search covers only this element.
  return isInstanceOf(cls) ? this : nullptr;
}
TElement* TElement::FindClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) {
  return isInstanceOf(cls) && IsMyOwner(owner) ? this : nullptr;
}
TElement* TElement::FindFirstClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) {
  return isInstanceOf(cls) && IsMyOwner(owner) ? this : nullptr;
}

bool TElement::IsPossibleToFree() {
  // True when no list with a holder lists this element.
  return holders_.count() == 0;
}

void TElement::ResetID() {
  // A new mark, then a marking walk over everything reachable.
  ResetBaseID();
  ResetIDs();
}

void TElement::ResetIDs() {
  MarkVisited();
}

bool TElement::HasPropertyByName(const QString& name) {
  // True only for properties declared in the class table; TDynamicProperties overrides this with
  // its children.
  return classInfo().propertyIndex(name) >= 0;
}

QString TElement::GetPropertyStringByName(const QString& name) {
  return GetPropStringByName(this, name);
}

void TElement::SetPropertyStringByName(const QString& name, const QString& value) {
  SetPropStringByName(this, name, value);
}

double TElement::GetPropertyFloatByName(const QString& name) {
  // The base class routes float, integer and boolean access through the string property and a
  // conversion.
  return StrToExtended(GetPropertyStringByName(name));
}

void TElement::SetPropertyFloatByName(const QString& name, double value) {
  SetPropertyStringByName(name, formatFloat(value));
}

int32_t TElement::GetPropertyLongIntByName(const QString& name) {
  const auto value = parseLeadingInt64(GetPropertyStringByName(name));
  // A value outside the int32 range reads as 0, as does text with no leading integer.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return 0;
  return static_cast<int32_t>(*value);
}

void TElement::SetPropertyLongIntByName(const QString& name, int32_t value) {
  SetPropertyStringByName(name, QString::number(value));
}

int64_t TElement::GetPropertyIntByName(const QString& name) {
  return parseLeadingInt64(GetPropertyStringByName(name)).value_or(0);
}

void TElement::SetPropertyIntByName(const QString& name, int64_t value) {
  SetPropertyStringByName(name, QString::number(value));
}

bool TElement::GetPropertyBooleanByName(const QString& name) {
  return StrToBool(GetPropertyStringByName(name));
}

void TElement::SetPropertyBooleanByName(const QString& name, bool value) {
  SetPropertyStringByName(name, BoolToStr(value));
}

TElement* TElement::LoadElement(OldStreamReader& reader, std::span<TElement* const> index) {
  const int32_t k = reader.readInteger();
  // A negative or too-large index reads as null, the counterpart of the -1 written for a null
  // reference.
  if (k < 0 || static_cast<size_t>(k) >= index.size()) return nullptr;
  return index[static_cast<size_t>(k)];
}

void TElement::SaveElement(const TElement* element, OldStreamWriter& writer) {
  // -1 marks a null reference; LoadElement turns it back into null.
  writer.writeInteger(element ? element->FID : -1);
}

// ---- OwnerList -------------------------------------------------------------

namespace {
TEntity* throughEnvelope(TEntity* owner, bool lookThrough) {
  if (lookThrough) {
    // Seen through an envelope, the envelope's own owner takes its place.
    if (auto* envelope = dynamic_cast<TEnvelopeEntity*>(owner)) return envelope->Owner();
  }
  return owner;
}
}  // namespace

TEntity* OwnerList::findClass(const ClassInfo& cls, bool lookThroughEnvelopes) const {
  for (int i = 0; i < owners_.count(); ++i) {
    TEntity* candidate = throughEnvelope(owners_.at(i), lookThroughEnvelopes);
    if (candidate && candidate->isInstanceOf(cls)) return candidate;
  }
  return nullptr;
}

TEntity* OwnerList::findName(const QString& name, bool lookThroughEnvelopes) const {
  for (int i = 0; i < owners_.count(); ++i) {
    TEntity* candidate = throughEnvelope(owners_.at(i), lookThroughEnvelopes);
    if (candidate && candidate->GetName() == name) return candidate;
  }
  return nullptr;
}

namespace {

// Shared look-ups of the classes with owner bookkeeping.
TElement* findClassInOwners(TElement* self, const OwnerList& owners, const ClassInfo& cls) {
  // Search order: this element, then each owner's own search in list order, depth-first.
  if (self->isInstanceOf(cls)) return self;
  OwnerSearchGuard guard;
  if (guard.tooDeep()) return nullptr;
  for (int i = 0; i < owners.count(); ++i) {
    if (TEntity* owner = owners.at(i)) {
      if (TElement* found = owner->FindClassInOwners(cls)) return found;
    }
  }
  return nullptr;
}

TElement* findClassWithOwner(TElement* self, const OwnerList& owners, const ClassInfo& cls,
                             const TEntity* owner) {
  // This element qualifies only when its class matches and the given owner is one of its owners;
  // otherwise the owners are searched.
  if (self->isInstanceOf(cls) && self->IsMyOwner(owner)) return self;
  OwnerSearchGuard guard;
  if (guard.tooDeep()) return nullptr;
  for (int i = 0; i < owners.count(); ++i) {
    if (TEntity* o = owners.at(i)) {
      if (TElement* found = o->FindClassWithOwnerInOwners(cls, owner)) return found;
    }
  }
  return nullptr;
}

TElement* findFirstClassWithOwner(TElement* self, const OwnerList& owners, const ClassInfo& cls,
                                  const TEntity* owner) {
  // Unlike findClassWithOwner, a class match here ends the search even when the owner does not
  // match.
  if (self->isInstanceOf(cls)) return self->IsMyOwner(owner) ? self : nullptr;
  OwnerSearchGuard guard;
  if (guard.tooDeep()) return nullptr;
  for (int i = 0; i < owners.count(); ++i) {
    if (TEntity* o = owners.at(i)) {
      if (TElement* found = o->FindFirstClassWithOwnerInOwners(cls, owner)) return found;
    }
  }
  return nullptr;
}

// The destructor's unlinking: every owner, from the last to the first, drops
// the element from its list.
void unlinkFromOwners(TElement* self, OwnerList& owners, bool reportFailures) {
  // Works from the last owner to the first. RemoveElement takes this element off that owner's list
  // and, through RemoveOwner, usually drops the owner from owners.
  while (owners.count() > 0) {
    TEntity* owner = owners.at(owners.count() - 1);
    const int before = owners.count();
    if (owner != nullptr) {
      try {
        owner->RemoveElement(self);
      } catch (...) {
        if (reportFailures) {
          platform::userMessages().showMessage(
              QStringLiteral("TOwnerEntity.Destroy: chyba cyklu uvolňování , ") +
              owner->className() + QStringLiteral(" : ") + owner->GetName());
        }
        // Stopping here would leave the remaining owners listing a freed
        // element: the failing owner's entry goes all the same and the
        // others still unlink.
        owner->TEntity::RemoveElement(self);
      }
    }
    // If the owner's removal left the entry in place, it is dropped here so that the loop moves
    // on.
    if (owners.count() == before) owners.remove(owner);
  }
  owners.take();
}

}  // namespace

// ---- owner bookkeeping -----------------------------------------------------

template <class Base, bool LookThrough>
TEntity* OwnerBookkeeping<Base, LookThrough>::GetOwnerEntity(int index) {
  if (index < 0 || index >= owners_.count()) return nullptr;
  TEntity* owner = owners_.at(index);
  // An owner list only ever holds entities; an empty entry (PutOwner with
  // nothing) is reported as the entity's own owner list checks it.
  if (owner == nullptr && LookThrough) {
    this->ShowMessage(QStringLiteral("TOwnerEntity(") + this->GetName() +
                      QStringLiteral(").GetOwner: Objekt vlastníka je prázdný"));
  }
  return owner;
}
template <class Base, bool LookThrough>
void OwnerBookkeeping<Base, LookThrough>::PutOwner(int index, TEntity* owner) {
  owners_.insert(index, owner);
}
template <class Base, bool LookThrough>
int OwnerBookkeeping<Base, LookThrough>::GetOwnersCount() const {
  return owners_.count();
}
template <class Base, bool LookThrough>
void OwnerBookkeeping<Base, LookThrough>::AddOwner(TEntity* owner) {
  owners_.add(owner);
}
template <class Base, bool LookThrough>
void OwnerBookkeeping<Base, LookThrough>::RemoveOwner(TEntity* owner) {
  owners_.remove(owner);
}
template <class Base, bool LookThrough>
bool OwnerBookkeeping<Base, LookThrough>::IsMyOwner(const TEntity* owner) const {
  return owners_.contains(owner);
}
template <class Base, bool LookThrough>
TEntity* OwnerBookkeeping<Base, LookThrough>::FindOwnerClass(const ClassInfo& cls) {
  return owners_.findClass(cls, LookThrough);
}
template <class Base, bool LookThrough>
TEntity* OwnerBookkeeping<Base, LookThrough>::FindOwnerName(const QString& name) {
  return owners_.findName(name, LookThrough);
}
template <class Base, bool LookThrough>
TElement* OwnerBookkeeping<Base, LookThrough>::FindClassInOwners(const ClassInfo& cls) {
  return findClassInOwners(this, owners_, cls);
}
template <class Base, bool LookThrough>
TElement* OwnerBookkeeping<Base, LookThrough>::FindClassWithOwnerInOwners(const ClassInfo& cls,
                                                                          const TEntity* owner) {
  return findClassWithOwner(this, owners_, cls, owner);
}
template <class Base, bool LookThrough>
TElement* OwnerBookkeeping<Base, LookThrough>::FindFirstClassWithOwnerInOwners(
    const ClassInfo& cls, const TEntity* owner) {
  return findFirstClassWithOwner(this, owners_, cls, owner);
}
template <class Base, bool LookThrough>
void OwnerBookkeeping<Base, LookThrough>::BeforeDestruction() {
  // Owners unlink first, then the base teardown runs, which for entities frees the children.
  // Failures are reported only in the look-through variant.
  unlinkFromOwners(this, owners_, LookThrough);
  Base::BeforeDestruction();
}

template <class Base, bool LookThrough>
void OwnerBookkeeping<Base, LookThrough>::DetachForDestruction() {
  unlinkFromOwners(this, owners_, LookThrough);
  Base::DetachForDestruction();
}

// The two variants used by the element classes are instantiated here, since the member definitions
// live in this file.
template class OwnerBookkeeping<TNameElement, false>;
template class OwnerBookkeeping<TNameEntity, true>;

// ---- TEntity ---------------------------------------------------------------

TEntity::~TEntity() {
  // A subclass destroyed without the pre-destruction step still frees its
  // children.
  if (FElements && !FElements->IsEmpty()) FreeAllImpl();
}

void TEntity::BeforeDestruction() {
  // Children are freed before the base teardown.
  FreeAll();
  TElement::BeforeDestruction();
}

TSuperList& TEntity::List() {
  // The child list is created on first use; ElementsCount and Get create it as well.
  if (!FElements) FElements = std::make_unique<TSuperList>(this);
  return *FElements;
}

void TEntity::ReserveElements(int count) {
  if (count > 0) List().Reserve(count);
}

std::span<TElement* const> TEntity::Elements() const {
  if (!FElements) return {};
  return FElements->Items();
}

int TEntity::GetWholeSizes() {
  MarkVisited();
  int size = 0;
  for (int i = 0; i < ElementsCount(); ++i) {
    // Children already marked in this walk are skipped, so shared subtrees are counted once.
    TElement* child = FElements->Get(i);
    if (child && !child->Visited()) size += child->GetWholeSizes();
  }
  return size + GetInstanceSize();
}

bool TEntity::NoElements() {
  return !FElements || FElements->IsEmpty();
}

Owned<TElement> TEntity::CreateEnvelope() {
  Owned<TElement> envelope = TElement::CreateEnvelope();
  TEntity* entity = envelope ? envelope->AsEntity() : nullptr;
  if (entity == nullptr) return envelope;
  // Children that have owners are shared with the envelope as they are, while ownerless children
  // get an envelope of their own. The walk uses a snapshot of the child list.
  for (TElement* child : std::vector<TElement*>(Elements().begin(), Elements().end())) {
    if (child == nullptr) continue;
    if (child->GetOwnersCount() == 0) {
      entity->AddElement(child->CreateEnvelope());
    } else {
      entity->AddElement(child);
    }
  }
  return envelope;
}

void TEntity::OnTimer() {
  for (int i = 0; i < ElementsCount(); ++i) {
    if (TElement* child = FElements->Get(i)) child->OnTimer();
  }
}

void TEntity::ResetIDs() {
  MarkVisited();
  for (int i = 0; i < ElementsCount(); ++i) {
    TElement* child = FElements->Get(i);
    if (child && !child->Visited()) child->ResetIDs();
  }
}

void TEntity::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TElement::Load(reader, index);
  reader.readListStart();
  while (!reader.atListEnd()) {
    const int32_t k = reader.readInteger();
    // Child references are indices into the table of loaded elements; out-of-range ones are
    // skipped.
    if (k >= 0 && static_cast<size_t>(k) < index.size()) AddElement(index[static_cast<size_t>(k)]);
  }
  reader.readListEnd();
}

void TEntity::Save(OldStreamWriter& writer) {
  TElement::Save(writer);
  writer.writeListStart();
  // A null child is saved as -1.
  for (TElement* child : Elements()) writer.writeInteger(child ? child->FID : -1);
  writer.writeListEnd();
}

int TEntity::ElementsCount() {
  return List().Count();
}
int TEntity::GetLastIndex() {
  return ElementsCount() - 1;
}

TElement* TEntity::Get(int index) {
  if (!FElements) {
    // On an entity without a list, Get creates an empty list and returns null instead of throwing.
    List();
    return nullptr;
  }
  return FElements->Get(index);
}

void TEntity::Put(int index, TElement* element) {
  TSuperList& list = List();
  // On an empty list, Put at index 0 appends instead of throwing.
  if (list.IsEmpty() && index == 0) {
    list.Add(element);
    return;
  }
  list.Put(index, element);
}

int TEntity::IndexOf(const TElement* element) const {
  return FElements ? FElements->IndexOf(element) : -1;
}

void TEntity::FreeAll() {
  FreeAllImpl();
}

void TEntity::FreeAllImpl() {
  if (!FElements || FElements->IsEmpty()) return;
  try {
    // Each child leaves the list before it is destroyed, so whatever its
    // teardown does to this list cannot invalidate the walk.
    while (!FElements->IsEmpty()) {
      TElement* child = FElements->PopBack();
      if (child == nullptr) continue;
      // The owner link to this entity goes first; a child still listed elsewhere then survives.
      child->RemoveOwner(this);
      if (child->IsPossibleToFree()) DestroyElement(child);
    }
  } catch (const std::exception& ex) {
    // The catch lies outside the loop, so the first failure ends the freeing and is shown as a
    // message.
    ShowMessage(GetName() + QStringLiteral(" TEntity.FreeAll\r\n") + QString::fromUtf8(ex.what()));
  }
}

TElement* TEntity::CreateElement(const QString& className, const QString& name) {
  TElementClass cls = GetVelmoClass(className);
  if (cls == nullptr) return nullptr;
  // A class whose object is not an element gives null and nothing is added.
  auto* element = dynamic_cast<TElement*>(cls->create());
  if (element == nullptr) return nullptr;
  element->SetName(name);
  AddElement(element);
  return element;
}

void TEntity::AddElement(TElement* element) {
  if (element == nullptr) return;
  // The owner link comes before the list entry; AppendNoOwner makes only the entry.
  element->AddOwner(this);
  List().Add(element);
}

void TEntity::AppendNoOwner(TElement* element) {
  // List entry only; the element does not record this entity as its owner.
  if (element == nullptr) return;
  List().Add(element);
}

bool TEntity::InsertNoOwner(int index, TElement* element) {
  if (element == nullptr) return false;
  // On an empty list only index 0 is accepted.
  if (!FElements || FElements->IsEmpty()) {
    if (index != 0) return false;
    List().Add(element);
    return true;
  }
  if (index < 0 || index > FElements->Count()) return false;
  FElements->Insert(index, element);
  return true;
}

void TEntity::InsertElement(int index, TElement* element) {
  // The owner is recorded only if the insert happened.
  if (InsertNoOwner(index, element)) element->AddOwner(this);
}

void TEntity::RemoveElement(TElement* element) {
  if (element == nullptr || !FElements) return;
  try {
    // A failing RemoveOwner is ignored, so the list entry still goes.
    element->RemoveOwner(this);
  } catch (...) {
  }
  FElements->Remove(element);
}

void TEntity::RemoveElementIndex(int index) {
  if (!FElements || index < 0 || index >= FElements->Count()) return;
  TElement* element = FElements->Get(index);
  if (element) {
    try {
      element->RemoveOwner(this);
    } catch (...) {
    }
  }
  FElements->Delete(index);
}

void TEntity::FreeElement(TElement* element) {
  if (element == nullptr || !FElements) return;
  try {
    // Only a child is freed: an element this entity does not list is not its
    // to destroy.
    if (FElements->Remove(element) < 0) return;
    element->RemoveOwner(this);
    // Destroyed only when no other list holds it.
    if (element->IsPossibleToFree()) DestroyElement(element);
  } catch (const std::exception& ex) {
    ShowMessage(QStringLiteral("TEntity.FreeElement\r\n") + QString::fromUtf8(ex.what()));
  }
}

void TEntity::FreeElementIndex(int index) {
  if (!FElements || index < 0 || index >= FElements->Count()) return;
  try {
    TElement* element = FElements->Get(index);
    // Removed by index, so with repeated entries exactly this one goes.
    FElements->Delete(index);
    if (element == nullptr) return;
    element->RemoveOwner(this);
    if (element->IsPossibleToFree()) DestroyElement(element);
  } catch (const std::exception& ex) {
    ShowMessage(QStringLiteral("TEntity.FreeElement\r\n") + QString::fromUtf8(ex.what()));
  }
}

TElement* TEntity::FindElementClass(const ClassInfo& cls) {
  for (TElement* child : Elements()) {
    if (child && child->isInstanceOf(cls)) return child;
  }
  return nullptr;
}

TElement* TEntity::FindElementName(const QString& name) {
  for (TElement* child : Elements()) {
    // Case-insensitive; the first match in list order wins.
    if (child && child->GetName().compare(name, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

TElement* TEntity::FindElementByProperty(const QString& propertyName, const QString& value) {
  // Both sides are upper-cased, making the comparison of property text case-insensitive.
  const QString wanted = value.toUpper();
  for (int i = 0; i < ElementsCount(); ++i) {
    TElement* child = FElements->Get(i);
    if (child && child->GetPropertyStringByName(propertyName).toUpper() == wanted) return child;
  }
  return nullptr;
}

TElement* TEntity::FindElementByProperty(const QString& value) {
  return FindElementName(value);
}

bool TEntity::CanFreeElement(const TElement*) const {
  return false;
}

TElement* TEntity::GetElement(const QString& name) {
  // An alias of that name takes precedence over a child with that name.
  if (auto* aliases = dynamic_cast<TAliases*>(FindElementClass(TAliases::staticClass()))) {
    if (TElement* target = aliases->GetAlias(name)) return target;
  }
  return FindElementName(name);
}

void TEntity::SetElement(const QString& name, TElement* element) {
  auto* aliases = dynamic_cast<TAliases*>(FindElementClass(TAliases::staticClass()));
  // The alias table is created on first use, as a child of this entity.
  if (aliases == nullptr) aliases = AddElement(Create<TAliases>());
  TElement* old = aliases->GetAlias(name);
  // Setting the same element again does nothing. A different old target is freed, if this entity
  // lists it, before the new one is recorded and added as a child.
  if (old != nullptr && old == element) return;
  if (old != nullptr) FreeElement(old);
  aliases->SetAlias(name, element);
  AddElement(element);
}

void TEntity::FastFree(TSuperList* list, TElement* item, TEntity* holder) {
  // Takes the next item off a list, as its holder's child no more.
  auto pop = [](TSuperList& from, TEntity* owner) -> TElement* {
    while (!from.IsEmpty()) {
      TElement* next = from.PopBack();
      if (next == nullptr) continue;
      // The owner is null when a single item is freed without a holder; then no owner link is
      // touched.
      if (owner != nullptr) next->RemoveOwner(owner);
      return next;
    }
    return nullptr;
  };
  // Post-order over the live lists: an entity is destroyed after everything
  // it held. While an entity is on the path it cannot be destroyed by a side
  // effect (a teardown freeing what it shares), so the walk never holds a
  // dangling element.
  TreeWalk walk;
  // An entity's edges are its children, popped off its list one at a time, so each list is emptied
  // as the walk goes down.
  walk.nextEdge = [&](TElement& e) -> TElement* {
    TEntity* entity = e.AsEntity();
    if (entity == nullptr || !entity->FElements) return nullptr;
    return pop(*entity->FElements, entity);
  };
  walk.enter = [](const TreeWalk::Step& step) {
    // Marked while on the path, so DestroyElement ignores it until the walk leaves it.
    step.element->setDestroying(true);
    return TreeWalk::Descend::Yes;
  };
  auto destroyIfUnheld = [](TElement* e) {
    // Only an element that no list holds is destroyed; a shared one survives with its other
    // holders.
    if (e->HolderCount() == 0) DestroyElement(e);
  };
  walk.leave = [&](const TreeWalk::Step& step) {
    // The mark is cleared before the check, because DestroyElement returns at once for an element
    // marked as destroying.
    step.element->setDestroying(false);
    destroyIfUnheld(step.element);
  };
  walk.again = [&](const TreeWalk::Step& step) {
    // An element met a second time is left alone while it is still on the path; its own leave
    // handles it.
    if (!step.element->destroying()) destroyIfUnheld(step.element);
  };
  auto freeItem = [&](TElement* e) {
    // An element the walk has already seen is not walked again; it is destroyed only if now unheld
    // and not on the path.
    if (walk.Seen(e)) {
      if (!e->destroying()) destroyIfUnheld(e);
    } else {
      walk.Run(e);
    }
  };
  // The single item goes first, then every item popped off the list.
  if (item != nullptr) freeItem(item);
  if (list != nullptr) {
    while (TElement* next = pop(*list, holder)) freeItem(next);
  }
}

void TEntity::FastFreeAll() {
  // Without a child list there is nothing to free.
  if (FElements) FastFree(FElements.get(), nullptr, this);
}

void TEntity::HardFreeAll() {
  if (!FElements || FElements->IsEmpty()) return;
  try {
    while (!FElements->IsEmpty()) {
      // Unlike FreeAll, every child is destroyed, even one other lists still hold.
      TElement* child = FElements->PopBack();
      if (child == nullptr) continue;
      try {
        child->RemoveOwner(this);
        // Destroying unlinks the child from every other list as well, so no
        // list is left pointing at it.
        DestroyElement(child);
      } catch (...) {
      }
    }
  } catch (const std::exception& ex) {
    ShowMessage(QStringLiteral("TEntity.HardFreeAll\r\n") + QString::fromUtf8(ex.what()));
  }
}

void TEntity::Clear() {
  // Clears the entries and their back-links, but the children keep their owner links and none is
  // freed.
  if (FElements) FElements->Clear();
}

void TEntity::PAddAllFrom(TElement* source) {
  auto* entity = dynamic_cast<TEntity*>(source);
  // Adding from itself uses a snapshot, so each child gets a second entry instead of the loop
  // running forever.
  if (entity == nullptr || entity == this) {
    if (entity == this) {
      const std::vector<TElement*> copy(Elements().begin(), Elements().end());
      for (TElement* e : copy) AddElement(e);
    }
    return;
  }
  for (TElement* e : std::vector<TElement*>(entity->Elements().begin(), entity->Elements().end())) {
    AddElement(e);
  }
}

void TEntity::RAddAllFrom(TElement* source) {
  auto* entity = dynamic_cast<TEntity*>(source);
  if (entity == nullptr) return;
  // Added in reverse order of the source's list.
  const std::vector<TElement*> reversed(entity->Elements().rbegin(), entity->Elements().rend());
  for (TElement* e : reversed) AddElement(e);
}

void TEntity::ExchangeElements(const TElement* a, const TElement* b) {
  const int i = IndexOf(a);
  const int j = IndexOf(b);
  // A missing element throws like an out-of-range index -1. When both are found the list exists,
  // so FElements is valid.
  if (i < 0 || j < 0) throw std::out_of_range("List index out of bounds (-1)");
  FElements->Exchange(i, j);
}

void TEntity::ExchangeElementsIndex(int i, int j) {
  if (FElements) FElements->Exchange(i, j);
}

void TEntity::GetElements(TEntity* source, int from, int to) {
  if (source == nullptr || to < from) return;
  // The range is inclusive; an index outside the source's list makes Get throw.
  for (int k = from; k <= to; ++k) AddElement(source->Get(k));
}

int TEntity::GetClassCount(const ClassInfo& cls) {
  return static_cast<int>(std::count_if(Elements().begin(), Elements().end(),
                                        [&cls](TElement* e) { return e && e->isInstanceOf(cls); }));
}

TElement* TEntity::FindOrCreateElementName(const ClassInfo& cls, const QString& name) {
  if (TElement* found = FindElementName(name)) return found;
  auto* element = dynamic_cast<TElement*>(cls.create());
  if (element == nullptr) return nullptr;
  element->SetName(name);
  AddElement(element);
  return element;
}

int TEntity::GetWholeCount() {
  ResetBaseID();
  return GetWholeCounts();
}

int TEntity::GetWholeCounts() {
  MarkVisited();
  int count = 0;
  for (int i = 0; i < ElementsCount(); ++i) {
    TElement* child = FElements->Get(i);
    if (child == nullptr || child->Visited()) continue;
    if (auto* entity = dynamic_cast<TEntity*>(child)) {
      count += entity->GetWholeCounts();
    } else {
      child->MarkVisited();
    }
  }
  // Counts this entity's entries plus those of every nested entity reached for the first time.
  // Example: two leaves and one child entity holding three leaves give 3 + 3 = 6.
  return count + ElementsCount();
}

// ---- TOwnerEntity ----------------------------------------------------------

void TOwnerEntity::InsertNameSortedEntity(TElement* entity) {
  if (entity == nullptr) return;
  const QString name = entity->GetName();
  const int count = ElementsCount();
  // Fast path: the element is appended when the list is empty, ends in null, or the new name sorts
  // at or after the last name.
  if (count == 0 || Get(count - 1) == nullptr ||
      QString::compare(Get(count - 1)->GetName(), name) <= 0) {
    AddElement(entity);
    return;
  }
  for (int i = 0; i < count; ++i) {
    TElement* child = Get(i);
    // Inserted before the first child whose name sorts after it, so equal names keep their
    // insertion order.
    if (child && QString::compare(child->GetName(), name) > 0) {
      InsertElement(i, entity);
      return;
    }
  }
  AddElement(entity);
}

TElement* TOwnerEntity::CreateSubEntity(const ClassInfo& cls, const QString& name) {
  // An empty name becomes "no name", and an existing child with that name is returned instead of a
  // new one.
  const QString effective = name.isEmpty() ? QStringLiteral("no name") : name;
  if (TElement* existing = FindElementName(effective)) return existing;
  auto* element = dynamic_cast<TElement*>(cls.create());
  if (element == nullptr) return nullptr;
  element->SetName(effective);
  InsertNameSortedEntity(element);
  return element;
}

// ---- TEnvelopeEntity -------------------------------------------------------

void TEnvelopeEntity::HandleMessage(TVelmoMessage& message, bool& handled) {
  TEntity* owner = Owner();
  // The message is re-addressed to the envelope's owner, or to null, before it is forwarded.
  message.FReceiver = owner;
  if (owner) owner->HandleMessage(message, handled);
}

TElement* TEnvelopeEntity::FindClassInOwners(const ClassInfo& cls) {
  if (isInstanceOf(cls)) return this;
  OwnerSearchGuard guard;
  if (guard.tooDeep()) return nullptr;
  TEntity* owner = Owner();
  // The search goes on from the envelope's single owner, not from an owner list.
  return owner ? owner->FindClassInOwners(cls) : nullptr;
}

TElement* TEnvelopeEntity::FindClassWithOwnerInOwners(const ClassInfo& cls, const TEntity* owner) {
  if (isInstanceOf(cls)) return IsMyOwner(owner) ? this : nullptr;
  OwnerSearchGuard guard;
  if (guard.tooDeep()) return nullptr;
  TEntity* mine = Owner();
  return mine ? mine->FindClassWithOwnerInOwners(cls, owner) : nullptr;
}

TElement* TEnvelopeEntity::FindFirstClassWithOwnerInOwners(const ClassInfo& cls,
                                                           const TEntity* owner) {
  if (isInstanceOf(cls)) return IsMyOwner(owner) ? this : nullptr;
  OwnerSearchGuard guard;
  if (guard.tooDeep()) return nullptr;
  TEntity* mine = Owner();
  return mine ? mine->FindFirstClassWithOwnerInOwners(cls, owner) : nullptr;
}

TEntity* TEnvelopeEntity::FindOwnerClass(const ClassInfo& cls) {
  if (isInstanceOf(cls)) return this;
  TEntity* owner = Owner();
  // Only the direct owner is checked, not that owner's own owners.
  return owner && owner->isInstanceOf(cls) ? owner : nullptr;
}

// ---- TQuickEntity ----------------------------------------------------------

void TQuickEntity::AddElement(TElement* element) {
  // Quick entities list children without owner links, both when appending and when inserting.
  AppendNoOwner(element);
}

void TQuickEntity::InsertElement(int index, TElement* element) {
  InsertNoOwner(index, element);
}

// ---- aliases ---------------------------------------------------------------

TElement* TAliases::GetAlias(const QString& name) {
  auto* alias = dynamic_cast<TAliasElement*>(FindElementName(name));
  return alias ? alias->Target() : nullptr;
}

void TAliases::SetAlias(const QString& name, TElement* element) {
  if (element == nullptr) return;
  auto* alias = dynamic_cast<TAliasElement*>(FindElementName(name));
  // The alias entry is created on demand; a null element leaves the aliases unchanged.
  if (alias == nullptr) alias = AddElement(Create<TAliasElement>(name));
  alias->SetTarget(element);
}

// ---- creation by name ------------------------------------------------------

Owned<TElement> CreateElementByName(const QString& className) {
  try {
    TElementClass cls = GetVelmoClass(className);
    const QString prefixed = QStringLiteral("T") + className;
    // Tries the name as given, then with a T prefix; the error names the prefixed form.
    if (cls == nullptr) cls = GetVelmoClass(prefixed);
    if (cls == nullptr) {
      platform::userMessages().showError(QStringLiteral("Neregistrovaný element: ") + prefixed);
      return nullptr;
    }
    return CreateElementOf(*cls);
  } catch (...) {
    return nullptr;
  }
}

Owned<TElement> CreateElementOf(const ClassInfo& cls) {
  std::unique_ptr<VObject> object(cls.create());
  if (auto* element = dynamic_cast<TElement*>(object.get())) {
    // Released only after the cast succeeds; an object that is not an element is deleted by the
    // unique_ptr.
    object.release();  // now held as an element
    return Owned<TElement>(element);
  }
  return nullptr;
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TElement, "Elements", b) {
  // ID defaults to -1, and Name is stored only when StoreName allows it. The size and count
  // properties are read-only, having no setter.
  b.prop("ID", &TElement::FID, &TElement::FID)
      .def(-1)
      .never()
      .prop("Name", &TElement::GetName, &TElement::SetName)
      .stored(Stored::by(&TElement::StoreName))
      .prop("OwnersCount", &TElement::GetOwnersCount, nullptr)
      .never()
      .prop("Size", &TElement::GetInstanceSize, nullptr)
      .never()
      .prop("WholeSize", &TElement::GetWholeSize, nullptr)
      .never()
      .prop("_ClassName", &TElement::Get_ClassName, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TNameElement, "Elements", b) {}

VELMO_DEFINE_CLASS(TOwnerElement, "Elements", b) {}

VELMO_DEFINE_CLASS(TEntity, "Elements", b) {
  // NextElement, ElementToFree, ElementToRemove and the AddAllFrom pair have no getter; setting
  // one acts on the entity at once.
  b.prop("NextElement", nullptr, [](TEntity& e, TElement* element) { e.AddElement(element); })
      .never()
      .prop("ElementToFree", nullptr, &TEntity::FreeElement)
      .never()
      .prop("ElementToRemove", nullptr, &TEntity::RemoveElement)
      .never()
      .prop("AddAllFrom", nullptr, &TEntity::PAddAllFrom)
      .never()
      .prop("AddAllFromRev", nullptr, &TEntity::RAddAllFrom)
      .never()
      .prop("WholeCount", &TEntity::GetWholeCount, nullptr)
      .never()
      .prop("Count", &TEntity::ElementsCount, nullptr)
      .never()
      .prop("LastIndex", &TEntity::GetLastIndex, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TNameEntity, "Elements", b) {}

VELMO_DEFINE_CLASS(TOwnerEntity, "Elements", b) {}

VELMO_DEFINE_CLASS(TStringEntity, "Elements", b) {
  b.prop("Value", &TStringEntity::FValue, &TStringEntity::SetValue);
}

VELMO_DEFINE_CLASS(TEnvelopeEntity, "Elements", b) {}

VELMO_DEFINE_CLASS(TQuickEntity, "Elements", b) {
  b.prop("ClearIt", nullptr, &TQuickEntity::SetClearIt).never();
}

VELMO_DEFINE_CLASS(TAliasElement, "Elements", b) {}

VELMO_DEFINE_CLASS(TAliases, "Elements", b) {}

VELMO_DEFINE_CLASS(TYouShallNotPass, "Elements", b) {}

}  // namespace velmo

namespace velmo {

// Registers these class tables so that classes can be looked up by name, as CreateElementByName
// does.
void RegisterElementClasses() {
  RegisterVelmoClass(&TElement::staticClass());
  RegisterVelmoClass(&TNameElement::staticClass());
  RegisterVelmoClass(&TOwnerElement::staticClass());
  RegisterVelmoClass(&TEntity::staticClass());
  RegisterVelmoClass(&TNameEntity::staticClass());
  RegisterVelmoClass(&TOwnerEntity::staticClass());
  RegisterVelmoClass(&TEnvelopeEntity::staticClass());
  RegisterVelmoClass(&TQuickEntity::staticClass());
  RegisterVelmoClass(&TVelmoMessage::staticClass());
  RegisterVelmoClass(&TStringEntity::staticClass());
  RegisterVelmoClass(&TYouShallNotPass::staticClass());
}

}  // namespace velmo
