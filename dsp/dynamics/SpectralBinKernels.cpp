/*
 * Per-bin kernels for spectral processing: a smoothed gain step over bins, an optionally
 * accumulating complex multiply, and the magnitudes of two real signals packed into one complex
 * spectrum. Each public entry point picks the AVX2 or the portable form once, on its first call,
 * and keeps that choice for the process. The AVX2 forms handle whole groups of four bins (or two
 * complex values) and pass the remainder to the portable form. When the target is not x86-64 with
 * GCC or Clang, the AVX2 names simply call the portable forms.
 */
#include "dsp/dynamics/SpectralBinKernels.h"

#include <cmath>

#include "dsp/common/Denormals.h"
#include "dsp/common/VectorKernels.h"

namespace vorn::dsp::spectralbins {

namespace {

// (T/E)^strength for a level above the threshold; exp/log costs a fraction of pow, and a threshold of
// 0 (silence) reduces fully.
inline double Target(double t, double level, double strength) {
  // Callers pass only levels above t, so level is nonzero for t >= 0. Example: t = 1, level = 4,
  // strength 0.5 gives exp(0.5 * log 0.25) = 0.5. A zero or negative ratio yields 0.
  const double ratio = t / level;
  return ratio > 0.0 ? (strength == 1.0 ? ratio : std::exp(strength * std::log(ratio))) : 0.0;
}

}  // namespace

// For each bin: level = magnitude * levelScale * tilt, and the target is 1 at or below the
// threshold. Gain is smoothed toward the target and written to the curve. State keeps updating
// under bypass, so the smoothing does not jump when bypass ends. Returns the largest level, or 0
// when count is 0 or no level is positive.
double Portable(const GainStep& s) {
  double largest = 0.0;
  for (int i = 0; i < s.count; ++i) {
    SpectralBinState& st = s.states[i];
    const double level = s.magnitudes[i] * s.levelScale * s.tilt[i];
    const double t = s.customThresholdOn ? s.threshold * st.customThresholdFactor : s.threshold;
    const double target = level > t ? Target(t, level, s.strength) : 1.0;
    double g = st.smoothedGain;
    // One-pole smoothing that uses the attack coefficient while the gain falls and the release
    // coefficient otherwise. Example: g = 1, target = 0.5, attack = 0.9 gives 0.5 + 0.5 * 0.9 =
    // 0.95.
    g = g > target ? target + (g - target) * st.attackCoefficient : target + (g - target) * st.releaseCoefficient;
    st.smoothedGain = SnapDenormal(g);
    if (level > largest) largest = level;
    s.curve[i] = s.bypass ? 1.0 : st.smoothedGain * s.wet + s.dry;
  }
  return largest;
}

double Run(const GainStep& s) {
  // The function-local static runs the CPU check only on the first call; its initialisation is
  // thread-safe in C++11.
  static const bool vector = UseVectorKernels(Avx2Available());
  return vector ? Avx2(s) : Portable(s);
}

// n complex values stored interleaved as re, im. Without accumulate, a receives x*y; with it, x*y
// is added to what a holds.
void ComplexMultiplyPortable(double* a, const double* x, const double* y, int n, bool accumulate) {
  for (int k = 0; k < n; ++k) {
    const double xr = x[2 * k], xi = x[2 * k + 1], yr = y[2 * k], yi = y[2 * k + 1];
    const double re = xr * yr - xi * yi, im = xr * yi + xi * yr;
    a[2 * k] = accumulate ? a[2 * k] + re : re;
    a[2 * k + 1] = accumulate ? a[2 * k + 1] + im : im;
  }
}

// z packs two real signals as real and imaginary parts. For bin p and its mirror m, the first
// signal's spectrum is (Z[p] + conj Z[m]) / 2 and the second's is (Z[p] - conj Z[m]) / 2i; the
// magnitude of the latter is |Z[p] - conj Z[m]| / 2. A null realOut skips the first signal.
void PairMagnitudesPortable(const double* z, const int* at, const int* mirror, int count, double* realOut,
                            double* imaginaryOut) {
  for (int k = 0; k < count; ++k) {
    const int p = at[k], m = mirror[k];
    const double zr = z[2 * p], zi = z[2 * p + 1], mr = z[2 * m], mi = -z[2 * m + 1];
    const double re1 = zr - mr, im1 = zi - mi;
    imaginaryOut[k] = 0.5 * std::sqrt(re1 * re1 + im1 * im1);
    if (realOut) {
      const double re0 = zr + mr, im0 = zi + mi;
      realOut[k] = 0.5 * std::sqrt(re0 * re0 + im0 * im0);
    }
  }
}

void PairMagnitudes(const double* z, const int* at, const int* mirror, int count, double* realOut,
                    double* imaginaryOut) {
  static const bool vector = UseVectorKernels(Avx2Available());
  if (vector)
    PairMagnitudesAvx2(z, at, mirror, count, realOut, imaginaryOut);
  else
    PairMagnitudesPortable(z, at, mirror, count, realOut, imaginaryOut);
}

void ComplexMultiply(double* a, const double* x, const double* y, int n, bool accumulate) {
  static const bool vector = UseVectorKernels(Avx2Available());
  if (vector)
    ComplexMultiplyAvx2(a, x, y, n, accumulate);
  else
    ComplexMultiplyPortable(a, x, y, n, accumulate);
}

}  // namespace vorn::dsp::spectralbins

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace vorn::dsp::spectralbins {

// True only when the CPU reports both AVX2 and FMA.
bool Avx2Available() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

__attribute__((target("avx2"))) double Avx2(const GainStep& s) {
  // Four records fill exactly four vectors, and the field order {attack, release, gain, factor} is
  // what the transpose and the gain write-back at offsets 2, 6, 10, 14 rely on.
  static_assert(sizeof(SpectralBinState) == 4 * sizeof(double), "a bin state is one vector");
  const __m256d levelScale = _mm256_set1_pd(s.levelScale), threshold = _mm256_set1_pd(s.threshold);
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  const __m256d snapLow = _mm256_set1_pd(-1e-15), snapHigh = _mm256_set1_pd(1e-15);
  const __m256d wet = _mm256_set1_pd(s.wet), dry = _mm256_set1_pd(s.dry);
  __m256d largest = zero;
  const int whole = s.count & ~3;
  for (int i = 0; i < whole; i += 4) {
    // Four bin records {attack, release, gain, factor} turned into four vectors of one field each.
    double* base = reinterpret_cast<double*>(s.states + i);
    const __m256d r0 = _mm256_loadu_pd(base), r1 = _mm256_loadu_pd(base + 4);
    const __m256d r2 = _mm256_loadu_pd(base + 8), r3 = _mm256_loadu_pd(base + 12);
    const __m256d t01lo = _mm256_unpacklo_pd(r0, r1), t01hi = _mm256_unpackhi_pd(r0, r1);
    const __m256d t23lo = _mm256_unpacklo_pd(r2, r3), t23hi = _mm256_unpackhi_pd(r2, r3);
    // The unpacks pair field 0 and field 1 of records 0/1 and 2/3; selector 0x20 joins the low
    // halves (fields 0 and 1), and 0x31 joins the high halves (fields 2 and 3).
    const __m256d attack = _mm256_permute2f128_pd(t01lo, t23lo, 0x20);
    const __m256d release = _mm256_permute2f128_pd(t01hi, t23hi, 0x20);
    const __m256d gain = _mm256_permute2f128_pd(t01lo, t23lo, 0x31);
    const __m256d factor = _mm256_permute2f128_pd(t01hi, t23hi, 0x31);

    const __m256d level =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(s.magnitudes + i), levelScale), _mm256_loadu_pd(s.tilt + i));
    const __m256d t = s.customThresholdOn ? _mm256_mul_pd(threshold, factor) : threshold;
    const __m256d above = _mm256_cmp_pd(level, t, _CMP_GT_OQ);
    __m256d target = one;
    // When no lane is above its threshold, the division is skipped and every target stays 1.
    if (_mm256_movemask_pd(above)) {
      const __m256d ratio = _mm256_div_pd(t, level);
      // A zero, negative or NaN ratio becomes 0, matching Target. Lanes that are not above the
      // threshold are replaced by 1 in the blend below.
      __m256d reduced = _mm256_and_pd(ratio, _mm256_cmp_pd(ratio, zero, _CMP_GT_OQ));  // 0 unless ratio > 0
      // exp and log have no vector form here, so a strength other than 1 computes each lane above
      // the threshold with the scalar Target.
      if (s.strength != 1.0) {
        alignas(32) double lanes[4], levels[4], ts[4];
        _mm256_store_pd(lanes, reduced);
        _mm256_store_pd(levels, level);
        _mm256_store_pd(ts, t);
        const int mask = _mm256_movemask_pd(above);
        for (int k = 0; k < 4; ++k)
          if (mask & (1 << k)) lanes[k] = Target(ts[k], levels[k], s.strength);
        reduced = _mm256_load_pd(lanes);
      }
      target = _mm256_blendv_pd(one, reduced, above);
    }
    // Lanes whose gain exceeds the target take the attack coefficient and the rest take release,
    // as in the portable loop.
    const __m256d falling = _mm256_cmp_pd(gain, target, _CMP_GT_OQ);
    const __m256d coefficient = _mm256_blendv_pd(release, attack, falling);
    __m256d g = _mm256_add_pd(target, _mm256_mul_pd(_mm256_sub_pd(gain, target), coefficient));
    // Values strictly between -1e-15 and 1e-15 are cleared to exactly zero by the andnot.
    const __m256d tiny = _mm256_and_pd(_mm256_cmp_pd(g, snapLow, _CMP_GT_OQ), _mm256_cmp_pd(g, snapHigh, _CMP_LT_OQ));
    g = _mm256_andnot_pd(tiny, g);
    alignas(32) double gains[4];
    _mm256_store_pd(gains, g);
    // Only the gain field of each record is written back; attack, release and factor stay
    // untouched.
    base[2] = gains[0], base[6] = gains[1], base[10] = gains[2], base[14] = gains[3];
    // max_pd returns its second operand when a lane is NaN, so a NaN level leaves largest
    // unchanged, like the scalar comparison.
    largest = _mm256_max_pd(level, largest);  // level > largest ? level : largest, lane by lane
    const __m256d mixed = s.bypass ? one : _mm256_add_pd(_mm256_mul_pd(g, wet), dry);
    _mm256_storeu_pd(s.curve + i, mixed);
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, largest);
  double result = 0.0;
  for (double v : lanes)
    if (v > result) result = v;
  // The fewer than four bins left over run through Portable on a copy shifted past the whole
  // groups; the two maxima are then combined.
  GainStep rest = s;
  rest.magnitudes += whole, rest.tilt += whole, rest.states += whole, rest.curve += whole;
  rest.count -= whole;
  const double tail = Portable(rest);
  return tail > result ? tail : result;
}

