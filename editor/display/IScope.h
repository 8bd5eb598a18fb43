#pragma once
// IScope: the analyser and pre-filter display in the middle of the editor. It draws the analyser
// spectra, the custom threshold, the gain-change curve, the summed pre-filter response per channel,
// the twelve band nodes, the piano-key or named-range overlay and the readouts, and it turns mouse
// gestures on its area into command kCmdScopeGesture for the plug-in: it records the gesture in its
// gesture fields, calls IPlugBase::HandleParamChange (command id) once and clears the fields. It
// never changes a parameter itself.
//
// Threads:
// - Main thread (the reader): drawing, events, the node menu, Rescale/SetRECTs, and every read of the
//   plug-in's link record and the arrays behind it. The record's fields are relaxed atomics; each draw
//   and each event loads them once into a ScopeLinkView, so a count is never paired with an array of
//   another rewrite. The band values behind it are mirrors (relaxed atomics) that the plug-in writes
//   under its mutex on whatever thread reports a change: a draw may mix old and new values of
//   different bands, never a torn value. The analyser arrays are filled by the editor timer on this
//   same thread before the redraw; the owner keeps every linked array allocated while it is linked.
//   Draw runs under the graphics core's editor lock and takes no other lock; the response callback
//   must not take the plug-in mutex either.
// - Any thread (the writers): the display state (ScopeDisplayState, all atomics), SetSpectrumScale,
//   SetEqScaleFactor and UpdateNodePositions. Those only store requests; the main thread applies them
//   (ranges, node positions, per-pixel steps) at the start of each draw and each mouse event, so the
//   geometry is only ever written on the main thread.
//
// Drawing allocates nothing after the first frames: the point lists, the response cache and the text
// buffers are members that grow to their largest size once (bounded by the bin counts and the plot
// width).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/display/ScopeCanvas.h"
#include "editor/display/ScopeCoordinates.h"
#include "editor/display/ScopeFillSpans.h"
#include "editor/display/ScopeTables.h"
#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"
#include "editor/display/ScopeDataLinks.h"

class IPlugBase;

using ScopePreDrawFn = void (*)(void* context);

// The plug-in's links as one draw or one event sees them: each field of the shared record is read
// once, so a rewrite of the record in the middle of a draw cannot pair a count with another array.
struct ScopeLinkView {
  int numBands = 0;
  const MirrorInt* bandActive = nullptr;
  const MirrorInt* bandType = nullptr;
  const MirrorDouble* bandGain = nullptr;
  const MirrorDouble* bandFreq = nullptr;
  const MirrorDouble* bandQ = nullptr;
  const MirrorInt* bandChMode = nullptr;
  const MirrorInt* bandSlope = nullptr;
  const MirrorInt* bandSolo = nullptr;

  int ctCount = 0;
  const double* ctFreqs = nullptr;
  const double* ctLevels = nullptr;
  double ctReferenceDb = 0.0;

  int inBandCount = 0;
  const double* inBandFreqs = nullptr;
  const double* inMeanBands = nullptr;
  const double* inSmoothBands = nullptr;
  const double* inPeakBands = nullptr;
  int inBinCount = 0;
  const double* inPeakBins = nullptr;
  const double* inSmoothBins = nullptr;
  const double* inMeanBins = nullptr;

  int outBandCount = 0;
  const double* outBandFreqs = nullptr;
  const double* outPeakBands = nullptr;
  const double* outMeanBands = nullptr;
  const double* outSmoothBands = nullptr;
  int outBinCount = 0;
  const double* outPeakBins = nullptr;
  const double* outSmoothBins = nullptr;
  const double* outMeanBins = nullptr;

  double sampleRate = 44100.0;
  double thresholdOffsetDb = 0.0;
  ScopeResponseCallback_t responseFn = nullptr;
  void* responseContext = nullptr;
};

constexpr int kScopeMaxBands = 12;
constexpr int kScopeChannelKeys = 5;

// What the plug-in writes into the display. Every field may be written from any thread.
struct ScopeDisplayState {
  std::atomic<int> bypassed{0};
  std::atomic<int> processingActive{1};
  std::atomic<int> visible{1};
  std::atomic<int> inputSpectrumShown{0};
  std::atomic<int> customThresholdShown{0};
  std::atomic<bool> customThresholdOn{false};
  std::atomic<bool> slopeReadoutShown{false};
  std::atomic<double> tilt{0.0};                  // dB per octave around 1 kHz
  std::atomic<double> maxGainReduction{1.0};  // linear
  std::atomic<double> spectralSlope{0.0};     // dB
  std::atomic<int> overlay{0};                // 0 none, 1 piano keys, 2..14 named sets
  std::atomic<int> currentBand{0};
  std::atomic<int> bandListenKind{7};  // 1 above the centre, 2 below, 7 low..high
  std::atomic<double> bandListenCentre{1000.0};
  std::atomic<double> bandListenLow{500.0};
  std::atomic<double> bandListenHigh{2000.0};
  std::atomic<int> bandListenShown{0};
  std::atomic<int> mouseListenOn{0};
  std::atomic<double> mouseListenCentre{1000.0};
  std::atomic<double> mouseListenLow{500.0};
  std::atomic<double> mouseListenHigh{2000.0};
};

