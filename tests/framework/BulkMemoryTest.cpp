/*
 * Checks the bulk allocator, the vector built on it and the large-page advice call. AllocateBulk
 * and FreeBulk are used as a pair given the same byte count. The sizes chosen sit on both sides of
 * kLargePageSize, where the promised alignment changes.
 */
#include "framework/BulkMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>

namespace velmo {
namespace {

TEST(BulkMemory, BlocksAreAlignedAsPromisedAndWritableToTheirLastByte) {
  // Sizes straddle the threshold: one byte below kLargePageSize, exactly on it, one above, and a
  // multi-page size with an odd remainder.
  for (const size_t bytes : {size_t{1}, size_t{100}, kLargePageSize - 1, kLargePageSize,
                             kLargePageSize + 1, 3 * kLargePageSize + 12345}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(AllocateBulk(bytes));
    ASSERT_NE(block, nullptr);
    // Blocks of kLargePageSize bytes or more must start on a large-page boundary, and smaller ones
    // on 16 bytes. So kLargePageSize - 1 bytes only needs 16-byte alignment.
    const size_t alignment = bytes >= kLargePageSize ? kLargePageSize : 16;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    // Filling every byte and then reading the first and last shows the whole requested range is
    // usable, not just its start.
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    FreeBulk(block, bytes);
  }
}

TEST(BulkMemory, AVectorKeepsItsEntriesAcrossTheLargeBlockThreshold) {
  BulkVector<uint32_t> numbers;
  // Grows from heap blocks into mapped ones and on through several of those.
  const size_t count = 3 * kLargePageSize / sizeof(uint32_t) + 7;
  // Each entry is derived from its index, so an entry that is lost or shifted during regrowth
  // shows up as a mismatch.
  for (size_t i = 0; i < count; ++i) numbers.push_back(static_cast<uint32_t>(i * 2654435761u));
  ASSERT_EQ(numbers.size(), count);
  // Sampling with an odd stride touches entries in every block without checking all of them.
  for (size_t i = 0; i < count; i += 4099) {
    EXPECT_EQ(numbers[i], static_cast<uint32_t>(i * 2654435761u));
  }
  EXPECT_EQ(numbers.back(), static_cast<uint32_t>((count - 1) * 2654435761u));
  BulkVector<uint32_t> moved = std::move(numbers);
  EXPECT_EQ(moved.size(), count);
  // After the move, shrinking must keep the contents; the middle entry is read after the shrink.
  moved.shrink_to_fit();
  EXPECT_EQ(moved[count / 2], static_cast<uint32_t>((count / 2) * 2654435761u));
}

TEST(BulkMemory, AdvisingABufferOfAnyOriginLeavesItsContents) {
  std::vector<char> buffer(3 * kLargePageSize + 100);
  std::iota(buffer.begin(), buffer.end(), char{0});
  // The start is deliberately unaligned, and the second call covers only ten bytes. Advice on
  // ordinary heap memory of any alignment or length must neither fail nor change the data.
  AdviseLargePages(buffer.data() + 1, buffer.size() - 1);
  AdviseLargePages(buffer.data(), 10);
  for (size_t i = 0; i < buffer.size(); i += 997) EXPECT_EQ(buffer[i], static_cast<char>(i));
}

}  // namespace
}  // namespace velmo
