// Text through real fonts. Glyph shapes differ from font to font, so these are properties: widths,
// placement relative to the rectangle, ink colour and coverage, fallback, and thread safety.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RasterTestUtil.h"
#include "platform/raster/RasterFont.h"

namespace {

std::unique_ptr<LICE_CachedFont> MakeFont(int height, const char* face = "Verdana", int weight = 400,
                                          int quality = 0, int italic = 0) {
  RasterNativeFont* native = CreateNativeFont(height, 0, 0, 0, weight, italic, 0, 0, 0, 0, 0, quality, 0, face);
  if (!native) return nullptr;
  auto font = std::make_unique<LICE_CachedFont>();
  font->AdoptNativeFont(native, 0x600);
  return font;
}

#define REQUIRE_FONTS()                                                          \
  if (!MakeFont(12)) GTEST_SKIP() << "no font file installed; text tests skipped"

int Width(LICE_CachedFont& f, const char* s, int len = -1) {
  RasterRect r;
  const int h = f.RenderText(nullptr, s, len, &r, kRasterTextMeasure);
  EXPECT_EQ(r.bottom, h);
  EXPECT_EQ(h, f.LineHeight());
  return r.right;
}

struct Box {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive ink extent
  bool operator==(const Box& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

Box InkBox(const LICE_IBitmap& b, RasterPixel background) {
  Box box;
  for (const auto& [x, y] : rastertest::Changed(b, background)) {
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  return box;
}

Box Draw(LICE_CachedFont& f, const char* s, RasterRect r, int flags, int w = 200, int h = 60) {
  LICE_MemBitmap b(w, h);
  f.SetInkColor(RasterMakePixel(255, 255, 255, 255));
  f.RenderText(&b, s, -1, &r, flags);
  return InkBox(b, 0);
}

TEST(RasterText, MeasureGrowsWithTheStringAndBoldIsWider) {
  REQUIRE_FONTS();
  auto regular = MakeFont(14), bold = MakeFont(14, "Verdana", 700);
  EXPECT_EQ(Width(*regular, ""), 0);
  EXPECT_LT(0, Width(*regular, "a"));
  EXPECT_LT(Width(*regular, "a"), Width(*regular, "ab"));
  EXPECT_LT(Width(*regular, "ab"), Width(*regular, "abc"));
  EXPECT_EQ(Width(*regular, "abcdef", 3), Width(*regular, "abc"));
  EXPECT_LT(Width(*regular, "Threshold -12.5 dB"), Width(*bold, "Threshold -12.5 dB"));
  // Measuring keeps the rectangle's origin.
  RasterRect r{10, 20, 0, 0};
  regular->RenderText(nullptr, "abc", -1, &r, kRasterTextMeasure);
  EXPECT_EQ(r.right, 10 + Width(*regular, "abc"));
  EXPECT_EQ(r.bottom, 20 + regular->LineHeight());
  // Invalid UTF-8 is shown as U+FFFD, one per bad byte.
  EXPECT_EQ(Width(*regular, "a\xff" "b"), Width(*regular, "a\xEF\xBF\xBD" "b"));
  EXPECT_EQ(Width(*regular, "\xC3"), Width(*regular, "\xEF\xBF\xBD"));            // cut-off sequence
  EXPECT_EQ(Width(*regular, "\xC0\xAF"), 2 * Width(*regular, "\xEF\xBF\xBD"));    // overlong
  // A valid two-byte sequence is one character, not two replacements.
  EXPECT_NE(Width(*regular, "\xC3\xA9"), 2 * Width(*regular, "\xEF\xBF\xBD"));
  EXPECT_EQ(Width(*regular, "a\xC3\xA9"), Width(*regular, "a") + Width(*regular, "\xC3\xA9"));
}

// Alignment moves the text by exactly the offsets the rectangle gives: centre (W - w) / 2 and
// right W - w from the left-aligned position, and likewise vertically.
TEST(RasterText, AlignmentOffsets) {
  REQUIRE_FONTS();
  auto f = MakeFont(16);
  const char* s = "Gain 4.5";
  const int w = Width(*f, s), h = f->LineHeight();
  const RasterRect r{13, 5, 187, 55};
  const Box near = Draw(*f, s, r, kRasterTextNoClip);
  ASSERT_LE(near.left, near.right);
  auto shifted = [](Box b, int dx, int dy) {
    b.left += dx, b.right += dx, b.top += dy, b.bottom += dy;
    return b;
  };
  const int W = r.right - r.left, H = r.bottom - r.top;
  EXPECT_EQ(Draw(*f, s, r, kRasterTextCenter), shifted(near, (W - w) / 2, 0));
  EXPECT_EQ(Draw(*f, s, r, kRasterTextRight), shifted(near, W - w, 0));
  EXPECT_EQ(Draw(*f, s, r, kRasterTextVCenter), shifted(near, 0, (H - h) / 2));
  EXPECT_EQ(Draw(*f, s, r, kRasterTextBottom | kRasterTextRight), shifted(near, W - w, H - h));
  // The ink sits inside its text box: near the left edge, and within the line height.
  EXPECT_LE(std::abs(near.left - r.left), 2);
  EXPECT_GE(near.top, r.top);
  EXPECT_LE(near.bottom, r.top + h);
  const Box right = Draw(*f, s, r, kRasterTextRight | kRasterTextBottom);
  EXPECT_LE(std::abs(right.right + 1 - r.right), 2);
  EXPECT_LE(right.bottom, r.bottom - 1);
  // Centred ink is centred in the rectangle within a pixel or two of side bearing.
  const Box centred = Draw(*f, "HOH", r, kRasterTextCenter);
  EXPECT_LE(std::abs((centred.left + centred.right + 1) - (r.left + r.right)), 2);
}

TEST(RasterText, InkColourAlphaAndCoverage) {
  REQUIRE_FONTS();
  auto f = MakeFont(24);
  const RasterPixel background = RasterMakePixel(255, 0, 0, 200);
  const RasterPixel ink = RasterMakePixel(128, 250, 120, 10);
  for (int flags : {0, kRasterTextUseInkAlpha}) {
    LICE_MemBitmap b(120, 40);
    rastertest::Fill(b, background);
    f->SetInkColor(ink);
    RasterRect r{2, 2, 118, 38};
    f->RenderText(&b, "HIL", -1, &r, flags);
    int peak = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) peak = std::max(peak, RasterPixelR(b.Row(y)[x]));
    // Without the flag full coverage is the ink itself; with it, halfway from background to ink.
    const RasterPixel full = flags ? RasterMakePixel(255, 125, 60, 105) : (ink | 255u);
    EXPECT_NEAR(peak, RasterPixelR(full), 1);
    int fullPixels = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) {
        const RasterPixel p = b.Row(y)[x];
        EXPECT_EQ(RasterPixelA(p), 255);
        if (RasterPixelR(p) != peak) continue;
        ++fullPixels;
        EXPECT_LE(rastertest::ChannelDistance(p, full), 1) << x << "," << y;
      }
    EXPECT_GT(fullPixels, 20) << "stems of H, I and L are fully covered";
  }
}

TEST(RasterText, MonochromeQualityGivesOnlyInkOrBackground) {
  REQUIRE_FONTS();
  for (int quality : {3, 0}) {
    auto f = MakeFont(13, "Verdana", 700, quality);
    LICE_MemBitmap b(150, 30);
    f->SetInkColor(RasterMakePixel(255, 255, 255, 255));
    RasterRect r{0, 0, 150, 30};
    f->RenderText(&b, "Preset 12 (q)", -1, &r, kRasterTextVCenter);
    int partial = 0, full = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 150; ++x) {
        const int v = RasterPixelR(b.Row(y)[x]);
        if (v == 255) ++full;
        else if (v != 0) ++partial;
      }
    EXPECT_GT(full, 30);
    if (quality == 3) {
      EXPECT_EQ(partial, 0);
    }
    else EXPECT_GT(partial, 0) << "default quality is antialiased";
  }
}

TEST(RasterText, UnknownFaceFallsBackAndStylesDiffer) {
  REQUIRE_FONTS();
  auto unknown = MakeFont(14, "No Such Face Anywhere 123");
  ASSERT_TRUE(unknown);
  EXPECT_GT(Width(*unknown, "abc"), 0);
  EXPECT_FALSE(Draw(*unknown, "abc", {0, 0, 200, 60}, 0) == Box());
  auto empty = MakeFont(14, "");
  ASSERT_TRUE(empty);
  auto italic = MakeFont(30, "Verdana", 400, 0, 1), upright = MakeFont(30);
  const Box slanted = Draw(*italic, "l", {0, 0, 200, 60}, 0), straight = Draw(*upright, "l", {0, 0, 200, 60}, 0);
  EXPECT_GT(slanted.right - slanted.left, straight.right - straight.left);
}

TEST(RasterText, LineHeightFollowsTheCellHeight) {
  REQUIRE_FONTS();
  for (int h : {2, 8, 11, 12, 13, 14, 20, 33, 60}) {
    auto f = MakeFont(h);
    EXPECT_NEAR(f->LineHeight(), h, 1) << h;
  }
  EXPECT_LE(MakeFont(100000)->LineHeight(), 1100);  // absurd requests are limited
  LICE_CachedFont none;
  EXPECT_EQ(none.LineHeight(), 0);
  RasterRect r;
  EXPECT_EQ(none.RenderText(nullptr, "abc", -1, &r, kRasterTextMeasure), 0);
}

// A string of more distinct characters than the glyph cache keeps measures and draws the same as
// its parts do.
TEST(RasterText, ManyDistinctCharacters) {
  REQUIRE_FONTS();
  auto f = MakeFont(10);
  std::string all, first, second;
  for (uint32_t cp = 0x4E00; cp < 0x4E00 + 1500; ++cp) {
    const char utf8[] = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 63)),
                         static_cast<char>(0x80 | (cp & 63)), 0};
    all += utf8;
    (cp < 0x4E00 + 750 ? first : second) += utf8;
  }
  const int firstWidth = Width(*f, first.c_str());
  const int whole = Width(*f, all.c_str());
  EXPECT_EQ(whole, firstWidth + Width(*f, second.c_str()));
  // Drawn in one go (the cache evicting glyphs on the way) or as its two halves side by side, the
  // string leaves the same pixels.
  const int w = whole + 8, h = f->LineHeight() + 4;
  LICE_MemBitmap together(w, h), halves(w, h);
  f->SetInkColor(RasterMakePixel(255, 255, 255, 255));
  RasterRect r{0, 0, w, h};
  f->RenderText(&together, all.c_str(), -1, &r, 0);
  RasterRect left{0, 0, w, h}, right{firstWidth, 0, w, h};
  f->RenderText(&halves, first.c_str(), -1, &left, 0);
  f->RenderText(&halves, second.c_str(), -1, &right, 0);
  EXPECT_FALSE(rastertest::Changed(together).empty());
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differing += together.Row(y)[x] != halves.Row(y)[x] ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

