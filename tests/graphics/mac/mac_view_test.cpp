// The editor view on Linux, driven through the headless front-end: view states, the frame
// pipeline, input mapping, tooltips, the value field and popup menus.
#include <gtest/gtest.h>

#include "framework/IPopupMenu.h"
#include "graphics/mac/IGraphicsCarbon.h"
#include "tests/graphics/mac/MacFixture.h"

namespace {

DesktopKeyEvent Char(uint32_t c) { return DesktopKeyEvent{DesktopKey::kCharacter, c, {}}; }
DesktopKeyEvent Ctrl(uint32_t c) {
  DesktopKeyEvent k = Char(c);
  k.mods.control = true;
  return k;
}
DesktopKeyEvent Shifted(DesktopKey key) {
  DesktopKeyEvent k{key, 0, {}};
  k.mods.shift = true;
  return k;
}
DesktopModifiers Mods(bool shift, bool control, bool alt, bool command) {
  DesktopModifiers m;
  m.shift = shift;
  m.control = control;
  m.alt = alt;
  m.command = command;
  return m;
}

TEST(MacView, StateMachineWithAndWithoutView) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 50, 30));
  IText text;
  IRECT r(10, 10, 50, 30);
  IPopupMenu menu;
  menu.AddTextItem("A");

  // No view: not open, the default name, no menu (and the capture is gone), no text field.
  EXPECT_FALSE(f.g->IsWindowOpen());
  EXPECT_STREQ(f.g->GetWindowingAPIName(), "X11 GUI");
  IMouseMod left(true);
  f.g->OnMouseDown(20, 20, &left);
  ASSERT_EQ(f.g->GetMouseCapture(), 1);
  EXPECT_EQ(f.g->ShowPopupMenu(&menu, &r), nullptr);
  EXPECT_EQ(f.g->GetMouseCapture(), -1);
  f.g->ShowTextEntry(c, &text, &r, "1", nullptr);
  EXPECT_EQ(f.g->GetDesktopView(), nullptr);
  EXPECT_FALSE(f.g->BlitToScreen(&r));

  HeadlessView* first = f.Open();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(f.g->IsWindowOpen());
  EXPECT_STREQ(f.g->GetWindowingAPIName(), "Headless GUI");
  EXPECT_EQ(f.g->GetView(), nullptr);
  first->Tick();
  EXPECT_EQ(f.plug.timerTicks, 1);

  // Opening again replaces the view: one timer runs, the new one.
  HeadlessView* second = f.Open();
  ASSERT_NE(second, nullptr);
  second->Tick(3);
  EXPECT_EQ(f.plug.timerTicks, 4);
  f.g->CloseView();
  EXPECT_FALSE(f.g->IsWindowOpen());
  EXPECT_EQ(f.g->GetDesktopView(), nullptr);
}

TEST(MacView, TimerInvalidatesTheDirtyAreaAndPaintPresentsTheDrawBitmap) {
  MacFixture f(64, 32);
  FlagControl* a = f.Add(IRECT(4, 4, 20, 12), 0, "a");
  const int b = f.g->NControls();
  f.Add(IRECT(30, 10, 40, 30), 1, "b");
  HeadlessView* v = f.Open();
  v->PaintAll();
  v->Tick(3);  // settle the first frames
  v->ClearInvalidations();

  // A control changed inside the plug-in's timer work is redrawn in the same tick, exactly its rect.
  const int drawsOfA = a->draws;
  f.plug.onTimer = [&] { f.g->SetControlValueByIndex(b, 1.0); };
  v->Tick();
  f.plug.onTimer = nullptr;
  ASSERT_EQ(v->Invalidations().size(), 1u);
  EXPECT_EQ(a->draws, drawsOfA);  // the repaint drew only what meets the dirty area
  const DesktopRect& r = v->Invalidations()[0];
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);

  v->PaintAll();
  const LICE_IBitmap* bmp = f.g->GetDrawBitmap();
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(v->PixelAt(x, y), bmp->Row(y)[x]) << x << "," << y;
  }
  EXPECT_EQ(RasterPixelR(v->PixelAt(5, 5)), 255);  // the red control
  // Outside a repaint nothing reaches the screen.
  IRECT whole(0, 0, 64, 32);
  EXPECT_FALSE(f.g->BlitToScreen(&whole));
}

