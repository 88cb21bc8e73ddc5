/*
 * Implements parameter setup, conversion and text handling: every Init* variant ends in
 * InitDouble, which copies the texts, widens the range to at least one step, derives the display
 * precision from the step, clones and initialises the shape, then stores the snapped default.
 * Incoming values pass through SnapAndClamp, conversions to and from the normalized range go
 * through the owned Shape, and display texts form an ordered list searched from the front in both
 * directions.
 */
#include "framework/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace dovemarch {

namespace {

// Bounded copy: texts that do not fit are cut rather than written past the field.
void CopyText(char (&dest)[IParam::kMaxParamText], const char* src) {
  // A null source becomes an empty field; snprintf always terminates, so a 40-character name keeps
  // its first 31 characters.
  if (!src) src = "";
  std::snprintf(dest, sizeof(dest), "%s", src);
}

// The tolerance absorbs the rounding that multiplying a fractional step by ten can leave behind.
bool IsWhole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

double Clamp01(double v) {
  // std::clamp would pass NaN through, so NaN is mapped to 0 first.
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

// ---- shapes ----

double ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const {
  // Not clamped here: with min 20 and max 20000, normalized 0.5 gives 10010 and 1.5 gives 29990;
  // IParam::RealFromNormalized clamps afterwards.
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double ShapeLinear::ValueToNormalized(double value, const IParam& param) const {
  const double range = param.GetMax() - param.GetMin();
  // The range is zero when the parameter was initialised with step 0 and a max not above min.
  if (range == 0.0) return 0.0;
  return (value - param.GetMin()) / range;
}

int ShapePowCurve::GetDisplayType() const {
  // Chosen by exponent: 3 gives 6, 2 gives 4, 0.3 gives 5, 0.5 gives 3, and anything from 2/3 to
  // 1.5, such as 1, gives 0.
  if (mPower > 2.5) return 6;
  if (mPower > 1.5) return 4;
  if (mPower < 0.4) return 5;
  if (mPower < 2.0 / 3.0) return 3;
  return 0;
}

double ShapePowCurve::NormalizedToValue(double normalized, const IParam& param) const {
  return param.GetMin() + std::pow(normalized, mPower) * (param.GetMax() - param.GetMin());
}

double ShapePowCurve::ValueToNormalized(double value, const IParam& param) const {
  const double range = param.GetMax() - param.GetMin();
  if (range == 0.0 || mPower == 0.0) return 0.0;
  return std::pow((value - param.GetMin()) / range, 1.0 / mPower);
}

void ShapeExp::Init(const IParam& param) {
  // log needs a positive argument, so a minimum at or below zero is replaced by 1e-8. With min 20
  // and max 20000, mScale is ln 1000, about 6.91, and normalized 0.5 maps to about 632.
  const double lo = param.GetMin() <= 0.0 ? 1e-8 : param.GetMin();
  mOffset = std::log(lo);
  mScale = std::log(param.GetMax() / lo);
}

double ShapeExp::NormalizedToValue(double normalized, const IParam&) const {
  return std::exp(normalized * mScale + mOffset);
}

double ShapeExp::ValueToNormalized(double value, const IParam&) const {
  if (mScale == 0.0) return 0.0;
  return (std::log(value) - mOffset) / mScale;
}

// ---- IParam ----

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags, const char* group,
                      const char* offText, const char* onText) {
  // The type is set only while still none, so the first Init* call names it and the InitDouble it
  // delegates to keeps it.
  if (mType == kTypeNone) mType = kTypeBool;
  InitDouble(name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
             kUnitCustom);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label, int flags, const char* group,
                      const char* listItems, ...) {
  if (mType == kTypeNone) mType = kTypeEnum;
  // With nEnums 1 the maximum 0 is raised to 1 by InitDouble, which requires max to be at least
  // min plus step.
  InitDouble(name, defaultVal, 0.0, nEnums - 1, 1.0, label, flags | kFlagStepped, group, ShapeLinear(), kUnitCustom);
  if (listItems) {
    SetDisplayText(0.0, listItems);
    va_list args;
    va_start(args, listItems);
    for (int i = 1; i < nEnums; ++i) SetDisplayText(i, va_arg(args, const char*));
    va_end(args);
  }
}

void IParam::InitEnum(const char* name, int defaultVal, std::initializer_list<const char*> items, int flags,
                      const char* group) {
  if (mType == kTypeNone) mType = kTypeEnum;
  // An empty list gives max -1, which InitDouble likewise raises to 1.
  InitDouble(name, defaultVal, 0.0, static_cast<double>(items.size()) - 1.0, 1.0, "", flags | kFlagStepped, group,
             ShapeLinear(), kUnitCustom);
  int i = 0;
  for (const char* item : items) SetDisplayText(i++, item);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                     const char* group) {
  if (mType == kTypeNone) mType = kTypeInt;
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group, ShapeLinear(), kUnitCustom);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc, DisplayParseFunc displayParseFunc) {
  if (mType == kTypeNone) mType = kTypeDouble;
  CopyText(mName, name);
  CopyText(mLabel, label);
  CopyText(mGroup, group);
  mMin = minVal;
  // Keeps max at least one step above min: min 0, max 0, step 1 gives max 1.
  mMax = std::max(maxVal, minVal + step);
  mStep = step;
  mDefault = defaultVal;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunction = std::move(displayFunc);
  mDisplayParseFunc = std::move(displayParseFunc);

  mDisplayPrecision = 6;
  double s = step;
  // Precision is the number of decimals the step needs: step 1 gives 0, step 0.01 turns whole
  // after two passes and gives 2, and a step still fractional after five passes leaves 6.
  for (int i = 0; i <= 5; ++i) {
    if (IsWhole(s)) {
      mDisplayPrecision = i;
      break;
    }
    s *= 10.0;
  }

  // Cloned because the shape argument is often a temporary; Init runs after mMin and mMax are set
  // because ShapeExp::Init reads them.
  mShape = shape.Clone();
  mShape->Init(*this);
  mValue.exchange(SnapAndClamp(defaultVal));
}

void IParam::InitSeconds(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                         const char* group) {
  InitDouble(name, defaultVal, minVal, maxVal, step, "Seconds", flags, group, ShapeLinear(), kUnitSeconds);
}

void IParam::InitMilliseconds(const char* name, double defaultVal, double minVal, double maxVal, int flags,
                              const char* group) {
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "ms", flags, group, ShapeLinear(), kUnitMilliseconds);
}

