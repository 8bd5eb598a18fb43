// The display's layers in drawing order: grid, overlay, spectra and response curves, listen ranges,
// frame shade, labels, readouts and nodes.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/display/IScope.h"
#include "graphics/IGraphics.h"

namespace {

// Renders an equaliser-style plot by calling one painter per layer through mCanvas, all sharing
// the blend from GetBlend(). Frequency maps to x on a log scale and dB maps to y between eqLo and
// eqHi, both through mAxes. Painters read atomic fields in mState once per use and never write
// them. Response curves are sampled once per pixel column through mView.responseFn and cached
// until the axes, the callback, the band count or any band parameter changes. mLabelStyle,
// mRangeStyle and mReadoutStyle are shared mutable members, so each painter sets colour and
// alignment itself before it draws text.
constexpr IColor kLabelText(255, 151, 151, 151);
constexpr IColor kHighlightText(255, 255, 255, 255);
constexpr IColor kReadoutBox(128, 25, 26, 29);
constexpr IColor kGridMinor(255, 30, 34, 38);
constexpr IColor kGridMajor(255, 30, 34, 38);
// Indexed by channel key. It colours the sum curves and the side triangles on nodes whose chMode
// is 1 or 2. Key 0 is opaque; the others have alpha 223.
constexpr IColor kChannelKeyColors[kScopeChannelKeys] = {
    {255, 205, 146, 3}, {223, 170, 170, 255}, {223, 255, 170, 170}, {223, 255, 255, 170}, {223, 170, 255, 170}};
constexpr IColor kCursorDbText(255, 255, 196, 53);
// The same tint as the cursor dB text at half alpha, so level labels sit behind the live readout.
constexpr IColor kEqDbLabelText(128, 255, 196, 53);
constexpr IColor kActiveNodeRing(255, 240, 235, 245);
constexpr IColor kInactiveNodeCore(128, 0, 0, 0);
constexpr IColor kInactiveNodeRing(64, 128, 128, 128);
constexpr IColor kCurrentBandHalo(32, 128, 128, 128);
constexpr IColor kMouseListenRange(64, 255, 255, 127);
constexpr IColor kBandListenRange(127, 63, 63, 63);

// Takes the colour by value and returns it with only the alpha replaced; the RGB channels are
// kept.
IColor WithAlpha(IColor c, int alpha) {
  c.A = alpha;
  return c;
}

// A zero or negative step never matches, so such a grid step draws nothing. For n = -12 and step
// 6, fmod gives -0.0, which compares equal to 0.0, so the row counts.
bool IsMultiple(int n, double step) { return step > 0.0 && std::fmod(static_cast<double>(n), step) == 0.0; }

// Rounds half up before ClampToPixel: 2.5 gives 3 and -2.5 gives -2.
int RoundToInt(double v) { return ClampToPixel(std::floor(v + 0.5), 0); }

// Axis-aligned lines one pixel wide, ends included: the same pixels an antialiased line covers at
// whole coordinates, filled as spans.
IRECT HLineRect(int x1, int x2, int y) { return IRECT(std::min(x1, x2), y, std::max(x1, x2) + 1, y + 1); }
// The end order does not matter: VLineRect(10, 50, 20) gives IRECT(10, 20, 11, 51), covering rows
// 20 to 50.
IRECT VLineRect(int x, int y1, int y2) { return IRECT(x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1); }

}  // namespace

// Vertical alignment is fixed to the top, so every text box in this file is placed by its top
// edge.
IText IScope::Style(int size, const IColor& color, int align) const {
  IText t(size, color, "Verdana", IText::kStyleNormal, align, IText::kVAlignTop);
  return t;
}

// Measures the widest expected strings once, so the level label column and the cursor dB box keep
// fixed widths as values change. The colours and alignments set here are overwritten by each
// painter before it draws.
void IScope::MeasureMetrics(IGraphics* g) {
  mLabelStyle = Style(mMetrics.labelFontSize, kLabelText, IText::kAlignNear);
  mReadoutStyle = Style(mMetrics.readoutFontSize, ColorWhite, IText::kAlignNear);
  mRangeStyle = Style(mMetrics.rangeNameFontSize, kLabelText, IText::kAlignNear);
  mMetrics.levelLabelWidth = mCanvas->MeasureWidth(g, &mLabelStyle, "-48");
  mMetrics.cursorDbBoxWidth = mCanvas->MeasureWidth(g, &mLabelStyle, "-48.0");
  mMetricsMeasured = true;
}

// ApplyPending runs before the visibility check so that a pending visibility change takes effect
// this frame. mPreDrawFn runs even when no response callback is set, but nothing is painted then.
// Every path returns true.
bool IScope::Draw(IGraphics* g) {
  ApplyPending();
  if (!mState.visible.load()) return true;
  if (mPreDrawFn) mPreDrawFn(mPreDrawContext);
  if (!mView.responseFn) return true;
  if (!mMetricsMeasured) MeasureMetrics(g);
  // Node positions are computed before any layer so that DrawNodes uses this frame's positions.
  ComputeNodePositions();
  // Read once, so every layer gated by bypass agrees for the whole frame even if the atomic
  // changes during drawing.
  const bool bypassed = mState.bypassed.load() != 0;

  DrawGrid(g);
  DrawOverlay(g, false, 0.0);
  DrawOverlayHover(g);
  if (!bypassed) {
    DrawSpectra(g, false);
    if (mOptions.peakReadout != 0) DrawPeakReadout(g, mOptions.peakReadout);
    DrawEqCurves(g);
    DrawBandListenRange(g);
    DrawMouseListenRange(g);
  }
  DrawFrameShade(g);
  DrawLevelLabels(g);
  DrawFrequencyLabels(g);
  if (!bypassed) DrawCursorReadout(g);
  // Passed in so the nodes are hidden for the same reading of mouseListenOn that the listen-range
  // layers use.
  DrawNodes(g, mState.mouseListenOn.load() != 0);
  if (!bypassed) {
    DrawMaxGrReadout(g);
    if (mState.slopeReadoutShown.load()) DrawSlopeReadout(g);
  }
  return true;
}