TEST(MacView, ResizeAtANewScaleResizesTheViewAlsoWhenAskedForInsideATick) {
  MacFixture f(100, 50);
  HeadlessView* v = f.Open();
  EXPECT_FALSE(f.g->Resize(150, 75, true));
  EXPECT_EQ(v->Width(), 150);
  EXPECT_EQ(v->Height(), 75);
  EXPECT_EQ(f.g->GetDrawBitmap()->Width(), 150);

  // Asked for by the plug-in's timer work: done after the tick, then the view follows.
  f.plug.onTimer = [&] { f.g->Resize(200, 100, true); };
  v->Tick();
  f.plug.onTimer = nullptr;
  EXPECT_EQ(v->Width(), 200);
  EXPECT_EQ(v->Height(), 100);
  v->PaintAll();
  EXPECT_EQ(v->Frame().size(), 200u * 100u);
}

TEST(MacView, AHostThatRebuildsTheEditorDuringAResizeGetsAFreshViewAtTheNewSize) {
  MacFixture f(100, 50);
  f.Add(IRECT(10, 10, 50, 30));
  HeadlessView* v = f.Open();
  // The host binding's answer to a resize request: close the editor and open it again.
  f.plug.onResize = [&](int, int) {
    f.g->CloseView();
    f.g->OpenView(nullptr);
  };
  f.plug.onTimer = [&] { f.g->Resize(300, 150, true); };
  v->Tick();  // the old view's own tick ends in the rebuild
  f.plug.onTimer = nullptr;
  HeadlessView* fresh = f.g->GetHeadlessView();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, v);
  EXPECT_EQ(fresh->Width(), 300);
  EXPECT_EQ(fresh->Height(), 150);
  EXPECT_TRUE(f.g->PumpViewEvents(0));  // frees the old view; the editor is still open
  fresh->PaintAll();
  EXPECT_EQ(RasterPixelR(fresh->PixelAt(20, 20)), 255);
}

TEST(MacView, KeyTable) {
  struct Case {
    DesktopKeyEvent key;
    int code;
  } cases[] = {
      {{DesktopKey::kSpace, ' ', {}}, 0}, {{DesktopKey::kUp, 0, {}}, 1},     {{DesktopKey::kDown, 0, {}}, 2},
      {{DesktopKey::kLeft, 0, {}}, 3},    {{DesktopKey::kRight, 0, {}}, 4},  {Char('0'), 5},
      {Char('9'), 14},                    {Char('a'), 15},                   {Char('A'), 15},
      {Char('z'), 40},                    {Char('Z'), 40},                   {Char('-'), -1},
      {Char(0xE9), -1},                   {{DesktopKey::kEscape, 27, {}}, -1}, {{DesktopKey::kReturn, 0, {}}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeFor(c.key), c.code) << c.key.character;
}

TEST(MacView, KeysGoToTheControlAtTheLastMousePositionOrBackToTheHost) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 50, 30));
  HeadlessView* v = f.Open();
  v->Motion(20, 20);
  EXPECT_TRUE(v->Key(Char('a')));
  EXPECT_EQ(f.log.back(), "c key 15");
  c->keyResult = false;
  EXPECT_FALSE(v->Key(Char('a')));         // the core did not handle it: the host gets it
  EXPECT_FALSE(v->KeyNamed(DesktopKey::kEscape));  // unmapped

  // While a field is open every key belongs to the field.
  IText text;
  IRECT r(10, 10, 50, 30);
  f.g->ShowTextEntry(c, &text, &r, "", nullptr);
  f.log.clear();
  EXPECT_TRUE(v->Key(Char('a')));
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(v->TextField()->Text(), "a");
}

TEST(MacView, MouseButtonsAndModifiers) {
  struct Case {
    DesktopButton button;
    DesktopModifiers mods;
    const char* flags;
  } cases[] = {
      {DesktopButton::kLeft, Mods(false, false, false, false), "L----"},
      {DesktopButton::kRight, Mods(false, false, false, false), "LR---"},
      {DesktopButton::kLeft, Mods(false, false, false, true), "LR---"},  // Command-click is a right click
      {DesktopButton::kLeft, Mods(true, false, false, false), "L-S--"},
      {DesktopButton::kLeft, Mods(false, true, false, false), "L--C-"},
      {DesktopButton::kLeft, Mods(false, false, true, false), "L---A"},
      {DesktopButton::kMiddle, Mods(true, true, true, false), "L-SCA"},
  };
  for (const Case& c : cases) {
    MacFixture f;
    f.Add(IRECT(10, 10, 50, 30));
    HeadlessView* v = f.Open();
    v->Button(true, c.button, 20, 20, c.mods, 1);
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.back(), std::string("c down ") + c.flags);
  }
}

