/*
 * Maps a display gesture's flags and the Alt, Control and Shift keys to two operations, one for
 * the press stage and one for the flag stage. Any combination a stage does not list gives the
 * default step (kNone, not fine). Both stages read only their arguments and are decided
 * independently.
 */
#include "plugin/ScopeGestureDispatch.h"

namespace {

using Op = ScopeGestureOp;

ScopeGestureStep Step(Op op, bool fine = false) { return {op, fine}; }

ScopeGestureStep FirstStage(const ScopeGestureFlags& g, bool A, bool C, bool S) {
  if (!g.pressed) return {};
  // Without a node, only a Control press without Shift inside the plot starts a listen; Alt is
  // ignored here.
  if (g.hitNode < 0) return g.areaHit && C && !S ? Step(Op::kListenStart) : ScopeGestureStep{};
  if (!S && !C && !A) return Step(Op::kSelectBand);
  if (S && C) return Step(Op::kNodeMenuEdit);
  return {};
}

ScopeGestureStep DragRow(const ScopeGestureFlags& g, bool A, bool C, bool S) {
  if (g.hitNode >= 0) {
    if (!A && !C) return Step(Op::kDragLevelAndFrequency, S);
    if (!A && C) return Step(Op::kDragFrequency, S);
    if (A && !C) return Step(Op::kDragLevel, S);
    if (A && C && !S) return Step(Op::kDragFrequency, false);
    return {};
  }
  if (!g.areaHit) return {};
  if (C && !S) return Step(Op::kListenStart);
  if (g.zoomZone && !A && !C && !S) return Step(Op::kZoomBySteps);
  return {};
}

ScopeGestureStep WheelRow(const ScopeGestureFlags& g, bool A, bool C, bool S) {
  if (g.hitNode >= 0) {
    // Packs the modifiers as bits (Alt 4, Control 2, Shift 1): Alt+Shift gives 5, a fine Q step;
    // all three give 7, nothing.
    const int code = (A ? 4 : 0) | (C ? 2 : 0) | (S ? 1 : 0);
    switch (code) {
      case 0: return Step(Op::kWheelQ, false);
      case 1: return Step(Op::kWheelQ, true);
      case 2: return Step(Op::kStepChannelMode);
      case 3: return Step(Op::kStepType);
      case 4: return Step(Op::kStepSlope);
      case 5: return Step(Op::kWheelQ, true);
      case 6: return Step(Op::kStepChannelMode);
      default: return {};
    }
  }
  if (g.areaHit && g.zoomZone && !A && !C && !S) return Step(Op::kZoomBySteps);
  return {};
}

ScopeGestureStep SecondStage(const ScopeGestureFlags& g, bool A, bool C, bool S) {
  const bool node = g.hitNode >= 0;
  // Flags are tested in this order, so a node-menu flag hides a double-click, drag or wheel set
  // with it.
  if (g.nodeMenu) return node && !A && !C && !S ? Step(Op::kNodeMenuEdit) : ScopeGestureStep{};
  if (g.doubleClick) {
    if (!node) return {};
    if (!A && !C && !S) return Step(Op::kToggleActive);
    if (C && !S) return Step(Op::kResetBand);
    return {};
  }
  if (g.drag) return DragRow(g, A, C, S);
  if (g.wheel) return WheelRow(g, A, C, S);
  // Reached only when no earlier flag is set; a mouse-up after movement ends no listen.
  if (g.mouseUp && !g.move) return Step(Op::kListenEnd);
  return {};
}

}  // namespace

ScopeGestureDecision DecideScopeGesture(const ScopeGestureFlags& g, bool alt, bool control, bool shift) {
  return {FirstStage(g, alt, control, shift), SecondStage(g, alt, control, shift)};
}
