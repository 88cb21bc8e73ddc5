/*
 * Checks the byte chunk's append and read contract. Appends return the new byte count. Reads at a
 * position return the position just past the value, or -1 when the value does not fit. Strings are
 * written as a 4-byte length followed by their raw bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/IByteChunk.h"

using dovemarch::IByteChunk;

TEST(IByteChunk, ReadAtBounds) {
  IByteChunk chunk;
  const int32_t a = 7;
  const double b = 2.5;
  // The int32 takes the count to 4 and the double takes it to 12.
  EXPECT_EQ(chunk.Append(&a), 4);
  EXPECT_EQ(chunk.Append(&b), 12);
  const int size = chunk.ByteCount();

  int32_t v = 99;
  // At size - 3 only 3 bytes are left for a 4-byte read, so it fails and v keeps 99.
  EXPECT_EQ(chunk.ReadAt(&v, size - 3), -1);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(chunk.ReadAt(&v, -1), -1);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(chunk.ReadAt(&v, size - 4), size);
  EXPECT_EQ(chunk.ReadAt(&v, 0), 4);
  EXPECT_EQ(v, 7);
  double d = 0;
  EXPECT_EQ(chunk.ReadAt(&d, 4), 12);
  EXPECT_EQ(d, 2.5);
  // The read at 8 needs bytes 8 to 15 of a 12-byte chunk and returns -1. Passing that -1 on as a
  // position fails as well.
  EXPECT_EQ(chunk.ReadAt(&d, chunk.ReadAt(&d, 8)), -1);  // a failed read poisons the next one
}

TEST(IByteChunk, StringsAreLengthPrefixed) {
  IByteChunk chunk;
  EXPECT_EQ(chunk.AppendString("ab"), 6);
  const uint8_t expected[] = {2, 0, 0, 0, 'a', 'b'};
  ASSERT_EQ(chunk.ByteCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chunk.Bytes()[i], expected[i]);
  std::string text;
  EXPECT_EQ(chunk.ReadString(text, 0), 6);
  EXPECT_EQ(text, "ab");
}

TEST(IByteChunk, TruncatedStringFailsTheNextRead) {
  IByteChunk chunk;
  const int32_t length = 10;
  chunk.Append(&length);
  chunk.AppendBytes("xyz", 3);
  std::string text = "keep";
  // The length claims 10 bytes but only 3 follow. The read still returns 4 + 10 = 14 and leaves
  // the text unchanged, so the following read at 14 falls past the end.
  EXPECT_EQ(chunk.ReadString(text, 0), 14);
  EXPECT_EQ(text, "keep");
  int32_t v = 0;
  EXPECT_EQ(chunk.ReadAt(&v, 14), -1);
}

TEST(IByteChunk, OddStringLengths) {
  const struct {
    int32_t length;
    const char* tail;
    int tailSize;
    int expectedPos;
    const char* expectedText;
  } cases[] = {
      {0, "", 0, 4, ""},
      {-5, "", 0, 4, ""},  // a negative length never moves a reader backwards
      {4, "a\0bc", 4, 8, "a"},
  };
  for (const auto& c : cases) {
    IByteChunk chunk;
    chunk.Append(&c.length);
    chunk.AppendBytes(c.tail, c.tailSize);
    std::string text = "old";
    // In the last case the embedded NUL ends the text after "a", though the position still moves
    // past all 4 bytes.
    EXPECT_EQ(chunk.ReadString(text, 0), c.expectedPos) << c.length;
    EXPECT_EQ(text, c.expectedText) << c.length;
  }
  IByteChunk empty;
  std::string text;
  EXPECT_EQ(empty.ReadString(text, 0), -1);
}

TEST(IByteChunk, SizeAndEmpty) {
  IByteChunk chunk;
  EXPECT_TRUE(chunk.IsEmpty());
  // Null data or a negative size appends nothing, and a negative byte count is taken as 0.
  EXPECT_EQ(chunk.AppendBytes(nullptr, 5), 0);
  EXPECT_EQ(chunk.AppendBytes("abc", -1), 0);
  EXPECT_EQ(chunk.SetByteCount(10), 10);
  EXPECT_EQ(chunk.SetByteCount(-3), 0);
  chunk.AppendString("hello");
  EXPECT_EQ(chunk.ByteCount(), 9);
  chunk.Empty();
  EXPECT_EQ(chunk.ByteCount(), 0);
}