TEST(MacView, DoubleClickArrivesAsDownUpDoubleUpOnEveryButton) {
  for (DesktopButton button : {DesktopButton::kLeft, DesktopButton::kRight}) {
    MacFixture f;
    f.Add(IRECT(10, 10, 50, 30));
    HeadlessView* v = f.Open();
    v->Button(true, button, 20, 20, {}, 1);
    v->Button(false, button, 20, 20, {}, 1);
    v->Button(true, button, 20, 20, {}, 2);
    v->Button(false, button, 20, 20, {}, 2);
    const std::string fl = button == DesktopButton::kLeft ? "L----" : "LR---";
    EXPECT_EQ(f.log, (EventLog{"c down " + fl, "c up " + fl, "c double " + fl, "c up " + fl}));
  }
}

TEST(MacView, AutomationClickGoesToTheHostOnlyOverAParameterControl) {
  MacFixture f;
  f.Add(IRECT(10, 10, 50, 30), 2, "param");
  f.Add(IRECT(60, 10, 90, 30), -1, "free");
  HeadlessView* v = f.Open();
  const DesktopModifiers ctrl = Mods(false, true, false, false);

  EXPECT_FALSE(v->Button(true, DesktopButton::kRight, 20, 20, ctrl));
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.g->TakeLastClickedParam(), 2);
  // Control-Command with the left button is the same gesture.
  EXPECT_FALSE(v->Button(true, DesktopButton::kLeft, 20, 20, Mods(false, true, false, true)));
  EXPECT_TRUE(f.log.empty());

  EXPECT_TRUE(v->Button(true, DesktopButton::kRight, 70, 20, ctrl));
  EXPECT_EQ(f.log, EventLog{"free down LR-C-"});
}

TEST(MacView, WheelVerticalOnlyAndItCancelsAnOpenField) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 50, 30));
  HeadlessView* v = f.Open();
  EXPECT_FALSE(v->Wheel(DesktopWheelAxis::kHorizontal, 1, 20, 20));
  EXPECT_TRUE(f.log.empty());
  IText text;
  IRECT r(10, 10, 50, 30);
  f.g->ShowTextEntry(c, &text, &r, "12", nullptr);
  EXPECT_TRUE(v->Wheel(DesktopWheelAxis::kVertical, -1, 20, 20));
  EXPECT_FALSE(v->TextFieldOpen());
  EXPECT_EQ(f.log, EventLog{"c wheel -1 L----"});  // no text committed
}

TEST(MacView, CoordinatesOutsideTheEditorAreHarmless) {
  MacFixture f(40, 20);
  f.Add(IRECT(0, 0, 40, 20));
  f.g->HandleFileDrop(true);
  HeadlessView* v = f.Open();
  v->Tick(2);  // the first frame drawn
  f.log.clear();
  for (int p : {-100000, -1, 40, 20, 100000}) {
    v->Button(true, DesktopButton::kLeft, p, p);
    v->Motion(p, -p, true);
    v->Button(false, DesktopButton::kLeft, p, p);
    v->Motion(p, p);
    v->Wheel(DesktopWheelAxis::kVertical, 1, p, p);
    v->FileDrop("/tmp/x.wav", p, p);
  }
  // Nothing outside the editor reached the control or took the mouse, and the editor still works.
  EXPECT_EQ(f.log, EventLog{});
  EXPECT_EQ(f.g->GetMouseCapture(), -1);
  v->Click(5, 5);
  EXPECT_EQ(f.log, (EventLog{"c down L----", "c up L----"}));
}

