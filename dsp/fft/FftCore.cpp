#include "dsp/fft/FftCore.h"

#include <algorithm>
#include <atomic>
#include <complex>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "dsp/common/VectorKernels.h"
#include "dsp/fft/PermutedComplexFft.h"

namespace vorn::dsp::fftcore {
namespace {

// ---- table building ------------------------------------------------------------------------------

// The cycles of the permutation pos (size n) from out[0] on: each is its length followed by its
// entries; fixed points are left out. Returns the end. At most n + n/2 entries: every cycle has
// at least two entries besides its length.
std::int32_t* WriteCycles(int n, const std::vector<std::int32_t>& pos, std::int32_t* out) {
  std::vector<bool> seen(n, false);
  for (int start = 0; start < n; ++start) {
    if (seen[start] || pos[start] == start) continue;
    std::int32_t* length = out++;
    for (int c = start; !seen[c]; c = pos[c]) {
      seen[c] = true;
      *out++ = c;
    }
    *length = static_cast<std::int32_t>(out - length - 1);
  }
  return out;
}

// Room for every size; nothing is filled yet.
Tables* MakeTables() {
  auto* t = new Tables;
  t->avx2 = UseVectorKernels(avx2::Available());
  int total = 0;
  for (int b = 3; b <= kMaxKernelLog2; ++b) {
    t->twiddleOffset[b] = total;
    total += (1 << b) / 4;
  }
  t->twiddles.resize(2 * static_cast<std::size_t>(total));
  t->permutation.resize(kPermutationTableLength);
  std::size_t cycleRoom = 0;
  for (int b = 1; b <= kMaxNaturalLog2; ++b) cycleRoom += (1u << b) + (1u << (b - 1));
  t->cycles.resize(cycleRoom);
  t->reversedCycles.resize(cycleRoom);
  return t;
}

// Fills the entries of size 2^b; every smaller size is already built.
void BuildSize(Tables& t, int b) {
  const int n = 1 << b;
  if (b >= 3) {
    const int quarter = n / 4;
    std::vector<std::complex<double>> w(quarter, {1.0, 0.0});
    MakeFftTwiddles(quarter - 1, w.data() + 1, true);
    double* out = t.twiddles.data() + 2 * t.twiddleOffset[b];
    for (int k = 0; k < quarter; ++k) out[2 * k] = w[k].real(), out[2 * k + 1] = w[k].imag();
  }
  if (n >= 16) MakeFftPermutation(t.permutation.data(), n - 16, n);
  if (b >= 1 && b <= kMaxNaturalLog2) {
    std::vector<std::int32_t> pos(n);
    // The same permutation as the one just stored, when it was: copied rather than built twice.
    if (n >= 16) {
      std::copy_n(t.permutation.data() + (n - 16), n, pos.data());
    } else {
      MakeFftPermutation(pos.data(), 0, n);
    }
    std::int32_t* begin = t.cycles.data() + t.cycleOffset[b];
    std::int32_t* end = WriteCycles(n, pos, begin);
    std::int32_t* reversed = t.reversedCycles.data() + t.cycleOffset[b];
    std::copy(begin, end, reversed);
    for (std::int32_t* length = reversed; length != reversed + (end - begin); length += *length + 1)
      std::reverse(length + 1, length + 1 + *length);
    t.cycleOffset[b + 1] = static_cast<int>(end - t.cycles.data());
  }
}

Tables& TableStorage() {
  // A function-local static is initialised exactly once, and other threads wait until it is complete.
  // Owned, so that a host unloading the plug-in gets the memory back.
  static const std::unique_ptr<Tables> tables(MakeTables());
  return *tables;
}

std::atomic<int> gBuiltLog2{0};  // every size up to 2^gBuiltLog2 is built (size 1 needs nothing)
std::mutex gBuildLock;

// ---- the kernel ----------------------------------------------------------------------------------

inline void Butterfly2(double* a) {
  const double r = a[0], i = a[1];
  a[0] = r + a[2];
  a[1] = i + a[3];
  a[2] = r - a[2];
  a[3] = i - a[3];
}

// One conjugate-pair split-radix step of size n = 4q (decimation in frequency), w = e^(+2 pi i/n).
void ForwardPass(double* a, int q, const double* w) {
  double* b = a + 2 * q;
  double* c = a + 4 * q;
  double* d = a + 6 * q;
  for (int k = 0; k < q; ++k) {
    const int r = 2 * k, i = r + 1;
    const double d1r = a[r] - c[r], d1i = a[i] - c[i];
    const double d2r = b[r] - d[r], d2i = b[i] - d[i];
    a[r] += c[r];
    a[i] += c[i];
    b[r] += d[r];
    b[i] += d[i];
    const double pr = d1r - d2i, pi = d1i + d2r;  // d1 + i d2
    const double mr = d1r + d2i, mi = d1i - d2r;  // d1 - i d2
    const double wr = w[r], wi = w[i];
    c[r] = pr * wr - pi * wi;  // (d1 + i d2) w^k
    c[i] = pr * wi + pi * wr;
    d[r] = mr * wr + mi * wi;  // (d1 - i d2) conj(w^k)
    d[i] = mi * wr - mr * wi;
  }
}

// The transpose of ForwardPass (decimation in time).
void InversePass(double* a, int q, const double* w) {
  double* b = a + 2 * q;
  double* c = a + 4 * q;
  double* d = a + 6 * q;
  for (int k = 0; k < q; ++k) {
    const int r = 2 * k, i = r + 1;
    const double wr = w[r], wi = w[i];
    const double ur = c[r] * wr + c[i] * wi, ui = c[i] * wr - c[r] * wi;  // c conj(w^k)
    const double vr = d[r] * wr - d[i] * wi, vi = d[r] * wi + d[i] * wr;  // d w^k
    const double sr = ur + vr, si = ui + vi;
    const double dr = ur - vr, di = ui - vi;
    const double a0r = a[r], a0i = a[i], a1r = b[r], a1i = b[i];
    a[r] = a0r + sr;
    a[i] = a0i + si;
    c[r] = a0r - sr;
    c[i] = a0i - si;
    b[r] = a1r + di;  // A1 - i (u - v)
    b[i] = a1i - dr;
    d[r] = a1r - di;  // A1 + i (u - v)
    d[i] = a1i + dr;
  }
}

// ---- reordering and the generic fallback ---------------------------------------------------------

inline void MoveComplex(double* a, int to, int from) {
  std::memcpy(a + 2 * to, a + 2 * from, 2 * sizeof(double));
}

// Moves values along cycles c0, c1, ..., c(L-1) (each stored as L followed by its positions): the
// value at c(j+1) moves to c(j), and the value at c0 to c(L-1). With the tables' cycles this takes
// kernel order to natural order; with the reversed cycles natural order to kernel order.
void FollowCycles(const std::int32_t* cyc, const std::int32_t* end, double* a) {
  double saved[2];
  while (cyc < end) {
    const int length = *cyc++;
    std::memcpy(saved, a + 2 * cyc[0], sizeof saved);
    int j = 0;
    for (; j + 4 < length; j += 4) {  // unrolled: the moves are independent of one another
      MoveComplex(a, cyc[j], cyc[j + 1]);
      MoveComplex(a, cyc[j + 1], cyc[j + 2]);
      MoveComplex(a, cyc[j + 2], cyc[j + 3]);
      MoveComplex(a, cyc[j + 3], cyc[j + 4]);
    }
    for (; j + 1 < length; ++j) MoveComplex(a, cyc[j], cyc[j + 1]);
    std::memcpy(a + 2 * cyc[length - 1], saved, sizeof saved);
    cyc += length;
  }
}

// Sizes beyond the tables: bit reversal and radix-2 spans, each twiddle from the library functions.
void Radix2Fft(double* a, int n, int sign) {
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
  }
  for (int len = 2; len <= n; len <<= 1) {
    const int half = len / 2;
    for (int k = 0; k < half; ++k) {
      const double angle = sign * 2.0 * M_PI * k / len;
      const double wr = std::cos(angle), wi = std::sin(angle);
      for (int s = k; s < n; s += len) {
        double* p = a + 2 * s;
        double* q = a + 2 * (s + half);
        const double tr = q[0] * wr - q[1] * wi, ti = q[0] * wi + q[1] * wr;
        q[0] = p[0] - tr;
        q[1] = p[1] - ti;
        p[0] += tr;
        p[1] += ti;
      }
    }
  }
}

// (cos, sin)(2 pi k / n) for the real split, from the caller's table or computed for sizes beyond it.
inline void SplitTwiddle(const double* split, int stride, int n, int k, double& wr, double& wi) {
  if (split) {
    wr = split[2 * k * stride];
    wi = split[2 * k * stride + 1];
  } else {
    wr = std::cos(2.0 * M_PI * k / n);
    wi = std::sin(2.0 * M_PI * k / n);
  }
}

const double kUnitTwiddle[2] = {1.0, 0.0};

}  // namespace

