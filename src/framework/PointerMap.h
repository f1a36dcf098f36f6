#pragma once
// A map keyed by object address, for walks over millions of elements: open
// addressing over flat arrays (keys apart from values, so a small value
// costs its own size only), several times faster than a node-based hash map
// and a fraction of its memory.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace velmo {

template <class V>
class PointerMap {
  static_assert(!std::is_same_v<V, bool>, "vector<bool> hands out no references");

 public:
  explicit PointerMap(size_t expected = 0) { rehash(capacityFor(expected)); }

  // Room for expected keys without rehashing.
  void reserve(size_t expected) {
    const size_t capacity = capacityFor(expected);
    if (capacity > keys_.size()) rehash(capacity);
  }
  // The value of key, inserted as V{} when absent.
  V& operator[](const void* key) {
    if ((count_ + 1) * 4 > keys_.size() * 3) rehash(keys_.size() * 2);
    const size_t at = find(key);
    if (keys_[at] == nullptr) {
      keys_[at] = key;
      ++count_;
    }
    return values_[at];
  }
  // The value of key, or null when absent.
  V* get(const void* key) {
    const size_t at = find(key);
    return keys_[at] == nullptr ? nullptr : &values_[at];
  }
  const V* get(const void* key) const { return const_cast<PointerMap*>(this)->get(key); }
  bool contains(const void* key) const { return get(key) != nullptr; }
  size_t size() const { return count_; }

 private:
  static size_t capacityFor(size_t expected) {
    size_t capacity = 16;
    while (capacity * 3 < expected * 4) capacity *= 2;
    return capacity;
  }
  size_t slotOf(const void* key) const {
    // Fibonacci hashing spreads the aligned addresses over the table.
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<size_t>((bits * 11400714819323198485ull) >> shift_);
  }
  // The slot holding key, or the empty slot where it belongs.
  size_t find(const void* key) const {
    const size_t mask = keys_.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
      if (keys_[i] == key || keys_[i] == nullptr) return i;
    }
  }
  void rehash(size_t capacity) {
    std::vector<const void*> oldKeys = std::move(keys_);
    std::vector<V> oldValues = std::move(values_);
    keys_.assign(capacity, nullptr);
    values_.assign(capacity, V{});
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    count_ = 0;
    for (size_t i = 0; i < oldKeys.size(); ++i) {
      if (oldKeys[i] == nullptr) continue;
      const size_t at = find(oldKeys[i]);
      keys_[at] = oldKeys[i];
      values_[at] = std::move(oldValues[i]);
      ++count_;
    }
  }

  std::vector<const void*> keys_;
  std::vector<V> values_;
  size_t count_ = 0;
  int shift_ = 60;
};

}  // namespace velmo
