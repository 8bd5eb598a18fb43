// Drawing of the analyser display: layer order, grid and labels, overlays, the response curve through
// the nodes, node visibility, readouts, the spectrum and gain-change curves, hostile data, and
// allocation after the first frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <vector>

#include "RecordingCanvas.h"
#include "ScopeFixture.h"
#include "support/AllocationCounter.h"

namespace {
#include "data/scope_reference.inc"

constexpr int kBins = 4096;
constexpr double kRate = 48000.0;

// Analyser arrays the links point at: per-bin spectra and a band list of 120 log-spaced bands.
struct FakeAnalyser {
  std::vector<double> bins = std::vector<double>(kBins, 0.0);
  std::vector<double> bandFreqs, bandLevels;

  FakeAnalyser() {
    for (int i = 0; i < 120; ++i) bandFreqs.push_back(10.0 * std::pow(2200.0, i / 119.0));
    bandLevels.assign(bandFreqs.size(), 0.0);
  }
  // The bin nearest f on the display's own bin spacing (the last bin sits at Nyquist).
  static int BinOf(double hz) { return static_cast<int>(std::lround(hz / (kRate / 2 / (kBins - 1)))); }
  void Fill(double (*magnitude)(double hz)) {
    for (int k = 0; k < kBins; ++k) bins[k] = magnitude(kRate / 2 / (kBins - 1) * k);
    for (size_t i = 0; i < bandFreqs.size(); ++i) bandLevels[i] = magnitude(bandFreqs[i]);
  }
  void Link(ScopeAnalyzerLinks& l) {
    l.bandCount = static_cast<int>(bandFreqs.size());
    l.bandFrequencies = bandFreqs.data();
    l.displayMean = bandLevels.data();
    l.displaySmoothed = bandLevels.data();
    l.displayPeak = bandLevels.data();
    l.binCount = kBins;
    l.meanSpectrum = bins.data();
    l.smoothedSpectrum = bins.data();
    l.peakSpectrum = bins.data();
  }
};

struct DrawFixture : ScopeFixture {
  RecordingCanvas canvas;
  FakeAnalyser in, out;

  explicit DrawFixture(double scale = 1.0) : ScopeFixture(scale) {
    scope->SetCanvas(&canvas);
    in.Link(links.input);
    out.Link(links.output);
  }
  void Frame() {
    canvas.Clear();
    DrawFrame();
  }
  // The pixel colour without alpha, for comparing with opaque colours drawn over black.
  IColor Rgb(int x, int y) const {
    IColor c = PixelAt(x, y);
    c.A = 255;
    return c;
  }
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(ScopeDraw, NothingAtAllWithoutTheResponseCallbackOrWhenInvisible) {
  DrawFixture fx;
  fx.links.responseCallback = nullptr;
  fx.Frame();
  EXPECT_TRUE(fx.canvas.layers.empty());
  for (int y = 0; y < fx.g->Height(); y += 7)
    for (int x = 0; x < fx.g->Width(); x += 7) ASSERT_EQ(fx.PixelAt(x, y), ColorBlack) << x << "," << y;

  fx.links.responseCallback = &FakeBoard::Response;
  fx.scope->State().visible = 0;
  fx.Frame();
  EXPECT_TRUE(fx.canvas.layers.empty());
}

TEST(ScopeDraw, LayersInOrderAndWhileBypassed) {
  DrawFixture fx;
  fx.board.active[3] = 1;
  fx.scope->State().overlay = 2;
  fx.scope->State().inputSpectrumShown = 1;
  fx.scope->State().slopeReadoutShown = true;
  fx.scope->State().bandListenShown = 1;
  fx.scope->OnMouseOver(300, 200, nullptr);
  fx.Frame();
  const std::vector<std::string> all = {"grid",          "overlay",      "overlay hover", "spectra",
                                        "eq curves",     "band listen",  "frame shade",   "level labels",
                                        "frequency labels", "cursor readout", "nodes",     "max gr",
                                        "slope"};
  EXPECT_EQ(fx.canvas.layers, all);

  fx.scope->State().bypassed = 1;
  fx.scope->State().processingActive = 0;
  fx.Frame();
  const std::vector<std::string> bypassed = {"grid",        "overlay",      "overlay hover",
                                             "frame shade", "level labels", "frequency labels"};
  EXPECT_EQ(fx.canvas.layers, bypassed);
}

TEST(ScopeDraw, GridRowsAndColumnsInTheGridColour) {
  DrawFixture fx;  // z 0.36: lines every 3 dB, major every 6 dB
  fx.Frame();
  const ScopeAxes& a = fx.scope->Axes();
  const IColor grid(255, 30, 34, 38);
  const int x = a.XTrunc(150.0);  // between grid columns, left of every node
  // The bottom 32 rows lie under the frame shade; the rows above it show the grid as drawn.
  EXPECT_EQ(fx.Rgb(x, a.T), grid);
  EXPECT_NE(fx.Rgb(x, a.B), IColor(255, 0, 0, 0));
  for (int n : {-21, -18, -15, -12, -9, 9, 12, 15, 18, 21}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(fx.Rgb(x, a.B - static_cast<int>(a.H() * (n - a.eqLo) / (a.eqHi - a.eqLo))), grid);
  }
  // A row between two lines stays clear, and so does a column between grid frequencies.
  EXPECT_EQ(fx.Rgb(x, a.YEq(-19.5)), IColor(255, 0, 0, 0));
  EXPECT_EQ(fx.Rgb(a.XTrunc(1000.0), a.YEq(-19.5)), grid);
  EXPECT_EQ(fx.Rgb(a.XTrunc(1000.0) + 3, a.YEq(-19.5)), IColor(255, 0, 0, 0));
}

TEST(ScopeDraw, LevelAndFrequencyLabelsWhereTheyBelong) {
  DrawFixture fx;
  fx.Frame();
  const ScopeAxes& a = fx.scope->Axes();
  const int size = fx.scope->Metrics().labelFontSize;
  std::vector<std::string> levels;
  for (const auto& c : fx.canvas.In("level labels")) {
    levels.push_back(c.text);
    EXPECT_GE(c.y1, a.T + 12);
    EXPECT_LE(c.y1, a.B - 12);
    EXPECT_EQ(c.x2, a.R);
    EXPECT_EQ(c.x2 - c.x1, fx.scope->Metrics().levelLabelWidth);
    const int n = std::stoi(c.text);
    EXPECT_EQ(c.y1, a.B - static_cast<int>(a.H() * (n - a.eqLo) / (a.eqHi - a.eqLo)) - size / 2);
  }
  // Every 3 dB inside -30.24 .. 21.6, except those within 12 px of the edges.
  EXPECT_EQ(levels, (std::vector<std::string>{"-27", "-24", "-21", "-18", "-15", "-12", "-9", "-6", "-3", "0", "3",
                                              "6", "9", "12", "15", "18"}));
  EXPECT_GT(fx.scope->Metrics().levelLabelWidth, 0);

  struct Expected {
    const char* text;
    double hz;
    int shift;
  } expected[] = {{"50", 50, 4},   {"100", 100, 2}, {"200", 200, 2},   {"500", 500, 2},
                  {"1K", 1000, 3}, {"2K", 2000, 3}, {"5K", 5000, 3},   {"10K", 10000, 1}, {"20K", 20000, 1}};
  const auto labels = fx.canvas.In("frequency labels");
  ASSERT_EQ(labels.size(), std::size(expected));
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].text, expected[i].text);
    EXPECT_EQ(labels[i].x1, a.XTrunc(expected[i].hz) - expected[i].shift);
    EXPECT_EQ(labels[i].y1, a.B - size);
  }
}

