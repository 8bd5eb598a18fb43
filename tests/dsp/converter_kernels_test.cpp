// The converter's inner loops exist twice, portable and AVX2/FMA; the stage picks one by processor,
// so the machine running the tests exercises only one through the converter. Here both run on the
// same data and must agree to rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/resampling/ConverterKernels.h"
#include "dsp/fft/PermutedComplexFft.h"

namespace {

using namespace vorn::dsp;

// A fixed seed gives both kernels the same values in [-1, 1), and gives the same values on every
// run.
std::vector<double> Random(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(rng);
  return v;
}

// This reads b at every index of a, so b must be at least as long as a.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

class ConverterKernels : public ::testing::Test {
protected:
  void SetUp() override {
    // Without AVX2/FMA the vector kernels cannot run, so there is nothing to compare.
    if (!converter::avx2::Available()) GTEST_SKIP() << "no AVX2/FMA on this processor";
  }
};

TEST_F(ConverterKernels, SpectrumProductsAndPairPassesAgree) {
  for (int L : {4, 8, 16, 64, 512}) {
    std::vector<int> at(L);
    // at[k] is twice the permuted index of the mirrored bin (L - k) % L, which is an offset into
    // interleaved real/imaginary pairs; for k = 0 it is twice the permuted index of 0.
    for (int k = 0; k < L; ++k) at[k] = 2 * FftPermutedIndex(L, (L - k) % L);
    const auto a = Random(2 * L, 1), h = Random(2 * L, 2), w = Random(2 * L, 3);

    // Both kernels work in place, so each one gets its own copy of the same input.
    auto x0 = a, x1 = a;
    converter::MultiplyPacked(x0.data(), h.data(), 2 * L);
    converter::avx2::MultiplyPacked(x1.data(), h.data(), 2 * L);
    EXPECT_LT(MaxDifference(x0, x1), 1e-14) << L;

    std::vector<int> zs(L / 2);
    // These are the mirrored offsets for a transform of half the length, built the same way as at.
    for (int k = 0; k < L / 2; ++k) zs[k] = 2 * FftPermutedIndex(L / 2, (L / 2 - k) % (L / 2));
    std::vector<double> y0(2 * L, 0.0), y1(2 * L, 0.0);
    // The portable kernels take two more arguments than the AVX2 ones (here 1 and L / 4, or 1 and
    // L / 2 for DecimatedPairs), and the results must still agree.
    converter::StuffedQuads(a.data(), zs.data(), w.data(), h.data(), h.data() + L, at.data(), L, 1, L / 4, y0.data());
    converter::avx2::StuffedQuads(a.data(), zs.data(), w.data(), h.data(), h.data() + L, at.data(), L, y1.data());
    EXPECT_LT(MaxDifference(y0, y1), 1e-14) << L;

    std::vector<double> u0(L, 0.0), u1(L, 0.0);
    converter::UnsplitScatter(a.data(), w.data(), zs.data(), L, 1, L / 4, u0.data());
    converter::avx2::UnsplitScatter(a.data(), w.data(), zs.data(), L, u1.data());
    EXPECT_LT(MaxDifference(u0, u1), 1e-14) << L;

    for (int r : {0, 1}) {
      std::vector<double> z0(L, 0.0), z1(L, 0.0);
      converter::DecimatedPairs(a.data(), at.data(), h.data(), w.data(), L, r, 1, L / 2, z0.data());
      converter::avx2::DecimatedPairs(a.data(), at.data(), h.data(), w.data(), L, r, z1.data());
      EXPECT_LT(MaxDifference(z0, z1), 1e-14) << L << " r " << r;
    }
  }
}

TEST_F(ConverterKernels, ConvolutionsAgree) {
  const auto taps = Random(64, 4), src = Random(200, 5);
  struct Case {
    int na, nb, count;
  };
  // The cases cover an empty second segment (nb = 0), odd counts (33, 7, 17) that leave a
  // remainder after any vector width, the single-output case 1/0/1, and all 64 taps in one
  // segment.
  for (const Case c : {Case{37, 0, 64}, Case{19, 18, 32}, Case{19, 18, 33}, Case{5, 4, 7}, Case{1, 0, 1},
                       Case{64, 0, 17}}) {
    std::vector<double> o0(c.count, 9.0), o1(c.count, 9.0);
    converter::Convolve(taps.data(), c.na, src.data(), taps.data() + c.na, c.nb, src.data() + 100, c.count,
                        o0.data());
    converter::avx2::Convolve(taps.data(), c.na, src.data(), taps.data() + c.na, c.nb, src.data() + 100, c.count,
                              o1.data());
    // The limit is looser than for the spectrum kernels because each output sums up to 64
    // products.
    EXPECT_LT(MaxDifference(o0, o1), 1e-13) << c.na << " " << c.nb << " " << c.count;
    // Spot check against the definition.
    double s = 0.0;
    // For output j = count - 1 the definition is sum taps[i] * src[j + i] + sum taps[na + i] *
    // src[100 + j + i]. For case {37, 0, 64} it reads src[63..99], which stays inside the first
    // 100 samples.
    for (int i = 0; i < c.na; ++i) s += taps[i] * src[c.count - 1 + i];
    for (int i = 0; i < c.nb; ++i) s += taps[c.na + i] * src[100 + c.count - 1 + i];
    EXPECT_NEAR(o1[c.count - 1], s, 1e-13);
  }
}

}  // namespace
