// The graphics core: the control list, value routing, the dirty/idle cycle and drawing into the
// off-screen bitmap.
#include <gtest/gtest.h>

#include <memory>

#include "CoreFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestData.h"

namespace {

IRECT Whole(const EditorFixture& e) { return IRECT(0, 0, e.g->Width(), e.g->Height()); }

TEST(GraphicsCore, FrameRateBelowOneGives25) {
  LoggingPlug plug;
  for (int fps : {0, -5}) {
    ScriptedGraphics g(&plug, 10, 10, fps);
    EXPECT_EQ(g.FrameRate(), 25);
  }
  ScriptedGraphics g(&plug, 10, 10, 60);
  EXPECT_EQ(g.FrameRate(), 60);
}

TEST(GraphicsCore, AttachCreatesTheDrawBitmapAtTheEditorSize) {
  EditorFixture e(120, 70);
  ASSERT_NE(e.g->GetDrawBitmap(), nullptr);
  EXPECT_EQ(e.g->GetDrawBitmap()->Width(), 120);
  EXPECT_EQ(e.g->GetDrawBitmap()->Height(), 70);
  EXPECT_EQ(e.plug.GetGUI(), e.g);
}

TEST(GraphicsCore, ParamPushesReachZeroOneAndTwoBoundControls) {
  EditorFixture e;
  RecordingControl* one = e.Add(IRECT(0, 0, 10, 10), 1);
  RecordingControl* twoA = e.Add(IRECT(10, 0, 20, 10), 0);
  RecordingControl* twoB = e.Add(IRECT(20, 0, 30, 10), 0);
  RecordingControl* other = e.Add(IRECT(30, 0, 40, 10), 3);
  e.Settle();
  // Parameter 2 has no control: nothing changes anywhere.
  e.g->ApplyParamValueToControls(2, 12.0, false);
  for (RecordingControl* c : {one, twoA, twoB, other}) EXPECT_FALSE(c->IsDirty());
  // A plain value is normalised once with the parameter's curve: 64 on 0..100, shape 2 -> 0.8.
  e.g->ApplyParamValueToControls(0, 64.0, false);
  EXPECT_DOUBLE_EQ(twoA->GetValue(), 0.8);
  EXPECT_DOUBLE_EQ(twoB->GetValue(), 0.8);
  EXPECT_FALSE(other->IsDirty());
  e.g->ApplyParamValueToControls(1, 2.0, false);  // enum 0..3
  EXPECT_DOUBLE_EQ(one->GetValue(), 2.0 / 3.0);
  e.g->ApplyParamValueToControls(0, 0.25, true);  // already normalised: taken as it is
  EXPECT_DOUBLE_EQ(twoA->GetValue(), 0.25);
  EXPECT_EQ(e.plug.setFromGUICalls, 0);
  EXPECT_TRUE(e.plug.records.empty());
}

TEST(GraphicsCore, UserPushesReachThePluginOncePerChangedControl) {
  EditorFixture e;
  RecordingControl* a = e.Add(IRECT(0, 0, 10, 10), 0);
  RecordingControl* b = e.Add(IRECT(10, 0, 20, 10), 0);
  e.Add(IRECT(20, 0, 30, 10), 1);
  e.Settle();
  a->ApplyParamValue(e.plug.GetParam(0)->ValueToNormalized(64.0));  // a already shows it; b does not
  e.plug.records.clear();
  e.g->ApplyUserValueToControls(0, 64.0, false);
  EXPECT_EQ(e.plug.setFromGUICalls, 1);
  ASSERT_EQ(e.plug.Count(TestPlug::Call::kParamChange), 1);
  EXPECT_EQ(e.plug.Count(TestPlug::Call::kReport), 1);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.8);
  EXPECT_NEAR(e.plug.GetParam(0)->Value(), 64.0, 1e-9);
  // Both changed: two sends.
  e.plug.setFromGUICalls = 0;
  e.g->ApplyUserValueToControls(0, 0.1, true);
  EXPECT_EQ(e.plug.setFromGUICalls, 2);
  // A parameter without controls does not change.
  e.plug.setFromGUICalls = 0;
  e.g->ApplyUserValueToControls(2, 12.0, false);
  EXPECT_EQ(e.plug.setFromGUICalls, 0);
  EXPECT_DOUBLE_EQ(e.plug.GetParam(2)->Value(), 0.0);
}

