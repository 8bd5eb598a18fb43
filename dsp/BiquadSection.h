#pragma once
// One second-order section of the band filter, run in direct form I one sample at a time.
//
// The record is plain data on purpose: besides Design, a user may write the coefficients (raw and
// normalised) and the state directly and then run Tick. Tick and GetResponseDb allocate nothing and
// take no lock; Design is for parameter changes, not per sample.

#include <cstdint>

namespace vorn::dsp {

enum BiquadDesign : int32_t {
  kBiquadMatchedPeak = 0,      // matched (analog-prototype) peaking, gain at f0
  kBiquadMatchedHighPass,      // matched second-order high-pass, |H(f0)| = Q
  kBiquadMatchedLowPass,       // matched second-order low-pass, |H(f0)| = Q
  kBiquadMatchedBandPass,      // matched second-order band-pass, unity at f0
  kBiquadNyquistNotch,         // notch with the analog prototype's gain prescribed at Nyquist
  kBiquadLowShelf,             // cookbook low shelf
  kBiquadHighShelf,            // cookbook high shelf
  kBiquadOnePoleHighPass,      // bilinear first-order high-pass
  kBiquadHalfRateOnePoleLowPass,  // bilinear first-order low-pass at twice the rate, ticked twice
  kBiquadGain,                 // pure gain
};

// Added to every section's input and output so that recursive states never become denormal.
constexpr double kSectionAntiDenormal = 1e-24;

struct CBiquadSection {
  // State: previous input, the one before, current input; previous output, the one before, current.
  double x1 = 0.0, x2 = 0.0, x0 = 0.0, y1 = 0.0, y2 = 0.0, y0 = 0.0;
  // Raw coefficients as designed (the response reads these).
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
  // Normalised coefficients, divided by a0 (processing reads these).
  double na0 = 1.0, na1 = 0.0, na2 = 0.0, nb0 = 0.0, nb1 = 0.0, nb2 = 0.0;
  BiquadDesign kind = kBiquadGain;

  // Designs the coefficients; the state is left alone, so a redesign continues the signal. A design
  // whose raw a0 is 0 keeps cleared normalised coefficients and passes only the offsets.
  void Design(BiquadDesign designKind, double frequency, double gainDb, double q, double sampleRate);

  // Coefficients and kind of another section, not its state.
  void CopyDesign(const CBiquadSection& other);

  void ResetState() { x1 = x2 = x0 = y1 = y2 = y0 = 0.0; }

  double Tick(double x) {
    const double y = TickDirectFormI(x);
    if (kind != kBiquadHalfRateOnePoleLowPass) return y;
    // Second step at twice the rate with the input held (sample and hold).
    const double xh = x0;
    const double y2nd = nb0 * xh + nb1 * xh + nb2 * x2 - na1 * y - na2 * y2 + kSectionAntiDenormal;
    x1 = x2 = xh;
    y2 = y;
    y1 = y0 = y2nd;
    return y2nd;
  }

  // The plain direct-form-I step, for sections known not to be the half-rate one-pole.
  double TickDirectFormI(double x) {
    x += kSectionAntiDenormal;
    x0 = x;
    const double y = nb0 * x + nb1 * x1 + nb2 * x2 - na1 * y1 - na2 * y2 + kSectionAntiDenormal;
    y0 = y;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  // Magnitude in dB at a frequency for the sample rate the section runs at; each of the squared
  // numerator and denominator magnitudes is floored at 1e-24 (-240 dB).
  double GetResponseDb(double frequency, double sampleRate) const;
};

}  // namespace vorn::dsp
