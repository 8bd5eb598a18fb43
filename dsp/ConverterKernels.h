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

namespace avx2 {
bool Available();
void MultiplyPacked(double* x, const double* h, int n);
void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
              double* out);
}  // namespace avx2

}  // namespace vorn::dsp::converter
