#pragma once
// Engine-internal: the inner loops of the converter's FIR stages, in a portable build and an AVX2/FMA
// build (ConverterKernelsAvx2.cpp) that a stage picks at construction when the processor has it. The
// two differ only in rounding.

namespace vorn::dsp::converter {

// x *= h bin by bin over n packed values: x[0] and x[1] (DC and Nyquist) as real products, every
// further pair as a complex product.
void MultiplyPacked(double* x, const double* h, int n);

// out[k] = sum over i < na of a[i] * sa[k + i] + sum over i < nb of b[i] * sb[k + i], k < count.
// nb may be 0 (b and sb unused). Each sum runs over i in order.
void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
              double* out);

// The pass over the bin pairs Z_k, Z_(L-k) (k = kBegin .. kEnd - 1, inside 1 .. L/2 - 1) of a doubling
// stage's long block. x is the short block's packed spectrum, s and t the per-k factors S_k, T_k
// (complex, at 2k), at the positions of Z_k in y (in doubles). Writes Z_k = E + i O and
// Z_(L-k) = conj(E) + i conj(O) with E = X_k S_k, O = X_k T_k.
void StuffedPairs(const double* x, const double* s, const double* t, const int* at, int L, int kBegin, int kEnd,
                  double* y);

// The same for a halving stage: splits the real spectrum out of Z (at positions at), multiplies by the
// kernel spectrum h (packed) and folds bins k and 2L - k onto the kept parity r of the L-point packed
// spectrum z: z_k = Y_k + conj Y_(L-k) for r = 0, (Y_k - conj Y_(L-k)) conj(w^k) for r = 1, with
// w[2k] = (cos, sin)(pi k / L).
void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r, int kBegin,
                    int kEnd, double* z);

namespace avx2 {
bool Available();
void StuffedPairs(const double* x, const double* s, const double* t, const int* at, int L, double* y);
void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r, double* z);
void MultiplyPacked(double* x, const double* h, int n);
void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
              double* out);
}  // namespace avx2

}  // namespace vorn::dsp::converter
