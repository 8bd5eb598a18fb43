#pragma once
// The editor's seven text styles. All use the face "Verdana", orientation 0 and the default
// text-entry colours.

#include "graphics/IGraphicsTypes.h"

enum class EditorTextStyle : int {
  kPresetName,   // the preset bar's name
  kValueWhite,   // value buttons on the right and on the band board
  kValueSand,    // the dynamics buttons of the left column
  kKnobValue,    // the threshold knobs' value
  kValueGray,    // GR strength and max GR
  kMenuLabel,    // the custom-threshold menu's label
  kPeakValue,    // the meters' peak readouts
};

IText MakeEditorText(EditorTextStyle style);