// Display switches set once by the plug-in's configuration.
struct ScopeOptions {
  bool grid = true;
  bool outputCurves = false;
  bool gainChangeCurves = true;
  int curveMode = 2;  // 0 averaged per pixel, 1 from the band list, 2 per FFT bin
  bool peakCurves = false;
  bool smoothedCurves = true;
  bool meanCurves = false;
  bool perBandResponseCurves = false;
  int levelStrip = 0;
  int peakReadout = 0;
  bool noteReadout = true;
  bool channelKeys[kScopeChannelKeys] = {true, true, true, false, false};
};

// The node menu's actions.
enum NodeMenuAction : int {
  kNodeMenuNone = -1,
  kNodeMenuToggleActive = 0,
  kNodeMenuSetType = 1,
  kNodeMenuSetChMode = 2,
  kNodeMenuSetSlope = 3,
  kNodeMenuReset = 4,
  kNodeMenuToggleSolo = 8,
};

// The gesture fields the owner reads inside the command call.
struct ScopeGestureState {
  int hitNode = -1;
  int zoneHit = 0;
  int bottomZone = 0, leftZone = 0, rightZone = 0;
  bool leftButton = false, rightButton = false;
  bool doubleClick = false, dragging = false, wheel = false, mouseUp = false, overOrOut = false;
  int menuAction = kNodeMenuNone;
  int menuValue = 0;
  int steps = 0;
  double dX = 0.0, dY = 0.0;
  int mouseX = -1, mouseY = -1;
  double mouseDb = 0.0;
  double mouseHz = 1.0;
  int hoverFlag[kScopeMaxBands] = {};
  double hoverWeight[kScopeMaxBands] = {};
};

// One sample of a drawn curve.
struct CurvePoint {
  double hz = 0.0;
  double db = 0.0;      // as drawn
  double rawDb = 0.0;   // before the difference
  double tiltDb = 0.0;
  int x = 0, y = 0;
  int rawY = 0;
};

class IScope : public IControl {
 public:
  IScope(IPlugBase* owner, const IRECT& rect, int commandId, double lowHz, double highHz, double sampleRate);
  ~IScope() override;

  // ---- IControl slots ----
  void Rescale(double sx, double sy) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  bool Draw(IGraphics* graphics) override;
  void SetRECTs(const IRECT& rect) override;

  // ---- What the plug-in calls ----
  // The plug-in's record (borrowed; it outlives the display). Null: nothing is drawn or hit.
  void SetLinks(const ScopeDataLinks* links);
  const ScopeDataLinks* GetLinks() const { return mLinks; }
  int CommandId() const { return mCommandId; }
  // Parameters whose value texts name the types, channel modes and slopes in the node menu.
  void SetMenuParams(int typeParamIdx, int chModeParamIdx, int slopeParamIdx);
  // A hook called at the start of every draw (the editor sets none).
  void SetPreDrawHook(ScopePreDrawFn fn, void* context) {
    mPreDrawFn = fn;
    mPreDrawContext = context;
  }
  ScopeDisplayState& State() { return mState; }
  ScopeOptions& Options() { return mOptions; }
  // Requests a recomputation of node positions and per-pixel steps (any thread).
  void UpdateNodePositions();
  // Requests level ranges for the current EQ scale factor (any thread); the fraction is kGScale / 100.
  void SetSpectrumScale(double fraction);
  // The EQ scale factor z with its grid steps (any thread); ranges follow.
  void SetEqScaleFactor(double z);
  // The visible frequency range from span and offset fractions (main thread, at configuration).
  void SetFrequencyView(double spanFraction, double offsetFraction);

  // ---- What the owner reads inside a gesture call (main thread) ----
  const ScopeGestureState& Gesture() const { return mGesture; }
  double DbPerPixel() const { return mDbPerPixel; }
  double DecadesPerPixel() const { return mDecadesPerPixel; }

