#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace dovemarch {

// One small value written by one thread and read by another, always whole. The writer never waits
// (a store is a few relaxed word writes between two counter steps), so it suits the audio thread; the
// reader copies the words and tries again in the rare case a write overlapped its copy.
template <class T>
class SeqLock {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

public:
  SeqLock() { Store(T{}); }

  // Writer thread only.
  void Store(const T& value) {
    uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    // Release on each word (no fences, which ThreadSanitizer cannot follow): a reader that sees a new
    // word also sees the odd count stored before it.
    for (size_t i = 0; i < kWords; ++i) data[i].store(words[i], std::memory_order_release);
    sequence.store(s + 2, std::memory_order_release);
  }

  // Reader thread only.
  T Load() const {
    uint64_t words[kWords];
    for (;;) {
      const uint32_t before = sequence.load(std::memory_order_acquire);
      if (before & 1u) continue;
      // Acquire keeps the second look at the count after the copy.
      for (size_t i = 0; i < kWords; ++i) words[i] = data[i].load(std::memory_order_acquire);
      if (sequence.load(std::memory_order_relaxed) == before) break;
    }
    T value;
    std::memcpy(&value, words, sizeof(T));
    return value;
  }

private:
  std::atomic<uint32_t> sequence{0};
  std::array<std::atomic<uint64_t>, kWords> data{};
};

}  // namespace dovemarch