void IParam::InitFrequency(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                           const char* group) {
  InitDouble(name, defaultVal, minVal, maxVal, step, "Hz", flags, group, ShapeExp(), kUnitFrequency);
}

void IParam::InitPitch(const char* name, int defaultVal, int nItems, int lowestNote, int flags, const char* group,
                       bool middleCisC4) {
  static constexpr const char* kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  if (mType == kTypeNone) mType = kTypeEnum;
  InitDouble(name, defaultVal, 0.0, nItems - 1, 1.0, "", flags | kFlagStepped, group, ShapeLinear(), kUnitCustom);
  for (int i = 0; i < nItems; ++i) {
    const int note = i + lowestNote;
    // With middleCisC4, note 60 gives octave 4 and prints as C 4; without it, octave 3. The name
    // index stays within 0..11 even for negative notes.
    const int octave = note / 12 - (middleCisC4 ? 1 : 2);
    char text[kMaxParamText];
    std::snprintf(text, sizeof(text), "%s%i", kNoteNames[((note % 12) + 12) % 12], octave);
    SetDisplayText(i, text);
  }
}

void IParam::InitGain(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                      const char* group) {
  InitDouble(name, defaultVal, minVal, maxVal, step, "dB", flags, group, ShapeLinear(), kUnitDB);
}

void IParam::InitPercentage(const char* name, double defaultVal, double minVal, double maxVal, int flags,
                            const char* group) {
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "%", flags, group, ShapeLinear(), kUnitPercentage);
}

void IParam::InitAngleDegrees(const char* name, double defaultVal, double minVal, double maxVal, int flags,
                              const char* group) {
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "degrees", flags, group, ShapeLinear(), kUnitDegrees);
}

double IParam::SnapAndClamp(double value) const {
  // A NaN from a host or a corrupt chunk must never become the stored value.
  if (std::isnan(value)) value = std::isnan(mDefault) ? mMin : mDefault;
  // Snapping rounds to multiples of mStep counted from zero, so step 0.5 turns 1.3 into 1.5.
  // Infinite values skip the division and are clamped to the nearest bound.
  if (GetStepped() && mStep > 0.0 && std::isfinite(value)) value = std::round(value / mStep) * mStep;
  return std::clamp(value, mMin, mMax);
}

double IParam::RealFromNormalized(double normalized) const {
  return SnapAndClamp(mShape->NormalizedToValue(normalized, *this));
}

double IParam::NormalizedFromReal(double value) const {
  return Clamp01(mShape->ValueToNormalized(SnapAndClamp(value), *this));
}

double IParam::DefaultValue(bool normalized) const { return normalized ? NormalizedFromReal(mDefault) : mDefault; }

void IParam::GetBounds(double& lo, double& hi) const {
  lo = mMin;
  hi = mMax;
}

