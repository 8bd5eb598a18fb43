#include "dsp/ConverterRealFft.h"

#include <cmath>
#include <utility>

namespace vorn::dsp {
namespace {

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The plan's table: (cos, sin)(2 pi k / N) for k = 0 .. N/4 - 1, where N = 4 * work[0] is the size the
// table was built for. A table built for N serves every n <= N with the stride N / n.
void BuildTable(int n, int* work, double* table) {
  const int quarter = n / 4;
  const double step = 2.0 * M_PI / n;
  for (int k = 0; k < quarter; ++k) {
    table[2 * k] = std::cos(step * k);
    table[2 * k + 1] = std::sin(step * k);
  }
  // Exact values where the library functions round: the octant point.
  if (n >= 8) table[2 * (n / 8)] = table[2 * (n / 8) + 1] = std::sqrt(0.5);
  work[0] = quarter;
  work[1] = quarter;
}

// e^(+2 pi i t / n) for 0 <= t < n/2, read from a table built for n * stride.
struct Twiddles {
  const double* table;
  int stride;
  int quarter;  // n / 4
  void At(int t, double& c, double& s) const {
    if (t < quarter) {
      c = table[2 * t * stride];
      s = table[2 * t * stride + 1];
    } else {  // i times the value a quarter turn back
      const int u = (t - quarter) * stride;
      c = -table[2 * u + 1];
      s = table[2 * u];
    }
  }
};

// In-place complex FFT of m = n/2 interleaved values, natural order in and out, unscaled.
// sign +1 computes sum z_j e^(+2 pi i jk/m), sign -1 the conjugate kernel.
void ComplexFft(double* z, int m, int sign, const Twiddles& tw) {
  for (int i = 1, j = 0; i < m; ++i) {
    int bit = m >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(z[2 * i], z[2 * j]);
      std::swap(z[2 * i + 1], z[2 * j + 1]);
    }
  }
  // Span len: twiddle e^(sign 2 pi i k / len) = the size-n twiddle of index 2k * (m / len).
  for (int len = 2; len <= m; len <<= 1) {
    const int half = len / 2;
    const int step = 2 * (m / len);
    for (int k = 0; k < half; ++k) {
      double wr, wi;
      tw.At(k * step, wr, wi);
      wi *= sign;
      for (int b = k; b < m; b += len) {
        double* a = z + 2 * b;
        double* c = z + 2 * (b + half);
        const double tr = c[0] * wr - c[1] * wi;
        const double ti = c[0] * wi + c[1] * wr;
        c[0] = a[0] - tr;
        c[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
    }
  }
}

}  // namespace

int ConverterFftWorkLength(int n) {
  int r = 0;
  while (static_cast<long long>(r) * r < n / 2) ++r;
  return 2 + r;
}

void ConverterRealFft(int n, int direction, double* data, int* work, double* table) {
  if (n < 4 || !IsPowerOfTwo(n) || !data || !work || !table) return;
  if (direction != 1 && direction != -1) return;
  if (4 * work[0] < n || 4 * work[1] < n) BuildTable(n, work, table);
  const int m = n / 2;
  const Twiddles tw{table, (4 * work[0]) / n, n / 4};

  if (direction == 1) {
    // z_j = x_2j + i x_2j+1; its m-point transform Z gives the even and odd halves
    // E_k = (Z_k + conj Z_m-k) / 2 and O_k = (Z_k - conj Z_m-k) / 2i, and X_k = E_k + w^k O_k.
    ComplexFft(data, m, 1, tw);
    for (int k = 1; k < m / 2; ++k) {
      double* a = data + 2 * k;
      double* b = data + 2 * (m - k);
      const double er = 0.5 * (a[0] + b[0]), ei = 0.5 * (a[1] - b[1]);
      const double or_ = 0.5 * (a[1] + b[1]), oi = -0.5 * (a[0] - b[0]);
      double wr, wi;
      tw.At(k, wr, wi);
      const double pr = wr * or_ - wi * oi, pi = wr * oi + wi * or_;
      a[0] = er + pr;
      a[1] = ei + pi;
      b[0] = er - pr;  // X_m-k = conj(E_k - w^k O_k)
      b[1] = pi - ei;
    }
    // Bin m/2 is already in place: there E = Re Z, O = Im Z and w = i.
    const double d0 = data[0], d1 = data[1];
    data[0] = d0 + d1;
    data[1] = d0 - d1;
  } else {
    // Undo the split: Z_k = E_k + i O_k with E_k = (X_k + conj X_m-k)/2, O_k = (X_k - conj X_m-k)/(2 w^k).
    const double d0 = data[0], d1 = data[1];
    data[0] = 0.5 * (d0 + d1);
    data[1] = 0.5 * (d0 - d1);
    for (int k = 1; k < m / 2; ++k) {
      double* a = data + 2 * k;
      double* b = data + 2 * (m - k);
      const double er = 0.5 * (a[0] + b[0]), ei = 0.5 * (a[1] - b[1]);
      const double dr = 0.5 * (a[0] - b[0]), di = 0.5 * (a[1] + b[1]);
      double wr, wi;
      tw.At(k, wr, wi);
      const double or_ = wr * dr + wi * di, oi = wr * di - wi * dr;  // d * conj(w)
      a[0] = er - oi;
      a[1] = ei + or_;
      b[0] = er + oi;  // Z_m-k = conj(E_k) + i conj(O_k)
      b[1] = or_ - ei;
    }
    ComplexFft(data, m, -1, tw);
  }
}

}  // namespace vorn::dsp
