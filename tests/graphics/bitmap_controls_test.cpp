// Image controls: frame selection by value (pixels read back), frame and strip sizes, switches,
// the three kinds of click button, the level bar's clipped fill and the marker line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ControlsFixture.h"
#include "graphics/controls/ControlSupport.h"
#include "graphics/controls/IBitmapControls.h"

namespace {

TEST(BitmapControls, FrameForValueTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int frames;
    double value;
    int frame;
  } const cases[] = {
      {5, 0.0, 1}, {5, 0.124, 1}, {5, 0.125, 2}, {5, 1.0, 5}, {3, 0.5, 2}, {3, 0.75, 3},
      {1, 0.9, 1}, {0, 0.5, 1},   {5, -0.5, 1},  {5, 1.7, 5}, {5, nan, 1}, {3, 1e300, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.value);
    EXPECT_EQ(FrameForValue(c.frames, c.value), c.frame);
  }
}

TEST(BitmapControls, FrameAndStripSizes) {
  IBitmap b;
  LICE_MemBitmap pixels(1, 1);
  b.pixels = &pixels;
  struct Case {
    int w, h, frames;
    bool sideBySide;
    double density;
    int frameW, frameH;
  } const cases[] = {
      {60, 40, 1, false, 2.0, 30, 20},   // one frame at density 2
      {120, 40, 4, true, 2.0, 15, 20},   // side by side: the width is shared
      {30, 121, 3, false, 2.0, 15, 20},  // stacked: trunc(121 / 2) / 3
      {7, 9, 0, false, 1.0, 7, 9},       // no frame count counts as one frame
      {8, 8, 1, false, 0.0, 8, 8},       // a broken density counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "/" << c.frames);
    b.width = c.w;
    b.height = c.h;
    b.frameCount = c.frames;
    b.framesSideBySide = c.sideBySide;
    b.densityX = b.densityY = c.density;
    const FrameSize f = FrameSizeOf(b);
    EXPECT_EQ(f.w, c.frameW);
    EXPECT_EQ(f.h, c.frameH);
  }
  // The whole strip scaled: 60 x 40 at density 2 and 150 % gives 45 x 30.
  b.width = 60;
  b.height = 40;
  b.densityX = b.densityY = 2.0;
  EXPECT_EQ(ScaledStripSize(b, 1.5, 1.5).w, 45);
  EXPECT_EQ(ScaledStripSize(b, 1.5, 1.5).h, 30);
  EXPECT_EQ(ScaledStripSize(b, std::nan(""), -1.0).w, 0);
  EXPECT_EQ(FrameSizeOf(IBitmap()).w, 0);  // no pixels
}

TEST(BitmapControls, DrawsTheFrameOfItsValueAndClampsPluginValues) {
  ControlsFixture f;
  IBitmap strip = f.Strip(101, 10, 50, 5);  // five stacked 10 x 10 frames
  int idx = -1;
  auto* c = f.Add(std::make_unique<IBitmapControlExt>(&f.plug, 20, 30, &strip), &idx);
  EXPECT_EQ(c->GetRECT(), IRECT(20, 30, 30, 40));
  EXPECT_EQ(c->ParamIdx(), -1);
  EXPECT_FALSE(c->HasDefault());
  struct Step {
    double value;
    int frame;
  } const steps[] = {{0.0, 1}, {0.125, 2}, {0.5, 3}, {1.0, 5}, {1.7, 5}, {-3.0, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.value);
    f.g->SetControlValueByIndex(idx, s.value);  // not clamped on the way in
    f.DrawAll();
    for (int y : {30, 35, 39}) EXPECT_EQ(f.RedAt(25, y), StripGraphics::FrameRed(s.frame));
    EXPECT_EQ(f.PixelAt(25, 40), ControlsFixture::kBackground);  // one frame only
  }
}

TEST(BitmapControls, RescaleFetchesScaledCopiesOfEveryImage) {
  ControlsFixture f(200, 200);
  f.g->SetBitmapDensity(2.0, 2.0);
  IBitmap image = f.Strip(101, 60, 40);
  IBitmap fill = f.Strip(102, 20, 80);
  IBitmap back = f.Strip(103, 20, 80);
  auto* plain = f.Make<IBitmapControlExt>(10, 10, &image);
  auto* bar = f.Make<IBitmapControlClick1>(50, 10, &fill, &back, ControlsFixture::kCommand, true);
  EXPECT_EQ(plain->GetRECT(), IRECT(10, 10, 40, 30));
  EXPECT_EQ(plain->GetBitmap().pixels, plain->GetLoadedBitmap().pixels);  // never rescaled

  f.g->ClearScaledBitmapCache();
  f.g->RescaleControls(200, 200, 1.5, 1.5);
  EXPECT_EQ(plain->GetBitmap().width, 45);
  EXPECT_EQ(plain->GetBitmap().height, 30);
  EXPECT_NE(plain->GetBitmap().pixels, plain->GetLoadedBitmap().pixels);
  EXPECT_EQ(plain->GetRECT(), IRECT(15, 15, 60, 45));
  EXPECT_EQ(bar->GetBitmap().height, 60);
  EXPECT_EQ(bar->GetBackgroundBitmap().height, 60);
  EXPECT_NE(bar->GetBackgroundBitmap().pixels, back.pixels);
  EXPECT_EQ(bar->GetBackgroundBitmap().resourceId, 103);
}

