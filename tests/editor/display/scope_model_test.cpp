// The display's coordinate model against values computed independently in Python
// (data/make_scope_reference.py): ranges and grid steps by zoom, the pixel mappings, node heights,
// note names, the piano table, the colour gradient and the analysers' smoothing coefficient.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ScopeFixture.h"
#include "editor/display/ScopeCoordinates.h"
#include "editor/display/ScopeTables.h"

namespace {
#include "data/scope_reference.inc"

// For every zoom in the reference table, the four level limits match to 1e-12, and the grid's
// minor, major and label steps match exactly.
TEST(ScopeModel, LevelRangesAndGridStepsFollowTheZoom) {
  for (const LevelRangeRef& r : kLevelRangeRefs) {
    SCOPED_TRACE(r.z);
    const ScopeLevelRanges got = ComputeLevelRanges(r.z);
    EXPECT_NEAR(got.eqLo, r.eqLo, 1e-12);
    EXPECT_NEAR(got.eqHi, r.eqHi, 1e-12);
    EXPECT_NEAR(got.specLo, r.specLo, 1e-12);
    EXPECT_NEAR(got.specHi, r.specHi, 1e-12);
    const ScopeGridSteps steps = GridStepsForScale(r.z);
    EXPECT_EQ(steps.minor, r.minor);
    EXPECT_EQ(steps.major, r.major);
    EXPECT_EQ(steps.label, r.label);
  }
}

TEST(ScopeModel, DefaultViewOfTheEditor) {
  // The limits are compared exactly, so the top edge must be 30000 itself, not a value a rounding
  // error away.
  const ScopeFrequencyRange f = ComputeVisibleFrequencyRange(10.0, 30000.0, 0.81, 1.0);
  EXPECT_EQ(f.lo, kRefFLo);
  EXPECT_EQ(f.hi, kRefFHi);  // sits exactly on 30000: the sum is taken as written
  EXPECT_EQ(f.hi, 30000.0);

  // A default fixture covers 40 Hz to 30 kHz, EQ levels from -30.24 to 21.6 dB and analyser levels
  // from -102.24 to -50.4 dB, in a plot 671 pixels wide and 334 high.
  ScopeFixture fx;
  const ScopeAxes& a = fx.scope->Axes();
  EXPECT_EQ(a.fLo, 40.0);
  EXPECT_EQ(a.fHi, 30000.0);
  EXPECT_NEAR(a.eqLo, -30.24, 1e-12);
  EXPECT_NEAR(a.eqHi, 21.6, 1e-12);
  EXPECT_NEAR(a.specLo, -102.24, 1e-12);
  EXPECT_NEAR(a.specHi, -50.4, 1e-12);
  EXPECT_EQ(fx.scope->PlotRect(), IRECT(101, 90, 772, 424));
  // Each zone is a 32-pixel strip along its edge of the plot, and the strips overlap in the
  // corners.
  EXPECT_EQ(fx.scope->BottomZone(), IRECT(101, 392, 772, 424));
  EXPECT_EQ(fx.scope->LeftZone(), IRECT(101, 90, 133, 424));
  EXPECT_EQ(fx.scope->RightZone(), IRECT(740, 90, 772, 424));
  // Per-pixel steps divide each span by the plot's size: 51.84 dB over 334 rows, and
  // log10(30000/40) decades over 671 columns.
  EXPECT_DOUBLE_EQ(fx.scope->DbPerPixel(), (21.6 + 30.24) / 334);
  EXPECT_DOUBLE_EQ(fx.scope->DecadesPerPixel(), std::log10(750.0) / 671);
}

TEST(ScopeModel, PixelMappingsMatchTheReferenceAndRoundTrip) {
  // Bare axes with the default plot rect, independent of any control.
  ScopeAxes a;
  a.L = 101, a.T = 90, a.R = 772, a.B = 424;
  a.fLo = kRefFLo, a.fHi = kRefFHi;
  for (const XRef& r : kXRefs) {
    SCOPED_TRACE(r.hz);
    EXPECT_EQ(a.XTrunc(r.hz), r.xTrunc);
    EXPECT_EQ(a.XRound(r.hz), r.xRound);
    // f(x(f)) lies within one pixel's frequency step of f.
    const double back = a.FreqAtX(a.XTrunc(r.hz));
    EXPECT_LE(back, r.hz * (1.0 + 1e-12));
    EXPECT_GT(back * std::pow(10.0, a.Decades() / a.W()), r.hz);
  }
  for (const YRef& r : kYRefs) {
    SCOPED_TRACE(r.db);
    const ScopeLevelRanges l = ComputeLevelRanges(r.z);
    a.eqLo = l.eqLo, a.eqHi = l.eqHi;
    // Each level is mapped under the EQ range of its own zoom.
    EXPECT_EQ(a.YEq(r.db), r.y);
  }
  // dB(y) maps back onto its row, or one row below where the level lands a rounding error short of
  // the row's boundary (the mapping truncates).
  int exact = 0;
  // Walks every row from the top edge to the bottom edge, inclusive.
  for (int y = a.T; y <= a.B; ++y) {
    const int back = a.YEq(a.DbAtY(y));
    EXPECT_TRUE(back == y || back == y + 1) << y;
    exact += back == y;
  }
  // More than half the rows must map back exactly, so the one-row slip stays the exception.
  EXPECT_GT(exact, (a.B - a.T) / 2);
}

TEST(ScopeModel, HostileValuesNeverReachAnIntConversion) {
  // Only the plot rect is set; the frequency range and levels keep the values ScopeAxes starts
  // with.
  ScopeAxes a;
  a.L = 101, a.T = 90, a.R = 772, a.B = 424;
  // Zero and negative frequencies have no logarithm, and an infinite one has no finite logarithm;
  // each must still give an int beyond the matching plot edge.
  EXPECT_LT(a.XTrunc(0.0), a.L);  // 0 Hz bin: far left, then clipped by the drawing
  EXPECT_LT(a.XRound(0.0), a.L);
  EXPECT_LT(a.XTrunc(-5.0), a.L);
  EXPECT_GT(a.XTrunc(HUGE_VAL), a.R);
  EXPECT_EQ(a.YEq(NAN), a.B);  // NaN levels land on the floor
  EXPECT_GT(a.YEq(-HUGE_VAL), a.B);
  EXPECT_LT(a.YEq(HUGE_VAL), a.T);
  // Silence and NaN both read as the -360 dB floor. A negative magnitude reads as its absolute
  // value, so -0.5 gives 20·log10(0.5), about -6.02 dB.
  EXPECT_EQ(MagnitudeToDb(0.0), -360.0);
  EXPECT_EQ(MagnitudeToDb(NAN), -360.0);
  EXPECT_NEAR(MagnitudeToDb(-0.5), -6.0206, 1e-4);
}

TEST(ScopeModel, NodeHeightsByFilterType) {
  struct Case {
    int type;
    double gain, q, expected;
  } cases[] = {
      {kScopeALowCut, 5.0, 0.7, 0.0},       {kScopeDLowCut, 5.0, 1.4, 6.0206},   {kScopeAHighCut, 5.0, 0.0, -360.0},
      {kScopeDHighCut, 0.0, -1.4, 6.0206},  {kScopeGain, 6.0, 0.1, 6.0},         {kScopeGain, 6.0, 20.0, 6.0},
      {kScopeAPeak, -12.5, 3.0, -12.5},     {kScopeDTiltShelf, 3.0, 1.0, 3.0},   {kScopeAFlatTilt, -4.0, 1.0, -4.0},
      {kScopeABandPass, 12.0, 2.0, 0.0},    {kScopeANotch, -12.0, 2.0, 0.0},     {kScopeDBandPass, 9.0, 0.5, 0.0},
      {17, 9.0, 0.5, 0.0},                  {-1, 9.0, 0.5, 0.0},
  };
  // Cut filters sit at 20·log10(|Q| / 0.7): Q 0.7 gives 0 dB, Q ±1.4 about 6.02 dB, and Q 0 the
  // -360 dB floor. Gain, peak, shelf and tilt types sit at their gain. Band pass and notch types
  // sit at 0 dB, as do the type values outside the table, 17 and -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_NEAR(NodeHeightDb(c.type, c.gain, c.q), c.expected, 1e-4);
  }

