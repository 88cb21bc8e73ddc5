/*
 * Declares a parameter and the shapes that map it to the normalized range. A shape holds only what
 * it derives from the range; IParam owns its own clone, calls Shape::Init once the range is set,
 * and applies snapping and clamping around every conversion, since the shown shapes do not clamp.
 * Flags and type are read back through the Get* accessors, and display texts are stored as value
 * and text pairs in order of addition.
 */
#pragma once

// One automatable parameter: range, step, shape, texts and the current value.
// The value is the only field that changes after initialisation; it is read and written lock-free
// from the audio thread, the host's main thread and the editor. Everything else is set once by the
// plug-in's constructor and is read-only afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dovemarch {

class IParam;

// Maps a parameter's real value to the normalized 0..1 range hosts and controls use.
class Shape {
 public:
  virtual ~Shape() = default;
  // Each IParam keeps its own copy, since Init* receives the shape by const reference, often a
  // temporary.
  virtual std::unique_ptr<Shape> Clone() const = 0;
  // Called once by InitDouble after the range is set; the default does nothing.
  virtual void Init(const IParam&) {}
  // Reported through IParam::GetDisplayType: the shown shapes return 0 for linear, 1 for
  // exponential, and for power curves one of several values chosen by exponent.
  virtual int GetDisplayType() const { return 0; }
  // May return values outside the range; IParam::RealFromNormalized snaps and clamps the result.
  virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
  virtual double ValueToNormalized(double value, const IParam& param) const = 0;
};

class ShapeLinear : public Shape {
 public:
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(*this); }
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;
};

class ShapePowCurve : public Shape {
 public:
  // Normalized values are raised to this power: 1 behaves as linear, and 2 maps half of the
  // control's travel to a quarter of the range.
  explicit ShapePowCurve(double power) : mPower(power) {}
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapePowCurve>(*this); }
  int GetDisplayType() const override;
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;
  double GetPower() const { return mPower; }

 private:
  double mPower;
};

class ShapeExp : public Shape {
 public:
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeExp>(*this); }
  void Init(const IParam& param) override;
  int GetDisplayType() const override { return 1; }
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;

 private:
  // Until Init runs these make NormalizedToValue return exp(normalized); after it, normalized 0
  // and 1 map to min and max when min is positive.
  double mScale = 1.0;
  double mOffset = 0.0;
};

enum EParamUnit : int32_t {
  kUnitPercentage = 0,
  kUnitSeconds = 1,
  kUnitMilliseconds = 2,
  kUnitDB = 4,
  kUnitDegrees = 8,
  kUnitFrequency = 12,
  kUnitCustom = 21,
};

class IParam {
 public:
  // Set by the first Init* call and not changed by later ones.
  enum EParamType : int32_t { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

  // Bit values combined with |; InitBool, InitEnum, InitInt and InitPitch add kFlagStepped
  // themselves.
  enum EFlags : int32_t {
    kFlagsNone = 0,
    // Inverted in GetCanAutomate: a parameter is automatable unless this bit is set.
    kFlagCannotAutomate = 1,
    kFlagStepped = 2,
    kFlagNegateDisplay = 4,
    kFlagSignDisplay = 8,
  };

  enum EShapeIDs : int32_t { kShapeLinear = 0, kShapePowCurve = 1, kShapeExponential = 2, kShapeUnknown = 3 };

  // Fixed capacity of the name, label, group and display-text fields, terminator included.
  static constexpr int kMaxParamText = 32;

  using DisplayFunc = std::function<void(double value, std::string& out)>;
  using DisplayParseFunc = std::function<double(const char* text)>;