// Four bins per vector, gathered from their permuted places; no fused multiply-add, and square root
// and negation are exact, so every lane rounds as the portable form does.
__attribute__((target("avx2"))) void PairMagnitudesAvx2(const double* z, const int* at, const int* mirror, int count,
                                                       double* realOut, double* imaginaryOut) {
  const __m256d half = _mm256_set1_pd(0.5), sign = _mm256_set1_pd(-0.0);
  // The masked gather with every lane on: the plain one starts from an undefined register, which
  // compilers warn about.
  const __m256d none = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const int whole = count & ~3;
  for (int k = 0; k < whole; k += 4) {
    // Complex indices are doubled into double offsets for the 8-byte gather; z + 1 selects the
    // imaginary parts.
    const __m128i p = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)), 1);
    const __m128i m = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mirror + k)), 1);
    const __m256d zr = _mm256_mask_i32gather_pd(none, z, p, all, 8);
    const __m256d zi = _mm256_mask_i32gather_pd(none, z + 1, p, all, 8);
    const __m256d mr = _mm256_mask_i32gather_pd(none, z, m, all, 8);
    // XOR with -0.0 flips only the sign bit, giving conj of the mirror value.
    const __m256d mi = _mm256_xor_pd(_mm256_mask_i32gather_pd(none, z + 1, m, all, 8), sign);
    const __m256d re1 = _mm256_sub_pd(zr, mr), im1 = _mm256_sub_pd(zi, mi);
    _mm256_storeu_pd(imaginaryOut + k,
                     _mm256_mul_pd(half, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(re1, re1), _mm256_mul_pd(im1, im1)))));
    if (realOut) {
      const __m256d re0 = _mm256_add_pd(zr, mr), im0 = _mm256_add_pd(zi, mi);
      _mm256_storeu_pd(realOut + k,
                       _mm256_mul_pd(half, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(re0, re0), _mm256_mul_pd(im0, im0)))));
    }
  }
  PairMagnitudesPortable(z, at + whole, mirror + whole, count - whole, realOut ? realOut + whole : nullptr,
                         imaginaryOut + whole);
}

