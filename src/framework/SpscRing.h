#pragma once

// Fixed-size ring for handing entries from one thread to another.
// Writer: exactly one thread at a time calls Push. Reader: exactly one thread at a time calls Pop.
// Each side advances only its own index (release store) after touching the slot, and reads the other
// side's index with an acquire load, so neither side ever waits, locks or allocates: safe on the audio
// thread. Storage is kUsable + 1 slots (one is kept empty); a push onto a full ring drops the newest entry.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dovemarch {

template <typename T, size_t kUsable>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr size_t kSlots = kUsable + 1;

  // Returns false (and drops entry) when the ring is full.
  bool Push(const T& entry) {
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t next = (write + 1) % kSlots;
    if (next == mRead.load(std::memory_order_acquire)) return false;
    mSlots[write] = entry;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  bool Pop(T& entry) {
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return false;
    entry = mSlots[read];
    mRead.store((read + 1) % kSlots, std::memory_order_release);
    return true;
  }

  // Number of waiting entries; exact only when called from one of the two sides while the other is idle.
  size_t Size() const {
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    return static_cast<size_t>((write + kSlots - read) % kSlots);
  }

  bool IsEmpty() const { return Size() == 0; }

 private:
  std::array<T, kSlots> mSlots{};
  std::atomic<uint64_t> mWrite{0};
  std::atomic<uint64_t> mRead{0};
};

}  // namespace dovemarch
