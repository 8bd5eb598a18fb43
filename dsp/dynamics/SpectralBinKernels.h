#pragma once
// The per-bin gain step of the spectral dynamics processor, in a portable form and a form for
// processors with AVX2, four bins per vector, chosen once per process by the same switch as the FFT
// kernels (dsp/common/VectorKernels.h). The vector form uses the same operations in the same order on
// every bin (no fused multiply-adds; division and square root are exact in both), so both forms give
// the same bits.

#include "dsp/dynamics/SpectralDynamics.h"

namespace vorn::dsp::spectralbins {

struct GainStep {
  const double* magnitudes;  // |X| of bins 0..count-1
  const double* tilt;        // tilt gain per bin
  SpectralBinState* states;  // smoothed gains updated in place
  double* curve;             // gain per bin, mixed with the dry signal
  int count;
  double levelScale;  // level calibration / N
  double threshold;
  bool customThresholdOn;
  double strength;
  bool bypass;
  double wet, dry;
};

// Per bin: level = |X| scale tilt; target (T/E)^strength above the threshold, else 1; the smoothed
// gain moves toward it with the attack or release coefficient. Returns the largest level.
double Portable(const GainStep& s);
double Avx2(const GainStep& s);
bool Avx2Available();

// The form this process runs.
double Run(const GainStep& s);

// z is the transform of u + i v (u, v real; bin k at z[2 at[k]], bin -k at z[2 mirror[k]]): per bin
// k < count, realOut[k] = |U[k]| (skipped when null) and imaginaryOut[k] = |V[k]|, each as
// 0.5 sqrt(re re + im im) of Z[k] plus or minus conj Z[-k], in the same operations in both forms.
void PairMagnitudesPortable(const double* z, const int* at, const int* mirror, int count, double* realOut,
                            double* imaginaryOut);
void PairMagnitudesAvx2(const double* z, const int* at, const int* mirror, int count, double* realOut,
                        double* imaginaryOut);
void PairMagnitudes(const double* z, const int* at, const int* mirror, int count, double* realOut,
                    double* imaginaryOut);

// a = x y (accumulate: a += x y) over n interleaved complex values, in the same operations and order
// in both forms: real xr yr - xi yi, imaginary xr yi + xi yr, then the sum with a.
void ComplexMultiplyPortable(double* a, const double* x, const double* y, int n, bool accumulate);
void ComplexMultiplyAvx2(double* a, const double* x, const double* y, int n, bool accumulate);
// The form this process runs.
void ComplexMultiply(double* a, const double* x, const double* y, int n, bool accumulate);

}  // namespace vorn::dsp::spectralbins
