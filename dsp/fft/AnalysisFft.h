#pragma once
// The FFTs of the analysers (the display spectrum analyser and the analysis processor).
//
// Convention of both: bin k = sum_j x_j e^(+2 pi i j k / n), i.e. the real part is the cosine sum and the
// imaginary part the positive sine sum (the conjugate of FFTW's forward transform); the forward
// direction is unscaled, and forward followed by inverse returns the input.
//
// Both work in place, allocate nothing and take no lock. They share the engine's process-wide FFT
// tables, which the first transform of each size builds: owners call InitPermutedFftTables(n)
// (PermutedComplexFft.h) with their size at set-up to keep that off a real-time thread.

#include "dsp/fft/FftDirection.h"

namespace vorn::dsp {

// n complex values interleaved (2n doubles), natural order in and out; n a power of two.
// The inverse divides every value by n. Other sizes leave data untouched.
void AnalysisComplexFft(double* data, int n, FftDirection direction);

// n real values, n a power of two of at least 4, in a buffer of n + 2 doubles.
// Forward: reads data[0 .. n-1] and writes bins 0 .. n/2 as interleaved pairs: the real part of
// bin k at data[2k], its imaginary part at data[2k+1]; the imaginary parts of DC and Nyquist
// (data[1] and data[n+1]) are 0.
// Inverse: takes that layout (Nyquist read from data[n]) back to the n real values in
// data[0 .. n-1], exactly scaled, and sets data[n] and data[n+1] to 0.
void AnalysisRealFft(double* data, int n, FftDirection direction);

}  // namespace vorn::dsp
