#pragma once
// Shared pieces of the transform tests: seeded zero-mean random signals and FFTW as the oracle.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace vorn::test {

using Complex = std::complex<double>;

inline std::vector<double> RandomSignal(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(count);
  for (auto& x : v) x = dist(rng);
  return v;
}

inline std::vector<Complex> RandomComplex(std::size_t count, std::uint32_t seed) {
  const auto re = RandomSignal(2 * count, seed);
  std::vector<Complex> v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = Complex(re[2 * i], re[2 * i + 1]);
  return v;
}

// X[k] = sum x[t] e^(sign 2 pi i k t / n), natural order, unscaled.
inline std::vector<Complex> FftwComplex(const std::vector<Complex>& x, int sign) {
  const int n = static_cast<int>(x.size());
  std::vector<Complex> in(x), out(x.size());
  fftw_plan p = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(in.data()),
                                 reinterpret_cast<fftw_complex*>(out.data()),
                                 sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  return out;
}

// Half spectrum X[0..n/2] of a real signal, X[k] = sum x[t] e^(-2 pi i k t / n).
inline std::vector<Complex> FftwRealForward(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> in(x);
  std::vector<Complex> out(n / 2 + 1);
  fftw_plan p =
      fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  return out;
}

inline double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// Error bound for a transform of size n whose outputs are of magnitude scale.
inline double FftTolerance(int n, double scale) {
  return 1e-14 * std::log2(std::max(n, 2)) * std::max(scale, 1.0);
}

}  // namespace vorn::test
