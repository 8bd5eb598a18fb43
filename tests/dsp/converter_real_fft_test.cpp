/*
 * Checks ConverterRealFft against FFTW in its packed real layout, over every power-of-two size
 * from 4 to 65536 and in both directions. Each call gets a work array of ConverterFftWorkLength(n)
 * ints and a table of n / 2 doubles, which the transform fills on first use. work[0] then records
 * the size the tables serve, and later calls of that size or smaller reuse them. The tests also
 * cover the sign of the sine terms, the unnormalised inverse, sizes it refuses without writing
 * anything, and the work length formula.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/fft/ConverterRealFft.h"
#include "tests/dsp/FftTestSupport.h"

namespace {

using vorn::dsp::ConverterFftWorkLength;
using vorn::dsp::ConverterRealFft;
using vorn::dsp::FftDirection;
using namespace vorn::test;

struct Plan {
  // Both arrays start at zero, so the first transform through a fresh Plan has to build its
  // tables.
  explicit Plan(int n) : work(ConverterFftWorkLength(n), 0), table(n / 2, 0.0) {}
  std::vector<int> work;
  std::vector<double> table;
};

// data[0] = Re X0, data[1] = Re X[n/2], data[2k] = Re Xk, data[2k+1] = -Im Xk (the sine sum is positive).
std::vector<double> PackedFromFftw(const std::vector<double>& x) {
  // For n = 8 the packed result is [Re X0, Re X4, Re X1, -Im X1, Re X2, -Im X2, Re X3, -Im X3]; X0
  // and X[n/2] are real for real input, so they share the first pair.
  const int n = static_cast<int>(x.size());
  const auto X = FftwRealForward(x);
  std::vector<double> packed(n);
  packed[0] = X[0].real();
  packed[1] = X[n / 2].real();
  for (int k = 1; k < n / 2; ++k) {
    packed[2 * k] = X[k].real();
    packed[2 * k + 1] = -X[k].imag();
  }
  return packed;
}

TEST(ConverterRealFft, MatchesFftwAndRoundTripsForEverySize) {
  for (int n = 4; n <= 65536; n *= 2) {
    const auto x = RandomSignal(n, 1000 + n);
    Plan plan(n);
    std::vector<double> data(x);
    ConverterRealFft(n, FftDirection::kForward, data.data(), plan.work.data(), plan.table.data());
    const auto expected = PackedFromFftw(x);
    // The tolerance grows with n and with the largest expected value, since rounding error
    // accumulates over log n stages of sums.
    const double tol = FftTolerance(n, MaxAbs(expected));
    for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], expected[i], tol) << "n=" << n << " i=" << i;

    // The inverse is not normalised: forward then inverse returns (n / 2) times the input, so for
    // n = 4 every sample comes back doubled.
    ConverterRealFft(n, FftDirection::kInverse, data.data(), plan.work.data(), plan.table.data());
    const double back = FftTolerance(n, n / 2.0);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(data[i], (n / 2) * x[i], back) << "n=" << n << " i=" << i;
  }
}

TEST(ConverterRealFft, ImpulseAndAlternatingSign) {
  for (int n : {4, 8, 64, 1024}) {
    Plan plan(n);
    std::vector<double> impulse(n, 0.0);
    impulse[0] = 1.0;
    ConverterRealFft(n, FftDirection::kForward, impulse.data(), plan.work.data(), plan.table.data());
    for (int k = 0; k < n / 2; ++k) {
      // An impulse has a flat spectrum: every real part is 1 and every sine sum is 0. Slot 1 holds
      // Re X[n/2], which is also 1, so k = 0 expects 1 in both of its slots.
      EXPECT_NEAR(impulse[2 * k], 1.0, 1e-15) << n << " " << k;
      EXPECT_NEAR(impulse[2 * k + 1], k == 0 ? 1.0 : 0.0, 1e-15) << n << " " << k;
    }
    std::vector<double> alternating(n);
    for (int j = 0; j < n; ++j) alternating[j] = (j % 2) ? -1.0 : 1.0;
    ConverterRealFft(n, FftDirection::kForward, alternating.data(), plan.work.data(), plan.table.data());
    // An alternating signal puts all its energy at Nyquist, where X[n/2] = n, and that value is
    // stored in slot 1.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(alternating[i], i == 1 ? n : 0.0, 1e-12) << n << " " << i;
  }
}

// A sine at bin 3 lands on the positive sine sum of bin 3 only.
TEST(ConverterRealFft, SineSumHasPositiveSign) {
  const int n = 64;
  Plan plan(n);
  std::vector<double> data(n);
  for (int j = 0; j < n; ++j) data[j] = std::sin(2.0 * M_PI * 3 * j / n);
  ConverterRealFft(n, FftDirection::kForward, data.data(), plan.work.data(), plan.table.data());
  // The sum over j of sin^2(2 pi 3 j / 64) is 32, and it lands in slot 2 * 3 + 1 = 7 with a
  // positive sign.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(data[i], i == 7 ? n / 2.0 : 0.0, 1e-12) << i;
}

TEST(ConverterRealFft, PlanTablesAreBuiltOnceAndServeSmallerSizes) {
  // A fresh plan gets its tables on the first call; a second call reads them and gives the same bits.
  const int n = 512;
  Plan plan(n);
  const auto x = RandomSignal(n, 7);
  std::vector<double> first(x), second(x);
  ConverterRealFft(n, FftDirection::kForward, first.data(), plan.work.data(), plan.table.data());
  // After building tables for 512, work[0] holds 512 / 4 = 128.
  EXPECT_EQ(plan.work[0], n / 4);
  const std::vector<double> builtTable = plan.table;
  ConverterRealFft(n, FftDirection::kForward, second.data(), plan.work.data(), plan.table.data());
  EXPECT_EQ(first, second);
  EXPECT_EQ(plan.table, builtTable);

  // The same tables transform every smaller size correctly without being rebuilt.
  for (int m = 4; m < n; m *= 2) {
    const auto y = RandomSignal(m, 70 + m);
    std::vector<double> data(y);
    ConverterRealFft(m, FftDirection::kForward, data.data(), plan.work.data(), plan.table.data());
    // work[0] keeps 128 for every smaller m, so the tables are not rebuilt.
    EXPECT_EQ(plan.work[0], n / 4);
    const auto expected = PackedFromFftw(y);
    for (int i = 0; i < m; ++i) ASSERT_NEAR(data[i], expected[i], FftTolerance(m, m)) << m << " " << i;
  }

  // A larger size than the tables were built for rebuilds them.
  const int big = 2048;
  // The table must have room for 2048 / 2 entries before the larger transform rebuilds it.
  plan.table.resize(big / 2);
  const auto z = RandomSignal(big, 9);
  std::vector<double> data(z);
  ConverterRealFft(big, FftDirection::kForward, data.data(), plan.work.data(), plan.table.data());
  // The rebuild records 2048 / 4 = 512.
  EXPECT_EQ(plan.work[0], big / 4);
  const auto expected = PackedFromFftw(z);
  for (int i = 0; i < big; ++i) ASSERT_NEAR(data[i], expected[i], FftTolerance(big, big)) << i;
}

TEST(ConverterRealFft, UnsupportedCallsLeaveEverythingUntouched) {
  struct Case {
    int n;
    FftDirection direction;
  };
  // Zero, a negative size, 2 (below the smallest size) and the non-powers of two 3, 6 and 12 are
  // all refused, in either direction.
  const Case cases[] = {{0, FftDirection::kForward},  {2, FftDirection::kForward},
                        {3, FftDirection::kForward},  {6, FftDirection::kInverse},
                        {12, FftDirection::kForward}, {-8, FftDirection::kForward}};
  for (const auto& c : cases) {
    // Each array gets its own fill value, so a write to any one of them shows up as a mismatch.
    std::vector<double> data(32, 0.25);
    std::vector<int> work(8, 0);
    std::vector<double> table(16, -3.0);
    ConverterRealFft(c.n, c.direction, data.data(), work.data(), table.data());
    EXPECT_EQ(data, std::vector<double>(32, 0.25)) << c.n;
    EXPECT_EQ(work, std::vector<int>(8, 0)) << c.n;
    EXPECT_EQ(table, std::vector<double>(16, -3.0)) << c.n;
  }
}

TEST(ConverterRealFft, WorkLengthCoversTheBitReversalArea) {
  EXPECT_EQ(ConverterFftWorkLength(4), 4);        // 2 + ceil(sqrt(2))
  EXPECT_EQ(ConverterFftWorkLength(128), 10);     // 2 + 8
  EXPECT_EQ(ConverterFftWorkLength(256), 14);     // 2 + ceil(sqrt(128)) = 2 + 12
  EXPECT_EQ(ConverterFftWorkLength(65536), 184);  // 2 + ceil(181.02)
}

}  // namespace
