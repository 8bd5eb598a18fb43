// The editor hooks: the first opening sizes the window once, rebuilds rescale the kept controls, and
// opening, closing and rescaling over and over leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/EditorSnapshot.h"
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

// Renders at 50 %, 100 % and 300 %, expert and smart page, kept as build artefacts for a look.
TEST_F(EditorHooksFixture, RendersAtThreeScalesIntoPngFiles) {
  struct Shot {
    int scaleIndex;
    int aiMode;
    const char* name;
  } shots[] = {{0, 0, "editor_50.png"}, {3, 0, "editor_100.png"}, {12, 0, "editor_300.png"},
               {3, 1, "editor_100_smart.png"}};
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
    // Something was drawn everywhere: the corners carry the background image, not the empty bitmap.
    EXPECT_NE(bitmap->Row(bitmap->Height() - 1)[bitmap->Width() - 1], 0u);
    EXPECT_NE(bitmap->Row(0)[0], 0u);
    EXPECT_TRUE(WriteBitmapPng(*bitmap, std::string(VORN_EDITOR_RENDER_DIR) + "/" + s.name));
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
