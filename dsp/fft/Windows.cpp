#include "dsp/fft/Windows.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace vorn::dsp {
namespace {

// I0 by its power series sum ((x/2)^m / m!)^2, summed until a term falls below 1e-21 of the sum.
double BesselI0(double x) {
  const double half = 0.5 * x;
  double term = 1.0, sum = 1.0;
  for (int m = 1; m < 500; ++m) {
    const double f = half / m;
    term *= f * f;
    sum += term;
    if (term < 1e-21 * sum) break;
  }
  return sum;
}

// The cosine-sum shapes, a0 - a1 cos(x) + a2 cos(2x) - ... with the coefficients given positive;
// terms = 0 marks the shapes computed otherwise.
struct CosineSum {
  int terms;
  double a[7];
};

// clang-format off
constexpr CosineSum kCosineShapes[14] = {
    {2, {0.53836, 0.46164}},                                                          // 0 Hamming
    {3, {0.42, 0.5, 0.08}},                                                           // 1 Blackman
    {}, {}, {}, {},                                                                   // 2..5 Kaiser
    {},                                                                               // 6 rectangle
    {2, {0.5, 0.5}},                                                                  // 7 Hann
    {},                                                                               // 8 triangle
    {4, {0.358750287312166, 0.4882901074726, 0.141279712970519, 0.011679892244715}},  // 9 4-term B-H
    {5, {1.0, 1.93, 1.29, 0.388, 0.028}},                                             // 10 flat top
    {},                                                                               // 11 Hann squared
    {},                                                                               // 12 sinc
    {7, {0.2712203605850388, 0.4334446123274422, 0.2180041228929303, 0.06578534329560609,
         0.01076186730534183, 0.0007700127105808265, 0.00001368088305992921}},       // 13 7-term B-H
};
// clang-format on

double Evaluate(const CosineSum& c, double x) {
  double w = 0.0, sign = 1.0;
  for (int k = 0; k < c.terms; ++k, sign = -sign) w += sign * c.a[k] * std::cos(k * x);
  return w;
}

constexpr double kKaiserBeta[] = {4.0, 5.0, 6.0, 8.0};

}  // namespace

std::vector<double> MakeWindow(int count, WindowShape shape, bool normalise) {
  if (count <= 0) return {};
  // A one-point window has no period to divide by: its single value is 1, normalised or not.
  if (count == 1) return {1.0};
  std::vector<double> w(count);
  const double period = count - 1;
  const double c = 2.0 * M_PI / period;
  // Any value outside the list gives Hamming.
  const int s = static_cast<int>(shape) >= 0 && static_cast<int>(shape) < 14 ? static_cast<int>(shape) : 0;
  for (int i = 0; i < count; ++i) {
    const double x = c * i;
    double v;
    if (kCosineShapes[s].terms > 0) {
      v = Evaluate(kCosineShapes[s], x);
    } else if (s >= 2 && s <= 5) {
      const double beta = kKaiserBeta[s - 2];
      const double t = (i - count / 2) / period;  // -0.5 .. 0.5: half the usual support
      v = BesselI0(beta * std::sqrt(1.0 - t * t)) / BesselI0(beta);
    } else if (s == 6) {
      v = 1.0;
    } else if (s == 8) {
      v = 1.0 - 2.0 * std::abs(i - period / 2) / period;
    } else if (s == 11) {
      const double hann = Evaluate(kCosineShapes[7], x);
      v = hann * hann;
    } else {                                             // 12, sinc
      const double arg = (i - count / 2) / M_PI * 0.25;  // centred on the integer half of count
      v = std::abs(arg) < 1e-14 ? 1.0 : std::sin(arg) / arg;
    }
    w[i] = v;
  }
  if (normalise) {
    double sum = 0.0;
    for (double v : w) sum += v;
    // A two-point Hann is all zeros: there is nothing to scale, and 1/0 would turn it into NaN.
    if (sum == 0.0) return w;
    const double scale = 1.0 / sum;
    for (double& v : w) v *= scale;
  }
  return w;
}

const std::vector<double>& SharedWindow(int count, WindowShape shape, bool normalise, double gain) {
  using Key = std::tuple<int, int, bool, double>;
  // Entries are never removed and a node never moves: a reference handed out stays valid. Tables
  // live as long as the process, like the FFT tables.
  static std::mutex lock;
  static auto* tables = new std::map<Key, std::unique_ptr<const std::vector<double>>>();
  const Key key{count, static_cast<int>(shape), normalise, gain};
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<const std::vector<double>>& entry = (*tables)[key];
  if (!entry) {
    std::vector<double> w = MakeWindow(count, shape, normalise);
    for (double& v : w) v *= gain;
    entry = std::make_unique<const std::vector<double>>(std::move(w));
  }
  return *entry;
}

}  // namespace vorn::dsp
