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

  // Direct form I on the normalised coefficients, with 1e-24 added to input and output; every state
  // field is updated, x0 and y0 included. The half-rate one-pole low-pass is stepped a second time on
  // the same (held) input, which runs it at twice the rate.
  double Tick(double x) {
    const double y = TickDirectFormI(x);
    x0 = x1;
    y0 = y;
    if (kind != kBiquadHalfRateOnePoleLowPass) return y;
    const double xh = x1;  // x2 and y2 as after the first step
    const double y2nd = ((nb0 + nb1) * xh + (nb2 * x2 - na2 * y2 + kSectionAntiDenormal)) - na1 * y;
    x1 = x2 = xh;
    y2 = y;
    y1 = y0 = y2nd;
    return y2nd;
  }

  // The same direct-form-I step for sections known not to be the half-rate one-pole, leaving x0 and y0
  // alone (nothing reads them; the band filter's hot path saves the two stores).
  //   y = b0 (x + 1e-24) + b1 x1 + b2 x2 - a1 y1 - a2 y2 + 1e-24
  // The sum is grouped so that only b0 x waits for the input (a cascade of sections is a chain of
  // dependent steps, each then costing one multiply and one add of latency), and a1 y1, which waits
  // for the previous output, comes in last.
  double TickDirectFormI(double x) {
    const double older = nb1 * x1 + nb2 * x2 - na2 * y2 + (nb0 * kSectionAntiDenormal + kSectionAntiDenormal);
    const double y = nb0 * x + (older - na1 * y1);
    Store(x2, x1);
    Store(x1, x + kSectionAntiDenormal);
    Store(y2, y1);
    Store(y1, y);
    return y;
  }

  // One state write, kept a plain scalar store: a compiler that pairs the two adjacent writes into one
  // vector store makes the next sample's read of the second half wait for that store to retire (no
  // store forwarding into half a vector store on common x86 cores), which stalls a whole board.
  static void Store(double& field, double value) { *static_cast<volatile double*>(&field) = value; }

  // Magnitude in dB at a frequency for the sample rate the section runs at; each of the squared
  // numerator and denominator magnitudes is floored at 1e-24 (-240 dB).
  double GetResponseDb(double frequency, double sampleRate) const;
};

}  // namespace vorn::dsp