// ---- Grid ----

void IScope::DrawGrid(IGraphics* g) {
  if (!mOptions.grid) return;
  mCanvas->BeginLayer("grid");
  const ScopeAxes& a = mAxes;
  IChannelBlend* blend = GetBlend();
  // Draws the two border rows, d = 0 at B and d = H() at B - H(), before the per-dB rows.
  for (int d : {0, a.H()}) mCanvas->FillRect(g, kGridMinor, HLineRect(a.L, a.R, a.B - d), blend);
  const ScopeGridSteps steps = GridSteps();
  // The integer dB values to test. For eqLo -24.6 and eqHi 24.4 these are -25 through 24.
  const int first = RoundToInt(a.eqLo), last = RoundToInt(a.eqHi);
  for (int n = first; n <= last; ++n) {
    // Rounded ends can fall outside the range; in the example above, n = -25 clamps to t = 0 and
    // lands on the bottom row.
    const double t = std::clamp((n - a.eqLo) / (a.eqHi - a.eqLo), 0.0, 1.0);
    // Truncates toward zero, so rows are never rounded upward past the scale position.
    const int y = a.B - static_cast<int>(a.H() * t);
    if (IsMultiple(n, steps.minor)) mCanvas->FillRect(g, kGridMinor, HLineRect(a.L, a.R, y), blend);
    // A value that is a multiple of both steps paints its row twice. Both colours are opaque and
    // equal, so the pixel result is the same.
    if (IsMultiple(n, steps.major)) mCanvas->FillRect(g, kGridMajor, HLineRect(a.L, a.R, y), blend);
  }
  const GridFrequency* grid = ScopeGridFrequencies();
  for (int i = 0; i < kGridFrequencyCount; ++i) {
    const double f = grid[i].hz;
    if (f < a.fLo || f > a.fHi) continue;
    // Uses XTrunc, the same column mapping the frequency labels use, so each label starts at its
    // own grid line.
    mCanvas->FillRect(g, kGridMinor, VLineRect(a.XTrunc(f), a.B, a.T), blend);
  }
}

// ---- Overlay ----

bool IScope::DrawOverlay(IGraphics* g, bool hoverOnly, double hz) {
  // Zero or negative means no overlay. A value k selects set k - 1, and a value past the last set
  // draws nothing.
  const int value = mState.overlay.load();
  if (value <= 0) return false;
  const std::vector<BandLabelSet>& sets = ScopeOverlaySets();
  if (value - 1 >= static_cast<int>(sets.size())) return false;
  const BandLabelSet& set = sets[value - 1];
  const ScopeAxes& a = mAxes;
  IChannelBlend* blend = GetBlend();
  // Offset of a frequency from L, rounded; 0 Hz (log10 = -inf) lands far left and is clamped below.
  auto px = [&a](double f) { return ClampToPixel(std::floor(a.XFraction(f) * a.W() + 0.5), -1000000); };
  // drewAny tells DrawOverlayHover whether any label contained the hovered frequency. announced
  // starts the layer lazily, so an overlay with nothing visible begins no layer.
  bool drewAny = false;
  bool announced = false;
  for (const BandLabel& label : set.labels) {
    if (!label.enabled) continue;
    // The hover pass keeps only labels whose range contains hz, with both ends included.
    if (hoverOnly && !(label.lowHz <= hz && hz <= label.highHz)) continue;
    int left, right, height;
    // Piano keys are inset from their key edges. For edges at px 100 and 120, a white key spans
    // columns L+101 to L+119 and a black key spans L+102 to L+118.
    if (label.pianoKey) {
      left = a.L + 1 + (label.blackKey ? 1 : 0) + px(label.keyDrawLowHz);
      right = a.L - 2 + (label.blackKey ? 0 : 1) + px(label.keyDrawHighHz);
      height = label.blackKey ? mMetrics.blackKeyHeight : mMetrics.whiteKeyHeight;
    } else {
      left = a.L + px(label.lowHz);
      right = a.L + px(label.highHz);
      height = mMetrics.whiteKeyHeight;
    }
    // A label wholly left or wholly right of the plot is skipped. One that is partly visible is
    // clamped to the plot edges.
    if ((left < a.L && right < a.L) || (left > a.R && right > a.R)) continue;
    left = std::clamp(left, a.L, a.R);
    right = std::clamp(right, a.L, a.R);
    if (!announced) {
      mCanvas->BeginLayer(hoverOnly ? "overlay hover" : "overlay");
      announced = true;
    }
    drewAny = true;
    if (label.pianoKey) {
      // In the hover pass every key is half-alpha red; otherwise black keys are dark and white
      // keys are light, both at alpha 192.
      const IColor color = hoverOnly        ? WithAlpha(ColorRed, 128)
                           : label.blackKey ? WithAlpha(ColorBlack, 192)
                                            : WithAlpha(ColorWhite, 192);
      mCanvas->FillRect(g, color, IRECT(left, a.T, right, a.T + height), blend);
      continue;
    }
    // A range is tinted by its low edge's frequency colour and drawn as two full-height edge lines
    // plus a top bar of whiteKeyHeight.
    const IColor color = WithAlpha(FrequencyGradientColor(label.lowHz), 128);
    mCanvas->FillRect(g, color, VLineRect(left, a.T, a.B), blend);
    mCanvas->FillRect(g, color, VLineRect(right, a.T, a.B), blend);
    mCanvas->FillRect(g, color, IRECT(left, a.T, right, a.T + height), blend);
    mRangeStyle.color = hoverOnly ? kHighlightText : kLabelText;
    mRangeStyle.align = IText::kAlignNear;
    const IRECT box(left + 2, a.T, left + mMetrics.rangeLabelWidth, a.T + mMetrics.rangeLabelHeight);
    const int width = mCanvas->MeasureWidth(g, &mRangeStyle, label.name.c_str());
    // The full name is used only if it ends before the right edge after a 2-pixel inset; otherwise
    // the short name is used if the range is wider than two font sizes; otherwise no text. With
    // font 10, left 100, right 130 and a name 40 wide: 142 is not below 130, but 120 is, so the
    // short name is drawn.
    if (left + 2 + width < right) {
      mCanvas->Text(g, &mRangeStyle, label.name.c_str(), box);
    } else if (left + 2 * mMetrics.rangeNameFontSize < right) {
      mCanvas->Text(g, &mRangeStyle, label.shortName.c_str(), box);
    }
  }
  return drewAny;
}

