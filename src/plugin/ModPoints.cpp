// The ride options' place in a mod record's reserved bytes.
//
//   mod reserved[0..3]        tag 0xC5A7D3E1, little-endian
//   start.reserved0[0..3]     max boost, dB, binary32 little-endian (+inf: off)
//   control.reserved0[0..3]   max cut, dB, binary32 little-endian (+inf: off)
//   end.reserved0[0..3]       floor, dBFS, binary32 little-endian (−inf: off)
//   start.reserved1           layout version, 1
//   control.reserved1         CRC-8 (polynomial 0x07) of the tag, the three values and the version
//   end.reserved1             the complement of that CRC
//
// Earlier writers saved leftover memory in these bytes; tag, version, check bytes and range checks
// together leave about one chance in 2^56 that leftovers read as options.
#include <bit>
#include <cmath>
#include <cstring>

#include "plugin/ModPoints.h"

namespace dovemarch {

namespace {

constexpr uint32_t kRideTag = 0xC5A7D3E1u;
constexpr uint8_t kRideVersion = 1;

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}

uint8_t Crc8(const uint8_t* bytes, int count, uint8_t crc) {
  for (int i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

uint8_t RideCrc(const ModPoints& m) {
  uint8_t crc = Crc8(m.reserved, 4, 0);
  crc = Crc8(m.start.reserved0, 4, crc);
  crc = Crc8(m.control.reserved0, 4, crc);
  crc = Crc8(m.end.reserved0, 4, crc);
  return Crc8(&m.start.reserved1, 1, crc);
}

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

double ClampOrOff(double v, double lo, double hi, double off, bool offAbove) {
  if (std::isnan(v)) return off;
  if (offAbove ? v > hi : v < lo) return off;
  return v < lo ? lo : (v > hi ? hi : v);
}

double Stored(const uint8_t* bytes) { return std::bit_cast<float>(GetU32(bytes)); }
void Store(uint8_t* bytes, double v) { PutU32(bytes, std::bit_cast<uint32_t>(static_cast<float>(v))); }

}  // namespace

bool RideOptions::IsValid() const {
  return (BoostOff() || InRange(maxBoostDb, 0.0, kBoostMaxDb)) && (CutOff() || InRange(maxCutDb, 0.0, kCutMaxDb)) &&
         (FloorOff() || InRange(floorDb, kFloorMinDb, kFloorMaxDb));
}

RideOptions RideOptions::Clamped() const {
  return {ClampOrOff(maxBoostDb, 0.0, kBoostMaxDb, kInf, true), ClampOrOff(maxCutDb, 0.0, kCutMaxDb, kInf, true),
          ClampOrOff(floorDb, kFloorMinDb, kFloorMaxDb, -kInf, false)};
}

RideOptions ModPoints::GetRide() const {
  if (GetU32(reserved) != kRideTag || start.reserved1 != kRideVersion) return RideOptions::Off();
  const uint8_t crc = RideCrc(*this);
  if (control.reserved1 != crc || end.reserved1 != static_cast<uint8_t>(~crc)) return RideOptions::Off();
  const RideOptions options{Stored(start.reserved0), Stored(control.reserved0), Stored(end.reserved0)};
  return options.IsValid() ? options : RideOptions::Off();
}

void ModPoints::SetRide(const RideOptions& options) {
  const RideOptions o = options.Clamped();
  if (o.IsOff()) {
    std::memset(reserved, 0, sizeof(reserved));
    for (CurvePoint* p : {&start, &control, &end}) {
      std::memset(p->reserved0, 0, sizeof(p->reserved0));
      p->reserved1 = 0;
    }
    return;
  }
  PutU32(reserved, kRideTag);
  Store(start.reserved0, o.maxBoostDb);
  Store(control.reserved0, o.maxCutDb);
  Store(end.reserved0, o.floorDb);
  start.reserved1 = kRideVersion;
  control.reserved1 = RideCrc(*this);
  end.reserved1 = static_cast<uint8_t>(~control.reserved1);
}

}  // namespace dovemarch
