// The thick response curves paint neighbouring columns with the same rows as one rectangle, and the
// frame shade paints its side lines row by row. The display must draw exactly the pixels of the
// column-by-column and line-by-line ways (kept for this comparison), frame after frame while bands,
// zoom and spectra change, at every scale (the shade has 16 to 96 lines) and with the per-band curves
// on.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ScopeFixture.h"

namespace {

constexpr int kBins = 2048;

// A live analyser: every frame a new noisy slope on both sides.
struct LiveSpectra {
  std::vector<double> in = std::vector<double>(kBins), out = std::vector<double>(kBins);
  std::vector<double> bandFreqs, inBands = std::vector<double>(60), outBands = std::vector<double>(60);
  std::mt19937 rng{3};

  LiveSpectra() {
    for (int i = 0; i < 60; ++i) bandFreqs.push_back(20.0 * std::pow(1000.0, i / 59.0));
  }
  void Next() {
    std::uniform_real_distribution<double> u(0.3, 1.3);
    for (int k = 0; k < kBins; ++k) {
      in[k] = 0.1 / std::sqrt(k + 1.0) * u(rng);
      out[k] = in[k] * u(rng);
    }
    for (int i = 0; i < 60; ++i) {
      inBands[i] = 0.01 * u(rng);
      outBands[i] = inBands[i] * u(rng);
    }
  }
  void Link(ScopeDataLinks& links) {
    LinkAnalyser(links.input, bandFreqs, in, inBands);
    LinkAnalyser(links.output, bandFreqs, out, outBands);
  }
};

TEST(ScopeFastPaths, SamePixelsAsTheReferenceWaysFrameAfterFrame) {
  struct Case {
    double scale;
    double zoom;
    bool perBand;
    bool allKeys;
  } cases[] = {{0.5, 0.36, false, false}, {1.0, 0.36, false, false}, {1.0, 0.15, true, true},
               {2.0, 1.0, true, false},   {3.0, 0.36, false, true}, {3.0, 0.15, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " zoom " << c.zoom << " per band " << c.perBand);
    ScopeFixture fx(c.scale);
    LiveSpectra spectra;
    spectra.Link(fx.links);
    fx.scope->SetLinks(&fx.links);
    fx.SetZoom(c.zoom);
    fx.scope->Options().perBandResponseCurves = c.perBand;
    for (bool& key : fx.scope->Options().channelKeys) key = key || c.allKeys;
    ScopeDisplayState& s = fx.scope->State();
    s.inputSpectrumShown = 1;
    s.processingActive = 1;
    // Six bands of several kinds and channel modes: flat stretches, slopes and steep cuts.
    const int types[6] = {kScopeALowCut, kScopeALowShelf, kScopeAPeak, kScopeDPeak, kScopeAHighShelf,
                          kScopeAHighCut};
    for (int b = 0; b < 6; ++b) {
      fx.board.active[b] = 1;
      fx.board.type[b] = types[b];
      fx.board.chMode[b] = b % 3;
    }
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> gain(-18.0, 18.0), octave(-1.0, 1.0);
    for (int frame = 0; frame < 6; ++frame) {
      SCOPED_TRACE(frame);
      // Parameters change between frames, and now and then the zoom.
      for (int b = 0; b < 6; ++b) {
        fx.board.gain[b] = frame == 0 ? 0.0 : gain(rng);
        fx.board.freq[b] = 40.0 * std::pow(4.0, b) * std::pow(2.0, octave(rng));
      }
      if (frame == 3) fx.SetZoom(c.zoom * 2.0);
      fx.scope->UpdateNodePositions();
      spectra.Next();
      fx.scope->SetMergeColumns(false);
      fx.scope->SetFrameShadeByRows(false);
      fx.DrawFrame();
      const std::vector<RasterPixel> reference = BitmapPixels(*fx.g->GetDrawBitmap());
      fx.scope->SetMergeColumns(true);
      fx.scope->SetFrameShadeByRows(true);
      fx.DrawFrame();
      const std::vector<RasterPixel> fast = BitmapPixels(*fx.g->GetDrawBitmap());
      ASSERT_EQ(fast.size(), reference.size());
      const PixelDifference d = ComparePixels(fast, reference, fx.g->Width());
      EXPECT_EQ(d.count, 0u) << "first at x " << d.firstX << " y " << d.firstY;
    }
  }
}

}  // namespace
