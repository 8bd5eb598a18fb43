// Text controls, the popup menu over an enumerated parameter, and the hidden parameter control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "graphics/controls/IHiddenParameterControl.h"
#include "graphics/controls/IMyPopupMenu.h"
#include "graphics/controls/ITextControls.h"

namespace {

// ---- text ----

TEST(TextControls, TextSizeFollowsSy) {
  // Exercises text controls, the popup menu bound to an enumerated parameter, and the hidden
  // parameter control, all through ControlsFixture. The fixture builds the controls, routes mouse,
  // wheel and key events through f.g, draws into a raster and keeps records of what reached the
  // plug-in, which ForgetRecords clears between steps. Tests check pixels, parameter values, the
  // menus and text entries f.g was asked to show, and those records. MenuFixture sets parameter 1
  // and pushes it to the controls before clearing the records, so each menu test starts from a
  // known checked item with nothing sent.
  ControlsFixture f;
  IText style(12, ColorBlack);
  auto* t = f.Make<ITextControlExt>(IRECT(10, 10, 60, 30), &style, "label");
  const struct {
    double sy;
    int size;
  } cases[] = {{1.5, 18}, {0.5, 6}, {1.0, 12}, {2.75, 33}};
  for (const auto& k : cases) {
    f.g->RescaleControls(872, 498, 1.0, k.sy);
    EXPECT_EQ(t->GetText()->size, k.size) << k.sy;
    EXPECT_EQ(t->GetText()->cachedFont, nullptr);
  }
  // 10 and 30 times 2.75 are 27.5 and 82.5, which come out as 27 and 82. x is unchanged because sx
  // is 1.0.
  EXPECT_EQ(t->GetRECT(), IRECT(10, 27, 60, 82));  // the last rescale: y and h by 2.75
}

TEST(TextControls, EmptyAndNullTextsDrawNothing) {
  ControlsFixture f(80, 40);
  auto* none = f.Make<ITextControlExt>(IRECT(0, 0, 80, 20), nullptr, nullptr);
  auto* click = f.Make<ITextControlClick>(IRECT(0, 20, 80, 40), nullptr, "", 156);
  f.DrawAll();
  // The whole snapshot must equal the background, so a null style with null text and an empty
  // string both paint nothing, yet Draw still reports true.
  EXPECT_TRUE(Snapshot(f) == std::vector<RasterPixel>(80 * 40, ControlsFixture::kBackground));
  EXPECT_TRUE(none->Draw(f.g));
  EXPECT_TRUE(click->Draw(f.g));
  EXPECT_STREQ(none->GetTextString(), "");
  // With a null style pointer the control falls back to the default style, whose size is 12.
  EXPECT_EQ(none->GetText()->size, 12);  // the default style
}

TEST(TextControls, DrawsItsTextAndAVeryLongOneSafely) {
  ControlsFixture f(120, 40);
  IText style(14, ColorBlack);
  const IRECT r(5, 5, 115, 35);
  auto* t = f.Make<ITextControlExt>(r, &style, "-12.5");
  ExpectDrawsText(f, "-12.5", style, r);
  // Only the return of Draw is checked for the 20000-character text; no pixels are compared.
  const std::string longText(20000, 'W');
  t->SetText(longText.c_str());
  EXPECT_TRUE(t->Draw(f.g));
}

TEST(TextControls, GrayedLabelDrawsUnchangedAndClickTextAtHalfAlpha) {
  IText style(14, ColorBlack);
  const IRECT r(5, 5, 115, 35);
  {
    ControlsFixture f(120, 40);
    auto* t = f.Make<ITextControlExt>(r, &style, "Peak");
    t->SetGrayed(true);
    ExpectDrawsText(f, "Peak", style, r);
    // A grayed label draws unchanged but is no longer found under the mouse.
    EXPECT_EQ(f.g->GetMouseControlIdx(10, 10), -1);
  }
  {
    ControlsFixture f(120, 40);
    auto* t = f.Make<ITextControlClick>(r, &style, "Peak", 156);
    t->SetGrayed(true);
    IText half = style;
    // Half alpha here is 127 out of 255.
    half.color.A = 127;
    ExpectDrawsText(f, "Peak", half, r);
    t->SetGrayed(false);
    ExpectDrawsText(f, "Peak", style, r);
  }
}

TEST(TextControls, SetTextRedrawsOnlyOnChange) {
  ControlsFixture f;
  auto* t = f.Make<ITextControlExt>(IRECT(0, 0, 50, 20), nullptr, "-inf");
  f.DrawAll();
  f.DrawAll();
  // The two draws must leave the control clean, so the dirty checks that follow start from a known
  // state.
  ASSERT_FALSE(t->IsDirty());
  // Setting the same text again must not mark the control dirty.
  t->SetText("-inf");
  EXPECT_FALSE(t->IsDirty());
  t->SetText("-3.2");
  EXPECT_TRUE(t->IsDirty());
  EXPECT_STREQ(t->GetTextString(), "-3.2");
  f.DrawAll();
  // Null text reads back as the empty string.
  t->SetText(nullptr);
  EXPECT_STREQ(t->GetTextString(), "");
  EXPECT_TRUE(f.plug.records.empty());  // a readout sends nothing
}

TEST(TextControls, ClickTextSendsOnAnyButtonOnce) {
  // These six modifier sets, from IMouseMod(true) down to none, must each send exactly one record
  // for id 156 and none for id -1, without opening a menu or a text entry.
  const IMouseMod mods[] = {IMouseMod(true),
                            IMouseMod(false, true),
                            IMouseMod(true, false, true),
                            IMouseMod(true, false, false, true),
                            IMouseMod(false, true, false, false, true),
                            IMouseMod()};
  for (int id : {156, -1}) {
    ControlsFixture f;
    f.Make<ITextControlClick>(IRECT(0, 0, 50, 20), nullptr, "-inf", id);
    for (IMouseMod mod : mods) {
      f.ForgetRecords();
      f.g->OnMouseDown(5, 5, &mod);
      f.g->OnMouseUp(5, 5, &mod);
      EXPECT_EQ(f.Handled(), id < 0 ? std::vector<int>{} : std::vector<int>{id});
      EXPECT_TRUE(f.g->textEntries.empty());
      EXPECT_TRUE(f.g->menus.empty());
    }
  }
}

// ---- popup menu ----

struct MenuFixture : ControlsFixture {
  IBitmap strip;
  IMyPopupMenu* menu = nullptr;
  explicit MenuFixture(double plain = 2.0, int paramIdx = 1, bool leftButtonOnly = false) {
    strip = Strip(130, 10, 50, 5);
    plug.GetParam(1)->SetValue(plain);
    menu = Make<IMyPopupMenu>(20, 20, paramIdx, &strip, true, false, leftButtonOnly);
    g->ApplyParamValueToControls(1, plain, false);  // as the plug-in pushes its values after the layout
    // Clearing here means each test counts only the sends its own gestures cause.
    ForgetRecords();
  }
  void Click(IMouseMod mod = IMouseMod(true)) {
    g->OnMouseDown(25, 25, &mod);
    g->OnMouseUp(25, 25, &mod);
  }
};

TEST(PopupMenu, ShowsTheValueTextsWithTheCurrentOneChecked) {
  MenuFixture f;
  EXPECT_EQ(f.menu->GetItemCount(), 5);
  EXPECT_EQ(f.menu->GetMenu().GetNumberingMode(), 0);
  EXPECT_EQ(f.menu->GetMenu().GetChosenItemIdx(), -1);
  f.Click();
  ASSERT_EQ(f.g->menus.size(), 1u);
  EXPECT_EQ(f.g->menus[0].items, (std::vector<std::string>{"Peak", "RMS", "EBU M", "EBU S", "VU"}));
  // Plain 2.0 checks the third of the five items, index 2.
  EXPECT_EQ(f.g->menus[0].checked, (std::vector<bool>{false, false, true, false, false}));
  EXPECT_EQ(f.g->menus[0].area, IRECT(20, 20, 30, 30));
}

TEST(PopupMenu, ChoiceAndNoChoiceSendOnceUnderTheGestureMark) {
  struct Case {
    const char* name;
    int choice;
    double value;
    // The value is the chosen index divided by count - 1: 4/4 = 1.0 and 0/4 = 0. With -1 or the
    // missing index 7 it stays 0.5 with item 2 checked, yet one record is still sent. The
    // parameter's plain value is 4 times this, e.g. 0.5 gives 2.0.
    int checked;
  } const cases[] = {{"the fifth", 4, 1.0, 4},
                     {"the first", 0, 0.0, 0},
                     {"no choice", -1, 0.5, 2},
                     {"an item the menu does not have", 7, 0.5, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MenuFixture f;
    f.g->popupChoice = k.choice;
    std::vector<bool> markSeen;
    IMouseMod modSeen;
    // Records whether the mouse-down mark was set at the moment the plug-in heard the change.
    f.plug.onParamChange = [&](int) {
      markSeen.push_back(f.g->IsMouseDown());
      modSeen = f.g->GetLastMouseMod();
    };
    bool markWhileOpen = true, openWhileShown = false;
    f.g->whileMenuShown = [&] {
      markWhileOpen = f.g->IsMouseDown();
      openWhileShown = f.menu->IsMenuOpen();
    };
    // A right-click: the push still reads as a left-button gesture, since the menu swallowed the
    // mouse-up of the click that opened it.
    IMouseMod right(false, true);
    f.g->OnMouseDown(25, 25, &right);
    // The menu releases the capture during the mouse-down itself.
    EXPECT_EQ(f.g->GetMouseCapture(), -1);  // released by the menu
    EXPECT_FALSE(f.g->IsMouseDown());
    f.g->OnMouseUp(25, 25, &right);
    EXPECT_FALSE(markWhileOpen);
    EXPECT_TRUE(openWhileShown);
    EXPECT_DOUBLE_EQ(f.menu->GetValue(), k.value);
    EXPECT_EQ(f.Handled(), std::vector<int>{1});
    EXPECT_EQ(markSeen, std::vector<bool>{true});
    EXPECT_TRUE(modSeen.L);
    EXPECT_TRUE(f.menu->GetMenu().IsChecked(k.checked));
    EXPECT_DOUBLE_EQ(f.plug.GetParam(1)->Value(), 4.0 * k.value);
    EXPECT_FALSE(f.menu->IsMenuOpen());
  }
}

TEST(PopupMenu, CheckMarkFollowsAHostChangeAndRightClickOpensToo) {
  MenuFixture f;
  f.plug.GetParam(1)->SetValue(1.0);
  f.g->ApplyParamValueToControls(1, 1.0, false);
  // A right click opens the menu too, and plain 1.0 now checks index 1.
  f.Click(IMouseMod(false, true));
  ASSERT_EQ(f.g->menus.size(), 1u);
  EXPECT_EQ(f.g->menus[0].checked, (std::vector<bool>{false, true, false, false, false}));
  EXPECT_TRUE(f.g->textEntries.empty());
}

TEST(PopupMenu, LeftButtonOnlyIgnoresOtherButtonsButStillSends) {
  MenuFixture f(2.0, 1, true);
  // With leftButtonOnly a right click opens no menu but still sends the current value once.
  f.Click(IMouseMod(false, true));
  EXPECT_TRUE(f.g->menus.empty());
  EXPECT_EQ(f.Handled(), std::vector<int>{1});
  EXPECT_FALSE(f.g->IsMouseDown());
  f.Click(IMouseMod(true));
  EXPECT_EQ(f.g->menus.size(), 1u);
}

TEST(PopupMenu, WheelMovesTheChoice) {
  const struct {
    int delta;
    double value;
  } cases[] = {{1, 0.25}, {-1, 0.75}, {-10, 1.0}, {10, 0.0}, {0, 0.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.delta);
    MenuFixture f;
    IMouseMod none;
    f.g->OnMouseWheel(25, 25, &none, k.delta);
    EXPECT_DOUBLE_EQ(f.menu->GetValue(), k.value);
    EXPECT_EQ(f.Handled(), std::vector<int>{1});
    EXPECT_DOUBLE_EQ(f.plug.GetParam(1)->Value(), 4.0 * k.value);
  }
}

TEST(PopupMenu, FewerThanTwoValuesOrNoParameterChangeNothing) {
  {
    // One value text: i / (count - 1) would divide by zero.
    MenuFixture f(0.0, 4);
    // Parameter 4 has one value text, so the menu still opens but the value stays 0.0, and the
    // wheel sends nothing.
    f.menu->ApplyParamValue(0.0);
    f.g->popupChoice = 0;
    f.Click();
    EXPECT_EQ(f.g->menus.size(), 1u);
    EXPECT_DOUBLE_EQ(f.menu->GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(f.plug.GetParam(4)->Value(), 0.0);
    f.ForgetRecords();
    IMouseMod none;
    f.g->OnMouseWheel(25, 25, &none, -1);
    EXPECT_DOUBLE_EQ(f.menu->GetValue(), 0.0);
    EXPECT_TRUE(f.plug.records.empty());
  }
  {
    // Index -1 gives no items, so neither a click nor the wheel opens a menu or sends anything.
    MenuFixture f(2.0, -1);
    EXPECT_EQ(f.menu->GetItemCount(), 0);
    EXPECT_EQ(f.menu->GetMenu().GetNItems(), 0);
    f.Click();
    IMouseMod none;
    f.g->OnMouseWheel(25, 25, &none, 1);
    EXPECT_TRUE(f.g->menus.empty());
    EXPECT_TRUE(f.Handled().empty());
  }
}

TEST(PopupMenu, DrawsTheFrameOfItsValueOrTheOpenFrame) {
  ControlsFixture f;
  IBitmap strip = f.Strip(130, 10, 50, 5);
  auto* byValue = f.Make<IMyPopupMenu>(20, 20, 1, &strip);
  auto* openFrame = f.Make<IMyPopupMenu>(40, 20, 1, &strip, true, true);
  auto* hidden = f.Make<IMyPopupMenu>(60, 20, 1, &strip, false);
  f.plug.GetParam(1)->SetValue(3.0);
  f.g->ApplyParamValueToControls(1, 3.0, false);
  f.DrawAll();
  // Each control's frame is checked at its own position: the first draws the frame for plain 3.0,
  // the one built with the sixth argument true draws FrameRed(1) despite that value, and the one
  // built with false paints nothing while Draw still returns true.
  EXPECT_EQ(f.RedAt(25, 25), StripGraphics::FrameRed(4));
  EXPECT_EQ(f.RedAt(45, 25), StripGraphics::FrameRed(1));
  EXPECT_EQ(f.PixelAt(65, 25), ControlsFixture::kBackground);
  EXPECT_TRUE(hidden->Draw(f.g));
  // The space key is not handled by the menu.
  EXPECT_FALSE(byValue->OnKeyDown(25, 25, KEY_SPACE));
  (void)openFrame;
}

TEST(PopupMenu, DoubleClickGoesBackToTheDefault) {
  MenuFixture f(3.0);
  IMouseMod left(true);
  // A double click resets the value to 0.0 and sends it once.
  f.g->OnMouseDoubleClick(25, 25, &left);
  EXPECT_DOUBLE_EQ(f.menu->GetValue(), 0.0);
  EXPECT_EQ(f.Handled(), std::vector<int>{1});
}

// ---- hidden parameter control ----

TEST(HiddenParameterControl, CarriesUserAndHostValuesWithoutBeingSeen) {
  ControlsFixture f(50, 50);
  int idx = -1;
  // Add hands back the control and writes its index into idx.
  auto* h = f.Add(std::make_unique<IHiddenParameterControl>(&f.plug, 3), &idx);
  EXPECT_TRUE(h->IsHidden());
  EXPECT_EQ(h->GetRECT(), IRECT(0, 0, 1, 1));
  f.ForgetRecords();

  // A user edit through the editor reaches the plug-in and the host.
  f.g->ApplyUserValueToControls(3, 0.75, true);
  // The user edit is reported once to the host as 0.75 and handled once by the plug-in.
  EXPECT_EQ(f.Reported(), std::vector<double>{0.75});
  EXPECT_EQ(f.Handled(), std::vector<int>{3});
  EXPECT_DOUBLE_EQ(f.plug.GetParam(3)->Value(), 0.75);

  // A host change reaches the control and is not sent back.
  f.ForgetRecords();
  f.g->ApplyParamValueToControls(3, 0.25, true);
  EXPECT_DOUBLE_EQ(h->GetValue(), 0.25);
  // A host change updates the control without producing any record.
  EXPECT_TRUE(f.plug.records.empty());

  // Never hit, never part of the dirty area, never drawn.
  IMouseMod left(true);
  f.g->OnMouseDown(0, 0, &left);
  f.g->OnMouseDoubleClick(0, 0, &left);
  // Even at its own 1x1 rectangle, the mouse lookup finds no control.
  EXPECT_EQ(f.g->GetMouseControlIdx(0, 0), -1);
  EXPECT_TRUE(f.plug.records.empty());
  IRECT area;
  EXPECT_FALSE(f.g->IsDirty(&area));
  f.DrawAll();
  EXPECT_EQ(f.PixelAt(0, 0), ControlsFixture::kBackground);
}

}  // namespace
