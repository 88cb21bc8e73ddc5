/*
 * Pins down how a parameter maps, clamps, snaps, formats and parses values. The range and step
 * given at Init decide the display precision. A shape maps between real and normalized values.
 * Display texts, a display function or a parse function take over from the numeric path when they
 * are set. Names and texts are cut to 31 characters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/IParam.h"

using dovemarch::IParam;
using dovemarch::ShapeExp;
using dovemarch::ShapeLinear;
using dovemarch::ShapePowCurve;

namespace {

// Formats an arbitrary real value rather than the current one, so a case does not need to set the
// parameter first.
std::string Display(const IParam& p, double value, bool withText = true) {
  std::string out;
  p.GetDisplay(value, false, out, withText);
  return out;
}

}  // namespace

TEST(IParam, FreshParameterIsLinearZeroToOne) {
  IParam p;
  EXPECT_EQ(p.Type(), IParam::kTypeNone);
  EXPECT_EQ(p.Unit(), dovemarch::kUnitCustom);
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(p.GetShapeID(), IParam::kShapeLinear);
  EXPECT_EQ(p.CurrentValue(), 0.0);
}

// The minimum 2 is above the maximum 1, so the maximum is raised to 2 + 0.5 = 2.5, and the default
// of 0 is clamped up to 2.
TEST(IParam, InitDoubleWidensRangeToOneStep) {
  IParam p;
  p.InitDouble("x", 0.0, 2.0, 1.0, 0.5);
  EXPECT_EQ(p.GetMin(), 2.0);
  EXPECT_EQ(p.GetMax(), 2.5);
  EXPECT_EQ(p.CurrentValue(), 2.0);  // default clamped into range
}

// Precision is the number of decimals the step needs: 0.25 needs 2 and 0.00001 needs 5, while 1e-7
// stops at 6.
TEST(IParam, DisplayPrecisionFollowsStep) {
  const struct {
    double step;
    int precision;
  } cases[] = {{1.0, 0}, {2.0, 0}, {0.1, 1}, {0.5, 1}, {0.01, 2}, {0.25, 2}, {0.001, 3}, {0.00001, 5}, {1e-7, 6}};
  for (const auto& c : cases) {
    IParam p;
    p.InitDouble("x", 0.0, 0.0, 100.0, c.step);
    EXPECT_EQ(p.GetDisplayPrecision(), c.precision) << "step " << c.step;
  }
}

// The stepped parameter snaps 1.26 to 1.3, while the plain one only clamps. Integers round halves
// away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN comes out as 1.0, and -inf goes to the
// minimum.
TEST(IParam, SnapAndClamp) {
  IParam stepped;
  stepped.InitDouble("s", 1.0, 0.0, 10.0, 0.1, "", IParam::kFlagStepped);
  IParam plain;
  plain.InitDouble("p", 1.0, 0.1, 10.0, 0.1);
  IParam integer;
  integer.InitInt("i", 0, -5, 5);
  const struct {
    const IParam* param;
    double in;
    double out;
  } cases[] = {
      {&stepped, 1.26, 1.3}, {&stepped, 20.0, 10.0}, {&stepped, -1.0, 0.0},  {&plain, 1.26, 1.26},
      {&plain, 0.0, 0.1},    {&integer, 2.5, 3.0},    {&integer, -2.5, -3.0}, {&integer, 1e300, 5.0},
      {&plain, NAN, 1.0},    {&integer, -INFINITY, -5.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.param->SnapAndClamp(c.in), c.out, 1e-12) << c.param->GetName() << " " << c.in;
}

TEST(IParam, SteppedValueDisplaysRounded) {
  IParam p;
  p.InitDouble("s", 1.0, 0.0, 10.0, 0.1, "", IParam::kFlagStepped);
  p.SetValue(1.26);
  EXPECT_NEAR(p.CurrentValue(), 1.3, 1e-12);
  std::string out;
  p.GetDisplay(out);
  EXPECT_EQ(out, "1.3");
}

TEST(IParam, BoolDisplaysTextsOrNumbers) {
  IParam p;
  p.InitBool("b", false, "", 0, "", "off", "on");
  EXPECT_EQ(p.Type(), IParam::kTypeBool);
  EXPECT_TRUE(p.GetStepped());
  EXPECT_EQ(Display(p, 0.0), "off");
  EXPECT_EQ(Display(p, 1.0), "on");
  EXPECT_EQ(Display(p, 0.0, false), "0");
  EXPECT_EQ(Display(p, 1.0, false), "1");
}

// Negative zero prints without a minus sign. The negate flag flips 2.5 to -2.5 but leaves 0 as
// "0.0". The sign flag adds "+" only to positive values. With precision 0, 2.5 rounds to "3".
TEST(IParam, DisplayFormatsSignsAndZero) {
  IParam prec0;
  prec0.InitDouble("a", 0.0, -10.0, 10.0, 1.0);
  IParam prec1;
  prec1.InitDouble("b", 0.0, -10.0, 10.0, 0.1);
  IParam negate;
  negate.InitDouble("c", 0.0, -10.0, 10.0, 0.1, "", IParam::kFlagNegateDisplay);
  IParam sign;
  sign.InitDouble("d", 0.0, -10.0, 10.0, 0.1, "", IParam::kFlagSignDisplay);
  const struct {
    const IParam* param;
    double value;
    const char* text;
  } cases[] = {
      {&prec0, -0.0, "0"},   {&prec1, -0.0, "0.0"}, {&negate, 0.0, "0.0"},  {&negate, 2.5, "-2.5"},
      {&sign, 2.5, "+2.5"},  {&sign, 0.0, "0.0"},   {&sign, -2.5, "-2.5"},  {&prec0, 2.5, "3"},
      {&prec0, -2.5, "-3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Display(*c.param, c.value, false), c.text) << c.param->GetName() << " " << c.value;
  }
  EXPECT_EQ(Display(prec1, 1e300, false).size(), 31u);  // output is limited to its field
}

// Texts set out of index order still map to their own values. Parsing an enum matches texts only,
// so an unknown word, the digit "2" or null give 0. MapDisplayText is case-sensitive.
TEST(IParam, EnumTextsAndStringToValue) {
  IParam p;
  p.InitEnum("colours", 3, 4, "", 0, "");
  p.SetDisplayText(1, "thermal");
  p.SetDisplayText(2, "chlorine");
  p.SetDisplayText(0, "pompeii");
  p.SetDisplayText(3, "brrr");
  EXPECT_EQ(p.Type(), IParam::kTypeEnum);
  EXPECT_EQ(p.CurrentValue(), 3.0);
  EXPECT_EQ(Display(p, 3.0), "brrr");
  EXPECT_EQ(p.StringToValue("thermal"), 1.0);
  EXPECT_EQ(p.StringToValue("unknown"), 0.0);
  EXPECT_EQ(p.StringToValue("2"), 0.0);
  EXPECT_EQ(p.StringToValue(nullptr), 0.0);
  EXPECT_STREQ(p.GetLabel(), "");

  IParam listed;
  listed.InitEnum("l", 0, 3, "", 0, "", "a", "b", "c");
  ASSERT_EQ(listed.NDisplayTexts(), 3);
  double v = -1;
  EXPECT_STREQ(listed.GetDisplayTextAtIdx(2, &v), "c");
  EXPECT_EQ(v, 2.0);
  EXPECT_TRUE(listed.MapDisplayText("b", &v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(listed.MapDisplayText("B", &v));
}

// Both texts for value 1 are stored, so there are 2 texts in all. The first one is what displays,
// and "uno" still parses to 1.
TEST(IParam, DuplicateDisplayTextsKeepTheFirst) {
  IParam p;
  p.InitInt("i", 0, 0, 3);
  p.SetDisplayText(1, "one");
  p.SetDisplayText(1, "uno");
  EXPECT_EQ(p.NDisplayTexts(), 2);
  EXPECT_STREQ(p.GetDisplayText(1), "one");
  EXPECT_EQ(p.StringToValue("uno"), 1.0);
}

// "20" is clamped to 10, and a trailing label is ignored. Junk, "nan" and "-inf" fall to the
// minimum 0.1. With negate and stepped, "3.4" becomes -3.4 and then steps to -3.
TEST(IParam, StringToValueOfNumbers) {
  IParam bright;
  bright.InitDouble("bright", 1.0, 0.1, 10.0, 0.1, "x", 0, "", ShapePowCurve(2.0));
  IParam negate;
  negate.InitDouble("n", 0.0, -10.0, 10.0, 1.0, "", IParam::kFlagNegateDisplay | IParam::kFlagStepped);
  const struct {
    const IParam* param;
    const char* text;
    double value;
  } cases[] = {
      {&bright, "20", 10.0}, {&bright, "2.5", 2.5},  {&bright, "1.0 x", 1.0}, {&bright, "junk", 0.1},
      {&bright, "nan", 0.1}, {&bright, "-inf", 0.1}, {&negate, "3.4", -3.0},  {&negate, "", 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.param->StringToValue(c.text), c.value) << c.text;
}

// The parse function's 3.3 is still snapped to the 0.5 step, giving 3.5, and clamped.
TEST(IParam, ParseFunctionIsSteppedAndClamped) {
  IParam p;
  p.InitDouble("f", 0.0, 0.0, 10.0, 0.5, "", IParam::kFlagStepped, "", ShapeLinear(), dovemarch::kUnitCustom,
               nullptr, [](const char*) { return 3.3; });
  EXPECT_DOUBLE_EQ(p.StringToValue("whatever"), 3.5);
}

TEST(IParam, DisplayFunctionWins) {
  IParam p;
  p.InitDouble("f", 0.0, 0.0, 10.0, 1.0, "", 0, "", ShapeLinear(), dovemarch::kUnitCustom,
               [](double v, std::string& out) { out = "v=" + std::to_string(static_cast<int>(v)); });
  EXPECT_EQ(Display(p, 7.0), "v=7");
}

// With power 2 the real value is 0.1 + 9.9 × n², so n = 0.5 gives 0.1 + 9.9 × 0.25 = 2.575.
// Inverting that for the default 1 gives sqrt(0.9 / 9.9). Values above the maximum normalize to 1.
TEST(IParam, PowCurveMapping) {
  IParam p;
  p.InitDouble("bright", 1.0, 0.1, 10.0, 0.1, "x", 0, "", ShapePowCurve(2.0));
  EXPECT_NEAR(p.RealFromNormalized(0.5), 2.575, 1e-12);
  EXPECT_NEAR(p.DefaultValue(true), std::sqrt(0.9 / 9.9), 1e-12);
  EXPECT_NEAR(p.NormalizedFromReal(p.RealFromNormalized(0.7)), 0.7, 1e-12);
  EXPECT_EQ(p.NormalizedFromReal(100.0), 1.0);
  EXPECT_EQ(p.GetShapeID(), IParam::kShapePowCurve);
  EXPECT_EQ(p.GetShapeValue(), 2.0);
  EXPECT_EQ(p.GetDisplayType(), 4);
  std::string out;
  p.GetDisplayWithLabel(out);
  EXPECT_EQ(out, "1.0 x");
}

TEST(IParam, PowCurveDisplayTypes) {
  const struct {
    double power;
    int type;
  } cases[] = {{3.0, 6}, {2.0, 4}, {0.3, 5}, {0.5, 3}, {1.0, 0}, {1.5, 0}};
  for (const auto& c : cases) EXPECT_EQ(ShapePowCurve(c.power).GetDisplayType(), c.type) << c.power;
}

// The exponential shape gives min × (max / min)^n, so n = 0.5 lands on the geometric mean, sqrt(20
// × 20000). A zero minimum is replaced by 1e-8, and normalizing 0 must give 0 rather than a
// non-finite number.
TEST(IParam, ExpShape) {
  IParam p;
  p.InitFrequency("f", 1000.0, 20.0, 20000.0, 1.0);
  EXPECT_EQ(p.GetShapeID(), IParam::kShapeExponential);
  EXPECT_STREQ(p.GetLabel(), "Hz");
  EXPECT_NEAR(p.RealFromNormalized(0.0), 20.0, 1e-9);
  EXPECT_NEAR(p.RealFromNormalized(1.0), 20000.0, 1e-6);
  EXPECT_NEAR(p.RealFromNormalized(0.5), std::sqrt(20.0 * 20000.0), 1e-6);

  IParam zeroMin;
  zeroMin.InitDouble("z", 1.0, 0.0, 10.0, 0.001, "", 0, "", ShapeExp());
  EXPECT_NEAR(zeroMin.RealFromNormalized(0.0), 1e-8, 1e-12);
  EXPECT_EQ(zeroMin.NormalizedFromReal(0.0), 0.0);  // ln 0 must not leak out as a non-finite number
}

// With an offset of 60, index 0 is C in octave 4 and index 12 is C in octave 5. Natural notes are
// padded with a space to the same width as sharps.
TEST(IParam, PitchTexts) {
  IParam p;
  p.InitPitch("pitch", 0, 13, 60);
  EXPECT_STREQ(p.GetDisplayText(0), "C 4");
  EXPECT_STREQ(p.GetDisplayText(1), "C#4");
  EXPECT_STREQ(p.GetDisplayText(12), "C 5");
}

// Both the name and a display text longer than their fields are cut to 31 characters.
TEST(IParam, LongTextsAreCut) {
  IParam p;
  p.InitBool("a name that is much longer than thirty-one characters", false, "", 0, "", "off", "on");
  EXPECT_EQ(std::string(p.GetName()).size(), 31u);
  p.SetDisplayText(5, "a display text that is far too long for its field");
  EXPECT_EQ(std::string(p.GetDisplayText(5)).size(), 31u);
}