// Two complex values per vector; no fused multiply-add, so every product and sum rounds as in the
// portable form.
__attribute__((target("avx2"))) void ComplexMultiplyAvx2(double* a, const double* x, const double* y, int n,
                                                        bool accumulate) {
  // Whole pairs of complex values go through the vector loop; an odd last value goes to the
  // portable form.
  const int whole = n & ~1;
  for (int k = 0; k < whole; k += 2) {
    const __m256d xv = _mm256_loadu_pd(x + 2 * k), yv = _mm256_loadu_pd(y + 2 * k);
    const __m256d xr = _mm256_movedup_pd(xv);              // xr xr
    const __m256d xi = _mm256_permute_pd(xv, 0xF);         // xi xi
    const __m256d swapped = _mm256_permute_pd(yv, 0x5);    // yi yr
    // lane 0: xr yr - xi yi; lane 1: xr yi + xi yr
    const __m256d product = _mm256_addsub_pd(_mm256_mul_pd(xr, yv), _mm256_mul_pd(xi, swapped));
    _mm256_storeu_pd(a + 2 * k, accumulate ? _mm256_add_pd(_mm256_loadu_pd(a + 2 * k), product) : product);
  }
  ComplexMultiplyPortable(a + 2 * whole, x + 2 * whole, y + 2 * whole, n - whole, accumulate);
}

}  // namespace vorn::dsp::spectralbins

#else

namespace vorn::dsp::spectralbins {
// Without the x86-64 GCC/Clang path, AVX2 is reported as absent, so dispatch always takes the
// portable forms. The stubs only keep the names defined.
bool Avx2Available() { return false; }
double Avx2(const GainStep& s) { return Portable(s); }
void ComplexMultiplyAvx2(double* a, const double* x, const double* y, int n, bool accumulate) {
  ComplexMultiplyPortable(a, x, y, n, accumulate);
}
void PairMagnitudesAvx2(const double* z, const int* at, const int* mirror, int count, double* realOut,
                        double* imaginaryOut) {
  PairMagnitudesPortable(z, at, mirror, count, realOut, imaginaryOut);
}
}  // namespace vorn::dsp::spectralbins

#endif