// Runs only while the mouse is inside the plot. Over a node it uses that band's frequency;
// otherwise it uses the frequency under the mouse. The note-name box appears only for overlay set
// 1, and only when some label contained that frequency.
void IScope::DrawOverlayHover(IGraphics* g) {
  const int overlay = mState.overlay.load();
  const int mx = mGesture.mouseX, my = mGesture.mouseY;
  if (overlay <= 0 || !PlotRect().Contains(mx, my)) return;
  const int node = HitTestNode(mx, my);
  const double hz = node >= 0 ? ReadBand(node).freq : mAxes.FreqAtX(mx);
  const bool hit = DrawOverlay(g, true, hz);
  if (overlay != 1 || !hit) return;
  const NoteName note = GetNoteName(hz);
  mLabelStyle.color = kHighlightText;
  mLabelStyle.align = IText::kAlignNear;
  // The width comes from a sample, not the actual name, so the box does not jitter as notes
  // change; two-digit octaves use the wider sample.
  const int width = mCanvas->MeasureWidth(g, &mLabelStyle, note.octave < 10 ? "A#9" : "A#10");
  const ScopeAxes& a = mAxes;
  const int margin = mMetrics.readoutMargin;
  const int x = ClampToPixel(std::floor(a.XFraction(hz) * a.W() + 0.5), 0);
  // Centred on the frequency's column and kept a margin inside both edges. When the plot is
  // narrower than the box, std::max makes the lower bound win, so the box sticks to the left.
  const int left = std::clamp(a.L + x - width / 2, a.L + margin, std::max(a.L + margin, a.R - width - margin));
  const int top = a.T + mMetrics.rangeLabelWidth;
  IChannelBlend* blend = GetBlend();
  mCanvas->FillRect(g, kReadoutBox, IRECT(left - margin, top, left + width + margin, top + mMetrics.labelFontSize),
                    blend);
  mCanvas->Text(g, &mLabelStyle, note.name, IRECT(left, top, left + width, top + mMetrics.labelFontSize));
}

// ---- Response curves ----

