#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

#include "platform/filterkit/Butterworth.h"
#include "platform/filterkit/FilterDesign.h"

namespace {

using Dsp::complex_t;
using LowPass = Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<16>, 1, Dsp::DirectFormII>;
using HighPass = Dsp::FilterDesign<Dsp::Butterworth::Design::HighPass<16>, 1, Dsp::DirectFormII>;
using LowShelf = Dsp::FilterDesign<Dsp::Butterworth::Design::LowShelf<16>, 1, Dsp::DirectFormII>;
using HighShelf = Dsp::FilterDesign<Dsp::Butterworth::Design::HighShelf<16>, 1, Dsp::DirectFormII>;

double Db(complex_t h) { return 20.0 * std::log10(std::abs(h)); }

// The response of an impulse response at a frequency (cycles per sample), by a direct DFT sum.
complex_t Dft(const std::vector<double>& h, double f) {
  complex_t sum(0.0, 0.0);
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -2.0 * M_PI * f * double(n));
  return sum;
}

template <class Filter>
std::vector<double> Impulse(Filter& filter, int length) {
  filter.reset();
  std::vector<double> h(length);
  for (int i = 0; i < length; ++i) h[i] = filter.processSample(i == 0 ? 1.0 : 0.0);
  return h;
}

// The poles of a stage, as the roots of z^2 + a1 z + a2 (or z + a1 for a first-order stage).
std::vector<complex_t> StagePoles(const Dsp::BiquadStage& s) {
  if (s.a2 == 0.0) return {complex_t(-s.a1, 0.0)};
  const complex_t d = std::sqrt(complex_t(s.a1 * s.a1 - 4.0 * s.a2, 0.0));
  return {(-s.a1 + d) / 2.0, (-s.a1 - d) / 2.0};
}

TEST(FilterKitLayout, KeepsWithinCapacityAndSinglePoleLast) {
  Dsp::Layout<3> layout;
  layout.addPoleZeroConjugatePairs(complex_t(0.5, 0.5), Dsp::infinity());
  layout.add(complex_t(-0.2, 0.0), complex_t(1.0, 0.0));
  EXPECT_EQ(layout.getNumPoles(), 3);
  // Full, and a single pole closes the layout: both further adds are ignored.
  layout.add(complex_t(0.1, 0.0), complex_t(1.0, 0.0));
  layout.addPoleZeroConjugatePairs(complex_t(0.1, 0.1), complex_t(1.0, 0.0));
  EXPECT_EQ(layout.getNumPoles(), 3);
  EXPECT_EQ(layout.getNumPairs(), 2);
  EXPECT_TRUE(layout[1].isSinglePole());
  EXPECT_EQ(layout[0].poles.second, std::conj(layout[0].poles.first));

  Dsp::Layout<4> full;
  for (int i = 0; i < 3; ++i) full.addPoleZeroConjugatePairs(complex_t(0.1 * i, 0.2), complex_t(1, 0));
  EXPECT_EQ(full.getNumPoles(), 4);
}

TEST(FilterKitDesign, OrderFromParameterArrayIsClamped) {
  struct Case { double value; int order; };
  const Case cases[] = {{1.0, 1}, {4.9, 4}, {16.0, 16}, {17.0, 16}, {1e300, 16}, {0.0, 1}, {-3.0, 1}, {NAN, 1}};
  for (const auto& c : cases) EXPECT_EQ(Dsp::Butterworth::OrderFromParam(c.value, 16), c.order) << c.value;

  LowPass lp;
  const double p[] = {48000.0, 99.0, 1000.0};
  lp.setParams(p);
  EXPECT_EQ(lp.getNumStages(), 8);
  EXPECT_EQ(lp.getParams()[1], 99.0);  // the copy keeps the array as given
}

// Butterworth magnitude: |H|^2 = 1 / (1 + (W/Wc)^2n) with W the pre-warped frequency.
TEST(FilterKitButterworth, LowAndHighPassFollowTheButterworthMagnitude) {
  for (int order : {1, 2, 5, 16}) {
    for (double fc : {30.0, 1000.0, 15000.0}) {
      const double fs = 44100.0;
      LowPass lp;
      HighPass hp;
      const double p[] = {fs, double(order), fc};
      lp.setParams(p);
      hp.setParams(p);
      EXPECT_EQ(lp.getNumStages(), (order + 1) / 2);
      for (double f : {5.0, fc / 2, fc, fc * 1.5, 20000.0}) {
        const double r = std::tan(M_PI * f / fs) / std::tan(M_PI * fc / fs);
        const double lpDb = -10.0 * std::log10(1.0 + std::pow(r, 2 * order));
        const double hpDb = -10.0 * std::log10(1.0 + std::pow(r, -2 * order));
        EXPECT_NEAR(Db(lp.response(f / fs)), lpDb, 1e-8) << order << " " << fc << " " << f;
        EXPECT_NEAR(Db(hp.response(f / fs)), hpDb, 1e-8) << order << " " << fc << " " << f;
      }
      // Every pole strictly inside the unit circle.
      for (int i = 0; i < lp.getNumStages(); ++i)
        for (const auto& pole : StagePoles(lp.stages()[i])) EXPECT_LT(std::abs(pole), 1.0);
    }
  }
}