  // And where the nodes land: a low cut with Q 0.7 on the 0 dB row, a Gain band at +6 dB.
  ScopeFixture fx;
  fx.board.type[0] = kScopeDLowCut;
  fx.board.type[1] = kScopeGain;
  fx.board.gain[1] = 6.0;
  fx.board.freq[1] = 1000.0;
  fx.board.type[2] = kScopeALowCut;
  fx.board.q[2] = 0.0;
  fx.scope->UpdateNodePositions();
  const ScopeAxes& a = fx.scope->Axes();
  EXPECT_EQ(fx.scope->NodeY(0), a.YEq(0.0));
  EXPECT_EQ(fx.scope->NodeY(1), a.YEq(6.0));
  EXPECT_EQ(fx.scope->NodeX(1), a.XTrunc(1000.0));
  // Q 0 puts band 2 at -360 dB, below the bottom edge rather than clamped onto it.
  EXPECT_GT(fx.scope->NodeY(2), a.B);  // -360 dB: off the plot
  // The node square reaches 7 pixels each way from the centre, and the hover square 28.
  EXPECT_EQ(fx.scope->NodeRect(1), IRECT(a.XTrunc(1000.0) - 7, a.YEq(6.0) - 7, a.XTrunc(1000.0) + 7, a.YEq(6.0) + 7));
  EXPECT_EQ(fx.scope->HoverRect(1),
            IRECT(a.XTrunc(1000.0) - 28, a.YEq(6.0) - 28, a.XTrunc(1000.0) + 28, a.YEq(6.0) + 28));
}

