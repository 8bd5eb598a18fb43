#pragma once
// What a gesture on the analyser display asks of the pre-filter board: a first stage on a press
// (listen, select the band, node-menu edit), then a second stage keyed on the first set flag among
// node menu, double-click, drag and wheel, each with its modifier table (Alt, Control, Shift);
// without any of them the mouse-up row ends the listen. Combinations not listed do nothing.
//
// The decision is a pure function of the flags and modifiers; VORNMono builds the flags from the
// display's gesture record and carries the operations out inside command kCmdScopeGesture.

struct ScopeGestureFlags {
  bool pressed = false;
  bool nodeMenu = false;
  bool doubleClick = false;
  bool drag = false;
  bool wheel = false;
  bool mouseUp = false;
  bool move = false;
  int hitNode = -1;  // 0 .. 11, -1 none
  bool areaHit = false;   // inside the plot, not on a node
  bool zoomZone = false;  // the pointer is in the scale zone
};

enum class ScopeGestureOp {
  kNone,
  kListenStart,
  kSelectBand,
  kNodeMenuEdit,
  kToggleActive,
  kResetBand,
  kDragLevelAndFrequency,
  kDragLevel,
  kDragFrequency,
  kWheelQ,
  kStepChannelMode,
  kStepType,
  kStepSlope,
  kZoomBySteps,
  kListenEnd,
};

struct ScopeGestureStep {
  ScopeGestureOp op = ScopeGestureOp::kNone;
  bool fine = false;
};

struct ScopeGestureDecision {
  ScopeGestureStep first;   // press stage
  ScopeGestureStep second;  // flag stage
};

ScopeGestureDecision DecideScopeGesture(const ScopeGestureFlags& g, bool alt, bool control, bool shift);
