/*
 * Portable scalar forms of the converter's inner loops. The AVX2 build calls the split passes here
 * for the leading k = 1 step, and the build without AVX2 code calls every function here over whole
 * ranges. Spectra are packed: the first two doubles hold the real DC and Nyquist values, and each
 * further bin is a (re, im) pair. Each split pass handles a bin k together with its mirror, so one
 * step yields two bins. The permuted side is read or written through an index table (zs or at)
 * that holds each complex value's double offset.
 */
#include "dsp/resampling/ConverterKernels.h"

namespace vorn::dsp::converter {

// Bins 0 and 1 are real products because the DC and Nyquist values of a real signal are real. n
// must be even: n = 8 gives two real products and three complex ones (2-3, 4-5, 6-7).
void MultiplyPacked(double* x, const double* h, int n) {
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
  // Adds into out rather than overwriting, so Convolve can run two tap sets into the same sums. It
  // reads src[0] through src[count + n - 2]; outputs left after the groups of four (2 of them for
  // count = 10) go one at a time.
  int k = 0;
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
  // Zeroed first because Accumulate only adds to out.
  for (int k = 0; k < count; ++k) out[k] = 0.0;
  Accumulate(a, na, sa, count, out);
  if (nb > 0) Accumulate(b, nb, sb, count, out);
}

void StuffBin(double ar, double ai, int j, const double* s, const double* t, const int* at, int L, double* y) {
  const double sr = s[2 * j], si = s[2 * j + 1], tr = t[2 * j], ti = t[2 * j + 1];
  const double er = ar * sr - ai * si, ei = ar * si + ai * sr;
  const double orr = ar * tr - ai * ti, oi = ar * ti + ai * tr;
  // Bin j and its mirror L - j: for L = 16 and j = 3 the results land at y + at[3] and y + at[13].
  double* zj = y + at[j];
  double* zm = y + at[L - j];
  zj[0] = er - oi;  // E + i O
  zj[1] = ei + orr;
  zm[0] = er + oi;  // conj(E) + i conj(O)
  zm[1] = orr - ei;
}

void StuffedQuads(const double* Zs, const int* zs, const double* w, const double* s, const double* t, const int* at,
                  int L, int kBegin, int kEnd, double* y) {
  for (int k = kBegin; k < kEnd; ++k) {
    const double* p = Zs + zs[k];
    const double* q = Zs + zs[L / 2 - k];
    // For L = 16 and k = 3 the short pair is Zs_3 and Zs_5, and the two StuffBin calls fill the
    // long pairs (3, 13) and (5, 11).
    const double er = 0.5 * (p[0] + q[0]), ei = 0.5 * (p[1] - q[1]);
    const double orr = 0.5 * (p[1] + q[1]), oi = -0.5 * (p[0] - q[0]);
    const double wr = w[2 * k], wi = w[2 * k + 1];
    const double xr = wr * orr - wi * oi, xi = wr * oi + wi * orr;
    StuffBin(er + xr, ei + xi, k, s, t, at, L, y);
    // conj(E - wO) is X_(L/2-k), with components (er - xr, xi - ei).
    StuffBin(er - xr, xi - ei, L / 2 - k, s, t, at, L, y);
  }
}

void DecimatedPairs(const double* Z, const int* at, const double* h, const double* w, int L, int r, int kBegin,
                    int kEnd, double* z) {
  for (int k = kBegin; k < kEnd; ++k) {
    const double* p = Z + at[k];
    const double* q = Z + at[L - k];
    // The real split: E = (Z_k + conj Z_(L-k)) / 2, O = (Z_k - conj Z_(L-k)) / 2i, X_k = E + w^k O,
    // X_(L-k) = conj(E - w^k O).
    const double er = 0.5 * (p[0] + q[0]), ei = 0.5 * (p[1] - q[1]);
    const double orr = 0.5 * (p[1] + q[1]), oi = -0.5 * (p[0] - q[0]);
    const double wr = w[2 * k], wi = w[2 * k + 1];
    const double xr = wr * orr - wi * oi, xi = wr * oi + wi * orr;
    const double ar = er + xr, ai = ei + xi;  // X_k
    const double br = er - xr, bi = xi - ei;  // X_(L-k)
    const double* hk = h + 2 * k;
    const double* hm = h + 2 * (L - k);
    const double ykr = ar * hk[0] - ai * hk[1], yki = ar * hk[1] + ai * hk[0];
    const double ymr = br * hm[0] - bi * hm[1], ymi = br * hm[1] + bi * hm[0];
    // r = 0 keeps the sum; r = 1 keeps the difference turned by conj(w^k). Either way z is written
    // in natural order at 2k.
    if (r) {
      const double ur = ykr - ymr, ui = yki + ymi;  // Y_k - conj Y_(L-k), times conj(w^k)
      z[2 * k] = ur * wr + ui * wi;
      z[2 * k + 1] = ui * wr - ur * wi;
    } else {
      z[2 * k] = ykr + ymr;
      z[2 * k + 1] = yki - ymi;
    }
  }
}

// Reads z in natural order and writes the permuted side, the reverse of the first step of
// StuffedQuads. For L = 16 and k = 3 it combines z_3 and z_5 into Zs_3 at out + zs[3] and Zs_5 at
// out + zs[5]. k = L/4 would pair a bin with itself, which is why the range stops below it.
void UnsplitScatter(const double* z, const double* w, const int* zs, int L, int kBegin, int kEnd, double* out) {
  for (int k = kBegin; k < kEnd; ++k) {
    const double* p = z + 2 * k;
    const double* q = z + 2 * (L / 2 - k);
    const double er = 0.5 * (p[0] + q[0]), ei = 0.5 * (p[1] - q[1]);
    const double dr = 0.5 * (p[0] - q[0]), di = 0.5 * (p[1] + q[1]);
    const double wr = w[2 * k], wi = w[2 * k + 1];
    const double orr = wr * dr + wi * di, oi = wr * di - wi * dr;
    double* zk = out + zs[k];
    double* zm = out + zs[L / 2 - k];
    zk[0] = er - oi;
    zk[1] = ei + orr;
    zm[0] = er + oi;
    zm[1] = orr - ei;
  }
}

}  // namespace vorn::dsp::converter
