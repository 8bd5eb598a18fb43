// The converter's inner loops compiled for AVX2 and FMA; only called where the processor has them.
#include "dsp/resampling/ConverterKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>

// Lets these functions use AVX2 and FMA instructions while the rest of the build targets a
// baseline processor, so they may run only after Available() returns true.
#define VORN_AVX2 __attribute__((target("avx2,fma")))
// Helpers carry the same target so they can inline into the VORN_AVX2 functions; always_inline
// keeps their __m256d values in registers rather than passing them through calls.
#define VORN_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace vorn::dsp::converter::avx2 {

bool Available() {
  // Tests the running processor, not the compiler flags. FMA is tested as well because every
  // vector loop uses fused multiply-adds.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

VORN_AVX2 void MultiplyPacked(double* x, const double* h, int n) {
  x[0] *= h[0];
  x[1] *= h[1];
  // Bin 2-3 is done scalar so the vector loop starts at index 4 and covers two complex values per
  // step. For n = 8 that leaves 4-7 as one vector; for n = 6 the tail loop takes 4-5.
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
    // swapped is (xi, xr) per value, and the 0xF permute repeats hi, so cross = (xi hi, xr hi).
    // fmaddsub then subtracts cross in even lanes and adds it in odd lanes to x times the repeated
    // hr.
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
  // Reads src[i + 4v] through src[i + 4v + 3], so src needs n + 4V - 1 values. The tap loop is
  // outermost so each broadcast tap meets all V vectors.
  for (int i = 0; i < n; ++i) {
    const __m256d t = _mm256_broadcast_sd(taps + i);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) acc[v] = _mm256_fmadd_pd(t, _mm256_loadu_pd(src + i + 4 * v), acc[v]);
  }
}

template <int V>
VORN_AVX2_INLINE void Block(const double* a, int na, const double* sa, const double* b, int nb, const double* sb,
                            double* out) {
  // Starts from zero and stores, where the portable Accumulate adds into out. The a taps run
  // before the b taps, as in the portable code, so results differ only in FMA rounding.
  __m256d acc[V];
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) acc[v] = _mm256_setzero_pd();
  Accumulate<V>(acc, a, na, sa);
  if (nb > 0) Accumulate<V>(acc, b, nb, sb);
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) _mm256_storeu_pd(out + 4 * v, acc[v]);
}

}  // namespace

VORN_AVX2 void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb,
                        int count, double* out) {
  // For count = 53 this runs one Block<8> over 0-31, one Block<4> over 32-47, one Block<1> over
  // 48-51 and the scalar loop for 52.
  int k = 0;
  // Eight vectors of sums keep both FMA units busy through the latency of each one.
  for (; k + 32 <= count; k += 32) Block<8>(a, na, sa + k, b, nb, sb + k, out + k);
  for (; k + 16 <= count; k += 16) Block<4>(a, na, sa + k, b, nb, sb + k, out + k);
  for (; k + 4 <= count; k += 4) Block<1>(a, na, sa + k, b, nb, sb + k, out + k);
  for (; k < count; ++k) {
    double s = 0.0;
    for (int i = 0; i < na; ++i) s += a[i] * sa[k + i];
    for (int i = 0; i < nb; ++i) s += b[i] * sb[k + i];
    out[k] = s;
  }
}

