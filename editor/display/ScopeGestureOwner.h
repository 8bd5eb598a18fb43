#pragma once
// The plug-in's side of command kCmdScopeGesture: what a gesture recorded by the display means for
// the band parameters, the current band, the mouse-listen band and the EQ zoom. The plug-in calls
// HandleScopeGesture inside its handling of the command (main thread, under its mutex) and then does
// what the returned effects ask of it: visibility of the band controls, the band-listen filter, the
// listen filters of the mouse-listen band.
//
// Every parameter change goes through IGraphics::ApplyUserValueToControls, so that the bound
// controls, the host (SetParameterFromGUI) and the plug-in's own parameter handling follow; a
// parameter without a bound control does not change. Values are read from the parameters, so the
// display's links are not needed here.

class IGraphics;
class IPlugBase;
class IScope;

struct ScopeGestureEffects {
  bool bandSelected = false;        // kCurrentFilterNr changed: visibility and band-listen filter
  int band = -1;                    // the band selected or edited
  bool bandEdited = false;          // band values changed: band controls' visibility
  bool mouseListenChanged = false;  // mouse-listen band started, moved or stopped: the listen filters
};

// Interprets the display's gesture fields with the graphics core's last mouse modifiers.
ScopeGestureEffects HandleScopeGesture(IScope* scope, IPlugBase* plug, IGraphics* graphics);

// The node menu's action on the band (0 toggle Active, 1 Type := value, 2 ChMode := value,
// 3 Slope := value, 4 reset the band, 8 toggle Solo; anything else nothing). True when it acted.
bool ApplyNodeMenuAction(IPlugBase* plug, IGraphics* graphics, int band, int action, int value);

// The mouse-listen band around a frequency for a level: centre limited to 50 .. 20000 Hz, Q from the
// level limited to +-30 dB (0.7 at 0 dB), half-width in decades.
struct MouseListenBand {
  double centreHz, q, halfWidthDecades, lowHz, highHz;
};
MouseListenBand ComputeMouseListenBand(double hz, double db);
