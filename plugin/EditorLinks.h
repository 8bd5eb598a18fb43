#pragma once
// The editor controls the plug-in addresses directly, stored by the editor layout: indices in the
// IGraphics control list (-1 while there is none) and pointers to the three controls with their own
// operations. The plug-in reaches those operations only through the editor's entry points
// (plugin/EditorLayout.h), so it needs no control class here.

#include "editor/EditorControlIndices.h"

class IScope;
class ICustomThresholdMenu;
class IExtPresetMenuNewExt;

struct EditorLinks {
  int thresholdKnob[2] = {-1, -1};
  int bypassSwitch[2] = {-1, -1};       // kAB on each page
  int tovraLiteMenu[2] = {-1, -1};      // kTovraLiteMode
  int deltaMonitorSwitch[2] = {-1, -1};
  int aiModeSwitch[2] = {-1, -1};       // kAIMode, one on each page
  int aiProcModeMenu = -1;
  int learnButton[2] = {-1, -1};
  int learnProgress[2] = {-1, -1};
  int offlineIndicator = -1;
  int recordButton = -1;                // command 147
  int clearButton = -1;                 // command 146
  int customThresholdMenuIdx = -1;
  int presetBarIdx = -1;
  int scopeIdx = -1;

  ICustomThresholdMenu* customThresholdMenu = nullptr;
  IExtPresetMenuNewExt* presetBar = nullptr;
  IScope* scope = nullptr;

  // Every control the editor's own rules address (visibility, meters), as the layout recorded it.
  EditorControlIndices controls;
};
