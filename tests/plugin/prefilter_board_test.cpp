// The pre-filter board's tables, summed response and edit arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plugin/PreFilterBoard.h"
#include "plugin/PreFilterType.h"
#include "tests/support/AllocationCounter.h"

namespace {

using namespace prefilter;
using vorn::dsp::CEqBandFilter;
using vorn::dsp::EqFilterType;

TEST(PreFilterBoard, TypeTable) {
  const int cases[][2] = {{0, 0}, {1, 1}, {8, 8}, {9, 16}, {10, 9}, {13, 12}, {16, 15}, {17, 0}, {-1, 0}, {1000, 0}};
  for (const auto& c : cases) EXPECT_EQ(int(::MapPreFilterType(c[0])), c[1]) << c[0];
  // Every type lands in exactly one drag group or in neither (band-pass, notch).
  for (int t = 0; t <= 16; ++t) EXPECT_FALSE(TypeHasGain(t) && TypeIsCut(t)) << t;
  for (int t : {7, 8, 15}) EXPECT_FALSE(TypeHasGain(t) || TypeIsCut(t)) << t;
  for (int t : {6, 12, 13, 14, 16, 1, 2, 10, 11}) EXPECT_FALSE(TypeTakesQWheel(t)) << t;
  EXPECT_EQ(ListenDesignForType(13), vorn::dsp::kEqALowCut);
  EXPECT_EQ(ListenDesignForType(3), vorn::dsp::kEqAHighCut);
  EXPECT_EQ(ListenDesignForType(0), vorn::dsp::kEqABandPass);
}

struct Board {
  CEqBandFilter bank[kBandCount];
  MirrorInt active[kBandCount];
  MirrorInt solo[kBandCount];
  MirrorInt source[kBandCount];
  BandSwitches Switches() const { return {active, solo, source}; }
};

TEST(PreFilterBoard, SummedResponseCountsActiveSoloAndRoutedBands) {
  std::mt19937 rng(3105);
  const double rate = 2 * 48000.0;
  static Board board;  // the kit designs are large; keep them off the test's stack
  for (int trial = 0; trial < 40; ++trial) {
    for (int b = 0; b < kBandCount; ++b) {
      const EqFilterType type = ::MapPreFilterType(int(rng() % 17));
      board.bank[b].Design(type, 50.0 * std::pow(400.0, (rng() % 1000) / 1000.0), -20.0 + (rng() % 400) / 10.0,
                           0.3 + (rng() % 100) / 20.0, int(rng() % 4), rate, true);
      board.active[b] = int(rng() % 3 != 0);
      board.solo[b] = trial % 2 == 0 ? 0 : int(rng() % 4 == 0);
      board.source[b] = int(rng() % 3);
    }
    bool anySolo = false;
    for (int b = 0; b < kBandCount; ++b) anySolo |= board.solo[b] != 0;
    for (int key = 0; key < 3; ++key)
      for (double f : {20.0, 100.0, 1000.0, 9000.0, 20000.0}) {
        double want = 0.0;
        for (int b = 0; b < kBandCount; ++b) {
          if (!board.active[b] || (anySolo && !board.solo[b])) continue;
          if (board.source[b] != 0 && board.source[b] != key) continue;
          want += board.bank[b].GetResponseDb(f, rate);
        }
        EXPECT_NEAR(SummedResponseDb(board.bank, board.Switches(), f, rate, key, -1), want, 1e-9)
            << "trial " << trial << " key " << key << " f " << f;
      }
  }
  // A single band ignores its switches; bands outside the board give 0 dB.
  board.active[4] = 0;
  board.bank[4].Design(vorn::dsp::kEqAPeak, 1000.0, 6.0, 1.0, 0, rate, true);
  EXPECT_NEAR(SummedResponseDb(board.bank, board.Switches(), 1000.0, rate, 1, 4), 6.0, 0.05);
  EXPECT_EQ(SummedResponseDb(board.bank, board.Switches(), 1000.0, rate, 1, 12), 0.0);
  EXPECT_EQ(SummedResponseDb(board.bank, board.Switches(), 1000.0, rate, 1, -2), 0.0);
  for (int b = 0; b < kBandCount; ++b) board.active[b] = 0;
  vorn::test::ScopedAllocationCounter guard;
  EXPECT_EQ(SummedResponseDb(board.bank, board.Switches(), 1000.0, rate, 0, -1), 0.0);
  EXPECT_EQ(guard.Count(), 0u);
}

TEST(PreFilterBoard, EditArithmetic) {
  EXPECT_DOUBLE_EQ(SnapToDecimals(2.004, 2), 2.0);
  EXPECT_DOUBLE_EQ(SnapToDecimals(2.006, 2), 2.01);
  EXPECT_DOUBLE_EQ(SnapToDecimals(0.70049, 3), 0.7);
  // Steps: one per gesture whatever the count, held at both ends.
  const int steps[][5] = {{16, 0, 16, 1, 16}, {16, 0, 16, 5, 16}, {15, 0, 16, 3, 16}, {0, 0, 15, -1, 0},
                          {4, 0, 15, -7, 3},  {2, 0, 2, 1, 2},    {1, 0, 2, 0, 1}};
  for (const auto& s : steps) EXPECT_EQ(StepEnumValue(s[0], s[1], s[2], s[3]), s[4]);
  // The Q wheel moves the normalised value, lower for positive counts, and stays within 0..1.
  EXPECT_DOUBLE_EQ(WheelNormalisedQ(0.5, 1, false), 0.49);
  EXPECT_DOUBLE_EQ(WheelNormalisedQ(0.5, -1, true), 0.501);
  EXPECT_EQ(WheelNormalisedQ(0.005, 3, false), 0.0);
  EXPECT_EQ(WheelNormalisedQ(0.995, -40, false), 1.0);
  // The cut-type drag moves Q in dB: 6 dB down halves it (about), and Q at zero stays at zero.
  EXPECT_NEAR(DragQByDb(0.7, 6.020599913279624), 0.35, 1e-12);
  EXPECT_NEAR(DragQByDb(0.7, -20.0), 7.0, 1e-12);
  EXPECT_EQ(DragQByDb(0.0, 10.0), 0.0);  // at the -144 dB floor, a downward drag stays silent
}

}  // namespace
