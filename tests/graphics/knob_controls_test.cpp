// Value buttons and the stepped knob: drag gearing, wheel steps (normalised and stepped), the
// order of mouse-down gestures, the texts they draw (compared with the same text drawn directly),
// and the knob's text and image rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ControlsFixture.h"
#include "graphics/controls/IKnobControls.h"

namespace {

IText Style(int size = 12) {
  return IText(size, ColorBlack);
}

// Each case presses, drags 10 units vertically on a 20-high button with gearing 8, and releases. A
// plain drag moves by 10 / 20 / 8 = 0.0625, Shift by a tenth of that (0.00625) and Control by
// twice (0.125). Shift outranks Control when both are held, moving up (negative dY) raises the
// value, and results clamp to 0 and 1.
TEST(KnobControls, DragGearingTable) {
  struct Case {
    const char* name;
    double start;
    int dY;
    IMouseMod mod;
    double value;
  };
  const Case cases[] = {
      {"up", 0.5, -10, IMouseMod(true), 0.5625},
      {"down", 0.5, 10, IMouseMod(true), 0.4375},
      {"up fine", 0.5, -10, IMouseMod(true, false, true), 0.50625},
      {"down fine", 0.5, 10, IMouseMod(true, false, true), 0.49375},
      {"up coarse", 0.5, -10, IMouseMod(true, false, false, true), 0.625},
      {"down coarse", 0.5, 10, IMouseMod(true, false, false, true), 0.375},
      {"shift before control", 0.5, -10, IMouseMod(true, false, true, true), 0.50625},
      {"clamped at the top", 0.98, -10, IMouseMod(true), 1.0},
      {"clamped at the bottom", 0.02, 10, IMouseMod(true, false, false, true), 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlsFixture f;
    IText style = Style();
    auto* b = f.Make<IParameterButtonExt>(IRECT(10, 10, 70, 30), 3, &style, 0, 8.0);
    b->ApplyParamValue(k.start);
    // Drops the report of the start value, so Reported() holds only what the gesture itself sends.
    f.ForgetRecords();
    IMouseMod mod = k.mod;
    f.g->OnMouseDown(20, 20, &mod);
    // The click alone sends the unchanged value once.
    ASSERT_EQ(f.Reported().size(), 1u);
    EXPECT_DOUBLE_EQ(f.Reported()[0], k.start);
    // The drag sends exactly one further value, and the release adds none, since the count must
    // stay at two.
    f.g->OnMouseDrag(20, 20 + k.dY, &mod);
    f.g->OnMouseUp(20, 20 + k.dY, &mod);
    EXPECT_NEAR(b->GetValue(), k.value, 1e-12);
    ASSERT_EQ(f.Reported().size(), 2u);
    EXPECT_NEAR(f.Reported()[1], k.value, 1e-12);
  }
}

TEST(KnobControls, HorizontalDragUsesTheWidth) {
  ControlsFixture f;
  IText style = Style();
  // The 1 in place of the 0 used above makes this button gear on horizontal movement, so 0.5 + 16
  // / 40 / 8 = 0.55.
  auto* b = f.Make<IParameterButtonExt>(IRECT(10, 10, 50, 30), 3, &style, 1, 8.0);
  b->ApplyParamValue(0.5);
  IMouseMod left(true);
  b->OnMouseDrag(0, 0, 16, 0, &left);  // half the width of 40 over gearing 8, to the right
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.55);
  b->OnMouseDrag(0, 0, 0, 50, &left);  // vertical movement does nothing here
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.55);
}

TEST(KnobControls, ControlWithoutHeightKeepsItsValue) {
  // At 50 % a field one unit high has no height left: a click (0 / 0) or a drag (x / 0) must not
  // turn the value into NaN or a limit.
  ControlsFixture f;
  IText style = Style();
  auto* b = f.Make<IParameterButtonExt>(IRECT(0, 0, 40, 1), 3, &style, 0, 8.0);
  b->ApplyParamValue(0.7);
  // Scaling by 0.5 truncates the height of 1 to 0, so the press and the drag must fall back to the
  // stored value instead of dividing by zero.
  f.g->SetGUIScale(0.5, 0.5);
  f.g->RescaleControls(872, 498, 0.5, 0.5);
  ASSERT_EQ(b->GetRECT().H(), 0);
  f.ForgetRecords();
  IMouseMod left(true);
  b->OnMouseDown(1, 0, &left);
  b->OnMouseDrag(1, 0, 0, -5, &left);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.7);
  // The press and the drag each report the unchanged 0.7 once.
  EXPECT_EQ(f.Reported(), (std::vector<double>{0.7, 0.7}));
}

