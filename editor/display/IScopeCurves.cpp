// The spectrum, custom-threshold and gain-change curves: sampling a spectrum into points (per FFT
// bin, from a band list, or averaged per pixel column), offsets, tilt and difference, and drawing the
// points as a smooth line with a filled area under it.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/display/IScope.h"
#include "graphics/IGraphics.h"

namespace {

struct CurveColors {
  IColor line, fill;
};
constexpr CurveColors kCustomThresholdColors{{255, 205, 124, 35}, {32, 205, 124, 35}};
constexpr CurveColors kInputPeakColors{{255, 42, 47, 52}, {0, 42, 47, 52}};
constexpr CurveColors kInputColors{{255, 58, 63, 68}, {64, 58, 63, 68}};
constexpr CurveColors kGainChangeColors{{255, 1, 143, 183}, {64, 1, 143, 183}};
constexpr CurveColors kGainChangeCustomColors{{255, 243, 101, 101}, {32, 243, 101, 101}};
constexpr CurveColors kOutputPeakColors{{255, 74, 79, 84}, {0, 74, 79, 84}};
constexpr CurveColors kOutputColors{{255, 90, 95, 100}, {64, 90, 95, 100}};

constexpr double kLog2Of1000 = 9.965784284662087;
constexpr double kBandListTopHz = 22050.0;

// Level in dB of a band list at f: linear in dB between the last band at or below f and the next
// one. Points out of ascending order (and NaN frequencies) are skipped, below the first band the
// first band's level holds, past the last the last band's. No valid band: the floor.
double BandListDb(const double* freqs, const double* levels, int count, double f) {
  // lo is the last accepted band at or below f and hi the first accepted band above it. kept holds
  // the last accepted frequency and starts at minus infinity, so the first finite frequency is
  // always accepted.
  int lo = -1, hi = -1;
  double kept = -HUGE_VAL;
  for (int i = 0; i < count; ++i) {
    const double fi = freqs[i];
    // A NaN fails this test, and so does any frequency not above the last accepted one. With freqs
    // 100, 50, 200 and f = 150: band 0 becomes lo, 50 is skipped and 200 becomes hi, so t = 0.5
    // between the levels of 100 and 200 Hz.
    if (!(fi > kept)) continue;
    kept = fi;
    if (fi <= f) {
      lo = i;
    } else {
      hi = i;
      break;
    }
  }
  // A count of zero, or only NaN frequencies, leaves both indices unset.
  if (lo < 0 && hi < 0) return -360.0;
  if (lo < 0) return MagnitudeToDb(levels[hi]);
  if (hi < 0) return MagnitudeToDb(levels[lo]);
  const double dbLo = MagnitudeToDb(levels[lo]), dbHi = MagnitudeToDb(levels[hi]);
  const double t = (f - freqs[lo]) / (freqs[hi] - freqs[lo]);  // freqs[hi] > freqs[lo] by the skip
  return dbLo + (dbHi - dbLo) * t;
}

// Magnitude of a per-bin spectrum over bins i1..i2 (mean), or interpolated at fractional bin pos.
double AveragedMagnitude(const double* bins, int count, int i1, int i2, double pos) {
  // Callers pass at least two bins, so these clamps always yield valid indices.
  i1 = std::clamp(i1, 0, count - 1);
  i2 = std::clamp(i2, 0, count - 1);
  // More than two bins between the neighbouring columns' frequencies are averaged: i1 = 3 and i2 =
  // 6 give the mean of bins 3 to 6. Otherwise pos is interpolated linearly: pos 3.25 gives 0.75 *
  // bins[3] + 0.25 * bins[4].
  if (i2 - i1 > 1) {
    double sum = 0.0;
    for (int i = i1; i <= i2; ++i) sum += bins[i];
    return sum / (i2 - i1 + 1);
  }
  // The last bin has no right neighbour to interpolate with.
  if (i1 + 1 >= count) return bins[count - 1];
  const double t = std::clamp(pos - i1, 0.0, 1.0);
  return bins[i1] * (1.0 - t) + bins[i1 + 1] * t;
}

}  // namespace