TEST(MacView, TooltipShowsOnThe90thTickAndHides600TicksLater) {
  MacFixture f;
  FlagControl* a = f.Add(IRECT(10, 10, 50, 30), -1, "a");
  FlagControl* b = f.Add(IRECT(60, 10, 90, 30), -1, "b");
  f.Add(IRECT(100, 10, 120, 30), -1, "none");
  a->SetTooltip("Threshold");
  b->SetTooltip("Range");
  f.g->EnableTooltips(true);
  HeadlessView* v = f.Open();

  v->Motion(20, 25);
  v->Tick(89);
  EXPECT_FALSE(v->TooltipShown());
  v->Tick();
  ASSERT_TRUE(v->TooltipShown());
  EXPECT_EQ(v->TooltipText(), "Threshold");
  EXPECT_EQ(v->TooltipX(), 20);
  EXPECT_EQ(v->TooltipY(), 25 + 23);
  v->Tick(599);
  EXPECT_TRUE(v->TooltipShown());
  v->Tick();
  EXPECT_FALSE(v->TooltipShown());

  // Another control restarts the countdown; a mouse-down hides and stops it.
  v->Motion(70, 20);
  v->Tick(90);
  ASSERT_TRUE(v->TooltipShown());
  EXPECT_EQ(v->TooltipText(), "Range");
  v->Button(true, DesktopButton::kLeft, 70, 20);
  v->Button(false, DesktopButton::kLeft, 70, 20);
  EXPECT_FALSE(v->TooltipShown());
  v->Tick(700);
  EXPECT_FALSE(v->TooltipShown());

  // Empty text starts nothing, nor does any text with tooltips off.
  v->Motion(110, 20);
  v->Tick(200);
  EXPECT_FALSE(v->TooltipShown());
  f.g->EnableTooltips(false);
  v->Motion(20, 20);
  v->Tick(200);
  EXPECT_FALSE(v->TooltipShown());
}

TEST(MacView, LeavingTheViewDropsThePendingTooltipAndTheHover) {
  MacFixture f;
  FlagControl* a = f.Add(IRECT(10, 10, 50, 30), -1, "a");
  a->SetTooltip("Threshold");
  f.g->EnableTooltips(true);
  HeadlessView* v = f.Open();
  const auto mouseLog = [&f] {
    EventLog out;
    for (const std::string& line : f.log)
      if (line.find(" draw") == std::string::npos) out.push_back(line);
    return out;
  };

  // Resting half a second, then gone: nothing shows later, and the control heard the mouse leave.
  v->Motion(20, 25);
  v->Tick(30);
  f.log.clear();
  v->PointerLeft();
  EXPECT_EQ(mouseLog(), EventLog{"a out"});
  EXPECT_EQ(f.g->GetMouseOverIdx(), -1);
  v->Tick(700);
  EXPECT_FALSE(v->TooltipShown());
  // Back on the same control the countdown starts afresh.
  v->Motion(21, 25);
  v->Tick(89);
  EXPECT_FALSE(v->TooltipShown());
  v->Tick();
  EXPECT_TRUE(v->TooltipShown());
  // A tooltip on view goes with the mouse too.
  v->PointerLeft();
  EXPECT_FALSE(v->TooltipShown());
  f.log.clear();
  v->PointerLeft();  // again: nobody is over anything
  EXPECT_EQ(mouseLog(), EventLog{});
}

TEST(MacView, TextEntryCharacterFilter) {
  // ParamKind (0 = no parameter) x character -> accepted.
  struct Case {
    int kind;
    bool hasParam;
    uint32_t ch;
    bool accepted;
  } cases[] = {
      {kTypeDouble, true, '7', true},  {kTypeDouble, true, '+', true},  {kTypeDouble, true, '-', true},
      {kTypeDouble, true, '.', true},  {kTypeDouble, true, ',', true}, {kTypeDouble, true, 'k', true},
      {kTypeDouble, true, 'K', true}, {kTypeDouble, true, 'a', false}, {kTypeDouble, true, '\t', false},
      {kTypeInt, true, '3', true},     {kTypeInt, true, '-', true},     {kTypeInt, true, '.', false},
      {kTypeInt, true, 'k', false},    {kTypeEnum, true, '+', true},    {kTypeBool, true, '1', true},
      {kTypeBool, true, 'a', false},   {kTypeNone, true, '1', false},   {kTypeNone, false, 'k', true},
      {kTypeNone, false, ',', true},   {kTypeNone, false, 0xE9, true},  {kTypeInt, true, ',', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextEntryAccepts(c.kind, c.hasParam, c.ch), c.accepted) << c.kind << " " << c.ch;
  }
}

