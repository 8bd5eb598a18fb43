#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/ResamplerTestSupport.h"
#include "dsp/resampling/LowPassKernel.h"
#include "dsp/resampling/LowPassKernelCache.h"

namespace {

using namespace vorn::dsp;
using vorn::test::LoadLowPassReference;
using vorn::test::ResponseDb;

TEST(LowPassKernel, DesignTableAt76Db) {
  struct Row { double transition, exponent, lengthFactor; int h, n, fft, latency; };
  const Row rows[] = {{3.0, 0.0621665, 405.09, 202, 405, 1024, 714},
                      {8.0, 0.0621665, 151.91, 75, 151, 512, 331},
                      {34.0, 0.0643939, 36.85, 18, 37, 128, 82},
                      {45.0, 0.0643939, 27.84, 13, 27, 64, 45}};
  for (const Row& r : rows) {
    const LowPassDesign d = DesignLowPass(0.5, r.transition, 76.12);
    EXPECT_NEAR(d.windowExponent, r.exponent, 5e-8) << r.transition;
    EXPECT_NEAR(d.lengthFactor, r.lengthFactor, 0.005) << r.transition;
    EXPECT_EQ(d.halfLength, r.h) << r.transition;
    EXPECT_EQ(d.length, r.n) << r.transition;
    EXPECT_EQ(d.fftSize, r.fft) << r.transition;
    EXPECT_EQ(d.halfLength + d.fftSize / 2, r.latency) << r.transition;
  }
}

TEST(LowPassKernel, BesselI0AgainstScipy) {
  const auto ref = LoadLowPassReference();
  ASSERT_FALSE(ref.i0.empty());
  for (const auto& [x, v] : ref.i0) EXPECT_NEAR(BesselI0(x) / v, 1.0, 1e-6) << x;  // the polynomials are good to about 5e-7
  EXPECT_NEAR(BesselI0(125.0) / 6.91355057666251e+52, 1.0, 1e-14);
  EXPECT_EQ(BesselI0(-2.0), BesselI0(2.0));
}

// The same design written in Python with exact I0 and direct sines: catches a mistyped coefficient,
// a wrong branch or a drifting sine recurrence.
TEST(LowPassKernel, TapsMatchScipyReference) {
  const auto ref = LoadLowPassReference();
  ASSERT_EQ(ref.kernels.size(), 6u);
  for (const auto& k : ref.kernels) {
    const LowPassDesign d = DesignLowPass(k.cutoff, k.transition, k.attenuation);
    ASSERT_EQ(d.length, k.length);
    ASSERT_EQ(d.fftSize, k.fftSize);
    EXPECT_NEAR(d.lengthFactor, k.lengthFactor, 1e-9 * k.lengthFactor);
    std::vector<double> taps(d.length);
    MakeScaledLowPassTaps(d, taps.data());
    double peak = 0.0;
    for (double t : k.taps) peak = std::max(peak, std::abs(t));
    for (int i = 0; i < d.length; ++i) ASSERT_NEAR(taps[i], k.taps[i], 1e-6 * peak) << k.transition << " tap " << i;
    double sum = 0.0;
    for (double t : taps) sum += t;
    EXPECT_NEAR(sum, 2.0 / d.fftSize, 1e-15);
  }
}

// Stop band from the cutoff up (the transition lies below it) and pass band up to cutoff - T.
TEST(LowPassKernel, StopBandAndRipple) {
  const auto ref = LoadLowPassReference();
  ASSERT_FALSE(ref.kernels.empty());
  for (const auto& k : ref.kernels) {
    const LowPassDesign d = DesignLowPass(k.cutoff, k.transition, k.attenuation);
    std::vector<double> taps(d.length);
    MakeScaledLowPassTaps(d, taps.data());
    for (double& t : taps) t *= d.fftSize / 2.0;
    double stop = -1000.0, passMax = -1000.0, passMin = 1000.0;
    const int points = 16384;
    for (int i = 0; i <= points; ++i) {
      const double f = static_cast<double>(i) / points;
      const double db = ResponseDb(taps, f);
      if (f >= k.cutoff) stop = std::max(stop, db);
      if (f <= k.cutoff - k.transition / 100.0) passMax = std::max(passMax, db), passMin = std::min(passMin, db);
    }
    const double ripple = std::max(std::abs(passMax), std::abs(passMin));
    EXPECT_LE(stop, -76.1) << k.cutoff << " " << k.transition;
    EXPECT_NEAR(stop, k.stopBandDb, 0.05) << k.cutoff << " " << k.transition;
    EXPECT_LE(ripple, 0.002) << k.cutoff << " " << k.transition;
  }
}

TEST(LowPassKernel, HalvingTheCutoffDoublesTheLength) {
  for (double t : {3.0, 8.0, 34.0}) {
    const LowPassDesign a = DesignLowPass(0.5, t, 76.12);
    const LowPassDesign b = DesignLowPass(0.25, t, 76.12);
    EXPECT_DOUBLE_EQ(b.halfLengthReal, 2.0 * a.halfLengthReal) << t;
    EXPECT_DOUBLE_EQ(b.lengthFactor, a.lengthFactor) << t;
  }
}

// Keys outside the fitted range (and nonsense keys) still give finite, bounded kernels.
TEST(LowPassKernel, OutOfRangeKeysGiveFiniteKernels) {
  const double nan = std::nan("");
  const double attenuations[] = {0.0, 20.0, 45.0, 76.12, 120.0, 200.0, 400.0, nan};
  const double transitions[] = {0.0, 0.5, 3.0, 15.0, 34.0, 90.0, 150.0, nan};
  for (double a : attenuations) {
    for (double t : transitions) {
      const LowPassDesign d = DesignLowPass(0.5, t, a);
      ASSERT_GE(d.halfLength, 1) << a << " " << t;
      ASSERT_LE(d.fftSize, 1 << 20) << a << " " << t;
      std::vector<double> taps(d.length);
      MakeScaledLowPassTaps(d, taps.data());
      for (double v : taps) ASSERT_TRUE(std::isfinite(v)) << a << " " << t;
    }
  }
}

// The stored spectrum is the forward transform of the scaled taps: its DC term is the taps' sum.
TEST(LowPassKernel, SpectrumCarriesTheScaledTaps) {
  CLowPassKernelCache cache;
  for (double t : {3.0, 8.0, 34.0, 45.0}) {
    CLowPassKernel* k = cache.Get(0.5, t, 76.12, KernelPhase::kLinear);
    const int F = k->FftSize();
    ASSERT_EQ(static_cast<int>(k->spectrum.size()), F);
    EXPECT_NEAR(k->spectrum[0], 2.0 / F, 1e-15) << t;
    // Bin F/4 is at half of Nyquist, the cutoff: the kernel is 6 dB or more down there.
    const double re = k->spectrum[F / 2], im = k->spectrum[F / 2 + 1];
    EXPECT_LT(std::hypot(re, im) * F / 2, 0.5) << t;
    EXPECT_NEAR(k->spectrum[1] * F / 2, 0.0, 1e-4) << t;  // Nyquist is deep in the stop band
    cache.Release(k);
  }
}

}  // namespace
