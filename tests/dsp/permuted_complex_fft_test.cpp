/*
 * Tests an in-place complex FFT that leaves its spectrum in a permuted order. Results are checked
 * against a reference transform from the shared test support (FftwComplex, -1 forward and +1
 * backward). FftPermutedIndex(n, k) gives the buffer position that holds bin k, and
 * FftPermutationOrder gives the rule it must agree with. The tests also cover rejected sizes,
 * allocation-free transforms, and building the shared tables from two threads at once.
 */
#include <gtest/gtest.h>

#include <complex>
#include <thread>
#include <vector>

#include "dsp/fft/PermutedComplexFft.h"
#include "tests/dsp/FftTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace {

using vorn::dsp::FftDirection;
using vorn::dsp::FftPermutationOrder;
using vorn::dsp::FftPermutedIndex;
using vorn::dsp::InitPermutedFftTables;
using vorn::dsp::kPermutedFftMaxSize;
using vorn::dsp::PermutedComplexFft;
using namespace vorn::test;

// Largest magnitude in the vector, used to scale the tolerance to the size of the values being
// compared.
double MaxAbs(const std::vector<Complex>& v) {
  double m = 0.0;
  for (const auto& c : v) m = std::max(m, std::abs(c));
  return m;
}

TEST(PermutedComplexFft, KnownOrdersOfSizes4And16) {
  InitPermutedFftTables();
  // Size 4: positions 0..3 hold bins 0, 2, 3, 1.
  std::vector<Complex> x = RandomComplex(4, 4);
  const auto X = FftwComplex(x, -1);
  PermutedComplexFft(x.data(), 4, FftDirection::kForward);
  // Position p holds bin bins4[p], so the inverse lookup maps bin 2 to position 1, bin 3 to 2 and
  // bin 1 to 3.
  const int bins4[] = {0, 2, 3, 1};
  for (int p = 0; p < 4; ++p) {
    EXPECT_NEAR(std::abs(x[p] - X[bins4[p]]), 0.0, 1e-14) << p;
    EXPECT_EQ(FftPermutedIndex(4, bins4[p]), p);
  }
  const int index16[] = {0, 12, 6, 11, 3, 15, 5, 9, 1, 13, 7, 10, 2, 14, 4, 8};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(FftPermutedIndex(16, k), index16[k]) << k;
}

// Every supported size against FFTW: the forward output at FftPermutedIndex(n, k) is bin k, position p
// holds bin (n - order(p)) mod n, the inverse of a permuted spectrum is FFTW's backward transform, and
// inverse(forward(x)) = n x.
TEST(PermutedComplexFft, MatchesFftwForEverySize) {
  for (int n = 2; n <= kPermutedFftMaxSize; n *= 2) {
    const auto x = RandomComplex(n, 300 + n);
    const auto X = FftwComplex(x, -1);
    // The allowed error grows with the transform size and with the largest reference bin.
    const double tol = FftTolerance(n, MaxAbs(X));
    std::vector<Complex> data(x);
    PermutedComplexFft(data.data(), n, FftDirection::kForward);
    for (int k = 0; k < n; ++k) {
      ASSERT_LE(std::abs(data[FftPermutedIndex(n, k)] - X[k]), tol) << "n=" << n << " k=" << k;
    }
    // Samples at most about 64 positions per size; for n = 4096 the stride is 64.
    for (int p = 0; p < n; p += std::max(1, n / 64)) {
      // The final % n maps an order of 0 to bin 0 rather than to bin n.
      const int bin = static_cast<int>((n - FftPermutationOrder(p, n)) % n);
      ASSERT_LE(std::abs(data[p] - X[bin]), tol) << "n=" << n << " p=" << p;
    }

    // The inverse is unnormalised, so a round trip returns n times the input rather than the input
    // itself.
    PermutedComplexFft(data.data(), n, FftDirection::kInverse);
    for (int t = 0; t < n; ++t) {
      ASSERT_LE(std::abs(data[t] - double(n) * x[t]), FftTolerance(n, n)) << "n=" << n << " t=" << t;
    }

    // The inverse alone, on a spectrum that no forward transform made.
    const auto Y = RandomComplex(n, 900 + n);
    // Scatters bin k to its permuted position, which is the layout the inverse expects to read.
    for (int k = 0; k < n; ++k) data[FftPermutedIndex(n, k)] = Y[k];
    PermutedComplexFft(data.data(), n, FftDirection::kInverse);
    const auto y = FftwComplex(Y, +1);
    const double tolY = FftTolerance(n, MaxAbs(y));
    for (int t = 0; t < n; ++t) ASSERT_LE(std::abs(data[t] - y[t]), tolY) << "n=" << n << " t=" << t;
  }
}

