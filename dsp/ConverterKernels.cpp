/*
 * Portable converter kernels: MultiplyPacked multiplies a packed spectrum by a kernel spectrum in
 * place, and Convolve clears count outputs, then adds one or two FIR tap sets over their sources
 * through Accumulate.
 */
#include "dsp/ConverterKernels.h"

namespace vorn::dsp::converter {

void MultiplyPacked(double* x, const double* h, int n) {
  // DC and Nyquist are real, so they scale alone and the loop starts at the first complex pair.
  x[0] *= h[0];
  x[1] *= h[1];
  for (int i = 2; i < n; i += 2) {
    const double re = x[i] * h[i] - x[i + 1] * h[i + 1];
    const double im = x[i] * h[i + 1] + x[i + 1] * h[i];
    x[i] = re;
    x[i + 1] = im;
  }
}

namespace {
// Four outputs at a time share each tap load and keep four independent sums in flight.
void Accumulate(const double* taps, int n, const double* src, int count, double* out) {
  int k = 0;
  // Each source is read up to index count + n - 2.
  for (; k + 4 <= count; k += 4) {
    const double* s = src + k;
    double a0 = out[k], a1 = out[k + 1], a2 = out[k + 2], a3 = out[k + 3];
    for (int i = 0; i < n; ++i) {
      const double t = taps[i];
      a0 += t * s[i];
      a1 += t * s[i + 1];
      a2 += t * s[i + 2];
      a3 += t * s[i + 3];
    }
    out[k] = a0, out[k + 1] = a1, out[k + 2] = a2, out[k + 3] = a3;
  }
  for (; k < count; ++k) {
    double a0 = out[k];
    for (int i = 0; i < n; ++i) a0 += taps[i] * src[k + i];
    out[k] = a0;
  }
}
}  // namespace

void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
              double* out) {
  // Accumulate adds onto out, so the clear comes first.
  for (int k = 0; k < count; ++k) out[k] = 0.0;
  Accumulate(a, na, sa, count, out);
  if (nb > 0) Accumulate(b, nb, sb, count, out);
}

}  // namespace vorn::dsp::converter