TEST(KnobControls, WheelStepsInNormalisedUnits) {
  struct Case {
    int delta;
    IMouseMod mod;
    double value;
  } const cases[] = {
      {1, IMouseMod(), 0.51},
      {1, IMouseMod(false, false, true), 0.501},
      {1, IMouseMod(false, false, false, true), 0.55},
      {-2, IMouseMod(false, false, true, true), 0.498},  // Shift wins
      {-60, IMouseMod(), 0.0},
      {60, IMouseMod(), 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.delta << (k.mod.S ? " shift" : "") << (k.mod.C ? " control" : ""));
    // kind picks the display-text, Hz and factor buttons in turn, all on the same rectangle and
    // parameter, so the three must share the wheel stepping.
    for (int kind = 0; kind < 3; ++kind) {
      ControlsFixture f;
      IText style = Style();
      IRECT r(10, 10, 70, 30);
      IControl* c = kind == 0 ? static_cast<IControl*>(f.Make<IParameterButtonExt>(r, 3, &style, 0, 8.0))
                    : kind == 1
                        ? static_cast<IControl*>(f.Make<IParameterButtonExtHz>(r, 3, &style, 0, 8.0))
                        : static_cast<IControl*>(f.Make<IParameterButtonExtFactor>(r, 3, &style, 0, 8.0));
      c->ApplyParamValue(0.5);
      f.ForgetRecords();
      IMouseMod mod = k.mod;
      f.g->OnMouseWheel(20, 20, &mod, k.delta);
      EXPECT_NEAR(c->GetValue(), k.value, 1e-12) << "kind " << kind;
      // One wheel event reports exactly one value.
      ASSERT_EQ(f.Reported().size(), 1u);
      EXPECT_NEAR(f.Reported()[0], k.value, 1e-12);
    }
  }
}

// Runs a wheel step on c and reports whether the plug-in saw the gesture mark while it handled
// the change, and whether the mark is still set afterwards.
void ExpectWheelMarksTheGesture(ControlsFixture& f, int x, int y) {
  // Runs once with no button held and once with the mark already set, as it would be during a
  // drag.
  for (bool heldBefore : {false, true}) {
    SCOPED_TRACE(heldBefore ? "during a drag" : "alone");
    bool seen = false;
    int calls = 0;
    // The hook samples the mouse-down mark at the moment the plug-in handles the change, so seen
    // shows the wheel had set it around the push.
    f.plug.onParamChange = [&](int) {
      seen = f.g->IsMouseDown();
      ++calls;
    };
    f.g->SetMouseDown(heldBefore);
    IMouseMod none;
    f.g->OnMouseWheel(x, y, &none, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen);
    // The mark is put back: a wheel turned while a button is held does not end the gesture.
    EXPECT_EQ(f.g->IsMouseDown(), heldBefore);
    // Clears the hook so later events in the caller's fixture do not write to these locals after
    // they go out of scope.
    f.plug.onParamChange = nullptr;
  }
}

// The three controls sit at y 0 to 20, 30 to 50 and 60 to 110, so the points (5, 5), (5, 35) and
// (5, 65) each hit a different one: a plain button, a stepped button and the stepped knob.
TEST(KnobControls, WheelPushesAreMarkedAsUserGestures) {
  ControlsFixture f;
  IText style = Style();
  IBitmap knob = f.Strip(101, 20, 60, 3);
  f.Make<IParameterButtonExt>(IRECT(0, 0, 50, 20), 3, &style, 0, 8.0);
  f.Make<IParameterButtonExtStepped>(IRECT(0, 30, 50, 50), 2, &style, 0, 8.0, 1.0, 0.1, 3.0);
  f.Make<IKnobMultiControlTextStepped>(IRECT(0, 60, 50, 110), 2, &knob, &style, 32, 0, 4.0, 1.0, 0.1, 3.0);
  ExpectWheelMarksTheGesture(f, 5, 5);
  ExpectWheelMarksTheGesture(f, 5, 35);
  ExpectWheelMarksTheGesture(f, 5, 65);
}