TEST(GraphicsCore, SetControlValueByIndexIgnoresIndexesOutsideTheList) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 10, 10), 0);
  e.g->SetControlValueByIndex(-1, 0.9);
  e.g->SetControlValueByIndex(1, 0.9);
  EXPECT_NE(c->GetValue(), 0.9);
  e.g->SetControlValueByIndex(0, 0.9);
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.9);
  EXPECT_EQ(e.plug.setFromGUICalls, 0);
}

TEST(GraphicsCore, GrayingFollowsTheParameter) {
  EditorFixture e;
  RecordingControl* a = e.Add(IRECT(0, 0, 10, 10), 0);
  RecordingControl* b = e.Add(IRECT(0, 0, 10, 10), 1);
  e.g->SetParamControlsGrayed(0, true);
  EXPECT_TRUE(a->IsGrayed());
  EXPECT_FALSE(b->IsGrayed());
}

TEST(GraphicsCore, IdleRunsOnThe21stCleanTickAndADirtyTickRestartsTheCount) {
  EditorFixture e;
  RecordingControl* a = e.Add(IRECT(0, 0, 10, 10));
  RecordingControl* b = e.Add(IRECT(10, 0, 20, 10));
  e.Settle();  // the settle's IsDirty was clean tick 1
  IRECT area;
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(e.g->IsDirty(&area));
  EXPECT_EQ(a->idles, 0);
  a->SetDirty(false);  // dirty tick: the count starts again
  EXPECT_TRUE(e.g->IsDirty(&area));
  a->ClearDirty();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(e.g->IsDirty(&area));
  EXPECT_EQ(a->idles, 0);
  EXPECT_FALSE(e.g->IsDirty(&area));  // the 21st clean tick
  EXPECT_EQ(a->idles, 1);
  EXPECT_EQ(b->idles, 1);
  for (int i = 0; i < 21; ++i) e.g->IsDirty(&area);
  EXPECT_EQ(a->idles, 2);
}

TEST(GraphicsCore, DirtyAreaIsTheUnionOfDrawableDirtyControls) {
  EditorFixture e;
  RecordingControl* a = e.Add(IRECT(10, 10, 20, 20));
  RecordingControl* b = e.Add(IRECT(50, 30, 60, 40));
  RecordingControl* hidden = e.Add(IRECT(0, 0, 200, 100));
  RecordingControl* noDraw = e.Add(IRECT(0, 0, 200, 100));
  e.Settle();
  hidden->Hide(true);
  noDraw->SetNoDraw(true);
  IRECT area;
  EXPECT_FALSE(e.g->IsDirty(&area)) << "hidden and no-draw controls are not collected";
  EXPECT_TRUE(area.IsEmpty());
  a->SetDirty(false);
  b->SetDirty(false);
  EXPECT_TRUE(e.g->IsDirty(&area));
  EXPECT_EQ(area, IRECT(10, 10, 60, 40));
}

// A control with an empty rectangle (or wholly outside the editor) is never drawn and so never
// cleared; it must not keep the editor dirty on every tick, which would also stop OnIdle.
TEST(GraphicsCore, UndrawableDirtyControlDoesNotKeepTheEditorDirty) {
  EditorFixture e;
  RecordingControl* visible = e.Add(IRECT(10, 10, 20, 20));
  RecordingControl* empty = e.Add(IRECT(0, 0, 0, 0));
  RecordingControl* outside = e.Add(IRECT(300, 300, 320, 320));
  e.Settle();
  empty->SetDirty(false);
  outside->SetDirty(false);
  IRECT area;
  for (int i = 0; i < 21; ++i) EXPECT_FALSE(e.g->IsDirty(&area));
  EXPECT_TRUE(area.IsEmpty());
  EXPECT_EQ(visible->idles, 1);
  // Given a real rectangle again (a rescale), it is drawn as usual.
  empty->SetRECTs(IRECT(30, 30, 40, 40));
  EXPECT_TRUE(e.g->IsDirty(&area));
  EXPECT_EQ(area, IRECT(30, 30, 40, 40));
}

TEST(GraphicsCore, DrawWithAnEmptyListNeitherDrawsNorBlits) {
  EditorFixture e;
  IRECT whole = Whole(e);
  EXPECT_TRUE(e.g->Draw(&whole));
  EXPECT_TRUE(e.g->blits.empty());
}

