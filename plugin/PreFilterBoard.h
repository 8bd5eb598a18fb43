#pragma once
// The pre-filter board's glue that needs no plug-in object: the groups of filter types the edits treat
// alike, the band listen's range, the summed response the display draws, and the value steps and
// snaps of the display edits. (The EQ zoom's ranges and grid are the display's own.)
//
// All functions are pure or read only what they are given; none allocates, so the display may call the
// response for every point it draws.

#include <cstdint>

#include "dsp/filters/EqBandFilter.h"
#include "plugin/ParamMirrors.h"

namespace prefilter {

constexpr int kBandCount = kNumBands;

// Groups of EqFilterType values (the mirror's type) the display edits treat alike.
bool TypeHasGain(int eqType);     // a level drag moves the gain
bool TypeIsCut(int eqType);       // a level drag moves Q in dB
bool TypeTakesQWheel(int eqType);  // the wheel moves Q
// The band-listen design for the current band: A-Low Cut, A-High Cut or A-Band Pass.
vorn::dsp::EqFilterType ListenDesignForType(int eqType);
// The edges of the range the band listen plays around a band at f Hz with quality q: a sixth of the
// band's width in octaves (2 asinh(1 / 2q) / ln 2) as decades on each side, within 20 Hz .. 22 kHz.
void ListenEdges(double f, double q, double* lowHz, double* highHz);

// The board's per-band settings the response and the chain read: mirrors, twelve each.
struct BandSwitches {
  const MirrorInt* active;
  const MirrorInt* solo;
  const MirrorInt* source;  // 0 "Stereo", 1 "Left/Mid", 2 "Right/Side"
};

// Whether any band is soloed, and whether band b runs under that solo state.
bool AnySolo(const BandSwitches& s);
inline bool BandRuns(const BandSwitches& s, int b, bool solo) { return s.active[b] > 0 && (!solo || s.solo[b] > 0); }

// Response of the display bank in dB at frequency f (the bank is designed at `rate`). band 0..11: that
// band alone, whatever its switches; band -1: the sum over the bands that run and filter the channel
// `key` (Source equal to the key, or "Stereo"); any other band: 0 dB.
double SummedResponseDb(const vorn::dsp::CEqBandFilter* displayBank, const BandSwitches& s, double f,
                        double rate, int key, int band);

// x rounded to `decimals` places: floor(x * 10^d + 0.5) / 10^d.
double SnapToDecimals(double x, int decimals);

// One wheel step of an enumerated value within min..max, no wrap-around: up for a positive count, down
// for a negative one, unchanged for 0.
int StepEnumValue(int value, int minimum, int maximum, int wheelCount);

// A cut band's Q moved by d dB (the vertical drag on a cut node); 0 below -144 dB.
double DragQByDb(double q, double dDb);

// A Q wheel step on the normalised scale: -0.01 per count (-0.001 fine), held within 0..1.
double WheelNormalisedQ(double normalised, int wheelCount, bool fine);

}  // namespace prefilter
