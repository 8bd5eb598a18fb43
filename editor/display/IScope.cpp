/*
 * A frequency-response display control. It keeps pixel axes and level ranges in mAxes, and for
 * each band a node position and hit rectangles. These are computed from mView, a copy of the
 * pointers and counts in the plug-in's links. Setters such as SetEqScaleFactor and
 * UpdateNodePositions only raise atomic flags and mark the control dirty. ApplyPending, reached
 * through Axes, Rescale and SetRECTs, reloads the links, recomputes the ranges when flagged and
 * then the nodes. ComputeGeometry must run before the nodes are placed, because their coordinates
 * come from the axes' rectangle.
 */
#include "editor/display/IScope.h"

#include <algorithm>
#include <cmath>

#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"

IScope::IScope(IPlugBase* owner, const IRECT& rect, int commandId, double lowHz, double highHz, double sampleRate)
    : IControl(owner, IRECTResize::Scaled(rect.L, rect.T, rect.W(), rect.H())),
      mFMin(lowHz),
      mFMax(highHz),
      mSampleRate(sampleRate) {
  mCommandId = commandId;
  mAxes.fLo = lowHz;
  mAxes.fHi = highHz;
  // The ranges start at the full EQ and spectrum scales, not at those of the initial factor.
  mRangesStale.store(false);
  mMetrics = ComputeScopeMetrics(mScaleX, mScaleY);
  ComputeGeometry();
}

IScope::~IScope() = default;

// Null when there is no owner or its GUI is not an IGraphics.
IGraphics* IScope::Graphics() const { return mPlug ? dynamic_cast<IGraphics*>(mPlug->GetGUI()) : nullptr; }

// ---- Geometry ----

void IScope::Rescale(double sx, double sy) {
  IControl::Rescale(sx, sy);
  mMetrics = ComputeScopeMetrics(sx, sy);
  mMetricsMeasured = false;
  ComputeGeometry();
  // Placement depends on the rectangle just computed. ComputeNodePositions runs even when no flag
  // was raised, because the rectangle itself changed.
  ApplyPending();
  ComputeNodePositions();
  SetDirty(false);
}

void IScope::SetRECTs(const IRECT& rect) {
  IControl::SetRECTs(rect);
  ComputeGeometry();
  ApplyPending();
  ComputeNodePositions();
  SetDirty(false);
}

void IScope::ComputeGeometry() {
  // The insets are 8 and 5 editor units; at scale 2 they are 16 and 10 pixels.
  const int insetX = static_cast<int>(8 * mScaleX);
  const int insetY = static_cast<int>(5 * mScaleY);
  mAxes.L = mRECT.L + insetX;
  mAxes.R = mRECT.R - insetX;
  mAxes.T = mRECT.T + insetY;
  mAxes.B = mRECT.B - insetY;
  const int zone = 32;  // not scaled
  // Strips along the bottom, left and right edges of the axes. The lower corners belong to two
  // strips; ZoneAt decides between them.
  mBottomZone = IRECT(mAxes.L, mAxes.B - zone, mAxes.R, mAxes.B);
  mLeftZone = IRECT(mAxes.L, mAxes.T, mAxes.L + zone, mAxes.B);
  mRightZone = IRECT(mAxes.R - zone, mAxes.T, mAxes.R, mAxes.B);
}

void IScope::UpdateNodePositions() {
  // Nodes are only flagged here; they are recomputed at the next ApplyPending.
  mNodesStale.store(true);
  mResponseStale.store(true);  // also called when the sample rate, and with it the response, changes
  SetDirty(false);
}

void IScope::SetSpectrumScale(double fraction) {
  mRangesStale.store(true);
  mNodesStale.store(true);
  SetDirty(false);
}

void IScope::SetEqScaleFactor(double z) {
  // The factor is stored before the flags, so a reader that sees mEqScaleSet (as GridSteps does)
  // also finds the factor.
  mEqScale.store(z);
  mEqScaleSet.store(true);
  mRangesStale.store(true);
  mNodesStale.store(true);
  SetDirty(false);
}

ScopeGridSteps IScope::GridSteps() const {
  // Before the first factor arrives the grid uses the initial steps.
  if (!mEqScaleSet.load()) return ScopeGridSteps();
  return GridStepsForScale(mEqScale.load());
}

void IScope::SetFrequencyView(double spanFraction, double offsetFraction) {
  mSpanFraction = spanFraction;
  mOffsetFraction = offsetFraction;
  // The x positions depend on fLo and fHi, so the nodes are recomputed at once rather than
  // flagged.
  const ScopeFrequencyRange r = ComputeVisibleFrequencyRange(mFMin, mFMax, mSpanFraction, mOffsetFraction);
  mAxes.fLo = r.lo;
  mAxes.fHi = r.hi;
  ComputeNodePositions();
}

const ScopeAxes& IScope::Axes() {
  // Pending work is applied first, so callers get the current ranges and nodes.
  ApplyPending();
  return mAxes;
}

void IScope::SetLinks(const ScopeDataLinks* links) {
  mLinks = links;
  LoadLinks();
  UpdateNodePositions();
}

void IScope::SetMenuParams(int typeParamIdx, int chModeParamIdx, int slopeParamIdx) {
  mTypeParamIdx = typeParamIdx;
  mChModeParamIdx = chModeParamIdx;
  mSlopeParamIdx = slopeParamIdx;
}