  // ---- Model (main thread) ----
  const ScopeAxes& Axes();  // applies pending requests first
  const ScopeMetrics& Metrics() const { return mMetrics; }
  IRECT PlotRect() const { return IRECT(mAxes.L, mAxes.T, mAxes.R, mAxes.B); }
  IRECT BottomZone() const { return mBottomZone; }
  IRECT LeftZone() const { return mLeftZone; }
  IRECT RightZone() const { return mRightZone; }
  IRECT NodeRect(int band) const { return mNodes[band].rect; }
  IRECT HoverRect(int band) const { return mNodes[band].hover; }
  int NodeX(int band) const { return mNodes[band].x; }
  int NodeY(int band) const { return mNodes[band].y; }
  double EqScaleFactor() const { return mEqScale.load(); }
  ScopeGridSteps GridSteps() const;
  // The band (or -1) whose node holds the point: the last active one, else the last inactive one.
  int HitTestNode(int x, int y) const;

  // ---- Drawing pieces (main thread) ----
  void SetCanvas(ScopeCanvas* canvas) { mCanvas = canvas ? canvas : &mDefaultCanvas; }
  // On (the default), the areas under the curves are gathered per column and painted as row runs;
  // off, each spline step paints its own rectangle. Both give the same pixels; tests compare them.
  void SetCurveFillBySpans(bool on) { mFillBySpans = on; }
  // On (the default), neighbouring columns of a thick response curve with the same rows are painted
  // as one rectangle; off, column by column. Both give the same pixels; tests compare them.
  void SetMergeColumns(bool on) { mMergeColumns = on; }
  // On (the default), the frame shade's side lines are painted row by row in one pass per side; off,
  // line by line. Both give the same pixels; tests compare them.
  void SetFrameShadeByRows(bool on) { mShadeByRows = on; }
  static NoteName GetNoteName(double hz) { return NoteNameForFrequency(hz); }
  // Builds one curve into `points` (the sampling of the curve mode, offsets, tilt and difference);
  // returns the number of points. Also used by the drawing code.
  struct CurveSource {
    int binCount = 0;
    const double* bins = nullptr;
    int bandCount = 0;
    const double* bandFreqs = nullptr;
    const double* bandLevels = nullptr;
  };
  struct CurveRequest {
    CurveSource curve;
    double offset = 0.0;
    double tilt = 0.0;
    double scaleLo = kSpectrumFullLo, scaleHi = kSpectrumFullHi;
    int curveMode = 2;
    bool difference = false;
    CurveSource other;
    double otherOffset = 0.0;
  };
  int BuildCurvePoints(const CurveRequest& request, std::vector<CurvePoint>* points, CurvePoint* peak) const;
  // A point of the cubic Bezier between P1 and P2 with control points from the neighbours.
  static void SplinePoint(const double p[4][2], double tension, double t, double* x, double* y);

  // The summed response of the channel key (band -1) or one band's response at each column, cached
  // until band values or the frequency range change.
  const double* ResponseColumns(int channelKey, int band = -1);

 private:
  struct Node {
    IRECT rect, hover;
    int x = 0, y = 0;
  };
  struct BandSnapshot {
    int active = 0, type = 0, chMode = 0, slope = 0, solo = 0;
    double gain = 0.0, freq = 1000.0, q = 0.7;
  };

  IGraphics* Graphics() const;
  void LoadLinks();
  void ApplyPending();
  void ComputeGeometry();
  void ComputeNodePositions();
  BandSnapshot ReadBand(int band) const;
  int BandCount() const;
  bool ZoneAt(int x, int y, int* bottom, int* left, int* right) const;
  void CallOwner();
  void CallOwnerForNodeOrZone(int x, int y);
  void ShowNodeMenu();
  void UpdateHover(int x, int y);
  void MeasureMetrics(IGraphics* g);
  IText Style(int size, const IColor& color, int align) const;