TEST(ScopeDraw, NamedRangesFromZeroHertzStartAtTheLeftEdge) {
  DrawFixture fx;
  const ScopeAxes& a = fx.scope->Axes();
  fx.scope->State().overlay = 2;  // "General 1": SUB BASS 0..40 lies wholly left of 40 Hz? no: it ends on fLo
  fx.Frame();
  const int keyHeight = fx.scope->Metrics().whiteKeyHeight;
  std::vector<RecordingCanvas::Call> fills;  // the label strips, not the edge lines
  for (const auto& c : fx.canvas.In("overlay"))
    if (c.kind == RecordingCanvas::Kind::kRect && c.y2 == a.T + keyHeight) fills.push_back(c);
  ASSERT_EQ(fills.size(), 8u);
  EXPECT_EQ(fills[0].x1, a.L);  // 0 Hz: far left, clamped to the edge
  EXPECT_EQ(fills[0].x2, a.L);
  EXPECT_EQ(fills[1].x1, a.L);  // BASS 40 .. 160
  EXPECT_EQ(fills[1].x2, a.XRound(160.0));
  EXPECT_EQ(fills[0].color, IColor(128, 231, 33, 75));  // gradient at 0 Hz: the first stop

  fx.scope->State().overlay = 14;  // "Drums:HiHat Cymbals": LOW END 0 .. 200 starts at L
  fx.Frame();
  fills.clear();
  for (const auto& c : fx.canvas.In("overlay"))
    if (c.kind == RecordingCanvas::Kind::kRect && c.y2 == a.T + keyHeight) fills.push_back(c);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].x1, a.L);
  EXPECT_EQ(fills[0].x2, a.XRound(200.0));

  // Ranges wholly outside the view are skipped: at 40 .. 30000 Hz every piano key below 40 Hz goes.
  fx.scope->State().overlay = 1;
  fx.Frame();
  int keys = 0;
  for (const auto& c : fx.canvas.In("overlay")) keys += c.kind == RecordingCanvas::Kind::kRect;
  EXPECT_LT(keys, 108);
  EXPECT_GT(keys, 80);
  fx.scope->State().overlay = 99;  // beyond the list: nothing
  fx.Frame();
  EXPECT_FALSE(Contains(fx.canvas.layers, "overlay"));
}