// The maximum length (7) counts the text as the typed character leaves it: a selection is replaced,
// so a value shown selected in full is typed over, while a full field takes nothing at its caret.
TEST(MacView, TheLengthLimitCountsTheTextAfterTheKeystroke) {
  struct Case {
    const char* initial;
    int shiftLefts;  // -1: everything stays selected; otherwise End, then Shift+Left this often
    const char* typed;
    const char* expected;
  } cases[] = {
      {"1000.000", -1, "440", "440"},     // a value of 1 kHz, typed over
      {"1234567", -1, "8", "8"},
      {"1234567", 0, "8", "1234567"},     // full, nothing selected: refused
      {"1234567", 2, "890", "1234589"},  // two replaced, the third refused
      {"123456", 0, "78", "1234567"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.initial + std::string(" ") + k.typed);
    MacFixture f;
    FlagControl* c = f.Add(IRECT(10, 10, 80, 30), 0);
    HeadlessView* v = f.Open();
    IText text;
    IRECT r(10, 10, 80, 30);
    f.g->ShowTextEntry(c, &text, &r, k.initial, f.plug.GetParam(0));
    if (k.shiftLefts >= 0) v->KeyNamed(DesktopKey::kEnd);
    for (int i = 0; i < k.shiftLefts; ++i) v->Key(Shifted(DesktopKey::kLeft));
    v->TypeText(k.typed);
    EXPECT_EQ(v->TextField()->Text(), k.expected);
  }
}

TEST(MacView, BackspaceEmptiesASelectedFieldAndTheFilterHolds) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 80, 30), 0);
  HeadlessView* v = f.Open();
  IText text;
  IRECT r(10, 10, 80, 30);
  f.g->ShowTextEntry(c, &text, &r, "1234567", f.plug.GetParam(0));
  ASSERT_EQ(v->TextField()->SelectionLength(), 7u);
  v->KeyNamed(DesktopKey::kBackspace);
  EXPECT_EQ(v->TextField()->Text(), "");
  v->TypeText("12a,h5");
  EXPECT_EQ(v->TextField()->Text(), "12,5");  // the comma stays: whether it is a point is the locale's say
}

TEST(MacView, TheValueFieldTradesTextThroughTheSelectionsAndFiltersWhatIsPasted) {
  using Sel = DesktopSelection;
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 80, 30), 0);  // a double parameter, 0 to 100
  HeadlessView* v = f.Open();
  IText text;
  IRECT r(10, 10, 80, 30);
  f.g->ShowTextEntry(c, &text, &r, "25.0", f.plug.GetParam(0));
  const DesktopTextField* field = v->TextField();

  // Copy puts the selection on the clipboard; the field's own initial selection is not offered as
  // the primary selection, one the user makes is.
  v->Key(Ctrl('c'));
  EXPECT_EQ(v->SelectionText(Sel::kClipboard), "25.0");
  EXPECT_EQ(v->SelectionText(Sel::kPrimary), "");
  v->KeyNamed(DesktopKey::kEnd);
  v->Key(Shifted(DesktopKey::kLeft));
  v->Key(Shifted(DesktopKey::kLeft));
  EXPECT_EQ(v->SelectionText(Sel::kPrimary), ".0");
  v->Key(Ctrl('x'));
  EXPECT_EQ(v->SelectionText(Sel::kClipboard), ".0");
  EXPECT_EQ(field->Text(), "25");

  // Pasted text meets the filter and the length limit as typed text does: letters go, only the
  // first line counts, and the field holds seven characters.
  v->SetSelectionText(Sel::kClipboard, "1a2.5h\n99");
  v->Key(Ctrl('v'));
  EXPECT_EQ(field->Text(), "2512.5");
  v->SetSelectionText(Sel::kClipboard, "987");
  v->Key(Ctrl('v'));
  EXPECT_EQ(field->Text(), "2512.59");
  // Home and End move in a value field too.
  v->KeyNamed(DesktopKey::kHome);
  v->KeyNamed(DesktopKey::kDelete);
  v->TypeText("-");
  EXPECT_EQ(field->Text(), "-512.59");
  v->Key(Ctrl('a'));
  EXPECT_EQ(v->SelectionText(Sel::kPrimary), "-512.59");

  // The mouse: the text "12" (6 pixels a character here) is centred from x = 39. A press places
  // the caret, a drag selects, the release offers the selection; the middle button pastes the
  // primary selection where it clicks.
  f.g->EndUserInput();
  f.g->ShowTextEntry(c, &text, &r, "12", f.plug.GetParam(0));
  field = v->TextField();
  EXPECT_TRUE(v->Button(true, DesktopButton::kLeft, 11, 20));
  EXPECT_EQ(field->SelectionLength(), 0u);
  EXPECT_EQ(field->Caret(), 0u);
  v->Motion(46, 20, true);
  v->Button(false, DesktopButton::kLeft, 46, 20);
  EXPECT_EQ(v->SelectionText(Sel::kPrimary), "1");
  v->SetSelectionText(Sel::kPrimary, "34x");
  v->Button(true, DesktopButton::kMiddle, 79, 20);
  v->Button(false, DesktopButton::kMiddle, 79, 20);
  EXPECT_EQ(field->Text(), "1234");
  v->KeyNamed(DesktopKey::kReturn);
  EXPECT_DOUBLE_EQ(f.plug.GetParam(0)->Value(), 100.0);  // 1234, clamped to the range
}