// The stepped controls first snap the plain value to the nearest multiple of the active step, then
// add delta steps, limited to the range 0 to 10. So 2.34 with one plain notch becomes 2 + 1 = 3,
// with Shift 2.3 + 0.1 = 2.4, and a zero delta only snaps it to 2.
TEST(KnobControls, SteppedWheelSnapsToWholeSteps) {
  struct Case {
    double plain;
    int delta;
    IMouseMod mod;
    double result;
  } const cases[] = {
      {2.34, 1, IMouseMod(), 3.0},
      {2.34, 1, IMouseMod(false, false, true), 2.4},
      {2.34, -1, IMouseMod(false, false, false, true), 0.0},  // 2.34 snaps to 3, then -3
      {2.5, 1, IMouseMod(), 4.0},                             // halves snap upwards
      {2.34, 0, IMouseMod(), 2.0},
      {2.34, 100, IMouseMod(), 10.0},  // limited to the range
      {2.34, -100, IMouseMod(false, false, false, true), 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.plain << " " << k.delta << (k.mod.S ? " shift" : "")
                                    << (k.mod.C ? " control" : ""));
    // Button and knob must step alike, so each case runs on both.
    for (bool knob : {false, true}) {
      ControlsFixture f;
      IText style = Style();
      IBitmap strip = f.Strip(101, 20, 60, 3);
      IControl* c = knob ? static_cast<IControl*>(f.Make<IKnobMultiControlTextStepped>(
                               IRECT(10, 10, 60, 60), 2, &strip, &style, 32, 0, 4.0, 1.0, 0.1, 3.0))
                         : static_cast<IControl*>(f.Make<IParameterButtonExtStepped>(
                               IRECT(10, 10, 60, 30), 2, &style, 0, 8.0, 1.0, 0.1, 3.0));
      IParam* p = f.plug.GetParam(2);
      // Both the parameter and the control are given the start value, because snapping starts from
      // the parameter's plain value.
      p->SetValue(k.plain);
      f.g->ApplyParamValueToControls(2, k.plain, false);
      IMouseMod mod = k.mod;
      f.g->OnMouseWheel(15, 15, &mod, k.delta);
      EXPECT_NEAR(p->Value(), k.result, 1e-9) << (knob ? "knob" : "button");
      // The control must end on the normalised form of the new plain value, so control and
      // parameter agree.
      EXPECT_NEAR(c->GetValue(), p->ValueToNormalized(k.result), 1e-12);
    }
  }
}

// Step 0, fine step -1 and coarse step NaN leave every modifier choice without a usable step, so
// no notch may change the value or reach the plug-in.
TEST(KnobControls, SteppedWheelWithoutAUsableStepDoesNothing) {
  ControlsFixture f;
  IText style = Style();
  auto* c =
      f.Make<IParameterButtonExtStepped>(IRECT(10, 10, 60, 30), 2, &style, 0, 8.0, 0.0, -1.0, std::nan(""));
  c->ApplyParamValue(0.3);
  f.ForgetRecords();
  for (IMouseMod mod : {IMouseMod(), IMouseMod(false, false, true), IMouseMod(false, false, false, true)}) {
    c->OnMouseWheel(15, 15, &mod, 1);
    EXPECT_DOUBLE_EQ(c->GetValue(), 0.3);
  }
  EXPECT_TRUE(f.plug.records.empty());
}

// Alt wins on a press, even over the right button, and restores the default 0.25. With the default
// set to -1 it changes and sends nothing. A right press without Alt opens a text entry instead of
// changing the value, and a plain left press sends the current value once.
TEST(KnobControls, MouseDownPrecedence) {
  struct Case {
    const char* name;
    IMouseMod mod;
    bool hasDefault;
    double value;  // afterwards, from 0.8
    int reports;   // values sent
    bool prompted;
  };
  const Case cases[] = {
      {"alt resets to the default", IMouseMod(true, false, false, false, true), true, 0.25, 1, false},
      {"alt before right", IMouseMod(false, true, false, false, true), true, 0.25, 1, false},
      {"alt without default", IMouseMod(true, false, false, false, true), false, 0.8, 0, false},
      {"right prompts", IMouseMod(false, true), true, 0.8, 0, true},
      {"right with shift prompts", IMouseMod(false, true, true), true, 0.8, 0, true},
      {"left resends", IMouseMod(true), true, 0.8, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool knob : {false, true}) {
      ControlsFixture f;
      IText style = Style();
      IBitmap strip = f.Strip(101, 20, 60, 3);
      // Parameter 2 (0..10, default 2.5) gives the default 0.25.
      IControl* c;
      // Where the prompt must open: the text rectangle on the knob, the entry rectangle on the
      // button.
      IRECT promptArea;
      if (knob) {
        auto* k2 = f.Make<IKnobMultiControlTextStepped>(IRECT(10, 10, 60, 60), 2, &strip, &style, 32, 0, 4.0,
                                                        1.0, 0.1, 3.0);
        promptArea = k2->GetTextRECT();
        c = k2;
      } else {
        auto* b = f.Make<IParameterButtonExtStepped>(IRECT(10, 10, 60, 30), 2, &style, 0, 8.0, 1.0, 0.1, 3.0);
        promptArea = b->GetEntryRECT();
        c = b;
      }
      c->ApplyParamValue(0.8);
      if (!k.hasDefault) c->SetDefaultValue(-1.0);
      f.ForgetRecords();
      IMouseMod mod = k.mod;
      f.g->OnMouseDown(15, 15, &mod);
      f.g->OnMouseUp(15, 15, &mod);
      EXPECT_DOUBLE_EQ(c->GetValue(), k.value);
      EXPECT_EQ(static_cast<int>(f.Reported().size()), k.reports);
      ASSERT_EQ(f.g->textEntries.size(), k.prompted ? 1u : 0u);
      if (k.prompted) {
        EXPECT_EQ(f.g->textEntries[0].area, promptArea);
        EXPECT_EQ(f.g->textEntries[0].control, c);
        EXPECT_EQ(c->GetTextEntryLength(), knob ? 7 : 8);
      }
    }
  }
}