TEST(ScopeDraw, ResponseCurvePassesThroughTheNode) {
  DrawFixture fx;
  fx.board.active[6] = 1;
  fx.board.type[6] = kScopeAPeak;
  fx.board.gain[6] = 9.0;
  fx.board.freq[6] = 1000.0;
  fx.scope->UpdateNodePositions();
  fx.Frame();
  const int nx = fx.scope->NodeX(6), ny = fx.scope->NodeY(6);
  bool found = false;
  for (const auto& c : fx.canvas.In("eq curves")) {
    // Key 0, the span over the node column (flat neighbours may share it).
    if (c.color != IColor(255, 205, 146, 3) || c.x1 > nx || c.x2 <= nx) continue;
    // The curve's row at the node lies inside the span, one pixel of thickness from its ends.
    EXPECT_GE(ny, c.y1);
    EXPECT_LE(ny, c.y2 - 1);
    EXPECT_LE(c.y2 - c.y1, 4);  // flat at the peak: the row and one pixel either side
    found = true;
    break;
  }
  EXPECT_TRUE(found);
  // The node itself: ring and core at the node centre, the core in the gradient colour at 1 kHz.
  const auto nodes = fx.canvas.In("nodes");
  ASSERT_GE(nodes.size(), 2u);
  const auto& core = nodes.back();
  EXPECT_EQ(core.x1, nx);
  EXPECT_EQ(core.y1, ny);
  EXPECT_EQ(core.radius, 5.0f);
  IColor gradient = FrequencyGradientColor(1000.0);
  gradient.A = 128;
  EXPECT_EQ(core.color, gradient);
}

TEST(ScopeDraw, ResponseIsCachedUntilBandsOrRangeChange) {
  DrawFixture fx;
  fx.board.active[0] = 1;
  fx.board.gain[0] = 3.0;
  fx.Frame();
  const int first = fx.board.responseCalls;
  EXPECT_EQ(first, 3 * (fx.scope->PlotRect().W() + 1));  // keys 1, 2 and 0
  fx.Frame();
  EXPECT_EQ(fx.board.responseCalls, first);
  fx.board.gain[0] = 4.0;
  fx.Frame();
  EXPECT_EQ(fx.board.responseCalls, 2 * first);
  fx.SetZoom(0.8);  // the cache holds levels: a new level range needs no new levels
  fx.Frame();
  EXPECT_EQ(fx.board.responseCalls, 2 * first);
  fx.scope->SetFrequencyView(0.5, 0.5);  // new frequencies per column
  fx.Frame();
  EXPECT_EQ(fx.board.responseCalls, 3 * first);
}

TEST(ScopeDraw, NodeVisibilityAtThePlotEdges) {
  DrawFixture fx;
  const ScopeAxes& a = fx.scope->Axes();
  const double hzPerPx = std::pow(10.0, a.Decades() / a.W());
  // Band 0 inactive, its square just inside on the left; band 1 inactive one pixel further out.
  fx.board.freq[0] = a.FreqAtX(a.L + 7) * std::sqrt(hzPerPx);
  fx.board.freq[1] = a.FreqAtX(a.L + 6) * std::sqrt(hzPerPx);
  // Band 2 active with x - 4s just inside; band 3 active one pixel further out (s = 5).
  fx.board.active[2] = fx.board.active[3] = 1;
  fx.board.freq[2] = a.FreqAtX(a.L + 20) * std::sqrt(hzPerPx);
  fx.board.freq[3] = a.FreqAtX(a.L + 19) * std::sqrt(hzPerPx);
  for (int i = 4; i < 12; ++i) fx.board.freq[i] = 1e6;  // off the plot
  fx.scope->UpdateNodePositions();
  fx.Frame();
  ASSERT_EQ(fx.scope->NodeX(0), a.L + 7);
  ASSERT_EQ(fx.scope->NodeX(3), a.L + 19);
  std::vector<int> drawnAt;
  for (const auto& c : fx.canvas.In("nodes"))
    if (c.radius == 7.0f) drawnAt.push_back(c.x1);  // one ring per drawn node
  EXPECT_EQ(drawnAt, (std::vector<int>{a.L + 7, a.L + 20}));
}

TEST(ScopeDraw, ChannelMarkersPointOutward) {
  DrawFixture fx;
  fx.board.active[5] = fx.board.active[7] = 1;
  fx.board.chMode[5] = 1;
  fx.board.chMode[7] = 2;
  fx.scope->UpdateNodePositions();
  fx.Frame();
  std::vector<RecordingCanvas::Call> tri;
  for (const auto& c : fx.canvas.In("nodes"))
    if (c.kind == RecordingCanvas::Kind::kTriangle) tri.push_back(c);
  ASSERT_EQ(tri.size(), 2u);
  EXPECT_EQ(tri[0].x1, fx.scope->NodeX(5) - 20);  // tip 4s left, pointing left
  EXPECT_EQ(tri[0].x2, fx.scope->NodeX(5) - 20 + 7);
  EXPECT_EQ(tri[0].color, IColor(64, 170, 170, 255));
  EXPECT_EQ(tri[1].x1, fx.scope->NodeX(7) + 20);
  EXPECT_EQ(tri[1].x2, fx.scope->NodeX(7) + 20 - 7);
  EXPECT_EQ(tri[1].color, IColor(64, 255, 170, 170));
}

