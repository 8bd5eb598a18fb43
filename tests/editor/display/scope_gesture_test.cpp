// Gestures on the analyser display, driven through the graphics core as a view would: what the owner
// finds in the gesture fields inside each command call (and the modifiers it reads), the hit test
// for overlapping nodes, hover weights, and the node menu's structure and picks.

#include <gtest/gtest.h>

#include <cmath>

#include "ScopeFixture.h"

namespace {

// Builds a plot with four active bands. Bands 0, 2, 3 and 4 sit from 200 Hz to 5 kHz with gains 0,
// 6, 9 and 12 dB, and band 1 sits inactive at 500 Hz and 3 dB. Every later band is pushed off the
// plot, so no case can hit it by chance.
struct GestureFixture : ScopeFixture {
  GestureFixture() {
    // Four active nodes spread over the plot, band 1 inactive.
    const double freqs[5] = {200.0, 500.0, 1000.0, 2000.0, 5000.0};
    for (int i = 0; i < 5; ++i) {
      board.active[i] = i == 1 ? 0 : 1;
      board.freq[i] = freqs[i];
      board.gain[i] = 3.0 * i;
    }
    for (int i = 5; i < 12; ++i) board.freq[i] = 1e6;  // off the plot
    // Node positions are computed from the board, so this must follow every board change; each
    // test below does so before reading NX or NY.
    scope->UpdateNodePositions();
    scope->Axes();
    // Turns on mouse-over handling in the graphics core, which the hover cases rely on.
    g->HandleMouseOver(true);
  }
  // Pixel centre of a band's node; the node square reaches 7 pixels each way from it.
  int NX(int band) const { return scope->NodeX(band); }
  int NY(int band) const { return scope->NodeY(band); }
};

// Builds modifiers in the order left, right, Shift, Control, Alt, so Mod(true) is a plain left
// press.
IMouseMod Mod(bool l, bool r = false, bool s = false, bool c = false, bool a = false) {
  return IMouseMod(l, r, s, c, a);
}

// Each case presses once and checks what the owner sees inside the press's command call. The last
// three cases get no call at all: a press just left of the plot edge, a right click with no node
// under it, and a Shift+Control left click on empty plot. On a node, that last press opens the
// menu instead.
TEST(ScopeGestures, MouseDownOnNodesEmptyPlotZonesAndOutside) {
  GestureFixture fx;
  const IRECT plot = fx.scope->PlotRect();
  // hitNode is the band under the pointer, or -1. zoneHit is 1 when the press lands on the plot
  // but on no node, and the three zone flags then say which edge strip holds it. left_ and right_
  // are the button flags expected in the gesture.
  struct Case {
    const char* what;
    int x, y;
    IMouseMod mod;
    bool call;
    int hitNode, zoneHit, bottom, left, right;
    bool left_, right_;
  } cases[] = {
      {"node", fx.NX(2), fx.NY(2), Mod(true), true, 2, 0, 0, 0, 0, true, false},
      {"inactive node", fx.NX(1), fx.NY(1), Mod(true), true, 1, 0, 0, 0, 0, true, false},
      {"node with Alt", fx.NX(3), fx.NY(3), Mod(true, false, false, false, true), true, 3, 0, 0, 0, 0, true, false},
      {"empty plot", (plot.L + plot.R) / 2, plot.T + 20, Mod(true), true, -1, 1, 0, 0, 0, true, false},
      {"bottom zone", (plot.L + plot.R) / 2, plot.B - 5, Mod(true), true, -1, 1, 1, 0, 0, true, false},
      {"bottom-left corner", plot.L + 3, plot.B - 3, Mod(true), true, -1, 1, 1, 0, 0, true, false},
      {"left zone", plot.L + 5, plot.T + 50, Mod(true), true, -1, 1, 0, 1, 0, true, false},
      {"right zone", plot.R - 5, plot.T + 50, Mod(true), true, -1, 1, 0, 0, 1, true, false},
      {"control-click on empty plot", 300, 150, Mod(true, false, false, true), true, -1, 1, 0, 0, 0, true, false},
      {"inset outside the plot", plot.L - 3, plot.T + 50, Mod(true), false, 0, 0, 0, 0, 0, false, false},
      {"right click on empty plot", 300, 150, Mod(false, true), false, 0, 0, 0, 0, 0, false, false},
      {"shift+control click on empty plot", 300, 150, Mod(true, false, true, true), false, 0, 0, 0, 0, 0, false, false},
  };
  // The table also pins two choices. An inactive node is still hit when no active node covers it,
  // and the bottom-left corner counts as the bottom zone only, not the left one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three records are cleared per case, so each case sees only its own press and any menu it
    // opens.
    fx.calls.clear();
    fx.callMods.clear();
    fx.g->menus.clear();
    IMouseMod mod = c.mod;
    // A local copy is passed, so c.mod stays as written for the comparisons and the release below.
    fx.g->OnMouseDown(c.x, c.y, &mod);
    // The mouse-up that follows sends its own call; look only at the down's.
    ASSERT_EQ(fx.calls.size(), c.call ? 1u : 0u);
    // None of these presses opens the node menu. That covers left presses on a node without
    // Shift+Control, and right or Shift+Control presses away from any node.
    EXPECT_TRUE(fx.g->menus.empty());
    if (c.call) {
      const ScopeGestureState& s = fx.calls[0];
      EXPECT_EQ(s.hitNode, c.hitNode);
      EXPECT_EQ(s.zoneHit, c.zoneHit);
      EXPECT_EQ(s.bottomZone, c.bottom);
      EXPECT_EQ(s.leftZone, c.left);
      EXPECT_EQ(s.rightZone, c.right);
      EXPECT_EQ(s.leftButton, c.left_);
      EXPECT_EQ(s.rightButton, c.right_);
      // The press is the only event flagged; a stale drag, wheel, double-click, up or hover flag
      // would mean state leaked from an earlier gesture.
      EXPECT_FALSE(s.dragging || s.wheel || s.doubleClick || s.mouseUp || s.overOrOut);
      EXPECT_EQ(fx.callMods[0].C, c.mod.C);  // the owner reads the modifiers from the core's copy
      EXPECT_EQ(fx.callMods[0].A, c.mod.A);
    }
    // The release ends the gesture, so the next case starts with no button held; the checks show
    // the display clears its button and up flags once the up's call is done.
    fx.g->OnMouseUp(c.x, c.y, &mod);
    EXPECT_FALSE(fx.scope->Gesture().leftButton);
    EXPECT_FALSE(fx.scope->Gesture().rightButton);
    EXPECT_FALSE(fx.scope->Gesture().mouseUp);
  }
}