namespace {

VORN_AVX2_INLINE __m256d Swap(__m256d x) {  // (re, im) -> (im, re) per complex value
  return _mm256_permute_pd(x, 0x5);
}
VORN_AVX2_INLINE __m256d Reverse(__m256d x) {  // (c0, c1) -> (c1, c0)
  return _mm256_permute2f128_pd(x, x, 0x01);
}
// set_pd lists lanes high to low, so lanes 1 and 3, the imaginary parts, have their sign flipped.
VORN_AVX2_INLINE __m256d Conj(__m256d x) {
  return _mm256_xor_pd(x, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}
// From a + bi, Swap gives (b, a), and negating lanes 0 and 2 gives (-b, a) = i(a + bi).
VORN_AVX2_INLINE __m256d MulPlusI(__m256d x) {  // i x
  return _mm256_xor_pd(Swap(x), _mm256_set_pd(0.0, -0.0, 0.0, -0.0));
}
VORN_AVX2_INLINE __m256d MulMinusI(__m256d x) {  // -i x
  return _mm256_xor_pd(Swap(x), _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}
VORN_AVX2_INLINE __m256d Mul(__m256d x, __m256d w) {  // x w
  return _mm256_fmaddsub_pd(x, _mm256_movedup_pd(w), _mm256_mul_pd(Swap(x), _mm256_permute_pd(w, 0xF)));
}
// Same lane scheme as Mul, but fmsubadd swaps the signs, giving (xr wr + xi wi, xi wr - xr wi).
VORN_AVX2_INLINE __m256d MulConj(__m256d x, __m256d w) {  // x conj(w)
  return _mm256_fmsubadd_pd(x, _mm256_movedup_pd(w), _mm256_mul_pd(Swap(x), _mm256_permute_pd(w, 0xF)));
}
// Loads two complex values from separate double offsets, lo into the low half, because the index
// tables place neighbouring bins apart; Scatter writes them back the same way.
VORN_AVX2_INLINE __m256d Gather(const double* base, int lo, int hi) {
  return _mm256_set_m128d(_mm_loadu_pd(base + hi), _mm_loadu_pd(base + lo));
}
VORN_AVX2_INLINE void Scatter(double* base, int lo, int hi, __m256d x) {
  _mm_storeu_pd(base + lo, _mm256_castpd256_pd128(x));
  _mm_storeu_pd(base + hi, _mm256_extractf128_pd(x, 1));
}

}  // namespace

// Bins A = (X_j0, X_j1) of the doubling pass, each to its long pair.
VORN_AVX2_INLINE void Stuff(__m256d a, __m256d sj, __m256d tj, double* y, int j0, int j1, int m0, int m1) {
  // StuffBin for two bins at once; conj(E - iO) equals conj(E) + i conj(O), the mirror value.
  const __m256d e = Mul(a, sj);
  const __m256d io = MulPlusI(Mul(a, tj));
  Scatter(y, j0, j1, _mm256_add_pd(e, io));
  Scatter(y, m0, m1, Conj(_mm256_sub_pd(e, io)));
}

// Two values of k per step: k = 1 alone, then the rest in pairs (L is a power of two).
VORN_AVX2 void StuffedQuads(const double* Zs, const int* zs, const double* w, const double* s, const double* t,
                            const int* at, int L, double* y) {
  const int h = L / 2, q = L / 4;
  // k = 1 runs scalar so the pairs start at 2. L is a power of two, so 2 .. q - 1 has an even
  // count: L = 32 gives k = 1 and then (2, 3), (4, 5), (6, 7). L = 8 runs only k = 1, and L = 4
  // runs nothing.
  converter::StuffedQuads(Zs, zs, w, s, t, at, L, 1, std::min(2, q), y);
  const __m256d half = _mm256_set1_pd(0.5);
  for (int k = 2; k + 1 < q; k += 2) {
    const __m256d p = Gather(Zs, zs[k], zs[k + 1]);
    // Lanes pair k with h - k and k + 1 with h - k - 1, so the mirror offsets are gathered in
    // falling order.
    const __m256d cq = Conj(Gather(Zs, zs[h - k], zs[h - k - 1]));
    const __m256d e = _mm256_mul_pd(half, _mm256_add_pd(p, cq));
    const __m256d o = MulMinusI(_mm256_mul_pd(half, _mm256_sub_pd(p, cq)));
    const __m256d x = Mul(o, _mm256_loadu_pd(w + 2 * k));
    // (X_k, X_k+1) and (X_(h-k), X_(h-k-1)).
    Stuff(_mm256_add_pd(e, x), _mm256_loadu_pd(s + 2 * k), _mm256_loadu_pd(t + 2 * k), y, at[k], at[k + 1],
          at[L - k], at[L - k - 1]);
    // conj(e - x) holds (X_(h-k), X_(h-k-1)). Their s and t values lie contiguous in rising order,
    // so Reverse puts bin h - k in the low half. Their long mirrors L - (h - k) are h + k and h +
    // k + 1.
    Stuff(Conj(_mm256_sub_pd(e, x)), Reverse(_mm256_loadu_pd(s + 2 * (h - k - 1))),
          Reverse(_mm256_loadu_pd(t + 2 * (h - k - 1))), y, at[h - k], at[h - k - 1], at[h + k], at[h + k + 1]);
  }
}

VORN_AVX2 void UnsplitScatter(const double* z, const double* w, const int* zs, int L, double* out) {
  const int h = L / 2, q = L / 4;
  converter::UnsplitScatter(z, w, zs, L, 1, std::min(2, q), out);
  const __m256d half = _mm256_set1_pd(0.5);
  for (int k = 2; k + 1 < q; k += 2) {
    const __m256d p = _mm256_loadu_pd(z + 2 * k);
    // z is in natural order, so the mirror pair loads contiguous as (z_(h-k-1), z_(h-k)); Reverse
    // lines it up with (z_k, z_(k+1)).
    const __m256d cq = Conj(Reverse(_mm256_loadu_pd(z + 2 * (h - k - 1))));
    const __m256d e = _mm256_mul_pd(half, _mm256_add_pd(p, cq));
    const __m256d io = MulPlusI(MulConj(_mm256_mul_pd(half, _mm256_sub_pd(p, cq)), _mm256_loadu_pd(w + 2 * k)));
    Scatter(out, zs[k], zs[k + 1], _mm256_add_pd(e, io));
    Scatter(out, zs[h - k], zs[h - k - 1], Conj(_mm256_sub_pd(e, io)));
  }
}

VORN_AVX2 void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r,
                              double* z) {
  // Pairs here run up to L/2 - 1, not L/4 - 1. For L = 16: k = 1 scalar, then (2, 3), (4, 5), (6,
  // 7).
  converter::DecimatedPairs(Z, at, h, w, L, r, 1, std::min(2, L / 2), z);
  const __m256d half = _mm256_set1_pd(0.5);
  for (int k = 2; k + 1 < L / 2; k += 2) {
    const __m256d p = Gather(Z, at[k], at[k + 1]);
    const __m256d cq = Conj(Gather(Z, at[L - k], at[L - k - 1]));
    const __m256d e = _mm256_mul_pd(half, _mm256_add_pd(p, cq));
    const __m256d o = MulMinusI(_mm256_mul_pd(half, _mm256_sub_pd(p, cq)));
    const __m256d wk = _mm256_loadu_pd(w + 2 * k);
    const __m256d x = Mul(o, wk);
    const __m256d yk = Mul(_mm256_add_pd(e, x), _mm256_loadu_pd(h + 2 * k));
    // h for bins L - k and L - k - 1 is reversed to match the lanes of conj(e - x).
    const __m256d ym = Mul(Conj(_mm256_sub_pd(e, x)), Reverse(_mm256_loadu_pd(h + 2 * (L - k - 1))));
    const __m256d folded = r ? MulConj(_mm256_sub_pd(yk, Conj(ym)), wk) : _mm256_add_pd(yk, Conj(ym));
    _mm256_storeu_pd(z + 2 * k, folded);
  }
}

}  // namespace vorn::dsp::converter::avx2

#else

namespace vorn::dsp::converter::avx2 {
// Without x86-64 and GCC-style intrinsics, Available reports false. The entry points call the
// portable loops over the same k ranges the vector versions cover.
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
void StuffedQuads(const double* Zs, const int* zs, const double* w, const double* s, const double* t, const int* at,
                  int L, double* y) {
  converter::StuffedQuads(Zs, zs, w, s, t, at, L, 1, L / 4, y);
}
void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r, double* z) {
  converter::DecimatedPairs(Z, at, h, w, L, r, 1, L / 2, z);
}
void UnsplitScatter(const double* z, const double* w, const int* zs, int L, double* out) {
  converter::UnsplitScatter(z, w, zs, L, 1, L / 4, out);
}
}  // namespace vorn::dsp::converter::avx2

#endif