TEST(MacView, ControlLettersInAFreeTextFieldAreCommandsNotText) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 190, 30));
  HeadlessView* v = f.Open();
  IText text;
  IRECT r(10, 10, 190, 30);
  f.g->ShowTextEntry(c, &text, &r, "", nullptr);
  v->SetSelectionText(DesktopSelection::kClipboard, "Tape 2");
  v->Key(Ctrl('v'));
  v->Key(Ctrl('b'));
  v->Key(Ctrl('V'));                             // with Shift as well
  EXPECT_EQ(v->TextField()->Text(), "Tape 2T");  // the second paste stops at the length limit
  v->KeyNamed(DesktopKey::kReturn);
  EXPECT_EQ(f.log.back(), "c text Tape 2T");
}

TEST(MacView, TextEntryCommitAndCancelPaths) {
  enum class End { kReturn, kEnter, kClickOutside, kWheel, kFocusLost, kEndUserInput };
  struct Case {
    End end;
    bool commits;
  } cases[] = {{End::kReturn, true},  {End::kEnter, true},     {End::kClickOutside, true},
               {End::kWheel, false},  {End::kFocusLost, false}, {End::kEndUserInput, false}};
  for (const Case& c : cases) {
    for (bool withParam : {true, false}) {
      MacFixture f;
      FlagControl* ctl = f.Add(IRECT(10, 10, 80, 30), withParam ? 0 : -1, "field");
      f.Add(IRECT(100, 10, 150, 30), -1, "other");
      HeadlessView* v = f.Open();
      IText text;
      IRECT r(10, 10, 80, 30);
      f.g->ShowTextEntry(ctl, &text, &r, "25.0", withParam ? f.plug.GetParam(0) : nullptr);
      v->TypeText("60");
      // A click inside the field stays in the field.
      EXPECT_TRUE(v->Button(true, DesktopButton::kLeft, 20, 20));
      EXPECT_TRUE(v->TextFieldOpen());
      f.log.clear();
      switch (c.end) {
        case End::kReturn: v->KeyNamed(DesktopKey::kReturn); break;
        case End::kEnter: v->KeyNamed(DesktopKey::kEnter); break;
        case End::kClickOutside: v->Button(true, DesktopButton::kLeft, 120, 20); break;
        case End::kWheel: v->Wheel(DesktopWheelAxis::kVertical, 1, 120, 20); break;
        case End::kFocusLost: v->FocusLost(); break;
        case End::kEndUserInput: f.g->EndUserInput(); break;
      }
      EXPECT_FALSE(v->TextFieldOpen());
      const double value = f.plug.GetParam(0)->Value();
      if (withParam) {
        EXPECT_DOUBLE_EQ(value, c.commits ? 60.0 : 25.0);
      } else {
        const bool committed = !f.log.empty() && f.log.front() == "field text 60";
        EXPECT_EQ(committed, c.commits);
      }
      if (c.end == End::kClickOutside) {
        EXPECT_EQ(f.log.back(), "other down L----");
      }
    }
  }
}

TEST(MacView, ReentrantEndOfInputFromTheCommitCommitsOnce) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 80, 30));
  HeadlessView* v = f.Open();
  int commits = 0;
  c->onText = [&](const char*) {
    ++commits;
    f.g->EndUserInput();
    f.g->EndUserInput();
  };
  IText text;
  IRECT r(10, 10, 80, 30);
  f.g->ShowTextEntry(c, &text, &r, "x", nullptr);
  v->KeyNamed(DesktopKey::kReturn);
  EXPECT_EQ(commits, 1);
  EXPECT_FALSE(v->TextFieldOpen());
}