TEST(ScopeModel, RescaleTo200PercentScalesInsetAndRadiusButNotTheZones) {
  // At scale 2 the plot is inset 16 pixels left and right and 10 top and bottom, and the node
  // radius is 14. The three zones stay 32 pixels, as at the default scale.
  ScopeFixture fx(2.0);
  const IRECT plot = fx.scope->PlotRect();
  const IRECT& rect = fx.scope->GetRECT();
  EXPECT_EQ(rect, IRECT(186, 170, 1560, 858));
  EXPECT_EQ(plot, IRECT(rect.L + 16, rect.T + 10, rect.R - 16, rect.B - 10));
  EXPECT_EQ(fx.scope->Metrics().nodeRadius, 14);
  EXPECT_EQ(fx.scope->RightZone().W(), 32);
  EXPECT_EQ(fx.scope->BottomZone().H(), 32);
  EXPECT_EQ(fx.scope->NodeRect(0).W(), 28);
  EXPECT_EQ(fx.scope->Metrics().labelFontSize, 24);
  EXPECT_EQ(fx.scope->Metrics().frameShadeLines, 64);
}

TEST(ScopeModel, NoteNamesMatchAnIndependentSemitoneCount) {
  // Each reference frequency must give the same name, cents text and octave as the independent
  // count.
  for (const NoteRef& r : kNoteRefs) {
    SCOPED_TRACE(r.hz);
    const NoteName n = NoteNameForFrequency(r.hz);
    EXPECT_STREQ(n.name, r.name);
    EXPECT_STREQ(n.cents, r.cents);
    EXPECT_EQ(n.octave, r.octave);
  }
  const NoteName a4 = NoteNameForFrequency(440.0);
  // A natural note carries a space where a sharp would go, so "A 4", "A#4" and "C 4" are all three
  // characters; cents come signed after a leading space.
  EXPECT_STREQ(a4.name, "A 4");
  EXPECT_STREQ(a4.cents, " +0C");
  EXPECT_STREQ(NoteNameForFrequency(466.16).name, "A#4");
  EXPECT_STREQ(NoteNameForFrequency(261.63).name, "C 4");
  // NaN has no note and gives "---".
  EXPECT_STREQ(NoteNameForFrequency(NAN).name, "---");
}

