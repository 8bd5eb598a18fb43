#pragma once
// The programme material of the output guard and the chain benchmark: pink noise (Kellett's
// three-pole approximation of white noise filtered to -3 dB per octave) with three steady tones and
// one that comes and goes every 1/8 s, from a generator whose every step is written out here, so the
// signal never depends on a library's distributions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::test {

inline std::vector<float> PinkNoiseWithTones(size_t n, int rate, uint64_t seed, double level) {
  std::vector<float> v(n);
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  double b0 = 0, b1 = 0, b2 = 0;
  const double twoPi = 6.283185307179586;
  for (size_t i = 0; i < n; ++i) {
    s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
    const double white = double((s * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    const double pink = (b0 + b1 + b2 + white * 0.1848) * 0.11;
    const double t = double(i) / rate;
    double tones = 0.20 * std::sin(twoPi * 220.0 * t) + 0.12 * std::sin(twoPi * 1000.0 * t) +
                   0.05 * std::sin(twoPi * 6500.0 * t);
    if ((i / size_t(rate / 8)) % 2) tones += 0.25 * std::sin(twoPi * 3150.0 * t);
    v[i] = float(level * (pink + tones));
  }
  return v;
}

}  // namespace vorn::test