void IParam::SetDisplayText(double value, const char* text) {
  DisplayText entry{value, {}};
  CopyText(entry.text, text);
  mDisplayTexts.push_back(entry);
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const {
  if (idx < 0 || idx >= NDisplayTexts()) return "";
  if (value) *value = mDisplayTexts[idx].value;
  return mDisplayTexts[idx].text;
}

const char* IParam::GetDisplayText(double value) const {
  // Exact comparison: only a value equal to one passed to SetDisplayText matches, and the first
  // such entry wins.
  for (const DisplayText& entry : mDisplayTexts)
    if (entry.value == value) return entry.text;
  return "";
}

bool IParam::MapDisplayText(const char* text, double* value) const {
  if (!text) return false;
  for (const DisplayText& entry : mDisplayTexts) {
    if (std::strcmp(entry.text, text) == 0) {
      if (value) *value = entry.value;
      return true;
    }
  }
  return false;
}

void IParam::GetDisplay(double value, bool normalized, std::string& out, bool withDisplayText) const {
  if (normalized) value = RealFromNormalized(value);

  if (mDisplayFunction) {
    mDisplayFunction(value, out);
    return;
  }

  if (withDisplayText) {
    const char* text = GetDisplayText(value);
    if (text[0] != '\0') {
      out = text;
      return;
    }
  }

  double shown = GetNegateDisplay() ? -value : value;
  if (shown == -shown) shown = 0.0;  // also turns -0.0 into +0

  char buf[kMaxParamText];
  // Whole-number display clamps to the int range before the cast, since converting an out-of-range
  // or infinite double to an integer is undefined; infinity and NaN print 0.
  if (mDisplayPrecision == 0) {
    const double rounded = std::round(shown);
    long long whole = 0;
    if (std::isfinite(rounded))
      whole = static_cast<long long>(std::clamp(rounded, static_cast<double>(std::numeric_limits<int>::min()),
                                                static_cast<double>(std::numeric_limits<int>::max())));
    std::snprintf(buf, sizeof(buf), "%lld", whole);
  } else if (GetSignDisplay() && value != 0.0) {
    std::snprintf(buf, sizeof(buf), "%+.*f", mDisplayPrecision, shown);
  } else {
    std::snprintf(buf, sizeof(buf), "%.*f", mDisplayPrecision, shown);
  }
  out = buf;
}

void IParam::GetDisplayWithLabel(std::string& out, bool withDisplayText) const {
  GetDisplay(CurrentValue(), false, out, withDisplayText);
  const char* label = GetLabel();
  if (label[0] != '\0') {
    out += ' ';
    out += label;
  }
}

const char* IParam::GetLabel() const {
  const double current = CurrentValue();
  // When the current value, truncated to an int, has a display text, the label is hidden: a bool
  // at 1 shows on without its label. The range test keeps the cast defined.
  if (std::isfinite(current) && std::fabs(current) < 2147483647.0) {
    const char* text = GetDisplayText(static_cast<double>(static_cast<int>(current)));
    if (text[0] != '\0') return "";
  }
  return mLabel;
}

double IParam::StringToValue(const char* text) const {
  if (!text) text = "";
  double v = 0.0;
  // A parsed value goes through the same NaN, step and range handling as a typed number below.
  if (mDisplayParseFunc) {
    v = mDisplayParseFunc(text);
  } else {
    double mapped = 0.0;
    // A matching display text returns its value as stored, with no snapping or clamping.
    if (MapDisplayText(text, &mapped)) return mapped;
    // Bool and enum parameters accept only their display texts; any other text gives 0.
    if (mType == kTypeBool || mType == kTypeEnum) return 0.0;
    // strtod reads the leading number and ignores the rest: 12 dB gives 12, and text with no
    // number gives 0.
    v = std::strtod(text, nullptr);
    if (GetNegateDisplay()) v = -v;
  }
  // Text like "nan" parses to NaN; it stands for no number at all.
  if (std::isnan(v)) v = 0.0;
  if (GetStepped() && mStep > 0.0 && std::isfinite(v)) v = std::round(v / mStep) * mStep;
  return std::clamp(v, mMin, mMax);
}

IParam::EShapeIDs IParam::GetShapeID() const {
  const Shape* shape = mShape.get();
  if (dynamic_cast<const ShapeLinear*>(shape)) return kShapeLinear;
  if (dynamic_cast<const ShapePowCurve*>(shape)) return kShapePowCurve;
  if (dynamic_cast<const ShapeExp*>(shape)) return kShapeExponential;
  return kShapeUnknown;
}

double IParam::GetShapeValue() const {
  if (const auto* pow = dynamic_cast<const ShapePowCurve*>(mShape.get())) return pow->GetPower();
  return 0.0;
}

}  // namespace dovemarch
