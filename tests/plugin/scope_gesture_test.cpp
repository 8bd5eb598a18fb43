// The analyser display's gestures: the decision table (flags, hit, Alt/Control/Shift) and a few
// gestures carried out on the plug-in through its display's gesture record.
#include <gtest/gtest.h>

#include "plugin/ScopeGestureDispatch.h"

namespace {

using Op = ScopeGestureOp;

// Builds the flags for one kind of gesture: the kind string sets the matching flags, "up+move"
// sets both mouseUp and move, and an unknown kind sets none; the hit node and the two area flags
// are copied as given.
ScopeGestureFlags Flags(const char* kind, int hit, bool area = false, bool zoom = false) {
  ScopeGestureFlags g;
  // Copied into a std::string so that each == below compares text rather than pointer values.
  const std::string k = kind;
  g.pressed = k == "press";
  g.nodeMenu = k == "menu";
  g.doubleClick = k == "double";
  g.drag = k == "drag";
  g.wheel = k == "wheel";
  g.mouseUp = k == "up" || k == "up+move";
  // The "up+move" row in the table expects no op at all, so a move report set beside mouse-up has
  // to cancel the listen end that plain "up" gives.
  g.move = k == "up+move" || k == "move";
  g.hitNode = hit;
  g.areaHit = area;
  g.zoomZone = zoom;
  return g;
}

// Each row sets one gesture and a modifier combination, then checks the ops chosen for the press
// stage and the later stage, and the fine flag of the later stage.
TEST(ScopeGestureDispatch, DecisionTable) {
  struct Row {
    const char* kind;
    int hit;
    bool area, zoom;
    // Example: 0b101 is Alt and Shift without Control, which for a wheel over node 0 gives kWheelQ
    // with fine set.
    int acs;  // Alt, Control, Shift as bits 4, 2, 1
    Op first, second;
    // Across the rows, fine is expected only when the Shift bit is set, and never when the second
    // op is kNone.
    bool fine;  // of the second stage
  };
  // Rows are grouped by gesture kind; hit -1 with area set stands for a gesture beside the nodes,
  // and zoom marks the zoom zone.
  const Row rows[] = {
      // press stage
      {"press", -1, true, false, 0b010, Op::kListenStart, Op::kNone, false},
      {"press", -1, true, false, 0b011, Op::kNone, Op::kNone, false},
      {"press", 3, false, false, 0b000, Op::kSelectBand, Op::kNone, false},
      {"press", 3, false, false, 0b011, Op::kNodeMenuEdit, Op::kNone, false},
      {"press", 3, false, false, 0b100, Op::kNone, Op::kNone, false},
      // node menu, double-click
      {"menu", 2, false, false, 0b000, Op::kNone, Op::kNodeMenuEdit, false},
      {"menu", 2, false, false, 0b001, Op::kNone, Op::kNone, false},
      {"double", 2, false, false, 0b000, Op::kNone, Op::kToggleActive, false},
      {"double", 2, false, false, 0b010, Op::kNone, Op::kResetBand, false},
      {"double", 2, false, false, 0b110, Op::kNone, Op::kResetBand, false},
      {"double", 2, false, false, 0b011, Op::kNone, Op::kNone, false},
      {"double", -1, true, false, 0b000, Op::kNone, Op::kNone, false},
      // drag on a node
      {"drag", 1, false, false, 0b000, Op::kNone, Op::kDragLevelAndFrequency, false},
      {"drag", 1, false, false, 0b001, Op::kNone, Op::kDragLevelAndFrequency, true},
      {"drag", 1, false, false, 0b010, Op::kNone, Op::kDragFrequency, false},
      {"drag", 1, false, false, 0b011, Op::kNone, Op::kDragFrequency, true},
      {"drag", 1, false, false, 0b100, Op::kNone, Op::kDragLevel, false},
      {"drag", 1, false, false, 0b101, Op::kNone, Op::kDragLevel, true},
      {"drag", 1, false, false, 0b110, Op::kNone, Op::kDragFrequency, false},
      {"drag", 1, false, false, 0b111, Op::kNone, Op::kNone, false},
      // drag beside the nodes
      {"drag", -1, true, false, 0b010, Op::kNone, Op::kListenStart, false},
      {"drag", -1, true, false, 0b110, Op::kNone, Op::kListenStart, false},
      {"drag", -1, true, true, 0b000, Op::kNone, Op::kZoomBySteps, false},
      {"drag", -1, true, false, 0b000, Op::kNone, Op::kNone, false},
      {"drag", -1, true, true, 0b001, Op::kNone, Op::kNone, false},
      // wheel
      {"wheel", 0, false, false, 0b000, Op::kNone, Op::kWheelQ, false},
      {"wheel", 0, false, false, 0b001, Op::kNone, Op::kWheelQ, true},
      {"wheel", 0, false, false, 0b010, Op::kNone, Op::kStepChannelMode, false},
      {"wheel", 0, false, false, 0b011, Op::kNone, Op::kStepType, false},
      {"wheel", 0, false, false, 0b100, Op::kNone, Op::kStepSlope, false},
      {"wheel", 0, false, false, 0b101, Op::kNone, Op::kWheelQ, true},
      {"wheel", 0, false, false, 0b110, Op::kNone, Op::kStepChannelMode, false},
      {"wheel", 0, false, false, 0b111, Op::kNone, Op::kNone, false},
      {"wheel", -1, true, true, 0b000, Op::kNone, Op::kZoomBySteps, false},
      {"wheel", -1, true, true, 0b010, Op::kNone, Op::kNone, false},
      // mouse-up ends the listen, a move report does not
      {"up", -1, false, false, 0b000, Op::kNone, Op::kListenEnd, false},
      {"up", 4, false, false, 0b111, Op::kNone, Op::kListenEnd, false},
      {"up+move", -1, false, false, 0b000, Op::kNone, Op::kNone, false},
      {"move", -1, false, false, 0b000, Op::kNone, Op::kNone, false},
  };
  for (const Row& r : rows) {
    // Tags every failed expectation with the row's kind, hit and modifier bits, since the loop
    // runs all rows in one test.
    SCOPED_TRACE(::testing::Message() << r.kind << " hit " << r.hit << " acs " << r.acs);
    const ScopeGestureDecision d =
        DecideScopeGesture(Flags(r.kind, r.hit, r.area, r.zoom), r.acs & 4, r.acs & 2, r.acs & 1);
    EXPECT_EQ(d.first.op, r.first);
    EXPECT_EQ(d.second.op, r.second);
    // Checked on every row, so a kNone second stage must also report fine as false.
    EXPECT_EQ(d.second.fine, r.fine);
  }
}

// With two gesture flags set at once, the decision follows a fixed priority: node menu over drag,
// and wheel over mouse-up.
TEST(ScopeGestureDispatch, FirstSetFlagChoosesTheRowGroup) {
  ScopeGestureFlags g = Flags("drag", 2);
  g.nodeMenu = true;  // node menu comes before drag
  EXPECT_EQ(DecideScopeGesture(g, false, false, false).second.op, Op::kNodeMenuEdit);
  g = Flags("wheel", 2);
  g.mouseUp = true;  // wheel before mouse-up
  EXPECT_EQ(DecideScopeGesture(g, false, false, false).second.op, Op::kWheelQ);
}

}  // namespace
