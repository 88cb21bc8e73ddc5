// Kelvor's saved state: tag 1001, "bright" and "colormap" as doubles, then the mod list (32-bit count
// and 128-byte records, each written field by field little-endian).
//
// Loading is all or nothing: the whole chunk is parsed and checked before anything is applied, so a
// damaged chunk changes neither the parameters nor the mods. A load replaces the mod list.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/Kelvor.h"

namespace dovemarch {

namespace {

constexpr int kHeaderSize = 4 + 8 + 8 + 4;

bool Finite(double v) { return std::isfinite(v); }

bool PointIsSound(const CurvePoint& p) { return Finite(p.gain); }

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Checks one record and brings it into the form the list holds. False rejects the whole chunk: only
// numbers that cannot be played are refused. Points out of timeline order stay as they are (earlier
// drags could move a start past its control point); processing and drawing take them, and the next
// drag puts them in order.
bool NormalizeRecord(ModPoints& mod) {
  if (!Finite(mod.speed) || !Finite(mod.knee) || !Finite(mod.mix)) return false;
  if (!PointIsSound(mod.start) || !PointIsSound(mod.control) || !PointIsSound(mod.end)) return false;
  // Gains are magnitudes; the processing has always read a negative one as its magnitude.
  for (CurvePoint* p : {&mod.start, &mod.control, &mod.end}) p->gain = std::fabs(p->gain);
  mod.speed = Clamp01(mod.speed);
  mod.knee = Clamp01(mod.knee);
  mod.mix = Clamp01(mod.mix);
  mod.selected = 0;
  // Earlier writers left whatever memory held in the reserved bytes: only valid, marked ride
  // options stay, every other reserved byte is zeroed.
  mod.SetRide(mod.GetRide());
  return true;
}

}  // namespace

bool Kelvor::SerializeState(IByteChunk& chunk) const {
  const int32_t tag = kKelvorStateTag;
  const double bright = GetParam(kParamBright)->CurrentValue();
  const double colorMap = GetParam(kParamColorMap)->CurrentValue();
  chunk.Append(&tag);
  chunk.Append(&bright);
  chunk.Append(&colorMap);
  return mMods.SerializeState(chunk);
}

int Kelvor::UnserializeState(const IByteChunk& chunk, int startPos) {
  if (startPos < 0 || static_cast<int64_t>(startPos) + kHeaderSize > chunk.ByteCount()) return -1;

  int32_t tag = 0;
  double bright = 0.0;
  double colorMap = 0.0;
  int32_t count = 0;
  int pos = chunk.ReadAt(&tag, startPos);
  pos = chunk.ReadAt(&bright, pos);
  pos = chunk.ReadAt(&colorMap, pos);
  pos = chunk.ReadAt(&count, pos);
  if (pos < 0 || tag != kKelvorStateTag || !Finite(bright) || !Finite(colorMap) || count < 0) return -1;

  // The records must fill the rest of the chunk exactly.
  const int64_t recordBytes = static_cast<int64_t>(count) * ModPoints::kRecordSize;
  if (recordBytes != static_cast<int64_t>(chunk.ByteCount()) - pos) return -1;

  std::vector<ModPoints> mods;
  mods.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ModPoints mod = ModPoints::FromBytes(chunk.Bytes() + pos + static_cast<int64_t>(i) * ModPoints::kRecordSize);
    if (!NormalizeRecord(mod)) return -1;
    mods.push_back(mod);
  }
  // Earlier loop copies could save a list out of start order; the list is played and edited sorted.
  std::stable_sort(mods.begin(), mods.end(),
                   [](const ModPoints& a, const ModPoints& b) { return a.start.pos < b.start.pos; });

  // Valid: apply everything. The new list is built aside and handed over in one step, so the audio
  // thread sees either the old list or the new one.
  std::vector<uint8_t> records;
  records.reserve(4 + mods.size() * ModPoints::kRecordSize);
  records.insert(records.end(), chunk.Bytes() + pos - 4, chunk.Bytes() + pos);
  for (const ModPoints& mod : mods) {
    const ModPoints::Bytes bytes = mod.ToBytes();
    records.insert(records.end(), bytes.begin(), bytes.end());
  }
  KelvorMods loaded;
  if (loaded.UnserializeState(records.data(), static_cast<int>(records.size()), 0) !=
      static_cast<int>(records.size()))
    return -1;
  loaded.CopyTo(mMods);
  // A load replaces the list; it is no edit, and the steps before it lead to lists of another state.
  mHistory.Clear();
  if (mEditDepth > 0) mEditBefore = mMods.Records();

  GetParam(kParamBright)->SetValue(bright);
  GetParam(kParamColorMap)->SetValue(colorMap);
  RefreshEditorMods();
  return static_cast<int>(pos + recordBytes);
}

}  // namespace dovemarch
