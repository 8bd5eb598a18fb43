// Blits and solid primitives. Every operation clips in 64-bit (or wider) integers or in double before
// any value reaches an int conversion or a pixel loop, so far-away or huge arguments cost nothing.
#include "platform/raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/raster/internal/RasterBlend.h"

namespace vorn::raster {

void SolidPaint::Span(RasterPixel* d, int n) const {
  if (n <= 0 || weight == 0) return;
  switch (op) {
    case kRasterModeAdd:
      for (int i = 0; i < n; ++i) d[i] = BlendPixel<kRasterModeAdd>(d[i], color, weight);
      break;
    case kRasterModeDodge:
      for (int i = 0; i < n; ++i) d[i] = BlendPixel<kRasterModeDodge>(d[i], color, weight);
      break;
    default:
      if (weight == 256) {
        int i = 0;
#if defined(__SSE2__)
        // Opaque fills (panels, backgrounds): four pixels per store whatever the optimiser does.
        const __m128i c = _mm_set1_epi32(static_cast<int>(color));
        for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), c);
#endif
        for (; i < n; ++i) d[i] = color;
        break;
      }
      int i = 0;
#if defined(__SSE2__)
      {
        // Translucent fills (overlays, grayed panels): four pixels per step in 16-bit lanes, the
        // same arithmetic as Mix.
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
        const __m128i a = _mm_set1_epi16(static_cast<short>(weight));
        const __m128i na = _mm_set1_epi16(static_cast<short>(256 - weight));
        const __m128i ca = _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_set1_epi16(128));
        for (; i + 4 <= n; i += 4) {
          const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
          const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), na), ca), 8);
          const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), na), ca), 8);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
      }
#endif
      for (; i < n; ++i) d[i] = Mix(d[i], color, static_cast<uint32_t>(weight));
      break;
  }
}

}  // namespace vorn::raster

namespace {

using vorn::raster::BlendPixel;
using vorn::raster::Div255;
using vorn::raster::OpacityWeight;
using vorn::raster::OperationOf;
using vorn::raster::SolidPaint;

bool Usable(const LICE_IBitmap* b) { return b && !b->IsEmpty(); }

// One row of a bitmap source blended into the destination. Specialised on the operation and on the
// source-alpha flag so that the inner loop carries no mode branches.
using RowBlender = void (*)(RasterPixel* d, const RasterPixel* s, int n, int weight);

template <int Op, bool SourceAlpha>
void BlendRow(RasterPixel* d, const RasterPixel* s, int n, int weight) {
  for (int i = 0; i < n; ++i) {
    int a = weight;
    if (SourceAlpha) {
      const int sa = RasterPixelA(s[i]);
      if (sa == 0) continue;
      if (sa != 255) a = Div255(weight * sa);
    }
    if (a > 0) d[i] = BlendPixel<Op>(d[i], s[i], a);
  }
}

void CopyRow(RasterPixel* d, const RasterPixel* s, int n, int) { std::memcpy(d, s, sizeof(RasterPixel) * n); }

// Copy weighted by source alpha at full opacity: the editor's images drawn with the default blend,
// the commonest blit of every frame. The weight is round(A * 256 / 255) = A + (A >> 7), exactly
// what the scalar path computes, so both give identical pixels. Four pixels per step: fully opaque
// groups are stored, fully transparent ones skipped, the rest mixed in 16-bit lanes.
void CopySourceAlphaRow(RasterPixel* d, const RasterPixel* s, int n, int weight) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(0xFF);
  const __m128i full = _mm_set1_epi16(256);
  const __m128i half = _mm_set1_epi16(128);
  for (; i + 4 <= n; i += 4) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i alpha = _mm_and_si128(src, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    auto mix = [&](__m128i s16, __m128i d16) {
      // Alpha is lane 0 of each pixel's four lanes; spread it over all four.
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0), 0);
      a = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), _mm_mullo_epi16(s16, a));
      return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);  // at most 255 * 256 + 128: no overflow
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i hi = mix(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  BlendRow<kRasterModeCopy, true>(d + i, s + i, n - i, weight);
}

