// The editor through a real X11 window shows exactly the frame a headless editor draws, at 50 %,
// 100 % and 300 %. CTest runs it under a virtual display large enough for 300 % (editor_x11_view).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "EditorFixture.h"
#include "X11Readback.h"
#include "editor/EditorSnapshot.h"
#include "graphics/IGraphicsHeadless.h"
#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/x11/X11View.h"
#include "platform/raster/RasterBitmap.h"
#include "plugin/EditorFactory.h"
#include "support/TestData.h"

namespace {

IGraphics* MakeHeadlessEditor(IPlugBase* plug, int width, int height, int fps) {
  return new IGraphicsHeadless(plug, width, height, fps, vorn::test::SourcePath(""));
}

void ShowAtScale(VORNMono* plug, IGraphics* g, int scaleIndex) {
  plug->ApplyScaleIndex(scaleIndex);
  g->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
  plug->BuildEditor(1);
}

TEST(EditorX11, WindowShowsTheHeadlessFrameAtThreeScales) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  StaticInit_PluginUnit();
  // One plug-in on the in-memory editor, one on the desktop editor the plug-in makes by default.
  SetPluginEditorMaker(&MakeHeadlessEditor);
  std::unique_ptr<VORNMono> headlessOwner(CreateVORNMonoInstance());
  SetPluginEditorMaker(nullptr);
  std::unique_ptr<VORNMono> desktopOwner(CreateVORNMonoInstance());
  VORNMono& headlessPlug = *headlessOwner;
  VORNMono& desktopPlug = *desktopOwner;
  ASSERT_NE(dynamic_cast<IGraphicsHeadless*>(headlessPlug.GetGraphics()), nullptr);
  auto* mac = dynamic_cast<IGraphicsMac*>(desktopPlug.GetGraphics());
  ASSERT_NE(mac, nullptr);

  DesktopViewParent parent;
  parent.frontEnd = DesktopViewParent::FrontEnd::kX11;
  for (int scaleIndex : {0, 3, 12}) {
    SCOPED_TRACE(scaleIndex);
    ShowAtScale(&headlessPlug, headlessPlug.GetGraphics(), scaleIndex);
    ASSERT_TRUE(RenderEditorFrame(headlessPlug.GetGraphics()));
    const LICE_IBitmap& headless = *headlessPlug.GetGraphics()->GetDrawBitmap();

    ShowAtScale(&desktopPlug, mac, scaleIndex);
    int screenW = 0, screenH = 0;
    ASSERT_TRUE(ScreenSize(&screenW, &screenH));
    if (screenW < mac->Width() || screenH < mac->Height()) {
      // A window that sticks out of the screen cannot be read back whole.
      GTEST_SKIP() << "the screen is smaller than the editor at this scale; the CTest entry editor_x11_view "
                      "provides one large enough";
    }
    ASSERT_NE(mac->OpenView(&parent), nullptr);
    X11View* view = mac->GetX11View();
    ASSERT_NE(view, nullptr);
    // The whole frame is drawn now; the view puts it on screen only in a repaint it asked for, which
    // its event pump runs (mapping, exposure, then the timer's dirty area).
    RenderEditorFrame(mac);
    mac->MarkAllControlsDirty(false);
    const LICE_IBitmap& drawn = *mac->GetDrawBitmap();
    auto onScreenDifferences = [&] {
      return CountWindowDifferences(view->Window(), drawn.Pixels(), drawn.RowSpan(), drawn.Width(),
                                    drawn.Height());
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (onScreenDifferences() != 0 && std::chrono::steady_clock::now() < end) mac->PumpViewEvents(10);

    ASSERT_EQ(drawn.Width(), headless.Width());
    ASSERT_EQ(drawn.Height(), headless.Height());
    int frameDifferences = 0;
    for (int y = 0; y < drawn.Height(); ++y)
      for (int x = 0; x < drawn.Width(); ++x)
        if (drawn.Row(y)[x] != headless.Row(y)[x]) ++frameDifferences;
    EXPECT_EQ(frameDifferences, 0);
    EXPECT_EQ(onScreenDifferences(), 0);
    WriteBitmapPng(drawn, std::string(VORN_EDITOR_RENDER_DIR) + "/editor_x11_" + std::to_string(scaleIndex) + ".png");
    mac->CloseView();
  }
}

}  // namespace
