#pragma once
// The editor's layout: LayoutEditor fills the plug-in's IGraphics with every control of the user
// interface in a fixed order (mode 0, once per plug-in object) and later rescales them to a new GUI
// scale (mode 1). It binds each control to its parameter or command, loads its image from the
// shared image table (editor/EditorImages.h), gives it its tooltip and keeps the indices the
// plug-in addresses later in EditorControlIndices.
//
// All positions are editor units at scale 1 (872 x 498, origin top-left); every control but the
// black background panel has a layout rectangle x, y, w, h with all four values scaled, so the
// editor scales uniformly; image-sized controls take one frame of their image.
//
// Threads: mode 0 runs on the thread that constructs the plug-in, before any window exists; mode 1
// on the main thread. Neither takes a lock.

#include <array>
#include <functional>
#include <string>

#include "editor/EditorControlIndices.h"
#include "graphics/IGraphicsTypes.h"

class IControl;
class IGraphics;
class IPlugBase;

enum EditorLayoutMode : int { kEditorLayoutBuild = 0, kEditorLayoutRescale = 1 };

// Where a maker of a control supplied by another part of the editor puts it: it returns the new
// control (LayoutEditor adds it and stores its index) and may store its typed pointer in the record.
using EditorControlMaker = std::function<IControl*(IPlugBase* plug, EditorControlIndices* indices)>;

struct EditorLayoutSettings {
  // GUI-scale state of the plug-in.
  double referenceWidth = 872.0;
  double referenceHeight = 498.0;
  double scaleX = 1.0;
  double scaleY = 1.0;
  // Texts the placeholders of the preset bar and the custom-threshold menu show.
  std::string presetName = "Init";
  std::string customThresholdName = "----------";
  // Filter design code of each band, for the band board's graying at the end of the build.
  std::array<int, kEditorBands> bandDesignCodes{};

  // Controls whose classes belong to other parts of the editor. A maker left empty (or returning
  // null) gets a placeholder of the same place: the analyser display on {93, 85, 780, 429}, its
  // option menu at (762, 87), the band selector at (124, 358), the help menu on {0, 0, 112, 32},
  // the custom-threshold menu on {168, 457, 384, 479}, and the preset bar from (331, 7).
  EditorControlMaker makeScope;
  EditorControlMaker makeAnalyzerMenu;
  EditorControlMaker makeBandSelector;
  EditorControlMaker makeHelpMenu;
  EditorControlMaker makeCustomThresholdMenu;
  EditorControlMaker makePresetBar;
};

// Mode 0 builds, mode 1 rescales, any other mode does nothing. Mode 0 writes *indices; it expects
// an editor without controls.
void LayoutEditorControls(IPlugBase* plug, IGraphics* graphics, int mode, const EditorLayoutSettings& settings,
                  EditorControlIndices* indices);

// The editor's images, as LayoutEditor loads them: "resources/img/<file>" with the table's frames.

IBitmap LoadEditorImage(IGraphics* graphics, int resourceId);

// Where the preset bar and its parts sit: the control's rectangle spans the name field
// {357, 7, 538, 29} and the three buttons at (331, 7), (544, 7) and (572, 7), each one frame of
// its image.
struct PresetBarGeometry {
  int x = 331, y = 7, w = 0, h = 0;
};
PresetBarGeometry PresetBarRect();