// The control points move out from P1 and P2 along the chord between each one's neighbours, scaled
// by tension / 2. With the 0.5 that RenderCurve passes, P0.x = 0 and P2.x = 20 give c1x = P1.x +
// 5. t = 0 returns P1 and t = 1 returns P2.
void IScope::SplinePoint(const double p[4][2], double tension, double t, double* x, double* y) {
  const double c1x = p[1][0] + tension / 2.0 * (p[2][0] - p[0][0]);
  const double c1y = p[1][1] + tension / 2.0 * (p[2][1] - p[0][1]);
  const double c2x = p[2][0] - tension / 2.0 * (p[3][0] - p[1][0]);
  const double c2y = p[2][1] - tension / 2.0 * (p[3][1] - p[1][1]);
  const double u = 1.0 - t;
  *x = u * u * u * p[1][0] + 3.0 * t * u * u * c1x + 3.0 * t * t * u * c2x + t * t * t * p[2][0];
  *y = u * u * u * p[1][1] + 3.0 * t * u * u * c1y + 3.0 * t * t * u * c2y + t * t * t * p[2][1];
}

// Points are written into the front of `points`, which only grows; entries past the returned count
// are left from earlier curves. The peak is the emitted point with the highest tilted level within
// fLo..fHi. If there is none, it keeps hz 0 and -144 dB.
int IScope::BuildCurvePoints(const CurveRequest& rq, std::vector<CurvePoint>* points, CurvePoint* peak) const {
  const ScopeAxes& a = mAxes;
  const double fs = mView.sampleRate;
  const double nyquist = fs / 2.0;
  const int w = a.W();
  int count = 0;
  CurvePoint best;
  best.hz = 0.0;
  best.db = -144.0;
  best.rawDb = -144.0;
  // Only levels above -144 dB can become the peak.
  double bestLevel = -144.0;

  // x: the point's column; octaves: log2 of f (at least 1 Hz) above 1 kHz, which the tilt scales.
  auto emitAt = [&](double f, double q, double p, int x, double octaves) {
    // The buffer grows one point at a time and never shrinks, so once it has reached its largest
    // size, building a curve allocates nothing.
    if (static_cast<int>(points->size()) <= count) points->resize(count + 1);
    CurvePoint& pt = (*points)[count++];
    // The tilt offset is octaves times dB per octave: a tilt of 3 at 4 kHz (2 octaves above 1 kHz)
    // adds 6 dB to the spectrum-scale row.
    const double d = octaves * rq.tilt;
    pt.hz = f;
    pt.rawDb = q;
    pt.tiltDb = d;
    pt.x = x;
    pt.rawY = a.YOn(q + d, rq.scaleLo, rq.scaleHi);
    // A difference is q - p, with both floored at -144 dB, drawn on the EQ scale without tilt. For
    // example, output -20 and input -26 give +6 dB. rawY still carries the tilt.
    if (rq.difference) {
      pt.db = std::max(q, -144.0) - std::max(p, -144.0);
      pt.y = a.YEq(pt.db);
    } else {
      pt.db = q;
      pt.y = pt.rawY;
    }
    // Even for a difference, the peak is chosen by the tilted level q + d, not by the drawn value.
    if (f >= a.fLo && f <= a.fHi && q + d > bestLevel) {
      bestLevel = q + d;
      best = pt;
    }
  };
  auto emit = [&](double f, double q, double p) {
    // The per-point column and octaves are computed here; the per-bin mode passes its cached ones
    // instead.
    emitAt(f, q, p, a.XTrunc(f), std::log2(std::max(f, 1.0)) - kLog2Of1000);
  };

  // An unknown mode emits no points, so nothing is drawn and the peak keeps its defaults.
  switch (rq.curveMode) {
    case 2: {
      const int n = rq.curve.binCount;
      const double* bins = rq.curve.bins;
      // At least two bins are needed, because the bin spacing divides by n - 1.
      if (!bins || n < 2) break;
      int limit = n;
      if (rq.difference) {
        if (!rq.other.bins) break;
        limit = std::min(n, rq.other.binCount);  // the two analysers may be relinked apart
      }
      // Bins are spaced evenly from 0 to Nyquist: 1025 bins at 44100 Hz are about 21.5 Hz apart.
      const double step = nyquist / (n - 1);
      // Every bin's column and octaves depend only on the geometry: kept from frame to frame.
      BinGeometry& geo = mBinGeometry;
      // mBinGeometry is mutable so this const method can refill it. It is rebuilt only when the
      // bin count, the spacing, the plot's left or right edge, or the frequency range differs from
      // the cached values.
      if (geo.count != n || geo.step != step || geo.L != a.L || geo.R != a.R || geo.fLo != a.fLo ||
          geo.fHi != a.fHi) {
        geo.x.resize(static_cast<std::size_t>(n));
        geo.octaves.resize(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
          const double f = step * k;
          geo.x[k] = a.XTrunc(f);
          geo.octaves[k] = std::log2(std::max(f, 1.0)) - kLog2Of1000;
        }
        geo.count = n;
        geo.step = step;
        geo.L = a.L;
        geo.R = a.R;
        geo.fLo = a.fLo;
        geo.fHi = a.fHi;
      }
      for (int k = 0; k < limit; ++k) {
        const double f = step * k;
        // Bin frequencies ascend, so the first bin past fHi ends the loop. Bins below fLo are
        // still emitted; RenderCurve skips segments that lie wholly outside the range.
        if (f > a.fHi) break;
        const double q = MagnitudeToDb(bins[k]) + rq.offset;
        const double p = rq.difference ? MagnitudeToDb(rq.other.bins[k]) + rq.otherOffset : 0.0;
        emitAt(f, q, p, geo.x[k], geo.octaves[k]);
      }
      break;
    }
    case 1: {
      const CurveSource& c = rq.curve;
      if (!c.bandFreqs || !c.bandLevels || c.bandCount <= 0) break;
      if (rq.difference && (!rq.other.bandFreqs || !rq.other.bandLevels || rq.other.bandCount <= 0)) break;
      // This mode samples every second column.
      for (int col = 0; col < w; col += 2) {
        double f = a.FreqAtX(a.L + col);
        // This is continue, not break, so every column is tested against the top frequency.
        if (f > kBandListTopHz) continue;
        // The max keeps the clamp range valid when the sample rate is zero or below 2 Hz.
        f = std::clamp(f, 1.0, std::max(1.0, nyquist));
        const double q = BandListDb(c.bandFreqs, c.bandLevels, c.bandCount, f) + rq.offset;
        const double p =
            rq.difference
                ? BandListDb(rq.other.bandFreqs, rq.other.bandLevels, rq.other.bandCount, f) + rq.otherOffset
                : 0.0;
        emit(f, q, p);
      }
      break;
    }
    case 0: {
      const int n = rq.curve.binCount;
      if (!rq.curve.bins || n < 2 || !(nyquist > 0.0)) break;
      if (rq.difference && (!rq.other.bins || rq.other.binCount < 2)) break;
      // The column is clamped into the plot, so at the edges the neighbours four columns away fall
      // back to the first or last column.
      auto freqAt = [&](int col) { return a.FreqAtX(a.L + std::clamp(col, 0, std::max(w - 1, 0))); };
      auto binAt = [&](double f, int bins) { return ClampToPixel(f * (bins - 1) / nyquist, 0); };
      // This mode samples every fourth column, averaging the bins between the frequencies of the
      // columns four to each side.
      for (int col = 0; col < w; col += 4) {
        const double f = freqAt(col);
        if (f > nyquist) continue;
        const double f1 = freqAt(col - 4), f2 = freqAt(col + 4);
        // At 1 kHz with 1025 bins and a Nyquist of 22050 Hz, pos is 1000 * 1024 / 22050, about
        // 46.4.
        const double pos = f * (n - 1) / nyquist;
        const double m = AveragedMagnitude(rq.curve.bins, n, binAt(f1, n), binAt(f2, n), pos);
        const double q = MagnitudeToDb(m) + rq.offset;
        double p = 0.0;
        if (rq.difference) {
          // The other analyser can have its own bin count, so its positions are computed from that
          // count.
          const int on = rq.other.binCount;
          const double opos = f * (on - 1) / nyquist;
          p = MagnitudeToDb(AveragedMagnitude(rq.other.bins, on, binAt(f1, on), binAt(f2, on), opos)) +
              rq.otherOffset;
        }
        emit(f, q, p);
      }
      break;
    }
    default:
      break;
  }
  // The peak is stored even when no point was emitted.
  if (peak) *peak = best;
  return count;
}

