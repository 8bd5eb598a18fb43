/*
 * Checks IParam's mapping between normalized 0..1 values and plain values (power curve, decades
 * shape, custom breakpoints, enum rounding), the precision derived from the step, and text
 * formatting and lookups. Each test builds a fresh IParam and configures it first, because
 * ConfigureDouble and ConfigureEnum set the range, step and kind that every later conversion
 * reads. ConfigureEnum also empties the value texts, so AddValueText calls come after it.
 */
#include "framework/IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/ScopedLocale.h"

namespace {

struct CurveCase {
  const char* name;
  double min, max, shape, normalized, plain;
};
const CurveCase kCurveCases[] = {
#include "data/param_curves.inc"
};

// The curve against values computed outside (Python's math.pow), both directions.
TEST(IParam, CurveMatchesReferenceTable) {
  for (const CurveCase& c : kCurveCases) {
    IParam p;
    p.ConfigureDouble("x", c.min, c.min, c.max, 0.001, "", "", c.shape);
    // The plain-side tolerance scales with the range width: a 0..100 range allows 1e-7. The
    // normalized side keeps an absolute 1e-9 because it always lies in 0..1.
    const double tol = 1e-9 * (c.max - c.min);
    EXPECT_NEAR(p.NormalizedToValue(c.normalized), c.plain, tol) << c.name << " n=" << c.normalized;
    // The raw variant is held to the same reference value as NormalizedToValue for every table
    // entry.
    EXPECT_NEAR(p.NormalizedToValueRaw(c.normalized), c.plain, tol) << c.name;
    EXPECT_NEAR(p.ValueToNormalized(c.plain), c.normalized, 1e-9) << c.name << " v=" << c.plain;
  }
}

TEST(IParam, DecadesShapeHasExactEndpointsAndRoundTrips) {
  IParam freq;
  freq.ConfigureDouble("Freq 1", 1000, 50, 20000, 0.001, "Hz");
  freq.SetShapeFromDecades();
  // The shape is log10(max) - log10(min): log10(20000) - log10(50) = log10(400) ≈ 2.60206.
  EXPECT_NEAR(freq.GetShape(), 2.6020599913279625, 1e-12);
  // The endpoints are compared exactly, not within a tolerance.
  EXPECT_EQ(freq.NormalizedToValue(0.0), 50.0);
  EXPECT_EQ(freq.NormalizedToValue(1.0), 20000.0);
  // A step of 1/16 is exact in binary, so the loop reaches 1.0 exactly and checks 17 points.
  for (double n = 0.0; n <= 1.0; n += 0.0625) {
    EXPECT_NEAR(freq.ValueToNormalized(freq.NormalizedToValue(n)), n, 1e-12) << n;
  }
  // The range floor is raised to the step so that log10 stays finite.
  IParam q;
  q.ConfigureDouble("Q", 0.7, 0.0, 30, 0.01);
  q.SetShapeFromDecades();
  // Min 0 is raised to the step 0.01, giving a shape of log10(30) + 2 ≈ 3.477.
  EXPECT_EQ(q.GetMin(), 0.01);
  EXPECT_NEAR(q.GetShape(), std::log10(30.0) - std::log10(0.01), 1e-12);
}

TEST(IParam, PrecisionFromStep) {
  struct Case {
    double step;
    int precision;
  };
  // 1 .. 0.001 are the steps the parameter set declares; 0.07 never becomes whole in binary, so
  // the display falls back to the full 6 decimals.
  const Case cases[] = {{1, 0},    {0.1, 1},   {0.01, 2}, {0.001, 3}, {0.25, 2},
                        {0.05, 2}, {0.125, 3}, {1e-9, 6}, {0.07, 6},  {5, 0}};
  // The precision is the decimal count at which the step becomes whole, capped at 6. For example,
  // 0.125 gives 3 and 5 gives 0, while 1e-9 hits the cap.
  for (const Case& c : cases) {
    IParam p;
    p.ConfigureDouble("p", 0, 0, 100, c.step);
    EXPECT_EQ(p.GetPrecision(), c.precision) << c.step;
  }
}

TEST(IParam, ConfigureDoubleRangeAndShapeRules) {
  IParam p;
  // Max 5 lies below min 10 plus step 0.5, so max becomes 10.5.
  p.ConfigureDouble("p", 0, 10, 5, 0.5);  // max below min + step
  EXPECT_EQ(p.GetMin(), 10.0);
  EXPECT_EQ(p.GetMax(), 10.5);
  EXPECT_EQ(p.GetKind(), kTypeDouble);
  p.ConfigureDouble("p", 0, 0, 1, 0.1, "", "", 3.0);
  EXPECT_EQ(p.GetShape(), 3.0);
  p.ConfigureDouble("p", 0, 0, 1, 0.1, "", "", 0.0);  // 0 keeps the previous shape
  EXPECT_EQ(p.GetShape(), 3.0);
  // Doubles are not rounded to the step.
  IParam gain;
  gain.ConfigureDouble("Output Gain", 0, -48, 48, 0.1, "dB");
  // -48 + 0.5 × 96 = 0, and -48 + 0.501 × 96 = 0.096; the result stays 0.096 rather than snapping
  // to the 0.1 step.
  EXPECT_EQ(gain.NormalizedToValue(0.5), 0.0);
  EXPECT_NEAR(gain.NormalizedToValue(0.501), 0.096, 1e-12);
}

TEST(IParam, EnumRangeRoundingAndKind) {
  IParam e;
  // Default 1 and a count of 5 give the range 0..4.
  e.ConfigureEnum("Mode", 1, 5);
  EXPECT_EQ(e.GetKind(), kTypeEnum);
  EXPECT_EQ(e.GetMax(), 4.0);
  EXPECT_EQ(e.Value(), 1.0);
  EXPECT_EQ(e.GetDefault(), 1.0);
  struct Case {
    double normalized, plain;
  };
  // Normalized × 4 is rounded: 0.49 gives 1.96, which becomes 2, and 0.124 gives 0.496, which
  // becomes 0. Inputs outside 0..1 clamp to 0 or 4.
  const Case cases[] = {{0.49, 2}, {0.0, 0}, {1.0, 4}, {0.124, 0}, {0.126, 1}, {-3, 0}, {7, 4}};
  for (const Case& c : cases) EXPECT_EQ(e.NormalizedToValue(c.normalized), c.plain) << c.normalized;
  EXPECT_EQ(e.ValueToNormalized(3), 0.75);
  EXPECT_EQ(e.ValueToNormalized(99), 1.0);
  e.SetFromNormalized(0.49);
  EXPECT_EQ(e.Value(), 2.0);
  // The stored normalized value is recomputed from the rounded value, 2/4, so it reads 0.5 rather
  // than 0.49.
  EXPECT_EQ(e.GetNormalizedValue(), 0.5);

  // A count of 0 or 1 still yields the range 0..1.
  for (int count : {0, 1}) {
    IParam small;
    small.ConfigureEnum("s", 0, count);
    EXPECT_EQ(small.GetMin(), 0.0);
    EXPECT_EQ(small.GetMax(), 1.0) << count;
  }
  IParam b;
  // A kind set before ConfigureEnum survives it as bool.
  b.SetKind(kTypeBool);
  b.ConfigureEnum("On", 0, 2);
  EXPECT_EQ(b.GetKind(), kTypeBool);
}

TEST(IParam, ConfigureReplacesValueTexts) {
  IParam p;
  p.ConfigureEnum("Mode", 0, 2);
  p.AddValueText(0, "Off");
  p.ConfigureEnum("Mode", 0, 2);
  EXPECT_EQ(p.CountValueTexts(), 0);
}

TEST(IParam, NonFiniteInputsClampToTheRangeStart) {
  IParam p;
  p.ConfigureDouble("g", 0, -48, 48, 0.1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN maps to the range start, while infinity maps to the top of the range.
  EXPECT_EQ(p.NormalizedToValue(nan), -48.0);
  EXPECT_EQ(p.ValueToNormalized(nan), 0.0);
  EXPECT_EQ(p.ValueToNormalized(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_EQ(p.ClampToRange(nan), -48.0);
  EXPECT_EQ(p.ClampToRange(100), 48.0);
}

TEST(IParam, FormatValueTable) {
  IParam gain;
  gain.ConfigureDouble("Output Gain", 0, -48, 48, 0.1, "dB");
  IParam onOff;
  onOff.ConfigureEnum("Switch", 0, 2);
  onOff.AddValueText(0, "Off");
  onOff.AddValueText(1, "On");
  IParam mix;
  mix.ConfigureDouble("Mix", 100, 0, 100, 1, "%");
  mix.AddValueText(0, "Dry");
  mix.AddValueText(100, "");  // an empty text falls back to the number
  IParam negated;
  negated.ConfigureDouble("Neg", 0, -10, 10, 0.01);
  negated.SetNegateDisplay(true);

  struct Case {
    const IParam* param;
    double v;
    bool normalized, useTexts;
    const char* text;
  };
  // The expected texts follow these rules. Gain's 0.1 step gives one decimal, and normalized 0.75
  // shows -48 + 72 = 24. Text lookup truncates toward zero, so 1.7 finds "On" and 0.4 finds "Dry".
  // Without texts, step-1 values round with halves going up, so 2.5 gives 3 and -2.5 gives -2.
  // Out-of-range values clamp to the int limits, and NaN prints 0.
  const Case cases[] = {
      {&gain, -12.3, false, true, "-12.3"},
      {&gain, 6, false, true, "6.0"},
      {&gain, 0.75, true, true, "24.0"},
      {&onOff, 1.7, false, true, "On"},
      {&onOff, 1.7, false, false, "2"},
      {&onOff, -0.7, false, true, "Off"},  // truncation toward 0
      {&mix, 0.4, false, true, "Dry"},
      {&mix, 100, false, true, "100"},
      {&mix, 2.5, false, false, "3"},
      {&mix, -2.5, false, false, "-2"},
      {&negated, 1.5, false, true, "-1.50"},
      // Out of the int range and NaN must not reach an undefined conversion.
      {&mix, 1e300, false, true, "2147483647"},
      {&mix, -1e300, false, false, "-2147483648"},
      {&mix, std::numeric_limits<double>::quiet_NaN(), false, false, "0"},
  };
  for (const Case& c : cases) {
    char out[64];
    c.param->FormatValue(c.v, c.normalized, out, c.useTexts);
    EXPECT_STREQ(out, c.text) << c.param->GetName() << " " << c.v;
  }
}

// A display text longer than the caller's buffer is cut, never written past it.
TEST(IParam, FormatValueRespectsTheBufferSize) {
  IParam p;
  p.ConfigureDouble("p", 0, -1e30, 1e30, 0.001);
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  // A size of 8 leaves room for 7 characters plus the terminator, and buf[8] must keep its 'x'.
  p.FormatValue(-1e20, false, buf, 8, true);
  EXPECT_EQ(std::strlen(buf), 7u);
  EXPECT_EQ(buf[8], 'x');
  EXPECT_STREQ(buf, "-100000");
}

// The value field shows this text and the user may commit it unchanged; the parser reads it without the
// locale, so the text must not follow a decimal-comma locale of the host process ("12,50" reads 12).
TEST(IParam, FormatValueIgnoresADecimalCommaLocale) {
  vorn::test::ScopedDecimalCommaLocale locale;
  // The test is skipped where no decimal-comma locale can be installed.
  if (!locale.Active()) GTEST_SKIP() << locale.SkipReason();
  IParam p;
  p.ConfigureDouble("Gain", 0, -48, 30, 0.01, "dB");
  char out[32];
  p.FormatValue(12.5, false, out, true);
  EXPECT_STREQ(out, "12.50");
  p.FormatValue(-0.25, false, out, true);
  EXPECT_STREQ(out, "-0.25");
}

TEST(IParam, UnitLabelAndValueTextLookups) {
  IParam p;
  p.ConfigureDouble("dEQ Attack", 25, 0, 100, 0.1, "%");
  p.AddValueText(0, "Fast");
  p.AddValueText(100, "Slow");
  // A value shows the unit only when it has no text. 100 has one, and 0.9 truncates to 0, which
  // has "Fast".
  EXPECT_STREQ(p.GetUnitLabel(), "%");  // 25 has no text although others exist
  p.SetValue(100);
  EXPECT_STREQ(p.GetUnitLabel(), "");
  p.SetValue(0.9);  // truncates to 0
  EXPECT_STREQ(p.GetUnitLabel(), "");

  EXPECT_STREQ(p.GetValueText(100), "Slow");
  EXPECT_STREQ(p.GetValueText(50), "");
  int value = -7;
  // The index counts texts in the order they were added, so index 1 is "Slow", and the value for
  // it is written out. The bad indexes below leave the value untouched.
  EXPECT_STREQ(p.GetValueTextAt(1, &value), "Slow");
  EXPECT_EQ(value, 100);
  EXPECT_STREQ(p.GetValueTextAt(1, nullptr), "Slow");
  for (int bad : {-1, 2, 1000}) {
    value = -7;
    EXPECT_STREQ(p.GetValueTextAt(bad, &value), "") << bad;
    EXPECT_EQ(value, -7);
  }
  EXPECT_TRUE(p.FindValueForText("Fast", &value));
  EXPECT_EQ(value, 0);
  value = -7;
  EXPECT_FALSE(p.FindValueForText("fast", &value));  // case-sensitive
  EXPECT_FALSE(p.FindValueForText(nullptr, &value));
  EXPECT_EQ(value, -7);
}

TEST(IParam, TextsAreCutToTheirFields) {
  const std::string longText(100, 'n');
  IParam p;
  p.ConfigureEnum(longText.c_str(), 0, 2, longText.c_str(), longText.c_str());
  p.AddValueText(0, longText.c_str());
  // Name, label, group and value text are each cut to 31 characters.
  EXPECT_EQ(std::strlen(p.GetName()), 31u);
  EXPECT_EQ(std::strlen(p.GetLabel()), 31u);
  EXPECT_EQ(std::strlen(p.GetGroup()), 31u);
  EXPECT_EQ(std::strlen(p.GetValueText(0)), 31u);
  p.ConfigureEnum(nullptr, 0, 2, nullptr, nullptr);
  EXPECT_STREQ(p.GetName(), "");
}

TEST(IParam, CustomShapeBreakpoints) {
  IParam p;
  p.ConfigureDouble("c", 0, 0, 100, 0.01);
  // The pairs map plain to normalized with straight lines between breakpoints. For example, 0.25
  // lies halfway from 0 to 0.5, so it gives 5, and 0.75 lies halfway from 0.5 to 1.0, so it gives
  // 55.
  const ValPair points[] = {{0, 0.0}, {10, 0.5}, {100, 1.0}};
  p.SetCustomShape(points, 3);
  EXPECT_TRUE(p.HasCustomShape());
  EXPECT_DOUBLE_EQ(p.NormalizedToValue(0.25), 5.0);
  EXPECT_DOUBLE_EQ(p.NormalizedToValue(0.75), 55.0);
  EXPECT_DOUBLE_EQ(p.ValueToNormalized(55.0), 0.75);
  EXPECT_DOUBLE_EQ(p.ValueToNormalized(5.0), 0.25);
  // Two points at one position must not divide by zero.
  const ValPair samePosition[] = {{0, 0.5}, {20, 0.5}};
  p.SetCustomShape(samePosition, 2);
  EXPECT_EQ(p.NormalizedToValue(0.7), 0.0);
  const ValPair samePlain[] = {{5, 0.2}, {5, 0.8}};
  p.SetCustomShape(samePlain, 2);
  // With two points at the same plain value, the first point's normalized value, 0.2, is returned.
  EXPECT_EQ(p.ValueToNormalized(10.0), 0.2);
  p.SetCustomShape(nullptr, 0);
  EXPECT_FALSE(p.HasCustomShape());
  // With the breakpoints cleared, the plain 0..100 mapping returns, so 0.25 gives 25.
  EXPECT_DOUBLE_EQ(p.NormalizedToValue(0.25), 25.0);
}

}  // namespace
