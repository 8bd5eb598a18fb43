/*
 * Tests the in-place analysis FFTs against FFTW references from the test support. The complex
 * transform is checked bin by bin against FFTW's +1-exponent transform and then round-tripped. The
 * real transform is checked against the conjugate of FFTW's real forward transform, using a packed
 * layout of n+2 doubles, and against closed-form spectra. The last two tests cover sizes that must
 * be refused and leave the data alone, and a run that must not allocate. Forward checks scale
 * FftTolerance by the spectrum's peak magnitude; inverse checks scale it by 1.0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/fft/AnalysisFft.h"
#include "dsp/fft/PermutedComplexFft.h"
#include "tests/dsp/FftTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace {

using vorn::dsp::AnalysisComplexFft;
using vorn::dsp::AnalysisRealFft;
using vorn::dsp::FftDirection;
using namespace vorn::test;

// The analysers' convention is e^(+2 pi i jk/n): FFTW's backward transform; sizes run past the
// reordering tables into the generic path.
TEST(AnalysisComplexFft, MatchesFftwBackwardAndInverts) {
  // Sizes are powers of two from 1 to 131072. The seed 500 + n gives each size its own signal.
  for (int n = 1; n <= 131072; n *= 2) {
    const auto x = RandomComplex(n, 500 + n);
    const auto X = FftwComplex(x, +1);
    // The transform works in place on interleaved pairs: the real part at 2i, the imaginary part
    // at 2i+1.
    std::vector<double> data(2 * n);
    for (int i = 0; i < n; ++i) data[2 * i] = x[i].real(), data[2 * i + 1] = x[i].imag();
    AnalysisComplexFft(data.data(), n, FftDirection::kForward);
    double peak = 0.0;
    // The tolerance scales with the largest bin magnitude, since the absolute rounding error grows
    // with the size of the values.
    for (const auto& c : X) peak = std::max(peak, std::abs(c));
    for (int k = 0; k < n; ++k) {
      ASSERT_NEAR(data[2 * k], X[k].real(), FftTolerance(n, peak)) << "n=" << n << " k=" << k;
      ASSERT_NEAR(data[2 * k + 1], X[k].imag(), FftTolerance(n, peak)) << "n=" << n << " k=" << k;
    }
    // The result is compared with x directly, so the inverse must include the 1/n scaling itself.
    AnalysisComplexFft(data.data(), n, FftDirection::kInverse);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(data[2 * i], x[i].real(), FftTolerance(n, 1.0)) << "n=" << n << " i=" << i;
      ASSERT_NEAR(data[2 * i + 1], x[i].imag(), FftTolerance(n, 1.0)) << "n=" << n << " i=" << i;
    }
  }
}

// Bins 0..n/2 equal conj(FFTW r2c); the imaginary parts of DC and Nyquist are 0; the inverse is exact
// and clears the two extra entries.
TEST(AnalysisRealFft, MatchesConjugateOfFftwAndInvertsExactly) {
  // Real sizes start at 4, because n = 2 is refused as in the untouched-data test, and run to
  // 262144.
  for (int n = 4; n <= 262144; n *= 2) {
    const auto x = RandomSignal(n, 600 + n);
    const auto X = FftwRealForward(x);
    // The two extra slots hold the Nyquist bin. Prefilling every slot with 123.0 shows the forward
    // pass writes all n+2 entries rather than relying on zeroed input.
    std::vector<double> data(n + 2, 123.0);
    std::copy(x.begin(), x.end(), data.begin());
    AnalysisRealFft(data.data(), n, FftDirection::kForward);
    double peak = 0.0;
    for (const auto& c : X) peak = std::max(peak, std::abs(c));
    for (int k = 0; k <= n / 2; ++k) {
      ASSERT_NEAR(data[2 * k], X[k].real(), FftTolerance(n, peak)) << "n=" << n << " k=" << k;
      // The sign is flipped because the analysers use e^(+...) while FFTW's r2c uses e^(-...), so
      // every bin is the conjugate.
      ASSERT_NEAR(data[2 * k + 1], -X[k].imag(), FftTolerance(n, peak)) << "n=" << n << " k=" << k;
    }
    // data[1] holds the DC imaginary part and data[n+1] the Nyquist imaginary part. Both must be
    // exactly zero, not just near it.
    EXPECT_EQ(data[1], 0.0);
    EXPECT_EQ(data[n + 1], 0.0);
    data[1] = 55.0;  // not read by the inverse
    // The inverse reads bins 0..n/2 and writes the n time samples back from data[0].
    AnalysisRealFft(data.data(), n, FftDirection::kInverse);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], x[i], FftTolerance(n, 1.0)) << "n=" << n << " i=" << i;
    EXPECT_EQ(data[n], 0.0);
    EXPECT_EQ(data[n + 1], 0.0);
  }
}

// An impulse gives every bin 1+0i. A constant of ones gives n at DC only. cos(2 pi 3 j / n) gives
// n/2 in the real part of bin 3, which is data[6].
TEST(AnalysisRealFft, ImpulseConstantAndCosine) {
  for (int n : {4, 16, 1024}) {
    std::vector<double> impulse(n + 2, 0.0);
    impulse[0] = 1.0;
    AnalysisRealFft(impulse.data(), n, FftDirection::kForward);
    for (int k = 0; k <= n / 2; ++k) {
      EXPECT_NEAR(impulse[2 * k], 1.0, 1e-15) << n << " " << k;
      EXPECT_NEAR(impulse[2 * k + 1], 0.0, 1e-15) << n << " " << k;
    }
    std::vector<double> constant(n + 2, 1.0);
    // Only the n samples are ones. The two trailing slots are zeroed so the check over all n+2
    // entries can expect 0 there.
    constant[n] = constant[n + 1] = 0.0;
    AnalysisRealFft(constant.data(), n, FftDirection::kForward);
    for (int i = 0; i < n + 2; ++i) EXPECT_NEAR(constant[i], i == 0 ? n : 0.0, 1e-12) << n << " " << i;
    // With n = 4, bin 3 lies past n/2 = 2, so the cosine case needs n of at least 8.
    if (n < 8) continue;
    std::vector<double> cosine(n + 2, 0.0);
    for (int j = 0; j < n; ++j) cosine[j] = std::cos(2.0 * M_PI * 3 * j / n);
    AnalysisRealFft(cosine.data(), n, FftDirection::kForward);
    for (int i = 0; i < n + 2; ++i) EXPECT_NEAR(cosine[i], i == 6 ? n / 2.0 : 0.0, 1e-12) << n << " " << i;
  }
}

// Negative, zero and non-power-of-two sizes for both transforms, and real size 2, must all be
// no-ops.
TEST(AnalysisFft, UnsupportedCallsLeaveDataUntouched) {
  std::vector<double> data(64, 0.5);
  for (int n : {-2, 0, 3, 6, 12}) {
    AnalysisComplexFft(data.data(), n, FftDirection::kForward);
    AnalysisRealFft(data.data(), n, FftDirection::kForward);
  }
  AnalysisRealFft(data.data(), 2, FftDirection::kForward);
  EXPECT_EQ(data, std::vector<double>(64, 0.5));
}

TEST(AnalysisFft, TransformsAllocateNothing) {
  // Table setup runs before the counter is armed, so only the transforms themselves are measured.
  vorn::dsp::InitPermutedFftTables();
  // One buffer of 32768 + 2 doubles serves every call. The complex call at n/2 points spans the
  // same n doubles.
  auto data = RandomSignal(32768 + 2, 3);
  ScopedAllocationCounter guard;
  for (int n : {8192, 32768}) {
    AnalysisRealFft(data.data(), n, FftDirection::kForward);
    AnalysisRealFft(data.data(), n, FftDirection::kInverse);
    AnalysisComplexFft(data.data(), n / 2, FftDirection::kForward);
  }
  EXPECT_EQ(guard.Count(), 0u);
}

}  // namespace
