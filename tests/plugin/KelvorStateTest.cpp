/*
 * Tests Kelvor's state serialization directly through SerializeState and UnserializeState on
 * IByteChunk. Build composes chunks in the layout the plugin writes: a tag, bright, colour map, a
 * count, then 128-byte records, with optional trailing bytes. Saved captures the serialized bytes
 * so that "nothing changed" can be checked byte for byte. UnserializeState returns the read
 * position after the chunk on success and -1 on refusal. The tests cover round trips, clamping,
 * rejection of damaged chunks without side effects, sorting of out-of-order lists, and how
 * reserved bytes and ride options load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "plugin/Kelvor.h"

using namespace dovemarch;

namespace {

// Unlike Mod in the robustness test, the control position is given explicitly. The gains are gain,
// gain/2 and gain.
ModPoints MakeMod(int start, int control, int end, double gain = 0.5) {
  ModPoints m;
  m.selected = 0;
  m.start.pos = start;
  m.control.pos = control;
  m.end.pos = end;
  m.start.gain = gain;
  m.control.gain = gain * 0.5;
  m.end.gain = gain;
  m.speed = 0.25;
  m.knee = 0.75;
  m.mix = 0.5;
  return m;
}

// A state chunk; count -1 writes the number of mods, extra bytes follow the records.
IByteChunk Build(int32_t tag, double bright, double colorMap, const std::vector<ModPoints>& mods, int32_t count = -1,
                 const std::vector<uint8_t>& extra = {}) {
  IByteChunk chunk;
  chunk.Append(&tag);
  chunk.Append(&bright);
  chunk.Append(&colorMap);
  // -1 is the sentinel for "use mods.size()", so Build cannot write a literal -1. The
  // negative-count cases use -2 and the most negative value instead.
  const int32_t n = count != -1 ? count : static_cast<int32_t>(mods.size());
  chunk.Append(&n);
  for (const ModPoints& m : mods) {
    const ModPoints::Bytes b = m.ToBytes();
    chunk.AppendBytes(b.data(), static_cast<int>(b.size()));
  }
  chunk.AppendBytes(extra.data(), static_cast<int>(extra.size()));
  return chunk;
}

// Copies the first size bytes of chunk, producing a truncated chunk.
IByteChunk Prefix(const IByteChunk& chunk, int size) {
  IByteChunk out;
  out.AppendBytes(chunk.Bytes(), size);
  return out;
}

std::vector<uint8_t> Saved(const Kelvor& plug) {
  IByteChunk chunk;
  EXPECT_TRUE(plug.SerializeState(chunk));
  return {chunk.Bytes(), chunk.Bytes() + chunk.ByteCount()};
}

// An instance with something in it, so "nothing changed" means something.
void Populate(Kelvor& plug) {
  // Sets the parameters, then loads a one-record chunk, which must return 24 + 128 = 152.
  plug.GetParam(kParamBright)->SetValue(3.3);
  plug.GetParam(kParamColorMap)->SetValue(2);
  ASSERT_EQ(plug.UnserializeState(Build(1001, 3.3, 2.0, {MakeMod(10, 20, 30)}), 0), 24 + 128);
}

}  // namespace

// A fresh instance saves bright 1.0, colour map 3.0 and zero records, so the chunk is only the
// 24-byte head.
TEST(KelvorState, FreshInstanceSavesTwentyFourBytes) {
  Kelvor plug;
  const std::vector<uint8_t> bytes = Saved(plug);
  ASSERT_EQ(bytes.size(), 24u);
  int32_t tag = 0, n = -1;
  double bright = 0, colorMap = 0;
  std::memcpy(&tag, bytes.data(), 4);
  std::memcpy(&bright, bytes.data() + 4, 8);
  std::memcpy(&colorMap, bytes.data() + 12, 8);
  std::memcpy(&n, bytes.data() + 20, 4);
  EXPECT_EQ(tag, 1001);
  EXPECT_EQ(bright, 1.0);
  EXPECT_EQ(colorMap, 3.0);
  EXPECT_EQ(n, 0);
  // 1001 is 0x03E9, so the low byte E9 comes first.
  EXPECT_EQ(bytes[0], 0xE9);  // little-endian 1001
  EXPECT_EQ(bytes[1], 0x03);
}

TEST(KelvorState, RoundTripRestoresRecordsByteForByte) {
  Kelvor source;
  ModPoints a = MakeMod(100, 150, 200);
  ModPoints b = MakeMod(300, 300, 500, 1.5);
  b.mute = 1;
  // Setting an editor-only field checks that the whole record survives the round trip, not just
  // its audio fields.
  b.start.x = 17;  // editor-only fields travel too
  ASSERT_EQ(source.UnserializeState(Build(1001, 4.4, 0.0, {a, b}), 0), 24 + 256);
  const std::vector<uint8_t> saved = Saved(source);
  ASSERT_EQ(saved.size(), 24u + 256u);

  Kelvor target;
  IByteChunk chunk;
  chunk.AppendBytes(saved.data(), static_cast<int>(saved.size()));
  // For a chunk read from 0, success returns its full length.
  EXPECT_EQ(target.UnserializeState(chunk, 0), chunk.ByteCount());
  EXPECT_EQ(Saved(target), saved);
  EXPECT_DOUBLE_EQ(target.GetBright(), 4.4);
  EXPECT_EQ(target.GetColorMap(), 0);
  ASSERT_EQ(target.GetMods().Count(), 2);
  EXPECT_EQ(target.GetMods().ModAt(0).ToBytes(), a.ToBytes());
  EXPECT_EQ(target.GetMods().ModAt(1).ToBytes(), b.ToBytes());
}

// Out-of-range fields are clamped rather than refused: speed -0.5 becomes 0, knee 7.0 becomes 1,
// mix 1.5 becomes 1, and selected 1 becomes 0. Colour map 2.6 becomes 3, while bright keeps 2.6.
TEST(KelvorState, SelectedIsClearedAndRangesClamped) {
  ModPoints m = MakeMod(0, 5, 10);
  m.selected = 1;
  m.speed = -0.5;
  m.knee = 7.0;
  m.mix = 1.5;
  Kelvor plug;
  ASSERT_EQ(plug.UnserializeState(Build(1001, 2.6, 2.6, {m}), 0), 24 + 128);
  const ModPoints& loaded = plug.GetMods().ModAt(0);
  EXPECT_EQ(loaded.selected, 0);
  EXPECT_EQ(loaded.speed, 0.0);
  EXPECT_EQ(loaded.knee, 1.0);
  EXPECT_EQ(loaded.mix, 1.0);
  EXPECT_EQ(plug.GetColorMap(), 3);  // stepped to whole maps
  EXPECT_DOUBLE_EQ(plug.GetBright(), 2.6);
}

// A load replaces the list instead of appending to it, and an empty-list chunk returns 24 and
// leaves zero mods.
TEST(KelvorState, LoadReplacesTheList) {
  Kelvor plug;
  Populate(plug);
  ASSERT_EQ(plug.UnserializeState(Build(1001, 1.0, 0.0, {MakeMod(1, 2, 3), MakeMod(5, 6, 7)}), 0), 24 + 256);
  ASSERT_EQ(plug.GetMods().Count(), 2);
  EXPECT_EQ(plug.GetMods().ModAt(0).start.pos, 1);
  ASSERT_EQ(plug.UnserializeState(Build(1001, 1.0, 0.0, {}), 0), 24);
  EXPECT_EQ(plug.GetMods().Count(), 0);
}

TEST(KelvorState, EarlierWritersReservedBytesStillLoad) {
  // Earlier versions copied the record's memory, so reserved bytes may hold anything.
  ModPoints m = MakeMod(10, 20, 30);
  ModPoints::Bytes raw = m.ToBytes();
  // Fills some reserved offsets with 0xAB. The record must still load as the clean m, and it must
  // save with those bytes zero.
  for (int offset : {4, 5, 6, 7, 36, 39, 63, 68, 95, 127}) raw[static_cast<size_t>(offset)] = 0xAB;
  // The count is 1 with no records from Build; the damaged raw record is appended by hand.
  IByteChunk chunk = Build(1001, 1.0, 3.0, {}, 1);
  chunk.AppendBytes(raw.data(), 128);
  Kelvor plug;
  ASSERT_EQ(plug.UnserializeState(chunk, 0), 24 + 128);
  EXPECT_EQ(plug.GetMods().ModAt(0).ToBytes(), m.ToBytes());
  const std::vector<uint8_t> saved = Saved(plug);
  // Saved record bytes start at offset 24, so each reserved byte sits at 24 + offset.
  for (int offset : {4, 5, 6, 7, 36, 39, 63, 68, 95, 127}) EXPECT_EQ(saved[24u + offset], 0) << offset;
}

// Four junk bytes precede the state. Starting at 4 skips them, and the return value is the end of
// the whole chunk.
TEST(KelvorState, StartPositionInsideALargerChunk) {
  IByteChunk chunk;
  const int32_t junk = 77;
  chunk.Append(&junk);
  const IByteChunk state = Build(1001, 5.0, 2.0, {MakeMod(1, 2, 3)});
  chunk.AppendBytes(state.Bytes(), state.ByteCount());
  Kelvor plug;
  EXPECT_EQ(plug.UnserializeState(chunk, 4), chunk.ByteCount());
  EXPECT_EQ(plug.GetMods().Count(), 1);
}

TEST(KelvorState, DamagedChunksChangeNothing) {
  const IByteChunk good = Build(1001, 5.0, 0.0, {MakeMod(1, 2, 3), MakeMod(4, 5, 6)});
  ModPoints nanSpeed = MakeMod(1, 2, 3);
  nanSpeed.speed = NAN;
  ModPoints infGain = MakeMod(1, 2, 3);
  infGain.control.gain = INFINITY;
  ModPoints nanMix = MakeMod(1, 2, 3);
  nanMix.mix = NAN;

  // The cases cover: a wrong tag; prefixes of 0, 4, 20 and 212 bytes; a count of 3 over two
  // records; counts of -2, INT32_MIN (written as -1 - 0x7fffffff to avoid overflow) and INT32_MAX;
  // one trailing byte, so the length must be exact; non-finite header doubles and record fields;
  // and start positions -1 and at the end.
  const struct {
    const char* what;
    IByteChunk chunk;
    int startPos;
  } cases[] = {
      {"empty", IByteChunk(), 0},
      {"tag 1000", Build(1000, 5.0, 0.0, {}), 0},
      {"tag only", Prefix(good, 4), 0},
      {"no count (20 bytes)", Prefix(good, 20), 0},
      {"cut inside the second record", Prefix(good, 24 + 128 + 60), 0},
      {"count 3, two records", Build(1001, 5.0, 0.0, {MakeMod(1, 2, 3), MakeMod(4, 5, 6)}, 3), 0},
      {"negative count", Build(1001, 5.0, 0.0, {}, -2), 0},
      {"most negative count", Build(1001, 5.0, 0.0, {}, -1 - 0x7fffffff), 0},
      {"huge count", Build(1001, 5.0, 0.0, {}, 0x7fffffff), 0},
      {"one stray byte", Build(1001, 5.0, 0.0, {MakeMod(1, 2, 3)}, -1, {0}), 0},
      {"NaN bright", Build(1001, NAN, 0.0, {}), 0},
      {"infinite colour map", Build(1001, 1.0, INFINITY, {}), 0},
      {"NaN speed", Build(1001, 5.0, 0.0, {nanSpeed}), 0},
      {"NaN mix", Build(1001, 5.0, 0.0, {nanMix}), 0},
      {"infinite gain", Build(1001, 5.0, 0.0, {infGain}), 0},
      {"negative start position", good, -1},
      {"start past the end", good, good.ByteCount()},
  };
  // Each case gets its own populated instance, so one refused load cannot affect the next case's
  // baseline.
  for (const auto& c : cases) {
    Kelvor plug;
    Populate(plug);
    const std::vector<uint8_t> before = Saved(plug);
    const int result = plug.UnserializeState(c.chunk, c.startPos);
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(Saved(plug), before) << c.what;
  }
}

// Earlier writers saved lists out of start order (loop copy) and mods whose start had passed the
// control point (dragging start and control together): such chunks load, the list sorted by start
// (equal starts keep their order) and the points kept as they were.
TEST(KelvorState, EarlierWritersOutOfOrderChunksLoad) {
  // Control 90 lies before start 100.
  ModPoints startPastControl = MakeMod(100, 90, 200);
  // End 340 lies before control 350.
  ModPoints endBeforeControl = MakeMod(300, 350, 340);
  ModPoints negativeGain = MakeMod(400, 450, 500);
  // The expected list below has this gain as 0.1, so the test requires a negative gain to load as
  // its magnitude.
  negativeGain.end.gain = -0.1;
  ModPoints sameStartFirst = MakeMod(600, 650, 700, 0.2);
  ModPoints sameStartSecond = MakeMod(600, 620, 640, 0.4);
  // The loop copy of the report: A [800, 900), its copy [1800, 1900) listed before B [1100, 2500).
  ModPoints a = MakeMod(800, 850, 900), copy = MakeMod(1800, 1850, 1900), b = MakeMod(1100, 1800, 2500);
  b.mute = 1;
  const std::vector<ModPoints> saved = {a,          copy,          b,
                                        endBeforeControl, startPastControl, sameStartFirst,
                                        negativeGain,     sameStartSecond};
  Kelvor plug;
  // Eight records make 24 + 1024 = 1048 bytes.
  ASSERT_EQ(plug.UnserializeState(Build(1001, 2.0, 1.0, saved), 0), 24 + 128 * 8);
  negativeGain.end.gain = 0.1;
  // Sorted by start: 100, 300, 400, 600, 600, 800, 1100, 1800. The two 600s keep their saved
  // order, and the copy at 1800 moves after b at 1100.
  const std::vector<ModPoints> expected = {startPastControl, endBeforeControl, negativeGain, sameStartFirst,
                                           sameStartSecond,  a,                b,            copy};
  ASSERT_EQ(plug.GetMods().Count(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(plug.GetMods().ModAt(i).ToBytes(), expected[static_cast<size_t>(i)].ToBytes()) << i;
  // What loaded saves in its sorted form and loads back unchanged.
  const std::vector<uint8_t> again = Saved(plug);
  // Reloads the sorted save into a second instance, which must save identical bytes.
  IByteChunk chunk;
  chunk.AppendBytes(again.data(), static_cast<int>(again.size()));
  Kelvor second;
  ASSERT_EQ(second.UnserializeState(chunk, 0), chunk.ByteCount());
  EXPECT_EQ(Saved(second), again);
}

namespace {

// The nineteen reserved bytes of a record, by offset: what loaders before the ride options zeroed.
constexpr int kReservedOffsets[] = {4, 5, 6, 7, 36, 37, 38, 39, 63, 68, 69, 70, 71, 95, 100, 101, 102, 103, 127};

}  // namespace

// Covers three marks: a with default ride options, b with {kInf, 6.5, -80.0}, and c unmarked. All
// three must round-trip, and c must read back with options off.
TEST(KelvorState, RideOptionsTravelWithTheState) {
  ModPoints a = MakeMod(100, 150, 200);
  a.SetRide(RideOptions::Defaults());
  ModPoints b = MakeMod(300, 300, 500);
  b.SetRide({RideOptions::kInf, 6.5, -80.0});
  const ModPoints c = MakeMod(600, 700, 800);  // unmarked
  Kelvor source;
  ASSERT_EQ(source.UnserializeState(Build(1001, 1.0, 0.0, {a, b, c}), 0), 24 + 3 * 128);
  const std::vector<uint8_t> saved = Saved(source);

  Kelvor target;
  IByteChunk chunk;
  chunk.AppendBytes(saved.data(), static_cast<int>(saved.size()));
  ASSERT_EQ(target.UnserializeState(chunk, 0), chunk.ByteCount());
  EXPECT_EQ(Saved(target), saved);
  EXPECT_EQ(target.GetMods().ModAt(0).GetRide(), RideOptions::Defaults());
  EXPECT_EQ(target.GetMods().ModAt(1).GetRide(), (RideOptions{RideOptions::kInf, 6.5, -80.0}));
  EXPECT_TRUE(target.GetMods().ModAt(2).GetRide().IsOff());
}

// Covers 64 records with random bytes in all 19 reserved offsets, plus one marked record damaged
// in one byte.
TEST(KelvorState, LeftoverReservedBytesLoadAsOptionsOff) {
  // Earlier writers' leftovers, random and a marked record damaged in one byte: every mod loads with
  // its options off and every reserved byte zero, the rest of the record as saved.
  std::vector<ModPoints::Bytes> raws;
  std::vector<ModPoints> clean;
  uint32_t seed = 99;
  for (int i = 0; i < 64; ++i) {
    const ModPoints m = MakeMod(10 * i, 10 * i + 3, 10 * i + 7);
    ModPoints::Bytes raw = m.ToBytes();
    for (int offset : kReservedOffsets) {
      // A linear congruential step. The top 8 bits of the state give each reserved byte.
      seed = seed * 1664525u + 1013904223u;
      raw[static_cast<size_t>(offset)] = static_cast<uint8_t>(seed >> 24);
    }
    raws.push_back(raw);
    clean.push_back(m);
  }
  ModPoints damaged = MakeMod(1000, 1001, 1002);
  // The clean copy is taken before SetRide, so the expected form of the damaged record has options
  // off.
  clean.push_back(damaged);
  damaged.SetRide(RideOptions::Defaults());
  ModPoints::Bytes raw = damaged.ToBytes();
  // Offset 70 is one of the reserved offsets. Flipping one bit there must make the loader treat
  // the record as unmarked.
  raw[70] ^= 0x10;  // inside the stored cut
  raws.push_back(raw);

  // The count is 65, matching the records appended by hand below.
  IByteChunk chunk = Build(1001, 1.0, 0.0, {}, static_cast<int32_t>(raws.size()));
  for (const ModPoints::Bytes& r : raws) chunk.AppendBytes(r.data(), 128);
  Kelvor plug;
  ASSERT_EQ(plug.UnserializeState(chunk, 0), chunk.ByteCount());
  ASSERT_EQ(plug.GetMods().Count(), static_cast<int>(clean.size()));
  for (int i = 0; i < plug.GetMods().Count(); ++i) {
    EXPECT_TRUE(plug.GetMods().ModAt(i).GetRide().IsOff()) << i;
    EXPECT_EQ(plug.GetMods().ModAt(i).ToBytes(), clean[static_cast<size_t>(i)].ToBytes()) << i;
  }
}

// The header count of a chunk saved with options is checked first.
TEST(KelvorState, ChunksWithRideOptionsMeetTheEarlierLoadersRules) {
  // The loader that ships without the options takes a chunk when its length is 24 + 128·N with N as
  // counted, every record's fields are sound and sorted, and then zeroes the reserved bytes. A chunk
  // saved with options passes those rules and reads there as the same mods with options off.
  ModPoints a = MakeMod(100, 150, 200);
  a.SetRide(RideOptions::Defaults());
  ModPoints b = MakeMod(300, 400, 500);
  // Ride values of 0.0, 96.0 and -120.0 exercise a second, non-default option set.
  b.SetRide({0.0, 96.0, -120.0});
  Kelvor source;
  ASSERT_EQ(source.UnserializeState(Build(1001, 2.0, 1.0, {a, b}), 0), 24 + 256);
  std::vector<uint8_t> saved = Saved(source);
  ASSERT_EQ(saved.size(), 24u + 2u * 128u);
  int32_t count = 0;
  // The count field sits at offset 20, after the tag and two doubles.
  std::memcpy(&count, saved.data() + 20, 4);
  EXPECT_EQ(count, 2);

  // What the earlier loader keeps of it.
  for (int r = 0; r < 2; ++r)
    for (int offset : kReservedOffsets) saved[24u + 128u * static_cast<size_t>(r) + static_cast<size_t>(offset)] = 0;
  // With every reserved byte of both records zeroed, as the earlier loader leaves them, the
  // current loader must read the same mods with options off.
  Kelvor earlier;
  IByteChunk chunk;
  chunk.AppendBytes(saved.data(), static_cast<int>(saved.size()));
  ASSERT_EQ(earlier.UnserializeState(chunk, 0), chunk.ByteCount());
  ASSERT_EQ(earlier.GetMods().Count(), 2);
  ModPoints aOff = a, bOff = b;
  aOff.SetRide(RideOptions::Off());
  bOff.SetRide(RideOptions::Off());
  EXPECT_EQ(earlier.GetMods().ModAt(0).ToBytes(), aOff.ToBytes());
  EXPECT_EQ(earlier.GetMods().ModAt(1).ToBytes(), bOff.ToBytes());
}