TEST(MacView, LongTextIsCommittedWhole) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 80, 30));
  c->SetTextEntryLength(4000);
  HeadlessView* v = f.Open();
  IText text;
  IRECT r(10, 10, 80, 30);
  f.g->ShowTextEntry(c, &text, &r, "", nullptr);
  const std::string longText(1500, 'x');
  v->TypeText(longText + "\xC3\xA9");
  v->KeyNamed(DesktopKey::kReturn);
  EXPECT_EQ(f.log.back(), "c text " + longText + "\xC3\xA9");
}

TEST(MacView, PopupNumberingCountsSeparators) {
  struct Case {
    int mode;
    const char* first;
    const char* third;
  } cases[] = {{0, "A", "B"}, {1, "1: A", "3: B"}, {2, "01: A", "03: B"}, {3, "001: A", "003: B"}};
  for (const Case& c : cases) {
    MacFixture f;
    HeadlessView* v = f.Open();
    IPopupMenu menu;
    menu.AddTextItem("A");
    menu.InsertSeparator();
    menu.AddTextItem("B");
    menu.SetNumberingMode(c.mode);
    IRECT r(10, 20, 60, 40);
    EXPECT_EQ(f.g->ShowPopupMenu(&menu, &r), nullptr);  // nothing scripted: no choice
    ASSERT_EQ(v->ShownMenus().size(), 1u);
    const DesktopMenu& shown = v->ShownMenus()[0].menu;
    ASSERT_EQ(shown.items.size(), 3u);
    EXPECT_EQ(shown.items[0].label, c.first);
    EXPECT_TRUE(shown.items[1].IsSeparator());
    EXPECT_EQ(shown.items[2].label, c.third);
    EXPECT_EQ(v->ShownMenus()[0].x, 10);
    EXPECT_EQ(v->ShownMenus()[0].y, 45);  // 5 pixels below the control
  }
}

TEST(MacView, PopupFlagsAndSubmenuChoice) {
  MacFixture f;
  HeadlessView* v = f.Open();
  IPopupMenu sub;
  sub.AddTextItem("S0");
  sub.AddTextItem("S1", -1, IPopupMenuItem::kChecked);
  IPopupMenu menu;
  menu.AddTextItem("Off", -1, IPopupMenuItem::kDisabled);
  menu.AddTextItem("Head", -1, IPopupMenuItem::kTitle);
  menu.AddTextItem("On", -1, IPopupMenuItem::kChecked);
  menu.AddSubmenuItem("More", &sub);
  IPopupMenuItem* both = menu.AddSubmenuItem("Both", &sub);
  both->SetFlags(IPopupMenuItem::kSeparator);  // separator and submenu: a separator
  menu.SetChosenItemIdx(-1);
  IRECT r(0, 0, 10, 10);

  v->ScriptPopupChoice({3, 1});
  IPopupMenu* result = f.g->ShowPopupMenu(&menu, &r);
  EXPECT_EQ(result, &sub);
  EXPECT_EQ(sub.GetChosenItemIdx(), 1);
  EXPECT_EQ(menu.GetChosenItemIdx(), -1);

  const DesktopMenu& shown = v->ShownMenus()[0].menu;
  EXPECT_EQ(shown.items[0].flags, kDesktopMenuDisabled);
  EXPECT_EQ(shown.items[1].flags, kDesktopMenuTitle);
  EXPECT_EQ(shown.items[2].flags, kDesktopMenuChecked);
  EXPECT_TRUE(shown.items[3].hasSubmenu);
  EXPECT_EQ(shown.items[3].submenu[1].flags, kDesktopMenuChecked);
  EXPECT_TRUE(shown.items[4].IsSeparator());
  EXPECT_FALSE(shown.items[4].hasSubmenu);

  // A top-level choice; disabled and title items cannot be the answer.
  v->ScriptPopupChoice({2});
  EXPECT_EQ(f.g->ShowPopupMenu(&menu, &r), &menu);
  EXPECT_EQ(menu.GetChosenItemIdx(), 2);
  menu.SetChosenItemIdx(-1);
  v->ScriptPopupChoice({0});
  EXPECT_EQ(f.g->ShowPopupMenu(&menu, &r), nullptr);
  EXPECT_EQ(menu.GetChosenItemIdx(), -1);

  // An empty model shows nothing.
  IPopupMenu empty;
  const size_t shownBefore = v->ShownMenus().size();
  EXPECT_EQ(f.g->ShowPopupMenu(&empty, &r), nullptr);
  EXPECT_EQ(v->ShownMenus().size(), shownBefore);
}

