/*
 * Tests the interpolation table and the polyphase interpolator built on it. The table tests check
 * that each row sums to one and that row 0 is a pure delay. They also check that the quadratic
 * between rows tracks directly designed fractional-delay filters, and that those filters match a
 * stored reference. The interpolator tests feed input through RunCalls in cycled call sizes and
 * check output counts, the 12-input lag, sine time alignment, agreement across call splits,
 * in-place use, Reset and the absence of allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/AllocationCounter.h"
#include "tests/dsp/ResamplerTestSupport.h"
#include "dsp/resampling/LowPassKernel.h"
#include "dsp/resampling/PolyphaseInterpolator.h"

namespace {

using namespace vorn::dsp;
using vorn::test::kPi;
using T = InterpolationTableData;

std::vector<double> DirectRow(double fraction) {
  std::vector<double> taps(T::kTaps);
  CWindowedSincGen::FractionalDelay(12, fraction, 12.55262798, 1.51553897).MakeFractionalDelay(taps.data());
  return taps;
}

TEST(InterpolationTable, RowsAndTheirInterpolation) {
  const auto& table = InterpolationTable();
  for (int i = 0; i < T::kFinishedRows; ++i) {
    double sum = 0.0;
    // The c0 terms of a finished row are its filter at the step itself, so their sum is its DC
    // gain, which must be one.
    for (int t = 0; t < T::kTaps; ++t) sum += table.c[i][t][0];
    ASSERT_NEAR(sum, 1.0, 1e-14) << i;
  }
  // Row 0 corresponds to a fraction of 1 and must put all its weight on tap 11, a pure delay.
  for (int t = 0; t < T::kTaps; ++t) EXPECT_NEAR(table.c[0][t][0], t == 11 ? 1.0 : 0.0, 1e-15) << t;
  // Between steps, c0 + c1 f + c2 f^2 follows the filter for the fraction 1 - (i + f) / 673.
  double worst = 0.0;
  // Only every seventh step is sampled to keep the test short; worst keeps the largest deviation
  // over all sampled steps, fractions and taps.
  for (int i = 0; i < T::kSteps; i += 7) {
    for (double f : {0.0, 0.25, 0.5, 0.8}) {
      const auto direct = DirectRow(1.0 - (i + f) / T::kSteps);
      for (int t = 0; t < T::kTaps; ++t) {
        const double v = table.c[i][t][0] + table.c[i][t][1] * f + table.c[i][t][2] * f * f;
        worst = std::max(worst, std::abs(v - direct[t]));
      }
    }
  }
  EXPECT_LT(worst, 1e-8);
}

TEST(InterpolationTable, FractionalDelayRowsMatchScipy) {
  const auto ref = vorn::test::LoadLowPassReference();
  ASSERT_FALSE(ref.fractionalDelays.empty());
  for (const auto& [fraction, taps] : ref.fractionalDelays) {
    ASSERT_EQ(taps.size(), static_cast<size_t>(T::kTaps));
    const auto ours = DirectRow(fraction);
    for (int t = 0; t < T::kTaps; ++t) EXPECT_NEAR(ours[t], taps[t], 2e-7) << fraction << " tap " << t;
  }
}

// Runs the interpolator over input with calls of the given sizes (cycled), collecting all outputs.
std::vector<double> RunCalls(CPolyphaseInterpolator& ip, const std::vector<double>& input, const std::vector<int>& calls,
                        std::vector<int>* counts = nullptr) {
  std::vector<double> out;
  // Room for four outputs per input plus slack; the ratios used here give at most 1.5 outputs per
  // input.
  std::vector<double> buffer(input.size() * 4 + 16);
  size_t pos = 0;
  for (size_t c = 0; pos < input.size(); ++c) {
    // The last call is shortened to the input that remains, so no input is read past its end.
    const int n = std::min<int>(calls[c % calls.size()], static_cast<int>(input.size() - pos));
    const int got = ip.Process(input.data() + pos, buffer.data(), n);
    if (counts) counts->push_back(got);
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    pos += n;
  }
  return out;
}

TEST(PolyphaseInterpolator, EqualRatesDelayByTwelveInCountOnly) {
  CPolyphaseInterpolator ip(1.0, 1.0, 0.0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> in(3000);
  for (double& v : in) v = dist(rng);
  const auto out = RunCalls(ip, in, {1, 7, 700, 64});
  // With equal rates the lag shows only as 12 missing outputs at the end, while output k still
  // equals input k.
  ASSERT_EQ(out.size(), in.size() - 12);
  for (size_t k = 0; k < out.size(); ++k) ASSERT_NEAR(out[k], in[k], 1e-13) << k;
}

TEST(PolyphaseInterpolator, FewInputsGiveNoOutputYet) {
  CPolyphaseInterpolator ip(3.0, 2.0, 0.0);
  double in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, out[16];
  // Twelve inputs are not enough to fill the taps for any output.
  EXPECT_EQ(ip.Process(in, out, 12), 0);
  EXPECT_EQ(ip.Process(in, out, 1), 1);  // the 13th input completes the first output's taps
  // Output 0 lies at input time 0, whose value is 1.
  EXPECT_NEAR(out[0], 1.0, 1e-13);
}

// Output k is the input at time k * S / D; long calls (beyond the ring's 501 free places) return.
TEST(PolyphaseInterpolator, SinesLandOnTheirTimes) {
  struct Case { double s, d; };
  const Case cases[] = {{3, 2}, {2, 3}, {3, 1}, {1, 1.5}, {44100, 48000}};
  for (const Case& c : cases) {
    CPolyphaseInterpolator ip(c.s, c.d, 0.0);
    const double w = 0.4 * kPi * 0.97, phi = 0.3;  // 0.4 of the input's Nyquist frequency
    const int n = 20000;
    std::vector<double> in(n);
    for (int i = 0; i < n; ++i) in[i] = std::sin(w * i + phi);
    const auto out = RunCalls(ip, in, {700, 3, 1200, 129});
    // For example, at 3/2 the expectation is (20000 - 12) * 2 / 3 ≈ 13325.3 outputs, checked to
    // within one.
    const double expected = (n - 12) * c.d / c.s;
    EXPECT_NEAR(static_cast<double>(out.size()), expected, 1.0) << c.s << "/" << c.d;
    // Outputs before input time 12 reach back into the silence before the first input.
    double err = 0.0;
    // At 3/2 the comparison starts at output ceil(12 * 2 / 3) = 8.
    for (size_t k = static_cast<size_t>(std::ceil(12 * c.d / c.s)); k < out.size(); ++k) err = std::max(err, std::abs(out[k] - std::sin(w * k * c.s / c.d + phi)));
    EXPECT_LT(vorn::test::Db(err), -120.0) << c.s << "/" << c.d;
  }
}

TEST(PolyphaseInterpolator, CallSplitsInPlaceAndResetAgree) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> in(6000);
  for (double& v : in) v = dist(rng);
  CPolyphaseInterpolator a(3.0, 2.0, 0.0), b(3.0, 2.0, 0.0);
  const auto whole = RunCalls(a, in, {6000});
  // The split sizes include 1 and calls longer than the ring's free places, so both paths must
  // give the same bits as one 6000-input call.
  const auto split = RunCalls(b, in, {1, 513, 37, 1000, 2});
  ASSERT_EQ(whole.size(), split.size());
  for (size_t k = 0; k < whole.size(); ++k) ASSERT_NEAR(whole[k], split[k], 1e-12) << k;

  // In place (the destination rate is lower) and after Reset: the same outputs again.
  b.Reset();
  std::vector<double> buf(in);
  size_t produced = 0, pos = 0;
  for (int n : {800, 800, 4400}) {
    // Output is written at produced and input is read at pos; because 3 to 2 yields fewer outputs
    // than inputs, the write never passes unread input, which ASSERT_LE confirms.
    const int got = b.Process(buf.data() + pos, buf.data() + produced, n);
    produced += got;
    pos += n;
    ASSERT_LE(produced, pos);
  }
  // The three calls cover all 6000 inputs, so the count must equal the whole run's.
  ASSERT_EQ(produced, whole.size());
  for (size_t k = 0; k < produced; ++k) ASSERT_NEAR(buf[k], whole[k], 1e-12) << k;
}

TEST(PolyphaseInterpolator, ProcessDoesNotAllocate) {
  CPolyphaseInterpolator ip(2.0, 3.0, 0.0);
  std::vector<double> in(2000, 0.25), out(4000);
  // The counter covers both Process and Reset.
  vorn::test::ScopedAllocationCounter guard;
  ip.Process(in.data(), out.data(), 2000);
  ip.Reset();
  EXPECT_EQ(guard.Count(), 0u);
}

}  // namespace
