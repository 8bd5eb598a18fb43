/*
 * Implements the display's coordinate arithmetic: node heights by filter type, dB conversion, the
 * visible frequency and level ranges, grid steps, pixel mappings, scaled metrics and the
 * analysers' smoothing coefficient. Each function reads only its arguments or the axes it is
 * called on. Every pixel result passes through ClampToPixel, so non-finite inputs land at a fixed
 * clipped position.
 */
#include "editor/display/ScopeCoordinates.h"

#include <algorithm>
#include <cfloat>

namespace {
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
}  // namespace

NodeHeightKind NodeHeightKindOf(int filterType) {
  switch (filterType) {
    case kScopeAPeak:
    case kScopeALowShelf:
    case kScopeAHighShelf:
    case kScopeATiltShelf:
    case kScopeAFlatTilt:
    case kScopeDPeak:
    case kScopeDLowShelf:
    case kScopeDHighShelf:
    case kScopeDTiltShelf:
    case kScopeGain:
      return NodeHeightKind::kGain;
    case kScopeALowCut:
    case kScopeAHighCut:
    case kScopeDLowCut:
    case kScopeDHighCut:
      return NodeHeightKind::kCutQ;
    default:
      return NodeHeightKind::kZero;
  }
}

bool IsGainType(int filterType) { return NodeHeightKindOf(filterType) == NodeHeightKind::kGain; }

double NodeHeightDb(int filterType, double gainDb, double q) {
  switch (NodeHeightKindOf(filterType)) {
    case NodeHeightKind::kGain:
      return gainDb;
    case NodeHeightKind::kCutQ: {
      // Q 0.7 sits at 0 dB, Q 1.4 at about +6.02 dB, and Q 0 at -360.
      const double ratio = std::fabs(q / 0.7);
      return ratio <= 1e-30 ? -360.0 : std::log(ratio) * kDbPerNeper;
    }
    case NodeHeightKind::kZero:
      break;
  }
  return 0.0;
}

double MagnitudeToDb(double magnitude) {
  // An infinite magnitude reads as the largest finite one, so that levels stay finite and
  // interpolating between them never multiplies infinity by zero.
  const double m = std::min(std::fabs(magnitude), DBL_MAX);
  if (!(m > 1e-30)) return -360.0;  // also NaN
  return std::log(m) * kDbPerNeper;
}

ScopeFrequencyRange ComputeVisibleFrequencyRange(double fMin, double fMax, double spanFraction,
                                                 double offsetFraction) {
  // A spanFraction of 0 shows one octave and 1 the full range; an offsetFraction of 0 pins the
  // view to fMin and 1 pins it to fMax.
  const double fullSpan = std::log10(fMax) - std::log10(fMin);
  const double span = kScopeMinSpanDecades + (fullSpan - kScopeMinSpanDecades) * spanFraction;
  const double offset = (fullSpan - span) * offsetFraction;
  ScopeFrequencyRange r;
  r.lo = std::floor(std::pow(10.0, std::log10(fMin) + offset));
  r.hi = std::floor(std::pow(10.0, std::log10(fMin) + offset + span));
  return r;
}

ScopeLevelRanges ComputeLevelRanges(double z) {
  const double c = (kEqFullLo + kEqFullHi) / 2.0;
  const double h = (kEqFullHi - kEqFullLo) / 2.0;
  // The floor of 3/72 keeps the EQ view at least 6 dB tall. For z = 1: eqLo = -84, eqHi = 60,
  // specLo = -156, specHi = -12.
  const double g = std::max(z, kEqMinHalfRange / h);
  ScopeLevelRanges r;
  r.eqLo = c - h * g - kEqOffsetDb * g;
  r.eqHi = c + h * g - kEqOffsetDb * g;
  r.specLo = kSpectrumFullLo - (kEqFullLo - r.eqLo);
  r.specHi = kSpectrumFullHi - (kEqFullHi - r.eqHi);
  return r;
}

ScopeGridSteps GridStepsForScale(double z) {
  // Fields are minor, major and label steps; smaller z means a taller zoom, so the steps get
  // finer.
  if (z < 0.15) return {1.0, 3.0, 1.0};
  if (z < 0.45) return {3.0, 6.0, 3.0};
  if (z < 0.8) return {6.0, 12.0, 6.0};
  return {12.0, 24.0, 12.0};
}

int ScopeAxes::XTrunc(double hz) const {
  // A NaN frequency gives the column left of the plot, L - 1.
  const double offset = static_cast<double>(static_cast<float>(W())) * XFraction(hz);
  return L + ClampToPixel(offset, -1);
}

int ScopeAxes::XRound(double hz) const {
  const double offset = std::floor(XFraction(hz) * W() + 0.5);
  return L + ClampToPixel(offset, -1);
}

double ScopeAxes::FreqAtX(double x) const {
  // The inverse of XFraction: x = L gives fLo and x = R gives fHi.
  return std::pow(10.0, std::log10(fLo) + (x - L) / W() * Decades());
}

ScopeMetrics ComputeScopeMetrics(double sx, double sy) {
  ScopeMetrics m;
  // Each size is truncated toward zero, so sy = 1.5 gives a node radius of 10.
  m.readoutFontSize = static_cast<int>(13 * sy);
  m.labelFontSize = static_cast<int>(12 * sy);
  m.nodeRadius = static_cast<int>(7 * sy);
  m.rangeNameFontSize = static_cast<int>(15 * sy);
  m.frameShadeLines = static_cast<int>(32 * sx);
  m.stripOffset1 = static_cast<int>(67 * sx);
  m.stripOffset2 = static_cast<int>(48 * sx);
  m.stripHeight = static_cast<int>(16 * sx);
  m.peakGap = static_cast<int>(32 * sx);
  m.peakRowHeight = static_cast<int>(20 * sy);
  m.peakColumnOffset = static_cast<int>(10 * sx);
  m.readoutMargin = static_cast<int>(5 * sx);
  m.whiteKeyHeight = static_cast<int>(15 * sx);
  m.blackKeyHeight = static_cast<int>(10 * sx);
  m.rangeLabelWidth = static_cast<int>(20 * sx);
  m.rangeLabelHeight = static_cast<int>(12 * sx);
  return m;
}

double ScopeSmoothingCoefficient(double seconds, double sampleRate, int binCount, int overlap) {
  // The rise time of 0 takes this path and yields a coefficient of 0.
  if (!(seconds > 0.0) || overlap <= 0 || !(sampleRate > 0.0)) return 0.0;
  const long long n = binCount;
  // Integer division throughout, e.g. N = 8192 and overlap 4 give k = 16384 / 240 = 68; at 44100
  // Hz with T = 0.5 the result is 10^(68 / -220.5), about 0.49.
  const long long k = (n * (n / 4096)) / (static_cast<long long>(overlap) * 60);
  return std::pow(10.0, static_cast<double>(k) / (-seconds / 100.0 * sampleRate));
}
