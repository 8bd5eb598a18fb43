// The converter's inner loops compiled for AVX2 and FMA; only called where the processor has them.
#include "dsp/ConverterKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define VORN_AVX2 __attribute__((target("avx2,fma")))
#define VORN_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace vorn::dsp::converter::avx2 {

bool Available() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

VORN_AVX2 void MultiplyPacked(double* x, const double* h, int n) {
  x[0] *= h[0];
  x[1] *= h[1];
  int i = 2;
  if (n >= 4) {
    const double re = x[2] * h[2] - x[3] * h[3];
    const double im = x[2] * h[3] + x[3] * h[2];
    x[2] = re;
    x[3] = im;
    i = 4;
  }
  // Two complex values per vector: (xr hr - xi hi, xi hr + xr hi).
  for (; i + 4 <= n; i += 4) {
    const __m256d xv = _mm256_loadu_pd(x + i);
    const __m256d hv = _mm256_loadu_pd(h + i);
    const __m256d swapped = _mm256_permute_pd(xv, 0x5);
    const __m256d cross = _mm256_mul_pd(swapped, _mm256_permute_pd(hv, 0xF));
    _mm256_storeu_pd(x + i, _mm256_fmaddsub_pd(xv, _mm256_movedup_pd(hv), cross));
  }
  for (; i < n; i += 2) {
    const double re = x[i] * h[i] - x[i + 1] * h[i + 1];
    const double im = x[i] * h[i + 1] + x[i + 1] * h[i];
    x[i] = re;
    x[i + 1] = im;
  }
}

namespace {

// acc[v] lanes are outputs 4v .. 4v + 3 past src: each tap is broadcast once and meets V vectors.
template <int V>
VORN_AVX2_INLINE void Accumulate(__m256d* acc, const double* taps, int n, const double* src) {
  for (int i = 0; i < n; ++i) {
    const __m256d t = _mm256_broadcast_sd(taps + i);
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v) acc[v] = _mm256_fmadd_pd(t, _mm256_loadu_pd(src + i + 4 * v), acc[v]);
  }
}

template <int V>
VORN_AVX2_INLINE void Block(const double* a, int na, const double* sa, const double* b, int nb, const double* sb,
                            double* out) {
  __m256d acc[V];
#pragma GCC unroll 4
  for (int v = 0; v < V; ++v) acc[v] = _mm256_setzero_pd();
  Accumulate<V>(acc, a, na, sa);
  if (nb > 0) Accumulate<V>(acc, b, nb, sb);
#pragma GCC unroll 4
  for (int v = 0; v < V; ++v) _mm256_storeu_pd(out + 4 * v, acc[v]);
}

}  // namespace

VORN_AVX2 void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb,
                        int count, double* out) {
  int k = 0;
  // Four vectors of sums hide the latency of the fused multiply-adds.
  for (; k + 16 <= count; k += 16) Block<4>(a, na, sa + k, b, nb, sb + k, out + k);
  for (; k + 4 <= count; k += 4) Block<1>(a, na, sa + k, b, nb, sb + k, out + k);
  for (; k < count; ++k) {
    double s = 0.0;
    for (int i = 0; i < na; ++i) s += a[i] * sa[k + i];
    for (int i = 0; i < nb; ++i) s += b[i] * sb[k + i];
    out[k] = s;
  }
}

}  // namespace vorn::dsp::converter::avx2

#else

namespace vorn::dsp::converter::avx2 {
bool Available() {
  return false;
}
void MultiplyPacked(double* x, const double* h, int n) {
  converter::MultiplyPacked(x, h, n);
}
void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
              double* out) {
  converter::Convolve(a, na, sa, b, nb, sb, count, out);
}
}  // namespace vorn::dsp::converter::avx2

#endif
