// Every kind of generic control together, as an editor holds them: rescaling through all GUI
// scales keeps each on its anchored layout with freshly fetched scaled images, and drawing a full
// editor allocates nothing once the first frame has been drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ControlsFixture.h"
#include "graphics/controls/ControlSupport.h"
#include "graphics/controls/IBitmapControls.h"
#include "graphics/controls/IHiddenParameterControl.h"
#include "graphics/controls/IKnobControls.h"
#include "graphics/controls/IMyPopupMenu.h"
#include "graphics/controls/ITextControls.h"
#include "tests/support/AllocationCounter.h"

namespace {

constexpr double kGUIScales[] = {0.5, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};

// One of every control, `copies` times over, with images at density 2 as the editor loads them.
struct FullEditor : ControlsFixture {
  struct Imaged {
    IControl* control;
    const IBitmap* (*scaled)(IControl*);
    IBitmap loaded;
  };
  std::vector<Imaged> imaged;
  IText style{13, ColorBlack};

  explicit FullEditor(int copies) : ControlsFixture(872, 498) {
    g->SetBitmapDensity(2.0, 2.0);
    IBitmap knob = Strip(101, 40, 240, 3);
    IBitmap sw = Strip(102, 40, 40, 2);
    IBitmap led = Strip(103, 20, 40, 2);
    IBitmap fill = Strip(104, 20, 200);
    IBitmap back = Strip(105, 20, 200);
    IBitmap menuImage = Strip(106, 60, 100, 5);
    IBitmap panel = Strip(107, 1744, 996);
    Add(std::make_unique<IBackgroundControl>(&plug, &panel));
    Note(GetControlLast(), &panel);
    for (int i = 0; i < copies; ++i) {
      const int x = 10 + (i % 8) * 100, y = 10 + (i / 8) * 60;
      Note(Make<IBitmapControlExt>(x, y, &led), &led);
      Note(Make<ISwitchControl_Ext>(x + 12, y, 3, &sw), &sw);
      Note(Make<IClickControl>(x + 34, y, 157, &led), &led);
      Note(Make<IClickControl1>(x + 46, y, 141, &led), &led);
      Note(Make<IClickControl3>(x + 58, y, 142, &led), &led);
      auto* bar = Make<IBitmapControlClick1>(x + 70, y, &fill, &back, 154, true);
      Note(bar, &fill);
      imaged.push_back(
          {bar, [](IControl* c) { return &static_cast<IBitmapControlClick1*>(c)->GetBackgroundBitmap(); },
           back});
      Note(Make<IBitmapControlSlider2>(x + 82, y, &fill, 155, ColorGray), &fill);
      Note(Make<IMyPopupMenu>(x, y + 22, 1, &menuImage), &menuImage);
      auto* knobControl = Make<IKnobMultiControlTextStepped>(IRECT(x + 32, y + 20, 62 + x, y + 58), 2, &knob,
                                                             &style, 32, 0, 4.0, 1.0, 0.1, 3.0);
      imaged.push_back(
          {knobControl,
           [](IControl* c) { return &static_cast<IKnobMultiControlTextStepped*>(c)->GetBitmap(); }, knob});
      Make<IParameterButtonExt>(IRECT(x + 64, y + 20, x + 96, y + 30), 1, &style, 0, 8.0);
      Make<IParameterButtonExtHz>(IRECT(x + 64, y + 30, x + 96, y + 40), 0, &style, 0, 8.0);
      Make<IParameterButtonExtFactor>(IRECT(x + 64, y + 40, x + 96, y + 50), 5, &style, 0, 8.0);
      Make<IParameterButtonExtStepped>(IRECT(x + 64, y + 50, x + 96, y + 58), 2, &style, 0, 32.0, 1.0, 0.1,
                                       3.0);
      Make<ITextControlExt>(IRECT(x, y + 44, x + 30, y + 52), &style, "-12.5");
      Make<ITextControlClick>(IRECT(x, y + 52, x + 30, y + 60), &style, "-inf", 156);
      Make<IHiddenParameterControl>(4);
    }
  }

