#pragma once
// The meters' arithmetic and the editor-timer step that moves them: the level bars show -60 dB ..
// +12 dB linearly over their height, the peak lines the running maximum from the top, the readouts
// the running maximum with one decimal ("-inf" at -90 dB and below), the peak LEDs the indicator's
// value (inverted on request), and the smart page's gain-reduction meter is full at the learn
// strength's range (6, 12 or 18 dB of reduction).
//
// A level that is zero, negative or not a number shows as the bottom of the scale and "-inf", never
// as NaN. Threads: UpdateMeterDisplays runs on the main thread; the readings are copied from the
// plug-in's atomics by the caller.

#include <cstddef>

#include "editor/EditorControlIndices.h"

class IGraphics;

// One meter group as the plug-in's detector and indicator report it.
struct MeterReading {
  double level = 0.0;       // current level, linear
  double runningMax = 0.0;  // linear
  double displayGain = 1.0;
  double dbFactor = 8.685889638065037;  // 20 / ln 10
  double indicator = 0.0;   // peak indicator 0..1
  int invertIndicator = 0;
};

struct MeterDisplayInputs {
  MeterReading in, out;
  int aiProcMode = 1;          // 0 "Soft", 1 "Normal", 2 "Strong"
  double gainReduction = 1.0;  // linear
};

// dB of a linear level through the group's gain and factor: ln(x * gain) * factor.
double MeterDb(const MeterReading& m, double linear);
// Bar value 0..1 for a level in dB.
double MeterBarValue(double db);
// Peak-line value: 1 at the bottom of the scale, 0 at +12 dB and above.
double MeterPeakLineValue(double db);
// The readout of a running maximum in dB: one decimal, rounded half up, or "-inf" when it rounds to
// -90.0 or below (or is not a number). Writes at most size bytes, terminator included.
void FormatPeakReadout(double db, char* out, std::size_t size);
// The LED's value: the indicator, or 1 - indicator when inverted.
double PeakLedValue(double indicator, int invert);
// The gain-reduction meter's value 0..1 for the learn strength (0, 1, 2) and a linear gain reduction.
double AiMeterValue(int aiProcMode, double gainReduction);

void UpdateMeterDisplays(IGraphics* graphics, const EditorControlIndices& indices, const MeterDisplayInputs& inputs);
