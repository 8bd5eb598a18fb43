// The transforms' process-wide tables are built size by size as set-ups ask for them: a set-up builds
// its own sizes and no more, requests from several threads at once build each size once, and
// transforms over tables built in steps agree with FFTW. The checks on what is built need a process
// in which nothing has asked yet, as CTest gives every case; run after other cases in one process,
// the test is skipped.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dsp/analysis/CSpectrumAnalyzer.h"
#include "dsp/fft/FftCore.h"
#include "dsp/fft/PermutedComplexFft.h"
#include "tests/dsp/FftTestSupport.h"

namespace {

namespace core = vorn::dsp::fftcore;
using namespace vorn::test;

TEST(FftTablesOnDemand, SetUpsBuildTheirSizesOnlyAndTheTransformsAgreeWithFftw) {
  if (core::BuiltTableLog2() != 0) GTEST_SKIP() << "tables built earlier in this process";
  vorn::dsp::InitPermutedFftTables(1024);
  EXPECT_EQ(core::BuiltTableLog2(), 10);
  vorn::dsp::InitPermutedFftTables(600);  // a size between powers counts as the next one, already there
  EXPECT_EQ(core::BuiltTableLog2(), 10);
  // The display analyser of 4096 bins transforms 8192 reals.
  vorn::dsp::CSpectrumAnalyzer analyser;
  analyser.Configure(48000.0, 4096, 0);
  EXPECT_EQ(core::BuiltTableLog2(), 13);

  std::vector<std::thread> threads;
  for (int lg : {5, 15, 11, 14, 15}) threads.emplace_back([lg] { core::GetTables(lg); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(core::BuiltTableLog2(), 15);

  // Built in four steps (10, 13, then 14 and 15 from the threads): every size up to 2^15.
  for (int n = 16; n <= 32768; n *= 2)
    for (int k = 0; k < n; k += 7)
      ASSERT_EQ(static_cast<unsigned>((n - vorn::dsp::FftPermutationOrder(vorn::dsp::FftPermutedIndex(n, k), n)) % n),
                static_cast<unsigned>(k))
          << n << " " << k;
  for (int n = 2; n <= 32768; n *= 2) {
    const auto z = RandomComplex(n, 300 + n);
    for (int sign : {-1, 1}) {
      const auto Z = FftwComplex(z, sign);
      std::vector<double> data(2 * n);
      for (int i = 0; i < n; ++i) data[2 * i] = z[i].real(), data[2 * i + 1] = z[i].imag();
      core::NaturalFft(core::GetTables(core::Log2(n)), data.data(), n, sign);
      for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(data[2 * k], Z[k].real(), FftTolerance(n, n)) << n << " " << sign << " " << k;
        ASSERT_NEAR(data[2 * k + 1], Z[k].imag(), FftTolerance(n, n)) << n << " " << sign << " " << k;
      }
    }
  }
  EXPECT_EQ(core::BuiltTableLog2(), 15);  // nothing asked for more
}

}  // namespace
