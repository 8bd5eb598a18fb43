/*
 * Helpers for the pre-filter band board. They tell which filter type codes carry a gain, are cuts
 * or take the Q wheel, pick the listen filter design and its band edges, and sum the bands'
 * magnitude responses. They also round and step edited values. None of them keeps state:
 * SummedResponseDb only reads the bank and switches passed to it.
 */
#include "plugin/PreFilterBoard.h"

#include <algorithm>
#include <cmath>

using vorn::dsp::EqFilterType;

namespace prefilter {

bool TypeHasGain(int t) {
  switch (t) {
    case 0: case 3: case 4: case 5: case 6: case 9: case 12: case 13: case 14: case 16: return true;
    default: return false;
  }
}

bool TypeIsCut(int t) { return t == 1 || t == 2 || t == 10 || t == 11; }

bool TypeTakesQWheel(int t) {
  switch (t) {
    case 0: case 3: case 4: case 5: case 7: case 8: case 9: case 15: return true;
    default: return false;
  }
}

// Codes 1, 4, 10 and 13 listen through a low cut, 2, 3, 11 and 12 through a high cut, and every
// other code through a band pass.
EqFilterType ListenDesignForType(int t) {
  switch (t) {
    case 1: case 4: case 10: case 13: return vorn::dsp::kEqALowCut;
    case 2: case 3: case 11: case 12: return vorn::dsp::kEqAHighCut;
    default: return vorn::dsp::kEqABandPass;
  }
}

// The edges lie symmetrically around f on a log10 scale, and the width w shrinks toward 0 as q
// grows. The edges are then clamped to 20 .. 22000 Hz.
void ListenEdges(double f, double q, double* lowHz, double* highHz) {
  const double h = 0.5 / q;
  const double w = std::log(h + std::sqrt(h * h + 1.0)) * 2.8853900817779268 / 6.0;
  *lowHz = std::max(20.0, std::pow(10.0, std::log10(f) - w));
  *highHz = std::min(22000.0, std::pow(10.0, std::log10(f) + w));
}

bool AnySolo(const BandSwitches& s) {
  for (int b = 0; b < kBandCount; ++b)
    if (s.solo[b] != 0) return true;
  return false;
}

// With band in range, only that band's response is returned. With -1, the result sums each running
// band whose source equals key or is 0. Any other band gives 0.
double SummedResponseDb(const vorn::dsp::CEqBandFilter* bank, const BandSwitches& s, double f, double rate,
                        int key, int band) {
  if (band >= 0 && band < kBandCount) return 0.0 + bank[band].GetResponseDb(f, rate);
  if (band != -1) return 0.0;
  // The solo state is computed once and passed to BandRuns for every band.
  const bool solo = AnySolo(s);
  double sum = 0.0;
  for (int b = 0; b < kBandCount; ++b) {
    if (!BandRuns(s, b, solo)) continue;
    if (s.source[b] == key || s.source[b] == 0) sum += bank[b].GetResponseDb(f, rate);
  }
  return sum;
}

// Halves round toward +infinity: -0.125 with 2 decimals gives floor(-12.5 + 0.5) / 100 = -0.12.
double SnapToDecimals(double x, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::floor(x * scale + 0.5) / scale;
}

// Each call moves at most one step, whatever the size of wheelCount, and stays within minimum ..
// maximum.
int StepEnumValue(int v, int minimum, int maximum, int wheelCount) {
  if (wheelCount > 0) return v >= maximum ? maximum : v + 1;
  if (wheelCount < 0) return v <= minimum ? minimum : v - 1;
  return v;
}

// Takes |q| onto a log scale, subtracts dDb and converts back; a result at or below -144 gives q =
// 0.
double DragQByDb(double q, double dDb) {
  const double a = std::fabs(q);
  double db = a <= 6.309e-8 ? -144.0 : std::log(a) * 8.685889638065037;
  db -= dDb;
  return db <= -144.0 ? 0.0 : std::exp(db * 0.11512925464970228);
}

double WheelNormalisedQ(double normalised, int wheelCount, bool fine) {
  // A positive count lowers the value. For example, 0.5 with 3 coarse counts gives 0.47, clamped
  // to 0 .. 1.
  const double n = normalised + wheelCount * (fine ? -0.001 : -0.01);
  return std::clamp(n, 0.0, 1.0);
}


}  // namespace prefilter