  // Starts with a linear shape so conversions work before any Init* call.
  IParam();
  // Not copyable: neither the atomic value nor the owned shape can be copied by default.
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Values 0 and 1 display as offText and onText, and the label is hidden while the value has a
  // display text.
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = 0, const char* group = "",
                const char* offText = "off", const char* onText = "on");
  // listItems, when not null, names value 0; the variadic const char* arguments name values 1 .. nEnums - 1.
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "", int flags = 0,
                const char* group = "", const char* listItems = nullptr, ...);
  // Items name values 0, 1, 2 in order; this form takes no label.
  void InitEnum(const char* name, int defaultVal, std::initializer_list<const char*> items, int flags = 0,
                const char* group = "");
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "", int flags = 0,
               const char* group = "");
  // Every other Init* ends here; the step also sets the default display precision.
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                  EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr,
                  DisplayParseFunc displayParseFunc = nullptr);
  void InitSeconds(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags = 0,
                   const char* group = "");
  void InitMilliseconds(const char* name, double defaultVal, double minVal, double maxVal, int flags = 0,
                        const char* group = "");
  void InitFrequency(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags = 0,
                     const char* group = "");
  // Shows nItems note names starting at note number lowestNote; middleCisC4 picks whether note 60
  // is octave 4 or 3.
  void InitPitch(const char* name, int defaultVal, int nItems, int lowestNote, int flags = 0, const char* group = "",
                 bool middleCisC4 = true);
  void InitGain(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags = 0,
                const char* group = "");
  void InitPercentage(const char* name, double defaultVal, double minVal, double maxVal, int flags = 0,
                      const char* group = "");
  void InitAngleDegrees(const char* name, double defaultVal, double minVal, double maxVal, int flags = 0,
                        const char* group = "");

  // Relaxed: only the double itself is atomic, with no ordering against other memory.
  double CurrentValue() const { return mValue.load(std::memory_order_relaxed); }
  // Every stored value passes SnapAndClamp first, so a NaN from outside becomes the default.
  void SetValue(double value) { mValue.exchange(SnapAndClamp(value)); }
  void SetNormalized(double normalized) { SetValue(RealFromNormalized(normalized)); }
  double SnapAndClamp(double value) const;
  double RealFromNormalized(double normalized) const;
  double NormalizedFromReal(double value) const;
  double CurrentNormalized() const { return NormalizedFromReal(CurrentValue()); }
  double DefaultValue(bool normalized = false) const;
  void GetBounds(double& lo, double& hi) const;
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }

  // Appends an entry; an existing entry with the same value is kept and found first.
  void SetDisplayText(double value, const char* text);
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;
  const char* GetDisplayText(double value) const;
  bool MapDisplayText(const char* text, double* value) const;
  void GetDisplay(double value, bool normalized, std::string& out, bool withDisplayText = true) const;
  void GetDisplay(std::string& out, bool withDisplayText = true) const {
    GetDisplay(CurrentValue(), false, out, withDisplayText);
  }
  void GetDisplayWithLabel(std::string& out, bool withDisplayText = true) const;
  double StringToValue(const char* text) const;

  const char* GetName() const { return mName; }
  const char* GetLabel() const;
  const char* GetGroup() const { return mGroup; }
  // Overrides the precision InitDouble derived from the step; a later Init* call derives it again.
  void SetDisplayPrecision(int precision) { mDisplayPrecision = precision; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  bool GetNegateDisplay() const { return (mFlags & kFlagNegateDisplay) != 0; }
  bool GetSignDisplay() const { return (mFlags & kFlagSignDisplay) != 0; }
  EShapeIDs GetShapeID() const;
  double GetShapeValue() const;
  int GetDisplayType() const { return mShape ? mShape->GetDisplayType() : 0; }

 private:
  struct DisplayText {
    double value;
    char text[kMaxParamText];
  };

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  // InitDouble keeps this at least mMin + mStep.
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  // Decimals shown when no display function or text applies; 0 prints a rounded whole number.
  int mDisplayPrecision = 0;
  int mFlags = 0;
  char mName[kMaxParamText] = {};
  char mLabel[kMaxParamText] = {};
  char mGroup[kMaxParamText] = {};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  DisplayParseFunc mDisplayParseFunc;
  // Kept in insertion order; both lookups scan it from the front.
  std::vector<DisplayText> mDisplayTexts;
};

}  // namespace dovemarch
