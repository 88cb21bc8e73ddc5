/*
 * Tests ride options, three decibel limits that a ModPoints record keeps in its nineteen reserved
 * bytes. It covers RideOptions' ranges and clamping, the round trip through ToBytes and FromBytes,
 * and the check that makes unmarked, damaged, out-of-range or random reserved bytes read as off.
 * Marked and Crc8 rebuild a marked record by hand, so the saved layout is pinned byte for byte.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "plugin/ModPoints.h"

using namespace dovemarch;

namespace {

constexpr double kInf = RideOptions::kInf;

// The nineteen reserved bytes of a record, by offset.
constexpr int kReservedOffsets[] = {4, 5, 6, 7, 36, 37, 38, 39, 63, 68, 69, 70, 71, 95, 100, 101, 102, 103, 127};

ModPoints WithReservedBytes(const uint8_t (&bytes)[19]) {
  // Starts from a default record, so the result differs from one without options only in the
  // reserved bytes.
  ModPoints::Bytes raw = ModPoints().ToBytes();
  for (int i = 0; i < 19; ++i) raw[static_cast<size_t>(kReservedOffsets[i])] = bytes[i];
  return ModPoints::FromBytes(raw.data());
}

constexpr float kInfF = INFINITY;

uint8_t Crc8(uint8_t crc, uint8_t b) {
  crc ^= b;
  // MSB-first CRC-8 with polynomial 0x07, one byte per call, so the caller sets the byte order.
  for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  return crc;
}

// A record marked by hand in the saved layout: tag, the three values as binary32, version 1, and
// the CRC-8 of those seventeen bytes with its complement.
ModPoints::Bytes Marked(ModPoints::Bytes raw, float boost, float cut, float floor) {
  auto put = [&raw](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) raw[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, 0xC5A7D3E1u);
  put(36, std::bit_cast<uint32_t>(boost));
  put(68, std::bit_cast<uint32_t>(cut));
  put(100, std::bit_cast<uint32_t>(floor));
  raw[63] = 1;
  uint8_t crc = 0;
  // The version byte at offset 63 is hashed last, after the floor, not in offset order.
  for (int offset : {4, 5, 6, 7, 36, 37, 38, 39, 68, 69, 70, 71, 100, 101, 102, 103, 63}) crc = Crc8(crc, raw[offset]);
  raw[95] = crc;
  raw[127] = static_cast<uint8_t>(~crc);
  return raw;
}

bool ReservedBytesZero(const ModPoints& m) {
  const ModPoints::Bytes raw = m.ToBytes();
  for (int offset : kReservedOffsets)
    if (raw[static_cast<size_t>(offset)] != 0) return false;
  return true;
}

}  // namespace

TEST(RideOptions, OffAndDefaults) {
  EXPECT_TRUE(RideOptions::Off().IsOff());
  EXPECT_TRUE(RideOptions::Off().IsValid());
  const RideOptions d = RideOptions::Defaults();
  EXPECT_EQ(d.maxBoostDb, 12.0);
  EXPECT_EQ(d.maxCutDb, 24.0);
  EXPECT_EQ(d.floorDb, -60.0);
  EXPECT_TRUE(d.IsValid());
  EXPECT_FALSE(d.IsOff());
}

TEST(RideOptions, ClampedTakesValuesBeyondTheOpenEndAsOff) {
  // Negative limits, and a positive floor, clamp to 0, and values up to 48, 96 and -120 stay.
  // Anything past those ends, NaN included, becomes infinite, which reads as off for that limit.
  const struct {
    RideOptions in, out;
  } cases[] = {
      {{12.0, 24.0, -60.0}, {12.0, 24.0, -60.0}},
      {{-3.0, -1.0, 5.0}, {0.0, 0.0, 0.0}},
      {{48.0, 96.0, -120.0}, {48.0, 96.0, -120.0}},
      {{48.5, 96.5, -120.5}, {kInf, kInf, -kInf}},
      {{NAN, NAN, NAN}, {kInf, kInf, -kInf}},
      {{kInf, kInf, -kInf}, RideOptions::Off()},
      {{-kInf, -kInf, kInf}, {0.0, 0.0, 0.0}},
  };
  for (const auto& c : cases) {
    const RideOptions got = c.in.Clamped();
    EXPECT_EQ(got, c.out) << c.in.maxBoostDb << " " << c.in.maxCutDb << " " << c.in.floorDb;
    EXPECT_TRUE(got.IsValid());
  }
  // IsValid rejects out-of-range values rather than clamping them: a 49 boost, a negative cut, a
  // NaN floor.
  EXPECT_FALSE((RideOptions{49.0, 0.0, 0.0}.IsValid()));
  EXPECT_FALSE((RideOptions{0.0, -1.0, 0.0}.IsValid()));
  EXPECT_FALSE((RideOptions{0.0, 0.0, NAN}.IsValid()));
}

TEST(ModPointsRide, RoundTripsThroughTheSavedRecord) {
  const RideOptions cases[] = {
      RideOptions::Defaults(), {0.0, 0.0, 0.0}, {48.0, 96.0, -120.0}, {kInf, 6.0, -kInf}, {3.0, kInf, -kInf},
      {kInf, kInf, -40.0},     {7.25, 13.5, -72.125},
  };
  for (const RideOptions& o : cases) {
    ModPoints m;
    m.start.pos = 100;
    m.end.pos = 300;
    m.control.gain = 0.25;
    const ModPoints before = m;
    m.SetRide(o);
    EXPECT_EQ(m.GetRide(), o);
    const ModPoints loaded = ModPoints::FromBytes(m.ToBytes().data());
    EXPECT_EQ(loaded.GetRide(), o);
    // Nothing but reserved bytes changes.
    ModPoints cleared = loaded;
    cleared.SetRide(RideOptions::Off());
    // Turning the options off gives a record equal to the one before SetRide, so the options touch
    // nothing outside the reserved bytes.
    EXPECT_EQ(cleared, before);
  }
}

TEST(ModPointsRide, ValuesAreStoredClampedAsSinglePrecision) {
  ModPoints m;
  m.SetRide({12.3456789, 200.0, -130.0});
  const RideOptions got = m.GetRide();
  // Values are stored as binary32, so the boost reads back as the float nearest 12.3456789. The
  // 200 cut and -130 floor lie past 96 and -120 and come back off.
  EXPECT_EQ(got.maxBoostDb, static_cast<double>(12.3456789f));
  EXPECT_TRUE(got.CutOff());
  EXPECT_TRUE(got.FloorOff());
}

TEST(ModPointsRide, OffLeavesTheReservedBytesZero) {
  ModPoints m;
  m.SetRide(RideOptions::Defaults());
  EXPECT_FALSE(ReservedBytesZero(m));
  m.SetRide(RideOptions::Off());
  EXPECT_TRUE(ReservedBytesZero(m));
  // Off also makes the whole record equal to a default one.
  EXPECT_EQ(m, ModPoints());
}

TEST(ModPointsRide, UnmarkedOrDamagedRecordsReadAsOff) {
  EXPECT_TRUE(ModPoints().GetRide().IsOff());

  ModPoints marked;
  marked.SetRide(RideOptions::Defaults());
  const ModPoints::Bytes good = marked.ToBytes();
  // Any single reserved byte changed (tag, values, version, check bytes) loses the mark.
  for (int offset : kReservedOffsets) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      ModPoints::Bytes raw = good;
      // Each of the 19 offsets is flipped by 0x01, 0x80 and 0xFF, giving 57 damaged records in
      // all.
      raw[static_cast<size_t>(offset)] ^= flip;
      EXPECT_TRUE(ModPoints::FromBytes(raw.data()).GetRide().IsOff()) << offset << " ^ " << int(flip);
    }
  }
}

TEST(ModPointsRide, SavedLayoutIsFixed) {
  ModPoints m;
  m.SetRide(RideOptions::Defaults());
  // Compares the whole record, so any move of the tag, values, version or check bytes fails here.
  EXPECT_EQ(m.ToBytes(), Marked(ModPoints().ToBytes(), 12.0f, 24.0f, -60.0f));
  m.SetRide({kInf, 0.5, -kInf});
  EXPECT_EQ(m.ToBytes(), Marked(ModPoints().ToBytes(), INFINITY, 0.5f, -INFINITY));
}

TEST(ModPointsRide, OutOfRangeValuesUnderAValidMarkReadAsOff) {
  const ModPoints::Bytes blank = ModPoints().ToBytes();
  const struct {
    float boost, cut, floor;
  } bad[] = {{48.5f, 24.f, -60.f}, {-0.5f, 24.f, -60.f}, {12.f, 97.f, -60.f},     {12.f, -kInfF, -60.f},
             {12.f, 24.f, 0.5f},   {12.f, 24.f, -121.f}, {12.f, 24.f, kInfF},     {NAN, 24.f, -60.f},
             {-kInfF, 24.f, -60.f}, {12.f, NAN, -60.f},  {12.f, 24.f, NAN}};
  for (const auto& c : bad) {
    EXPECT_TRUE(ModPoints::FromBytes(Marked(blank, c.boost, c.cut, c.floor).data()).GetRide().IsOff())
        << c.boost << " " << c.cut << " " << c.floor;
  }
  // The range ends themselves, a 48 boost, 0 cut and -120 floor, are accepted.
  EXPECT_EQ(ModPoints::FromBytes(Marked(blank, 48.f, 0.f, -120.f).data()).GetRide(), (RideOptions{48.0, 0.0, -120.0}));
}

TEST(ModPointsRide, RandomLeftoversNeverReadAsOptions) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  // The fixed seed keeps the 200000 trials repeatable. To read as options, a random fill would
  // need the right tag and matching check bytes.
  for (int trial = 0; trial < 200000; ++trial) {
    uint8_t bytes[19];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
    ASSERT_TRUE(WithReservedBytes(bytes).GetRide().IsOff()) << trial;
  }
}
