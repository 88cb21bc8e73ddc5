#pragma once

// MIDI and SysEx messages as the framework's queues carry them. Plain, trivially copyable records so the
// rings can copy them without allocating.

#include <cstdint>
#include <type_traits>

namespace dovemarch {

struct IMidiMsg {
  int32_t mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
  uint8_t mReserved = 0;
};
static_assert(sizeof(IMidiMsg) == 8);

// A SysEx message refers to bytes owned by its sender; it is valid only during the call that receives it.
struct ISysEx {
  int32_t mOffset = 0;
  int32_t mSize = 0;
  const uint8_t* mData = nullptr;
};

// A SysEx message copied into a queue entry; longer messages are cut at kMaxSize bytes.
struct SysExData {
  static constexpr int kMaxSize = 512;
  int32_t mOffset = 0;
  int32_t mSize = 0;
  uint8_t mData[kMaxSize] = {};
};
static_assert(sizeof(SysExData) == 520);
static_assert(std::is_trivially_copyable_v<IMidiMsg> && std::is_trivially_copyable_v<SysExData>);

}  // namespace dovemarch