namespace generic {

void Forward(const Tables& t, double* a, int lg) {
  if (lg == 0) return;
  if (lg == 1) return Butterfly2(a);
  const int n = 1 << lg;
  ForwardPass(a, n / 4, lg == 2 ? kUnitTwiddle : t.TwiddlesOf(lg));
  Forward(t, a + n, lg - 2);
  Forward(t, a + n + n / 2, lg - 2);
  Forward(t, a, lg - 1);
}

void Inverse(const Tables& t, double* a, int lg) {
  if (lg == 0) return;
  if (lg == 1) return Butterfly2(a);
  const int n = 1 << lg;
  Inverse(t, a, lg - 1);
  Inverse(t, a + n, lg - 2);
  Inverse(t, a + n + n / 2, lg - 2);
  InversePass(a, n / 4, lg == 2 ? kUnitTwiddle : t.TwiddlesOf(lg));
}

}  // namespace generic

const Tables& GetTables(int log2Size) {
  Tables& t = TableStorage();
  const int wanted = std::clamp(log2Size, 0, kMaxKernelLog2);
  // Acquire: the entries of the sizes built are visible to whoever sees the count.
  if (gBuiltLog2.load(std::memory_order_acquire) >= wanted) return t;
  std::lock_guard<std::mutex> guard(gBuildLock);
  int built = gBuiltLog2.load(std::memory_order_relaxed);
  for (; built < wanted; ++built) BuildSize(t, built + 1);
  gBuiltLog2.store(built, std::memory_order_release);
  return t;
}

