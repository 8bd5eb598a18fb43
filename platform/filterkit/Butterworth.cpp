/*
 * Builds Butterworth analog prototypes and maps them into digital pole/zero layouts that set a
 * design's cascade. Each Setup function fills the design's analog layout, transforms it into the
 * digital layout, then sets the cascade from that digital layout; each step reads the one before,
 * so the order is fixed. The shelf setups pair the shelf prototype with the same two transforms.
 */
#include "platform/filterkit/Butterworth.h"

#include <cmath>

namespace Dsp {
namespace {

// The pole angles of an n-pole Butterworth prototype in the upper left quadrant; the real pole of an
// odd order is added separately.
double PoleAngle(int i, int numPoles) { return M_PI_2 + (2 * i + 1) * M_PI / (2.0 * numPoles); }

// Pre-warped bilinear factor; the cutoff is kept strictly inside (0, Nyquist).
double Prewarp(double normalizedCutoff) {
  double fc = normalizedCutoff;
  // The negated test also sends NaN to the lower bound; with the upper bound, tan stays finite and
  // positive.
  if (!(fc > 1e-9)) fc = 1e-9;
  if (fc > 0.5 - 1e-9) fc = 0.5 - 1e-9;
  return std::tan(M_PI * fc);
}

template <class Map>
void Transform(LayoutBase& digital, const LayoutBase& analog, Map map) {
  digital.reset();
  for (int i = 0; i < analog.getNumPairs(); ++i) {
    const PoleZeroPair& p = analog[i];
    // Real single poles stay single and conjugate pairs stay pairs, so the digital layout has as
    // many pairs as the analog one.
    if (p.isSinglePole())
      digital.add(map(p.poles.first), map(p.zeros.first));
    else
      digital.addPoleZeroConjugatePairs(map(p.poles.first), map(p.zeros.first));
  }
}

}  // namespace

void LowPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog) {
  const double f = Prewarp(normalizedCutoff);
  Transform(digital, analog, [f](complex_t c) {
    if (isInfinite(c)) return complex_t(-1.0, 0.0);
    c *= f;
    // Example: fc 0.25 gives f = tan(pi/4) = 1, so the real pole -1 maps to z = 0.
    return (1.0 + c) / (1.0 - c);
  });
  digital.setNormal(analog.getNormalW(), analog.getNormalGain());
}

void HighPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog) {
  const double f = Prewarp(normalizedCutoff);
  Transform(digital, analog, [f](complex_t c) {
    if (isInfinite(c)) return complex_t(1.0, 0.0);
    // Equals s -> f/s followed by (1 + s) / (1 - s); with f = 1 the pole -1 again maps to 0.
    return (c + f) / (c - f);
  });
  // A low-pass prototype's normal at 0 (DC) becomes pi (Nyquist).
  digital.setNormal(M_PI - analog.getNormalW(), analog.getNormalGain());
}

namespace Butterworth {

void AnalogLowPass::design(int numPoles, LayoutBase& analog) {
  analog.reset();
  // Example: 3 poles give one pair at angle pi/2 + pi/6 = 2pi/3, plus the real pole at -1 below.
  for (int i = 0; i < numPoles / 2; ++i)
    analog.addPoleZeroConjugatePairs(std::polar(1.0, PoleAngle(i, numPoles)), infinity());
  if (numPoles % 2 != 0) analog.add(complex_t(-1.0, 0.0), infinity());
  analog.setNormal(0.0, 1.0);
}

void AnalogLowShelf::design(int numPoles, double gainDb, LayoutBase& analog) {
  analog.reset();
  // G^(1/2n) = 10^(gainDb / (40 n))
  const double root = std::pow(10.0, gainDb / (40.0 * numPoles));
  const double poleRadius = 1.0 / root;
  const double zeroRadius = root;
  for (int i = 0; i < numPoles / 2; ++i) {
    const double angle = PoleAngle(i, numPoles);
    analog.addPoleZeroConjugatePairs(std::polar(poleRadius, angle), std::polar(zeroRadius, angle));
  }
  if (numPoles % 2 != 0) analog.add(complex_t(-poleRadius, 0.0), complex_t(-zeroRadius, 0.0));
  analog.setNormal(M_PI, 1.0);
}

}  // namespace Butterworth

namespace Butterworth {

int OrderFromParam(double value, int maxOrder) {
  // Any value between gives its integer part: 2.7 becomes 2.
  if (!(value >= 1.0)) return 1;  // also NaN
  if (value >= maxOrder) return maxOrder;
  return static_cast<int>(value);
}

void SetupLowPass(PoleDesignBase& d, int order, double sampleRate, double cutoff) {
  AnalogLowPass::design(order, d.analogLayout());
  // The cutoff is passed in cycles per sample: 1000 Hz at 48000 Hz is about 0.021.
  LowPassTransform(cutoff / sampleRate, d.digitalLayout(), d.analogLayout());
  d.cascade().setLayout(d.digitalLayout());
}

void SetupHighPass(PoleDesignBase& d, int order, double sampleRate, double cutoff) {
  AnalogLowPass::design(order, d.analogLayout());
  HighPassTransform(cutoff / sampleRate, d.digitalLayout(), d.analogLayout());
  d.cascade().setLayout(d.digitalLayout());
}

void SetupLowShelf(PoleDesignBase& d, int order, double sampleRate, double cutoff, double gainDb) {
  AnalogLowShelf::design(order, gainDb, d.analogLayout());
  LowPassTransform(cutoff / sampleRate, d.digitalLayout(), d.analogLayout());
  d.cascade().setLayout(d.digitalLayout());
}

void SetupHighShelf(PoleDesignBase& d, int order, double sampleRate, double cutoff, double gainDb) {
  AnalogLowShelf::design(order, gainDb, d.analogLayout());
  HighPassTransform(cutoff / sampleRate, d.digitalLayout(), d.analogLayout());
  d.cascade().setLayout(d.digitalLayout());
}

}  // namespace Butterworth
}  // namespace Dsp