TEST(GraphicsCore, DrawRedrawsOnlyControlsMeetingTheAreaInListOrder) {
  EditorFixture e;
  IColor blue = ColorBlue;
  e.g->AddBackgroundPanel(&blue);
  e.Add(IRECT(10, 10, 30, 30), -1, "left", ColorGreen);
  e.Add(IRECT(20, 20, 40, 40), -1, "overlap", ColorRed);
  e.Add(IRECT(150, 50, 170, 70), -1, "far", ColorWhite);
  e.Settle();
  IRECT area(25, 25, 35, 35);
  EXPECT_TRUE(e.g->Draw(&area));
  EXPECT_EQ(e.log, (EventLog{"left draw", "overlap draw"}));
  ASSERT_EQ(e.g->blits.size(), 1u);
  EXPECT_EQ(e.g->blits[0], area);
  // The later control is on top where they overlap.
  EXPECT_EQ(e.PixelAt(25, 25), ColorRed.ToPixel());
  EXPECT_EQ(e.PixelAt(15, 15), ColorGreen.ToPixel());
  // The panel repaints only the area: what lies outside it keeps the previous frame.
  EXPECT_EQ(e.PixelAt(160, 60), ColorWhite.ToPixel());
  EXPECT_EQ(e.PixelAt(5, 5), ColorBlue.ToPixel());
}

TEST(GraphicsCore, AreaTouchingAControlsLeftOrTopEdgeDrawsIt) {
  EditorFixture e;
  e.Add(IRECT(50, 50, 60, 60), -1, "c");
  e.Settle();
  IRECT leftOf(40, 50, 50, 55);  // area.R == control.L
  e.g->Draw(&leftOf);
  IRECT above(50, 40, 55, 50);  // area.B == control.T
  e.g->Draw(&above);
  IRECT rightOf(60, 50, 70, 55);  // area.L == control.R
  e.g->Draw(&rightOf);
  EXPECT_EQ(e.log, (EventLog{"c draw", "c draw"}));
}

// A changed control that an area meets only in part (an exposure, or a neighbour's redraw) is
// drawn, but only the area reaches the screen: it stays due until all of it has been put there,
// or the window keeps its old picture around the area.
TEST(GraphicsCore, AChangedControlDrawnOnlyInPartStaysDueUntilDrawnWhole) {
  struct Case {
    const char* what;
    IRECT area;
  } const cases[] = {
      {"an area inside it", IRECT(60, 50, 70, 60)},
      {"an area overlapping its corner", IRECT(40, 40, 60, 60)},
      {"an area touching its left edge", IRECT(40, 50, 50, 55)},
      {"an area beyond the editor holding only its top", IRECT(0, -20, 400, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorFixture e;
    RecordingControl* big = e.Add(IRECT(50, 50, 150, 90), -1, "big");
    RecordingControl* small = e.Add(IRECT(10, 10, 20, 20), -1, "small");
    e.Settle();
    big->SetDirty(false);
    IRECT area = c.area;
    e.g->Draw(&area);
    IRECT due;
    EXPECT_TRUE(e.g->IsDirty(&due));
    EXPECT_EQ(due, IRECT(50, 50, 150, 90)) << "the whole control is due again";
    // What was not changed stays clean however little of it was drawn.
    EXPECT_FALSE(small->IsDirty());
    e.g->Draw(&due);
    EXPECT_FALSE(e.g->IsDirty(&due));
  }
  // A control that reaches beyond the editor is clean once all of it that can be seen was drawn.
  EditorFixture e;
  RecordingControl* wide = e.Add(IRECT(-10, 50, 400, 60), -1, "wide");
  e.Settle();
  wide->SetDirty(false);
  IRECT whole = Whole(e);
  e.g->Draw(&whole);
  EXPECT_FALSE(wide->IsDirty());
}

TEST(GraphicsCore, EmptyAreaDrawsNothingButStillBlits) {
  EditorFixture e;
  e.Add(IRECT(0, 0, 10, 10));
  e.Settle();
  IRECT empty;
  EXPECT_TRUE(e.g->Draw(&empty));
  EXPECT_TRUE(e.log.empty());
  EXPECT_EQ(e.g->blits.size(), 1u);
}

TEST(GraphicsCore, BackgroundPanelGoesToIndexZeroAndFillsTheEditor) {
  EditorFixture e(60, 40);
  RecordingControl* first = e.Add(IRECT(5, 5, 10, 10));
  IColor gray = ColorGray;
  e.g->AddBackgroundPanel(&gray);
  ASSERT_EQ(e.g->NControls(), 2);
  EXPECT_EQ(e.g->GetControl(1), first);
  IControl* panel = e.g->GetControl(0);
  EXPECT_EQ(panel->GetRECT(), IRECT(0, 0, 60, 40));
  EXPECT_EQ(panel->ParamIdx(), -1);
  EXPECT_FALSE(panel->IsRescalingEnabled());
  IRECT whole(0, 0, 60, 40);
  e.g->Draw(&whole);
  EXPECT_EQ(e.PixelAt(59, 39), ColorGray.ToPixel());
  EXPECT_EQ(e.PixelAt(7, 7), ColorRed.ToPixel());
}

TEST(GraphicsCore, ResizeKeepsOrDropsControlsAndRecreatesTheBitmap) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keep" : "drop");
    EditorFixture e;
    RecordingControl* a = e.Add(IRECT(0, 0, 10, 10));
    e.Add(IRECT(0, 0, 10, 10));
    EXPECT_TRUE(e.g->Resize(300, 150, keep));
    EXPECT_EQ(e.g->Width(), 300);
    EXPECT_EQ(e.g->Height(), 150);
    EXPECT_EQ(e.g->GetDrawBitmap()->Width(), 300);
    EXPECT_EQ(e.g->GetDrawBitmap()->Height(), 150);
    EXPECT_EQ(e.g->NControls(), keep ? 2 : 0);
    if (keep) {
      EXPECT_EQ(e.g->GetControl(0), a);
    }
    ASSERT_EQ(e.plug.Count(TestPlug::Call::kResize), 1);
    EXPECT_EQ(e.plug.records.back().paramIdx, 300);
    EXPECT_EQ(e.plug.records.back().value, 150.0);
  }
}

