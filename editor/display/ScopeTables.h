#pragma once
// The analyser display's fixed tables: the frequency-range colour gradient, the note names, the
// overlay sets (piano keys and named frequency ranges) and the grid frequencies with their labels.
// Built once, read-only afterwards.

#include <string>
#include <vector>

#include "graphics/IColor.h"

// The colour of a frequency on the eight-stop gradient from 10 Hz (red) to 22 kHz (purple), opaque.
IColor FrequencyGradientColor(double hz);

// One entry of an overlay set.
struct BandLabel {
  std::string name;
  std::string shortName;
  double lowHz = 0.0;
  double highHz = 0.0;
  bool enabled = true;
  bool pianoKey = false;
  bool blackKey = false;
  double keyDrawLowHz = 0.0;  // piano keys only
  double keyDrawHighHz = 0.0;
};

struct BandLabelSet {
  std::string name;
  std::vector<BandLabel> labels;
};

// The 14 overlay sets; the overlay value v (1..14) selects entry v - 1. Entry 0 is the 108 piano keys.
const std::vector<BandLabelSet>& ScopeOverlaySets();

// The 42 grid frequencies with their label ("" for none) and the label's leftward shift in pixels.
struct GridFrequency {
  double hz;
  const char* label;
  int shift;
};
constexpr int kGridFrequencyCount = 42;
const GridFrequency* ScopeGridFrequencies();

// The note nearest to hz: name such as "A 4" or "C#5", cents such as " +0C" or "-12C", and the
// octave number. Outside 10..20000 Hz both texts are "---" and the octave 0.
struct NoteName {
  char name[16];
  char cents[16];
  int octave;
};
NoteName NoteNameForFrequency(double hz);
