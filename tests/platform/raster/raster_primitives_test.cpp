// Lines, circles and triangles: their pixel sets, symmetry, end points, single blending of every
// pixel, and clipping of far-away coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "RasterTestUtil.h"

namespace {

using rastertest::Changed;
using rastertest::PixelSet;

constexpr RasterPixel kWhite = RasterMakePixel(255, 255, 255, 255);
// Drawn with "add" at full weight, this raises each channel by 1 per visit: a pixel blended twice
// shows 2.
constexpr RasterPixel kOne = RasterMakePixel(1, 1, 1, 1);

PixelSet LinePixels(int w, int h, int x1, int y1, int x2, int y2) {
  LICE_MemBitmap b(w, h);
  RasterLine(&b, x1, y1, x2, y2, kOne, 1.0f, kRasterModeAdd, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_LE(b.Row(y)[x], kOne) << "pixel blended twice at " << x << "," << y;
  return Changed(b);
}

PixelSet Expect(std::initializer_list<std::pair<int, int>> l) { return PixelSet(l); }

TEST(RasterLine, AxisAndDiagonalLinesIncludeBothEnds) {
  EXPECT_EQ(LinePixels(10, 10, 2, 3, 6, 3), Expect({{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}));
  EXPECT_EQ(LinePixels(10, 10, 4, 1, 4, 4), Expect({{4, 1}, {4, 2}, {4, 3}, {4, 4}}));
  EXPECT_EQ(LinePixels(10, 10, 1, 1, 4, 4), Expect({{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  EXPECT_EQ(LinePixels(10, 10, 5, 1, 2, 4), Expect({{5, 1}, {4, 2}, {3, 3}, {2, 4}}));
  EXPECT_EQ(LinePixels(10, 10, 7, 7, 7, 7), Expect({{7, 7}}));
  EXPECT_TRUE(LinePixels(10, 10, 12, 3, 20, 3).empty());
}

// Every line: one pixel per step of the major axis, each within half a pixel of the ideal line;
// the same pixels whichever end comes first; and the same pixels inside a small bitmap as inside a
// large one, so clipping never moves a pixel.
TEST(RasterLine, BresenhamPropertiesOnRandomLines) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> coord(-20, 80);
  for (int n = 0; n < 400; ++n) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const PixelSet big = LinePixels(150, 150, x1 + 60, y1 + 60, x2 + 60, y2 + 60);
    EXPECT_EQ(big, LinePixels(150, 150, x2 + 60, y2 + 60, x1 + 60, y1 + 60)) << "swapped ends";
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    ASSERT_EQ(big.size(), static_cast<size_t>(steps + 1)) << x1 << "," << y1 << " " << x2 << "," << y2;
    for (const auto& [px, py] : big) {
      const double x = px - 60, y = py - 60;
      const double ideal = xMajor ? (x2 == x1 ? y1 : y1 + (y2 - y1) * (x - x1) / (x2 - x1))
                                  : (x1 + (x2 - x1) * (y - y1) / (y2 - y1));
      EXPECT_LE(std::abs((xMajor ? y : x) - ideal), 0.5 + 1e-9) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    // The window [40, 72) x [50, 70) of the large bitmap drawn directly into a 32 x 20 bitmap.
    PixelSet window;
    for (const auto& [px, py] : big)
      if (px >= 40 && px < 72 && py >= 50 && py < 70) window.insert({px - 40, py - 50});
    EXPECT_EQ(window, LinePixels(32, 20, x1 + 20, y1 + 10, x2 + 20, y2 + 10)) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST(RasterLine, HugeCoordinatesAreClippedBeforeStepping) {
  const auto start = std::chrono::steady_clock::now();
  PixelSet diagonal;
  for (int i = 0; i < 40; ++i) diagonal.insert({i, i});
  EXPECT_EQ(LinePixels(50, 40, -1000000, -1000000, 1000000, 1000000), diagonal);
  EXPECT_EQ(LinePixels(50, 40, INT_MIN, INT_MIN, INT_MAX, INT_MAX), diagonal);
  EXPECT_EQ(LinePixels(50, 40, INT_MAX, INT_MAX, INT_MIN, INT_MIN), diagonal);
  EXPECT_EQ(LinePixels(50, 40, INT_MIN, 5, INT_MAX, 5).size(), 50u);
  EXPECT_TRUE(LinePixels(50, 40, INT_MIN, INT_MIN, INT_MAX, INT_MIN).empty());
  for (bool aa : {false, true}) {
    LICE_MemBitmap b(50, 40);
    RasterLine(&b, INT_MIN, INT_MAX, INT_MAX, INT_MIN + 7, kWhite, 1.0f, 0, aa);
    RasterLine(&b, INT_MIN, 3, INT_MAX, 30, kWhite, 1.0f, 0, aa);
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

TEST(RasterLine, AntialiasedCoverageSumsToOnePerColumn) {
  const int cases[][4] = {{2, 3, 57, 17}, {57, 17, 2, 3}, {1, 30, 60, 2}, {5, 10, 50, 10}};
  for (const auto& c : cases) {
    LICE_MemBitmap b(64, 40);
    RasterLine(&b, c[0], c[1], c[2], c[3], kOne, 1.0f, kRasterModeAdd, false);
    LICE_MemBitmap aa(64, 40);
    RasterLine(&aa, c[0], c[1], c[2], c[3], kWhite, 1.0f, kRasterModeCopy, true);
    const int x0 = std::min(c[0], c[2]), x1 = std::max(c[0], c[2]);
    for (int x = 0; x < 64; ++x) {
      int sum = 0;
      for (int y = 0; y < 40; ++y) sum += RasterPixelR(aa.Row(y)[x]);
      if (x < x0 || x > x1) {
        EXPECT_EQ(sum, 0) << x;
      }
      else EXPECT_NEAR(sum, 255, 2) << x;
    }
    // The end points are at full coverage.
    EXPECT_EQ(aa.Row(c[1])[c[0]], kWhite);
    EXPECT_EQ(aa.Row(c[3])[c[2]], kWhite);
  }
}

PixelSet CirclePixels(float cx, float cy, float r, bool aa, LICE_MemBitmap* out = nullptr) {
  LICE_MemBitmap b(64, 64);
  RasterFillCircle(&b, cx, cy, r, aa ? kWhite : kOne, 1.0f, aa ? kRasterModeCopy : kRasterModeAdd, aa);
  if (!aa) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) EXPECT_LE(b.Row(y)[x], kOne) << "pixel blended twice at " << x << "," << y;
  }
  if (out) RasterBlit(out, &b, 0, 0, 0, 0, 64, 64, 1.0f, 0);
  return Changed(b);
}

TEST(RasterFillCircle, SymmetricBoundedAndCloseToTheArea) {
  for (bool aa : {false, true}) {
    for (float r : {1.0f, 2.5f, 7.0f, 20.0f}) {
      LICE_MemBitmap img(64, 64);
      const PixelSet s = CirclePixels(31, 32, r, aa, &img);
      for (const auto& [x, y] : s) {
        EXPECT_TRUE(s.count({62 - x, y}) && s.count({x, 64 - y})) << "mirror of " << x << "," << y;
        EXPECT_EQ(img.Row(y)[x], img.Row(y)[62 - x]);
        EXPECT_EQ(img.Row(y)[x], img.Row(64 - y)[x]);
        EXPECT_LE(std::hypot(x - 31.0, y - 32.0), r + 1.0);
      }
      EXPECT_TRUE(s.count({31, 32}));
      if (!aa) {
        // The aliased disc is exactly the pixels whose centre lies within r.
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x)
            EXPECT_EQ(s.count({x, y}) == 1, (x - 31) * (x - 31) + (y - 32) * (y - 32) <= r * r) << x << "," << y;
      } else {
        double coverage = 0;
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x) coverage += RasterPixelR(img.Row(y)[x]) / 255.0;
        if (r >= 7) {
          EXPECT_NEAR(coverage, M_PI * r * r, 0.03 * M_PI * r * r) << r;
        }
      }
    }
  }
  EXPECT_NEAR(static_cast<double>(CirclePixels(31, 32, 20, false).size()), M_PI * 400, 0.03 * M_PI * 400);
}

TEST(RasterFillCircle, DegenerateAndHugeArguments) {
  for (float r : {0.0f, -3.0f, NAN, INFINITY})
    for (bool aa : {false, true}) EXPECT_TRUE(CirclePixels(10, 10, r, aa).empty()) << r;
  EXPECT_TRUE(CirclePixels(NAN, 10, 5, false).empty());
  EXPECT_TRUE(CirclePixels(10, -INFINITY, 5, true).empty());
  EXPECT_TRUE(CirclePixels(1e30f, 10, 5, true).empty());
  EXPECT_EQ(CirclePixels(10, 10, 1e30f, false).size(), 64u * 64u);  // clipped, covers everything
}

PixelSet TrianglePixels(int x1, int y1, int x2, int y2, int x3, int y3, int w = 64, int h = 64) {
  LICE_MemBitmap b(w, h);
  RasterFillTriangle(&b, x1, y1, x2, y2, x3, y3, kOne, 1.0f, kRasterModeAdd);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_LE(b.Row(y)[x], kOne) << "pixel blended twice at " << x << "," << y;
  return Changed(b);
}

// Pick's theorem: a lattice triangle of area A with b lattice points on its edges holds exactly
// A + b/2 + 1 lattice points, counting the edges.
TEST(RasterFillTriangle, EveryWindingGivesThePixelsPicksTheoremCounts) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(0, 63);
  for (int n = 0; n < 300; ++n) {
    int p[6];
    for (int& v : p) v = coord(rng);
    const long long area2 = std::llabs(static_cast<long long>(p[2] - p[0]) * (p[5] - p[1]) -
                                       static_cast<long long>(p[3] - p[1]) * (p[4] - p[0]));
    const PixelSet s = TrianglePixels(p[0], p[1], p[2], p[3], p[4], p[5]);
    if (area2 == 0) {
      EXPECT_TRUE(s.empty());
      continue;
    }
    const long long boundary = std::gcd(std::abs(p[2] - p[0]), std::abs(p[3] - p[1])) +
                               std::gcd(std::abs(p[4] - p[2]), std::abs(p[5] - p[3])) +
                               std::gcd(std::abs(p[0] - p[4]), std::abs(p[1] - p[5]));
    EXPECT_EQ(static_cast<long long>(s.size()) * 2, area2 + boundary + 2);
    for (const auto& [x, y] : s) {
      EXPECT_GE(x, std::min({p[0], p[2], p[4]}));
      EXPECT_LE(x, std::max({p[0], p[2], p[4]}));
      EXPECT_GE(y, std::min({p[1], p[3], p[5]}));
      EXPECT_LE(y, std::max({p[1], p[3], p[5]}));
    }
    EXPECT_EQ(s, TrianglePixels(p[0], p[1], p[4], p[5], p[2], p[3]));
    EXPECT_EQ(s, TrianglePixels(p[2], p[3], p[0], p[1], p[4], p[5]));
  }
}

TEST(RasterFillTriangle, DegenerateAndHugeTriangles) {
  EXPECT_TRUE(TrianglePixels(3, 3, 10, 10, 20, 20).empty());  // collinear
  EXPECT_TRUE(TrianglePixels(5, 5, 5, 5, 5, 5).empty());
  EXPECT_EQ(TrianglePixels(0, 0, 4, 0, 0, 4).size(), 15u);
  // Far beyond int range after subtraction; must clip, not overflow or loop over the whole plane.
  EXPECT_EQ(TrianglePixels(INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0, INT_MAX, 16, 8).size(), 128u);
  EXPECT_EQ(TrianglePixels(INT_MIN, 0, INT_MAX, 0, 0, INT_MAX, 16, 8).size(), 128u);
  EXPECT_TRUE(TrianglePixels(INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN, INT_MIN, INT_MIN + 9).empty());
}

TEST(RasterFillRect, ClipsAndBlendsEachPixelOnce) {
  LICE_MemBitmap b(10, 6);
  RasterFillRect(&b, -3, 2, 8, 100, kOne, 1.0f, kRasterModeAdd);
  PixelSet want;
  for (int y = 2; y < 6; ++y)
    for (int x = 0; x < 5; ++x) want.insert({x, y});
  EXPECT_EQ(Changed(b), want);
  for (const auto& [x, y] : want) EXPECT_EQ(b.Row(y)[x], kOne);
  LICE_MemBitmap c(10, 6);
  RasterFillRect(&c, INT_MAX - 2, 0, INT_MAX, 5, kWhite, 1.0f, 0);
  RasterFillRect(&c, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kWhite, 1.0f, 0);
  RasterFillRect(&c, 2, 2, 0, 3, kWhite, 1.0f, 0);
  EXPECT_TRUE(Changed(c).empty());
  RasterFillRect(&c, -5, -5, INT_MAX, INT_MAX, kWhite, 1.0f, 0);
  EXPECT_EQ(Changed(c).size(), 60u);
}

// Columns painted row by row must give exactly what one fill per column gives, for every operation
// and weight (the four-column steps and the single pixels after them), with columns that stop at
// different rows, columns cut off by any side of the bitmap, and more columns than one group holds.
TEST(RasterFillColumns, SamePixelsAsOneFillPerColumn) {
  std::mt19937 rng(23);
  const int modes[] = {0, kRasterUseSourceAlpha, kRasterModeAdd, kRasterModeAdd | kRasterUseSourceAlpha,
                       kRasterModeDodge | kRasterUseSourceAlpha};
  struct Case {
    int x, y, count;
  } cases[] = {{3, 2, 7}, {0, 0, 40}, {-5, -3, 12}, {30, 4, 20}, {-70, 1, 150}, {-2, 40, 5}, {50, 0, 0}};
  for (const Case& c : cases) {
    for (int mode : modes) {
      for (float opacity : {1.0f, 0.6f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " count " << c.count << " mode " << mode
                                        << " opacity " << opacity);
        LICE_MemBitmap want(41, 30), got(41, 30);
        rastertest::FillRandom(want, rng());
        for (int y = 0; y < 30; ++y) std::copy(want.Row(y), want.Row(y) + 41, got.Row(y));
        std::vector<RasterPixel> colors(static_cast<std::size_t>(c.count));
        std::vector<int> bottoms(static_cast<std::size_t>(c.count));
        for (int k = 0; k < c.count; ++k) {
          colors[k] = static_cast<RasterPixel>(rng());
          if (k % 5 == 0) colors[k] |= 255u;                // opaque: weight 256 under source alpha
          if (k % 7 == 0) colors[k] &= ~255u;               // clear: weight 0 under source alpha
          bottoms[k] = c.y + static_cast<int>(rng() % 40) - 5;  // some end above the top row or below the bitmap
        }
        if (c.count > 8) bottoms[3] = INT_MAX;
        for (int k = 0; k < c.count; ++k)
          RasterFillRect(&want, c.x + k, c.y, 1,
                         static_cast<int>(std::clamp<int64_t>(int64_t{bottoms[k]} - c.y, 0, INT_MAX)), colors[k],
                         opacity, mode);
        RasterFillColumns(&got, c.x, c.y, c.count, bottoms.data(), colors.data(), opacity, mode);
        int differing = 0;
        for (int y = 0; y < 30; ++y)
          for (int x = 0; x < 41; ++x) differing += got.Row(y)[x] != want.Row(y)[x];
        EXPECT_EQ(differing, 0);
      }
    }
  }
}

}  // namespace