const double* IScope::ResponseColumns(int channelKey, int band) {
  // Band -1 asks for a channel key's sum curve. An invalid key or band returns nullptr, and
  // callers then draw nothing.
  if (channelKey < 0 || channelKey >= kScopeChannelKeys || band < -1 || band >= kScopeMaxBands) return nullptr;
  const int n = BandCount();
  // exchange(false) runs first on every call, so one stale request causes exactly one recompute
  // and is consumed even when other fields differ.
  bool same = !mResponseStale.exchange(false) && mResponseFn == mView.responseFn &&
              mResponseAxes.fLo == mAxes.fLo && mResponseAxes.fHi == mAxes.fHi && mResponseAxes.L == mAxes.L &&
              mResponseAxes.R == mAxes.R && mResponseBandCount == n;
  // The loop always runs, even once same is false, so mResponseBands holds the latest snapshot of
  // every changed band for the next comparison.
  for (int i = 0; i < n; ++i) {
    const BandSnapshot b = ReadBand(i);
    const BandSnapshot& c = mResponseBands[i];
    if (b.active != c.active || b.type != c.type || b.chMode != c.chMode || b.slope != c.slope || b.solo != c.solo ||
        b.gain != c.gain || b.freq != c.freq || b.q != c.q) {
      same = false;
      mResponseBands[i] = b;
    }
  }
  // Any change invalidates every slot, because each sum curve depends on all bands.
  if (!same) {
    for (bool& v : mResponseValid) v = false;
    mResponseFn = mView.responseFn;
    mResponseAxes = mAxes;
    mResponseBandCount = n;
  }
  // Slots 0..4: the sums per channel key; 5..16: one band each (channel key 0).
  const int slot = band < 0 ? channelKey : kScopeChannelKeys + band;
  std::vector<double>& column = mResponse[slot];
  if (!mResponseValid[slot]) {
    // Holds w + 1 samples, one per column boundary from 0 to w. The vector only grows and is never
    // shrunk.
    const int w = std::max(mAxes.W(), 0);
    if (static_cast<int>(column.size()) < w + 1) column.resize(w + 1);
    const double logLo = std::log10(mAxes.fLo), decades = mAxes.Decades();
    for (int x = 0; x <= w; ++x) {
      // Samples are spaced evenly in log frequency. With fLo 20, three decades and w 600, column
      // 300 is 10^(1.301 + 1.5), about 632 Hz.
      const double hz = std::pow(10.0, logLo + static_cast<double>(x) / w * decades);
      // Without a callback the curve is a flat 0 dB.
      column[x] = mView.responseFn ? mView.responseFn(mView.responseContext, hz, channelKey, band) : 0.0;
    }
    mResponseValid[slot] = true;
  }
  // The pointer points into mResponse[slot], so it must be used before a later call can grow that
  // vector.
  return column.data();
}

void IScope::DrawEqCurves(IGraphics* g) {
  // No curves are drawn while processing is inactive. The nodes check the same flag.
  if (!mState.processingActive.load()) return;
  mCanvas->BeginLayer("eq curves");
  double largestHover = 0.0;
  // Per-band curves are always evaluated with channel key 0. A hovered band whose channel key is
  // shown gets a fill at alpha weight×64 under its half-alpha line, and each line carries the node
  // marker.
  if (mOptions.perBandResponseCurves) {
    const int n = BandCount();
    for (int i = 0; i < n; ++i) {
      const BandSnapshot b = ReadBand(i);
      if (!b.active) continue;
      const double weight = mGesture.hoverWeight[i];
      const IColor color = FrequencyGradientColor(b.freq);
      const bool keyShown = b.chMode >= 0 && b.chMode < kScopeChannelKeys && mOptions.channelKeys[b.chMode];
      if (mGesture.hoverFlag[i] && keyShown) {
        DrawResponseCurve(g, color, WithAlpha(color, static_cast<int>(weight * 64)), 0, i, true, false, 1, false);
      }
      DrawResponseCurve(g, WithAlpha(color, 128), color, 0, i, false, true, 1, true);
      // Tracks the strongest hover among active bands; it fades the sum fills below.
      largestHover = std::max(largestHover, weight);
    }
  }
  // 0.12549… × 255 is 32, so sum fills have alpha 32 when nothing is hovered and fade toward 0 as
  // a band's hover weight nears 1. A weight of 0.5 gives 16.
  const int sumFillAlpha = static_cast<int>((1.0 - largestHover) * 0.12549019607843137 * 255);
  // Truncated: scale 1 gives 2, scale 1.4 gives 2 and scale 2 gives 4.
  const int thickness = static_cast<int>(2 * mScaleX);
  static constexpr int kOrder[kScopeChannelKeys] = {1, 2, 3, 4, 0};  // key 0 on top
  for (int key : kOrder) {
    if (!mOptions.channelKeys[key]) continue;
    const IColor& color = kChannelKeyColors[key];
    DrawResponseCurve(g, color, WithAlpha(color, sumFillAlpha), key, -1, false, true, thickness, false);
  }
}