TEST(ScopeDraw, GainReductionAndSlopeReadouts) {
  struct Case {
    double maxGr, slope;
    const char* grText;
    const char* slopeText;
  } cases[] = {
      {1.0, 0.0, "0.0", "0.0"},           {0.5, 0.5, "-6.0", "+0.5"},       {1e-9, -0.5, "-90.0", "-0.5"},
      {0.9995, 0.04, "0.0", "0.0"},       {NAN, NAN, "-90.0", "0.0"},       {0.0, -12.345, "-90.0", "-12.3"},
      {2.0, 1e300, "6.0", "+1000000.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grText);
    DrawFixture fx;
    fx.scope->State().maxGainReduction = c.maxGr;
    fx.scope->State().spectralSlope = c.slope;
    fx.scope->State().slopeReadoutShown = true;
    fx.Frame();
    const auto gr = fx.canvas.In("max gr");
    ASSERT_EQ(gr.size(), 2u);
    EXPECT_EQ(gr[0].text, c.grText);
    EXPECT_EQ(gr[1].text, "dB Max GR");
    const auto slope = fx.canvas.In("slope");
    ASSERT_EQ(slope.size(), 2u);
    EXPECT_EQ(slope[0].text, c.slopeText);
    EXPECT_EQ(slope[1].text, "dB Slope");
  }
}

TEST(ScopeDraw, CursorReadoutShowsFrequencyNoteAndLevel) {
  DrawFixture fx;
  const ScopeAxes& a = fx.scope->Axes();
  const int x = a.XTrunc(440.0) + 1, y = a.YEq(-6.0);
  fx.scope->OnMouseOver(x, y, nullptr);
  fx.Frame();
  std::vector<std::string> texts;
  for (const auto& c : fx.canvas.In("cursor readout"))
    if (c.kind == RecordingCanvas::Kind::kText) texts.push_back(c.text);
  ASSERT_EQ(texts.size(), 3u);
  char hz[32];
  std::snprintf(hz, sizeof hz, "%.2lf", a.FreqAtX(x));
  EXPECT_EQ(texts[0], hz);
  EXPECT_EQ(texts[1], "A 4");
  char db[32];
  std::snprintf(db, sizeof db, "%.1lf", a.DbAtY(y));
  EXPECT_EQ(texts[2], db);
  // Not in the right zone.
  fx.scope->OnMouseOver(a.R - 10, y, nullptr);
  fx.Frame();
  EXPECT_FALSE(Contains(fx.canvas.layers, "cursor readout"));
}

// ---- Curves ----

double Silence(double) { return 0.0; }
// A tone at 1 kHz as an analyser shows it: a peak a few bins wide over a low floor.
double Sine1k(double hz) {
  const double octaves = hz > 0.0 ? std::log2(hz / 1000.0) : -20.0;
  return std::exp(-octaves * octaves * 400.0) + 1e-5;
}
double Pink(double hz) { return hz > 0.0 ? 1.0 / std::sqrt(hz) : 1.0; }
double Flat(double) { return 0.01; }
double HalfFlat(double) { return 0.005; }

IScope::CurveRequest InputRequest(DrawFixture& fx, int mode) {
  IScope::CurveRequest rq;
  rq.curve = {kBins, fx.in.bins.data(), static_cast<int>(fx.in.bandFreqs.size()), fx.in.bandFreqs.data(),
              fx.in.bandLevels.data()};
  const ScopeAxes& a = fx.scope->Axes();
  rq.scaleLo = a.specLo;
  rq.scaleHi = a.specHi;
  rq.curveMode = mode;
  return rq;
}

TEST(ScopeCurves, SilenceSineAndPinkNoiseLandWhereExpected) {
  DrawFixture fx;
  std::vector<CurvePoint> pts;
  CurvePoint peak;
  const ScopeAxes& a = fx.scope->Axes();
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    fx.in.Fill(Silence);
    int n = fx.scope->BuildCurvePoints(InputRequest(fx, mode), &pts, &peak);
    ASSERT_GT(n, 10);
    for (int i = 0; i < n; ++i) EXPECT_EQ(pts[i].rawDb, -360.0);

    fx.in.Fill(Sine1k);
    n = fx.scope->BuildCurvePoints(InputRequest(fx, mode), &pts, &peak);
    EXPECT_NEAR(std::log2(peak.hz / 1000.0), 0.0, mode == 2 ? 0.01 : mode == 0 ? 0.06 : 0.1);
    EXPECT_GT(peak.rawDb, -20.0);

    // Pink noise falls 3 dB per octave; a tilt of +3 dB per octave makes it flat.
    fx.in.Fill(Pink);
    IScope::CurveRequest rq = InputRequest(fx, mode);
    rq.tilt = 3.0;
    n = fx.scope->BuildCurvePoints(rq, &pts, &peak);
    for (int i = 0; i < n; ++i) {
      if (pts[i].hz < 100.0 || pts[i].hz > 15000.0) continue;
      ASSERT_NEAR(pts[i].rawDb + pts[i].tiltDb, -30.0, mode == 2 ? 0.05 : 0.5) << pts[i].hz;
    }
  }
  (void)a;
}

