// A placeholder layout until the editor is built: no controls, so nothing is bound, shown or grayed.
#include "editor/EditorLayout.h"

void LayoutEditor(VORNMono*, IGraphics*, int) {}
void UpdateControlVisibility(VORNMono*) {}
void UpdateBandControlsVisibility(VORNMono*) {}
void UpdateMeterDisplays(VORNMono*) {}
void ConfigureScope(VORNMono*) {}
void RefreshScopeNodes(VORNMono*) {}
void SetCustomThresholdLabel(VORNMono*, const char*) {}