TEST(MacView, FileDropReachesTheControlOnlyWithTheDropFlag) {
  MacFixture f;
  FlagControl* c = f.Add(IRECT(10, 10, 50, 30));
  HeadlessView* v = f.Open();
  v->FileDrop("/music/a b.wav", 20, 20);
  EXPECT_EQ(c->dropped, "");
  f.g->HandleFileDrop(true);
  v->FileDrop("", 20, 20);
  v->FileDrop(nullptr, 20, 20);
  EXPECT_EQ(c->dropped, "");
  v->FileDrop("/music/a b.wav", 20, 20);
  EXPECT_EQ(c->dropped, "/music/a b.wav");
}

TEST(MacView, FrameRateChangeRestartsTheTimer) {
  MacFixture f;
  HeadlessView* v = f.Open();
  f.g->SetFrameRate(30);
  EXPECT_EQ(f.g->FrameRate(), 30);
  EXPECT_EQ(v->TimerRate(), 30);
  f.g->SetFrameRate(30);
  EXPECT_EQ(v->TimerRate(), 30);
  // The tooltip countdown follows the core's rate.
  FlagControl* c = f.Add(IRECT(10, 10, 50, 30));
  c->SetTooltip("t");
  f.g->EnableTooltips(true);
  v->Motion(20, 20);
  v->Tick(44);
  EXPECT_FALSE(v->TooltipShown());
  v->Tick();
  EXPECT_TRUE(v->TooltipShown());
}

TEST(MacView, CursorShapesGoToTheView) {
  MacFixture f;
  HeadlessView* v = f.Open();
  f.g->SetCursorShape(1);
  EXPECT_EQ(v->Cursor(), DesktopCursor::kDiagonalResize);
  f.g->SetCursorShape(7);
  EXPECT_EQ(v->Cursor(), DesktopCursor::kDiagonalResize);
  f.g->SetCursorShape(0);
  EXPECT_EQ(v->Cursor(), DesktopCursor::kArrow);
}

TEST(MacView, HideAndRestoreCursor) {
  struct Case {
    bool hideFails, showFails;
    bool hiddenAfterHide, hiddenAfterRestore;
    std::vector<std::string> transcript;
  } cases[] = {
      {false, false, true, false, {"hide cursor", "move cursor 300 200", "show cursor"}},
      {true, false, false, false, {"hide cursor failed"}},
      {false, true, true, true, {"hide cursor", "move cursor 300 200", "show cursor failed"}},
  };
  for (const Case& c : cases) {
    MacFixture f;
    f.services->SetCursorFailures(c.hideFails, c.showFails);
    f.services->SetPointer(300, 200);
    f.g->HideCursor();
    f.services->SetPointer(10, 10);  // the pointer moves while hidden
    f.g->HideCursor();               // already hidden: remembers nothing new
    EXPECT_EQ(f.g->IsCursorHidden(), c.hiddenAfterHide);
    f.g->RestoreCursor();
    EXPECT_EQ(f.g->IsCursorHidden(), c.hiddenAfterRestore);
    std::vector<std::string> t = f.services->Transcript();
    if (c.hideFails) t.resize(1);  // the second hide tries again
    EXPECT_EQ(t, c.transcript);
  }
}

TEST(MacView, ClosingTheViewFromItsOwnTimerIsSafe) {
  MacFixture f;
  f.Add(IRECT(10, 10, 50, 30));
  HeadlessView* v = f.Open();
  f.plug.onTimer = [&] { f.g->CloseView(); };
  v->Tick(3);  // only the first tick reaches the plug-in
  EXPECT_EQ(f.plug.timerTicks, 1);
  EXPECT_FALSE(f.g->IsWindowOpen());
  f.plug.onTimer = nullptr;
  ASSERT_NE(f.Open(), nullptr);  // frees the closed view
}

}  // namespace