TEST(ScopeCurves, OffsetsAndTilt) {
  DrawFixture fx;
  fx.in.Fill(Flat);
  std::vector<CurvePoint> base, moved;
  IScope::CurveRequest rq = InputRequest(fx, 2);
  const int n = fx.scope->BuildCurvePoints(rq, &base, nullptr);
  rq.offset = -10.0;  // threshold raised by 10 dB
  ASSERT_EQ(fx.scope->BuildCurvePoints(rq, &moved, nullptr), n);
  for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(moved[i].rawDb, base[i].rawDb - 10.0);

  rq.offset = 0.0;
  rq.tilt = 3.0;
  rq.curveMode = 1;
  std::vector<CurvePoint> pts;
  const int m = fx.scope->BuildCurvePoints(rq, &pts, nullptr);
  for (int i = 0; i < m; ++i) {
    const double expected = 3.0 * std::log2(pts[i].hz / 1000.0);
    ASSERT_NEAR(pts[i].tiltDb, expected, 1e-9);
  }
  // The drawn threshold offset comes from the links: +10 dB threshold moves the input curve down.
  fx.scope->State().inputSpectrumShown = 1;
  fx.links.thresholdOffsetDb = -46.0;
  fx.Frame();
  std::vector<int> rows;
  for (const auto& c : fx.canvas.In("spectra"))
    if (c.kind == RecordingCanvas::Kind::kLine && c.color == IColor(255, 58, 63, 68)) rows.push_back(c.y2);
  fx.links.thresholdOffsetDb = -56.0;
  fx.Frame();
  std::vector<int> lower;
  for (const auto& c : fx.canvas.In("spectra"))
    if (c.kind == RecordingCanvas::Kind::kLine && c.color == IColor(255, 58, 63, 68)) lower.push_back(c.y2);
  ASSERT_FALSE(rows.empty());
  const ScopeAxes& a = fx.scope->Axes();
  const double pxPer10Db = 10.0 * a.H() / (a.specHi - a.specLo);
  EXPECT_NEAR(*std::min_element(lower.begin(), lower.end()) - *std::min_element(rows.begin(), rows.end()),
              pxPer10Db, 1.0);
}

TEST(ScopeCurves, SamplingLimits) {
  DrawFixture fx;
  fx.in.Fill(Flat);
  std::vector<CurvePoint> pts;
  const ScopeAxes& a = fx.scope->Axes();
  // Per bin: stops at the first bin above the visible top (30 kHz > Nyquist: all bins at 48 kHz).
  int n = fx.scope->BuildCurvePoints(InputRequest(fx, 2), &pts, nullptr);
  EXPECT_EQ(n, kBins);
  EXPECT_DOUBLE_EQ(pts[kBins - 1].hz, 24000.0);  // the last bin sits on Nyquist
  fx.scope->SetFrequencyView(0.5, 0.5);
  n = fx.scope->BuildCurvePoints(InputRequest(fx, 2), &pts, nullptr);
  const double fHi = fx.scope->Axes().fHi;
  ASSERT_LT(n, kBins);
  EXPECT_LE(pts[n - 1].hz, fHi);
  EXPECT_GT(kRate / 2 / (kBins - 1) * n, fHi);  // the next bin is the first above the top
  fx.scope->SetFrequencyView(0.81, 1.0);
  // Band list: never above 22050 Hz.
  n = fx.scope->BuildCurvePoints(InputRequest(fx, 1), &pts, nullptr);
  for (int i = 0; i < n; ++i) EXPECT_LE(pts[i].hz, 22050.0);
  EXPECT_GT(pts[n - 1].hz, 20000.0);
  (void)a;
}

TEST(ScopeCurves, BinZeroNeverDrawsAVisibleSegment) {
  DrawFixture fx;
  fx.in.bins.assign(kBins, 0.0);
  fx.in.bins[0] = 1e6;  // a huge DC bin
  fx.in.bins[1] = 1e6;  // and the next one, still below 40 Hz
  fx.scope->State().inputSpectrumShown = 1;
  fx.scope->Options().gainChangeCurves = false;
  fx.Frame();
  const ScopeAxes& a = fx.scope->Axes();
  for (const auto& c : fx.canvas.In("spectra")) {
    if (c.kind != RecordingCanvas::Kind::kLine) continue;
    EXPECT_EQ(c.y1, a.B) << c.x1;
    EXPECT_EQ(c.y2, a.B) << c.x2;
  }
}

