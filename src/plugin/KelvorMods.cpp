#include "plugin/KelvorMods.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/IByteChunk.h"
#include "plugin/BezierMath.h"
#include "plugin/KelvorModsConstants.h"

namespace dovemarch {

namespace {

// --- little-endian record fields ----------------------------------------------------------------

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}
uint64_t GetU64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}
void PutI32(uint8_t* out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
int32_t GetI32(const uint8_t* in) { return static_cast<int32_t>(GetU32(in)); }
void PutF64(uint8_t* out, double v) { PutU64(out, std::bit_cast<uint64_t>(v)); }
double GetF64(const uint8_t* in) { return std::bit_cast<double>(GetU64(in)); }

void PutPoint(uint8_t* out, const CurvePoint& p) {
  PutI32(out + 0, p.pos);
  std::memcpy(out + 4, p.reserved0, 4);
  PutF64(out + 8, p.gain);
  PutI32(out + 16, p.x);
  PutI32(out + 20, p.yLower);
  PutI32(out + 24, p.yUpper);
  out[28] = p.hover;
  out[29] = p.lowerShown;
  out[30] = p.upperShown;
  out[31] = p.reserved1;
}

CurvePoint GetPoint(const uint8_t* in) {
  CurvePoint p;
  p.pos = GetI32(in + 0);
  std::memcpy(p.reserved0, in + 4, 4);
  p.gain = GetF64(in + 8);
  p.x = GetI32(in + 16);
  p.yLower = GetI32(in + 20);
  p.yUpper = GetI32(in + 24);
  p.hover = in[28];
  p.lowerShown = in[29];
  p.upperShown = in[30];
  p.reserved1 = in[31];
  return p;
}

// --- the mod's numbers as the processing uses them ---------------------------------------------

// A stored option in 0 … 1; anything else from a corrupt state is clamped, non-finite takes the
// default.
double UnitOption(double v, double fallback) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, 0.0, 1.0);
}

double ContourGain(double g) {
  if (!std::isfinite(g)) return 0.0;
  return std::min(std::fabs(g), mods::kMaxContourGain);
}

double ContourAt(const ModPoints& mod, double p) {
  const double t = std::clamp(bezier::Solve(mod.start.pos, mod.control.pos, mod.end.pos, p), 0.0, 1.0);
  return bezier::Curve(t, ContourGain(mod.start.gain), ContourGain(mod.control.gain), ContourGain(mod.end.gain));
}

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

void SilenceNonFinite(double* left, double* right, int count) {
  for (int i = 0; i < count; ++i) {
    left[i] = std::isfinite(left[i]) ? left[i] : 0.0;
    right[i] = std::isfinite(right[i]) ? right[i] : 0.0;
  }
}

double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

// The reserved bytes that hold a record's ride options, gathered: the key of the audio side's
// cache of the options' linear gains.
std::array<uint8_t, KelvorMods::kRideKeySize> RideKey(const ModPoints& mod) {
  std::array<uint8_t, KelvorMods::kRideKeySize> key;
  uint8_t* out = key.data();
  std::memcpy(out, mod.reserved, 4);
  for (const CurvePoint* p : {&mod.start, &mod.control, &mod.end}) {
    std::memcpy(out + 4, p->reserved0, 4);
    out[8] = p->reserved1;
    out += 5;
  }
  return key;
}

}  // namespace

// --- ModPoints ------------------------------------------------------------------------------------

ModPoints::Bytes ModPoints::ToBytes() const {
  Bytes out{};
  out[0] = visible;
  out[1] = selected;
  out[2] = bypass;
  out[3] = mute;
  std::memcpy(out.data() + 4, reserved, 4);
  PutF64(out.data() + 8, speed);
  PutF64(out.data() + 16, knee);
  PutF64(out.data() + 24, mix);
  PutPoint(out.data() + 32, start);
  PutPoint(out.data() + 64, control);
  PutPoint(out.data() + 96, end);
  return out;
}

