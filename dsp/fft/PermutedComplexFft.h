#pragma once
// The in-place complex FFT of the spectral dynamics processor and the convolution engines.
//
// Data are interleaved complex doubles (std::complex<double> is laid out as real, imaginary).
// Sizes are the powers of two 2 .. kPermutedFftMaxSize; any other size leaves the data untouched.
//
// Forward: X[k] = sum_t x[t] e^(-2 pi i k t / n), unscaled, left in a fixed permuted order: bin k sits
// at position FftPermutedIndex(n, k); equivalently position p holds X[(n - FftPermutationOrder(p, n)) mod n].
// Inverse: reads bin k from position FftPermutedIndex(n, k) and writes
// x'[t] = sum_k X[k] e^(+2 pi i k t / n) in natural order, unscaled, so inverse(forward(x)) = n x.
// Callers that only multiply spectra element by element never reorder anything.
//
// Process-wide tables (twiddles per size, the permutation table) are built size by size, each once, on
// the first call of InitPermutedFftTables(n) or of any transform that needs that size, safely when
// several threads get there at once, and are read-only afterwards. Building allocates, so owners call
// InitPermutedFftTables with the largest size they will transform at set-up; after that their
// transforms allocate nothing, take no lock and may run on any thread.

#include <complex>
#include <cstdint>

#include "dsp/fft/FftDirection.h"

namespace vorn::dsp {

constexpr int kPermutedFftMaxSize = 524288;

// Builds the tables of every size up to largestSize (limited to kPermutedFftMaxSize; the default
// builds them all). Sizes that are not powers of two count as the next power of two.
void InitPermutedFftTables(int largestSize = kPermutedFftMaxSize);

void PermutedComplexFft(std::complex<double>* data, int n, FftDirection direction);
// The same on 2n interleaved doubles (re, im, re, im, ...), the form the engine keeps spectra in.
inline void PermutedComplexFft(double* data, int n, FftDirection direction) {
  PermutedComplexFft(reinterpret_cast<std::complex<double>*>(data), n, direction);
}

// Position of bin k after a forward transform of size n (a power of two up to kPermutedFftMaxSize,
// 0 <= k < n); -1 for arguments outside that range.
int FftPermutedIndex(int n, int k);

// The recursive position-to-bin rule of the permuted order (see the header comment).
unsigned FftPermutationOrder(unsigned i, unsigned n);

// out[m] = (cos((m+1) x), sin((m+1) x)) for m = 0 .. count-1, with x = (pi/4) / (count + 1), doubled
// when full is set: count = n/4 - 1 with full gives the twiddles 1..n/4-1 of size n.
void MakeFftTwiddles(int count, std::complex<double>* out, bool full);

// Fills the permutation segment of size n: table[offset + k] = position of bin k.
void MakeFftPermutation(std::int32_t* table, int offset, int n);

}  // namespace vorn::dsp