TEST(ScopeCurves, GainChangeOnTheZeroRowAndFilledDownToMinusSix) {
  DrawFixture fx;
  const ScopeAxes& a = fx.scope->Axes();
  const int x = a.XTrunc(1500.0);  // clear of the nodes (100 .. 1200 Hz) and the grid columns
  const int zero = a.YEqRound(0.0), six = a.YEq(-6.0206);
  fx.in.Fill(Flat);
  fx.out.Fill(Flat);
  fx.Frame();
  for (const auto& c : fx.canvas.In("spectra")) {
    ASSERT_EQ(c.kind, RecordingCanvas::Kind::kLine);  // no fill at all
    EXPECT_EQ(c.y1, zero);
    EXPECT_EQ(c.y2, zero);
    EXPECT_EQ(c.color, IColor(255, 1, 143, 183));
  }
  EXPECT_EQ(fx.PixelAt(x, (zero + six) / 2), fx.PixelAt(x, a.YEq(-9.3)));  // background between

  fx.out.Fill(HalfFlat);
  fx.Frame();
  const IColor bg = fx.PixelAt(x, a.YEq(-9.3));
  EXPECT_NE(fx.PixelAt(x, (zero + six) / 2), bg);  // filled between the curve and the 0 dB row
  EXPECT_NE(fx.PixelAt(x, six - 1), bg);
  EXPECT_EQ(fx.PixelAt(x, six + 3), bg);          // nothing below the curve
  EXPECT_EQ(fx.PixelAt(x + 1, zero - 4), fx.PixelAt(x + 1, zero - 7));  // nothing above the 0 dB row
  bool lineAtSix = false;
  for (const auto& c : fx.canvas.In("spectra")) lineAtSix |= c.kind == RecordingCanvas::Kind::kLine && c.y1 == six;
  EXPECT_TRUE(lineAtSix);

  // With the custom threshold on the curve turns salmon.
  fx.scope->State().customThresholdOn = true;
  fx.Frame();
  for (const auto& c : fx.canvas.In("spectra"))
    if (c.kind == RecordingCanvas::Kind::kLine) {
      EXPECT_EQ(c.color, IColor(255, 243, 101, 101));
    }
}

TEST(ScopeCurves, CustomThresholdCurveNeedsPoints) {
  DrawFixture fx;
  fx.scope->State().customThresholdShown = 1;
  fx.scope->Options().gainChangeCurves = false;
  fx.Frame();
  EXPECT_TRUE(fx.canvas.In("spectra").empty());
  std::vector<double> f = {20.0, 200.0, 2000.0, 20000.0}, l = {0.01, 0.1, 0.01, 0.001};
  fx.links.thresholdCount = 4;
  fx.links.thresholdFrequencies = f.data();
  fx.links.thresholdLevels = l.data();
  fx.Frame();
  const auto calls = fx.canvas.In("spectra");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().color, IColor(255, 205, 124, 35));
}

