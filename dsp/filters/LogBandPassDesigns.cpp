/*
 * Maps an analog prototype layout onto a digital band layout. The constructor derives the lower
 * and upper band edges from centre and width and clamps their angles. It then caches the transform
 * constants and sends each analog pole and zero through MapPole, which returns two digital images.
 * The two setup functions first design a Butterworth low-pass or low-shelf prototype into the
 * design's analog layout. They then run the mapping into its digital layout and only afterwards
 * hand that layout to the cascade.
 */
#include "dsp/filters/LogBandPassDesigns.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp {

using Dsp::complex_t;

namespace {
constexpr double kMaxEdgeAngle = 3.1405926535897932;  // pi - 0.001: keeps tan((wc - wc2)/2) finite
constexpr double kMinEdgeAngle = 1e-8;
}  // namespace

CLogBandPassMapping::CLogBandPassMapping(double sampleRate, double centre, double width,
                                         Dsp::LayoutBase& digital, const Dsp::LayoutBase& analog) {
  digital.reset();

  const double L = std::log10(centre);
  // For example, centre 1000 Hz with width 4 gives an upper edge of 1250 Hz and a lower edge of
  // 800 Hz, whose product is 1000^2.
  const double U = std::log10(centre / width + centre);
  const double lower = std::pow(10.0, L - (U - L));
  const double upper = std::pow(10.0, U);

  // Edges are held to at least 1 Hz and at most sampleRate - 1 Hz before conversion to radians per
  // sample. At 48 kHz an upper edge of 30 kHz becomes 2*pi*47999/48000, which the clamp below
  // pulls down to kMaxEdgeAngle.
  wc2_ = 2.0 * M_PI * (lower < 1.0 ? 1.0 : lower) / sampleRate;
  wc_ = 2.0 * M_PI * std::min(upper, sampleRate - 1.0) / sampleRate;
  if (wc2_ < kMinEdgeAngle) wc2_ = kMinEdgeAngle;
  if (wc_ > kMaxEdgeAngle) wc_ = kMaxEdgeAngle;

  // The squares and products are cached because MapPole reuses them for every pole and zero.
  a_ = std::cos((wc_ + wc2_) * 0.5) / std::cos((wc_ - wc2_) * 0.5);
  b_ = 1.0 / std::tan((wc_ - wc2_) * 0.5);
  a2_ = a_ * a_;
  b2_ = b_ * b_;
  ab_ = a_ * b_;
  ab_2_ = 2.0 * ab_;

  const int numPoles = analog.getNumPoles();
  const int pairs = numPoles / 2;
  // Only the first member of each analog conjugate pair is mapped; each of its two images is added
  // with its conjugate, so n analog poles give 2n digital ones.
  for (int i = 0; i < pairs; ++i) {
    const auto p = MapPole(analog[i].poles.first);
    const auto z = MapPole(analog[i].zeros.first);
    digital.addPoleZeroConjugatePairs(p.first, z.first);
    digital.addPoleZeroConjugatePairs(p.second, z.second);
  }
  // With an odd count, the real pole's two images are added together as one pair.
  if (numPoles % 2 != 0) {
    const auto p = MapPole(analog[pairs].poles.first);
    const auto z = MapPole(analog[pairs].zeros.first);
    digital.add(Dsp::ComplexPair{p.first, p.second}, Dsp::ComplexPair{z.first, z.second});
  }

  const double wn = analog.getNormalW();
  // When wn is 0 this is 2*atan(sqrt(tan(wc/2)*tan(wc2/2))).
  digital.setNormal(2.0 * std::atan(std::sqrt(std::tan((wc_ + wn) * 0.5) * std::tan((wc2_ + wn) * 0.5))),
                    analog.getNormalGain());
}

std::pair<complex_t, complex_t> CLogBandPassMapping::MapPole(complex_t c) const {
  // A pole or zero at infinity maps to z = -1 and z = +1, which are Nyquist and DC.
  if (Dsp::isInfinite(c)) return {complex_t(-1.0, 0.0), complex_t(1.0, 0.0)};
  c = (1.0 + c) / (1.0 - c);  // bilinear step into the z-plane of the low-pass
  const double k = 4.0 * (b2_ * (a2_ - 1.0) + 1.0);
  complex_t v = std::sqrt((k * c + 8.0 * (b2_ * (a2_ - 1.0) - 1.0)) * c + k);
  const complex_t u = ab_2_ * c - v + ab_2_;
  v = ab_2_ * c + v + ab_2_;
  const complex_t d = 2.0 * (b_ - 1.0) * c + 2.0 * (1.0 + b_);
  return {u / d, v / d};
}

void SetupButterworthBandPass(Dsp::Butterworth::PoleDesignBase& design, int order, double sampleRate,
                              double centre, double width) {
  Dsp::Butterworth::AnalogLowPass::design(order, design.analogLayout());
  CLogBandPassMapping(sampleRate, centre, width, design.digitalLayout(), design.analogLayout());
  design.cascade().setLayout(design.digitalLayout());
}

void SetupButterworthBandShelf(Dsp::Butterworth::PoleDesignBase& design, int order, double sampleRate,
                               double centre, double width, double gainDb) {
  Dsp::Butterworth::AnalogLowShelf::design(order, gainDb, design.analogLayout());
  CLogBandPassMapping(sampleRate, centre, width, design.digitalLayout(), design.analogLayout());
  // This overwrites the normal the mapping just set. For example, centre 1000 Hz at 48 kHz gives
  // 0.0208 < 0.25, so the gain reference is pi.
  design.digitalLayout().setNormal(centre / sampleRate < 0.25 ? M_PI : 0.0, 1.0);
  design.cascade().setLayout(design.digitalLayout());
}

}  // namespace vorn::dsp