// The layers are painted in order: the custom threshold, the input kinds, the output kinds, then
// the gain change. Each later curve paints over the earlier ones.
void IScope::DrawSpectra(IGraphics* g, bool skipGainChange) {
  mCanvas->BeginLayer("spectra");
  const ScopeAxes& a = mAxes;
  const ScopeLinkView& k = mView;
  const int mode = mOptions.curveMode;

  if (mState.customThresholdShown.load() && k.ctCount > 0 && k.ctFreqs && k.ctLevels) {
    CurveRequest rq;
    // The custom threshold always uses the band-list mode and gets no tilt, whatever the
    // configured curve mode.
    rq.curve = {0, nullptr, k.ctCount, k.ctFreqs, k.ctLevels};
    rq.offset = -72.0 - mView.ctReferenceDb;
    rq.scaleLo = a.specLo;
    rq.scaleHi = a.specHi;
    rq.curveMode = 1;
    DrawCurve(g, rq, kCustomThresholdColors.line, kCustomThresholdColors.fill, true, true, false, 0);
  }

  struct Kind {
    bool enabled;
    const double* inBins;
    const double* inBands;
    const double* outBins;
    const double* outBands;
    CurveColors inColors, outColors;
    bool fill;
  };
  // Each kind pairs the input and output arrays of one statistic. The peak kind draws a line with
  // no fill.
  const Kind kinds[3] = {
      {mOptions.peakCurves, k.inPeakBins, k.inPeakBands, k.outPeakBins, k.outPeakBands, kInputPeakColors,
       kOutputPeakColors, false},
      {mOptions.smoothedCurves, k.inSmoothBins, k.inSmoothBands, k.outSmoothBins, k.outSmoothBands, kInputColors,
       kOutputColors, true},
      {mOptions.meanCurves, k.inMeanBins, k.inMeanBands, k.outMeanBins, k.outMeanBands, kInputColors, kOutputColors,
       true},
  };
  const double offset = mView.thresholdOffsetDb;
  const double tilt = mState.tilt.load();
  auto spectrumRequest = [&](int binCount, const double* bins, int bandCount, const double* bandFreqs,
                             const double* bands) {
    CurveRequest rq;
    rq.curve = {binCount, bins, bandCount, bandFreqs, bands};
    rq.offset = offset;
    rq.tilt = tilt;
    rq.scaleLo = a.specLo;
    rq.scaleHi = a.specHi;
    rq.curveMode = mode;
    return rq;
  };

  // The input curves need a band count above zero even when they are drawn per bin.
  if (mState.inputSpectrumShown.load() && k.inBandCount > 0) {
    for (const Kind& kind : kinds) {
      if (!kind.enabled) continue;
      DrawCurve(g, spectrumRequest(k.inBinCount, kind.inBins, k.inBandCount, k.inBandFreqs, kind.inBands),
                kind.inColors.line, kind.inColors.fill, true, kind.fill, false, 0);
    }
  }
  if (mOptions.outputCurves && k.outBandCount > 0) {
    for (const Kind& kind : kinds) {
      if (!kind.enabled) continue;
      DrawCurve(g, spectrumRequest(k.outBinCount, kind.outBins, k.outBandCount, k.outBandFreqs, kind.outBands),
                kind.outColors.line, kind.outColors.fill, true, kind.fill, false, 1);
    }
  }
  // The gain change is output minus input on the EQ scale, clipped at 0 dB, in peak slot 1. The
  // loop starts at 1 so the peak kind is left out. When both smoothed and mean are on, the mean
  // curve's peak replaces the smoothed one's.
  if (mOptions.gainChangeCurves && k.inBandCount > 0 && k.outBandCount > 0 && !skipGainChange) {
    const CurveColors& colors = mState.customThresholdOn.load() ? kGainChangeCustomColors : kGainChangeColors;
    for (int i = 1; i < 3; ++i) {  // smoothed, then mean
      const Kind& kind = kinds[i];
      if (!kind.enabled) continue;
      CurveRequest rq;
      rq.curve = {k.outBinCount, kind.outBins, k.outBandCount, k.outBandFreqs, kind.outBands};
      rq.other = {k.inBinCount, kind.inBins, k.inBandCount, k.inBandFreqs, kind.inBands};
      rq.difference = true;
      rq.scaleLo = a.eqLo;
      rq.scaleHi = a.eqHi;
      rq.curveMode = mode;
      DrawCurve(g, rq, colors.line, colors.fill, true, true, true, 1);
    }
  }
}