TEST(ScopeCurves, BandListInterpolationSurvivesHostilePointLists) {
  DrawFixture fx;
  std::vector<CurvePoint> pts;
  struct Case {
    const char* what;
    std::vector<double> freqs, levels;
  } cases[] = {
      {"duplicates", {100.0, 100.0, 100.0, 1000.0, 1000.0}, {0.1, 0.2, 0.3, 0.01, 0.02}},
      {"unordered", {1000.0, 100.0, 5000.0, 50.0}, {0.1, 0.2, 0.3, 0.4}},
      {"NaN", {100.0, NAN, 1000.0, NAN}, {NAN, 0.1, NAN, 0.5}},
      {"single", {1000.0}, {0.1}},
      {"all NaN", {NAN, NAN}, {NAN, NAN}},
      {"infinite", {-HUGE_VAL, 0.0, HUGE_VAL}, {HUGE_VAL, 1.0, -HUGE_VAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IScope::CurveRequest rq = InputRequest(fx, 1);
    rq.curve = {0, nullptr, static_cast<int>(c.freqs.size()), c.freqs.data(), c.levels.data()};
    const int n = fx.scope->BuildCurvePoints(rq, &pts, nullptr);
    for (int i = 0; i < n; ++i) ASSERT_FALSE(std::isnan(pts[i].rawDb)) << pts[i].hz;
  }
  // Past the last point and between equal frequencies the lower point's level holds.
  IScope::CurveRequest rq = InputRequest(fx, 1);
  std::vector<double> f = {100.0, 1000.0, 1000.0}, l = {0.1, 0.01, 1.0};
  rq.curve = {0, nullptr, 3, f.data(), l.data()};
  const int n = fx.scope->BuildCurvePoints(rq, &pts, nullptr);
  for (int i = 0; i < n; ++i) {
    if (pts[i].hz < 100.0) {
      EXPECT_NEAR(pts[i].rawDb, -20.0, 1e-9);
    }
    if (pts[i].hz >= 1000.0) {
      EXPECT_NEAR(pts[i].rawDb, -40.0, 1e-9);
    }
  }

  // And drawn: a custom threshold and analysers full of NaN draw without trouble.
  std::vector<double> nanF = {NAN, 5000.0, 100.0, 100.0, -1.0}, nanL = {NAN, NAN, 0.5, NAN, 1.0};
  fx.links.thresholdCount = 5;
  fx.links.thresholdFrequencies = nanF.data();
  fx.links.thresholdLevels = nanL.data();
  fx.in.bins.assign(kBins, NAN);
  fx.out.bins.assign(kBins, HUGE_VAL);
  fx.in.bandLevels.assign(fx.in.bandLevels.size(), NAN);
  fx.scope->State().customThresholdShown = 1;
  fx.scope->State().inputSpectrumShown = 1;
  fx.board.active[0] = 1;
  fx.board.gain[0] = NAN;
  fx.board.freq[0] = NAN;
  fx.board.q[1] = NAN;
  fx.board.type[1] = kScopeALowCut;
  for (int mode : {0, 1, 2}) {
    fx.scope->Options().curveMode = mode;
    fx.Frame();
  }
  EXPECT_TRUE(Contains(fx.canvas.layers, "spectra"));
}

TEST(ScopeCurves, DifferenceStopsAtTheShorterAnalyser) {
  DrawFixture fx;
  fx.in.Fill(Flat);
  fx.out.Fill(Flat);
  IScope::CurveRequest rq = InputRequest(fx, 2);
  rq.difference = true;
  rq.other = {1024, fx.out.bins.data(), 0, nullptr, nullptr};  // relinked apart: the other has fewer bins
  std::vector<CurvePoint> pts;
  EXPECT_EQ(fx.scope->BuildCurvePoints(rq, &pts, nullptr), 1024);
}

TEST(ScopeCurves, SplineMatchesTheBezierReference) {
  for (const SplineRef& r : kSplineRefs) {
    double x, y;
    IScope::SplinePoint(kSplinePoints, 0.5, r.t, &x, &y);
    EXPECT_NEAR(x, r.x, 1e-9) << r.t;
    EXPECT_NEAR(y, r.y, 1e-9) << r.t;
  }
}

TEST(ScopeDraw, FramesAfterTheFirstAllocateNothing) {
  DrawFixture fx;
  fx.in.Fill(Pink);
  fx.out.Fill(Flat);
  std::vector<double> f = {20.0, 200.0, 2000.0, 20000.0}, l = {0.01, 0.1, 0.01, 0.001};
  fx.links.thresholdCount = 4;
  fx.links.thresholdFrequencies = f.data();
  fx.links.thresholdLevels = l.data();
  fx.scope->State().customThresholdShown = 1;
  fx.scope->State().inputSpectrumShown = 1;
  fx.scope->State().slopeReadoutShown = true;
  fx.board.active[2] = fx.board.active[8] = 1;
  fx.board.gain[2] = 4.0;
  fx.board.chMode[8] = 2;
  fx.scope->OnMouseOver(400, 200, nullptr);
  fx.scope->SetCanvas(nullptr);  // the recorder itself allocates, and so does the fake screen's blit log
  for (int overlay : {1, 3}) {
    fx.scope->State().overlay = overlay;
    fx.scope->Draw(fx.g);
    fx.board.gain[2] = 5.0;
    fx.scope->UpdateNodePositions();
    fx.scope->Draw(fx.g);
    fx.board.gain[2] = 4.0;
    fx.scope->UpdateNodePositions();
    fx.scope->Draw(fx.g);
    vorn::test::ScopedAllocationCounter guard;
    fx.board.gain[2] = 5.0;  // band values change: the response is recomputed too
    fx.scope->UpdateNodePositions();
    fx.scope->Draw(fx.g);
    fx.scope->Draw(fx.g);
    EXPECT_EQ(guard.Count(), 0u) << overlay;
  }
}

}  // namespace

namespace {

// The plug-in writes band values, display state and range requests from the host's thread while the
// main thread draws and handles pointer events: every shared value is an atomic, and the geometry is
// only ever computed on the main thread (run under ThreadSanitizer to see it).
TEST(ScopeThreads, HostThreadWritesWhileTheMainThreadDraws) {
  DrawFixture fx;
  fx.in.Fill(Pink);
  fx.out.Fill(Flat);
  fx.scope->State().inputSpectrumShown = 1;
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) {
      fx.board.active[i % 12] = i & 1;
      fx.board.gain[i % 12] = (i % 13) - 6.0;
      fx.board.freq[i % 12] = 100.0 + 10.0 * (i % 500);
      fx.scope->UpdateNodePositions();
      fx.scope->State().overlay = i % 15;
      fx.scope->State().tilt = (i % 7) - 3.0;
      fx.links.thresholdOffsetDb = -46.0 - (i % 10);
      const double z = 0.05 * (1 + i % 20);
      fx.scope->SetSpectrumScale(z);
      fx.scope->SetEqScaleFactor(z);
    }
  });
  for (int frame = 0; frame < 40; ++frame) {
    fx.scope->SetCanvas(nullptr);
    fx.scope->Draw(fx.g);
    IMouseMod mod(false);
    fx.scope->OnMouseOver(200 + frame * 10, 200, &mod);
    fx.scope->OnMouseWheel(fx.scope->PlotRect().R - 5, 200, &mod, 1);
  }
  stop = true;
  host.join();
  const ScopeAxes& a = fx.scope->Axes();
  EXPECT_LT(a.eqLo, a.eqHi);
}

}  // namespace

