#pragma once
// The plug-in's editor methods: they lay out the editor's controls, apply the visibility rules, move
// the meters and set up the analyser display (IScope), reading the plug-in's mirrors, links and
// flags. They live with the plug-in; the editor's classes (editor/) know nothing of VORNMono.
//
// Threads: LayoutEditor runs in the plug-in's constructor or from BuildEditor; the others run
// wherever parameter handling, set-up or the editor timer runs, under the plug-in mutex.

class IGraphics;
class VORNMono;

// mode 0: creates every control at the current GUI scale, attaches them to the editor, stores the
// control indices and pointers in plug->GetEditorLinks() and hands the display the plug-in's
// ScopeDataLinks. mode 1: only rescales the existing controls.
void LayoutEditor(VORNMono* plug, IGraphics* editor, int mode);
// The visibility rules from the current mirrors; marks every control dirty.
void UpdateControlVisibility(VORNMono* plug);
// Grays or un-grays each band's Slope, Gain and Q controls by the band's filter type.
void UpdateBandControlsVisibility(VORNMono* plug);
// Meter positions and texts from the main meters (editor thread).
void UpdateMeterDisplays(VORNMono* plug);
// The display set-up: analyser resolution and delays, links, node positions.
void ConfigureScope(VORNMono* plug);
// After the DSP set-up rewrote the links: the display clears its node arrays and recomputes the
// node positions from the band mirrors. Nothing without a display.
void RefreshScopeNodes(VORNMono* plug);
// The custom-threshold menu's shown name (the current threshold's name or a progress text).
void SetCustomThresholdLabel(VORNMono* plug, const char* text);
