#pragma once
// Which editor controls are shown, hidden and grayed, derived every time from the plug-in's current
// values: the band board shows one band's row (or none), the meters gray when metering is off, one
// of the two A/B copy buttons and one of the two threshold knobs show, the smart page covers the
// main panel in the "Smart" GUI mode, and a band's Slope, Gain or Q grays when its filter type does
// not use it. The functions keep no state: calling them twice gives the same flags.
//
// Threads: they run on the thread of their caller (the plug-in's parameter handling may run on the
// host's thread); they only write control flags, which are atomics of IControl.

#include "editor/EditorControlIndices.h"

class IGraphics;

// The values the rules read (the plug-in's int mirrors).
struct EditorVisibilityState {
  int showFilterParameter = 0;   // the band board is shown
  int currentFilterNr = 0;       // band 0..11 whose row the board shows
  int mainMeterChannelMode = 0;  // 5: metering off
  int parameterAB = 0;           // 0 "A", 1 "B"
  int customThresholdOn = 0;
  int aiMode = 0;                // 1: "Smart"
  int aiInfoText = 0;
};

// What a filter design code leaves unused, as graying flags.
struct BandGraying {
  bool slope, gain, q;
};
BandGraying BandGrayingFor(int designCode);

void UpdateControlVisibility(IGraphics* graphics, const EditorControlIndices& indices,
                             const EditorVisibilityState& state);
// Un-grays the band's Slope, Gain and Q controls, then grays those its design code does not use.
void UpdateBandControls(IGraphics* graphics, int band, int designCode);
// UpdateBandControls for the twelve bands; designCodes holds twelve entries.
void UpdateBandControlsVisibility(IGraphics* graphics, const int* designCodes);