TEST(BitmapControls, SwitchCyclesThroughItsPositions) {
  struct Case {
    int frames;
    int clicks;
    std::vector<double> reported;
  };
  const Case cases[] = {
      {4, 4, {1.0 / 3, 2.0 / 3, 1.0, 0.0}},
      {1, 3, {1.0, 0.0, 1.0}},
      {2, 2, {1.0, 0.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frames);
    ControlsFixture f;
    IBitmap strip = f.Strip(101, 10, 10 * k.frames, k.frames);
    auto* s = f.Make<ISwitchControl_Ext>(10, 10, 3, &strip);
    f.ForgetRecords();
    IMouseMod left(true);
    for (int i = 0; i < k.clicks; ++i) {
      f.g->OnMouseDown(12, 12, &left);
      f.g->OnMouseUp(12, 12, &left);
    }
    const std::vector<double> got = f.Reported();
    ASSERT_EQ(got.size(), k.reported.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], k.reported[i], 1e-12) << i;
    EXPECT_NEAR(s->GetValue(), k.reported.back(), 1e-12);
  }
}

TEST(BitmapControls, SwitchStepsOnDoubleClickAndWrapsWithManyFrames) {
  ControlsFixture f;
  IBitmap strip = f.Strip(101, 10, 30, 3);
  auto* s = f.Make<ISwitchControl_Ext>(10, 10, 3, &strip);
  IMouseMod left(true);
  f.g->OnMouseDown(12, 12, &left);
  f.g->OnMouseUp(12, 12, &left);
  f.g->OnMouseDoubleClick(12, 12, &left);
  EXPECT_DOUBLE_EQ(s->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(f.plug.GetParam(3)->Value(), 1.0);

  // With more than a thousand frames one step is below the usual wrap margin of 0.001: the
  // switch must still wrap after its last position instead of sticking there.
  IBitmap many = f.Strip(102, 4, 1500 * 4, 1500);
  auto* big = f.Make<ISwitchControl_Ext>(40, 10, 3, &many);
  big->ApplyParamValue(1.0);
  big->OnMouseDown(0, 0, &left);
  EXPECT_DOUBLE_EQ(big->GetValue(), 0.0);
  big->ApplyParamValue(1.0 - 1.0 / 1499);
  big->OnMouseDown(0, 0, &left);
  EXPECT_NEAR(big->GetValue(), 1.0, 1e-12);
}

// A real double-click arrives as down, up, double-click, up. Each row lists the commands handled
// and the value after each of the four events.
TEST(BitmapControls, ClickButtonsTable) {
  using Factory = std::function<IControl*(ControlsFixture&, IBitmap*, int)>;
  struct Case {
    const char* name;
    Factory make;
    int commandId;
    int commandsAfter[4];
    double valueAfter[4];
    bool doubleClickRedraws;
  };
  const Factory click = [](ControlsFixture& f, IBitmap* b, int id) {
    return f.Make<IClickControl>(10, 10, id, b);
  };
  const Factory click1 = [](ControlsFixture& f, IBitmap* b, int id) {
    return f.Make<IClickControl1>(10, 10, id, b);
  };
  const Factory click3 = [](ControlsFixture& f, IBitmap* b, int id) {
    return f.Make<IClickControl3>(10, 10, id, b);
  };
  const Case cases[] = {
      {"momentary", click, ControlsFixture::kCommand, {1, 1, 2, 2}, {1, 0, 1, 0}, true},
      {"momentary without command", click, -1, {0, 0, 0, 0}, {1, 0, 1, 0}, true},
      {"sends on double-click", click1, ControlsFixture::kCommand, {1, 1, 2, 2}, {0, 0, 0, 0}, true},
      {"sends on double-click without command", click1, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, true},
      {"sends once", click3, ControlsFixture::kCommand, {1, 1, 1, 1}, {0, 0, 0, 0}, false},
      {"sends once without command", click3, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlsFixture f;
    IBitmap strip = f.Strip(101, 10, 20, 2);
    IControl* c = k.make(f, &strip, k.commandId);
    f.DrawAll();
    f.DrawAll();
    ASSERT_FALSE(c->IsDirty());
    f.ForgetRecords();
    IMouseMod left(true);
    const std::function<void()> events[4] = {
        [&] { f.g->OnMouseDown(15, 15, &left); },
        [&] { f.g->OnMouseUp(15, 15, &left); },
        [&] { f.g->OnMouseDoubleClick(15, 15, &left); },
        [&] { f.g->OnMouseUp(15, 15, &left); },
    };
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      events[i]();
      const std::vector<int> handled = f.Handled();
      EXPECT_EQ(static_cast<int>(handled.size()), k.commandsAfter[i]);
      for (int id : handled) EXPECT_EQ(id, ControlsFixture::kCommand);
      EXPECT_EQ(c->GetValue(), k.valueAfter[i]);
      EXPECT_EQ(c->IsDirty(), i != 2 || k.doubleClickRedraws);
      // The frame shows the value: the pressed frame of a momentary button with or without command.
      f.DrawAll();
      f.DrawAll();
      EXPECT_EQ(f.RedAt(15, 15), StripGraphics::FrameRed(k.valueAfter[i] > 0.5 ? 2 : 1));
    }
    EXPECT_EQ(f.plug.setFromGUICalls, 0);  // no parameter, nothing reported
  }
}

TEST(BitmapControls, BackgroundIsNeverEdited) {
  ControlsFixture f;
  IBitmap strip = f.Strip(101, 300, 200);
  auto* b = f.Make<IBackgroundControl>(&strip);
  EXPECT_EQ(b->GetRECT(), IRECT(0, 0, 300, 200));
  IMouseMod right(false, true);
  f.g->OnMouseDown(5, 5, &right);
  f.g->OnMouseUp(5, 5, &right);
  f.g->OnMouseDoubleClick(5, 5, &right);
  EXPECT_TRUE(f.plug.records.empty());
  EXPECT_TRUE(f.g->menus.empty());
  EXPECT_TRUE(f.g->textEntries.empty());
}

// The fill image's rows carry their own row number in green, so the source row is visible.
TEST(BitmapControls, LevelBarClipsItsFill) {
  struct Case {
    bool fromBottom;
    double value;
    int firstFillRow, endFillRow;  // rows of the control drawn from the fill, [first, end)
  } const cases[] = {
      {true, 0.25, 75, 100}, {true, 0.5, 50, 100}, {false, 0.25, 0, 25}, {false, 0.75, 0, 75},
      {true, 0.0, 100, 100}, {false, 0.0, 0, 0},   {true, 1.0, 0, 100},  {false, 1.0, 0, 100},
      {true, 1.7, 0, 100},   {false, -2.0, 0, 0},  // values the plug-in set unclamped
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.fromBottom ? "bottom " : "top ") << k.value);
    ControlsFixture f;
    IBitmap fill = f.Strip(101, 10, 100);
    IBitmap back = f.Strip(102, 10, 100, 2);  // two frames: red of frame 2 from row 50
    int idx = -1;
    auto* bar =
        f.Add(std::make_unique<IBitmapControlClick1>(&f.plug, 20, 40, &fill, &back, 154, k.fromBottom), &idx);
    f.g->SetControlValueByIndex(idx, k.value);
    f.DrawAll();
    if (k.endFillRow > k.firstFillRow) {
      EXPECT_EQ(bar->GetClipRECT(), IRECT(20, 40 + k.firstFillRow, 30, 40 + k.endFillRow));
    }
    for (int row = 0; row < 100; ++row) {
      const RasterPixel p = f.PixelAt(25, 40 + row);
      const bool filled = row >= k.firstFillRow && row < k.endFillRow;
      // Fill pixels come from the same row of the fill image; elsewhere the background shows.
      const int id = filled ? 101 : 102;
      const int red = filled ? StripGraphics::FrameRed(1) : StripGraphics::FrameRed(row < 50 ? 1 : 2);
      ASSERT_EQ(p, RasterMakePixel(255, red, row, id)) << "row " << row;
    }
  }
}

