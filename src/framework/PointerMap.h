#pragma once
// A map keyed by object address, for walks over millions of elements: open
// addressing in one flat array, several times faster than a node-based hash
// map and a quarter of its memory.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

template <class V>
class PointerMap {
 public:
  explicit PointerMap(size_t expected = 0) { rehash(capacityFor(expected)); }

  // The value of key, inserted as V{} when absent.
  V& operator[](const void* key) {
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    Slot& slot = find(key);
    if (slot.key == nullptr) {
      slot.key = key;
      ++count_;
    }
    return slot.value;
  }
  // The value of key, or null when absent.
  V* get(const void* key) {
    Slot& slot = find(key);
    return slot.key == nullptr ? nullptr : &slot.value;
  }
  const V* get(const void* key) const { return const_cast<PointerMap*>(this)->get(key); }
  bool contains(const void* key) const { return get(key) != nullptr; }
  size_t size() const { return count_; }

 private:
  struct Slot {
    const void* key = nullptr;
    V value{};
  };

  static size_t capacityFor(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    return capacity;
  }
  size_t slotOf(const void* key) const {
    // Fibonacci hashing spreads the aligned addresses over the table.
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<size_t>((bits * 11400714819323198485ull) >> shift_);
  }
  Slot& find(const void* key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.key == key || slot.key == nullptr) return slot;
    }
  }
  void rehash(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    count_ = 0;
    for (Slot& slot : old) {
      if (slot.key == nullptr) continue;
      Slot& to = find(slot.key);
      to.key = slot.key;
      to.value = std::move(slot.value);
      ++count_;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
  int shift_ = 60;
};

}  // namespace velmo
