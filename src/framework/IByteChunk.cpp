#include "framework/IByteChunk.h"

#include <limits>

namespace dovemarch {

void IByteChunk::Reserve(size_t size) {
  if (size <= mBytes.capacity()) return;
  const size_t grown = (size + kGrowBytes - 1) / kGrowBytes * kGrowBytes;
  mBytes.reserve(grown);
}

int IByteChunk::AppendBytes(const void* data, int size) {
  if (!data || size < 1) return ByteCount();
  // The count is a signed 32-bit number; never grow past what it can express.
  if (static_cast<int64_t>(size) + ByteCount() > std::numeric_limits<int>::max()) return ByteCount();
  Reserve(mBytes.size() + static_cast<size_t>(size));
  const auto* bytes = static_cast<const uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
  return ByteCount();
}

int IByteChunk::AppendString(const char* text) {
  const int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  Append(&length);
  return AppendBytes(text, length);
}

int IByteChunk::ReadString(std::string& text, int startPos) const {
  int32_t length = 0;
  const int pos = ReadAt(&length, startPos);
  if (pos < 0) return -1;
  const int64_t end = static_cast<int64_t>(pos) + (length > 0 ? length : 0);
  if (end <= ByteCount()) {
    if (length <= 0) {
      text.clear();
    } else {
      const char* chars = reinterpret_cast<const char*>(mBytes.data() + pos);
      text.assign(chars, strnlen(chars, static_cast<size_t>(length)));
    }
  }
  // Past the end: the next read must fail, so hand back a position that cannot be read from.
  return end > std::numeric_limits<int>::max() ? -1 : static_cast<int>(end);
}

int IByteChunk::SetByteCount(int size) {
  if (size < 0) size = 0;
  Reserve(static_cast<size_t>(size));
  mBytes.resize(static_cast<size_t>(size));
  return ByteCount();
}

}  // namespace dovemarch