TEST(BitmapControls, LevelBarAndMarkerSendOnlyRealCommands) {
  ControlsFixture f;
  IBitmap img = f.Strip(101, 10, 100);
  auto* bar = f.Make<IBitmapControlClick1>(0, 0, &img, &img, ControlsFixture::kCommand, true);
  auto* mute = f.Make<IBitmapControlClick1>(20, 0, &img, &img, -1, true);
  auto* marker = f.Make<IBitmapControlSlider2>(40, 0, &img, ControlsFixture::kCommand + 1, ColorGray);
  auto* quiet = f.Make<IBitmapControlSlider2>(60, 0, &img, -1, ColorGray);
  IMouseMod left(true);
  for (IControl* c : {static_cast<IControl*>(bar), static_cast<IControl*>(mute),
                      static_cast<IControl*>(marker), static_cast<IControl*>(quiet)}) {
    c->OnMouseDown(1, 1, &left);
    c->OnMouseDrag(1, 2, 0, 1, &left);
    c->OnMouseWheel(1, 2, &left, 1);
    c->OnMouseDoubleClick(1, 1, &left);
    EXPECT_EQ(c->GetValue(), 0.0);
  }
  // The level bar sends on mouse-down and keeps the base's double-click, which without a
  // parameter or default does nothing; the marker sends on down, drag and wheel.
  const int k = ControlsFixture::kCommand;
  EXPECT_EQ(f.Handled(), (std::vector<int>{k, k + 1, k + 1, k + 1}));
}

