// Plain and scaled blits: clipping against both bitmaps, and the scaled blit against a direct
// double-precision evaluation of its sampling rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RasterTestUtil.h"

namespace {

using rastertest::ChannelDistance;
using rastertest::Fill;
using rastertest::FillRandom;

constexpr RasterPixel kSentinel = 0xDEADBEEF;

// Widths 7 and 9 are not multiples of 4, so the memory form pads their rows: a blit that steps rows
// by the width instead of the span shows up as shifted pixels.
TEST(RasterBlit, ClippingTable) {
  struct Case {
    int dx, dy, sx, sy, w, h;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 7, 5},      // whole source inside
      {-3, 2, 0, 0, 7, 5},     // off the left edge
      {5, -2, 0, 0, 7, 5},     // off the right and top edges
      {2, 4, 1, 1, 7, 5},      // off the bottom edge
      {-2, -2, 0, 0, 20, 20},  // larger than both, off every edge
      {0, 0, -2, -1, 7, 5},    // negative source offsets
      {3, 3, 5, 0, 7, 5},      // source partly past its right edge
      {0, 0, 0, 5, 7, 5},      // source wholly past its bottom (a frame beyond the last)
      {0, 0, 0, 0, 0, 5},      // zero width
      {0, 0, 0, 0, 4, -1},     // negative height
      {9, 0, 0, 0, 7, 5},      // dest just past the right edge
      {-7, 0, 0, 0, 7, 5},     // dest just before the left edge
      {0x7FFFFFF0, 0, 0, 0, 0x7FFFFFFF, 5},  // sums beyond int range
      {-2147483647 - 1, 0, 0, 0, 0x7FFFFFFF, 5},
      // Blocks smaller than the source: clipping at a negative place keeps the block's own size.
      {-2, 1, 1, 0, 4, 3},    // off the left edge: source columns 3 and 4 only
      {1, -2, 2, 1, 3, 3},    // off the top edge: source row 3 only
      {-1, -1, 0, 0, 3, 2},   // off both
      {2, 1, -2, -1, 4, 3},   // negative source offsets
      {-3, 0, 4, 2, 2, 2},    // wholly off the left edge, though the source has columns to spare
  };
  LICE_MemBitmap src(7, 5);
  FillRandom(src, 11);
  for (const Case& c : cases) {
    for (int mode : {kRasterModeCopy, kRasterUseSourceAlpha}) {
      LICE_MemBitmap dest(9, 6);
      Fill(dest, kSentinel);
      LICE_MemBitmap opaque(7, 5);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) opaque.Row(y)[x] = src.Row(y)[x] | 255u;  // alpha 255: stored as is
      const LICE_MemBitmap& from = mode == kRasterModeCopy ? src : opaque;
      RasterBlit(&dest, &from, c.dx, c.dy, c.sx, c.sy, c.w, c.h, 1.0f, mode);
      for (int y = 0; y < dest.Height(); ++y) {
        for (int x = 0; x < dest.Width(); ++x) {
          const long long i = static_cast<long long>(x) - c.dx, j = static_cast<long long>(y) - c.dy;
          const long long u = c.sx + i, v = c.sy + j;
          const bool inside = i >= 0 && i < c.w && j >= 0 && j < c.h && u >= 0 && u < 7 && v >= 0 && v < 5;
          const RasterPixel want = inside ? from.Row(static_cast<int>(v))[u] : kSentinel;
          ASSERT_EQ(dest.Row(y)[x], want) << "case dx=" << c.dx << " dy=" << c.dy << " sx=" << c.sx << " sy=" << c.sy
                                          << " w=" << c.w << " h=" << c.h << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(RasterBlit, EmptyBitmapsAreNoOps) {
  LICE_MemBitmap empty(0, 5), huge(kRasterMaxSide + 1, 1), dest(4, 4);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(huge.IsEmpty());
  EXPECT_EQ(LICE_MemBitmap(5, 3).RowSpan(), 8);
  EXPECT_EQ(LICE_SysBitmap(5, 3).RowSpan(), 5);
  Fill(dest, kSentinel);
  RasterBlit(&dest, &empty, 0, 0, 0, 0, 4, 4, 1.0f, 0);
  RasterBlit(&empty, &dest, 0, 0, 0, 0, 4, 4, 1.0f, 0);
  RasterBlit(&dest, nullptr, 0, 0, 0, 0, 4, 4, 1.0f, 0);
  RasterScaledBlit(&dest, &empty, 0, 0, 4, 4, 0, 0, 1, 1, 1.0f, 0);
  RasterFillRect(&empty, 0, 0, 4, 4, 0, 1.0f, 0);
  RasterLine(&empty, 0, 0, 4, 4, 0, 1.0f, 0, true);
  RasterFillCircle(&empty, 1, 1, 4, 0, 1.0f, 0, true);
  RasterFillTriangle(&empty, 0, 0, 4, 0, 0, 4, 0, 1.0f, 0);
  EXPECT_TRUE(rastertest::Changed(dest, kSentinel).empty());
}

// The sampling rule evaluated directly in double precision.
RasterPixel ReferenceSample(const LICE_IBitmap& src, int i, int j, int dw, int dh, double sx, double sy, double sw,
                            double sh, bool bilinear) {
  const double xlo = std::max(0.0, std::floor(sx)), xhi = std::min(src.Width() - 1.0, std::ceil(sx + sw) - 1.0);
  const double ylo = std::max(0.0, std::floor(sy)), yhi = std::min(src.Height() - 1.0, std::ceil(sy + sh) - 1.0);
  double u = sx + (i + 0.5) * sw / dw, v = sy + (j + 0.5) * sh / dh;
  if (!bilinear) {
    const int x = static_cast<int>(std::clamp(std::floor(u), xlo, xhi));
    const int y = static_cast<int>(std::clamp(std::floor(v), ylo, yhi));
    return src.Row(y)[x];
  }
  u = std::clamp(u - 0.5, xlo, xhi);
  v = std::clamp(v - 0.5, ylo, yhi);
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const int x1 = std::min(x0 + 1, static_cast<int>(xhi)), y1 = std::min(y0 + 1, static_cast<int>(yhi));
  const double fx = u - x0, fy = v - y0;
  RasterPixel out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto c = [&](int x, int y) { return static_cast<double>((src.Row(y)[x] >> shift) & 255); };
    const double value = (c(x0, y0) * (1 - fx) + c(x1, y0) * fx) * (1 - fy) + (c(x0, y1) * (1 - fx) + c(x1, y1) * fx) * fy;
    out |= static_cast<RasterPixel>(std::lround(value)) << shift;
  }
  return out;
}

TEST(RasterScaledBlit, MatchesReferenceAndStaysWithinNeighbours) {
  struct Case {
    int srcW, srcH, dx, dy, dw, dh;
    float sx, sy, sw, sh;
  };
  const Case cases[] = {
      {13, 9, 0, 0, 26, 18, 0, 0, 13, 9},        // 2x up
      {13, 9, 0, 0, 6, 4, 0, 0, 13, 9},          // down, odd sizes
      {16, 16, 0, 0, 8, 8, 0, 0, 16, 16},        // exact 2:1
      {13, 9, -5, -3, 30, 20, 0, 0, 13, 9},      // dest partly outside: mapping unchanged
      {13, 9, 2, 1, 9, 7, 3.5f, 2.25f, 5, 4},    // part of the source
      {13, 9, 0, 0, 20, 11, -2, -2, 20, 15},     // source area beyond the bitmap: edges replicated
      {7, 5, 0, 0, 21, 4, 0, 0, 7, 5},           // anisotropic
  };
  for (const Case& c : cases) {
    for (bool bilinear : {true, false}) {
      LICE_MemBitmap src(c.srcW, c.srcH);
      FillRandom(src, 5);
      LICE_MemBitmap dest(24, 17);
      Fill(dest, kSentinel);
      RasterScaledBlit(&dest, &src, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, 1.0f,
                       bilinear ? kRasterFilterBilinear : 0);
      for (int y = 0; y < dest.Height(); ++y) {
        for (int x = 0; x < dest.Width(); ++x) {
          const int i = x - c.dx, j = y - c.dy;
          const RasterPixel got = dest.Row(y)[x];
          if (i < 0 || j < 0 || i >= c.dw || j >= c.dh) {
            ASSERT_EQ(got, kSentinel) << x << "," << y;
            continue;
          }
          const RasterPixel want = ReferenceSample(src, i, j, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, bilinear);
          ASSERT_LE(ChannelDistance(got, want), bilinear ? 1 : 0)
              << "src " << c.srcW << "x" << c.srcH << " dest " << c.dw << "x" << c.dh << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(RasterScaledBlit, Properties) {
  // 1:1 is a plain copy.
  LICE_MemBitmap src(11, 7), same(11, 7);
  FillRandom(src, 3);
  RasterScaledBlit(&same, &src, 0, 0, 11, 7, 0, 0, 11, 7, 1.0f, kRasterFilterBilinear);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(same.Row(y)[x], src.Row(y)[x]);

  // A uniform image stays uniform, alpha included, up and down.
  LICE_MemBitmap flat(9, 9);
  Fill(flat, RasterMakePixel(77, 10, 200, 30));
  for (int size : {4, 23}) {
    LICE_MemBitmap out(size, size);
    RasterScaledBlit(&out, &flat, 0, 0, size, size, 0, 0, 9, 9, 1.0f, kRasterFilterBilinear);
    EXPECT_TRUE(rastertest::Changed(out, RasterMakePixel(77, 10, 200, 30)).empty()) << size;
  }

  // A one-pixel checkerboard halved is uniform mid-grey: the pixel centres are aligned.
  LICE_MemBitmap checker(16, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) checker.Row(y)[x] = (x + y) % 2 ? RasterMakePixel(255, 255, 255, 255) : RasterMakePixel(255, 0, 0, 0);
  LICE_MemBitmap half(8, 6);
  RasterScaledBlit(&half, &checker, 0, 0, 8, 6, 0, 0, 16, 12, 1.0f, kRasterFilterBilinear);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const int r = RasterPixelR(half.Row(y)[x]);
      EXPECT_TRUE(r == 127 || r == 128) << x << "," << y << " " << r;
      EXPECT_EQ(RasterPixelA(half.Row(y)[x]), 255);
    }

  // The corners of a 2x enlargement are the source corners.
  LICE_MemBitmap twice(22, 14);
  RasterScaledBlit(&twice, &src, 0, 0, 22, 14, 0, 0, 11, 7, 1.0f, kRasterFilterBilinear);
  EXPECT_EQ(twice.Row(0)[0], src.Row(0)[0]);
  EXPECT_EQ(twice.Row(0)[21], src.Row(0)[10]);
  EXPECT_EQ(twice.Row(13)[0], src.Row(6)[0]);
  EXPECT_EQ(twice.Row(13)[21], src.Row(6)[10]);

  // Degenerate or non-finite areas draw nothing, and do not hang.
  const float inf = INFINITY, nan = NAN;
  LICE_MemBitmap dest(8, 8);
  Fill(dest, kSentinel);
  RasterScaledBlit(&dest, &src, 0, 0, 0, 8, 0, 0, 11, 7, 1.0f, kRasterFilterBilinear);
  RasterScaledBlit(&dest, &src, 0, 0, 8, 8, 0, 0, -1, 7, 1.0f, kRasterFilterBilinear);
  RasterScaledBlit(&dest, &src, 0, 0, 8, 8, nan, 0, 11, 7, 1.0f, kRasterFilterBilinear);
  RasterScaledBlit(&dest, &src, 0, 0, 8, 8, 0, 0, inf, 7, 1.0f, kRasterFilterBilinear);
  RasterScaledBlit(&dest, &src, 0, 0, 8, 8, 1e30f, 0, 11, 7, 1.0f, kRasterFilterBilinear);  // wholly outside
  RasterScaledBlit(&dest, &src, -2000000000, 0, 2100000000, 8, 0, 0, 11, 7, 1.0f, 0);       // huge area, clipped
  const auto changed = rastertest::Changed(dest, kSentinel);
  for (const auto& p : changed) EXPECT_LT(p.second, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // x = 0 lies 2e9 pixels into the area, where u = 2e9 * 11 / 2.1e9 = 10.48: column 10.
      EXPECT_EQ(dest.Row(y)[x], src.Row(static_cast<int>((y + 0.5) * 7 / 8))[10]) << x << "," << y;
    }
}

// An indexed source (runs of one opaque value filled instead of copied) blits the same pixels as
// the same source unindexed, for every mode and opacity, whole or clipped into a run; a write into
// an indexed bitmap drops its index.
TEST(RasterBlit, OpaqueRunIndexKeepsEveryPixel) {
  const int w = 61, h = 4;
  LICE_MemBitmap src(w, h), plain(w, h), base(w, h);
  FillRandom(src, 21);
  FillRandom(base, 22);
  const RasterPixel flat = RasterMakePixel(255, 10, 12, 15), clear = RasterMakePixel(0, 10, 12, 15);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((x >= 3 && x < 40) || (y == 2 && x >= 44)) src.Row(y)[x] = flat;  // long runs
      if (y == 3 && x >= 5 && x < 30) src.Row(y)[x] = clear;                // a long transparent run
    }
  RasterBlit(&plain, &src, 0, 0, 0, 0, w, h, 1.0f, kRasterModeCopy);
  RasterIndexOpaqueRuns(&src, 8);
  ASSERT_TRUE(src.HasOpaqueRuns());
  ASSERT_FALSE(plain.HasOpaqueRuns());
  struct Area {
    int dx, dy, sx, sy, w, h;
  } areas[] = {{0, 0, 0, 0, w, h}, {2, 1, 10, 0, 25, 3}, {0, 0, 38, 1, 20, 3}, {-4, 0, 0, 0, w, h}};
  for (int mode : {0, 1, 2, kRasterUseSourceAlpha, 1 | kRasterUseSourceAlpha})
    for (float opacity : {1.0f, 0.5f})
      for (const Area& a : areas) {
        LICE_MemBitmap indexed(w, h), reference(w, h);
        RasterBlit(&indexed, &base, 0, 0, 0, 0, w, h, 1.0f, 0);
        RasterBlit(&reference, &base, 0, 0, 0, 0, w, h, 1.0f, 0);
        RasterBlit(&indexed, &src, a.dx, a.dy, a.sx, a.sy, a.w, a.h, opacity, mode);
        RasterBlit(&reference, &plain, a.dx, a.dy, a.sx, a.sy, a.w, a.h, opacity, mode);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(indexed.Row(y)[x], reference.Row(y)[x])
                << "mode " << mode << " opacity " << opacity << " area " << a.sx << " at " << x << "," << y;
      }
  RasterFillRect(&src, 0, 0, 1, 1, flat, 1.0f, 0);
  EXPECT_FALSE(src.HasOpaqueRuns());
}

}  // namespace