TEST(GraphicsCore, RemoveAllControlsResetsTheEditor) {
  struct ResetPlug : LoggingPlug {
    int resets = 0;
    void HandleEditorReset() override { ++resets; }
  } plug;
  auto* g = new ScriptedGraphics(&plug, 50, 50, 60);
  plug.AttachEditor(g);
  g->AddControl(std::make_unique<RecordingControl>(&plug, IRECT(0, 0, 10, 10)));
  IMouseMod m(true);
  g->OnMouseDown(5, 5, &m);
  EXPECT_EQ(g->GetMouseCapture(), 0);
  g->RemoveAllControls();
  EXPECT_EQ(g->NControls(), 0);
  EXPECT_EQ(g->GetMouseCapture(), -1);
  EXPECT_EQ(plug.resets, 1);
  g->OnMouseDrag(6, 6, &m);  // nothing left to receive it
}

TEST(HeadlessEditor, LoadsImagesBelowItsResourceFolderAndReportsItsFolders) {
  LoggingPlug plug;
  IGraphicsHeadless g(&plug, 20, 20, 60, vorn::test::SourcePath("fuzz/corpus/fuzz_png"));
  const IBitmap image = g.LoadBitmapResource(101, "rgb8_gama.png");
  EXPECT_GT(image.width, 0);
  EXPECT_NE(image.pixels, nullptr);
  const IBitmap missing = g.LoadBitmapResource(102, "no-such-image.png");
  EXPECT_EQ(missing.width, 0);
  EXPECT_EQ(missing.pixels, nullptr);
  std::string out = "unchanged";
  g.GetPluginFolderPath(&out);
  EXPECT_EQ(out, "unchanged");
  g.SetFolders("/opt/host/bin/host", "/opt/plugins/", "/home/u/Desktop", "/home/u/.local/share");
  g.GetAppSupportPath(&out);
  EXPECT_EQ(out, "/home/u/.local/share");
  EXPECT_FALSE(g.IsWindowOpen());
  g.OpenCocoaView(nullptr);
  EXPECT_TRUE(g.IsWindowOpen());
  g.CloseView();
  EXPECT_FALSE(g.IsWindowOpen());
}

// The editor tick at 60 frames per second: collecting the dirty area, drawing and routing a
// host value allocate nothing.
TEST(GraphicsCore, FrameCycleAllocatesNothing) {
  LoggingPlug plug;
  plug.GetParam(0)->ConfigureDouble("Freq", 25.0, 0.0, 100.0, 0.1);
  auto* g = new IGraphicsHeadless(&plug, 120, 80, 60);
  plug.AttachEditor(g);
  IColor gray = ColorGray;
  g->AddBackgroundPanel(&gray);
  for (int i = 0; i < 8; ++i)
    g->AddControl(
        std::make_unique<RecordingControl>(&plug, IRECT(i * 10, 5, i * 10 + 8, 30), i % 2 ? 0 : -1));
  g->RunTimerTick();
  vorn::test::ScopedAllocationCounter guard;
  for (int i = 0; i < 30; ++i) {
    g->ApplyParamValueToControls(0, i, false);
    g->RunTimerTick();
  }
  EXPECT_EQ(guard.Count(), 0u);
}

}  // namespace