// Parameter 1 has value texts, so a right press opens a five-item menu at the entry rectangle
// rather than a text field, and the scripted choice 3 becomes the plain value 3.
TEST(KnobControls, PromptOverValueTextsIsAMenuAtTheEntryRectangle) {
  ControlsFixture f;
  IText style = Style();
  auto* b = f.Make<IParameterButtonExt>(IRECT(10, 10, 60, 30), 1, &style, 0, 8.0);
  f.g->popupChoice = 3;
  IMouseMod right(false, true);
  f.g->OnMouseDown(15, 15, &right);
  ASSERT_EQ(f.g->menus.size(), 1u);
  EXPECT_EQ(f.g->menus[0].area, b->GetEntryRECT());
  EXPECT_EQ(f.g->menus[0].items.size(), 5u);
  EXPECT_DOUBLE_EQ(f.plug.GetParam(1)->Value(), 3.0);
}

// A double click sets parameter 2 to its default 2.5, normalised 0.25, and sends that value once.
TEST(KnobControls, DoubleClickGoesBackToTheDefault) {
  ControlsFixture f;
  IText style = Style();
  auto* b = f.Make<IParameterButtonExt>(IRECT(10, 10, 60, 30), 2, &style, 0, 8.0);
  b->ApplyParamValue(0.9);
  f.ForgetRecords();
  IMouseMod left(true);
  f.g->OnMouseDoubleClick(15, 15, &left);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.25);
  EXPECT_EQ(f.Reported(), (std::vector<double>{0.25}));
}