RowBlender PickRowBlender(int mode, int weight) {
  const bool sourceAlpha = (mode & kRasterUseSourceAlpha) != 0;
  switch (OperationOf(mode)) {
    case kRasterModeAdd: return sourceAlpha ? BlendRow<kRasterModeAdd, true> : BlendRow<kRasterModeAdd, false>;
    case kRasterModeDodge:
      return sourceAlpha ? BlendRow<kRasterModeDodge, true> : BlendRow<kRasterModeDodge, false>;
    default:
      if (sourceAlpha) return weight == 256 ? CopySourceAlphaRow : BlendRow<kRasterModeCopy, true>;
      return weight == 256 ? CopyRow : BlendRow<kRasterModeCopy, false>;
  }
}

// Shrinks one axis of a block copy so that both the destination [d, d + n) and the source [s, s + n)
// lie inside their bitmaps, moving d and s together. False when nothing is left.
bool ClipAxis(int64_t& d, int64_t& s, int64_t& n, int destLimit, int srcLimit) {
  if (d < 0) { s -= d; n += d; d = 0; }
  if (s < 0) { d -= s; n += s; s = 0; }
  n = std::min({n, destLimit - d, srcLimit - s});
  return n > 0;
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

using Wide = __int128;

Wide FloorDiv(Wide a, Wide b) {  // b > 0
  Wide q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}
Wide CeilDiv(Wide a, Wide b) { return -FloorDiv(-a, b); }

}  // namespace

void RasterIndexOpaqueRuns(LICE_IBitmap* bmp, int minLength) {
  if (!Usable(bmp)) return;
  minLength = std::max(minLength, 1);
  std::vector<LICE_IBitmap::OpaqueRun> runs;
  std::vector<int> rowStart(static_cast<std::size_t>(bmp->Height()) + 1, 0);
  bool allOpaque = true;
  for (int y = 0; y < bmp->Height(); ++y) {
    rowStart[y] = static_cast<int>(runs.size());
    const RasterPixel* row = bmp->Row(y);
    for (int x = 0; x < bmp->Width();) {
      int end = x + 1;
      while (end < bmp->Width() && row[end] == row[x]) ++end;
      const bool opaque = RasterPixelA(row[x]) == 255;
      if (end - x >= minLength && opaque) runs.push_back({x, end, row[x]});
      allOpaque = allOpaque && opaque;
      x = end;
    }
  }
  rowStart[bmp->Height()] = static_cast<int>(runs.size());
  bmp->SetOpaqueRuns(std::move(runs), std::move(rowStart), allOpaque);
}

namespace {

// One row of a full-weight copy from an indexed source: its opaque runs are filled, the pixels
// between them go through the row blender. Either copy writes an opaque source pixel as it is, so
// the result is the blender's.
void CopyRowWithRuns(RasterPixel* d, const RasterPixel* s, int u, int n, const LICE_IBitmap::OpaqueRun* run,
                     const LICE_IBitmap::OpaqueRun* end, RowBlender blend) {
  int i = 0;  // next column of the row, relative to u
  for (; run != end && i < n; ++run) {
    const int from = std::max(run->x0 - u, i), to = std::min(run->x1 - u, n);
    if (from >= to) continue;
    if (from > i) blend(d + i, s + i, from - i, 256);
    const SolidPaint paint(run->color, 1.0f, kRasterModeCopy);
    paint.Span(d + from, to - from);
    i = to;
  }
  if (i < n) blend(d + i, s + i, n - i, 256);
}

}  // namespace

