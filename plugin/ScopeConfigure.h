#pragma once
// What the plug-in's parameter and command handling tells the analyser display, besides the entry
// points of plugin/EditorLayout.h (ConfigureScope, RefreshScopeNodes). Each does nothing while the
// editor has no display. Thread: wherever the plug-in handles the change, under its mutex; the
// display takes the values as atomics and applies them on the main thread.

class VORNMono;

// The display state that follows one parameter: input spectrum, custom threshold shown and on,
// slope readout, tilt, overlay, current band, band-listen shading, the linked zoom (kGScale) and, for
// band parameters, the node positions.
void UpdateScopeFromParam(VORNMono* plug, int paramIdx);

// The band-listen shading := the current band's listen design and edges, from the band mirrors.
void ShowBandListenOnScope(VORNMono* plug);

// The display's smoothing of both analysers' spectra: levels rise at once and fall with a 0.5 s
// smoothing time, at each analyser's rate and size. Nothing without a display; a set-up that configures an
// analyser anew calls it again.
void SetScopeAnalyserSmoothing(VORNMono* plug);