// All curves share mPoints. Slot 0 holds the input and custom threshold and slot 1 the output and
// gain change, so each later curve in a slot replaces the peak the readout shows.
void IScope::DrawCurve(IGraphics* g, const CurveRequest& request, const IColor& line, const IColor& fill,
                       bool drawLine, bool drawFill, bool clipAtZero, int slot) {
  CurvePoint peak;
  const int count = BuildCurvePoints(request, &mPoints, &peak);
  mPeak[slot] = peak;
  RenderCurve(g, line, fill, mPoints.data(), count, drawLine, drawFill, clipAtZero);
  if (mOptions.levelStrip != 0)
    DrawLevelStrip(g, mPoints.data(), count, peak, request.scaleLo, request.scaleHi, request.difference, slot);
}

void IScope::DrawLevelStrip(IGraphics* g, const CurvePoint* points, int count, const CurvePoint& peak, double scaleLo,
                            double scaleHi, bool difference, int slot) {
  if (count < 2) return;
  const ScopeAxes& a = mAxes;
  // A zero or NaN range draws no strip.
  const double range = scaleHi - scaleLo;
  if (!(range > 0.0)) return;
  // Difference curves are coloured by their drawn value, others by their tilted level, matching
  // the peak's level below.
  auto levelOf = [difference](const CurvePoint& p) { return difference ? p.db : p.rawDb + p.tiltDb; };
  const double peakLevel = peak.rawDb + peak.tiltDb;
  const int offset = slot == 0 ? mMetrics.stripOffset1 : mMetrics.stripOffset2;
  IChannelBlend* blend = GetBlend();
  // Black (transparent) at 0, blue, yellow, green and red at the quarters; alpha reaches 128 at 1/4.
  static constexpr IColor kStops[5] = {{0, 0, 0, 0}, {128, 0, 0, 255}, {128, 255, 255, 0}, {128, 0, 255, 0},
                                       {128, 255, 0, 0}};
  // k only moves forward across columns, which relies on the points ascending in frequency, as
  // every curve mode emits them.
  int k = 0;
  for (int c = 0; c < a.W(); ++c) {
    const double f = a.FreqAtX(a.L + c);
    if (f > a.fHi) continue;
    while (k + 1 < count - 1 && points[k + 1].hz <= f) ++k;
    const CurvePoint& p1 = points[k];
    const CurvePoint& p2 = points[k + 1];
    const double span = p2.hz - p1.hz;
    // Coincident points (zero span) take p1's level.
    const double t = span > 0.0 ? std::clamp((f - p1.hz) / span, 0.0, 1.0) : 0.0;
    double level = levelOf(p1) + (levelOf(p2) - levelOf(p1)) * t;
    double fraction;
    // Mode 2 measures each column against the peak when the peak is above -90 dB. With a range of
    // 60, a level 12 dB below the peak gives fraction 48 / 60 = 0.8. Other modes place the level
    // within the curve's own scale.
    if (mOptions.levelStrip == 2) {
      if (peakLevel > -90.0) level -= peakLevel;
      level = std::clamp(level, -range, 0.0);
      fraction = (level + range) / range;
    } else {
      level = std::clamp(level, scaleLo, scaleHi);
      fraction = (level - scaleLo) / range;
    }
    if (!(fraction >= 0.0)) fraction = 0.0;  // NaN
    const double q = std::min(fraction, 1.0) * 4.0;
    // i picks the pair of stops and is capped at 3, so fraction 1 uses the last pair with u = 1.
    // Fraction 0.8 gives q 3.2, i 3 and u 0.2, a mix of green and red.
    const int i = std::min(static_cast<int>(q), 3);
    const double u = q - i;
    const IColor& s0 = kStops[i];
    const IColor& s1 = kStops[i + 1];
    const IColor color(static_cast<int>(s0.A + (s1.A - s0.A) * u), static_cast<int>(s0.R + (s1.R - s0.R) * u),
                       static_cast<int>(s0.G + (s1.G - s0.G) * u), static_cast<int>(s0.B + (s1.B - s0.B) * u));
    const int x = a.L + c;
    // Each column gets a one-pixel-wide bar, offset up from the plot's bottom by the slot's strip
    // offset.
    mCanvas->FillRect(g, color, IRECT(x, a.B - offset, x + 1, a.B - offset + mMetrics.stripHeight), blend);
  }
}