void RasterBlit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dx, int dy, int sx, int sy, int w, int h,
                float opacity, int mode) {
  if (!Usable(dest) || !Usable(src) || w <= 0 || h <= 0) return;
  const int weight = OpacityWeight(opacity);
  if (weight == 0) return;
  int64_t x = dx, y = dy, u = sx, v = sy, n = w, rows = h;
  if (!ClipAxis(x, u, n, dest->Width(), src->Width())) return;
  if (!ClipAxis(y, v, rows, dest->Height(), src->Height())) return;
  dest->DropOpaqueRuns();
  const RowBlender blend = PickRowBlender(mode, weight);
  const bool runs = src->HasOpaqueRuns() && OperationOf(mode) == kRasterModeCopy && weight == 256;
  for (int64_t j = 0; j < rows; ++j) {
    RasterPixel* d = dest->Row(static_cast<int>(y + j)) + x;
    const int sy = static_cast<int>(v + j);
    const RasterPixel* s = src->Row(sy) + u;
    if (runs) {
      CopyRowWithRuns(d, s, static_cast<int>(u), static_cast<int>(n), src->RunsBegin(sy), src->RunsEnd(sy), blend);
    } else {
      blend(d, s, static_cast<int>(n), weight);
    }
  }
}

namespace {

// Where one destination column or row samples the source: the two neighbouring source indices and
// the weight (0..256) of the second.
struct Tap {
  int i0, i1, frac;
};

// Sample positions along one axis for destination indices [first, last) of an area of `count`
// pixels mapped from the source range [start, start + size) clamped to [lo, hi].
Tap AxisTap(int64_t index, int64_t count, double start, double size, int lo, int hi, bool bilinear) {
  const double step = size / static_cast<double>(count);
  if (!bilinear) {
    const double p = Clamp(std::floor(start + (static_cast<double>(index) + 0.5) * step), lo, hi);
    const int i = static_cast<int>(p);
    return {i, i, 0};
  }
  const double p = Clamp(start + (static_cast<double>(index) + 0.5) * step - 0.5, lo, hi);
  const double base = std::floor(p);
  int i0 = static_cast<int>(base);
  int frac = static_cast<int>(std::lround((p - base) * 256.0));
  if (frac >= 256) { ++i0; frac = 0; }  // rounding reached the next pixel
  const int i1 = std::min(i0 + 1, hi);
  return {i0, i1, frac};
}

RasterPixel Bilinear(RasterPixel p00, RasterPixel p01, RasterPixel p10, RasterPixel p11, int fx, int fy) {
  RasterPixel out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int top = static_cast<int>((p00 >> shift) & 255) * (256 - fx) + static_cast<int>((p01 >> shift) & 255) * fx;
    const int bottom =
        static_cast<int>((p10 >> shift) & 255) * (256 - fx) + static_cast<int>((p11 >> shift) & 255) * fx;
    out |= static_cast<RasterPixel>((top * (256 - fy) + bottom * fy + 32768) >> 16) << shift;
  }
  return out;
}

}  // namespace

