#pragma once

// Growable byte buffer holding saved state. Values are copied in native (little-endian) byte order with
// no alignment; strings are a 32-bit length and the bytes without terminator. Reads take a start
// position and return the next one, or -1; a -1 fed into the next read gives -1 again, so a reader
// can chain reads and check only the final position. One thread at a time.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace dovemarch {

class IByteChunk {
 public:
  static constexpr int kGrowBytes = 4096;

  template <typename T>
  int Append(const T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return AppendBytes(value, static_cast<int>(sizeof(T)));
  }

  template <typename T>
  int ReadAt(T* value, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (startPos < 0 || static_cast<int64_t>(startPos) + static_cast<int64_t>(sizeof(T)) > ByteCount()) return -1;
    std::memcpy(value, mBytes.data() + startPos, sizeof(T));
    return startPos + static_cast<int>(sizeof(T));
  }

  // Appends size bytes (nothing for a null pointer or a size below 1); returns the new size.
  int AppendBytes(const void* data, int size);
  int AppendString(const char* text);
  // Reads a length-prefixed string; see the class comment. A truncated string leaves text unchanged but
  // still returns the position its length names, so the next read fails.
  int ReadString(std::string& text, int startPos) const;

  int ByteCount() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* Bytes() const { return mBytes.data(); }
  uint8_t* Bytes() { return mBytes.data(); }
  // Grows or shrinks to size bytes (negative counts as 0); new bytes are zero. Returns the new size.
  int SetByteCount(int size);
  // Makes the chunk empty (size 0).
  void Empty() { mBytes.clear(); }
  bool IsEmpty() const { return mBytes.empty(); }

 private:
  void Reserve(size_t size);

  std::vector<uint8_t> mBytes;
};

}  // namespace dovemarch