void IScope::DrawResponseCurve(IGraphics* g, const IColor& line, const IColor& fill, int channelKey, int band,
                               bool drawFill, bool drawLine, int thickness, bool marker) {
  // Each level is mapped to a row by YEqRound and clamped to the plot, so curves beyond the dB
  // range run along the top or bottom edge.
  const double* levels = ResponseColumns(channelKey, band);
  if (!levels) return;
  const ScopeAxes& a = mAxes;
  const int w = a.W();
  IChannelBlend* blend = GetBlend();
  auto rowOf = [&a](double db) { return std::clamp(a.YEqRound(db), a.T, a.B); };
  // Fills between the curve and the 0 dB row, above or below it. Each column's rectangle uses the
  // previous sample's row, so the fill steps with the curve's left end.
  if (drawFill) {
    const int zero = rowOf(0.0);
    int prevX = a.L, prevY = rowOf(levels[0]);
    for (int x = 1; x <= w; ++x) {
      const int px = a.L + x, py = rowOf(levels[x]);
      // For prevY 80 and a zero row of 100, the rectangle covers rows 80 to 99.
      mCanvas->FillRect(g, fill, IRECT(prevX, std::min(prevY, zero), px, std::max(prevY, zero)), blend);
      prevX = px;
      prevY = py;
    }
  }
  if (drawLine) {
    // A thick curve is the line with copies shifted by up to thickness - 1 pixels around it: per
    // column that is one span from the segment's upper end minus the shift to its lower end plus the
    // shift, filled once (spans of neighbouring columns do not overlap, so the alpha stays even).
    // Neighbouring columns with the same span (the flat stretches) go as one rectangle: the same
    // pixels, each still painted once.
    const int spread = thickness - 1;
    IRECT run;  // columns pending, all with the same rows
    auto flush = [&]() {
      if (run.R > run.L) mCanvas->FillRect(g, line, run, blend);
      run = IRECT();
    };
    int prevX = a.L, prevY = rowOf(levels[0]);
    for (int x = 1; x <= w; ++x) {
      const int px = a.L + x, py = rowOf(levels[x]);
      // Thickness 1 or less draws plain line segments between neighbouring samples instead of
      // spans.
      if (spread <= 0) {
        mCanvas->Line(g, line, prevX, prevY, px, py, blend);
      } else {
        // For prevY 50, py 54 and spread 1, rows 49 to 55 are filled (bottom 56 is exclusive),
        // clamped to the plot.
        const int top = std::max(std::min(prevY, py) - spread, a.T);
        const int bottom = std::min(std::max(prevY, py) + spread, a.B) + 1;
        // A column joins the pending run only if it continues it directly (run.R == prevX) with
        // the same top and bottom.
        if (mMergeColumns && run.R > run.L && run.R == prevX && run.T == top && run.B == bottom) {
          run.R = px;
        } else {
          flush();
          run = IRECT(prevX, top, px, bottom);
          // With merging off, each column's span is flushed at once, so the spans are drawn one
          // per column.
          if (!mMergeColumns) flush();
        }
      }
      prevX = px;
      prevY = py;
    }
    // Draws the last pending run, which no later column could flush.
    flush();
  }
  // Markers are drawn only for single-band curves and only when a callback exists.
  if (marker && band >= 0 && band < BandCount() && mView.responseFn) {
    // From the curve at the band's frequency to the node's height, for the types whose node does not
    // sit on their curve's peak: shelves, tilts, cuts, band passes and notches.
    const BandSnapshot b = ReadBand(band);
    if (b.type == kScopeAPeak || b.type == kScopeDPeak || b.type == kScopeGain || b.type < 0 ||
        b.type >= kScopeFilterTypeCount)
      return;
    const int x = std::clamp(a.XRound(b.freq), a.L, a.R);
    // The start is evaluated directly at the band's frequency rather than read from the cached
    // columns, so it matches the curve there even between sample points.
    const int from = rowOf(mView.responseFn(mView.responseContext, b.freq, channelKey, band));
    // The node height is clamped to the plot without rounding, unlike the curve rows, which use
    // YEqRound.
    const int to = std::clamp(a.YEq(NodeHeightDb(b.type, b.gain, b.q)), a.T, a.B);
    mCanvas->Line(g, line, x, from, x, to, blend);
  }
}

// ---- Listen ranges ----

void IScope::DrawBandListenRange(IGraphics* g) {
  // Hidden while mouse listening is on, since the mouse range is drawn instead.
  if (!mState.bandListenShown.load() || mState.mouseListenOn.load()) return;
  const ScopeAxes& a = mAxes;
  int left = a.L, right = a.R;
  // Kind 1 spans from the centre to the right edge, kind 2 from the left edge to the centre, and
  // any other kind spans from low to high.
  switch (mState.bandListenKind.load()) {
    case 1:
      left = a.XRound(mState.bandListenCentre.load());
      break;
    case 2:
      right = a.XRound(mState.bandListenCentre.load());
      break;
    default:
      left = a.XRound(mState.bandListenLow.load());
      right = a.XRound(mState.bandListenHigh.load());
      break;
  }
  mCanvas->BeginLayer("band listen");
  left = std::clamp(left, a.L, a.R);
  right = std::clamp(right, a.L, a.R);
  mCanvas->FillRect(g, kBandListenRange, IRECT(left, a.T, right, a.B), GetBlend());
}

// Shades the plot between the mouse listen low and high frequencies, clamped to the plot edges.
void IScope::DrawMouseListenRange(IGraphics* g) {
  if (!mState.mouseListenOn.load()) return;
  const ScopeAxes& a = mAxes;
  mCanvas->BeginLayer("mouse listen");
  const int left = std::clamp(a.XRound(mState.mouseListenLow.load()), a.L, a.R);
  const int right = std::clamp(a.XRound(mState.mouseListenHigh.load()), a.L, a.R);
  mCanvas->FillRect(g, kMouseListenRange, IRECT(left, a.T, right, a.B), GetBlend());
}

// ---- Frame and labels ----