ModPoints ModPoints::FromBytes(const uint8_t* in) {
  ModPoints m;
  m.visible = in[0];
  m.selected = in[1];
  m.bypass = in[2];
  m.mute = in[3];
  std::memcpy(m.reserved, in + 4, 4);
  m.speed = GetF64(in + 8);
  m.knee = GetF64(in + 16);
  m.mix = GetF64(in + 24);
  m.start = GetPoint(in + 32);
  m.control = GetPoint(in + 64);
  m.end = GetPoint(in + 96);
  return m;
}

// --- KelvorMods: list and editing -----------------------------------------------------------------

KelvorMods::KelvorMods() : sampleRate(mods::kDefaultSampleRate), kernels(&BestRideKernels()) { Reset(sampleRate); }

KelvorMods::~KelvorMods() = default;

void KelvorMods::Publish() { handover.Publish(modList); }

void KelvorMods::AppendMod(const ModPoints& mod) {
  modList.push_back(mod);
  Publish();
}

void KelvorMods::KeepSorted() {
  auto byStart = [](const ModPoints& a, const ModPoints& b) { return a.start.pos < b.start.pos; };
  if (std::is_sorted(modList.begin(), modList.end(), byStart)) return;
  std::vector<size_t> order(modList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return byStart(modList[a], modList[b]); });
  std::vector<ModPoints> sorted;
  sorted.reserve(modList.size());
  int copied = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (static_cast<int>(order[i]) == copiedMod) copied = static_cast<int>(i);
    sorted.push_back(modList[order[i]]);
  }
  modList.swap(sorted);
  copiedMod = copied;
}

int KelvorMods::SelectedIndex() const {
  for (size_t i = 0; i < modList.size(); ++i) {
    if (modList[i].selected) return static_cast<int>(i);
  }
  return -1;
}

bool KelvorMods::CopySelectedMod() {
  const int i = SelectedIndex();
  if (i < 0) return false;
  copiedMod = i;
  return true;
}

bool KelvorMods::DeleteSelectedMod() {
  const int i = SelectedIndex();
  if (i < 0) return false;
  // The copy mark names a record, not a place: deleting that record disarms it, deleting one before
  // it moves it along.
  if (copiedMod == i) {
    copiedMod = -1;
  } else if (copiedMod > i) {
    --copiedMod;
  }
  modList.erase(modList.begin() + i);
  Publish();
  return true;
}

void KelvorMods::DeselectMod() {
  const int i = SelectedIndex();
  if (i < 0) return;
  modList[static_cast<size_t>(i)].selected = 0;
  Publish();
}

void KelvorMods::SelectOnly(int index) {
  if (index < 0 || index >= Count()) return;
  for (size_t i = 0; i < modList.size(); ++i) modList[i].selected = static_cast<int>(i) == index ? 1 : 0;
  Publish();
}

void KelvorMods::SelectPrevMod() {
  const int i = SelectedIndex();
  const int n = Count();
  if (i < 0 || n < 2) return;
  modList[static_cast<size_t>(i)].selected = 0;
  modList[static_cast<size_t>(i == 0 ? n - 1 : i - 1)].selected = 1;
  Publish();
}

void KelvorMods::SelectNextMod() {
  const int i = SelectedIndex();
  const int n = Count();
  if (i < 0 || n < 2) return;
  modList[static_cast<size_t>(i)].selected = 0;
  modList[static_cast<size_t>(i == n - 1 ? 0 : i + 1)].selected = 1;
  Publish();
}

bool KelvorMods::GetSelectedModParams(int& position, bool& bypass, bool& mute, double& speed,
                                      double& knee, double& mix) const {
  const int i = SelectedIndex();
  if (i < 0) return false;
  const ModPoints& m = modList[static_cast<size_t>(i)];
  position = m.control.pos;
  bypass = m.bypass != 0;
  mute = m.mute != 0;
  speed = m.speed;
  knee = m.knee;
  mix = m.mix;
  return true;
}