void IScope::DrawPeakReadout(IGraphics* g, int slot) {
  // Slots here count from 1: slot 1 reads mPeak[0] and slot 2 reads mPeak[1].
  if (slot < 1 || slot > 2) return;
  const CurvePoint& peak = mPeak[slot - 1];
  const double level = peak.rawDb + peak.tiltDb;
  // This rejects NaN as well as peaks at or below -90 dB.
  if (!(level > -90.0)) return;
  mCanvas->BeginLayer("peak readout");
  const ScopeAxes& a = mAxes;
  IChannelBlend* blend = GetBlend();
  const int x = a.XTrunc(peak.hz), y = a.YSpectrum(level);
  // The dot is drawn only where the peak falls inside the plot; the text boxes are drawn
  // regardless.
  if (PlotRect().Contains(x, y)) mCanvas->FillCircle(g, IColor(128, 255, 0, 0), x, y, 2.0f, blend);
  const int margin = mMetrics.readoutMargin;
  const int top = a.T, bottom = a.T + mMetrics.peakRowHeight;
  mLabelStyle.color = IColor(255, 255, 255, 255);
  mLabelStyle.align = IText::kAlignNear;
  char text[48];
  std::snprintf(text, sizeof text, "%.0lfHz", std::clamp(peak.hz, 0.0, 1e9));
  // The boxes are sized from fixed sample strings, so their width does not change with the digits
  // shown.
  const int freqWidth = mCanvas->MeasureWidth(g, &mLabelStyle, "99999Hz");
  const int freqRight = a.R - mMetrics.peakGap;
  const int freqLeft = freqRight - freqWidth;
  mCanvas->FillRect(g, IColor(128, 25, 26, 29), IRECT(freqLeft - margin, top, freqRight + margin, bottom), blend);
  mCanvas->Text(g, &mLabelStyle, text, IRECT(freqLeft, top, freqRight, bottom));
  const NoteName note = GetNoteName(peak.hz);
  std::snprintf(text, sizeof text, "%s %s", note.name, note.cents);
  // Two-digit octaves need one more character, so a wider sample string is measured.
  const int noteWidth = mCanvas->MeasureWidth(g, &mLabelStyle, note.octave < 10 ? "A#9  +99C" : "A#10 +99C");
  const int noteRight = freqLeft - mMetrics.peakColumnOffset;
  const int noteLeft = noteRight - noteWidth;
  mCanvas->FillRect(g, IColor(128, 25, 26, 29), IRECT(noteLeft - margin, top, noteRight + margin, bottom), blend);
  mCanvas->Text(g, &mLabelStyle, text, IRECT(noteLeft, top, noteRight, bottom));
}

