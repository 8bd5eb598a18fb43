// The per-bin gain step of the spectral dynamics processor: the AVX2 form gives the bits of the
// portable one, from a table of settings that reach every branch (reduction and none, strength 1 and
// not, custom threshold, bypass, a threshold of 0, silent and non-finite levels, counts that leave a
// tail of one to three bins); the magnitudes of a transform of two real signals, both or one; and the
// complex products the convolver sums, set and accumulated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/dynamics/SpectralBinKernels.h"
#include "dsp/fft/PermutedComplexFft.h"

namespace {

using vorn::dsp::SpectralBinState;
namespace bins = vorn::dsp::spectralbins;

TEST(SpectralBinKernels, VectorFormGivesThePortableBits) {
  if (!bins::Avx2Available()) GTEST_SKIP() << "no AVX2 on this processor";
  struct Setting {
    int count;
    double threshold, strength;
    bool custom, bypass;
    double mix;
  };
  const Setting settings[] = {{513, 0.01, 1.0, false, false, 1.0}, {1025, 0.003, 0.5, true, false, 0.7},
                              {258, 0.0, 2.0, false, false, 1.0},  {127, 0.02, 1.0, true, true, 0.4},
                              {3, 0.01, 1.5, false, false, 1.0},   {8194, 1e-4, 0.1, true, false, 0.0}};
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Setting& set : settings) {
    SCOPED_TRACE(testing::Message() << "count " << set.count << " strength " << set.strength);
    std::vector<double> magnitudes(set.count), tilt(set.count);
    std::vector<SpectralBinState> states(set.count);
    for (int i = 0; i < set.count; ++i) {
      magnitudes[i] = std::pow(10.0, -6.0 * u(rng)) * set.count;
      tilt[i] = 0.5 + u(rng);
      states[i] = {0.2 + 0.79 * u(rng), 0.5 + 0.49 * u(rng), u(rng) < 0.05 ? 1e-16 : u(rng), 0.001 + u(rng)};
    }
    magnitudes[0] = 0.0;
    if (set.count > 5) {
      magnitudes[2] = std::numeric_limits<double>::quiet_NaN();
      magnitudes[5] = std::numeric_limits<double>::infinity();
    }
    bins::GainStep step{};
    step.tilt = tilt.data();
    step.magnitudes = magnitudes.data();
    step.count = set.count;
    step.levelScale = 1.0 / set.count;
    step.threshold = set.threshold;
    step.customThresholdOn = set.custom;
    step.strength = set.strength;
    step.bypass = set.bypass;
    step.wet = set.mix;
    step.dry = 1.0 - set.mix;
    std::vector<SpectralBinState> portableStates = states, vectorStates = states;
    std::vector<double> portableCurve(set.count), vectorCurve(set.count);
    for (int frame = 0; frame < 3; ++frame) {
      step.states = portableStates.data();
      step.curve = portableCurve.data();
      const double portableLargest = bins::Portable(step);
      step.states = vectorStates.data();
      step.curve = vectorCurve.data();
      const double vectorLargest = bins::Avx2(step);
      EXPECT_EQ(std::memcmp(&portableLargest, &vectorLargest, sizeof(double)), 0);
      ASSERT_EQ(std::memcmp(portableStates.data(), vectorStates.data(), sizeof(SpectralBinState) * set.count), 0);
      ASSERT_EQ(std::memcmp(portableCurve.data(), vectorCurve.data(), sizeof(double) * set.count), 0);
    }
  }
}

TEST(SpectralBinKernels, VectorPairMagnitudesGiveThePortableBits) {
  if (!bins::Avx2Available()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {16, 256, 2048}) {
    // The transform's own placement of bins k and -k, over bins 0..n/2 and shorter counts with tails.
    std::vector<int> at(n / 2 + 1), mirror(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
      at[k] = vorn::dsp::FftPermutedIndex(n, k);
      mirror[k] = vorn::dsp::FftPermutedIndex(n, (n - k) & (n - 1));
    }
    std::vector<double> z(2 * n);
    for (double& v : z) v = u(rng) * std::pow(10.0, 6.0 * u(rng));
    z[2 * at[1]] = std::numeric_limits<double>::infinity();
    for (int count : {n / 2 + 1, n / 2 - 2}) {
      for (bool both : {true, false}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " count " << count << " both " << both);
        std::vector<double> portable[2], vector[2];
        for (int c = 0; c < 2; ++c) portable[c].assign(count, -1.0), vector[c].assign(count, -1.0);
        bins::PairMagnitudesPortable(z.data(), at.data(), mirror.data(), count, both ? portable[0].data() : nullptr,
                                     portable[1].data());
        bins::PairMagnitudesAvx2(z.data(), at.data(), mirror.data(), count, both ? vector[0].data() : nullptr,
                                 vector[1].data());
        for (int c = 0; c < 2; ++c)
          ASSERT_EQ(std::memcmp(portable[c].data(), vector[c].data(), sizeof(double) * count), 0) << c;
        EXPECT_EQ(portable[0][0], both ? std::fabs(z[0]) : -1.0);  // bin 0 of u: its real part
      }
    }
  }
}

TEST(SpectralBinKernels, VectorComplexProductsGiveThePortableBits) {
  if (!bins::Avx2Available()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Odd counts leave a tail for the scalar loop; the extreme values check that nothing is fused or
  // reordered (a fused multiply-add keeps the bits a separate product rounds away).
  for (int n : {1, 2, 7, 64, 1025}) {
    for (bool accumulate : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " accumulate " << accumulate);
      std::vector<double> x(2 * n), y(2 * n), start(2 * n);
      for (int k = 0; k < 2 * n; ++k) {
        x[k] = u(rng) * std::pow(10.0, 8.0 * u(rng));
        y[k] = u(rng);
        start[k] = u(rng) * 1e3;
      }
      x[0] = 1.0 + 0x1p-30, y[0] = 1.0 - 0x1p-30, x[1] = 1.0, y[1] = 1.0;
      std::vector<double> portable = start, vector = start;
      for (int round = 0; round < 3; ++round) {  // accumulation over several segments
        bins::ComplexMultiplyPortable(portable.data(), x.data(), y.data(), n, accumulate);
        bins::ComplexMultiplyAvx2(vector.data(), x.data(), y.data(), n, accumulate);
      }
      ASSERT_EQ(std::memcmp(portable.data(), vector.data(), sizeof(double) * 2 * n), 0);
      // Two roundings: (1 + e)(1 - e) rounds to 1 before 1 is taken away; a fused form would keep -e^2.
      if (!accumulate) {
        EXPECT_EQ(portable[0], 0.0);
      }
    }
  }
}

}  // namespace