bool KelvorMods::SetSelectedModParams(bool bypass, bool mute, double speed, double knee, double mix) {
  const int i = SelectedIndex();
  if (i < 0) return false;
  ModPoints& m = modList[static_cast<size_t>(i)];
  m.bypass = bypass ? 1 : 0;
  m.mute = mute ? 1 : 0;
  m.speed = speed;
  m.knee = knee;
  m.mix = mix;
  Publish();
  return true;
}

bool KelvorMods::GetSelectedModRide(RideOptions& options) const {
  const int i = SelectedIndex();
  if (i < 0) return false;
  options = modList[static_cast<size_t>(i)].GetRide();
  return true;
}

bool KelvorMods::SetSelectedModRide(const RideOptions& options) {
  const int i = SelectedIndex();
  if (i < 0) return false;
  modList[static_cast<size_t>(i)].SetRide(options);
  Publish();
  return true;
}

bool KelvorMods::CopyRegion(int regionStart, int regionEnd) {
  // A zero-length loop would make the search for a free repetition stand still.
  if (regionEnd <= regionStart) return false;
  const int64_t a = regionStart;
  const int64_t b = regionEnd;
  const int64_t len = b - a;
  const size_t n = modList.size();

  // The source run: from the first mod starting at or after a, up to the last mod (among those
  // starting at or before b) that ends before b.
  size_t first = 0;
  while (first < n && modList[first].start.pos < a) ++first;
  size_t endRun = first;  // one past the last source mod
  for (size_t i = first; i < n && modList[i].start.pos <= b; ++i) {
    if (modList[i].end.pos < b) endRun = i + 1;
  }

  // First repetition [b + (k − 1)·len, b + k·len) that no mod overlaps, even partly: a copy placed
  // beside a mod that reaches into its stretch would start after that mod but be listed before it.
  // A mod covers [lowest point, highest point), or just its position when it has no length. A mod
  // blocks a contiguous range of k, so jumping past each blocker finds the answer in at most n steps.
  int64_t k = 1;
  for (;;) {
    const int64_t stretchStart = b + (k - 1) * len;
    const int64_t stretchEnd = stretchStart + len;
    int64_t blockedUntil = -1;
    for (const ModPoints& m : modList) {
      const int64_t lo = std::min({m.start.pos, m.control.pos, m.end.pos});
      const int64_t hi = std::max({m.start.pos, m.control.pos, m.end.pos});
      const bool overlaps = lo < stretchEnd && (hi > stretchStart || (lo == hi && lo >= stretchStart));
      if (overlaps) {
        blockedUntil = hi;
        break;
      }
    }
    if (blockedUntil < 0) break;
    // The next k, or the first whose stretch starts at or after the blocker's end.
    k = std::max(k + 1, (blockedUntil - b + len - 1) / len + 1);
  }
  const int64_t offset = k * len;
  const int64_t destStart = b + (k - 1) * len;

  std::vector<ModPoints> copies(modList.begin() + static_cast<std::ptrdiff_t>(first),
                                modList.begin() + static_cast<std::ptrdiff_t>(std::max(first, endRun)));
  constexpr int64_t kMaxPos = std::numeric_limits<int32_t>::max();
  for (ModPoints& c : copies) {
    for (CurvePoint* p : {&c.start, &c.control, &c.end}) {
      const int64_t moved = p->pos + offset;
      if (moved > kMaxPos) return false;
      p->pos = static_cast<int32_t>(moved);
    }
    c.selected = 0;
    c.start.hover = c.control.hover = c.end.hover = 0;  // a copy is not under the pointer
  }

  size_t at = 0;
  while (at < n && modList[at].start.pos <= destStart) ++at;
  if (copiedMod >= static_cast<int>(at)) copiedMod += static_cast<int>(copies.size());
  modList.insert(modList.begin() + static_cast<std::ptrdiff_t>(at), copies.begin(), copies.end());
  KeepSorted();
  Publish();
  return true;
}

