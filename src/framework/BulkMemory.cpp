#include "framework/BulkMemory.h"

#include <cstdint>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace velmo {

namespace {
// The leak checker does not look into mapped memory for the blocks a table
// points to, so a sanitizer build keeps every block on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif
#else
constexpr bool kMapped = true;
#endif
constexpr size_t kSmallPage = 4096;

// On the heap, a block keeps the alignment it would have had mapped.
std::align_val_t HeapAlignment(size_t bytes) {
  return std::align_val_t{bytes >= kLargePageSize ? kLargePageSize : 16};
}

size_t MappedLength(size_t bytes) {
  return (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
}
}  // namespace

void* AllocateBulk(size_t bytes) {
#if defined(__unix__)
  if (kMapped && bytes >= kLargePageSize) {
    // One large page more than asked, so an aligned block lies inside; the
    // ends around it go back at once, never touched.
    const size_t length = MappedLength(bytes);
    if (length > SIZE_MAX - kLargePageSize) throw std::bad_alloc();
    void* mapped = mmap(nullptr, length + kLargePageSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = start + length + kLargePageSize;
    if (end > aligned + length)
      munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    auto* block = reinterpret_cast<void*>(aligned);
    AdviseLargePages(block, length);
    return block;
  }
#endif
  return ::operator new(bytes, HeapAlignment(bytes));
}

void FreeBulk(void* memory, size_t bytes) noexcept {
  if (memory == nullptr) return;
#if defined(__unix__)
  if (kMapped && bytes >= kLargePageSize) {
    munmap(memory, MappedLength(bytes));
    return;
  }
#endif
  ::operator delete(memory, HeapAlignment(bytes));
}

void AdviseLargePages(void* memory, size_t bytes) noexcept {
#if defined(__unix__) && defined(MADV_HUGEPAGE)
  // The whole of the block's small pages, not only its large ones: a
  // mapping whose part alone is advised splits in two, and the allocator
  // can then no longer move it whole when it grows, but copies it.
  const auto start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = start & ~(kSmallPage - 1);
  const uintptr_t end = (start + bytes + kSmallPage - 1) & ~(kSmallPage - 1);
  if (bytes >= kLargePageSize) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

}  // namespace velmo
