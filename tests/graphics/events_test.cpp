// Event dispatch: hit order, capture, the host's edit gestures around a drag, the mouse-down mark
// and the last modifiers, mouse-over, wheel, keys, drops and the automation click.
#include <gtest/gtest.h>

#include "CoreFixture.h"

namespace {

// Background panel (0), a parameter control (1, parameter 0) and a plain control (2) that
// overlaps the right half of control 1.
struct EventFixture : EditorFixture {
  // Control 1 is bound to parameter 0, and its events appear in the log under the name "param".
  RecordingControl* param = nullptr;
  RecordingControl* plain = nullptr;
  EventFixture() {
    IColor black = ColorBlack;
    g->AddBackgroundPanel(&black);
    param = Add(IRECT(10, 10, 50, 50), 0, "param");
    // A parameter index of -1 leaves this control without a parameter; it covers x 30..50 of
    // control 1, so hits there are settled by list order.
    plain = Add(IRECT(30, 10, 70, 50), -1, "plain");
    Settle();
  }
};

TEST(Events, HitOrderTable) {
  struct Case {
    const char* name;
    void (*prepare)(EventFixture&);
    int x, y;
    int expected;
  };
  // Expected values are control indices: 0 is the background panel and -1 means no control, the
  // background included, covers the point.
  const Case cases[] = {
      {"overlap goes to the later control", [](EventFixture&) {}, 40, 20, 2},
      {"later one grayed", [](EventFixture& f) { f.plain->SetGrayed(true); }, 40, 20, 1},
      {"later one hidden", [](EventFixture& f) { f.plain->Hide(true); }, 40, 20, 1},
      {"later one dimmed still hit", [](EventFixture& f) { f.plain->SetDimmed(true); }, 40, 20, 2},
      {"only the earlier", [](EventFixture&) {}, 15, 20, 1},
      {"right edge is outside", [](EventFixture&) {}, 70, 20, 0},
      {"background", [](EventFixture&) {}, 100, 80, 0},
      {"outside the editor", [](EventFixture&) {}, 500, 500, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case builds a fresh fixture so one case's prepare step cannot carry over into the next.
    EventFixture f;
    k.prepare(f);
    EXPECT_EQ(f.g->GetMouseControlIdx(k.x, k.y), k.expected);
  }
}

TEST(Events, DragOnAParameterControlIsBracketedByTheHostGesture) {
  EventFixture f;
  IMouseMod m(true);
  f.g->OnMouseDown(15, 20, &m);
  // The capture holds index 1, the control hit at mouse-down.
  EXPECT_EQ(f.g->GetMouseCapture(), 1);
  f.g->OnMouseDrag(15, 20, &m);  // same position: nothing
  // First drag delta: (18 - 15, 25 - 20) = (3, 5).
  f.g->OnMouseDrag(18, 25, &m);  // first drag: distance from the mouse-down point
  EXPECT_EQ(f.param->lastDX, 3);
  EXPECT_EQ(f.param->lastDY, 5);
  f.g->OnMouseDrag(200, 90, &m);  // far outside the control: the capture keeps it
  // 182 = 200 - 18: later deltas run from the previous drag point, not from the mouse-down point.
  EXPECT_EQ(f.param->lastDX, 182);
  f.g->OnMouseUp(200, 90, &m);
  // "begin 0" and "end 0" are the host gesture for parameter 0 around the drag; the same-position
  // drag logs nothing, so three drag calls give two entries.
  EXPECT_EQ(f.log, (EventLog{"begin 0", "param down", "param drag", "param drag", "param up", "end 0"}));
  EXPECT_EQ(f.g->GetMouseCapture(), -1);
}

TEST(Events, ControlWithoutParameterGetsNoHostGesture) {
  EventFixture f;
  IMouseMod m(true);
  // x = 60 lies only on the plain control, which has no parameter, so no begin or end is logged.
  f.g->OnMouseDown(60, 20, &m);
  f.g->OnMouseUp(60, 20, &m);
  EXPECT_EQ(f.log, (EventLog{"plain down", "plain up"}));
}

TEST(Events, MouseUpAfterDoubleClickEndsWithoutBegin) {
  EventFixture f;
  IMouseMod m(true);
  // A double click returns false and sets no capture, yet the following mouse-up still ends the
  // gesture for parameter 0 without any begin.
  EXPECT_FALSE(f.g->OnMouseDoubleClick(15, 20, &m));
  EXPECT_EQ(f.g->GetMouseCapture(), -1);
  f.g->OnMouseUp(15, 20, &m);
  EXPECT_EQ(f.log, (EventLog{"param double", "param up", "end 0"}));
}

TEST(Events, MouseUpOutsideEveryControlStillReleasesTheCapture) {
  EventFixture f;
  // Clearing first makes the test start with no capture, whatever the fixture left behind.
  f.g->ClearMouseCapture();
  IMouseMod m(true);
  f.g->OnMouseDown(500, 500, &m);  // nothing hit
  EXPECT_EQ(f.g->GetMouseCapture(), -1);
  f.g->OnMouseDrag(510, 505, &m);  // no capture: ignored
  f.g->OnMouseUp(500, 500, &m);
  EXPECT_TRUE(f.log.empty());
}

TEST(Events, CapturedControlKeepsDragsWhenHiddenOrGrayed) {
  for (bool hide : {true, false}) {
    EventFixture f;
    IMouseMod m(true);
    // The mouse-down captures the plain control; hiding or graying it afterwards does not stop
    // drags from reaching it.
    f.g->OnMouseDown(60, 20, &m);
    if (hide) {
      f.plain->Hide(true);
    } else {
      f.plain->SetGrayed(true);
    }
    f.g->OnMouseDrag(61, 22, &m);
    EXPECT_EQ(f.plain->drags, 1);
  }
}

// Which handlers set, clear or keep the mouse-down mark, and that every mouse event leaves its
// modifiers behind.
TEST(Events, MouseDownMarkTable) {
  struct Case {
    const char* name;
    void (*send)(IGraphics*, IMouseMod*);
    // before is the mark set directly ahead of the event, after is the mark expected once it is
    // handled.
    bool before, after;
    // Whether the event replaces the last modifiers with its own.
    bool copiesMod;
  };
  const Case cases[] = {
      {"down sets", [](IGraphics* g, IMouseMod* m) { g->OnMouseDown(15, 20, m); }, false, true, true},
      {"drag sets", [](IGraphics* g, IMouseMod* m) { g->OnMouseDrag(16, 20, m); }, false, true, true},
      {"up clears", [](IGraphics* g, IMouseMod* m) { g->OnMouseUp(15, 20, m); }, true, false, true},
      {"double keeps set", [](IGraphics* g, IMouseMod* m) { g->OnMouseDoubleClick(15, 20, m); }, true, true, true},
      {"double keeps clear", [](IGraphics* g, IMouseMod* m) { g->OnMouseDoubleClick(15, 20, m); }, false, false, true},
      {"wheel keeps", [](IGraphics* g, IMouseMod* m) { g->OnMouseWheel(15, 20, m, 1); }, true, true, true},
      {"over keeps", [](IGraphics* g, IMouseMod* m) { g->OnMouseOver(15, 20, m); }, true, true, true},
      {"key changes nothing", [](IGraphics* g, IMouseMod*) { g->OnKeyDown(15, 20, KEY_SPACE); }, true, true, false},
      {"drop changes nothing", [](IGraphics* g, IMouseMod*) { g->OnFileDrop("/tmp/x.wav", 15, 20); }, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EventFixture f;
    f.g->SetMouseDown(k.before);
    IMouseMod before(false, false, false, false, true);  // Alt
    f.g->OnMouseOver(0, 0, &before);                       // leaves Alt as the last modifiers
    IMouseMod m(true, false, true, true);                  // left, Shift, Control
    k.send(f.g, &m);
    EXPECT_EQ(f.g->IsMouseDown(), k.after);
    const IMouseMod last = f.g->GetLastMouseMod();
    EXPECT_EQ(last.S, k.copiesMod);
    // Alt still set means the event left the earlier modifiers in place.
    EXPECT_EQ(last.A, !k.copiesMod);
  }
}

TEST(Events, WheelSetsItsFlagBeforeTheControlAndTheCopySeeIt) {
  EventFixture f;
  IMouseMod m;
  f.g->OnMouseWheel(60, 20, &m, -2);
  // The handler sets W on the caller's own IMouseMod, so the caller, the stored copy and the
  // control's log line all show it.
  EXPECT_TRUE(m.W);
  EXPECT_TRUE(f.g->GetLastMouseMod().W);
  EXPECT_EQ(f.log, (EventLog{"plain wheel -2 W"}));
  // With a capture the wheel goes to the captured control wherever the mouse is.
  IMouseMod down(true);
  f.g->OnMouseDown(15, 20, &down);
  f.log.clear();
  IMouseMod w;
  // (60, 20) is on the plain control, but the capture taken at (15, 20) sends the wheel to control
  // 1.
  f.g->OnMouseWheel(60, 20, &w, 1);
  EXPECT_EQ(f.log, (EventLog{"param wheel 1 W"}));
}

TEST(Events, MouseOver) {
  EventFixture f;
  IMouseMod m;
  EXPECT_FALSE(f.g->OnMouseOver(15, 20, &m)) << "handling is off at construction";
  EXPECT_TRUE(f.log.empty());
  f.g->HandleMouseOver(true);
  EXPECT_TRUE(f.g->OnMouseOver(15, 20, &m));
  EXPECT_TRUE(f.g->OnMouseOver(60, 20, &m));
  // Moving from control 1 to control 2 logs the new control's "over" before the old control's
  // "out".
  EXPECT_EQ(f.log, (EventLog{"param over", "plain over", "param out"}));
  EXPECT_EQ(f.g->GetMouseOverIdx(), 2);
  f.log.clear();
  EXPECT_TRUE(f.g->OnMouseOver(500, 500, &m)) << "empty space reports true";
  EXPECT_TRUE(f.log.empty());
  // Empty space sends no "out" and leaves the mouse-over index on the last control.
  EXPECT_EQ(f.g->GetMouseOverIdx(), 2);
  f.g->EnableTooltips(false);
  EXPECT_FALSE(f.g->TooltipsEnabled());
  f.g->HandleMouseOver(false);
  f.g->EnableTooltips(true);
  EXPECT_TRUE(f.g->TooltipsEnabled());
  // Enabling tooltips after mouse-over handling was turned off switches that handling back on.
  EXPECT_TRUE(f.g->CanHandleMouseOver()) << "tooltips need mouse-over handling";
}

TEST(Events, KeysGoToTheControlUnderTheMouseButNotTheBackground) {
  EventFixture f;
  // (100, 80) lies only on the background, which never receives keys, so nothing is logged and
  // false is returned.
  EXPECT_FALSE(f.g->OnKeyDown(100, 80, KEY_SPACE));
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(f.g->OnKeyDown(60, 20, KeyCodeForChar('q')));
  f.plain->keyResult = false;
  EXPECT_FALSE(f.g->OnKeyDown(60, 20, KEY_UPARROW));
  // 'q' arrives as key code 31 and KEY_UPARROW as 1; keyResult false makes OnKeyDown report the
  // key as unhandled.
  EXPECT_EQ(f.log, (EventLog{"plain key 31", "plain key 1"}));
  // Letters map alike in either case, digits 0 to 9 map to 5 to 14, and characters without a code
  // give -1.
  EXPECT_EQ(KeyCodeForChar('Q'), 31);
  EXPECT_EQ(KeyCodeForChar('0'), 5);
  EXPECT_EQ(KeyCodeForChar('9'), 14);
  EXPECT_EQ(KeyCodeForChar('+'), -1);
}

TEST(Events, FileDrops) {
  EventFixture f;
  f.g->OnFileDrop("/tmp/a.wav", 60, 20);
  EXPECT_TRUE(f.log.empty()) << "drops are off at construction";
  f.g->HandleFileDrop(true);
  // Both this drop and the next one, outside the editor, reach no control.
  f.g->OnFileDrop("/tmp/a.wav", 100, 80);  // the background never takes a drop
  f.g->OnFileDrop("/tmp/a.wav", 500, 500);
  EXPECT_TRUE(f.log.empty());
  f.g->OnFileDrop("/tmp/b.wav", 60, 20);
  EXPECT_EQ(f.plain->dropped, "/tmp/b.wav");
}

TEST(Events, AutomationClickIsReportedOnce) {
  EventFixture f;
  EXPECT_EQ(f.g->GetAutomationParamAt(100, 80), -1);  // background
  // Clicks on the background or outside the editor leave the last clicked parameter at -1.
  EXPECT_EQ(f.g->TakeLastClickedParam(), -1);
  EXPECT_EQ(f.g->GetAutomationParamAt(500, 500), -1);
  EXPECT_EQ(f.g->TakeLastClickedParam(), -1);
  EXPECT_EQ(f.g->GetAutomationParamAt(15, 20), 0);  // parameter 0 on control 1
  EXPECT_EQ(f.g->TakeLastClickedParam(), 0);
  // Taking the value resets it, so a second take returns -1.
  EXPECT_EQ(f.g->TakeLastClickedParam(), -1);
  EXPECT_EQ(f.g->GetAutomationParamAt(60, 20), -1);  // a control without parameter
}

TEST(Events, UserGestureMarkAroundAPushOutsideAMouseDown) {
  EventFixture f;
  bool seen = false;
  // The callback records the mouse-down mark at the moment the parameter change reaches the
  // plug-in.
  f.plug.onParamChange = [&](int) { seen = f.g->IsMouseDown(); };
  {
    // The gesture sets the mouse-down mark only for its scope; once it ends, the mark is clear
    // again.
    ScopedUserGesture gesture(f.g);
    f.g->ApplyUserValueToControls(0, 0.9, true);
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(f.g->IsMouseDown());
}

}  // namespace