void RasterScaledBlit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dx, int dy, int dw, int dh, float sx,
                      float sy, float sw, float sh, float opacity, int mode) {
  if (!Usable(dest) || !Usable(src) || dw <= 0 || dh <= 0) return;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh)) return;
  if (!(sw > 0.0f) || !(sh > 0.0f)) return;
  const int weight = OpacityWeight(opacity);
  if (weight == 0) return;
  dest->DropOpaqueRuns();

  // Destination indices that land inside dest; the mapping stays that of the whole area.
  const int64_t i0 = std::max<int64_t>(0, -static_cast<int64_t>(dx));
  const int64_t i1 = std::min<int64_t>(dw, static_cast<int64_t>(dest->Width()) - dx);
  const int64_t j0 = std::max<int64_t>(0, -static_cast<int64_t>(dy));
  const int64_t j1 = std::min<int64_t>(dh, static_cast<int64_t>(dest->Height()) - dy);
  if (i0 >= i1 || j0 >= j1) return;

  // Source pixels that samples may use: the source area within the source bitmap.
  const double xlo = std::max(0.0, std::floor(static_cast<double>(sx)));
  const double xhi = std::min(src->Width() - 1.0, std::ceil(static_cast<double>(sx) + sw) - 1.0);
  const double ylo = std::max(0.0, std::floor(static_cast<double>(sy)));
  const double yhi = std::min(src->Height() - 1.0, std::ceil(static_cast<double>(sy) + sh) - 1.0);
  if (xlo > xhi || ylo > yhi) return;

  const bool bilinear = (mode & kRasterFilterBilinear) != 0;
  const bool sourceAlpha = (mode & kRasterUseSourceAlpha) != 0;
  const int op = OperationOf(mode);
  const bool store = op == kRasterModeCopy && !sourceAlpha && weight == 256;

  std::vector<Tap> columns;
  columns.reserve(static_cast<size_t>(i1 - i0));
  for (int64_t i = i0; i < i1; ++i)
    columns.push_back(AxisTap(i, dw, sx, sw, static_cast<int>(xlo), static_cast<int>(xhi), bilinear));

  for (int64_t j = j0; j < j1; ++j) {
    const Tap row = AxisTap(j, dh, sy, sh, static_cast<int>(ylo), static_cast<int>(yhi), bilinear);
    const RasterPixel* r0 = src->Row(row.i0);
    const RasterPixel* r1 = src->Row(row.i1);
    RasterPixel* d = dest->Row(static_cast<int>(dy + j)) + (dx + i0);
    for (size_t k = 0; k < columns.size(); ++k) {
      const Tap& c = columns[k];
      const RasterPixel s = bilinear ? Bilinear(r0[c.i0], r0[c.i1], r1[c.i0], r1[c.i1], c.frac, row.frac) : r0[c.i0];
      if (store) {
        d[k] = s;
        continue;
      }
      int a = weight;
      if (sourceAlpha) a = Div255(weight * RasterPixelA(s));
      if (a <= 0) continue;
      switch (op) {
        case kRasterModeAdd: d[k] = BlendPixel<kRasterModeAdd>(d[k], s, a); break;
        case kRasterModeDodge: d[k] = BlendPixel<kRasterModeDodge>(d[k], s, a); break;
        default: d[k] = BlendPixel<kRasterModeCopy>(d[k], s, a); break;
      }
    }
  }
}

void RasterFillRect(LICE_IBitmap* bmp, int x, int y, int w, int h, RasterPixel color, float opacity, int mode) {
  if (!Usable(bmp) || w <= 0 || h <= 0) return;
  const SolidPaint paint(color, opacity, mode);
  if (paint.IsNoOp()) return;
  bmp->DropOpaqueRuns();
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, bmp->Width());
  const int64_t y0 = std::max<int64_t>(y, 0);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, bmp->Height());
  if (x0 >= x1 || y0 >= y1) return;
  const int n = static_cast<int>(x1 - x0);
  if (n < 4 && paint.op == kRasterModeCopy) {
    // Columns one to three pixels wide (curve fills, frame lines): a call per row would cost more
    // than its pixels. The same arithmetic as Span's.
    const RasterPixel color = paint.color;
    const uint32_t weight = static_cast<uint32_t>(paint.weight);
    const std::ptrdiff_t span = bmp->RowSpan();
    RasterPixel* d = bmp->Row(static_cast<int>(y0)) + x0;
    for (int64_t row = y0; row < y1; ++row, d += span)
      for (int i = 0; i < n; ++i) d[i] = weight == 256 ? color : vorn::raster::Mix(d[i], color, weight);
    return;
  }
  for (int64_t row = y0; row < y1; ++row) paint.Span(bmp->Row(static_cast<int>(row)) + x0, n);
}

