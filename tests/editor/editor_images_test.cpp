// The committed images against the table the layout sizes its controls by, and against the colours
// the analyser display draws over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "EditorFixture.h"
#include "editor/EditorImages.h"
#include "editor/EditorSnapshot.h"
#include "editor/display/IScope.h"
#include "platform/raster/RasterBitmap.h"
#include "support/TestData.h"

namespace {

struct PngSize {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int colorType = -1;
};

// Width, height and colour type from the IHDR chunk, which a PNG must carry first.
PngSize ReadPngHeader(const std::string& path) {
  PngSize s;
  std::ifstream f(path, std::ios::binary);
  unsigned char h[26] = {};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return s;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i)
    if (h[i] != kSignature[i]) return s;
  if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return s;
  auto be32 = [&](int at) {
    return (uint32_t(h[at]) << 24) | (uint32_t(h[at + 1]) << 16) | (uint32_t(h[at + 2]) << 8) | h[at + 3];
  };
  s.width = be32(16);
  s.height = be32(20);
  s.colorType = h[25];
  s.ok = true;
  return s;
}

TEST(EditorImages, TableHasEveryImageOnceWithItsOwnId) {
  EXPECT_EQ(kEditorImageCount, 53u);
  std::set<int> ids;
  std::set<std::string> files;
  for (const EditorImage& image : kEditorImages) {
    SCOPED_TRACE(image.file);
    EXPECT_TRUE(ids.insert(image.resourceId).second);
    EXPECT_TRUE(files.insert(image.file).second);
    EXPECT_GE(image.resourceId, 101);
    EXPECT_LE(image.resourceId, 169);
    EXPECT_GE(image.frames, 1);
    EXPECT_GT(image.frameWidth, 0);
    EXPECT_GT(image.frameHeight, 0);
    EXPECT_EQ(FindEditorImage(image.resourceId), &image);
  }
  EXPECT_EQ(FindEditorImage(102), nullptr);  // an id the editor leaves unused
}

TEST(EditorImages, EveryFileHasTheTablesSizeAtDensityTwo) {
  for (const EditorImage& image : kEditorImages) {
    SCOPED_TRACE(image.file);
    const PngSize png = ReadPngHeader(vorn::test::SourcePath(std::string("resources/img/") + image.file));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.colorType, 6);  // RGBA
    EXPECT_EQ(png.width, uint32_t(kEditorImageDensity * image.frameWidth));
    // Frames are found by integer division of the height: it must divide exactly.
    EXPECT_EQ(png.height % uint32_t(image.frames), 0u);
    EXPECT_EQ(png.height, uint32_t(kEditorImageDensity * image.frameHeight * image.frames));
  }
}

TEST(EditorImages, FullAreaImagesCoverTheEditor) {
  const EditorImage* background = FindEditorImage(101);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->frameWidth, 872);
  EXPECT_EQ(background->frameHeight, 498);
  const EditorImage* smart = FindEditorImage(164);
  ASSERT_NE(smart, nullptr);
  // The smart page starts below the top bar at y 41 and reaches the editor's bottom right corner.
  EXPECT_EQ(smart->frameWidth, 872);
  EXPECT_EQ(41 + smart->frameHeight, 498);
}

// Sum of R + G + B over the pixels x0 <= x < x1, y0 <= y < y1 of the editor's draw bitmap.
long long Brightness(const LICE_IBitmap& bitmap, int x0, int y0, int x1, int y1) {
  long long sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const RasterPixel p = bitmap.Row(y)[x];
      sum += RasterPixelR(p) + RasterPixelG(p) + RasterPixelB(p);
    }
  return sum;
}

using EditorImagesFixture = EditorFixture;

// The display shades its left, bottom and right edges, a band int(32 x scale) pixels wide in a dark
// colour, and draws its grid in another. Over a plot ground darker than those colours the shade
// turns into a light strip (a wide one at 300 %): the background image must give the plot a
// ground that the shade darkens.
TEST_F(EditorImagesFixture, DisplayEdgeShadeDarkensThePlotGround) {
  for (int scaleIndex : {3, 12}) {
    SCOPED_TRACE(scaleIndex);
    plug->ApplyScaleIndex(scaleIndex);
    graphics->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
    plug->BuildEditor(1);
    IScope* scope = Ix().scope;
    ASSERT_NE(scope, nullptr);
    const IRECT plot = scope->PlotRect();
    const int band = scope->Metrics().frameShadeLines / 2;
    // Rows clear of the readouts at the top and of the 0 dB curve and the band board below.
    const int top = plot.T + plot.H() / 6, bottom = plot.T + plot.H() / 3;
    const int left[2] = {plot.L, plot.L + band}, right[2] = {plot.R - band, plot.R};

    ASSERT_TRUE(RenderEditorFrame(graphics));
    const long long shadedLeft = Brightness(*graphics->GetDrawBitmap(), left[0], top, left[1], bottom);
    const long long shadedRight = Brightness(*graphics->GetDrawBitmap(), right[0], top, right[1], bottom);
    scope->Hide(true);
    ASSERT_TRUE(RenderEditorFrame(graphics));
    const long long groundLeft = Brightness(*graphics->GetDrawBitmap(), left[0], top, left[1], bottom);
    const long long groundRight = Brightness(*graphics->GetDrawBitmap(), right[0], top, right[1], bottom);
    scope->Hide(false);

    EXPECT_LT(shadedLeft, groundLeft);
    EXPECT_LT(shadedRight, groundRight);
  }
}

}  // namespace
