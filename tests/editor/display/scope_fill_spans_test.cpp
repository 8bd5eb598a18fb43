// The areas under the display's curves painted as row runs: the gatherer covers exactly what it was
// given, once per pixel, and the display draws the same pixels with it as with a rectangle per
// spline step (the way kept for this comparison), over noisy and spiky spectra, every curve mode and
// several scales.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "ScopeFixture.h"
#include "editor/display/ScopeFillSpans.h"

namespace {

constexpr int kBins = 4096;
constexpr double kRate = 48000.0;

TEST(ScopeFillSpans, PaintsEachGatheredPixelOnceInRowRuns) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const int left = 5, right = 75, edge = 40 + round % 3;
    ScopeFillSpans spans;
    spans.Begin(left, right, edge, edge);
    std::map<std::pair<int, int>, int> want;  // pixel -> times given
    for (int x = left; x < right;) {
      const int width = 1 + static_cast<int>(rng() % 3);
      const int reach = static_cast<int>(rng() % 30);
      const bool above = rng() % 3 != 0;
      const IRECT r = above ? IRECT(x, edge - reach, std::min(x + width, right), edge)
                            : IRECT(x, edge, std::min(x + width, right), edge + reach);
      x += width + static_cast<int>(rng() % 2);  // now and then a column left out
      if (r.B <= r.T) continue;
      ASSERT_TRUE(spans.Add(r));
      for (int py = r.T; py < r.B; ++py)
        for (int px = r.L; px < r.R; ++px) want[{px, py}] = 1;
    }
    std::map<std::pair<int, int>, int> got;
    spans.Flush([&](const IRECT& r) {
      for (int py = r.T; py < r.B; ++py)
        for (int px = r.L; px < r.R; ++px) ++got[{px, py}];
      // A row of a rectangle is a whole run: the columns beside it are not filled in that row.
      for (int py = r.T; py < r.B; ++py) {
        EXPECT_EQ(want.count({r.L - 1, py}), 0u) << r.L << "," << py;
        EXPECT_EQ(want.count({r.R, py}), 0u) << r.R << "," << py;
      }
    });
    ASSERT_EQ(got, want) << "round " << round;
    EXPECT_TRUE(spans.Empty());
  }
}

TEST(ScopeFillSpans, RefusesWhatItCannotGatherAndSeesLinesOverPendingFills) {
  ScopeFillSpans spans;
  spans.Begin(0, 50, 30, 32);
  EXPECT_TRUE(spans.Add(IRECT(10, 20, 12, 30)));   // up to the upper edge
  EXPECT_TRUE(spans.Add(IRECT(12, 32, 13, 40)));   // down from the lower edge
  EXPECT_FALSE(spans.Add(IRECT(11, 25, 14, 30)));  // a column already pending
  EXPECT_FALSE(spans.Add(IRECT(20, 10, 21, 20)));  // on neither edge
  EXPECT_FALSE(spans.Add(IRECT(48, 20, 51, 30)));  // past the columns
  EXPECT_TRUE(spans.Touches(11, 11, 29, 29));
  EXPECT_TRUE(spans.Touches(5, 40, 0, 20));        // the top pixel of the first piece
  EXPECT_FALSE(spans.Touches(5, 40, 0, 19));
  EXPECT_FALSE(spans.Touches(11, 11, 30, 31));     // between the edges
  EXPECT_TRUE(spans.Touches(12, 12, 39, 60));
  EXPECT_FALSE(spans.Touches(13, 40, 0, 100));     // right of every pending column
}

// Spectra for the display: a noisy slope, or one with isolated spikes whose splines double back.
struct Spectra {
  std::vector<double> inBins, outBins, bandFreqs, inBands, outBands;
  Spectra(int seed, bool spiky) : inBins(kBins), outBins(kBins) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < kBins; ++k) {
      const double hz = kRate / 2 / (kBins - 1) * k;
      double m = 0.2 / std::sqrt(std::max(hz, 20.0)) * (0.3 + u(rng));
      if (spiky && k % 37 == 0) m *= 300.0;
      inBins[k] = m;
      outBins[k] = m * (u(rng) < 0.5 ? 0.25 : 1.5);  // the gain change crosses 0 dB both ways
    }
    for (int i = 0; i < 120; ++i) {
      bandFreqs.push_back(10.0 * std::pow(2200.0, i / 119.0));
      const double v = 0.02 * (0.2 + u(rng)) * (spiky && i % 9 == 0 ? 40.0 : 1.0);
      inBands.push_back(v);
      outBands.push_back(v * (u(rng) < 0.5 ? 0.3 : 1.4));
    }
  }
  void Link(ScopeDataLinks& links) {
    LinkAnalyser(links.input, bandFreqs, inBins, inBands);
    LinkAnalyser(links.output, bandFreqs, outBins, outBands);
    links.thresholdCount = static_cast<int>(bandFreqs.size());
    links.thresholdFrequencies = bandFreqs.data();
    links.thresholdLevels = inBands.data();
  }
};

