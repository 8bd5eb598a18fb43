// The blend table on single pixels, through every path that blends: bitmap blits (plain and
// scaled) and the solid primitives, which treat their colour like a one-pixel source.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "RasterTestUtil.h"

namespace {

using rastertest::ChannelDistance;

constexpr int kAlpha = kRasterUseSourceAlpha;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

RasterPixel P(int a, int r, int g, int b) { return RasterMakePixel(a, r, g, b); }

struct BlendCase {
  const char* name;
  int mode;
  float opacity;
  RasterPixel s, d, expected;
};

// Expected values worked out by hand from the formulas in Raster.h (channel order A, R, G, B).
const BlendCase kCases[] = {
    {"copy a=0 leaves d", 0, 0.0f, P(255, 9, 9, 9), P(10, 20, 30, 40), P(10, 20, 30, 40)},
    {"copy a=1 writes s with its alpha", 0, 1.0f, P(100, 10, 20, 30), P(255, 200, 200, 200), P(100, 10, 20, 30)},
    {"copy half", 0, 0.5f, P(0, 255, 0, 0), P(255, 0, 255, 50), P(128, 128, 128, 25)},
    {"copy quarter", 0, 0.25f, P(255, 200, 0, 100), P(255, 0, 200, 100), P(255, 50, 150, 100)},
    {"source alpha 0 leaves d", kAlpha, 1.0f, P(0, 255, 255, 255), P(77, 1, 2, 3), P(77, 1, 2, 3)},
    {"source alpha 255 writes s", kAlpha, 1.0f, P(255, 1, 2, 3), P(0, 200, 200, 200), P(255, 1, 2, 3)},
    {"source alpha half", kAlpha, 1.0f, P(128, 255, 0, 100), P(255, 0, 255, 100), P(191, 128, 127, 100)},
    {"source alpha times opacity", kAlpha, 0.5f, P(128, 255, 0, 0), P(255, 0, 0, 0), P(223, 64, 0, 0)},
    {"add saturates", 1, 1.0f, P(100, 100, 100, 100), P(200, 200, 10, 0), P(255, 255, 110, 100)},
    {"add half", 1, 0.5f, P(100, 100, 100, 100), P(100, 100, 0, 255), P(150, 150, 50, 255)},
    {"add with source alpha", 1 | kAlpha, 1.0f, P(51, 200, 0, 100), P(100, 10, 10, 10), P(110, 50, 10, 30)},
    {"add with source alpha 0", 1 | kAlpha, 1.0f, P(0, 200, 200, 200), P(1, 2, 3, 4), P(1, 2, 3, 4)},
    {"dodge s=0 leaves d", 2, 1.0f, P(0, 0, 0, 0), P(10, 20, 30, 40), P(10, 20, 30, 40)},
    {"dodge s=255 gives 255", 2, 1.0f, P(255, 255, 255, 255), P(0, 20, 30, 40), P(255, 255, 255, 255)},
    {"dodge d=0 stays 0", 2, 1.0f, P(200, 200, 100, 50), P(0, 0, 0, 0), P(0, 0, 0, 0)},
    {"dodge mid", 2, 1.0f, P(128, 128, 200, 0), P(100, 100, 100, 100), P(200, 200, 255, 100)},
    {"dodge half", 2, 0.5f, P(128, 128, 128, 128), P(100, 100, 100, 100), P(150, 150, 150, 150)},
    {"dodge with source alpha", 2 | kAlpha, 1.0f, P(128, 128, 128, 128), P(100, 100, 100, 100), P(150, 150, 150, 150)},
    {"opacity above 1 is 1", 0, 1.5f, P(100, 10, 20, 30), P(255, 200, 200, 200), P(100, 10, 20, 30)},
    {"negative opacity is 0", 0, -0.5f, P(100, 10, 20, 30), P(255, 200, 200, 200), P(255, 200, 200, 200)},
    {"NaN opacity is 0", 0, kNaN, P(100, 10, 20, 30), P(255, 200, 200, 200), P(255, 200, 200, 200)},
    {"unknown operation copies", 7, 1.0f, P(100, 10, 20, 30), P(255, 200, 200, 200), P(100, 10, 20, 30)},
    {"unrelated bits ignored", 0x1000 | 1, 1.0f, P(100, 100, 100, 100), P(200, 200, 10, 0), P(255, 255, 110, 100)},
};

using Blender = std::function<void(LICE_IBitmap* dest, RasterPixel s, float opacity, int mode)>;

struct Path {
  const char* name;
  Blender run;
};

std::unique_ptr<LICE_MemBitmap> OnePixel(RasterPixel p) {
  auto b = std::make_unique<LICE_MemBitmap>(1, 1);
  b->Pixels()[0] = p;
  return b;
}

const Path kPaths[] = {
    {"blit", [](LICE_IBitmap* d, RasterPixel s, float o, int m) {
       RasterBlit(d, OnePixel(s).get(), 0, 0, 0, 0, 1, 1, o, m);
     }},
    {"scaled blit", [](LICE_IBitmap* d, RasterPixel s, float o, int m) {
       RasterScaledBlit(d, OnePixel(s).get(), 0, 0, 1, 1, 0.0f, 0.0f, 1.0f, 1.0f, o, m | kRasterFilterBilinear);
     }},
    {"fill rect", [](LICE_IBitmap* d, RasterPixel s, float o, int m) { RasterFillRect(d, 0, 0, 1, 1, s, o, m); }},
    {"line", [](LICE_IBitmap* d, RasterPixel s, float o, int m) { RasterLine(d, 0, 0, 0, 0, s, o, m, false); }},
    {"antialiased line", [](LICE_IBitmap* d, RasterPixel s, float o, int m) { RasterLine(d, 0, 0, 5, 0, s, o, m, true); }},
    {"circle", [](LICE_IBitmap* d, RasterPixel s, float o, int m) { RasterFillCircle(d, 0, 0, 0.5f, s, o, m, false); }},
    {"antialiased circle", [](LICE_IBitmap* d, RasterPixel s, float o, int m) { RasterFillCircle(d, 0, 0, 3.0f, s, o, m, true); }},
    {"triangle", [](LICE_IBitmap* d, RasterPixel s, float o, int m) { RasterFillTriangle(d, 0, 0, 4, 0, 0, 4, s, o, m); }},
};

TEST(RasterBlend, TableOnEveryPath) {
  for (const Path& path : kPaths) {
    for (const BlendCase& c : kCases) {
      auto dest = OnePixel(c.d);
      path.run(dest.get(), c.s, c.opacity, c.mode);
      const RasterPixel got = dest->Pixels()[0];
      // The rounding is pinned: weights round to the nearest 1/256, results to the nearest level.
      EXPECT_EQ(ChannelDistance(got, c.expected), 0)
          << path.name << ": " << c.name << " got A" << RasterPixelA(got) << " R" << RasterPixelR(got) << " G"
          << RasterPixelG(got) << " B" << RasterPixelB(got);
    }
  }
}

// A translucent colour under the source-alpha flag fills translucently; without it, it is copied
// whole, alpha byte included. The alpha byte follows the same formula as the colour channels.
TEST(RasterBlend, SolidPrimitivesHonourTheColoursAlpha) {
  const RasterPixel shade = P(127, 63, 63, 63);
  auto withFlag = OnePixel(P(255, 255, 255, 255));
  RasterFillRect(withFlag.get(), 0, 0, 1, 1, shade, 1.0f, kRasterUseSourceAlpha);
  EXPECT_LE(ChannelDistance(withFlag->Pixels()[0], P(191, 159, 159, 159)), 1);
  auto without = OnePixel(P(255, 255, 255, 255));
  RasterFillRect(without.get(), 0, 0, 1, 1, shade, 1.0f, 0);
  EXPECT_EQ(without->Pixels()[0], shade);
}

// Whole rows go through the specialised row loops of blits and fills; they must match pixel-by-pixel
// blending exactly, for every mode, at full and partial opacity, with runs of opaque, clear and
// mixed alpha.
TEST(RasterBlend, RowLoopsMatchSinglePixelBlending) {
  const int w = 37, h = 3;  // not a multiple of 4: the tails run too
  LICE_MemBitmap src(w, h), base(w, h);
  rastertest::FillRandom(src, 7);
  rastertest::FillRandom(base, 8);
  for (int x = 4; x < 12; ++x) src.Row(0)[x] |= 255u;    // an opaque run
  for (int x = 12; x < 20; ++x) src.Row(0)[x] &= ~255u;  // a clear run
  for (int mode : {0, 1, 2, kAlpha, 1 | kAlpha, 2 | kAlpha}) {
    for (float opacity : {1.0f, 0.6f}) {
      LICE_MemBitmap rows(w, h);
      RasterBlit(&rows, &base, 0, 0, 0, 0, w, h, 1.0f, 0);
      RasterBlit(&rows, &src, 0, 0, 0, 0, w, h, opacity, mode);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          auto one = OnePixel(base.Row(y)[x]);
          auto s = OnePixel(src.Row(y)[x]);
          RasterBlit(one.get(), s.get(), 0, 0, 0, 0, 1, 1, opacity, mode);
          ASSERT_EQ(rows.Row(y)[x], one->Pixels()[0]) << "mode " << mode << " opacity " << opacity << " at " << x;
        }
      const RasterPixel color = src.Row(1)[5];
      LICE_MemBitmap filled(w, h);
      RasterBlit(&filled, &base, 0, 0, 0, 0, w, h, 1.0f, 0);
      RasterFillRect(&filled, 0, 0, w, h, color, opacity, mode);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          auto one = OnePixel(base.Row(y)[x]);
          RasterFillRect(one.get(), 0, 0, 1, 1, color, opacity, mode);
          ASSERT_EQ(filled.Row(y)[x], one->Pixels()[0]) << "fill mode " << mode << " opacity " << opacity << " at " << x;
        }
      // Narrow columns (their own loop below four pixels) and the widths around the switch, placed
      // inside the bitmap: every covered pixel as if filled alone, every other one untouched.
      for (int width = 1; width <= 5; ++width) {
        LICE_MemBitmap column(w, h);
        RasterBlit(&column, &base, 0, 0, 0, 0, w, h, 1.0f, 0);
        RasterFillRect(&column, 9, 1, width, h - 1, color, opacity, mode);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            auto one = OnePixel(base.Row(y)[x]);
            if (y >= 1 && x >= 9 && x < 9 + width) RasterFillRect(one.get(), 0, 0, 1, 1, color, opacity, mode);
            ASSERT_EQ(column.Row(y)[x], one->Pixels()[0])
                << "column of " << width << " mode " << mode << " opacity " << opacity << " at " << x << "," << y;
          }
      }
    }
  }
}

TEST(RasterBlend, PixelWordLayout) {
  const RasterPixel p = RasterMakePixel(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(p, 0x44332211u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
  EXPECT_EQ(bytes[0], 0x11);  // A, R, G, B in memory
  EXPECT_EQ(bytes[3], 0x44);
  EXPECT_EQ(RasterMakePixel(256 + 1, -1, 0, 0), RasterMakePixel(1, 255, 0, 0));  // masked to 8 bits
}

}  // namespace