  IControl* GetControlLast() { return g->GetControl(g->NControls() - 1); }
  void Note(IControl* c, const IBitmap* loaded) {
    imaged.push_back({c,
                      [](IControl* x) -> const IBitmap* {
                        if (auto* b = dynamic_cast<IBitmapControlExt*>(x)) return &b->GetBitmap();
                        return &static_cast<IMyPopupMenu*>(x)->GetBitmap();
                      },
                      *loaded});
  }
  // As the editor layout rescales: drop the scaled copies, then rescale every control.
  void RescaleTo(double s) {
    g->ClearScaledBitmapCache();
    g->SetGUIScale(s, s);
    g->SetBitmapDensity(2.0, 2.0);
    g->RescaleControls(872, 498, s, s);
  }
};

TEST(ControlsEditor, EveryGUIScaleKeepsLayoutsAndRefetchesImages) {
  FullEditor e(3);
  for (double s : kGUIScales) {
    SCOPED_TRACE(s);
    e.RescaleTo(s);
    for (int i = 0; i < e.g->NControls(); ++i) {
      IControl* c = e.g->GetControl(i);
      ASSERT_EQ(c->GetRECT(), c->GetLayout().ComputeRect(*c)) << "control " << i;
      EXPECT_EQ(c->GetTargetRECT(), c->GetRECT());
    }
    for (const FullEditor::Imaged& m : e.imaged) {
      const IBitmap* drawn = m.scaled(m.control);
      const FrameSize want = ScaledStripSize(m.loaded, s, s);
      EXPECT_EQ(drawn->width, want.w);
      EXPECT_EQ(drawn->height, want.h);
      // The handle is the copy the cache holds now, not one from before the clear.
      IBitmap loaded = m.loaded;
      EXPECT_EQ(drawn->pixels, e.g->GetScaledBitmap(&loaded, want.w, want.h).pixels);
      EXPECT_EQ(drawn->frameCount, m.loaded.frameCount);
    }
    // Drawing reads every handle: a stale one would be a read of freed pixels.
    e.DrawAll();
  }
}

TEST(ControlsEditor, DrawingAllocatesNothingAfterTheFirstFrame) {
  FullEditor e(24);
  e.RescaleTo(1.5);
  e.g->blits.reserve(16);
  const double values[] = {0.0, 3.0, 6.0};
  // The first frames make the fonts and the glyphs of every value shown; later frames reuse them.
  for (bool counted : {false, true}) {
    for (double v : values) {
      SCOPED_TRACE(testing::Message() << v << (counted ? " counted" : ""));
      e.g->MarkAllControlsDirty(false);
      e.plug.GetParam(2)->SetValue(v);
      e.g->ApplyParamValueToControls(2, v, false);
      for (int i = 0; i < e.g->NControls(); i += 7) e.g->SetControlValueByIndex(i, v / 6.0);
      vorn::test::ScopedAllocationCounter counter;
      IRECT area;
      ASSERT_TRUE(e.g->IsDirty(&area));
      e.g->Draw(&area);
      if (counted) {
        EXPECT_EQ(counter.Count(), 0u);
      }
    }
  }
}

// The host binding pushes a value into the controls and then stores it in the parameter, both
// under the plug-in mutex, while the main thread draws the fields that show the stored values.
// Under ThreadSanitizer this shows any read of plug-in state that is not safe against it.
TEST(ControlsEditor, HostChangesMeetDrawingFields) {
  FullEditor e(4);
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) {
      const int paramIdx = i % 3;
      const double plain = paramIdx == 1 ? i % 5 : (i % 97) * 0.1;
      IMutexLock lock(e.plug.GetMutex());
      e.g->ApplyParamValueToControls(paramIdx, plain, false);
      IParam* p = e.plug.GetParam(paramIdx);
      p->SetValue(p->ClampToRange(plain));
      changes.fetch_add(1);
    }
  });
  while (changes.load() == 0) std::this_thread::yield();
  for (int frame = 0; frame < 60; ++frame) {
    e.g->MarkAllControlsDirty(false);
    IRECT area;
    if (e.g->IsDirty(&area)) e.g->Draw(&area);
  }
  stop.store(true);
  host.join();
  EXPECT_GT(changes.load(), 0);
}

}  // namespace