void IScope::RenderCurve(IGraphics* g, const IColor& line, const IColor& fill, const CurvePoint* points, int count,
                         bool drawLine, bool drawFill, bool clipAtZero) {
  if (count < 2) return;
  const ScopeAxes& a = mAxes;
  const int zero = ZeroDbRow();
  const int last = count - 1;
  auto limited = [&](const CurvePoint& p) {
    CurvePoint q = p;
    q.x = std::clamp(q.x, a.L, a.R);
    q.y = std::clamp(q.y, a.T, a.B);
    // Clipped at 0 dB: no gain change sits on the 0 dB row itself (not a truncation below it), and
    // nothing rises above it.
    if (clipAtZero && (q.y < zero || q.db >= 0.0)) q.y = zero;
    return q;
  };
  // Points that share a pixel column (hundreds of FFT bins per column at the top of the range) draw
  // as one vertical span per column: the union of their connected pieces, in one line.
  int runX = 0, runTop = 0, runBottom = 0;
  bool run = false;
  IChannelBlend* blend = GetBlend();
  // While gathering, CurveFillPiece collects fills instead of painting them at once.
  mFillGathering = drawFill && mFillBySpans;
  if (mFillGathering) {
    const int bottom = clipAtZero ? zero : a.B;
    // When the curve is clipped, its fill ends at the 0 dB row. min and max keep the span rows
    // within the plot.
    mFillSpans.Begin(a.L, a.R, std::min(bottom, a.B), std::max(bottom, a.T));
    mFillSpansColor = fill;
  }
  auto flushRun = [&]() {
    // A run whose top and bottom are the same row paints no line.
    if (run && drawLine && runTop != runBottom) CurveLinePiece(g, line, runX, runTop, runX, runBottom, blend);
    run = false;
  };
  for (int i = 0; i < last; ++i) {
    const CurvePoint& p1 = points[i];
    const CurvePoint& p2 = points[i + 1];
    // Segments with both ends below fLo or both above fHi are skipped.
    if ((p1.hz < a.fLo && p2.hz < a.fLo) || (p1.hz > a.fHi && p2.hz > a.fHi)) continue;
    const CurvePoint q1 = limited(p1);
    const CurvePoint q2 = limited(p2);
    if (q1.x == q2.x) {
      if (!run || runX != q1.x) {
        flushRun();
        run = true;
        runX = q1.x;
        runTop = runBottom = q1.y;
      }
      runTop = std::min({runTop, q1.y, q2.y});
      runBottom = std::max({runBottom, q1.y, q2.y});
      continue;  // no fill within one column
    }
    flushRun();
    // At the ends there is no outer neighbour, so the first segment uses P1 as P0 and the last
    // uses P2 as P3.
    const CurvePoint q0 = limited(points[std::max(i - 1, 0)]);
    const CurvePoint q3 = limited(points[std::min(i + 2, last)]);
    const CurvePoint* quad[4] = {&q0, &q1, &q2, &q3};
    // The step count is the larger pixel distance, capped at 10. From (100, 50) to (103, 80) it
    // gives 10; a one-pixel move gives 1, a single straight piece.
    const int steps = std::min(10, std::max(std::abs(q1.x - q2.x), std::abs(q1.y - q2.y)));
    if (drawLine) DrawSplineSegment(g, line, fill, quad, a.B, steps, 0.5, true, false);
    // The fill runs in a second pass, down to the 0 dB row when clipped and otherwise to the
    // plot's bottom.
    if (drawFill) DrawSplineSegment(g, line, fill, quad, clipAtZero ? zero : a.B, steps, 0.5, false, true);
  }
  flushRun();
  // Whatever fill is still gathered is painted last. Fills under a line piece were already flushed
  // before that line, so lines stay on top.
  FlushCurveFill(g, blend);
  mFillGathering = false;
}

