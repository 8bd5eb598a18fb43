// The editor hooks: the first opening sizes the window once, rebuilds rescale the kept controls, and
// opening, closing and rescaling over and over leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/EditorSnapshot.h"
#include "platform/raster/Raster.h"
#include "platform/raster/RasterBitmap.h"

namespace {

TEST(EditorHooks, FirstOpeningSizesTheEditorOnce) {
  StaticInit_PluginUnit();
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  IGraphics* g = plug->GetGraphics();
  plug->ApplyScaleIndex(6);  // 1.5
  plug->resizePending = true;
  plug->HandleEditorOpen();
  EXPECT_TRUE(plug->mEditorOpen.Load());
  EXPECT_EQ(g->Width(), 1308);  // trunc(872 * 1.5)
  EXPECT_EQ(g->Height(), 747);  // trunc(498 * 1.5)
  EXPECT_FALSE(plug->resizePending.Load());
  plug->HandleEditorClose();
  EXPECT_FALSE(plug->mEditorOpen.Load());
  // A later opening keeps the size the editor has; scale changes go through the editor timer.
  plug->ApplyScaleIndex(8);
  plug->HandleEditorOpen();
  EXPECT_EQ(g->Width(), 1308);
  EXPECT_EQ(g->Height(), 747);
}

using EditorHooksFixture = EditorFixture;

TEST_F(EditorHooksFixture, RebuildRescalesAndReappliesVisibility) {
  SetParam(kAIMode, 1);
  const int count = graphics->NControls();
  plug->scaleX = 2.0;
  plug->scaleY = 2.0;
  plug->BuildEditor(1);
  EXPECT_EQ(graphics->NControls(), count);
  EXPECT_EQ(C(Ix().bypassSwitch)->GetRECT().L, 1014);
  EXPECT_FALSE(C(Ix().smartPage)->IsHidden());
}

TEST_F(EditorHooksFixture, OpeningClosingAndRescalingRepeatedlyStaysClean) {
  const int count = graphics->NControls();
  const double scales[13] = {0.5, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};
  for (int i = 0; i < 100; ++i) {
    ASSERT_NE(graphics->OpenCocoaView(nullptr), nullptr);  // a view without a window
    plug->HandleEditorOpen();
    IRECT area;
    if (graphics->EditorTick(&area)) graphics->Draw(&area);
    plug->HandleEditorClose();
    graphics->CloseView();
  }
  for (int index = 0; index < 13; ++index) {
    plug->ApplyScaleIndex(index);
    graphics->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
    plug->BuildEditor(1);
    ASSERT_TRUE(RenderEditorFrame(graphics)) << index;
    ASSERT_NE(graphics->GetDrawBitmap(), nullptr);
    EXPECT_EQ(graphics->GetDrawBitmap()->Width(), static_cast<int>(872 * scales[index]));
    EXPECT_EQ(graphics->GetDrawBitmap()->Height(), static_cast<int>(498 * scales[index]));
  }
  EXPECT_EQ(graphics->NControls(), count);
}

// The colours of a rendered editor, R, G and B per pixel, as a window shows them.
struct Picture {
  int width = 0, height = 0;
  std::vector<int> rgb;
  int At(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

Picture PictureOf(const LICE_IBitmap& bitmap) {
  Picture p;
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const RasterPixel px = bitmap.Row(y)[x];
      p.rgb.insert(p.rgb.end(), {RasterPixelR(px), RasterPixelG(px), RasterPixelB(px)});
    }
  return p;
}

// Mean |difference| per colour channel between the small picture and the large one averaged over
// blocks of k x k pixels, or -1 when the sizes do not match that way.
double MeanBlockDifference(const Picture& large, const Picture& small, int k) {
  if (large.width != small.width * k || large.height != small.height * k) return -1.0;
  double sum = 0.0;
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int block = 0;
        for (int j = 0; j < k; ++j)
          for (int i = 0; i < k; ++i) block += large.At(k * x + i, k * y + j, c);
        sum += std::abs(static_cast<double>(block) / (k * k) - small.At(x, y, c));
      }
  return sum / (3.0 * small.width * small.height);
}

// Mean |difference| per colour channel between two pictures of one size over the rows y0 <= y < y1.
double MeanRowDifference(const Picture& a, const Picture& b, int y0, int y1) {
  double sum = 0.0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(a.At(x, y, c) - b.At(x, y, c));
  return sum / (3.0 * a.width * (y1 - y0));
}

// Renders at 50 %, 100 % and 300 %, expert and smart page, into PNG files kept as build artefacts for
// a look. Each picture must be the editor at its scale: brought to 100 % it is the 100 % picture up
// to the text, which each scale draws at its own font size (a mean difference of about 4 levels at
// 50 % and 2 at 300 %; controls left at their 100 % places give 17 and 40). Each file must hold the
// picture a window shows: the draw bitmap's colours, opaque.
TEST_F(EditorHooksFixture, RendersAtThreeScalesIntoPngFiles) {
  struct Shot {
    int scaleIndex;
    int aiMode;
    const char* name;
  } shots[] = {{3, 0, "editor_100.png"}, {0, 0, "editor_50.png"}, {12, 0, "editor_300.png"},
               {3, 1, "editor_100_smart.png"}};
  Picture expert100;
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    SetParam(kAIMode, s.aiMode);
    SetParam(kAIInfoText, s.aiMode);
    plug->ApplyScaleIndex(s.scaleIndex);
    graphics->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
    plug->BuildEditor(1);
    ASSERT_TRUE(RenderEditorFrame(graphics));
    const LICE_IBitmap* bitmap = graphics->GetDrawBitmap();
    ASSERT_NE(bitmap, nullptr);
    const Picture picture = PictureOf(*bitmap);

    const std::string path = std::string(VORN_EDITOR_RENDER_DIR) + "/" + s.name;
    ASSERT_TRUE(WriteBitmapPng(*bitmap, path));
    std::unique_ptr<LICE_MemBitmap> file = RasterLoadPNG(path.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Width(), picture.width);
    ASSERT_EQ(file->Height(), picture.height);
    int translucent = 0;
    for (int y = 0; y < file->Height(); ++y)
      for (int x = 0; x < file->Width(); ++x) translucent += RasterPixelA(file->Row(y)[x]) != 255;
    EXPECT_EQ(translucent, 0);
    EXPECT_TRUE(PictureOf(*file).rgb == picture.rgb);

    if (s.aiMode == 1) {
      // The smart page covers everything below the top bar, which both pages share.
      EXPECT_LT(MeanRowDifference(picture, expert100, 0, 40), 0.5);
      EXPECT_GT(MeanRowDifference(picture, expert100, 41, picture.height), 10.0);
    } else if (s.scaleIndex == 3) {
      expert100 = picture;
    } else if (s.scaleIndex == 0) {
      EXPECT_LT(MeanBlockDifference(expert100, picture, 2), 8.0);
    } else {
      EXPECT_LT(MeanBlockDifference(picture, expert100, 3), 8.0);
    }
  }
}

TEST_F(EditorHooksFixture, TooltipsKeepAtMost79Characters) {
  const std::string longText(100, 'x');
  IControl* c = C(Ix().bypassSwitch);
  c->SetTooltip(longText.c_str());
  EXPECT_EQ(std::string(c->GetTooltip()), std::string(79, 'x'));
  for (int i = 0; i < graphics->NControls(); ++i) EXPECT_LE(std::string(C(i)->GetTooltip()).size(), 79u);
}

}  // namespace