void KelvorMods::CopyTo(KelvorMods& destination) {
  if (&destination == this) return;
  std::lock_guard<std::recursive_mutex> own(modMutex);
  std::lock_guard<std::recursive_mutex> other(destination.modMutex);
  destination.modList = modList;  // reuses the destination's records where it has them
  destination.copiedMod = -1;     // the marked record is gone with the list it was in
  destination.Publish();
}

void KelvorMods::Replace(const std::vector<ModPoints>& records) {
  std::lock_guard<std::recursive_mutex> lock(modMutex);
  modList = records;
  Publish();
}

void KelvorMods::Clear() {
  std::lock_guard<std::recursive_mutex> lock(modMutex);
  modList.clear();
  copiedMod = -1;
  Publish();
}

// --- state records --------------------------------------------------------------------------------

void KelvorMods::SerializeState(std::vector<uint8_t>& out) const {
  uint8_t count[4];
  PutI32(count, static_cast<int32_t>(modList.size()));
  out.insert(out.end(), count, count + 4);
  for (const ModPoints& m : modList) {
    const ModPoints::Bytes bytes = m.ToBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

bool KelvorMods::SerializeState(IByteChunk& chunk) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(4 + modList.size() * ModPoints::kRecordSize);
  SerializeState(bytes);
  chunk.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

int KelvorMods::UnserializeState(const IByteChunk& chunk, int position) {
  return UnserializeState(chunk.Bytes(), chunk.ByteCount(), position);
}

int KelvorMods::UnserializeState(const uint8_t* bytes, int size, int position) {
  std::lock_guard<std::recursive_mutex> lock(modMutex);
  if (!bytes || position < 0 || size < 0 || position > size || size - position < 4) return -1;
  const int32_t count = GetI32(bytes + position);
  int pos = position + 4;
  if (count <= 0) return pos;
  // The count is not trusted: records are taken while the bytes last, and a cut record is
  // appended in its default form (as saved states of this format have always loaded).
  for (int32_t i = 0; i < count; ++i) {
    ModPoints m;
    if (size - pos < ModPoints::kRecordSize) {
      pos = -1;
    } else {
      m = ModPoints::FromBytes(bytes + pos);
      pos += ModPoints::kRecordSize;
    }
    m.selected = 0;
    modList.push_back(m);
    if (pos < 0) break;
  }
  // A failed read keeps what it appended where it stands, for the caller to see.
  if (pos >= 0) KeepSorted();
  Publish();
  return pos;
}

// --- audio processing -----------------------------------------------------------------------------

void KelvorMods::Reset(double newSampleRate) {
  envelope = 1.0;
  currentGain = 1.0;
  activeMod = -1;
  // A rate that is not a finite positive number keeps the previous one.
  if (std::isfinite(newSampleRate) && newSampleRate > 0.0) sampleRate = newSampleRate;
  attackCoef = 0.0;
  releaseCoef = 0.0;
  coefSpeed = std::numeric_limits<double>::quiet_NaN();
  muteRamp = std::max(1, static_cast<int>(std::lround(sampleRate * mods::kMuteRampMs / 1000.0)));
  muteLevel = muteRamp;
}

void KelvorMods::UpdateEnv(double leftSample, double rightSample) {
  // A non-finite sample counts as silence, so it cannot poison the envelope.
  const double x = std::max(std::fabs(FiniteOrZero(leftSample)), std::fabs(FiniteOrZero(rightSample)));
  const double coef = x > envelope ? attackCoef : releaseCoef;
  envelope = std::max((envelope - x) * coef + x, mods::kEnvelopeFloor);
}

void KelvorMods::Release(double* left, double* right, int count) {
  if (count > 0 && currentGain != 1.0) {
    for (int i = 0; i < count; ++i) {
      currentGain = (currentGain - 1.0) * releaseCoef + 1.0;
      if (std::fabs(currentGain - 1.0) < mods::kReleaseSnap) {
        currentGain = 1.0;
        break;
      }
      left[i] *= currentGain;
      right[i] *= currentGain;
    }
  }
  RaiseMute(left, right, count);
  activeMod = -1;
}

void KelvorMods::RaiseMute(double* left, double* right, int64_t count) {
  const double step = 1.0 / muteRamp;
  for (int64_t i = 0; i < count && muteLevel < muteRamp; ++i) {
    const double g = ++muteLevel == muteRamp ? 1.0 : muteLevel * step;
    left[i] *= g;
    right[i] *= g;
  }
}

void KelvorMods::Mute(double* left, double* right, int64_t from, int64_t count, int64_t end, bool silenceGoesOn) {
  // The level each sample aims for: silence, rising over the last muteRamp samples before the end
  // unless another muted mod takes over there. The level moves one step per sample toward it.
  const int64_t silentUntil = silenceGoesOn ? INT64_MAX : end - muteRamp + 1;
  const double step = 1.0 / muteRamp;
  for (int64_t i = 0; i < count;) {
    const int64_t p = from + i;
    const int target = p < silentUntil ? 0 : static_cast<int>(p - silentUntil + 1);
    if (muteLevel == 0 && target == 0) {
      const int64_t silentEnd = std::min(count, silentUntil - from);
      std::fill(left + i, left + silentEnd, 0.0);
      std::fill(right + i, right + silentEnd, 0.0);
      i = silentEnd;
      continue;
    }
    muteLevel += target > muteLevel ? 1 : (target < muteLevel ? -1 : 0);
    // The gain the signal had when the mute began, faded by the level.
    const double g = muteLevel == 0 ? 0.0 : currentGain * (muteLevel * step);
    left[i] *= g;
    right[i] *= g;
    ++i;
  }
}

RideSegment KelvorMods::Segment(const ModPoints& mod) {
  const std::array<uint8_t, kRideKeySize> key = RideKey(mod);
  if (key != rideKey) {
    const RideOptions ride = mod.GetRide();
    rideKey = key;
    rideCutGain = ride.CutOff() ? 0.0 : DbToGain(-ride.maxCutDb);
    rideBoostGain = ride.BoostOff() ? RideOptions::kInf : DbToGain(ride.maxBoostDb);
    rideFloorLevel = ride.FloorOff() ? 0.0 : DbToGain(ride.floorDb);
  }
  RideSegment seg;
  seg.s = mod.start.pos;
  seg.k = mod.control.pos;
  seg.e = mod.end.pos;
  seg.g0 = ContourGain(mod.start.gain);
  seg.g1 = ContourGain(mod.control.gain);
  seg.g2 = ContourGain(mod.end.gain);
  const double b = 2.0 * (seg.k - seg.s);
  seg.linear = seg.s - 2.0 * seg.k + seg.e == 0.0 && b > 0.0;
  seg.linearSlope = seg.linear ? 1.0 / b : 0.0;
  seg.attack = attackCoef;
  seg.release = releaseCoef;
  seg.envelopeFloor = mods::kEnvelopeFloor;
  seg.mix = UnitOption(mod.mix, 0.5);
  seg.threshold = 1.0 - mods::kKneeDepth * UnitOption(mod.knee, 1.0);
  seg.cutGain = rideCutGain;
  seg.boostGain = rideBoostGain;
  seg.floorLevel = rideFloorLevel;
  seg.floorInverse = rideFloorLevel > 0.0 ? 1.0 / rideFloorLevel : RideOptions::kInf;
  return seg;
}

void KelvorMods::ProcessMod(double* left, double* right, int64_t from, int64_t to, const ModPoints& mod) {
  const double speed = 1.0 - UnitOption(mod.speed, 0.5);
  // The coefficients of the last speed processed are kept: blocks of a few samples would otherwise
  // spend a good part of their time in exp.
  if (speed != coefSpeed) {
    const double attackSeconds = (mods::kAttackFastMs + mods::kAttackSlowExtraMs * speed) / 1000.0;
    const double releaseSeconds = (mods::kReleaseFastMs + mods::kReleaseSlowExtraMs * speed) / 1000.0;
    attackCoef = std::exp(-1.0 / (sampleRate * attackSeconds));
    releaseCoef = std::exp(-1.0 / (sampleRate * releaseSeconds));
    coefSpeed = speed;
  }
  if (to - from <= 0) return;

  RideState state{envelope, currentGain};
  kernels->ride(Segment(mod), static_cast<double>(from), left, right, static_cast<int>(to - from), state);
  envelope = state.envelope;
  currentGain = state.gain;
  RaiseMute(left, right, to - from);
}

void KelvorMods::Process(double* left, double* right, int position, int count) {
  if (!left || !right || count <= 0) return;
  // A non-finite input sample leaves as silence and is seen as silence by the envelope: each
  // stretch is cleaned before the processing that reads it (the ride kernels clean as they load).

  const ModListHandover::List& mods = handover.Acquire();
  const int64_t modCount = static_cast<int64_t>(mods.size());
  int64_t pos = position;
  int64_t remaining = count;
  while (remaining > 0) {
    const int rest = static_cast<int>(remaining);
    if (modCount == 0) {
      SilenceNonFinite(left, right, rest);
      Release(left, right, rest);
      return;
    }
    int64_t idx = 0;
    while (idx < modCount && mods[static_cast<size_t>(idx)].start.pos < pos + remaining) ++idx;
    int64_t m = idx - 1;
    while (m >= 0 && mods[static_cast<size_t>(m)].bypass) --m;
    if (m < 0) {
      SilenceNonFinite(left, right, rest);
      Release(left, right, rest);
      return;
    }
    const ModPoints& mod = mods[static_cast<size_t>(m)];
    if (mod.end.pos <= pos) {
      SilenceNonFinite(left, right, rest);
      Release(left, right, rest);
      return;
    }
    if (mod.start.pos > pos) {
      const int64_t gap = mod.start.pos - pos;
      SilenceNonFinite(left, right, static_cast<int>(gap));
      Release(left, right, static_cast<int>(gap));
      activeMod = -1;
      left += gap;
      right += gap;
      pos += gap;
      remaining -= gap;
    }
    if (activeMod != m) {
      envelope = std::max(ContourAt(mod, static_cast<double>(pos)), mods::kEnvelopeFloor);
      activeMod = static_cast<int>(m);
    }
    // A corrupt mod ending before it starts yields an empty segment, never a step backwards.
    const int64_t segmentEnd = std::min<int64_t>(pos + remaining, mod.end.pos);
    const int64_t length = std::max<int64_t>(segmentEnd - pos, 0);
    if (mod.mute) {
      // A muted mod that hands over to another muted one at its end stays silent across the seam.
      int64_t next = m + 1;
      while (next < modCount && mods[static_cast<size_t>(next)].bypass) ++next;
      const bool silenceGoesOn = next < modCount && mods[static_cast<size_t>(next)].mute &&
                                 mods[static_cast<size_t>(next)].start.pos <= mod.end.pos;
      SilenceNonFinite(left, right, static_cast<int>(length));
      Mute(left, right, pos, length, mod.end.pos, silenceGoesOn);
    } else {
      ProcessMod(left, right, pos, pos + length, mod);
    }
    left += length;
    right += length;
    pos += length;
    remaining -= length;
  }
}

bool KelvorMods::Rides(int64_t from, int64_t to) {
  const ModListHandover::List& mods = handover.Acquire();
  // The mod Process plays in this range: the last one not bypassed that starts before its end.
  auto it = std::lower_bound(mods.begin(), mods.end(), to,
                             [](const ModPoints& m, int64_t t) { return m.start.pos < t; });
  while (it != mods.begin()) {
    --it;
    if (!it->bypass) return it->end.pos > from;
  }
  return false;
}

}  // namespace dovemarch