TEST(ScopeFillSpans, DisplayDrawsTheSamePixelsAsOneRectanglePerStep) {
  struct Case {
    double scale;
    int curveMode;
    bool spiky;
    double zoom;
  } cases[] = {{1.0, 0, false, 0.36}, {1.0, 1, true, 0.36}, {1.0, 2, false, 0.36}, {1.0, 2, true, 1.0},
               {2.0, 0, true, 0.36},  {2.0, 2, true, 0.15},  {3.0, 1, false, 0.36}, {3.0, 2, true, 0.36}};
  int seed = 1;
  for (const Case& c : cases) {
    ScopeFixture fx(c.scale);
    Spectra spectra(seed++, c.spiky);
    spectra.Link(fx.links);
    fx.scope->SetLinks(&fx.links);
    fx.SetZoom(c.zoom);
    for (int b = 0; b < 6; ++b) {
      fx.board.active[b] = 1;
      fx.board.gain[b] = b % 2 ? -6.0 : 4.0;
    }
    ScopeDisplayState& s = fx.scope->State();
    s.inputSpectrumShown = 1;
    s.customThresholdShown = 1;
    s.processingActive = 1;
    fx.scope->Options().curveMode = c.curveMode;
    fx.scope->Options().peakCurves = fx.scope->Options().smoothedCurves = fx.scope->Options().meanCurves = true;
    fx.scope->Options().outputCurves = true;
    for (bool custom : {false, true}) {
      s.customThresholdOn = custom;
      fx.scope->SetCurveFillBySpans(false);
      fx.DrawFrame();
      const std::vector<RasterPixel> reference = BitmapPixels(*fx.g->GetDrawBitmap());
      fx.scope->SetCurveFillBySpans(true);
      fx.DrawFrame();
      const std::vector<RasterPixel> spans = BitmapPixels(*fx.g->GetDrawBitmap());
      ASSERT_EQ(spans.size(), reference.size());
      const PixelDifference d = ComparePixels(spans, reference, fx.g->Width());
      EXPECT_EQ(d.count, 0u) << "scale " << c.scale << " mode " << c.curveMode << " spiky " << c.spiky
                             << " custom " << custom << ": first at x " << d.firstX << " y " << d.firstY;
    }
  }
}

// The per-bin curve keeps each bin's column and octaves from frame to frame; after a zoom, a scroll,
// a rescale or another bin count they must follow the new geometry.
TEST(ScopeFillSpans, PerBinPointsFollowEveryGeometryChange) {
  ScopeFixture fx;
  Spectra spectra(5, false);
  std::vector<CurvePoint> pts;
  auto check = [&](int bins, const char* what) {
    IScope::CurveRequest rq;
    rq.curve = {bins, spectra.inBins.data(), 0, nullptr, nullptr};
    rq.tilt = 4.5;
    rq.curveMode = 2;
    const int n = fx.scope->BuildCurvePoints(rq, &pts, nullptr);
    ASSERT_GT(n, 10) << what;
    const ScopeAxes& a = fx.scope->Axes();
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(pts[i].x, a.XTrunc(pts[i].hz)) << what << " point " << i;
      ASSERT_EQ(pts[i].tiltDb, (std::log2(std::max(pts[i].hz, 1.0)) - 9.965784284662087) * 4.5) << what << " " << i;
    }
  };
  check(kBins, "first");
  check(kBins, "again");
  fx.scope->SetFrequencyView(0.5, 0.3);
  check(kBins, "zoomed");
  fx.scope->SetFrequencyView(0.5, 0.6);
  check(kBins, "scrolled");
  fx.g->RescaleControls(872, 498, 2.0, 2.0);
  check(kBins, "rescaled");
  check(1024, "fewer bins");
}

}  // namespace
