// The shared kernel behind the engine's transforms: the public tests run whichever build the processor
// selects (AVX2 here); these check that the generic build, which other processors run, computes the
// same transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/fft/FftCore.h"
#include "tests/dsp/FftTestSupport.h"

namespace {

namespace core = vorn::dsp::fftcore;
using namespace vorn::test;

TEST(FftCore, GenericAndAvx2KernelsAgree) {
  if (!core::avx2::Available()) GTEST_SKIP() << "no AVX2 on this processor";
  const core::Tables& t = core::GetTables();
  for (int lg = 0; lg <= core::kMaxKernelLog2; ++lg) {
    const int n = 1 << lg;
    const auto x = RandomSignal(2 * n, 40 + lg);
    for (bool inverse : {false, true}) {
      std::vector<double> generic(x), simd(x);
      if (inverse) {
        core::generic::Inverse(t, generic.data(), lg);
        core::avx2::KernelInverse(t, simd.data(), lg);
      } else {
        core::generic::Forward(t, generic.data(), lg);
        core::avx2::KernelForward(t, simd.data(), lg);
      }
      const double tol = FftTolerance(n, std::sqrt(double(n)) * 4);
      for (int i = 0; i < 2 * n; ++i)
        ASSERT_NEAR(generic[i], simd[i], tol) << n << " " << inverse << " " << i;
    }
  }
}

// Natural-order complex transforms and the packed real transforms through the generic build only
// (a copy of the tables with the AVX2 choice switched off), against FFTW.
TEST(FftCore, GenericPathMatchesFftw) {
  core::Tables generic = core::GetTables();
  generic.avx2 = false;
  for (int n = 4; n <= 4096; n *= 4) {
    const auto z = RandomComplex(n, 70 + n);
    for (int sign : {-1, 1}) {
      const auto Z = FftwComplex(z, sign);
      std::vector<double> data(2 * n);
      for (int i = 0; i < n; ++i) data[2 * i] = z[i].real(), data[2 * i + 1] = z[i].imag();
      core::NaturalFft(generic, data.data(), n, sign);
      for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(data[2 * k], Z[k].real(), FftTolerance(n, n)) << n << " " << sign << " " << k;
        ASSERT_NEAR(data[2 * k + 1], Z[k].imag(), FftTolerance(n, n)) << n << " " << sign << " " << k;
      }
    }

    const int lg = core::Log2(2 * n);  // a real transform of 2n values
    const auto x = RandomSignal(2 * n, 90 + n);
    const auto X = FftwRealForward(x);
    std::vector<double> data(x);
    core::RealForwardPacked(generic, data.data(), 2 * n, generic.TwiddlesOf(lg), 1);
    EXPECT_NEAR(data[0], X[0].real(), FftTolerance(2 * n, n));
    EXPECT_NEAR(data[1], X[n].real(), FftTolerance(2 * n, n));
    for (int k = 1; k < n; ++k) {
      ASSERT_NEAR(data[2 * k], X[k].real(), FftTolerance(2 * n, n)) << n << " " << k;
      ASSERT_NEAR(data[2 * k + 1], -X[k].imag(), FftTolerance(2 * n, n)) << n << " " << k;
    }
    core::RealInversePacked(generic, data.data(), 2 * n, generic.TwiddlesOf(lg), 1, 1.0 / n);
    for (int i = 0; i < 2 * n; ++i) ASSERT_NEAR(data[i], x[i], FftTolerance(2 * n, 1.0)) << n << " " << i;
  }
}

}  // namespace