const Tables& GetTables() { return GetTables(kMaxKernelLog2); }

int BuiltTableLog2() { return gBuiltLog2.load(std::memory_order_acquire); }

int Log2(int n) {
  int lg = 0;
  while ((1 << lg) < n) ++lg;
  return lg;
}

namespace {

inline void Forward(const Tables& t, double* a, int lg) {
  if (t.avx2) return avx2::KernelForward(t, a, lg);
  generic::Forward(t, a, lg);
}

inline void Inverse(const Tables& t, double* a, int lg) {
  if (t.avx2) return avx2::KernelInverse(t, a, lg);
  generic::Inverse(t, a, lg);
}

}  // namespace

void KernelForward(const Tables& t, double* a, int n) {
  Forward(t, a, Log2(n));
}
void KernelInverse(const Tables& t, double* a, int n) {
  Inverse(t, a, Log2(n));
}

void NaturalFft(const Tables& t, double* a, int n, int sign) {
  if (n <= 1) return;
  const int lg = Log2(n);
  if (lg > kMaxNaturalLog2) return Radix2Fft(a, n, sign);
  const int begin = t.cycleOffset[lg], end = t.cycleOffset[lg + 1];
  if (sign < 0) {
    Forward(t, a, lg);
    FollowCycles(t.cycles.data() + begin, t.cycles.data() + end, a);
  } else {
    FollowCycles(t.reversedCycles.data() + begin, t.reversedCycles.data() + end, a);
    Inverse(t, a, lg);
  }
}

// z_j = x_2j + i x_2j+1 and its m-point transform Z (m = n/2) give the even and odd halves
// E_k = (Z_k + conj Z_m-k) / 2 and O_k = (Z_k - conj Z_m-k) / 2i, and X_k = E_k + w^k O_k, w = e^(2 pi i/n).
void RealForwardPacked(const Tables& t, double* a, int n, const double* split, int stride) {
  const int m = n / 2;
  NaturalFft(t, a, m, 1);
  const bool vector = t.avx2 && split && stride == 1 && m >= 8;
  if (vector) avx2::SplitForward(a, m, split);  // k = 2 .. m/2 - 1
  for (int k = 1; k < (vector ? 2 : m / 2); ++k) {
    double* p = a + 2 * k;
    double* q = a + 2 * (m - k);
    const double er = 0.5 * (p[0] + q[0]), ei = 0.5 * (p[1] - q[1]);
    const double orr = 0.5 * (p[1] + q[1]), oi = -0.5 * (p[0] - q[0]);
    double wr, wi;
    SplitTwiddle(split, stride, n, k, wr, wi);
    const double xr = wr * orr - wi * oi, xi = wr * oi + wi * orr;
    p[0] = er + xr;
    p[1] = ei + xi;
    q[0] = er - xr;  // X_m-k = conj(E_k - w^k O_k)
    q[1] = xi - ei;
  }
  // Bin m/2 is already in place: there E = Re Z, O = Im Z and w^k = i.
  const double d0 = a[0], d1 = a[1];
  a[0] = d0 + d1;
  a[1] = d0 - d1;
}

// Undoes the split: Z_k = E_k + i O_k with E_k = (X_k + conj X_m-k)/2, O_k = (X_k - conj X_m-k)/(2 w^k);
// the m-point inverse of Z is m z = (n/2) x, times scale.
void RealInversePacked(const Tables& t, double* a, int n, const double* split, int stride, double scale) {
  const int m = n / 2;
  const double half = 0.5 * scale;
  const double d0 = a[0], d1 = a[1];
  a[0] = half * (d0 + d1);
  a[1] = half * (d0 - d1);
  a[m] *= scale;  // bin m/2 passes through the split unchanged
  a[m + 1] *= scale;
  const bool vector = t.avx2 && split && stride == 1 && m >= 8;
  if (vector) avx2::SplitInverse(a, m, split, half);  // k = 2 .. m/2 - 1
  for (int k = 1; k < (vector ? 2 : m / 2); ++k) {
    double* p = a + 2 * k;
    double* q = a + 2 * (m - k);
    const double er = half * (p[0] + q[0]), ei = half * (p[1] - q[1]);
    const double dr = half * (p[0] - q[0]), di = half * (p[1] + q[1]);
    double wr, wi;
    SplitTwiddle(split, stride, n, k, wr, wi);
    const double orr = wr * dr + wi * di, oi = wr * di - wi * dr;  // d conj(w^k)
    p[0] = er - oi;
    p[1] = ei + orr;
    q[0] = er + oi;  // Z_m-k = conj(E_k) + i conj(O_k)
    q[1] = orr - ei;
  }
  NaturalFft(t, a, m, -1);
}

}  // namespace vorn::dsp::fftcore