void RasterFillColumns(LICE_IBitmap* bmp, int x, int y, int count, const int* bottoms, const RasterPixel* colors,
                       float opacity, int mode) {
  if (!Usable(bmp) || count <= 0 || !bottoms || !colors) return;
  const int64_t k0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
  const int64_t k1 = std::min<int64_t>(count, static_cast<int64_t>(bmp->Width()) - x);
  const int64_t y0 = std::max<int64_t>(y, 0);
  if (k0 >= k1) return;
  bmp->DropOpaqueRuns();
  const int op = OperationOf(mode);
  // Columns in groups whose weights fit on the stack; groups share no pixel, so their order does not
  // matter.
  constexpr int64_t kGroup = 64;
  for (int64_t g0 = k0; g0 < k1; g0 += kGroup) {
    const int64_t g1 = std::min(g0 + kGroup, k1);
    int weights[kGroup];
    int64_t groupBottom = y0;
    for (int64_t k = g0; k < g1; ++k) {
      weights[k - g0] = SolidPaint(colors[k], opacity, mode).weight;
      groupBottom = std::max<int64_t>(groupBottom, std::min<int64_t>(bottoms[k], bmp->Height()));
    }
    for (int64_t row = y0; row < groupBottom; ++row) {
      RasterPixel* d = bmp->Row(static_cast<int>(row));
      int64_t k = g0;
#if defined(__SSE2__)
      if (op == kRasterModeCopy) {
        // Four columns a step where all four reach this row: Span's 16-bit arithmetic (that of
        // Mix, which at weight 256 gives the colour itself) with a weight per lane.
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        for (; k + 4 <= g1; k += 4) {
          const int* w = weights + (k - g0);
          if (row >= bottoms[k] || row >= bottoms[k + 1] || row >= bottoms[k + 2] || row >= bottoms[k + 3]) break;
          const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + k));
          const __m128i aLo = _mm_set_epi16(static_cast<short>(w[1]), static_cast<short>(w[1]), static_cast<short>(w[1]),
                                            static_cast<short>(w[1]), static_cast<short>(w[0]), static_cast<short>(w[0]),
                                            static_cast<short>(w[0]), static_cast<short>(w[0]));
          const __m128i aHi = _mm_set_epi16(static_cast<short>(w[3]), static_cast<short>(w[3]), static_cast<short>(w[3]),
                                            static_cast<short>(w[3]), static_cast<short>(w[2]), static_cast<short>(w[2]),
                                            static_cast<short>(w[2]), static_cast<short>(w[2]));
          const __m128i full = _mm_set1_epi16(256);
          RasterPixel* p = d + x + k;
          const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          auto mix = [&](__m128i d16, __m128i c16, __m128i a) {
            const __m128i ca = _mm_add_epi16(_mm_mullo_epi16(c16, a), half);
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), ca), 8);
          };
          const __m128i lo = mix(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(c, zero), aLo);
          const __m128i hi = mix(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(c, zero), aHi);
          // A lane of weight 0 comes out as it went in, as a fill of weight 0 leaves it.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
        }
      }
#endif
      // Per pixel what a fill of that one column does: Span's arithmetic at the column's weight.
      for (; k < g1; ++k) {
        const int a = weights[k - g0];
        if (row >= bottoms[k] || a == 0) continue;
        RasterPixel& p = d[x + k];
        switch (op) {
          case kRasterModeAdd: p = BlendPixel<kRasterModeAdd>(p, colors[k], a); break;
          case kRasterModeDodge: p = BlendPixel<kRasterModeDodge>(p, colors[k], a); break;
          default: p = BlendPixel<kRasterModeCopy>(p, colors[k], a); break;
        }
      }
    }
  }
}