TEST(ScopeModel, PianoTableFollowsTheKeyFormula) {
  // Set 0 is the piano overlay, one label per key, 108 in all.
  const BandLabelSet& piano = ScopeOverlaySets().at(0);
  ASSERT_EQ(piano.labels.size(), std::size(kPianoRefs));
  ASSERT_EQ(piano.labels.size(), 108u);
  for (size_t i = 0; i < piano.labels.size(); ++i) {
    const BandLabel& k = piano.labels[i];
    const PianoRef& r = kPianoRefs[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(k.name, r.name);
    EXPECT_NEAR(k.lowHz, r.low, 1e-9);
    EXPECT_NEAR(k.highHz, r.high, 1e-9);
    EXPECT_NEAR(k.keyDrawLowHz, r.drawLow, 1e-9);
    EXPECT_NEAR(k.keyDrawHighHz, r.drawHigh, 1e-9);
    // A key is black exactly when its name contains a sharp.
    EXPECT_EQ(k.blackKey, std::strchr(r.name, '#') != nullptr);
  }
  // The documented examples, within a cent of a hertz.
  EXPECT_EQ(piano.labels[0].name, "C0");
  EXPECT_NEAR(piano.labels[0].lowHz, 15.88, 0.011);
  EXPECT_NEAR(piano.labels[0].highHz, 16.83, 0.011);
  EXPECT_EQ(piano.labels[7].name, "C#0/Db0");
  EXPECT_EQ(piano.labels[107].name, "A#8/Bb8");
  EXPECT_NEAR(piano.labels[107].keyDrawLowHz, 7011.02, 0.011);
  EXPECT_NEAR(piano.labels[107].keyDrawHighHz, 7740.79, 0.011);
  // There are fourteen overlay sets in all, the fourth named Octaves.
  EXPECT_EQ(ScopeOverlaySets().size(), 14u);
  EXPECT_EQ(ScopeOverlaySets()[3].name, "Octaves");
}

TEST(ScopeModel, GradientEndsAndSteps) {
  // At and below 10 Hz, including 0 and NaN, the colour holds at the first stop; from 22 kHz up it
  // holds at the last stop.
  EXPECT_EQ(FrequencyGradientColor(10.0), IColor(255, 231, 33, 75));
  EXPECT_EQ(FrequencyGradientColor(5.0), IColor(255, 231, 33, 75));
  EXPECT_EQ(FrequencyGradientColor(0.0), IColor(255, 231, 33, 75));
  EXPECT_EQ(FrequencyGradientColor(NAN), IColor(255, 231, 33, 75));
  EXPECT_EQ(FrequencyGradientColor(22000.0), IColor(255, 135, 45, 138));
  EXPECT_EQ(FrequencyGradientColor(40000.0), IColor(255, 135, 45, 138));
  // Part of the way between the first two stops, components truncated.
  EXPECT_EQ(FrequencyGradientColor(10.0 * std::pow(2200.0, 0.37 / 7.0)), IColor(255, 234, 61, 65));
}

TEST(ScopeModel, AnalyserSmoothingCoefficient) {
  for (const SmoothingRef& r : kSmoothingRefs) {
    SCOPED_TRACE(r.seconds);
    // Checks each reference smoothing time, rate and bin count to 1e-15, always with 4 as the last
    // argument.
    EXPECT_NEAR(ScopeSmoothingCoefficient(r.seconds, r.rate, r.bins, 4), r.coefficient, 1e-15);
  }
}

}  // namespace