TEST(BitmapControls, MarkerLineFollowsTheValueOverTheImageHeight) {
  ControlsFixture f;
  IBitmap img = f.Strip(101, 10, 100);
  int idx = -1;
  f.Add(std::make_unique<IBitmapControlSlider2>(&f.plug, 20, 40, &img, 155, ColorRed), &idx);
  struct Case {
    double value;
    int row;
  } const cases[] = {{0.5, 90}, {0.0, 40}, {0.25, 65}, {1.0, 140}, {4.0, 140}, {-1.0, 40}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    f.g->SetControlValueByIndex(idx, k.value);
    f.DrawAll();
    EXPECT_EQ(f.PixelAt(20, k.row), ColorRed.ToPixel());
    EXPECT_EQ(f.PixelAt(29, k.row), ColorRed.ToPixel());
    EXPECT_EQ(f.PixelAt(19, k.row), ControlsFixture::kBackground);
    if (k.row < 140) {
      EXPECT_EQ(f.PixelAt(30, k.row), ControlsFixture::kBackground);
    }
    EXPECT_EQ(f.PixelAt(25, k.row + 1), ControlsFixture::kBackground);
    EXPECT_EQ(f.PixelAt(25, k.row - 1), ControlsFixture::kBackground);
  }
}

TEST(BitmapControls, GrayedControlsDrawThroughQuarterWeight) {
  ControlsFixture f;
  IBitmap img = f.Strip(101, 10, 10);
  auto* c = f.Make<IBitmapControlExt>(0, 0, &img);
  c->SetGrayed(true);
  f.DrawAll(RasterMakePixel(255, 0, 0, 0));
  // a quarter of the frame's red over black
  EXPECT_NEAR(RasterPixelR(f.PixelAt(5, 5)), StripGraphics::FrameRed(1) / 4, 1);
  EXPECT_EQ(f.g->GetMouseControlIdx(5, 5), -1);
}

}  // namespace

// A control under an opaque image drawn at full weight cannot show where the image lies: it is not
// drawn there (but counts as drawn), and the frame is the one drawing it would give. A grayed or
// added image, or an area reaching past the image, leaves it drawn.
TEST(BitmapControls, ControlsUnderAnOpaqueImageAreNotDrawn) {
  ControlsFixture f(320, 220);
  // Wholly under the image: skipped, it counts as drawn.
  auto* below = f.Add(std::make_unique<RecordingControl>(&f.plug, IRECT(0, 0, 300, 220)));
  IBitmap image = f.Strip(101, 300, 220);  // every pixel opaque
  auto* cover = f.Make<IBitmapControlExt>(0, 0, &image);
  f.g->RescaleControls(320, 220, 1.0, 1.0);  // scaled copies: large ones are indexed
  ASSERT_TRUE(cover->GetBitmap().pixels->AllOpaque());
  const IRECT covered(0, 0, 300, 220);
  IRECT area = covered;
  below->SetDirty(false);
  f.g->Draw(&area);
  EXPECT_EQ(below->draws, 0);
  EXPECT_FALSE(below->IsDirty());
  const std::vector<RasterPixel> skipped = Snapshot(f);

  struct Case {
    const char* what;
    std::function<void()> set, undo;
    IRECT area;
  } cases[] = {
      {"grayed", [&] { cover->SetGrayed(true); }, [&] { cover->SetGrayed(false); }, covered},
      {"added", [&] { cover->GetBlend()->kind = kBlendAdd; }, [&] { cover->GetBlend()->kind = kBlendCopyAlpha; },
       covered},
      {"area past the image", [] {}, [] {}, IRECT(0, 0, 301, 220)},
  };
  for (const Case& c : cases) {
    c.set();
    below->draws = 0;
    area = c.area;
    f.g->Draw(&area);
    EXPECT_EQ(below->draws, 1) << c.what;
    c.undo();
  }
  // Where the image lies, the frame is the same whether the control below was drawn or skipped.
  area = IRECT(0, 0, 320, 220);
  f.g->Draw(&area);
  const std::vector<RasterPixel> drawn = Snapshot(f);
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(drawn[y * 320 + x], skipped[y * 320 + x]) << x << "," << y;
}