void IScope::DrawFrameShade(IGraphics* g) {
  mCanvas->BeginLayer("frame shade");
  const ScopeAxes& a = mAxes;
  const int n = mMetrics.frameShadeLines;
  const int d0 = static_cast<int>(2 * mScaleX);
  IChannelBlend* blend = GetBlend();
  // The alpha falls with the line index but never below sqrt(0.3) of full. For n = 4 the alphas
  // are 255, 220, 180 and 139 (the last is floored by 0.3), replacing kReadoutBox's own alpha.
  auto shade = [n](int i) {
    const double fraction = 1.0 - static_cast<double>(i) / n;
    return WithAlpha(kReadoutBox, static_cast<int>(std::sqrt(std::max(fraction, 0.3)) * 255));
  };
  // Line i lies d0 - i pixels outside the plot's bottom, left and right edges (inside once negative).
  // Its bottom row meets its own side columns and no other line's, as long as every side line runs
  // down from the top and the two sides stay apart. Then the bottom rows may all go first and each
  // side's columns after them in one pass, row by row: every pixel gets the same paints in the same
  // order as line by line, without a column walk down the whole plot per line.
  const int dLast = d0 - (n - 1);
  // The row-wise path also needs n to fit the fixed arrays, the innermost bottom row to stay at or
  // below the top, and the innermost side columns to stay apart.
  const bool byRows = mShadeByRows && n > 0 && n <= kMaxShadeLines && a.B + dLast >= a.T && a.L - dLast < a.R + dLast;
  if (!byRows) {
    // The fallback draws line by line: bottom row, then left column, then right column for each
    // line in turn.
    for (int i = 0; i < n; ++i) {
      const int d = d0 - i;
      const IColor c = shade(i);
      mCanvas->FillRect(g, c, HLineRect(a.L - d, a.R + d, a.B + d), blend);
      mCanvas->FillRect(g, c, VLineRect(a.L - d, a.T, a.B + d), blend);
      mCanvas->FillRect(g, c, VLineRect(a.R + d, a.T, a.B + d), blend);
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int d = d0 - i;
    mShadeColors[i] = shade(i);
    // The exclusive bottom row of each side column, one past that line's bottom row, matching
    // VLineRect's included end.
    mShadeBottoms[i] = a.B + d + 1;
    mCanvas->FillRect(g, mShadeColors[i], HLineRect(a.L - d, a.R + d, a.B + d), blend);
  }
  // Left, line i is column L - d0 + i; right, column R + d0 - i: from the left, the lines reversed.
  mCanvas->FillColumns(g, mShadeColors, mShadeBottoms, n, a.L - d0, a.T, blend);
  // The arrays are reversed in place for the right side. They are rebuilt from scratch the next
  // time this path runs, so leaving them reversed is harmless.
  std::reverse(mShadeColors, mShadeColors + n);
  std::reverse(mShadeBottoms, mShadeBottoms + n);
  mCanvas->FillColumns(g, mShadeColors, mShadeBottoms, n, a.R + dLast, a.T, blend);
}

// Labels every integer dB that is a multiple of the label step, except the exact range ends. Each
// is right-aligned at the plot's right edge and centred on its row.
void IScope::DrawLevelLabels(IGraphics* g) {
  mCanvas->BeginLayer("level labels");
  const ScopeAxes& a = mAxes;
  const ScopeGridSteps steps = GridSteps();
  const int size = mMetrics.labelFontSize;
  mLabelStyle.color = kEqDbLabelText;
  mLabelStyle.align = IText::kAlignFar;
  char text[32];
  for (int n = RoundToInt(a.eqLo); n <= RoundToInt(a.eqHi); ++n) {
    if (!IsMultiple(n, steps.label) || n == a.eqLo || n == a.eqHi) continue;
    // With H 200, range -24 to 24, n = 12 and size 10, y = B - int(200×36/48) - 5 = B - 155.
    const int y = a.B - static_cast<int>(a.H() * (n - a.eqLo) / (a.eqHi - a.eqLo)) - size / 2;
    // Labels within 12 pixels of the top or bottom edge are dropped.
    if (y < a.T + 12 || y > a.B - 12) continue;
    std::snprintf(text, sizeof text, "%d", n);
    mCanvas->Text(g, &mLabelStyle, text, IRECT(a.L + a.W() - mMetrics.levelLabelWidth, y, a.L + a.W(), y + size));
  }
}

// Labels the grid frequencies inside the axis range along the bottom edge. Entries with no label
// text still get a grid line but no label, and shift moves the text left of its line.
void IScope::DrawFrequencyLabels(IGraphics* g) {
  mCanvas->BeginLayer("frequency labels");
  const ScopeAxes& a = mAxes;
  const int size = mMetrics.labelFontSize;
  mLabelStyle.color = kLabelText;
  mLabelStyle.align = IText::kAlignNear;
  const GridFrequency* grid = ScopeGridFrequencies();
  for (int i = 0; i < kGridFrequencyCount; ++i) {
    const GridFrequency& e = grid[i];
    if (e.hz < a.fLo || e.hz > a.fHi || e.label[0] == '\0') continue;
    const int x = a.XTrunc(e.hz) - e.shift;
    // The box is narrower than most labels; text is not clipped to it.
    mCanvas->Text(g, &mLabelStyle, e.label, IRECT(x, a.B - size, x + 10, a.B - size + 10));
  }
}

// ---- Readouts ----

void IScope::DrawReadoutBox(IGraphics* g, const char* text, const char* widthSample, int centreX, int top,
                            const IColor& color) {
  const ScopeAxes& a = mAxes;
  const int size = mMetrics.labelFontSize;
  // The 5-pixel margin is not scaled, unlike most other offsets in this file.
  const int margin = 5;
  mLabelStyle.color = color;
  mLabelStyle.align = IText::kAlignNear;
  // The width is measured from the sample, not the text, so the box stays the same size as the
  // digits change.
  const int width = mCanvas->MeasureWidth(g, &mLabelStyle, widthSample);
  // The box is centred on centreX and clamped inside the plot the same way as the note box in
  // DrawOverlayHover.
  const int left = std::clamp(centreX - width / 2, a.L + margin, std::max(a.L + margin, a.R - width - margin));
  mCanvas->FillRect(g, kReadoutBox, IRECT(left - margin, top, left + width + margin, top + size), GetBlend());
  mCanvas->Text(g, &mLabelStyle, text, IRECT(left, top, left + width, top + size));
}

void IScope::DrawCursorReadout(IGraphics* g) {
  const ScopeAxes& a = mAxes;
  const int mx = mGesture.mouseX, my = mGesture.mouseY;
  // The 32-pixel strip at the right is excluded; the cursor dB box is drawn there.
  if (!IRECT(a.L, a.T, a.R - 32, a.B).Contains(mx, my)) return;
  mCanvas->BeginLayer("cursor readout");
  const int node = HitTestNode(mx, my);
  double hz = a.FreqAtX(mx);
  double level = a.DbAtY(my);
  // Over a node, the frequency snaps to the band's frequency. The level snaps to the band's gain
  // only for gain types; otherwise it stays at the mouse's level.
  if (node >= 0) {
    const BandSnapshot b = ReadBand(node);
    hz = b.freq;
    if (IsGainType(b.type)) level = b.gain;
  }
  const int size = mMetrics.labelFontSize;
  char text[64];
  const char* format = "%.3lf";
  const char* sample = "99.999";
  // Fewer decimals as the frequency grows, keeping about six characters: 1234.567 Hz prints
  // "1234.6" against the sample "9999.9", and 50 Hz prints "50.000".
  if (hz > 9999.0) {
    format = "%.0lf";
    sample = "99999";
  } else if (hz > 999.0) {
    format = "%.1lf";
    sample = "9999.9";
  } else if (hz > 99.0) {
    format = "%.2lf";
    sample = "999.99";
  }
  std::snprintf(text, sizeof text, format, hz);
  const int x = a.XTrunc(hz);
  DrawReadoutBox(g, text, sample, x, a.B - size, kHighlightText);
  if (mOptions.noteReadout) {
    const NoteName note = GetNoteName(hz);
    const bool wide = note.octave >= 10;
    if (node < 0) {
      std::snprintf(text, sizeof text, "%s", note.name);
      // Stacked above the frequency box: its top is size/3 + 2×size above B, while the frequency
      // box's top is size above B. Over a node it adds the cents.
      DrawReadoutBox(g, text, wide ? "A#10" : "A#9", x, a.B - size / 3 - 2 * size, kHighlightText);
    } else {
      std::snprintf(text, sizeof text, "%s %s", note.name, note.cents);
      DrawReadoutBox(g, text, wide ? "A#10 +99C" : "A#9 +99C", x, a.B - size / 3 - 2 * size, kHighlightText);
    }
  }
  std::snprintf(text, sizeof text, "%.1lf", level);
  const int left = a.L + a.W() - mMetrics.cursorDbBoxWidth;
  // With H 200, range -24 to 24, level 6 and size 10, this is B - 125 - 5. The clamp pins levels
  // outside the range to the top or bottom edge.
  int top = a.B - ClampToPixel(a.H() * (level - a.eqLo) / (a.eqHi - a.eqLo), 0) - size / 2;
  top = std::clamp(top, a.T, std::max(a.T, a.B - size));
  mCanvas->FillRect(g, kReadoutBox, IRECT(left, top, left + mMetrics.cursorDbBoxWidth, top + size), GetBlend());
  mLabelStyle.color = kCursorDbText;
  mLabelStyle.align = IText::kAlignNear;
  mCanvas->Text(g, &mLabelStyle, text, IRECT(left, top, left + mMetrics.cursorDbBoxWidth, top + size));
}

// Runs two passes. The first draws dim nodes for bands whose mView.bandActive is false; the second
// draws coloured nodes for bands whose snapshot is active. Everything is hidden while processing
// is inactive, with no bands, or while mouse listening.
void IScope::DrawNodes(IGraphics* g, bool mouseListenOn) {
  const int n = BandCount();
  if (!mState.processingActive.load() || n == 0 || mouseListenOn) return;
  mCanvas->BeginLayer("nodes");
  const ScopeAxes& a = mAxes;
  // The inner core is two pixels smaller than the ring.
  const int r = mMetrics.nodeRadius, s = r - 2;
  const int current = mState.currentBand.load();
  IChannelBlend* blend = GetBlend();
  for (int i = 0; i < n; ++i) {
    if (mView.bandActive[i]) continue;
    const Node& node = mNodes[i];
    // A node is drawn only if its whole ring fits inside the plot.
    if (node.x - r < a.L || node.x + r > a.R || node.y - r < a.T || node.y + r > a.B) continue;
    if (i == current) mCanvas->FillCircle(g, kCurrentBandHalo, node.x, node.y, 3.0f * s, blend);
    mCanvas->FillCircle(g, kInactiveNodeRing, node.x, node.y, static_cast<float>(r), blend);
    mCanvas->FillCircle(g, kInactiveNodeCore, node.x, node.y, static_cast<float>(s), blend);
  }
  // The triangle's half size: 7 pixels at scale 1, truncated when scaled.
  const int j = static_cast<int>(7 * mScaleX);
  for (int i = 0; i < n; ++i) {
    const BandSnapshot b = ReadBand(i);
    if (!b.active) continue;
    const Node& node = mNodes[i];
    // Active nodes need 4×s of room on each side, where their channel triangles sit.
    if (node.x - 4 * s < a.L || node.x + 4 * s > a.R || node.y - r < a.T || node.y + r > a.B) continue;
    const double weight = mGesture.hoverWeight[i];
    if (i == current) mCanvas->FillCircle(g, kCurrentBandHalo, node.x, node.y, 3.0f * s, blend);
    // At least half alpha, rising to full as the hover weight approaches 1.
    const int alpha = std::max(128, static_cast<int>(weight * 255));
    mCanvas->FillCircle(g, WithAlpha(kActiveNodeRing, alpha), node.x, node.y, static_cast<float>(r), blend);
    mCanvas->FillCircle(g, WithAlpha(FrequencyGradientColor(b.freq), alpha), node.x, node.y, static_cast<float>(s),
                        blend);
    // chMode 1 puts a triangle at the node's left pointing left; chMode 2 puts one at its right
    // pointing right. Other modes get none.
    if (b.chMode == 1 || b.chMode == 2) {
      const IColor c = WithAlpha(kChannelKeyColors[b.chMode], std::max(64, static_cast<int>(weight * 255)));
      if (b.chMode == 1) {
        const int tip = node.x - 4 * s;
        mCanvas->FillTriangle(g, c, tip, node.y, tip + j, node.y - j, tip + j, node.y + j, blend);
      } else {
        const int tip = node.x + 4 * s;
        mCanvas->FillTriangle(g, c, tip, node.y, tip - j, node.y - j, tip - j, node.y + j, blend);
      }
    }
  }
}

void IScope::DrawMaxGrReadout(IGraphics* g) {
  mCanvas->BeginLayer("max gr");
  const double linear = mState.maxGainReduction.load();
  // The threshold is about -144 dB. Zero, negative and NaN inputs fail the comparison and read as
  // -144. For example, 0.5 gives -6.0206.
  const double v = linear > 6.309e-8 ? 20.0 * std::log10(linear) : -144.0;  // NaN reads as silence
  // Rounded to a tenth: -6.0206 becomes -6.0. Anything at or below -90 shows -90.0.
  const double w = v <= -90.0 ? -90.0 : std::floor(v * 10.0 + 0.5) / 10.0;
  char text[32];
  // Values under 0.1 in magnitude print "0.0", so a tiny negative never shows as "-0.0". The upper
  // cap keeps huge values short.
  if (!(std::fabs(w) >= 0.1)) {
    std::snprintf(text, sizeof text, "0.0");
  } else {
    std::snprintf(text, sizeof text, "%.1lf", std::min(w, 1e6));
  }
  // Drawn 15 scaled pixels below the top: the value right-aligned in a 35-wide column, with its
  // caption starting 45 pixels in.
  const int b = static_cast<int>(15 * mScaleY);
  const ScopeAxes& a = mAxes;
  const int colA = static_cast<int>(5 * mScaleX), colC = static_cast<int>(45 * mScaleX);
  const int w35 = static_cast<int>(35 * mScaleX), h13 = static_cast<int>(13 * mScaleY);
  mReadoutStyle.color = ColorWhite;
  mReadoutStyle.align = IText::kAlignFar;
  mCanvas->Text(g, &mReadoutStyle, text, IRECT(a.L + colA, a.T + b, a.L + colA + w35, a.T + b + h13));
  mReadoutStyle.align = IText::kAlignNear;
  mCanvas->Text(g, &mReadoutStyle, "dB Max GR", IRECT(a.L + colC, a.T + b, a.L + colC + w35, a.T + b + h13));
}

void IScope::DrawSlopeReadout(IGraphics* g) {
  mCanvas->BeginLayer("slope");
  const double slope = mState.spectralSlope.load();
  // Non-finite slopes show as 0. Finite ones are clamped, then rounded to a tenth: 2.349 gives
  // 2.3.
  const double w = std::isfinite(slope) ? std::floor(std::clamp(slope, -1e6, 1e6) * 10.0 + 0.5) / 10.0 : 0.0;
  char text[32];
  // Positive values get an explicit plus ("+2.3"), and near-zero values print "0.0", so the sign
  // is never shown for zero.
  if (std::fabs(w) < 0.1) {
    std::snprintf(text, sizeof text, "0.0");
  } else if (w > 0.0) {
    std::snprintf(text, sizeof text, "+%.1lf", w);
  } else {
    std::snprintf(text, sizeof text, "%.1lf", w);
  }
  // One row below the max GR readout, at 30 scaled pixels, using the same column layout.
  const int b = static_cast<int>(30 * mScaleY);
  const ScopeAxes& a = mAxes;
  const int colA = static_cast<int>(5 * mScaleX), colC = static_cast<int>(45 * mScaleX);
  const int w35 = static_cast<int>(35 * mScaleX), h13 = static_cast<int>(13 * mScaleY);
  mReadoutStyle.color = ColorWhite;
  mReadoutStyle.align = IText::kAlignFar;
  mCanvas->Text(g, &mReadoutStyle, text, IRECT(a.L + colA, a.T + b, a.L + colA + w35, a.T + b + h13));
  mReadoutStyle.align = IText::kAlignNear;
  mCanvas->Text(g, &mReadoutStyle, "dB Slope", IRECT(a.L + colC, a.T + b, a.L + colC + w35, a.T + b + h13));
}