// After a press, the release sends a call of its own with mouseUp set and the left button already
// cleared. A Control press is used here, the press that starts the listen band in the owner tests.
TEST(ScopeGestures, MouseUpSendsItsOwnCall) {
  GestureFixture fx;
  IMouseMod mod = Mod(true, false, false, true);
  fx.g->OnMouseDown(300, 150, &mod);
  // Drops the press's call, so only the release's call remains.
  fx.calls.clear();
  fx.g->OnMouseUp(300, 150, &mod);
  ASSERT_EQ(fx.calls.size(), 1u);
  EXPECT_TRUE(fx.calls[0].mouseUp);
  EXPECT_FALSE(fx.calls[0].leftButton);
}

// One press and one drag per case. A node drag carries the raw pixel offsets on both axes and no
// steps. The bottom strip carries only the horizontal offset and a step with the sign of dx. The
// side strips carry only the vertical offset and a step with the sign of dy. The open plot carries
// none.
TEST(ScopeGestures, DragsOnANodeAndInEachZone) {
  GestureFixture fx;
  const IRECT plot = fx.scope->PlotRect();
  struct Case {
    const char* what;
    int x0, y0, dx, dy;
    int hitNode, zoneHit, bottom, left, right, steps;
    double dX, dY;
  } cases[] = {
      {"node", fx.NX(2), fx.NY(2), 5, -3, 2, 0, 0, 0, 0, 0, 5.0, -3.0},
      {"bottom zone", 400, plot.B - 10, 4, 2, -1, 1, 1, 0, 0, 1, 4.0, 0.0},
      {"bottom zone leftwards", 400, plot.B - 10, -6, 0, -1, 1, 1, 0, 0, -1, -6.0, 0.0},
      {"left zone", plot.L + 10, 200, 3, -2, -1, 1, 0, 1, 0, -1, 0.0, -2.0},
      {"right zone down", plot.R - 10, 200, 0, 4, -1, 1, 0, 0, 1, 1, 0.0, 4.0},
      {"right zone sideways", plot.R - 10, 200, 2, 0, -1, 1, 0, 0, 1, 0, 0.0, 0.0},
      {"open plot", 400, 200, 7, 7, -1, 1, 0, 0, 0, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMouseMod mod = Mod(true);
    fx.g->OnMouseDown(c.x0, c.y0, &mod);
    // The press's own call is dropped, so the single remaining call is the drag's.
    fx.calls.clear();
    fx.g->OnMouseDrag(c.x0 + c.dx, c.y0 + c.dy, &mod);
    ASSERT_EQ(fx.calls.size(), 1u);
    const ScopeGestureState& s = fx.calls[0];
    EXPECT_TRUE(s.dragging);
    EXPECT_EQ(s.hitNode, c.hitNode);
    EXPECT_EQ(s.zoneHit, c.zoneHit);
    EXPECT_EQ(s.bottomZone, c.bottom);
    EXPECT_EQ(s.leftZone, c.left);
    EXPECT_EQ(s.rightZone, c.right);
    EXPECT_EQ(s.steps, c.steps);
    EXPECT_EQ(s.dX, c.dX);
    EXPECT_EQ(s.dY, c.dY);
    EXPECT_EQ(s.mouseX, c.x0 + c.dx);
    // Frequency and level come from the axes at the drag's end point, not the press point.
    EXPECT_DOUBLE_EQ(s.mouseHz, fx.scope->Axes().FreqAtX(c.x0 + c.dx));
    EXPECT_DOUBLE_EQ(s.mouseDb, fx.scope->Axes().DbAtY(c.y0 + c.dy));
    // Cleared after the call.
    const ScopeGestureState& after = fx.scope->Gesture();
    EXPECT_FALSE(after.dragging);
    EXPECT_EQ(after.dX, 0.0);
    EXPECT_EQ(after.steps, 0);
    // Summing the four zone fields checks that all of them are back to zero in one assertion; each
    // holds 0 or 1 in the cases above.
    EXPECT_EQ(after.zoneHit + after.bottomZone + after.leftZone + after.rightZone, 0);
    fx.g->OnMouseUp(c.x0 + c.dx, c.y0 + c.dy, &mod);
  }
  // The owner's per-pixel steps are ready inside the call.
  EXPECT_DOUBLE_EQ(fx.scope->DbPerPixel(), (21.6 + 30.24) / plot.H());
}

// Wheel, double-click, hover and leave events each arrive in their own call, and each flag is gone
// once the call returns.
TEST(ScopeGestures, WheelDoubleClickOverAndOut) {
  GestureFixture fx;
  const IRECT plot = fx.scope->PlotRect();
  IMouseMod mod = Mod(false, false, true);
  // Wheel steps are the negative of the delta. A delta of 2 over node 3 arrives as -2 steps, with
  // Shift and the core's wheel flag W set on the modifiers the owner reads.
  fx.g->OnMouseWheel(fx.NX(3), fx.NY(3), &mod, 2);
  ASSERT_EQ(fx.calls.size(), 1u);
  EXPECT_TRUE(fx.calls[0].wheel);
  EXPECT_EQ(fx.calls[0].steps, -2);
  EXPECT_EQ(fx.calls[0].hitNode, 3);
  EXPECT_TRUE(fx.callMods[0].W);
  EXPECT_TRUE(fx.callMods[0].S);
  EXPECT_EQ(fx.scope->Gesture().steps, 0);
  EXPECT_FALSE(fx.scope->Gesture().wheel);

  fx.calls.clear();
  fx.callMods.clear();
  mod = Mod(false);
  // Over the right strip, a delta of -1 becomes +1 step on an empty-plot hit.
  fx.g->OnMouseWheel(plot.R - 4, 200, &mod, -1);
  ASSERT_EQ(fx.calls.size(), 1u);
  EXPECT_EQ(fx.calls[0].steps, 1);
  EXPECT_EQ(fx.calls[0].rightZone, 1);
  EXPECT_EQ(fx.calls[0].zoneHit, 1);
  EXPECT_EQ(fx.calls[0].hitNode, -1);

  fx.calls.clear();
  // Two pixels left of the plot, the wheel sends nothing, like the press outside the plot edge.
  fx.g->OnMouseWheel(plot.L - 2, 200, &mod, -1);  // outside the plot
  EXPECT_TRUE(fx.calls.empty());

  mod = Mod(true, false, false, true);
  fx.callMods.clear();
  // A Control double-click on node 4 arrives with C set; on empty plot the same double-click
  // reports zoneHit 1 and no node.
  fx.g->OnMouseDoubleClick(fx.NX(4), fx.NY(4), &mod);
  ASSERT_EQ(fx.calls.size(), 1u);
  EXPECT_TRUE(fx.calls[0].doubleClick);
  EXPECT_EQ(fx.calls[0].hitNode, 4);
  EXPECT_TRUE(fx.callMods[0].C);
  fx.calls.clear();
  fx.g->OnMouseDoubleClick(400, 150, &mod);
  ASSERT_EQ(fx.calls.size(), 1u);
  EXPECT_EQ(fx.calls[0].hitNode, -1);
  EXPECT_EQ(fx.calls[0].zoneHit, 1);
  EXPECT_FALSE(fx.scope->Gesture().doubleClick);

  // Over a node: position, level and frequency, hover weight from the distance.
  fx.calls.clear();
  mod = Mod(false);
  // Offsets of 3 and 4 put the pointer 5 pixels from node 2's centre. With the 28-pixel reach of
  // the hover square, the weight is 1 - 5/28, about 0.82.
  const int x = fx.NX(2) + 3, y = fx.NY(2) + 4;
  fx.g->OnMouseOver(x, y, &mod);
  ASSERT_EQ(fx.calls.size(), 1u);
  const ScopeGestureState& s = fx.calls[0];
  EXPECT_TRUE(s.overOrOut);
  EXPECT_EQ(s.hitNode, 2);
  EXPECT_EQ(s.mouseX, x);
  EXPECT_EQ(s.mouseY, y);
  EXPECT_DOUBLE_EQ(s.mouseHz, fx.scope->Axes().FreqAtX(x));
  EXPECT_DOUBLE_EQ(s.mouseDb, fx.scope->Axes().DbAtY(y));
  EXPECT_EQ(s.hoverFlag[2], 1);
  EXPECT_DOUBLE_EQ(s.hoverWeight[2], 1.0 - 5.0 / 28.0);
  // Node 3 at 2 kHz lies about 70 pixels right of node 2 at the default scale, beyond the 28-pixel
  // hover reach, so its flag stays 0.
  EXPECT_EQ(s.hoverFlag[3], 0);
  EXPECT_FALSE(fx.scope->Gesture().overOrOut);

  fx.calls.clear();
  // Leaving is sent straight to the control. The call carries the no-pointer values: position -1,
  // 0 dB, 1 Hz and no node.
  fx.scope->OnMouseOut();
  ASSERT_EQ(fx.calls.size(), 1u);
  EXPECT_EQ(fx.calls[0].mouseX, -1);
  EXPECT_EQ(fx.calls[0].mouseY, -1);
  EXPECT_EQ(fx.calls[0].mouseDb, 0.0);
  EXPECT_EQ(fx.calls[0].mouseHz, 1.0);
  EXPECT_EQ(fx.calls[0].hitNode, -1);
  EXPECT_TRUE(fx.calls[0].overOrOut);
}

// Sets the hit priority where node squares overlap. The highest-numbered active band under the
// pointer wins. Inactive bands count only where no active square covers the point, and then the
// highest-numbered of them wins.
TEST(ScopeGestures, OverlappingNodesTheHighestActiveBandWins) {
  GestureFixture fx;
  // Bands 2, 5 and 7 share a spot; 7 is inactive. Band 9 (inactive) sits alone nearby.
  for (int b : {2, 5, 7}) {
    fx.board.freq[b] = 1000.0;
    fx.board.gain[b] = 0.0;
    fx.board.type[b] = kScopeAPeak;
  }
  fx.board.active[5] = 1;
  fx.board.active[7] = 0;
  // 1050 Hz lies 4 to 5 pixels right of 1 kHz, so band 9's square overlaps the shared spot while
  // its right part reaches past the others.
  fx.board.freq[9] = 1050.0;
  fx.board.gain[9] = 0.0;
  fx.board.active[9] = 0;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  // Band 5 beats band 2 as the higher active band; band 7 is higher but is skipped because it is
  // inactive.
  EXPECT_EQ(fx.scope->HitTestNode(fx.NX(2), fx.NY(2)), 5);
  fx.board.active[5] = 0;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  EXPECT_EQ(fx.scope->HitTestNode(fx.NX(2), fx.NY(2)), 2);  // the only active one left
  fx.board.active[2] = 0;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  // With 2, 5 and 7 all inactive, band 9 wins over band 7 as the higher inactive band whose square
  // holds the point.
  EXPECT_EQ(fx.scope->HitTestNode(fx.NX(2), fx.NY(2)), 9);  // none active: the last inactive (7 and 9 hold it)
  // An inactive node is hit only where no active node is.
  fx.board.active[5] = 1;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  // One pixel left of band 9's centre, the point still lies inside band 5's square, because the
  // two centres are only a few pixels apart.
  const int between = fx.NX(9) - 1;  // inside both squares
  ASSERT_TRUE(fx.scope->NodeRect(5).Contains(between, fx.NY(9)));
  ASSERT_TRUE(fx.scope->NodeRect(9).Contains(between, fx.NY(9)));
  EXPECT_EQ(fx.scope->HitTestNode(between, fx.NY(9)), 5);
  // The last column of band 9's square lies beyond band 5's reach, so it belongs to band 9 alone.
  EXPECT_EQ(fx.scope->HitTestNode(fx.scope->NodeRect(9).R - 1, fx.NY(9)), 9);
  // Right and bottom edges are outside a node.
  EXPECT_EQ(fx.scope->HitTestNode(fx.scope->NodeRect(9).R + 6, fx.NY(9)), -1);
}

// A right press on a node opens its menu and, with no pick made, sends no call. The test pins the
// menu's full text for a band whose every field is set.
TEST(ScopeGestures, NodeMenuOfADLowCutBand) {
  GestureFixture fx;
  fx.board.type[3] = kScopeDLowCut;  // parameter value 11
  fx.board.slope[3] = 2;
  fx.board.chMode[3] = 1;
  fx.board.gain[3] = -1.5;
  fx.board.q[3] = 1.4;
  fx.board.freq[3] = 1234.5678;
  fx.board.solo[3] = 1;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  IMouseMod mod = Mod(false, true);
  fx.g->OnMouseDown(fx.NX(3), fx.NY(3), &mod);
  ASSERT_EQ(fx.g->menus.size(), 1u);
  EXPECT_TRUE(fx.calls.empty());  // nothing chosen: no call
  const auto& m = fx.g->menus[0];
  // The title counts bands from 1, so band 3 is "Filter 4". Information lines follow, then the
  // entries with submenus, then the two actions; empty strings are separators. The slope value 2
  // reads 18 dB, and the gain of -1.5 appears on the Sens. line with two decimals.
  const std::vector<std::string> items = {"Filter 4",
                                          "",
                                          "Type : D-Low Cut",
                                          "Channel : Left/Mid",
                                          "Slope : 18 dB",
                                          "Freq. : 1234.6 Hz (D#6 -14C)",
                                          "Sens. : -1.50 dB",
                                          "Q : 1.400",
                                          "",
                                          "Type",
                                          "Channel",
                                          "Slope",
                                          "",
                                          "Solo",
                                          "Reset"};
  EXPECT_EQ(m.items, items);
  // Item 0 is checked because band 3 is active, and item 13 because Solo is on.
  EXPECT_TRUE(m.checked[0]);
  EXPECT_TRUE(m.checked[13]);
  // The menu is anchored on the node's square.
  EXPECT_EQ(m.area, fx.scope->NodeRect(3));
  // Type submenu: the separator before "Gain", the checked entry is item 12 (parameter value 11).
  const auto& types = fx.g->submenuItems[9];
  ASSERT_EQ(types.size(), 18u);
  EXPECT_EQ(types[9], "");
  EXPECT_EQ(types[10], "Gain");
  EXPECT_EQ(types[12], "D-Low Cut");
  // Exactly one type entry is checked.
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(fx.g->submenuChecked[9][i], i == 12) << i;
  // Channel entry 1 and slope entry 2 match the band's chMode and slope; the slope submenu lists
  // 16 values.
  EXPECT_TRUE(fx.g->submenuChecked[10][1]);
  EXPECT_TRUE(fx.g->submenuChecked[11][2]);
  EXPECT_EQ(fx.g->submenuItems[11].size(), 16u);
  // The button copy the owner reads says left after the menu.
  EXPECT_TRUE(fx.g->GetLastMouseMod().L);
  EXPECT_EQ(fx.scope->Gesture().hitNode, 3);
}

// A Gain band has no slope and no Q, so both information lines show "--". The Slope entry stays in
// place without a submenu, so the later entry indexes keep their positions.
TEST(ScopeGestures, NodeMenuForTypesWithoutSlopeOrQ) {
  GestureFixture fx;
  fx.board.type[2] = kScopeGain;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  // A Shift+Control left press on a node opens the menu like a right press does; on empty plot the
  // same press sends nothing.
  IMouseMod mod = Mod(true, false, true, true);  // Shift+Control click opens it too
  fx.g->OnMouseDown(fx.NX(2), fx.NY(2), &mod);
  ASSERT_EQ(fx.g->menus.size(), 1u);
  const auto& m = fx.g->menus[0];
  EXPECT_EQ(m.items[2], "Type : Gain");
  EXPECT_EQ(m.items[4], "Slope : --");
  EXPECT_EQ(m.items[7], "Q : --");
  EXPECT_EQ(m.items[11], "Slope");
  EXPECT_TRUE(fx.g->submenuItems[11].empty());  // a disabled stand-in, no submenu
  // Gain, parameter value 9, sits at entry 10, just after the separator.
  EXPECT_TRUE(fx.g->submenuChecked[9][10]);      // "Gain" after the separator
}

// A scripted pick in the test core's popup becomes one call carrying the action and, for the three
// setters, the value. Picks of information lines, separators, or nothing send no call.
TEST(ScopeGestures, NodeMenuPicksBecomeActions) {
  // mainItem picks a main entry; submenuAt and submenuItem pick an entry of the submenu at that
  // main index; -1 means no pick there.
  struct Case {
    const char* what;
    int mainItem, submenuAt, submenuItem;
    int action, value;
  } cases[] = {
      {"Filter n", 0, -1, -1, kNodeMenuToggleActive, 0},
      {"Solo", 13, -1, -1, kNodeMenuToggleSolo, 0},
      {"Reset", 14, -1, -1, kNodeMenuReset, 0},
      {"Type before the separator", -1, 9, 4, kNodeMenuSetType, 4},
      {"Type Gain", -1, 9, 10, kNodeMenuSetType, 9},
      {"Type D-Band Pass", -1, 9, 17, kNodeMenuSetType, 16},
      {"Channel", -1, 10, 2, kNodeMenuSetChMode, 2},
      {"Slope", -1, 11, 15, kNodeMenuSetSlope, 15},
      {"information line", 5, -1, -1, kNodeMenuNone, 0},
      {"separator", 1, -1, -1, kNodeMenuNone, 0},
      {"Type separator", -1, 9, 9, kNodeMenuNone, 0},
      {"nothing", -1, -1, -1, kNodeMenuNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh fixture, so one case's pick cannot carry into the next.
    GestureFixture fx;
    // The slope pick of entry 15 maps straight to value 15, with no separator shift like the Type
    // submenu's.
    fx.board.type[4] = kScopeDHighCut;  // has a slope submenu
    fx.scope->UpdateNodePositions();
    fx.scope->Axes();
    fx.g->popupChoice = c.mainItem;
    fx.g->submenuAt = c.submenuAt;
    fx.g->submenuChoice = c.submenuItem;
    IMouseMod mod = Mod(false, true);
    fx.g->OnMouseDown(fx.NX(4), fx.NY(4), &mod);
    if (c.action == kNodeMenuNone) {
      EXPECT_TRUE(fx.calls.empty());
      continue;
    }
    ASSERT_EQ(fx.calls.size(), 1u);
    EXPECT_EQ(fx.calls[0].menuAction, c.action);
    // Only the setters carry a value; the toggles and Reset are checked by action alone.
    if (c.action == kNodeMenuSetType || c.action == kNodeMenuSetChMode || c.action == kNodeMenuSetSlope) {
      EXPECT_EQ(fx.calls[0].menuValue, c.value);
    }
    EXPECT_EQ(fx.calls[0].hitNode, 4);
    EXPECT_TRUE(fx.calls[0].rightButton);
    // The menu's call carries both buttons: L as the core reports it after the menu, and R from
    // the press.
    EXPECT_TRUE(fx.callMods[0].L);  // the choice counts as a left click
    EXPECT_TRUE(fx.callMods[0].R);
    // The choice is one-shot: gone after the call, so the next gesture on another node (a press, a
    // hover, a drag) carries none.
    EXPECT_EQ(fx.scope->Gesture().menuAction, kNodeMenuNone);
    // Hover, press, drag and release on band 2 add four calls to the menu's one, and none of them
    // may repeat the menu action.
    IMouseMod left = Mod(true);
    fx.g->OnMouseOver(fx.NX(2), fx.NY(2), &left);
    fx.g->OnMouseDown(fx.NX(2), fx.NY(2), &left);
    fx.g->OnMouseDrag(fx.NX(2) + 4, fx.NY(2), &left);
    fx.g->OnMouseUp(fx.NX(2) + 4, fx.NY(2), &left);
    ASSERT_EQ(fx.calls.size(), 5u);
    for (size_t i = 1; i < fx.calls.size(); ++i) EXPECT_EQ(fx.calls[i].menuAction, kNodeMenuNone) << i;
  }
}

// The node menu's frequency line drops a decimal above 99, 999 and 9999 Hz: each step from both
// sides (band 3 of a factory preset sits at exactly 100 Hz).
TEST(ScopeGestures, NodeMenuFrequencyDecimalsAtEachDecadeStep) {
  struct Case {
    double hz;
    const char* line;  // up to the note
  } const cases[] = {
      {99.0, "Freq. : 99.000 Hz ("},   {99.01, "Freq. : 99.01 Hz ("},  {100.0, "Freq. : 100.00 Hz ("},
      {999.0, "Freq. : 999.00 Hz ("},  {999.01, "Freq. : 999.0 Hz ("}, {1000.0, "Freq. : 1000.0 Hz ("},
      {9999.0, "Freq. : 9999.0 Hz ("}, {9999.01, "Freq. : 9999 Hz ("}, {10000.0, "Freq. : 10000 Hz ("},
  };
  // Decimals shrink with size: up to 99 Hz shows three, above 99 up to 999 two, above 999 up to
  // 9999 one, and above that none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GestureFixture fx;
    // All other bands are off the plot, so the right press at band 3's node can hit only band 3,
    // whatever its frequency.
    for (int i = 0; i < 12; ++i) fx.board.freq[i] = i == 3 ? c.hz : 1e6;  // band 3 alone on the plot
    fx.scope->UpdateNodePositions();
    fx.scope->Axes();
    IMouseMod mod = Mod(false, true);
    fx.g->OnMouseDown(fx.NX(3), fx.NY(3), &mod);
    ASSERT_EQ(fx.g->menus.size(), 1u);
    const auto& items = fx.g->menus[0].items;
    ASSERT_GT(items.size(), 5u);
    // rfind from position 0 is a prefix match: the line must start with the expected text, up to
    // the bracketed note.
    EXPECT_EQ(items[5].rfind(c.line, 0), 0u) << items[5];
  }
}

}  // namespace
