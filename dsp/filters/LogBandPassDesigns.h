#pragma once
// Butterworth band-pass and band-shelf designs whose band edges sit geometrically around the centre:
// a centre frequency in Hz and a dimensionless width give
//   upper = centre * (1 + 1/width),   lower = centre^2 / upper,
// so a width of 1 spans two octaves (centre/2 .. 2 centre) and the edges' product is always centre^2.
// The analog prototype's unit frequency lands on both edges, the classic low-pass to band-pass
// transform in the digital domain.
//
// The design classes join the kit's Butterworth family as BandPass1 and BandShelf1; like the kit's
// other designs they design on parameter changes only and allocate nothing.

#include <complex>
#include <utility>

#include "platform/filterkit/Butterworth.h"

namespace vorn::dsp {

// Performs the mapping of an analog prototype onto a digital band layout when constructed.
class CLogBandPassMapping {
public:
  CLogBandPassMapping(double sampleRate, double centre, double width, Dsp::LayoutBase& digital,
                      const Dsp::LayoutBase& analog);

  // One analog pole or zero to its two digital images.
  std::pair<Dsp::complex_t, Dsp::complex_t> MapPole(Dsp::complex_t c) const;

  // Band edges in radians per sample after clamping: upper (wc) and lower (wc2).
  double UpperEdgeAngle() const { return wc_; }
  double LowerEdgeAngle() const { return wc2_; }

private:
  double wc_ = 0.0;
  double wc2_ = 0.0;
  double a_ = 0.0, b_ = 0.0;
  double a2_ = 0.0, b2_ = 0.0;
  double ab_ = 0.0, ab_2_ = 0.0;
};

// The set-up of a band-pass design: Butterworth low-pass prototype of the order, mapped onto the band;
// unity gain at the warped geometric centre. An order n gives 2n poles.
void SetupButterworthBandPass(Dsp::Butterworth::PoleDesignBase& design, int order, double sampleRate,
                              double centre, double width);

// The set-up of a band shelf: the kit's Butterworth low-shelf prototype mapped onto the band, so the
// centre has the shelf gain and the edges half of it in dB. Normalised to unity at Nyquist when the
// centre is below a quarter of the sample rate, else at DC (the end farther from the band).
void SetupButterworthBandShelf(Dsp::Butterworth::PoleDesignBase& design, int order, double sampleRate,
                               double centre, double width, double gainDb);

}  // namespace vorn::dsp

namespace Dsp::Butterworth::Design {

// Parameter array: {sample rate, order, centre, width}.
template <int MaxOrder>
struct BandPass1 : PoleDesign<MaxOrder, 2 * MaxOrder> {
  static constexpr int NumParams = 4;
  void setup(int order, double sampleRate, double centre, double width) {
    vorn::dsp::SetupButterworthBandPass(*this, order, sampleRate, centre, width);
  }
  void setParamArray(const double* p) { setup(OrderFromParam(p[1], MaxOrder), p[0], p[2], p[3]); }
};

// Parameter array: {sample rate, order, centre, width, gain dB}.
template <int MaxOrder>
struct BandShelf1 : PoleDesign<MaxOrder, 2 * MaxOrder> {
  static constexpr int NumParams = 5;
  void setup(int order, double sampleRate, double centre, double width, double gainDb) {
    vorn::dsp::SetupButterworthBandShelf(*this, order, sampleRate, centre, width, gainDb);
  }
  void setParamArray(const double* p) { setup(OrderFromParam(p[1], MaxOrder), p[0], p[2], p[3], p[4]); }
};

}  // namespace Dsp::Butterworth::Design