  // Layers.
  void DrawGrid(IGraphics* g);
  bool DrawOverlay(IGraphics* g, bool hoverOnly, double hz);
  void DrawOverlayHover(IGraphics* g);
  void DrawSpectra(IGraphics* g, bool skipGainChange);
  void DrawEqCurves(IGraphics* g);
  void DrawResponseCurve(IGraphics* g, const IColor& line, const IColor& fill, int channelKey, int band,
                         bool drawFill, bool drawLine, int thickness, bool marker);
  void DrawBandListenRange(IGraphics* g);
  void DrawMouseListenRange(IGraphics* g);
  void DrawFrameShade(IGraphics* g);
  void DrawLevelLabels(IGraphics* g);
  void DrawFrequencyLabels(IGraphics* g);
  void DrawCursorReadout(IGraphics* g);
  void DrawNodes(IGraphics* g, bool mouseListenOn);
  void DrawMaxGrReadout(IGraphics* g);
  void DrawSlopeReadout(IGraphics* g);
  void DrawCurve(IGraphics* g, const CurveRequest& request, const IColor& line, const IColor& fill, bool drawLine,
                 bool drawFill, bool clipAtZero, int slot);
  void DrawLevelStrip(IGraphics* g, const CurvePoint* points, int count, const CurvePoint& peak, double scaleLo,
                      double scaleHi, bool difference, int slot);
  void DrawPeakReadout(IGraphics* g, int slot);
  void RenderCurve(IGraphics* g, const IColor& line, const IColor& fill, const CurvePoint* points, int count,
                   bool drawLine, bool drawFill, bool clipAtZero);
  void DrawSplineSegment(IGraphics* g, const IColor& line, const IColor& fill, const CurvePoint* p[4], int bottom,
                         int steps, double tension, bool drawLine, bool drawFill);
  void FillColumns(IGraphics* g, const IColor& fill, int x0, int y0, int x1, int y1, int bottom);
  // One piece of a curve's line or fill, through the gathered spans while they are on.
  void CurveLinePiece(IGraphics* g, const IColor& line, int x0, int y0, int x1, int y1, IChannelBlend* blend);
  void CurveFillPiece(IGraphics* g, const IColor& fill, const IRECT& r, IChannelBlend* blend);
  void FlushCurveFill(IGraphics* g, IChannelBlend* blend);
  void DrawReadoutBox(IGraphics* g, const char* text, const char* widthSample, int centreX, int top,
                      const IColor& color);
  double ResponseAt(int channelKey, int column);
  int ZeroDbRow() const { return mAxes.YEqRound(0.0); }

  // Links and state.
  const ScopeDataLinks* mLinks = nullptr;
  ScopeLinkView mView;
  int mCommandId;
  int mTypeParamIdx = 5, mChModeParamIdx = 6, mSlopeParamIdx = 7;
  ScopePreDrawFn mPreDrawFn = nullptr;
  void* mPreDrawContext = nullptr;
  ScopeDisplayState mState;
  ScopeOptions mOptions;
  ScopeGestureState mGesture;

  // Frequency axis.
  double mFMin, mFMax;
  double mSampleRate;
  double mSpanFraction = kScopeDefaultSpanFraction;
  double mOffsetFraction = kScopeDefaultOffsetFraction;

  // Requests from any thread.
  std::atomic<double> mEqScale{1.0};
  std::atomic<bool> mRangesStale{true};
  std::atomic<bool> mNodesStale{true};
  std::atomic<bool> mEqScaleSet{false};
  std::atomic<bool> mResponseStale{true};

  // Geometry (main thread).
  ScopeAxes mAxes;
  IRECT mBottomZone, mLeftZone, mRightZone;
  Node mNodes[kScopeMaxBands];
  double mDbPerPixel = 0.0, mDecadesPerPixel = 0.0;
  ScopeMetrics mMetrics;
  bool mMetricsMeasured = false;
  // Text styles, remade at each rescale so that their cached fonts follow the sizes.
  IText mLabelStyle, mReadoutStyle, mRangeStyle;

  // Peaks of the last curves: slot 0 input and custom threshold, slot 1 gain change and output.
  CurvePoint mPeak[2];

  // Reused buffers.
  std::vector<CurvePoint> mPoints;
  ScopeFillSpans mFillSpans;
  // Per-bin columns and octaves of the per-bin curves, for the geometry they were computed in.
  struct BinGeometry {
    int count = 0, L = 0, R = 0;
    double step = 0.0, fLo = 0.0, fHi = 0.0;
    std::vector<int> x;
    std::vector<double> octaves;
  };
  mutable BinGeometry mBinGeometry;
  IColor mFillSpansColor;  // the fill of the curve being gathered
  bool mFillBySpans = true;
  bool mMergeColumns = true;
  // The frame shade's side lines for the pass by rows: colour and end row per column.
  static constexpr int kMaxShadeLines = 256;
  IColor mShadeColors[kMaxShadeLines];
  int mShadeBottoms[kMaxShadeLines] = {};
  bool mShadeByRows = true;
  bool mFillGathering = false;  // inside RenderCurve with spans on
  std::vector<double> mResponse[kScopeChannelKeys + kScopeMaxBands];
  bool mResponseValid[kScopeChannelKeys + kScopeMaxBands] = {};
  BandSnapshot mResponseBands[kScopeMaxBands];
  ScopeAxes mResponseAxes;
  int mResponseBandCount = -1;
  ScopeResponseCallback_t mResponseFn = nullptr;

  // Node menu.
  IPopupMenu mMainMenu, mTypeMenu, mChannelMenu, mSlopeMenu;

  ScopeCanvas mDefaultCanvas;
  ScopeCanvas* mCanvas = &mDefaultCanvas;
};