void RasterLine(LICE_IBitmap* bmp, int x1, int y1, int x2, int y2, RasterPixel color, float opacity, int mode,
                bool antialias) {
  if (!Usable(bmp)) return;
  const SolidPaint paint(color, opacity, mode);
  if (paint.IsNoOp()) return;
  bmp->DropOpaqueRuns();

  // Work in (major, minor) coordinates. The end points are put in a fixed order first, so that a
  // line drawn in either direction lights the same pixels.
  const bool xMajor = std::llabs(static_cast<int64_t>(x2) - x1) >= std::llabs(static_cast<int64_t>(y2) - y1);
  int64_t m1 = xMajor ? x1 : y1, n1 = xMajor ? y1 : x1;
  int64_t m2 = xMajor ? x2 : y2, n2 = xMajor ? y2 : x2;
  if (m1 > m2 || (m1 == m2 && n1 > n2)) {
    std::swap(m1, m2);
    std::swap(n1, n2);
  }
  const int64_t majorLimit = xMajor ? bmp->Width() : bmp->Height();
  const int64_t minorLimit = xMajor ? bmp->Height() : bmp->Width();
  const int64_t dm = m2 - m1;  // >= |dn|
  const int64_t dn = n2 - n1;

  auto plot = [&](int64_t m, int64_t n, int coverage) {
    if (n < 0 || n >= minorLimit || m < 0 || m >= majorLimit) return;
    const int x = static_cast<int>(xMajor ? m : n), y = static_cast<int>(xMajor ? n : m);
    paint.Covered(bmp->Row(y) + x, coverage);
  };

  if (dm == 0) {
    plot(m1, n1, 255);
    return;
  }

  // Steps k in [0, dm] put the major coordinate at m1 + k; keep those inside the bitmap along the
  // major axis, then those whose ideal minor coordinate is within a pixel of it.
  int64_t k0 = std::max<int64_t>(0, -m1);
  int64_t k1 = std::min<int64_t>(dm, majorLimit - 1 - m1);
  if (k0 > k1) return;
  if (dn != 0) {
    const double ka = (-1.5 - static_cast<double>(n1)) * static_cast<double>(dm) / static_cast<double>(dn);
    const double kb = (static_cast<double>(minorLimit) + 0.5 - static_cast<double>(n1)) * static_cast<double>(dm) /
                      static_cast<double>(dn);
    const double lo = Clamp(std::floor(std::min(ka, kb)), static_cast<double>(k0), static_cast<double>(k1) + 1.0);
    const double hi = Clamp(std::ceil(std::max(ka, kb)), static_cast<double>(k0) - 1.0, static_cast<double>(k1));
    k0 = static_cast<int64_t>(lo);
    k1 = static_cast<int64_t>(hi);
    if (k0 > k1) return;
  } else if (n1 < 0 || n1 >= minorLimit) {
    return;
  }

  const int64_t sign = dn < 0 ? -1 : 1;
  const int64_t adn = dn < 0 ? -dn : dn;
  if (!antialias) {
    // Bresenham: the minor offset at step k is floor((2 k |dn| + dm) / (2 dm)), kept as quotient and
    // remainder so each step is one add and one compare. Only the start needs wide arithmetic.
    const int64_t twoDm = 2 * dm, twoDn = 2 * adn;
    const Wide start = static_cast<Wide>(2) * k0 * adn + dm;
    int64_t q = static_cast<int64_t>(start / twoDm);
    int64_t r = static_cast<int64_t>(start % twoDm);
    for (int64_t k = k0; k <= k1; ++k) {
      plot(m1 + k, n1 + sign * q, 255);
      r += twoDn;
      if (r >= twoDm) {
        r -= twoDm;
        ++q;
      }
    }
    return;
  }
  // Wu: the ideal minor coordinate splits one pixel of coverage between the two pixels around it.
  const double slope = static_cast<double>(dn) / static_cast<double>(dm);
  for (int64_t k = k0; k <= k1; ++k) {
    if (k == 0 || k == dm) {
      plot(m1 + k, k == 0 ? n1 : n2, 255);  // end points lie on pixel centres
      continue;
    }
    const double n = static_cast<double>(n1) + static_cast<double>(k) * slope;
    const double base = std::floor(n);
    const int second = static_cast<int>(std::lround((n - base) * 255.0));
    const auto nb = static_cast<int64_t>(base);
    plot(m1 + k, nb, 255 - second);
    plot(m1 + k, nb + 1, second);
  }
}

