// The control base: the two directions of value flow, the state flags as hit testing and drawing
// see them, the two-frame redraw, and where a value prompt opens.
#include <gtest/gtest.h>

#include <cmath>

#include "CoreFixture.h"

namespace {

// The bound control's default is parameter 0's normalised default, while the unbound one has none;
// the rectangle passes through IRECTResize::Scaled in RecordingControl's constructor and still
// equals the given one, as does the target rectangle.
TEST(ControlBase, ConstructionTakesLayoutAndParameterDefault) {
  EditorFixture e;
  RecordingControl* bound = e.Add(IRECT(10, 20, 40, 60), 0);
  RecordingControl* free = e.Add(IRECT(1, 2, 3, 4));
  EXPECT_EQ(bound->GetRECT(), IRECT(10, 20, 40, 60));
  EXPECT_EQ(bound->GetTargetRECT(), IRECT(10, 20, 40, 60));
  // 25 on 0..100 with shape 2: (0.25)^(1/2).
  EXPECT_DOUBLE_EQ(bound->GetDefaultValue(), 0.5);
  EXPECT_FALSE(free->HasDefault());
  EXPECT_TRUE(bound->IsDirty());
  EXPECT_TRUE(bound->IsPromptingDisabled());
  EXPECT_EQ(bound->GetTextEntryLength(), 7);
  EXPECT_STREQ(bound->GetText()->face, "Verdana");
  EXPECT_EQ(bound->GetText()->size, 12);
  EXPECT_EQ(bound->GetText()->align, IText::kAlignCenter);
  EXPECT_EQ(bound->GetRefWidth(), 100);
  EXPECT_TRUE(bound->IsRescalingEnabled());
}

// ApplyParamValue only shows a value and never reports it, while ApplyUserValue also sends a
// changed value to the plug-in once; an equal value from either side leaves the control clean.
TEST(ControlBase, ValueFlowTable) {
  struct Case {
    const char* name;
    int paramIdx;
    double start;          // value before the call (after the first value arrived)
    void (*act)(IControl*);
    double value;          // value afterwards
    // Counted by LoggingPlug, so a row expecting 1 proves exactly one push per action.
    int pluginCalls;       // SetParameterFromGUI calls
    bool dirty, redrawPending;
  };
  // The clamp rows end inside 0..1 (1.2 gives 1.0, NaN gives 0.0, -0.1 gives 0.0); the
  // double-click row goes to parameter 0's default of 0.5 and sends it once.
  const Case cases[] = {
      {"param value equal", 0, 0.3, [](IControl* c) { c->ApplyParamValue(0.3); }, 0.3, 0, false, false},
      {"param value different", 0, 0.3, [](IControl* c) { c->ApplyParamValue(0.6); }, 0.6, 0, true, true},
      {"user value equal", 0, 0.3, [](IControl* c) { c->ApplyUserValue(0.3); }, 0.3, 0, false, false},
      {"user value different", 0, 0.3, [](IControl* c) { c->ApplyUserValue(0.7); }, 0.7, 1, true, true},
      {"user value above range", 0, 0.3, [](IControl* c) { c->ApplyUserValue(1.2); }, 1.0, 1, true, true},
      {"user value NaN", 0, 0.3, [](IControl* c) { c->ApplyUserValue(std::nan("")); }, 0.0, 1, true, true},
      {"set dirty no push 1.2", 0, 0.3, [](IControl* c) { c->ApplyParamValue(1.2); c->ClearDirty(); c->ClearDirty(); c->SetDirty(false); }, 1.0, 0, true, false},
      {"set dirty no push -0.1", 0, 0.3, [](IControl* c) { c->ApplyParamValue(-0.1); c->ClearDirty(); c->ClearDirty(); c->SetDirty(false); }, 0.0, 0, true, false},
      {"set dirty push without parameter", -1, 0.3, [](IControl* c) { c->SetDirty(true); }, 0.3, 0, true, false},
      {"double click with default", 0, 0.3, [](IControl* c) { IMouseMod m(true); c->OnMouseDoubleClick(0, 0, &m); }, 0.5, 1, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditorFixture e;
    RecordingControl* c = e.Add(IRECT(0, 0, 10, 10), k.paramIdx);
    // Each row starts from a value that has already arrived, so the first-value-becomes-default
    // rule of unbound controls does not affect the action.
    c->ApplyParamValue(k.start);
    // Cleared twice, once per frame of the two-frame redraw: a single clear after a changed value
    // would still leave the control dirty.
    c->ClearDirty();
    c->ClearDirty();
    ASSERT_FALSE(c->IsDirty());
    // Only the action's own plug-in calls are counted, not those of setting up the start value.
    e.plug.setFromGUICalls = 0;
    e.plug.records.clear();
    k.act(c);
    EXPECT_DOUBLE_EQ(c->GetValue(), k.value);
    EXPECT_EQ(e.plug.setFromGUICalls, k.pluginCalls);
    EXPECT_EQ(e.plug.Count(TestPlug::Call::kParamChange), k.pluginCalls);
    EXPECT_EQ(c->IsDirty(), k.dirty);
    EXPECT_EQ(c->IsRedrawPending(), k.redrawPending);
    if (k.pluginCalls == 1) {
      ASSERT_FALSE(e.plug.records.empty());
      // The host report comes first in the record list, carrying the already clamped value, and
      // parameter 0 ends at that same value.
      EXPECT_EQ(e.plug.records[0].call, TestPlug::Call::kReport);
      EXPECT_DOUBLE_EQ(e.plug.records[0].value, k.value);
      EXPECT_DOUBLE_EQ(e.plug.GetParam(0)->GetNormalizedValue(), k.value);
    }
  }
}

// A control without parameter adopts its first incoming value as default.
TEST(ControlBase, FirstValueOfAControlWithoutParameterBecomesItsDefault) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 10, 10));
  c->ClearDirty();
  c->ApplyParamValue(0.4);
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.4);
  EXPECT_DOUBLE_EQ(c->GetDefaultValue(), 0.4);
  // Adopting the default does not mark the control for redraw, unlike the later change to 0.9.
  EXPECT_FALSE(c->IsDirty());
  c->ApplyParamValue(0.9);  // later values only show
  EXPECT_DOUBLE_EQ(c->GetDefaultValue(), 0.4);
  EXPECT_TRUE(c->IsDirty());
  e.plug.setFromGUICalls = 0;
  IMouseMod m(true);
  c->OnMouseDoubleClick(1, 1, &m);  // back to the default, nothing sent without a parameter
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.4);
  EXPECT_EQ(e.plug.setFromGUICalls, 0);
}