void IScope::CurveLinePiece(IGraphics* g, const IColor& line, int x0, int y0, int x1, int y1, IChannelBlend* blend) {
  // A line lights pixels only within the box of its end points: fills gathered there go first.
  if (!mFillSpans.Empty() && mFillSpans.Touches(x0, x1, y0, y1)) FlushCurveFill(g, blend);
  mCanvas->Line(g, line, x0, y0, x1, y1, blend);
}

void IScope::CurveFillPiece(IGraphics* g, const IColor& fill, const IRECT& r, IChannelBlend* blend) {
  // Without gathering, each piece is painted straight away.
  if (!mFillGathering) {
    mCanvas->FillRect(g, fill, r, blend);
    return;
  }
  // Add refuses a piece it cannot merge into the gathered spans.
  if (mFillSpans.Add(r)) return;
  // A column filled twice (a spline that doubles back) or a piece off the common row: what is
  // gathered goes first, then this piece.
  FlushCurveFill(g, blend);
  if (!mFillSpans.Add(r)) mCanvas->FillRect(g, fill, r, blend);
}

void IScope::FlushCurveFill(IGraphics* g, IChannelBlend* blend) {
  // Every gathered run is painted in the colour recorded when gathering began.
  mFillSpans.Flush([&](const IRECT& r) { mCanvas->FillRect(g, mFillSpansColor, r, blend); });
}

