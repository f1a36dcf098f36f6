#pragma once
// Memory for the few large blocks a load of millions of elements fills at
// once: the slabs its elements are built in and its tables by element
// number. Where the system offers large pages, a block of that size or more
// is mapped on its own and backed by them: making the small pages of tens of
// megabytes one by one costs more than filling them.

#include <cstddef>
#include <new>
#include <vector>

namespace velmo {

// The size (and, at least, the alignment) of a large page.
inline constexpr size_t kLargePageSize = size_t{2} * 1024 * 1024;

// A block of bytes, aligned to kLargePageSize when it is at least that large
// (and to 16 bytes otherwise), in every build; throws std::bad_alloc.
void* AllocateBulk(size_t bytes);
// Gives back a block of AllocateBulk with the same size.
void FreeBulk(void* memory, size_t bytes) noexcept;
// Asks the system to back a block the caller got elsewhere (a buffer of tens
// of megabytes) with large pages where they fit; its contents and its owner
// stay as they are. Blocks smaller than a large page are left alone.
void AdviseLargePages(void* memory, size_t bytes) noexcept;

// A std::vector of millions of entries in such blocks.
template <class T>
struct BulkAllocator {
  using value_type = T;
  // The size of an entry, which may well be a pointer (a table of elements).
  static constexpr size_t kEntryBytes =
      sizeof(value_type);  // NOLINT(bugprone-sizeof-expression): the pointer's own size is meant

  BulkAllocator() = default;
  template <class U>
  explicit BulkAllocator(const BulkAllocator<U>& /*other*/) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / kEntryBytes) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBulk(n * kEntryBytes));
  }
  void deallocate(T* memory, size_t n) noexcept { FreeBulk(memory, n * kEntryBytes); }
  friend bool operator==(const BulkAllocator& /*a*/, const BulkAllocator& /*b*/) { return true; }
};
template <class T>
using BulkVector = std::vector<T, BulkAllocator<T>>;

}  // namespace velmo
