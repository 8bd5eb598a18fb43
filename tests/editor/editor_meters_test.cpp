// The meters' arithmetic: bars over -60 .. +12 dB, peak lines from the top, one-decimal readouts
// with "-inf" at -90 dB and below, LEDs, and the smart page's gain-reduction meter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "editor/EditorMeters.h"

namespace {

// Expected values computed with Python's math module from the meter formulas:
// d = ln(10^(dB/20)) * 20/ln(10); bar = (max(d,-60)+60)/72 below +12 else 1; line = 1 - bar below
// +12 else 0; text = "%.1f" of floor(d*10+0.5)/10 when above -90, else "-inf".
struct LevelCase {
  double db;
  double bar, line;
  const char* text;
};
const LevelCase kLevels[] = {
    {-100.0, 0, 1, "-inf"},
    {-90.04, 0, 1, "-inf"},
    {-89.96, 0, 1, "-inf"},
    {-89.94, 0, 1, "-89.9"},
    {-60.5, 0, 1, "-60.5"},
    {-60.0, 0, 1, "-60.0"},
    {-30.0, 0.41666666666666669, 0.58333333333333326, "-30.0"},
    {-6.02, 0.74972222222222218, 0.25027777777777782, "-6.0"},
    {0.0, 0.83333333333333337, 0.16666666666666663, "0.0"},
    {11.99, 0.9998611111111112, 0.00013888888888879958, "12.0"},
    {12.0, 1, 0, "12.0"},
    {20.0, 1, 0, "20.0"},
};

TEST(EditorMeters, BarsLinesAndReadoutsFollowTheLevel) {
  MeterReading m;
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.db);
    const double linear = std::pow(10.0, c.db / 20.0);
    const double db = MeterDb(m, linear);
    EXPECT_NEAR(MeterBarValue(db), c.bar, 1e-9);
    EXPECT_NEAR(MeterPeakLineValue(db), c.line, 1e-9);
    char text[32];
    FormatPeakReadout(db, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(EditorMeters, SilenceAndBrokenLevelsShowTheBottomOfTheScale) {
  MeterReading m;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double linear : {0.0, -1.0, nan}) {
    SCOPED_TRACE(linear);
    const double db = MeterDb(m, linear);
    EXPECT_EQ(MeterBarValue(db), 0.0);
    EXPECT_EQ(MeterPeakLineValue(db), 1.0);
    char text[32];
    FormatPeakReadout(db, text, sizeof text);
    EXPECT_STREQ(text, "-inf");
  }
}

TEST(EditorMeters, DisplayGainAndFactorApplyBeforeTheScale) {
  MeterReading m;
  m.displayGain = 2.0;  // +6.02 dB
  EXPECT_NEAR(MeterDb(m, 0.5), 0.0, 1e-12);
  m.dbFactor = 2 * 8.685889638065037;
  EXPECT_NEAR(MeterDb(m, 1.0), 2 * 6.020599913279624, 1e-9);
}

TEST(EditorMeters, ReadoutNeverOverrunsItsBuffer) {
  char small[4] = {'x', 'x', 'x', 'x'};
  FormatPeakReadout(-12.345, small, sizeof small);
  EXPECT_STREQ(small, "-12");
  FormatPeakReadout(0.0, nullptr, 8);  // no buffer: nothing happens
}

TEST(EditorMeters, PeakLedShowsTheIndicatorOrItsInverse) {
  EXPECT_DOUBLE_EQ(PeakLedValue(0.2, 0), 0.2);
  EXPECT_DOUBLE_EQ(PeakLedValue(0.2, 1), 0.8);
  EXPECT_DOUBLE_EQ(PeakLedValue(1.0, 7), 0.0);
}

TEST(EditorMeters, GainReductionMeterIsFullAtTheLearnStrengthsRange) {
  struct Case {
    int mode;
    double grDb;
    double value;
  };
  const Case cases[] = {
      {1, -6.0, 0.5}, {1, -20.0, 1.0}, {1, 3.0, 0.0},   {1, 0.0, 0.0},   // "Normal": 12 dB
      {0, -3.0, 0.5}, {0, -6.5, 1.0},  {0, -6.0, 1.0},                   // "Soft": 6 dB
      {2, -9.0, 0.5}, {2, -18.0, 1.0}, {2, -12.0, 2.0 / 3.0},            // "Strong": 18 dB
      {7, -3.0, 0.5},                                                    // unknown strength: as "Soft"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.grDb);
    EXPECT_NEAR(AiMeterValue(c.mode, std::pow(10.0, c.grDb / 20.0)), c.value, 1e-9);
  }
  EXPECT_EQ(AiMeterValue(1, 0.0), 1.0);  // total reduction
  EXPECT_EQ(AiMeterValue(1, std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_NEAR(AiMeterValue(1, -std::pow(10.0, -6.0 / 20.0)), 0.5, 1e-9);  // the sign does not matter
}

}  // namespace