void IScope::DrawSplineSegment(IGraphics* g, const IColor& line, const IColor& fill, const CurvePoint* p[4],
                               int bottom, int steps, double tension, bool drawLine, bool drawFill) {
  const ScopeAxes& a = mAxes;
  IChannelBlend* blend = GetBlend();
  const double pts[4][2] = {{static_cast<double>(p[0]->x), static_cast<double>(p[0]->y)},
                            {static_cast<double>(p[1]->x), static_cast<double>(p[1]->y)},
                            {static_cast<double>(p[2]->x), static_cast<double>(p[2]->y)},
                            {static_cast<double>(p[3]->x), static_cast<double>(p[3]->y)}};
  auto piece = [&](int x0, int y0, int x1, int y1) {
    // Each fill piece covers the columns x0..x1 from the piece's end row y1 to the bottom, clipped
    // to the plot. Vertical pieces add no fill.
    if (drawFill && x0 != x1) {
      const int top = std::min(y1, bottom), low = std::max(y1, bottom);
      IRECT r(std::max(std::min(x0, x1), a.L), std::max(top, a.T), std::min(std::max(x0, x1), a.R),
              std::min(low, a.B));
      if (r.R > r.L && r.B > r.T) CurveFillPiece(g, fill, r, blend);
    }
    if (drawLine && (x0 != x1 || y0 != y1)) CurveLinePiece(g, line, x0, y0, x1, y1, blend);
  };
  // Drawing starts at P1. With fewer than two steps, the only piece is the straight closing one to
  // P2.
  int px = p[1]->x, py = p[1]->y;
  if (steps >= 2) {
    for (int k = 1; k < steps; ++k) {
      double x, y;
      SplinePoint(pts, tension, static_cast<double>(k) / steps, &x, &y);
      // Spline points are rounded to the nearest pixel, so consecutive pieces share their ends.
      const int cx = static_cast<int>(std::floor(x + 0.5)), cy = static_cast<int>(std::floor(y + 0.5));
      piece(px, py, cx, cy);
      px = cx;
      py = cy;
    }
  }
  piece(px, py, p[2]->x, p[2]->y);  // the closing piece to P2
}
