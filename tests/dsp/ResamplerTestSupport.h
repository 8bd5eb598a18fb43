#pragma once
// Shared pieces of the resampler tests: the scipy reference file, a dense frequency response, and
// level measurements of sines.
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/common/Numbers.h"
#include "support/TestData.h"

namespace vorn::test {

using vorn::dsp::kPi;  // dsp/common/Numbers.h

struct ReferenceKernel {
  double cutoff, transition, attenuation, exponent, lengthFactor;
  int halfLength, length, fftSize;
  double stopBandDb, rippleDb;
  std::vector<double> taps;
};

struct LowPassReference {
  std::vector<std::pair<double, double>> i0;
  std::vector<ReferenceKernel> kernels;
  std::vector<std::pair<double, std::vector<double>>> fractionalDelays;
};

// Made by tests/dsp/data/make_lowpass_reference.py (scipy). Empty when the file is missing, which
// the tests treat as a failure.
inline LowPassReference LoadLowPassReference() {
  LowPassReference ref;
  std::ifstream in(SourcePath("tests/dsp/data/lowpass_reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "i0") {
      double x, v;
      s >> x >> v;
      ref.i0.emplace_back(x, v);
    } else if (tag == "kernel") {
      ReferenceKernel k{};
      s >> k.cutoff >> k.transition >> k.attenuation >> k.exponent >> k.lengthFactor >> k.halfLength >>
          k.length >> k.fftSize >> k.stopBandDb >> k.rippleDb;
      ref.kernels.push_back(k);
    } else if (tag == "taps" && !ref.kernels.empty()) {
      double v;
      while (s >> v) ref.kernels.back().taps.push_back(v);
    } else if (tag == "fracdelay") {
      double fraction, v;
      s >> fraction;
      std::vector<double> taps;
      while (s >> v) taps.push_back(v);
      ref.fractionalDelays.emplace_back(fraction, taps);
    }
  }
  return ref;
}

// |H| in dB of an FIR at a normalised frequency (1 = Nyquist).
inline double ResponseDb(const std::vector<double>& taps, double nyquistFraction) {
  const double w = kPi * nyquistFraction;
  std::complex<double> acc = 0.0;
  const std::complex<double> step = std::polar(1.0, -w);
  std::complex<double> rot = 1.0;
  for (double t : taps) {
    acc += t * rot;
    rot *= step;
  }
  return 20.0 * std::log10(std::max(std::abs(acc), 1e-300));
}

// Amplitude of the component at frequency (cycles per sample) in x, from a 4-term Blackman-Harris
// windowed projection (side lobes below -92 dB, so a full-scale tone far away does not leak in).
inline double ToneAmplitude(const double* x, int n, double cyclesPerSample) {
  std::complex<double> acc = 0.0;
  double wsum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * i / (n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    acc += w * x[i] * std::polar(1.0, -2.0 * kPi * cyclesPerSample * i);
    wsum += w;
  }
  return 2.0 * std::abs(acc) / wsum;
}

inline double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-300)); }

}  // namespace vorn::test