// With no parameter and no value received yet there is no default, so a double-click neither
// redraws nor reports.
TEST(ControlBase, DoubleClickWithoutDefaultDoesNothing) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 10, 10));
  c->ClearDirty();
  IMouseMod m(true);
  c->OnMouseDoubleClick(1, 1, &m);
  EXPECT_FALSE(c->IsDirty());
  EXPECT_EQ(e.plug.setFromGUICalls, 0);
}

// The four state flags as the core's hit test and drawing see them.
TEST(ControlBase, StateFlagsTable) {
  struct Case {
    const char* name;
    void (*set)(IControl*);
    bool hit, drawn;
    float weight;
  };
  const Case cases[] = {
      {"plain", [](IControl*) {}, true, true, 1.0f},
      {"hidden", [](IControl* c) { c->Hide(true); }, false, false, 1.0f},
      {"no-draw", [](IControl* c) { c->SetNoDraw(true); }, true, false, 1.0f},
      {"grayed", [](IControl* c) { c->SetGrayed(true); }, false, true, 0.25f},
      {"dimmed", [](IControl* c) { c->SetDimmed(true); }, true, true, 0.25f},
      {"grayed then ungrayed", [](IControl* c) { c->SetGrayed(true); c->SetGrayed(false); }, true, true, 1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditorFixture e(40, 20);
    IColor black = ColorBlack;
    // The panel is control 0, so a hit on the control at (20, 10) returns 1 and a miss falls
    // through to the panel at 0.
    e.g->AddBackgroundPanel(&black);
    RecordingControl* c = e.Add(IRECT(10, 5, 30, 15), -1, "c", ColorWhite);
    k.set(c);
    EXPECT_EQ(e.g->GetMouseControlIdx(20, 10), k.hit ? 1 : 0);
    IRECT whole(0, 0, 40, 20);
    e.g->Draw(&whole);
    EXPECT_EQ(c->draws, k.drawn ? 1 : 0);
    EXPECT_FLOAT_EQ(c->GetBlend()->weight, k.weight);
    // White over black at the control's weight.
    const RasterPixel p = e.PixelAt(20, 10);
    // At weight 0.25, 255 * 0.25 + 0.5 = 64.25, giving 64; the blend may round either way, hence
    // the tolerance of 1.
    const int expected = k.drawn ? static_cast<int>(255 * k.weight + 0.5f) : 0;
    EXPECT_NEAR(RasterPixelR(p), expected, 1);
  }
}

// After Settle, one changed value keeps the editor dirty for exactly two of four ticks, and each
// tick draws only the area IsDirty reports.
TEST(ControlBase, AChangedValueIsDrawnInTwoConsecutiveFrames) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 10, 10), 0);
  e.Settle();
  c->draws = 0;
  c->ApplyParamValue(0.8);
  IRECT area;
  int frames = 0;
  for (int tick = 0; tick < 4; ++tick) {
    // Reset each tick so IsDirty fills a fresh area instead of growing the last one.
    area = IRECT();
    if (e.g->IsDirty(&area)) {
      e.g->Draw(&area);
      ++frames;
    }
  }
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(c->draws, 2);
}