TEST(PermutedComplexFft, ImpulseAndConstant) {
  for (int n : {2, 8, 16, 1024, 4096}) {
    std::vector<Complex> impulse(n, 0.0);
    impulse[0] = 1.0;
    PermutedComplexFft(impulse.data(), n, FftDirection::kForward);
    for (int p = 0; p < n; ++p) ASSERT_LE(std::abs(impulse[p] - 1.0), 1e-15) << n << " " << p;
    std::vector<Complex> constant(n, 1.0);
    PermutedComplexFft(constant.data(), n, FftDirection::kForward);
    EXPECT_LE(std::abs(constant[0] - double(n)), 1e-12 * n);
    for (int p = 1; p < n; ++p) ASSERT_LE(std::abs(constant[p]), 1e-12) << n << " " << p;
  }
}

TEST(PermutedComplexFft, UnsupportedSizesLeaveTheBufferUntouched) {
  // The buffer is twice the largest size, so a transform of any size that wrongly ran would change
  // it and fail the equality check.
  std::vector<Complex> data(2 * kPermutedFftMaxSize);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = Complex(double(i % 7), -double(i % 5));
  const auto before = data;
  // Negative sizes, zero, one, non-powers of two and sizes above the maximum must all leave the
  // buffer unchanged in both directions.
  for (int n : {-4, 0, 1, 3, 6, 12, 1000, 2 * kPermutedFftMaxSize}) {
    PermutedComplexFft(data.data(), n, FftDirection::kForward);
    PermutedComplexFft(data.data(), n, FftDirection::kInverse);
    ASSERT_EQ(data, before) << n;
  }
  // Only the absence of a crash is checked for a null buffer with a valid size.
  PermutedComplexFft(static_cast<std::complex<double>*>(nullptr), 16, FftDirection::kForward);
}

// The table against the recursive rule for every size, and out-of-range queries.
TEST(PermutedComplexFft, IndexTableFollowsTheRecursiveOrder) {
  InitPermutedFftTables();
  // Starts at n = 1, where the only position holds bin 0.
  for (int n = 1; n <= kPermutedFftMaxSize; n *= 2) {
    for (int i = 0; i < n; ++i) {
      const int bin = static_cast<int>((n - FftPermutationOrder(i, n)) % n);
      ASSERT_EQ(FftPermutedIndex(n, bin), i) << "n=" << n << " i=" << i;
    }
  }
  struct Case {
    int n, k;
  };
  // An out-of-range bin, a size that is not a supported power of two, and a negative size each
  // give -1.
  const Case bad[] = {{16, -1}, {16, 16}, {12, 0}, {0, 0}, {2 * kPermutedFftMaxSize, 0}, {-16, 3}};
  for (const auto& c : bad) EXPECT_EQ(FftPermutedIndex(c.n, c.k), -1) << c.n << " " << c.k;
}

TEST(PermutedComplexFft, TransformsAllocateNothing) {
  InitPermutedFftTables();
  auto data = RandomComplex(16384, 5);
  // The counter is opened only after the tables are built and the buffer is allocated, so only
  // transforms and index lookups are counted.
  ScopedAllocationCounter guard;
  for (int n = 2; n <= 16384; n *= 2) {
    PermutedComplexFft(data.data(), n, FftDirection::kForward);
    PermutedComplexFft(data.data(), n, FftDirection::kInverse);
    EXPECT_GE(FftPermutedIndex(n, 1), 0);
  }
  EXPECT_EQ(guard.Count(), 0u);
}

// Two plug-in instances starting at once: both build (or wait for) the process-wide tables and transform
// at once; each must see complete tables. Run under ThreadSanitizer as well.
TEST(PermutedComplexFft, TwoThreadsBuildTheTablesAtOnce) {
  const int n = 4096;
  const auto x = RandomComplex(n, 77);
  const auto X = FftwComplex(x, -1);
  std::vector<Complex> results[2] = {x, x};
  std::vector<int> indices[2];
  // Each thread writes only its own result and index vectors; the tables are the only state the
  // two threads share.
  auto run = [&](int which) {
    InitPermutedFftTables();
    PermutedComplexFft(results[which].data(), n, FftDirection::kForward);
    for (int k = 0; k < n; ++k) indices[which].push_back(FftPermutedIndex(n, k));
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  for (int which = 0; which < 2; ++which) {
    ASSERT_EQ(indices[which].size(), std::size_t(n));
    for (int k = 0; k < n; ++k) {
      ASSERT_LE(std::abs(results[which][indices[which][k]] - X[k]), FftTolerance(n, MaxAbs(X))) << k;
    }
  }
}

}  // namespace