// Each case sets a plain value and compares the control's drawing with the expected string drawn
// directly in the same style and rectangle. The Hz button prints three decimals below 100, two
// below 1000, one below 10000 and none from there. The count is chosen from the unrounded value,
// which is why 99.9996 prints as 100.000 and not as 100.00.
TEST(KnobControls, DrawnTexts) {
  struct Case {
    const char* name;
    int kind;  // 0 display text, 1 Hz, 2 factor
    int paramIdx;
    double plain;
    const char* text;
  } const cases[] = {
      {"display text", 0, 1, 3.0, "EBU S"},
      {"display number", 0, 0, 440.0, "440.000"},
      {"Hz 50", 1, 0, 50.0, "50.000"},
      {"Hz 440", 1, 0, 440.0, "440.00"},
      {"Hz 5000", 1, 0, 5000.0, "5000.0"},
      {"Hz 12000", 1, 0, 12000.0, "12000"},
      {"Hz negative", 1, 0, -3.0, "-3.000"},
      {"Hz 99.9996 rounds up in three decimals", 1, 0, 99.9996, "100.000"},
      // Each decade boundary from both sides: the number of decimals drops at 100, 1000 and 10000.
      {"Hz below 10", 1, 0, 9.999, "9.999"},
      {"Hz 10", 1, 0, 10.0, "10.000"},
      {"Hz below 100", 1, 0, 99.999, "99.999"},
      {"Hz 100", 1, 0, 100.0, "100.00"},
      {"Hz below 1000", 1, 0, 999.99, "999.99"},
      {"Hz 1000", 1, 0, 1000.0, "1000.0"},
      {"Hz below 10000", 1, 0, 9999.9, "9999.9"},
      {"Hz 10000", 1, 0, 10000.0, "10000"},
      {"factor", 2, 5, 2.0, "x 2.0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlsFixture f(120, 40);
    IText style = Style(14);
    const IRECT r(10, 10, 110, 30);
    IControl* c =
        k.kind == 0 ? static_cast<IControl*>(f.Make<IParameterButtonExt>(r, k.paramIdx, &style, 0, 8.0))
        : k.kind == 1
            ? static_cast<IControl*>(f.Make<IParameterButtonExtHz>(r, k.paramIdx, &style, 0, 8.0))
            : static_cast<IControl*>(f.Make<IParameterButtonExtFactor>(r, k.paramIdx, &style, 0, 8.0));
    f.plug.GetParam(k.paramIdx)->SetValue(k.plain);
    ExpectDrawsText(f, k.text, style, r);
    // Draw must also report that it drew.
    EXPECT_TRUE(c->Draw(f.g));
  }
}

// A grayed button draws its text at alpha 127, but on a copy, so the style it holds keeps full
// alpha 255.
TEST(KnobControls, GrayedTextDrawsAtHalfAlpha) {
  ControlsFixture f(120, 40);
  IText style = Style(14);
  const IRECT r(10, 10, 110, 30);
  auto* b = f.Make<IParameterButtonExt>(r, 1, &style, 0, 8.0);
  b->SetGrayed(true);
  IText half = style;
  half.color.A = 127;
  ExpectDrawsText(f, "Peak", half, r);
  EXPECT_EQ(b->GetText()->color.A, 255);  // the working style itself is untouched
}

// At bitmap density 2 the three-frame strip gives a knob 20 wide and 40 high in the control's top
// left corner. The text rectangle spans the full width of 40, from y 354 to 372.
TEST(KnobControls, KnobGeometryAndRescale) {
  ControlsFixture f(900, 600);
  f.g->SetBitmapDensity(2.0, 2.0);
  IText style = Style(12);
  IBitmap strip = f.Strip(101, 40, 240, 3);  // three 20 x 40 frames at density 2
  auto* k = f.Make<IKnobMultiControlTextStepped>(IRECT(100, 326, 140, 380), 2, &strip, &style, 32, 0, 4.0,
                                                 1.0, 0.1, 3.0);
  EXPECT_EQ(k->GetTextRECT(), IRECT(100, 354, 140, 372));
  EXPECT_EQ(k->GetKnobRECT(), IRECT(100, 326, 120, 366));
  EXPECT_EQ(k->GetRECT(), IRECT(100, 326, 140, 380));

  // At GUI scale 1.5 every edge and the text size scale by 1.5, for example 326 to 489 and 12 to
  // 18. The strip comes back at 30 by 180, three frames of 60.
  f.g->ClearScaledBitmapCache();
  f.g->SetGUIScale(1.5, 1.5);
  f.g->RescaleControls(872, 498, 1.5, 1.5);
  EXPECT_EQ(k->GetText()->size, 18);
  EXPECT_EQ(k->GetTextRECT(), IRECT(150, 531, 210, 558));
  EXPECT_EQ(k->GetKnobRECT(), IRECT(150, 489, 180, 549));
  EXPECT_EQ(k->GetRECT(), IRECT(150, 489, 210, 570));
  EXPECT_EQ(k->GetBitmap().width, 30);
  EXPECT_EQ(k->GetBitmap().height, 180);

  // The knob shows the frame of its value in the knob rectangle, the text below it.
  f.plug.GetParam(2)->SetValue(10.0);
  f.g->ApplyParamValueToControls(2, 10.0, false);
  f.DrawAll();
  // The value 10 is the top of the range and picks the last frame. x 165 lies inside the knob
  // rectangle (150 to 180), and x 185 lies just right of it and above the text, where only the
  // background shows.
  EXPECT_EQ(f.RedAt(165, 520), StripGraphics::FrameRed(3));
  EXPECT_EQ(f.PixelAt(185, 520), ControlsFixture::kBackground);
}

TEST(KnobControls, ButtonRectanglesFollowTheEditorScaleAndTheTextSizeSy) {
  ControlsFixture f;
  IText style = Style(13);
  auto* b = f.Make<IParameterButtonExt>(IRECT(594, 364, 654, 386), 0, &style, 0, 8.0);
  struct Case {
    double scale;
    IRECT rect;
    int size;
  } const cases[] = {{1.5, IRECT(891, 546, 981, 579), 19},
                     {0.5, IRECT(297, 182, 327, 193), 6},
                     {1.0, IRECT(594, 364, 654, 386), 13}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scale);
    f.g->SetGUIScale(k.scale, k.scale);
    f.g->RescaleControls(872, 498, k.scale, k.scale);
    EXPECT_EQ(b->GetRECT(), k.rect);
    EXPECT_EQ(b->GetTextRECT(), k.rect);
    EXPECT_EQ(b->GetEntryRECT(), k.rect);
    EXPECT_EQ(b->GetText()->size, k.size);
  }
}

}  // namespace