// The shelf prototype: DC gain G, high-frequency gain 1, half the dB gain at the corner, n poles;
// a cut is the exact inverse of the same boost.
TEST(FilterKitButterworth, ShelvesHaveTheirEndGainsAndHalfGainAtTheCorner) {
  const double fs = 48000.0, fc = 2000.0;
  for (int order : {1, 2, 3, 8, 16}) {
    for (double g : {-48.0, -6.0, 0.0, 12.0, 30.0}) {
      LowShelf ls;
      HighShelf hs;
      const double p[] = {fs, double(order), fc, g};
      ls.setParams(p);
      hs.setParams(p);
      EXPECT_EQ(ls.getNumStages(), (order + 1) / 2);
      EXPECT_NEAR(Db(ls.response(0.0)), g, 1e-9) << order << " " << g;
      EXPECT_NEAR(Db(ls.response(0.5)), 0.0, 1e-9);
      EXPECT_NEAR(Db(ls.response(fc / fs)), g / 2, 1e-9);
      EXPECT_NEAR(Db(hs.response(0.0)), 0.0, 1e-9);
      EXPECT_NEAR(Db(hs.response(0.5)), g, 1e-9);
      EXPECT_NEAR(Db(hs.response(fc / fs)), g / 2, 1e-9);

      LowShelf inverse;
      const double q[] = {fs, double(order), fc, -g};
      inverse.setParams(q);
      for (double f : {100.0, 1500.0, 2500.0, 9000.0})
        EXPECT_NEAR(Db(ls.response(f / fs)) + Db(inverse.response(f / fs)), 0.0, 1e-9);
    }
  }
  // Steeper with the order: one octave above the corner the 16th order is nearly flat already.
  LowShelf s1, s16;
  const double p1[] = {fs, 1.0, fc, 12.0}, p16[] = {fs, 16.0, fc, 12.0};
  s1.setParams(p1);
  s16.setParams(p16);
  EXPECT_GT(Db(s1.response(2 * fc / fs)), 1.0);
  EXPECT_LT(Db(s16.response(2 * fc / fs)), 0.01);
}

TEST(FilterKitCascade, ProcessingMatchesTheResponseAndBlocksMatchSamples) {
  HighShelf hs;
  const double p[] = {44100.0, 5.0, 3000.0, -9.0};
  hs.setParams(p);
  const std::vector<double> h = Impulse(hs, 4096);
  for (double f : {0.001, 0.05, 0.068, 0.2, 0.45}) {
    const complex_t measured = Dft(h, f), expected = hs.response(f);
    EXPECT_LT(std::abs(measured - expected), 1e-9 * std::abs(expected)) << f;
  }

  // A two-channel design run in blocks equals the one-sample path, per channel.
  Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<16>, 2, Dsp::DirectFormII> stereo;
  LowPass mono;
  const double q[] = {96000.0, 7.0, 500.0};
  stereo.setParams(q);
  mono.setParams(q);
  std::vector<double> left(300), right(300), ref(300);
  for (int i = 0; i < 300; ++i) {
    left[i] = std::sin(0.1 * i) + (i % 7 == 0 ? 0.5 : -0.1);
    right[i] = -left[i];
    ref[i] = mono.processSample(left[i]);
  }
  double* channels[] = {left.data(), right.data()};
  stereo.process(100, channels);
  double* later[] = {left.data() + 100, right.data() + 100};
  stereo.process(200, later);
  for (int i = 0; i < 300; ++i) {
    EXPECT_DOUBLE_EQ(left[i], ref[i]) << i;
    EXPECT_NEAR(right[i], -ref[i], 1e-12 + 1e-12 * std::abs(ref[i])) << i;
  }
}

TEST(FilterKitCascade, RedesignKeepsStatesAndResetClearsThem) {
  LowPass lp;
  const double p[] = {48000.0, 4.0, 1000.0};
  lp.setParams(p);
  for (int i = 0; i < 1000; ++i) lp.processSample(1.0);  // settled at DC gain 1
  const double p2[] = {48000.0, 4.0, 1100.0};
  lp.setParams(p2);
  EXPECT_NEAR(lp.processSample(1.0), 1.0, 1e-3);  // no jump through a redesign
  lp.reset();
  EXPECT_NEAR(lp.processSample(0.0), 0.0, 1e-20);
  EXPECT_EQ(lp.state()[0].v2, 0.0);
}

// In silence after a signal, a decaying recursion must never pass through the denormal range
// (where x86 arithmetic costs about a hundred times more), not even on its way to zero.
TEST(FilterKitCascade, SilenceLeavesNoDenormalState) {
  for (double fc : {10.0, 3000.0, 20000.0}) {
    HighPass hp;
    LowPass lp;
    const double p[] = {44100.0, 5.0, fc};
    hp.setParams(p);
    lp.setParams(p);
    hp.processSample(1.0);
    lp.processSample(1.0);
    int denormals = 0;
    for (int i = 0; i < 200000; ++i) {
      hp.processSample(0.0);
      lp.processSample(0.0);
      for (int s = 0; s < hp.getNumStages(); ++s)
        for (double v : {hp.state()[s].v1, hp.state()[s].v2, lp.state()[s].v1, lp.state()[s].v2})
          denormals += (v != 0.0 && std::fabs(v) < DBL_MIN);
    }
    EXPECT_EQ(denormals, 0) << fc;
    const double y = hp.processSample(0.0) + lp.processSample(0.0);
    EXPECT_TRUE(std::isfinite(y) && std::fabs(y) < 1e-12) << y;
  }
}

}  // namespace