void RasterFillCircle(LICE_IBitmap* bmp, float cx, float cy, float r, RasterPixel color, float opacity, int mode,
                      bool antialias) {
  if (!Usable(bmp) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !(r > 0.0f)) return;
  const SolidPaint paint(color, opacity, mode);
  if (paint.IsNoOp()) return;
  bmp->DropOpaqueRuns();
  const double x = cx, y = cy, radius = r;
  const double outer = antialias ? radius + 0.5 : radius;
  const double inner = antialias ? radius - 0.5 : radius;
  const double maxX = bmp->Width() - 1.0, maxY = bmp->Height() - 1.0;
  const double top = Clamp(std::ceil(y - outer), 0.0, maxY + 1.0);
  const double bottom = Clamp(std::floor(y + outer), -1.0, maxY);
  for (int py = static_cast<int>(top); py <= static_cast<int>(bottom); ++py) {
    const double dy = py - y;
    const double outer2 = outer * outer - dy * dy;
    if (outer2 < 0.0) continue;
    const double so = std::sqrt(outer2);
    const int xo0 = static_cast<int>(Clamp(std::ceil(x - so), 0.0, maxX + 1.0));
    const int xo1 = static_cast<int>(Clamp(std::floor(x + so), -1.0, maxX));
    RasterPixel* row = bmp->Row(py);
    if (!antialias) {
      paint.Span(row + xo0, xo1 - xo0 + 1);
      continue;
    }
    // Full coverage where the distance is at most r - 0.5; the ring outside it is weighted.
    int xi0 = xo1 + 1, xi1 = xo1;
    const double inner2 = inner > 0.0 ? inner * inner - dy * dy : -1.0;
    if (inner2 >= 0.0) {
      const double si = std::sqrt(inner2);
      xi0 = std::max(xo0, static_cast<int>(Clamp(std::ceil(x - si), 0.0, maxX + 1.0)));
      xi1 = std::min(xo1, static_cast<int>(Clamp(std::floor(x + si), -1.0, maxX)));
      if (xi0 > xi1) { xi0 = xo1 + 1; xi1 = xo1; }
    }
    auto ring = [&](int from, int to) {
      for (int px = from; px <= to; ++px) {
        const double coverage = Clamp(radius + 0.5 - std::hypot(px - x, dy), 0.0, 1.0);
        paint.Covered(row + px, static_cast<int>(std::lround(coverage * 255.0)));
      }
    };
    ring(xo0, xi0 - 1);
    paint.Span(row + xi0, xi1 - xi0 + 1);
    ring(std::max(xi1 + 1, xi0), xo1);
  }
}

void RasterFillTriangle(LICE_IBitmap* bmp, int x1, int y1, int x2, int y2, int x3, int y3, RasterPixel color,
                        float opacity, int mode) {
  if (!Usable(bmp)) return;
  const SolidPaint paint(color, opacity, mode);
  if (paint.IsNoOp()) return;
  bmp->DropOpaqueRuns();
  Wide px[3] = {x1, x2, x3}, py[3] = {y1, y2, y3};
  const Wide area2 = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
  if (area2 == 0) return;
  if (area2 < 0) {  // one winding for the edge tests below; the pixel set does not depend on it
    std::swap(px[1], px[2]);
    std::swap(py[1], py[2]);
  }
  const int64_t top = std::max<int64_t>(0, std::min({y1, y2, y3}));
  const int64_t bottom = std::min<int64_t>(bmp->Height() - 1, std::max({y1, y2, y3}));
  const int64_t left = std::max<int64_t>(0, std::min({x1, x2, x3}));
  const int64_t right = std::min<int64_t>(bmp->Width() - 1, std::max({x1, x2, x3}));
  if (top > bottom || left > right) return;
  for (int64_t y = top; y <= bottom; ++y) {
    // Inside or on edge a -> b: (xb - xa)(y - ya) - (yb - ya)(x - xa) >= 0, i.e. A x + B >= 0.
    Wide lo = left, hi = right;
    for (int e = 0; e < 3 && lo <= hi; ++e) {
      const int b = (e + 1) % 3;
      const Wide A = -(py[b] - py[e]);
      const Wide B = (px[b] - px[e]) * (y - py[e]) + (py[b] - py[e]) * px[e];
      if (A > 0) lo = std::max(lo, CeilDiv(-B, A));
      else if (A < 0) hi = std::min(hi, FloorDiv(B, -A));
      else if (B < 0) hi = lo - 1;
    }
    if (lo <= hi)
      paint.Span(bmp->Row(static_cast<int>(y)) + static_cast<int64_t>(lo), static_cast<int>(hi - lo + 1));
  }
}
