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

// The pass of a doubling stage from its short block (L/2 complex values Zs in the kernel's order,
// Zs_j at zs[2j]) to its long one (L complex values y, Z_j at y + at[j]), for k = kBegin .. kEnd - 1
// inside 1 .. L/4 - 1: the real split of the pair Zs_k, Zs_(L/2-k) (w[2k] = (cos, sin)(2 pi k / L))
// gives the short bins A = X_k and X_(L/2-k); each bin A = X_j feeds the long pair Z_j = E + i O,
// Z_(L-j) = conj(E) + i conj(O), with E = A S_j and O = A T_j (complex, at s[2j] and t[2j]).
void StuffedQuads(const double* Zs, const int* zs, const double* w, const double* s, const double* t, const int* at,
                  int L, int kBegin, int kEnd, double* y);
// One bin A = X_j of that pass.
void StuffBin(double ar, double ai, int j, const double* s, const double* t, const int* at, int L, double* y);

// The same for a halving stage: splits the real spectrum out of Z (at positions at), multiplies by the
// kernel spectrum h (packed) and folds bins k and 2L - k onto the kept parity r of the L-point packed
// spectrum z: z_k = Y_k + conj Y_(L-k) for r = 0, (Y_k - conj Y_(L-k)) conj(w^k) for r = 1, with
// w[2k] = (cos, sin)(pi k / L).
void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r, int kBegin,
                    int kEnd, double* z);

// The inverse real split of a halving stage's short block: z is the L-point packed spectrum, and for
// k = kBegin .. kEnd - 1 inside 1 .. L/4 - 1 the pair z_k, z_(L/2-k) becomes Zs_k = E + i O and
// Zs_(L/2-k) = conj(E) + i conj(O), with E = (z_k + conj z_(L/2-k)) / 2 and
// O = (z_k - conj z_(L/2-k)) conj(w^k) / 2 (w[2k] = (cos, sin)(2 pi k / L)), written at out + zs[k].
void UnsplitScatter(const double* z, const double* w, const int* zs, int L, int kBegin, int kEnd, double* out);

namespace avx2 {
bool Available();
void UnsplitScatter(const double* z, const double* w, const int* zs, int L, double* out);
void StuffedQuads(const double* Zs, const int* zs, const double* w, const double* s, const double* t, const int* at,
                  int L, double* y);
void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r, double* z);
void MultiplyPacked(double* x, const double* h, int n);
void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
              double* out);
}  // namespace avx2

}  // namespace vorn::dsp::converter