void IScope::LoadLinks() {
  ScopeLinkView v;
  // The constructor's rate is kept unless the links give a positive one. With no links the view
  // has no arrays, and BandCount gives 0.
  v.sampleRate = mSampleRate;
  if (const ScopeDataLinks* k = mLinks) {
    v.numBands = k->bandCount;
    v.bandActive = k->bandActive;
    v.bandType = k->bandType;
    v.bandGain = k->bandGain;
    v.bandFreq = k->bandFreq;
    v.bandQ = k->bandQ;
    v.bandChMode = k->bandChMode;
    v.bandSlope = k->bandSlope;
    v.bandSolo = k->bandSolo;
    v.ctCount = k->thresholdCount;
    v.ctFreqs = k->thresholdFrequencies;
    v.ctLevels = k->thresholdLevels;
    v.ctReferenceDb = k->thresholdReferenceDb;
    const ScopeAnalyzerLinks& in = k->input;
    v.inBandCount = in.bandCount;
    v.inBandFreqs = in.bandFrequencies;
    v.inMeanBands = in.displayMean;
    v.inSmoothBands = in.displaySmoothed;
    v.inPeakBands = in.displayPeak;
    v.inBinCount = in.binCount;
    v.inPeakBins = in.peakSpectrum;
    v.inSmoothBins = in.smoothedSpectrum;
    v.inMeanBins = in.meanSpectrum;
    const ScopeAnalyzerLinks& out = k->output;
    v.outBandCount = out.bandCount;
    v.outBandFreqs = out.bandFrequencies;
    v.outPeakBands = out.displayPeak;
    v.outMeanBands = out.displayMean;
    v.outSmoothBands = out.displaySmoothed;
    v.outBinCount = out.binCount;
    v.outPeakBins = out.peakSpectrum;
    v.outSmoothBins = out.smoothedSpectrum;
    v.outMeanBins = out.meanSpectrum;
    const double rate = k->sampleRate;
    if (rate > 0.0) v.sampleRate = rate;
    v.thresholdOffsetDb = k->thresholdOffsetDb;
    v.responseFn = k->responseCallback;
    v.responseContext = k->responseOwner;
  }
  // The view holds the links' pointers, so band values are read afresh by each ReadBand.
  mView = v;
}

void IScope::ApplyPending() {
  LoadLinks();
  // exchange tests and clears in one step; a flag raised after it stays for the next pass. New EQ
  // ranges move every node vertically, hence the node flag.
  if (mRangesStale.exchange(false)) {
    const ScopeLevelRanges r = ComputeLevelRanges(mEqScale.load());
    mAxes.eqLo = r.eqLo;
    mAxes.eqHi = r.eqHi;
    mAxes.specLo = r.specLo;
    mAxes.specHi = r.specHi;
    mNodesStale.store(true);
  }
  if (mNodesStale.exchange(false)) ComputeNodePositions();
}

int IScope::BandCount() const {
  const ScopeLinkView& k = mView;
  // Any missing array gives zero bands, so no band read goes through null. A negative count is
  // clamped to 0.
  if (!k.bandActive || !k.bandType || !k.bandGain || !k.bandFreq || !k.bandQ || !k.bandChMode || !k.bandSlope ||
      !k.bandSolo)
    return 0;
  return std::clamp(k.numBands, 0, kScopeMaxBands);
}

// band must be below BandCount(); there is no check here.
IScope::BandSnapshot IScope::ReadBand(int band) const {
  BandSnapshot s;
  s.active = mView.bandActive[band];
  s.type = mView.bandType[band];
  s.chMode = mView.bandChMode[band];
  s.slope = mView.bandSlope[band];
  s.solo = mView.bandSolo[band];
  s.gain = mView.bandGain[band];
  s.freq = mView.bandFreq[band];
  s.q = mView.bandQ[band];
  return s;
}

void IScope::ComputeNodePositions() {
  const int n = BandCount();
  // With no bands, the nodes and the per-pixel scales keep their previous values.
  if (n == 0) return;
  const int r = mMetrics.nodeRadius;
  for (int i = 0; i < n; ++i) {
    const BandSnapshot b = ReadBand(i);
    Node& node = mNodes[i];
    node.x = mAxes.XTrunc(b.freq);
    node.y = mAxes.YEq(NodeHeightDb(b.type, b.gain, b.q));
    node.rect = IRECT(node.x - r, node.y - r, node.x + r, node.y + r);
    // The hover square is four times the radius: radius 5 gives a 40-pixel square around a
    // 10-pixel node.
    node.hover = IRECT(node.x - 4 * r, node.y - 4 * r, node.x + 4 * r, node.y + 4 * r);
  }
  // Example: a 24 dB EQ range over 200 pixels gives 0.12 dB per pixel.
  mDbPerPixel = (mAxes.eqHi - mAxes.eqLo) / mAxes.H();
  mDecadesPerPixel = mAxes.Decades() / mAxes.W();
}

int IScope::HitTestNode(int x, int y) const {
  const int n = BandCount();
  // Active nodes take precedence over inactive ones under the same point, and within a pass the
  // highest band index wins; -1 when none is hit.
  for (int pass = 0; pass < 2; ++pass) {
    const bool wantActive = pass == 0;
    for (int i = n - 1; i >= 0; --i) {
      if ((mView.bandActive[i] != 0) != wantActive) continue;
      if (mNodes[i].rect.Contains(x, y)) return i;
    }
  }
  return -1;
}

bool IScope::ZoneAt(int x, int y, int* bottom, int* left, int* right) const {
  *bottom = *left = *right = 0;
  // Only one output is set. Bottom is tested first, so in the lower corners it takes precedence
  // over left and right.
  if (mBottomZone.Contains(x, y)) {
    *bottom = 1;
  } else if (mLeftZone.Contains(x, y)) {
    *left = 1;
  } else if (mRightZone.Contains(x, y)) {
    *right = 1;
  } else {
    return false;
  }
  return true;
}
