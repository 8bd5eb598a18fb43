#pragma once
// The sample-rate converter's in-place real FFT. Its packed spectrum is multiplied bin by bin by the
// converter's FIR stages, so the layout below is a contract with the stored kernel spectra:
//
//   forward, no scaling, x_j the n input values:
//     data[0]      = sum x_j                      (DC)
//     data[1]      = sum x_j * (-1)^j             (Nyquist, real)
//     data[2k]     = sum x_j * cos(2 pi j k / n)  for 0 < k < n/2
//     data[2k + 1] = sum x_j * sin(2 pi j k / n)  (the sine sum with a positive sign)
//   inverse takes that layout back to n samples scaled by n/2, so forward then
//   inverse multiplies by n/2; the caller folds 2/n into its kernels.
//
// The caller owns two tables per plan and passes them on every call:
//   work:  int array of ConverterFftWorkLength(n) elements; work[0] = 0 on a new plan.
//   table: double array of n/2 values.
// The first call with an empty (or too small) plan fills the tables; later calls only read them, so
// a plan belongs to one holder at a time. The transform itself allocates nothing and takes no lock.
// It shares the engine's process-wide FFT tables, which the first transform of each size builds:
// call InitPermutedFftTables(n) (PermutedComplexFft.h) at set-up to keep that off a real-time thread.
//
// n must be a power of two of at least 4; other sizes leave data untouched.

#include "dsp/fft/FftDirection.h"

namespace vorn::dsp {

// Number of ints the work area of a size-n plan needs: 2 + ceil(sqrt(n/2)).
int ConverterFftWorkLength(int n);

void ConverterRealFft(int n, FftDirection direction, double* data, int* work, double* table);

}  // namespace vorn::dsp