// A right click opens a value field of 40 x 16 centred on the control, or a menu over the whole
// rectangle for a parameter with value texts; for (10, 20, 111, 41) the centre truncates to (60,
// 30), giving (40, 22, 80, 38).
TEST(ControlBase, PromptGeometry) {
  struct Case {
    const char* name;
    int paramIdx;
    IRECT rect;
    bool enablePrompt;
    IRECT expectedArea;  // of the value field or the menu
    bool menu, field;
  };
  const Case cases[] = {
      {"small rect, field on its centre", 0, IRECT(0, 0, 5, 5), true, IRECT(-18, -6, 22, 10), false, true},
      {"odd centre truncates", 0, IRECT(10, 20, 111, 41), true, IRECT(40, 22, 80, 38), false, true},
      {"value texts use the whole rect", 1, IRECT(10, 20, 110, 40), true, IRECT(10, 20, 110, 40), true, false},
      {"prompting disabled", 0, IRECT(0, 0, 5, 5), false, IRECT(), false, false},
      {"no parameter", -1, IRECT(0, 0, 5, 5), true, IRECT(), false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditorFixture e;
    RecordingControl* c = e.Add(k.rect, k.paramIdx);
    // The flag is inverted, so true turns prompting off.
    c->DisablePrompt(!k.enablePrompt);
    c->ClearDirty();
    IMouseMod right(false, true);
    c->OnMouseDown(1, 1, &right);
    ASSERT_EQ(e.g->menus.size(), k.menu ? 1u : 0u);
    ASSERT_EQ(e.g->textEntries.size(), k.field ? 1u : 0u);
    if (k.menu) {
      EXPECT_EQ(e.g->menus[0].area, k.expectedArea);
    }
    if (k.field) {
      EXPECT_EQ(e.g->textEntries[0].area, k.expectedArea);
    }
    // Opening either prompt schedules a second frame, so the control is redrawn once the prompt
    // closes.
    EXPECT_EQ(c->IsRedrawPending(), k.menu || k.field);
  }
}

// Even with prompting enabled, only the right button opens a value field.
TEST(ControlBase, LeftButtonDoesNotPrompt) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 5, 5), 0);
  c->DisablePrompt(false);
  IMouseMod left(true);
  c->OnMouseDown(1, 1, &left);
  EXPECT_TRUE(e.g->textEntries.empty());
}

// Auxiliary parameters are indexed in the order they were added; a value pushed through the editor
// for parameter 3 reaches entry 1 and redraws the control for two frames.
TEST(ControlBase, AuxiliaryParametersFollowPushes) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 10, 10), 0);
  c->AddAuxParam(2);
  c->AddAuxParam(3);
  EXPECT_EQ(c->FindAuxParam(3), 1);
  EXPECT_EQ(c->FindAuxParam(1), -1);
  e.Settle();
  e.g->ApplyParamValueToControls(3, 1.0, true);
  EXPECT_DOUBLE_EQ(c->GetAuxParam(1)->value, 1.0);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_TRUE(c->IsRedrawPending());
  // An index past the two entries gives null rather than failing.
  EXPECT_EQ(c->GetAuxParam(5), nullptr);
}

// A longer tooltip is cut to its first 79 characters, and null stores the empty string.
TEST(ControlBase, TooltipIsKeptTo79Characters) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(0, 0, 10, 10));
  c->SetTooltip(std::string(100, 'x').c_str());
  EXPECT_EQ(std::string(c->GetTooltip()).size(), 79u);
  c->SetTooltip(nullptr);
  EXPECT_STREQ(c->GetTooltip(), "");
}

}  // namespace
