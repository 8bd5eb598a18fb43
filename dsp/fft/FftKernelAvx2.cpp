// The FFT kernel compiled for AVX2 and FMA, chosen at run time on processors that have them (see
// FftCore.cpp); everything here carries the target attribute, so the rest of the library still runs
// on any x86-64. The kernel computes exactly the recursion of the generic kernel, two values of k per
// vector; results differ from it only in rounding (fused multiply-adds).
#include "dsp/fft/FftCore.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define VORN_AVX2 __attribute__((target("avx2,fma")))

namespace vorn::dsp::fftcore::avx2 {
namespace {

// (re, im) -> (im, re) per complex value.
VORN_AVX2 inline __m256d Swap(__m256d x) {
  return _mm256_permute_pd(x, 0x5);
}

// (x.im, -x.re) per complex value: -i x.
VORN_AVX2 inline __m256d MulMinusI(__m256d x) {
  return _mm256_xor_pd(Swap(x), _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}

// (-x.im, x.re) per complex value: i x.
VORN_AVX2 inline __m256d MulPlusI(__m256d x) {
  return _mm256_xor_pd(Swap(x), _mm256_set_pd(0.0, -0.0, 0.0, -0.0));
}

VORN_AVX2 inline __m256d Mul(__m256d x, __m256d w) {  // x w
  return _mm256_fmaddsub_pd(x, _mm256_movedup_pd(w), _mm256_mul_pd(Swap(x), _mm256_permute_pd(w, 0xF)));
}

VORN_AVX2 inline __m256d MulConj(__m256d x, __m256d w) {  // x conj(w)
  return _mm256_fmsubadd_pd(x, _mm256_movedup_pd(w), _mm256_mul_pd(Swap(x), _mm256_permute_pd(w, 0xF)));
}

// One conjugate-pair split-radix butterfly on two values of k: forward (decimation in frequency)
// x0, x1 -> sums, x2 -> (d1 + i d2) w^k, x3 -> (d1 - i d2) conj(w^k); inverse is its transpose.
VORN_AVX2 inline void ForwardButterfly(__m256d& x0, __m256d& x1, __m256d& x2, __m256d& x3, __m256d wk) {
  const __m256d d1 = _mm256_sub_pd(x0, x2);
  const __m256d e = MulMinusI(_mm256_sub_pd(x1, x3));
  x0 = _mm256_add_pd(x0, x2);
  x1 = _mm256_add_pd(x1, x3);
  x2 = Mul(_mm256_sub_pd(d1, e), wk);
  x3 = MulConj(_mm256_add_pd(d1, e), wk);
}

VORN_AVX2 inline void InverseButterfly(__m256d& x0, __m256d& x1, __m256d& x2, __m256d& x3, __m256d wk) {
  const __m256d u = MulConj(x2, wk);
  const __m256d v = Mul(x3, wk);
  const __m256d s = _mm256_add_pd(u, v);
  const __m256d e = MulMinusI(_mm256_sub_pd(u, v));
  x2 = _mm256_sub_pd(x0, s);
  x0 = _mm256_add_pd(x0, s);
  x3 = _mm256_sub_pd(x1, e);
  x1 = _mm256_add_pd(x1, e);
}

// One step of size n = 4q over memory.
template <bool kInverse>
VORN_AVX2 void Pass(double* a, int q, const double* w) {
  double* b = a + 2 * q;
  double* c = a + 4 * q;
  double* d = a + 6 * q;
  for (int i = 0; i < 2 * q; i += 4) {
    __m256d x0 = _mm256_loadu_pd(a + i), x1 = _mm256_loadu_pd(b + i);
    __m256d x2 = _mm256_loadu_pd(c + i), x3 = _mm256_loadu_pd(d + i);
    if constexpr (kInverse) {
      InverseButterfly(x0, x1, x2, x3, _mm256_loadu_pd(w + i));
    } else {
      ForwardButterfly(x0, x1, x2, x3, _mm256_loadu_pd(w + i));
    }
    _mm256_storeu_pd(a + i, x0), _mm256_storeu_pd(b + i, x1);
    _mm256_storeu_pd(c + i, x2), _mm256_storeu_pd(d + i, x3);
  }
}

// ---- small sizes in registers: r holds 2V complex values, two per vector ----------------------

#define VORN_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

// (x0, x1) -> (x0 + x1, x0 - x1)
VORN_AVX2_INLINE __m256d Butterfly(__m256d r) {
  const __m256d s = _mm256_permute2f128_pd(r, r, 0x01);
  return _mm256_blend_pd(_mm256_add_pd(r, s), _mm256_sub_pd(s, r), 0xC);
}

constexpr int Log2Of(int n) {
  return n <= 1 ? 0 : 1 + Log2Of(n / 2);
}

// One split-radix step over registers: quarter = Q vectors, w = the size's twiddles.
template <int Q>
VORN_AVX2_INLINE void ForwardStep(__m256d* r, const double* w) {
  for (int j = 0; j < Q; ++j)
    ForwardButterfly(r[j], r[Q + j], r[2 * Q + j], r[3 * Q + j], _mm256_loadu_pd(w + 4 * j));
}

template <int Q>
VORN_AVX2_INLINE void InverseStep(__m256d* r, const double* w) {
  for (int j = 0; j < Q; ++j)
    InverseButterfly(r[j], r[Q + j], r[2 * Q + j], r[3 * Q + j], _mm256_loadu_pd(w + 4 * j));
}

template <int V>
VORN_AVX2_INLINE void ForwardRegs(__m256d* r, const Tables& t) {
  if constexpr (V == 1) {
    r[0] = Butterfly(r[0]);
  } else if constexpr (V == 2) {
    // Size 4: (a0 + a2, a1 + a3) is a size-2 problem; d1 = a0 - a2 and d2 = a1 - a3 give
    // (d1 + i d2, d1 - i d2).
    const __m256d d = _mm256_sub_pd(r[0], r[1]);
    r[0] = Butterfly(_mm256_add_pd(r[0], r[1]));
    const __m256d d1 = _mm256_permute2f128_pd(d, d, 0x00);
    const __m256d d2 = _mm256_permute2f128_pd(d, d, 0x11);
    r[1] = _mm256_add_pd(d1, _mm256_xor_pd(Swap(d2), _mm256_set_pd(-0.0, 0.0, 0.0, -0.0)));
  } else {
    constexpr int lg = Log2Of(2 * V);
    ForwardStep<V / 4>(r, t.TwiddlesOf(lg));
    ForwardRegs<V / 4>(r + V / 2, t);
    ForwardRegs<V / 4>(r + 3 * V / 4, t);
    ForwardRegs<V / 2>(r, t);
  }
}

template <int V>
VORN_AVX2_INLINE void InverseRegs(__m256d* r, const Tables& t) {
  if constexpr (V == 1) {
    r[0] = Butterfly(r[0]);
  } else if constexpr (V == 2) {
    // Size 4: (A0, A1) from the size-2 half; u = a2, v = a3; out (A0 + (u+v), A1 - i(u-v)) and
    // (A0 - (u+v), A1 + i(u-v)).
    const __m256d a = Butterfly(r[0]);
    const __m256d sw = _mm256_permute2f128_pd(r[1], r[1], 0x01);  // (v, u)
    const __m256d sum = _mm256_add_pd(r[1], sw);                  // (u + v, u + v)
    const __m256d diff = _mm256_sub_pd(r[1], sw);                 // (u - v, v - u)
    const __m256d iDiff = MulPlusI(diff);
    const __m256d y = _mm256_blend_pd(sum, iDiff, 0xC);  // (u + v, -i (u - v))
    r[0] = _mm256_add_pd(a, y);
    r[1] = _mm256_sub_pd(a, y);
  } else {
    constexpr int lg = Log2Of(2 * V);
    InverseRegs<V / 2>(r, t);
    InverseRegs<V / 4>(r + V / 2, t);
    InverseRegs<V / 4>(r + 3 * V / 4, t);
    InverseStep<V / 4>(r, t.TwiddlesOf(lg));
  }
}

template <int V, bool kInverse>
VORN_AVX2 void LeafKernel(const Tables& t, double* a) {
  __m256d r[V];
  // Fully unrolled so that the compiler keeps whole-vector loads and stores: a copy loop that it turns
  // into 16-byte moves through the stack stalls every later 32-byte load of the same values.
#pragma GCC unroll 64
  for (int j = 0; j < V; ++j) r[j] = _mm256_loadu_pd(a + 4 * j);
  if constexpr (kInverse) {
    InverseRegs<V>(r, t);
  } else {
    ForwardRegs<V>(r, t);
  }
#pragma GCC unroll 64
  for (int j = 0; j < V; ++j) _mm256_storeu_pd(a + 4 * j, r[j]);
}

// The step of size n and the step of size n/2 on its first half in one sweep over the data: each
// position k < n/8 carries the eight values k + j n/8. The inverse runs the two steps transposed.
template <bool kInverse>
VORN_AVX2 void PassPair(double* a, int n, const double* w, const double* wHalf) {
  const int h = n / 4;  // n/8 complex values, in doubles
  for (int i = 0; i < h; i += 4) {
    double* p = a + i;
    __m256d r[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_pd(p + j * h);
    const __m256d w0 = _mm256_loadu_pd(w + i), w1 = _mm256_loadu_pd(w + h + i);
    const __m256d wh = _mm256_loadu_pd(wHalf + i);
    if constexpr (kInverse) {
      InverseButterfly(r[0], r[1], r[2], r[3], wh);
      InverseButterfly(r[0], r[2], r[4], r[6], w0);
      InverseButterfly(r[1], r[3], r[5], r[7], w1);
    } else {
      ForwardButterfly(r[0], r[2], r[4], r[6], w0);
      ForwardButterfly(r[1], r[3], r[5], r[7], w1);
      ForwardButterfly(r[0], r[1], r[2], r[3], wh);
    }
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) _mm256_storeu_pd(p + j * h, r[j]);
  }
}

// Sizes up to 32 run entirely in the register kernels; returns false for larger sizes.
template <bool kInverse>
VORN_AVX2 bool Leaf(const Tables& t, double* a, int lg) {
  switch (lg) {
    case 0:
      return true;
    case 1:
      kInverse ? generic::Inverse(t, a, lg) : generic::Forward(t, a, lg);
      return true;
    case 2:
      LeafKernel<2, kInverse>(t, a);
      return true;
    case 3:
      LeafKernel<4, kInverse>(t, a);
      return true;
    case 4:
      LeafKernel<8, kInverse>(t, a);
      return true;
    case 5:
      LeafKernel<16, kInverse>(t, a);
      return true;
    default:
      return false;
  }
}

// Sizes 2^6 .. 2^10 use the paired steps. From 2^11 on, the eight streams of a paired step lie a
// multiple of 4 KB apart, all in one set of an 8-way level-1 cache, and evict each other.
constexpr int kPairFrom = 6, kPairTo = 10;

VORN_AVX2 void Forward(const Tables& t, double* a, int lg) {
  if (Leaf<false>(t, a, lg)) return;
  const int n = 1 << lg;  // a + n is complex value n/2
  if (lg >= kPairFrom && lg <= kPairTo) {
    PassPair<false>(a, n, t.TwiddlesOf(lg), t.TwiddlesOf(lg - 1));
    Forward(t, a, lg - 2);
    Forward(t, a + n / 2, lg - 3);
    Forward(t, a + n / 2 + n / 4, lg - 3);
    Forward(t, a + n, lg - 2);
    Forward(t, a + n + n / 2, lg - 2);
    return;
  }
  Pass<false>(a, n / 4, t.TwiddlesOf(lg));
  Forward(t, a, lg - 1);
  Forward(t, a + n, lg - 2);
  Forward(t, a + n + n / 2, lg - 2);
}

VORN_AVX2 void Inverse(const Tables& t, double* a, int lg) {
  if (Leaf<true>(t, a, lg)) return;
  const int n = 1 << lg;
  if (lg >= kPairFrom && lg <= kPairTo) {
    Inverse(t, a, lg - 2);
    Inverse(t, a + n / 2, lg - 3);
    Inverse(t, a + n / 2 + n / 4, lg - 3);
    Inverse(t, a + n, lg - 2);
    Inverse(t, a + n + n / 2, lg - 2);
    PassPair<true>(a, n, t.TwiddlesOf(lg), t.TwiddlesOf(lg - 1));
    return;
  }
  Inverse(t, a, lg - 1);
  Inverse(t, a + n, lg - 2);
  Inverse(t, a + n + n / 2, lg - 2);
  Pass<true>(a, n / 4, t.TwiddlesOf(lg));
}

// (x0, x1) -> (x1, x0)
VORN_AVX2_INLINE __m256d Reverse(__m256d x) {
  return _mm256_permute2f128_pd(x, x, 0x01);
}

VORN_AVX2_INLINE __m256d Conj(__m256d x) {
  return _mm256_xor_pd(x, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}

}  // namespace

namespace {

// Two k per step: p = (Z_k, Z_k+1) and q = (Z_m-k, Z_m-k-1); with s the scale, e = s (p + conj q),
// d = s (p - conj q), and the pair becomes (e + g, conj(e - g)) with g = (-i d) w^k forward (s = 1/2)
// and g = (i d) conj(w^k) inverse.
template <bool kInverse>
VORN_AVX2 void SplitPairs(double* a, int m, const double* split, double scale) {
  const __m256d s = _mm256_set1_pd(scale);
  for (int k = 2; k < m / 2; k += 2) {
    double* pk = a + 2 * k;
    double* qk = a + 2 * (m - k - 1);
    const __m256d p = _mm256_loadu_pd(pk);
    const __m256d cq = Conj(Reverse(_mm256_loadu_pd(qk)));
    const __m256d e = _mm256_mul_pd(s, _mm256_add_pd(p, cq));
    const __m256d d = _mm256_mul_pd(s, _mm256_sub_pd(p, cq));
    const __m256d w = _mm256_loadu_pd(split + 2 * k);
    // x = -i d forward, i d inverse; its swapped form is d with one sign flipped, so no second shuffle.
    const __m256d x = kInverse ? MulPlusI(d) : MulMinusI(d);
    const __m256d xSwapped = _mm256_xor_pd(
        d, kInverse ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0) : _mm256_set_pd(0.0, -0.0, 0.0, -0.0));
    const __m256d wr = _mm256_movedup_pd(w), wi = _mm256_permute_pd(w, 0xF);
    const __m256d g = kInverse ? _mm256_fmsubadd_pd(x, wr, _mm256_mul_pd(xSwapped, wi))   // x conj(w)
                               : _mm256_fmaddsub_pd(x, wr, _mm256_mul_pd(xSwapped, wi));  // x w
    _mm256_storeu_pd(pk, _mm256_add_pd(e, g));
    _mm256_storeu_pd(qk, Reverse(Conj(_mm256_sub_pd(e, g))));
  }
}

}  // namespace

VORN_AVX2 void SplitForward(double* a, int m, const double* split) {
  SplitPairs<false>(a, m, split, 0.5);
}
VORN_AVX2 void SplitInverse(double* a, int m, const double* split, double factor) {
  SplitPairs<true>(a, m, split, factor);
}

bool Available() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void KernelForward(const Tables& t, double* a, int lg) {
  Forward(t, a, lg);
}
void KernelInverse(const Tables& t, double* a, int lg) {
  Inverse(t, a, lg);
}

}  // namespace vorn::dsp::fftcore::avx2

#else

namespace vorn::dsp::fftcore::avx2 {
bool Available() {
  return false;
}
void KernelForward(const Tables& t, double* a, int lg) {
  generic::Forward(t, a, lg);
}
void KernelInverse(const Tables& t, double* a, int lg) {
  generic::Inverse(t, a, lg);
}
void SplitForward(double*, int, const double*) {}
void SplitInverse(double*, int, const double*, double) {}
}  // namespace vorn::dsp::fftcore::avx2

#endif
