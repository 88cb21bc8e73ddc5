/*
 * Reads the host's time:Position objects into a running transport state and turns it into the
 * framework's TransportInfo. MapUrids must run first, since Apply matches atom types and keys
 * against the mapped URIDs. Apply overwrites only the fields an object carries with usable values,
 * Advance moves frame and beat position on between objects, and Fill copies the state out. All
 * three share known_, which stays false until the first position is accepted.
 */
#include "lv2/Lv2Transport.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <cmath>

namespace dovemarch::lv2 {

namespace {

// Any numeric atom as a double; false for other types or a non-finite value.
bool Number(const LV2_Atom* atom, LV2_URID f, LV2_URID d, LV2_URID i, LV2_URID l, double& out) {
  // A key absent from the object arrives as null; returning false makes the caller keep its
  // previous value.
  if (!atom) return false;
  double v = 0.0;
  // Each body is read only when the atom is at least that wide; a truncated atom falls through to
  // false.
  if (atom->type == f && atom->size >= sizeof(float))
    v = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
  else if (atom->type == d && atom->size >= sizeof(double))
    v = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
  else if (atom->type == i && atom->size >= sizeof(int32_t))
    v = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
  else if (atom->type == l && atom->size >= sizeof(int64_t))
    v = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
  else
    return false;
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

void Lv2Transport::MapUrids(const LV2_URID_Map& map) {
  auto m = [&](const char* uri) { return map.map(map.handle, uri); };
  urid_.atomObject = m(LV2_ATOM__Object);
  urid_.atomBlank = m(LV2_ATOM__Blank);
  urid_.atomFloat = m(LV2_ATOM__Float);
  urid_.atomDouble = m(LV2_ATOM__Double);
  urid_.atomInt = m(LV2_ATOM__Int);
  urid_.atomLong = m(LV2_ATOM__Long);
  urid_.position = m(LV2_TIME__Position);
  urid_.frame = m(LV2_TIME__frame);
  urid_.speed = m(LV2_TIME__speed);
  urid_.bpm = m(LV2_TIME__beatsPerMinute);
  urid_.bar = m(LV2_TIME__bar);
  urid_.barBeat = m(LV2_TIME__barBeat);
  urid_.beat = m(LV2_TIME__beat);
  urid_.beatsPerBar = m(LV2_TIME__beatsPerBar);
  urid_.beatUnit = m(LV2_TIME__beatUnit);
}

bool Lv2Transport::Apply(const LV2_Atom_Object* obj) noexcept {
  if (!obj || obj->body.otype != urid_.position) return false;
  const LV2_Atom *frame = nullptr, *speed = nullptr, *bpm = nullptr, *bar = nullptr, *barBeat = nullptr,
                 *beat = nullptr, *beatsPerBar = nullptr, *beatUnit = nullptr;
  // Keys present in the object fill their pointers; absent keys stay null. The list ends with 0.
  lv2_atom_object_get(obj, urid_.frame, &frame, urid_.speed, &speed, urid_.bpm, &bpm, urid_.bar, &bar,
                      urid_.barBeat, &barBeat, urid_.beat, &beat, urid_.beatsPerBar, &beatsPerBar,
                      urid_.beatUnit, &beatUnit, 0);
  const auto num = [&](const LV2_Atom* a, double& out) {
    return Number(a, urid_.atomFloat, urid_.atomDouble, urid_.atomInt, urid_.atomLong, out);
  };
  double v = 0.0;
  if (num(frame, v)) frame_ = v;
  if (num(speed, v)) speed_ = v;
  // Tempo and bar length are taken only when positive; a beat unit only within 1..256, truncated
  // to an int.
  if (num(bpm, v) && v > 0.0) bpm_ = v;
  if (num(beatsPerBar, v) && v > 0.0) beatsPerBar_ = v;
  if (num(beatUnit, v) && v >= 1.0 && v <= 256.0) beatUnit_ = static_cast<int>(v);
  double barIndex = 0.0, inBar = 0.0;
  // Bar plus barBeat wins over beat, using the bar length possibly just updated above: bar 2,
  // barBeat 1.5, 4 beats a bar gives bar start 8 and beats 9.5.
  if (num(bar, barIndex) && num(barBeat, inBar)) {
    barStartBeats_ = barIndex * beatsPerBar_;
    beats_ = barStartBeats_ + inBar;
  } else if (num(beat, v)) {
    beats_ = v;
    barStartBeats_ = std::floor(v / beatsPerBar_) * beatsPerBar_;
  }
  // Set even when no field was usable, so Fill starts reporting the defaults.
  known_ = true;
  return true;
}

void Lv2Transport::Advance(int frames, double sampleRate) noexcept {
  // The negated form also rejects a NaN sample rate.
  if (!known_ || speed_ == 0.0 || frames <= 0 || !(sampleRate > 0.0)) return;
  const double played = static_cast<double>(frames) * speed_;
  frame_ += played;
  if (beats_ >= 0.0) {
    // 480 frames at speed 1, 120 bpm and 48000 Hz add 0.02 beats.
    beats_ += played * bpm_ / 60.0 / sampleRate;
    // Jumps the bar start by whole bars passed: start 8, beats 16.5, 4 a bar gives floor(8.5 / 4)
    // = 2 bars, so 16.
    if (beats_ >= barStartBeats_ + beatsPerBar_)
      barStartBeats_ += std::floor((beats_ - barStartBeats_) / beatsPerBar_) * beatsPerBar_;
  }
}

void Lv2Transport::Fill(TransportInfo& t) const noexcept {
  if (!known_) return;
  // Quarter notes, as the framework counts them.
  const double toQuarters = 4.0 / static_cast<double>(beatUnit_);
  t.mTempo = bpm_;
  t.mSamplePos = frame_;
  // In 6/8 the factor is 0.5, so beat 3 becomes 1.5 quarter notes; -1 means the host never sent a
  // beat position.
  t.mPPQPos = beats_ >= 0.0 ? beats_ * toQuarters : -1.0;
  t.mLastBar = beats_ >= 0.0 ? barStartBeats_ * toQuarters : -1.0;
  t.mCycleStart = -1.0;
  t.mCycleEnd = -1.0;
  // Bar length may arrive fractional; the numerator is its nearest integer.
  t.mNumerator = static_cast<int>(std::lround(beatsPerBar_));
  t.mDenominator = beatUnit_;
  t.mTransportIsRunning = speed_ != 0.0;
  t.mTransportLoopEnabled = false;
}

}  // namespace dovemarch::lv2