namespace {

// The level strip and the peak readout, switched off in this editor, work when switched on.
TEST(ScopeCurves, LevelStripAndPeakReadout) {
  DrawFixture fx;
  fx.in.Fill(Sine1k);
  fx.links.thresholdOffsetDb = -60.0;  // puts the tone inside the spectrum view
  fx.scope->State().inputSpectrumShown = 1;
  fx.scope->Options().gainChangeCurves = false;
  fx.scope->Options().levelStrip = 2;
  fx.scope->Options().peakReadout = 1;
  fx.Frame();
  const ScopeAxes& a = fx.scope->Axes();
  const int stripTop = a.B - fx.scope->Metrics().stripOffset1;
  IColor atPeak, farAway;
  for (const auto& c : fx.canvas.In("spectra")) {
    if (c.kind != RecordingCanvas::Kind::kRect || c.y1 != stripTop) continue;
    if (c.x1 == a.XTrunc(1000.0)) atPeak = c.color;
    if (c.x1 == a.XTrunc(100.0)) farAway = c.color;
  }
  EXPECT_EQ(atPeak.A, 128);  // relative strip: at the peak, red
  EXPECT_GE(atPeak.R, 250);
  EXPECT_LE(atPeak.G + atPeak.B, 10);
  EXPECT_EQ(farAway.A, 0);                    // far below the peak: transparent
  const auto readout = fx.canvas.In("peak readout");
  std::vector<std::string> texts;
  for (const auto& c : readout)
    if (c.kind == RecordingCanvas::Kind::kText) texts.push_back(c.text);
  ASSERT_EQ(texts.size(), 2u);
  const double hz = std::stod(texts[0]);
  EXPECT_NEAR(hz, 1000.0, 6.0);
  EXPECT_EQ(texts[0].substr(texts[0].size() - 2), "Hz");
  EXPECT_EQ(texts[1].substr(0, 3), "B 5");  // 1 kHz is B5 and some cents
  ASSERT_FALSE(readout.empty());
  EXPECT_EQ(readout[0].kind, RecordingCanvas::Kind::kCircle);
}

}  // namespace

namespace {

// Per-band response curves (off in this editor): one thin line per active band in its gradient
// colour, filled while hovered, with a marker from the curve to the node for a shelf.
TEST(ScopeDraw, PerBandResponseCurvesWhenSwitchedOn) {
  DrawFixture fx;
  fx.scope->Options().perBandResponseCurves = true;
  fx.board.active[2] = fx.board.active[4] = 1;
  fx.board.type[2] = kScopeALowShelf;
  fx.board.gain[2] = 6.0;
  fx.board.freq[2] = 300.0;
  fx.board.gain[4] = -4.0;
  fx.board.freq[4] = 2000.0;
  fx.scope->UpdateNodePositions();
  fx.scope->Axes();
  fx.scope->OnMouseOver(fx.scope->NodeX(4) + 2, fx.scope->NodeY(4), nullptr);
  fx.Frame();
  IColor shelf = FrequencyGradientColor(300.0), peak = FrequencyGradientColor(2000.0);
  int shelfLines = 0, peakLines = 0, peakFills = 0, markers = 0;
  for (const auto& c : fx.canvas.In("eq curves")) {
    if (c.kind == RecordingCanvas::Kind::kLine && c.color == IColor(128, shelf.R, shelf.G, shelf.B)) {
      ++shelfLines;
      markers += c.x1 == c.x2 && c.x1 == fx.scope->Axes().XRound(300.0);  // vertical: the marker
    }
    if (c.kind == RecordingCanvas::Kind::kLine && c.color == IColor(128, peak.R, peak.G, peak.B)) ++peakLines;
    if (c.kind == RecordingCanvas::Kind::kRect && c.color.R == peak.R && c.color.G == peak.G && c.color.A < 64)
      ++peakFills;
  }
  const int w = fx.scope->PlotRect().W();
  EXPECT_EQ(shelfLines, w + 1);  // one per column and the marker
  EXPECT_EQ(markers, 1);
  EXPECT_EQ(peakLines, w);      // a peak has no marker
  EXPECT_EQ(peakFills, w);      // hovered: filled
}

// The cursor readout on a node shows the node's frequency with one decimal fewer above 99, 999 and
// 9999 Hz: each step from both sides.
TEST(ScopeDraw, CursorReadoutFrequencyDecimalsAtEachDecadeStep) {
  struct Case {
    double hz;
    const char* text;
  } const cases[] = {
      {99.0, "99.000"},   {99.01, "99.01"},   {100.0, "100.00"},  {999.0, "999.00"},  {999.01, "999.0"},
      {1000.0, "1000.0"}, {9999.0, "9999.0"}, {9999.01, "9999"},  {10000.0, "10000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DrawFixture fx;
    for (int i = 0; i < 12; ++i) fx.board.freq[i] = i == 3 ? c.hz : 1e6;  // band 3 alone on the plot
    fx.scope->UpdateNodePositions();
    fx.scope->Axes();
    fx.scope->OnMouseOver(fx.scope->NodeX(3), fx.scope->NodeY(3), nullptr);
    fx.Frame();
    std::vector<std::string> texts;
    for (const auto& r : fx.canvas.In("cursor readout"))
      if (r.kind == RecordingCanvas::Kind::kText) texts.push_back(r.text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], c.text);
  }
}

}  // namespace
