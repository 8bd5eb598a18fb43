/*
 * Checks that AmpToDb and DbToAmp invert each other on known pairs and share a -144 dB floor:
 * zero, negative, NaN and tiny amplitudes read -144 dB, while -144 dB, anything below it, and NaN
 * give amplitude zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/common/Levels.h"

namespace {

using vorn::dsp::AmpToDb;
using vorn::dsp::DbToAmp;

TEST(Levels, ConversionTable) {
  struct Case { double amp, db; };
  const Case cases[] = {{1.0, 0.0}, {0.5, -6.020599913279624}, {2.0, 6.020599913279624},
                        {1e-3, -60.0}, {10.0, 20.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(AmpToDb(c.amp), c.db, 1e-9) << c.amp;
    // The tolerance scales with the expected amplitude, so 1e-3 and 10.0 are held to the same
    // relative error.
    EXPECT_NEAR(DbToAmp(c.db), c.amp, 1e-12 * c.amp) << c.db;
  }
}

TEST(Levels, SilenceFloorOnBothSides) {
  EXPECT_EQ(AmpToDb(0.0), -144.0);
  EXPECT_EQ(AmpToDb(-1.0), -144.0);
  EXPECT_EQ(AmpToDb(std::numeric_limits<double>::quiet_NaN()), -144.0);
  EXPECT_EQ(AmpToDb(1e-9), -144.0);  // -180 dB is below the floor
  EXPECT_EQ(DbToAmp(-144.0), 0.0);
  EXPECT_EQ(DbToAmp(-200.0), 0.0);
  EXPECT_GT(DbToAmp(-143.9), 0.0);
  EXPECT_EQ(DbToAmp(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

}  // namespace
