#pragma once
// The analyser display's coordinate model: the visible frequency and level ranges, the mappings
// between frequency/level and pixels, the zoom-dependent grid steps, node heights by filter type,
// the size metrics that follow the GUI scale, and the analysers' smoothing coefficient.
//
// Pure arithmetic, no state beyond the values passed in. Every conversion from double to pixel goes
// through ClampToPixel, so a 0 Hz bin (log10 0 = -inf), an infinite or a NaN level never reaches an
// int conversion: those land far outside the plot and are clipped by the drawing code.

#include <cmath>

// The filter designs in the order the band-type mirror holds them (the design order of the signal
// engine, not the Type parameter's order). The display keeps its own copy of the numbering so that
// the editor does not depend on the signal engine.
enum ScopeFilterType : int {
  kScopeAPeak = 0,
  kScopeALowCut = 1,
  kScopeAHighCut = 2,
  kScopeALowShelf = 3,
  kScopeAHighShelf = 4,
  kScopeATiltShelf = 5,
  kScopeAFlatTilt = 6,
  kScopeABandPass = 7,
  kScopeANotch = 8,
  kScopeDPeak = 9,
  kScopeDLowCut = 10,
  kScopeDHighCut = 11,
  kScopeDLowShelf = 12,
  kScopeDHighShelf = 13,
  kScopeDTiltShelf = 14,
  kScopeDBandPass = 15,
  kScopeGain = 16,
};
constexpr int kScopeFilterTypeCount = 17;

// How a band's node height is taken from its values.
enum class NodeHeightKind { kGain, kCutQ, kZero };
NodeHeightKind NodeHeightKindOf(int filterType);
bool IsGainType(int filterType);
// Node height in dB: the gain for gain types, 20 log10 |Q / 0.7| for cut types (-360 when that
// ratio is at most 1e-30), 0 for band-pass, notch and unknown types.
double NodeHeightDb(int filterType, double gainDb, double q);

// Linear magnitude to dB as the display draws it: -360 for |m| <= 1e-30 and for NaN; finite always.
double MagnitudeToDb(double magnitude);

// A double pixel position limited to +-1e6 before it becomes an int; NaN gives nanPixel.
// Inline: the curves map thousands of points per frame.
inline int ClampToPixel(double v, int nanPixel) {
  constexpr double kPixelLimit = 1e6;
  if (std::isnan(v)) return nanPixel;
  return static_cast<int>(v < -kPixelLimit ? -kPixelLimit : (v > kPixelLimit ? kPixelLimit : v));
}

// Frequency axis constants.
constexpr double kScopeMinSpanDecades = 0.30102999566398120;  // log10 2: one octave
constexpr double kScopeDefaultSpanFraction = 0.81;
constexpr double kScopeDefaultOffsetFraction = 1.0;

// Level axis constants.
constexpr double kEqFullLo = -72.0;
constexpr double kEqFullHi = 72.0;
constexpr double kEqMinHalfRange = 3.0;
constexpr double kEqOffsetDb = 12.0;
constexpr double kSpectrumFullLo = -144.0;
constexpr double kSpectrumFullHi = 0.0;

struct ScopeFrequencyRange {
  double lo = 0.0, hi = 0.0;
};
// span = minSpan + (fullSpan - minSpan) * spanFraction, offset = (fullSpan - span) * offsetFraction,
// lo = floor(10^(log10 fMin + offset)), hi = floor(10^(log10 fMin + offset + span)).
ScopeFrequencyRange ComputeVisibleFrequencyRange(double fMin, double fMax, double spanFraction,
                                                 double offsetFraction);

struct ScopeLevelRanges {
  double eqLo = kEqFullLo, eqHi = kEqFullHi;
  double specLo = kSpectrumFullLo, specHi = kSpectrumFullHi;
};
// From the EQ scale factor z: g = max(z, 3 / 72), the EQ view (-72 g - 12 g) .. (72 g - 12 g), and
// the spectrum view the same range moved down by 72 dB.
ScopeLevelRanges ComputeLevelRanges(double z);

struct ScopeGridSteps {
  double minor = 6.0, major = 12.0, label = 24.0;
};
ScopeGridSteps GridStepsForScale(double z);

// The plot and its ranges: everything the mappings need.
struct ScopeAxes {
  int L = 0, T = 0, R = 0, B = 0;
  double fLo = 40.0, fHi = 30000.0;
  double eqLo = kEqFullLo, eqHi = kEqFullHi;
  double specLo = kSpectrumFullLo, specHi = kSpectrumFullHi;

  int W() const { return R - L; }
  int H() const { return B - T; }
  double Decades() const { return std::log10(fHi) - std::log10(fLo); }
  // The fraction of the width at which f lies (log axis); -inf for 0 Hz, NaN for NaN.
  double XFraction(double hz) const { return (std::log10(hz) - std::log10(fLo)) / Decades(); }

  // x of a frequency, truncated: nodes, grid, frequency labels, spectrum points.
  int XTrunc(double hz) const;
  // x of a frequency, rounded to the nearest pixel: overlays, listen ranges, response curves.
  int XRound(double hz) const;
  double FreqAtX(double x) const;
  // y of a level on the EQ scale (truncated); NaN maps to the bottom edge.
  int YEq(double db) const { return YOn(db, eqLo, eqHi); }
  int YSpectrum(double db) const { return YOn(db, specLo, specHi); }
  int YOn(double db, double lo, double hi) const { return B - ClampToPixel(H() * (db - lo) / (hi - lo), 0); }
  // y of a level on the EQ scale, rounded (response curves and the 0 dB row).
  int YEqRound(double db) const { return B - ClampToPixel(std::floor((db - eqLo) * H() / (eqHi - eqLo) + 0.5), 0); }
  double DbAtY(double y) const { return eqLo + (B - y) / H() * (eqHi - eqLo); }
};

// Sizes that follow the GUI scale (sx, sy); the level-label widths are measured by the caller.
struct ScopeMetrics {
  int readoutFontSize = 13;
  int labelFontSize = 12;
  int levelLabelWidth = 0;   // "-48" in the label font
  int cursorDbBoxWidth = 0;  // "-48.0" in the label font
  int nodeRadius = 7;
  int rangeNameFontSize = 15;
  int frameShadeLines = 32;
  int stripOffset1 = 67, stripOffset2 = 48, stripHeight = 16;
  int peakGap = 32, peakRowHeight = 20, peakColumnOffset = 10;
  int readoutMargin = 5;
  int whiteKeyHeight = 15, blackKeyHeight = 10;
  int rangeLabelWidth = 20, rangeLabelHeight = 12;
};
ScopeMetrics ComputeScopeMetrics(double sx, double sy);

// The display's analyser smoothing times: levels fall with a 0.5 s smoothing time and rise at once.
constexpr double kScopeSmoothingFallSeconds = 0.5;
constexpr double kScopeSmoothingRiseSeconds = 0.0;
// The analysers' smoothing coefficient for a time T in seconds: 10^(K / (-T / 100 * rate)) with
// K = (N * floor(N / 4096)) / (overlap * 60) in integer arithmetic, N the bin count; 0 when T <= 0.
double ScopeSmoothingCoefficient(double seconds, double sampleRate, int binCount, int overlap);