TEST(RasterText, ClippedToTheBitmapOnlyAndSafeFarAway) {
  REQUIRE_FONTS();
  auto f = MakeFont(20);
  LICE_MemBitmap b(40, 20);
  f->SetInkColor(RasterMakePixel(255, 255, 255, 255));
  for (RasterRect r : {RasterRect{-15, -8, 25, 12}, RasterRect{30, 10, 60, 30}, RasterRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                       RasterRect{INT_MAX - 5, 0, INT_MAX, 20}, RasterRect{INT_MIN, 0, INT_MIN + 5, 20}})
    f->RenderText(&b, "Wide text", -1, &r, kRasterTextCenter | kRasterTextVCenter);
  EXPECT_FALSE(rastertest::Changed(b).empty());  // parts of the first two land inside
}

// Fonts are created and drawn on several threads at once, as two editors built side by side do.
TEST(RasterText, ConcurrentCreationAndRendering) {
  REQUIRE_FONTS();
  std::vector<std::thread> threads;
  std::vector<int> widths(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &widths] {
      for (int i = 0; i < 5; ++i) {
        auto f = MakeFont(10 + i, i % 2 ? "Verdana" : "DejaVu Sans", t % 2 ? 700 : 400);
        if (!f) return;
        LICE_MemBitmap b(80, 20);
        RasterRect r{0, 0, 80, 20};
        f->RenderText(&b, "-18.0 dB", -1, &r, kRasterTextCenter);
        widths[t] += Width(*f, "x");
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : widths) EXPECT_GT(w, 0);
}

}  // namespace
