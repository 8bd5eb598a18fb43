// One full frame of the analyser display, at 100 % and 300 %, with every layer busy: the piano-key
// overlay with its hover label, input spectrum, custom threshold, gain-change curve, three response
// curves from changing band values (so the response cache is refilled every frame), listen range,
// readouts and twelve active nodes. The frame's cost is printed against the 60 fps frame budget:
// "budget_share" is the fraction of one core the display takes at 60 frames per second (goal < 0.10).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "editor/display/IScope.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphicsHeadless.h"

namespace {

constexpr int kBins = 4096;
constexpr double kRate = 48000.0;
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

class BenchPlug : public IPlugBase {
 public:
  BenchPlug() : IPlugBase(140, "2-1", 1, "bench", "bench", "bench", 1, 1, 1, 0, false, false, false, 3) {}
  void BeginHostParamEdit(int) override {}
  void ReportParamToHost(int, double) override {}
  void EndHostParamEdit(int) override {}
  void ReportProgramChangeToHost() override {}
  double GetTransportSamplePos() override { return 0.0; }
  double GetTransportTempo() override { return 0.0; }
  void GetTransportTimeSig(int*, int*) override {}
  void GetTransportInfo(ITransportInfo*) override {}
  bool RequestEditorResize(int, int, int) override { return true; }
  bool SendEvent(IPlugEvent*) override { return false; }
  void ProcessBlock(double**, double**, int) override {}
};

struct Board {
  MirrorInt active[12], type[12], chMode[12], slope[12], solo[12];
  MirrorDouble gain[12], freq[12], q[12];
  // Twelve peak bands summed as bells: about the work of a real board's response per column.
  static double Response(void* context, double hz, int key, int band) {
    auto* b = static_cast<Board*>(context);
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) {
      if (!b->active[i] || (b->chMode[i] != 0 && b->chMode[i] != key && key != 0)) continue;
      const double octaves = std::log2(hz / b->freq[i]) * b->q[i];
      sum += b->gain[i] / (1.0 + octaves * octaves);
    }
    return sum;
  }
};

void ScopeFrame(benchmark::State& state) {
  const double scale = state.range(0) / 100.0;
  BenchPlug plug;
  auto* g = new IGraphicsHeadless(&plug, static_cast<int>(872 * scale), static_cast<int>(498 * scale), 60);
  plug.AttachEditor(g);
  auto owned = std::make_unique<IScope>(&plug, IRECT(93, 85, 780, 429), 140, 10.0, 30000.0, kRate);
  IScope* scope = owned.get();
  g->AddControl(std::move(owned));
  g->RescaleControls(872, 498, scale, scale);

  Board board;
  std::vector<double> bins(kBins), bandFreqs, bandLevels, outBins(kBins);
  for (int k = 0; k < kBins; ++k) {
    const double hz = kRate / 2 / (kBins - 1) * k;
    bins[k] = 0.05 / std::sqrt(std::max(hz, 10.0)) * (1.0 + 0.3 * std::sin(k * 0.37));
    outBins[k] = bins[k] * (k % 200 < 60 ? 0.5 : 1.0);
  }
  for (int i = 0; i < 134; ++i) {
    bandFreqs.push_back(10.0 * std::pow(2200.0, i / 133.0));
    bandLevels.push_back(0.002 * (1.0 + 0.5 * std::sin(i * 0.5)));
  }
  for (int i = 0; i < 12; ++i) {
    board.active[i] = 1;
    board.type[i] = i % 3 == 0 ? kScopeALowCut : kScopeAPeak;
    board.chMode[i] = i % 3;
    board.gain[i] = (i % 5) - 2.0;
    board.freq[i] = 60.0 * std::pow(2.0, i * 0.75);
    board.q[i] = 0.7 + 0.1 * i;
  }
  ScopeDataLinks links;
  links.bandCount = 12;
  links.bandActive = board.active;
  links.bandType = board.type;
  links.bandGain = board.gain;
  links.bandFreq = board.freq;
  links.bandQ = board.q;
  links.bandChMode = board.chMode;
  links.bandSlope = board.slope;
  links.bandSolo = board.solo;
  for (ScopeAnalyzerLinks* a : {&links.input, &links.output}) {
    a->bandCount = static_cast<int>(bandFreqs.size());
    a->bandFrequencies = bandFreqs.data();
    a->displayMean = a->displaySmoothed = a->displayPeak = bandLevels.data();
    a->binCount = kBins;
  }
  links.input.meanSpectrum = links.input.smoothedSpectrum = links.input.peakSpectrum = bins.data();
  links.output.meanSpectrum = links.output.smoothedSpectrum = links.output.peakSpectrum = outBins.data();
  links.thresholdCount = static_cast<int>(bandFreqs.size());
  links.thresholdFrequencies = bandFreqs.data();
  links.thresholdLevels = bandLevels.data();
  links.sampleRate = kRate;
  links.responseCallback = &Board::Response;
  links.responseOwner = &board;
  scope->SetLinks(&links);
  scope->SetFrequencyView(0.81, 1.0);
  scope->SetSpectrumScale(0.36);
  scope->SetEqScaleFactor(0.36);
  ScopeDisplayState& s = scope->State();
  s.overlay = 1;
  s.inputSpectrumShown = 1;
  s.customThresholdShown = 1;
  s.slopeReadoutShown = true;
  s.bandListenShown = 1;
  const IRECT plot = scope->PlotRect();
  scope->OnMouseOver((plot.L + plot.R) / 2, (plot.T + plot.B) / 2, nullptr);

  int frame = 0;
  for (auto _ : state) {
    board.gain[frame % 12] = ((frame / 12) % 7) - 3.0;  // a band moves: responses are recomputed
    scope->UpdateNodePositions();
    scope->Draw(g);
    ++frame;
  }
  state.counters["budget_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(ScopeFrame)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
