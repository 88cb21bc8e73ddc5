#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "plugin/ModPoints.h"

namespace dovemarch {

// Triple buffer of whole mod lists. The main thread (the only writer) fills the back slot and
// publishes it with one atomic exchange; the audio thread (the only reader) takes the newest
// published slot with one atomic exchange at the start of a block and reads it for the whole block.
// Neither side ever waits: the writer never touches the slot the reader holds, so the reader sees
// the whole old list or the whole new one, and only the writer allocates (when it fills its slot).
class ModListHandover {
public:
  using List = std::vector<ModPoints>;

  // Writer side (main thread).
  void Publish(const List& list) {
    List& slot = slots[back];
    slot.assign(list.begin(), list.end());
    back = middle.exchange(static_cast<uint8_t>(back | kFresh), std::memory_order_acq_rel) & kIndexMask;
  }

  // Reader side (audio thread): wait-free, allocation-free.
  const List& Acquire() {
    if (middle.load(std::memory_order_acquire) & kFresh) {
      front = middle.exchange(front, std::memory_order_acq_rel) & kIndexMask;
    }
    return slots[front];
  }

private:
  static constexpr uint8_t kFresh = 0x4;
  static constexpr uint8_t kIndexMask = 0x3;

  std::array<List, 3> slots;
  std::atomic<uint8_t> middle{1};
  uint8_t back = 0;   // writer only
  uint8_t front = 2;  // reader only
};

}  // namespace dovemarch
