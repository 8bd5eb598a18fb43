#pragma once
// Design of the resampler's linear-phase low-pass kernels and of the windowed sincs behind them.
//
// A kernel is a windowed sinc. Its half length and the sinc's cutoff come from fitted formulas of the
// stop-band attenuation and the transition band (with correction tables indexed by attenuation), and
// the window is a Kaiser window of fixed beta 125 raised to a fitted exponent. Frequencies are
// normalised: 1.0 is the Nyquist frequency of the rate at which the kernel filters. The transition
// band is given in per cent of that Nyquist frequency.
//
// Everything here is set-up work (it allocates nothing itself, but is never called from the audio
// path); the spectra the converter convolves with are made by the kernel cache from these taps.

#include <cstdint>

namespace vorn::dsp {

// Modified Bessel function of the first kind, order zero, by the Abramowitz-Stegun polynomials:
// 9.8.1 for |x| < 3.75, 9.8.2 (times e^|x| / sqrt|x|) from 3.75 up. Relative error about 1e-7.
double BesselI0(double x);

// One generated windowed sinc: the low-pass kernel of a converter stage, or a fractional-delay filter
// of the interpolation table. The window is I0(beta * sqrt(1 - x^2)) / I0(beta) with
// x = position / halfLength + offset, zero where 1 - x^2 < 0; the taps use it raised to the exponent.
class CWindowedSincGen {
public:
  // Low-pass kernel: taps at -h..h around the centre, radian cutoff omega, window reaching zero at
  // +-halfLength.
  static CWindowedSincGen LowPass(double halfLength, int h, double omega, double beta, double exponent);
  // Fractional-delay filter of 2h taps: tap t sits at t - h + fraction (in samples).
  static CWindowedSincGen FractionalDelay(int h, double fraction, double beta, double exponent);

  // The window at the current position, then advances the position by one sample.
  double KaiserWindowAt();

  // Writes the 2h + 1 symmetric low-pass taps (centre at taps[h]), sines by recurrence.
  void MakeLowPass(double* taps);
  // Writes the 2h taps of the fractional-delay filter, normalised to sum to 1.
  void MakeFractionalDelay(double* taps);

private:
  CWindowedSincGen(double halfLength, int h, double beta, double exponent, int firstPosition, double offset);

  double halfLength_ = 1.0;
  int h_ = 0;
  double omega_ = 0.0;
  double fraction_ = 0.0;
  double exponent_ = 1.0;
  double beta_ = 0.0;
  double i0Beta_ = 1.0;
  double offset_ = 0.0;
  int counter_ = 0;
};

// The fitted design of one kernel (before scaling and FFT).
struct LowPassDesign {
  double windowExponent = 0.0;     // p = |y|
  double lengthFactor = 0.0;       // K
  double adjustedTransition = 0.0; // T' as a fraction of Nyquist
  double halfLengthReal = 0.0;     // Len2 = K / (4 fc): the window reaches zero there
  double omega = 0.0;              // radian cutoff of the sinc
  int halfLength = 0;              // h: the group delay in samples
  int length = 1;                  // N = 2h + 1
  int blockBits = 1;               // binary digits of 2h (1 when h is 0)
  int fftSize = 4;                 // 2^(blockBits + 1): at least twice N - 1
};

// Designs the kernel for (cutoff, transition %, attenuation dB). Keys outside the fitted range are
// pulled into it first (cutoff 0.05..1, transition 0.1..100 %, attenuation 40..240 dB), so the result
// is always a finite kernel of bounded length.
LowPassDesign DesignLowPass(double cutoff, double transitionPercent, double attenuationDb);

// Writes the design's N taps into taps[0..N-1], scaled to sum to 2 / F (the inverse scale of the
// converter's FFT pair), so that the filter's DC gain is one after a forward and inverse transform.
void MakeScaledLowPassTaps(const LowPassDesign& design, double* taps);

}  // namespace vorn::dsp
