// One editor frame of the whole plug-in, as the view's timer runs it: the plug-in's editor tick
// (meters, analyser hand-over), the dirty check and the redraw of the dirty area into the draw
// bitmap. The plug-in runs 1/60 s of pink noise with tones between frames (not timed), so the
// spectra, the gain-change curve, the meters and their readouts change in every frame; six bands are
// on. Measured at 100 % and 300 %.
//
// The frame is timed in CPU time of the drawing thread (a busy machine stretches wall time, not the
// frame's own work). "frame_share" is that time over one 16.7 ms frame at 60 frames per second: the
// share of one core the editor takes while it shows live audio (goal: at most 0.02 at 100 %, 0.10
// at 300 %).
// "dirty_share" is the redrawn area over the editor's area.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "plugin/EditorControlsLayout.h"
#include "graphics/IGraphicsHeadless.h"
#include "plugin/EditorFactory.h"
#include "plugin/PreFilterType.h"
#include "plugin/VORNMono.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrameSamples = 800;  // 1/60 s at 48 kHz: one editor tick of audio
constexpr double kFrameSeconds = 1.0 / 60.0;

IGraphics* MakeHeadlessEditor(IPlugBase* plug, int w, int h, int fps) {
  return new IGraphicsHeadless(plug, w, h, fps, VORN_SOURCE_DIR);
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void Set(VORNMono& plug, int idx, double value) {
  IParam* p = plug.GetParam(idx);
  p->SetValue(p->ClampToRange(value));
  plug.GetGraphics()->ApplyParamValueToControls(idx, p->Value(), false);
  plug.HandleParamChange(idx);
}

// Pink noise (Paul Kellet's filter over white noise) with three steady tones.
class Signal {
 public:
  void Fill(double* out, int n) {
    for (int i = 0; i < n; ++i, ++t_) {
      const double w = dist_(rng_);
      b0_ = 0.99886 * b0_ + w * 0.0555179;
      b1_ = 0.99332 * b1_ + w * 0.0750759;
      b2_ = 0.96900 * b2_ + w * 0.1538520;
      b3_ = 0.86650 * b3_ + w * 0.3104856;
      b4_ = 0.55000 * b4_ + w * 0.5329522;
      b5_ = -0.7616 * b5_ - w * 0.0168980;
      const double pink = (b0_ + b1_ + b2_ + b3_ + b4_ + b5_ + b6_ + w * 0.5362) * 0.05;
      b6_ = w * 0.115926;
      const double s = t_ / kRate;
      out[i] = pink + 0.1 * std::sin(2 * M_PI * 110.0 * s) + 0.05 * std::sin(2 * M_PI * 1000.0 * s) +
               0.03 * std::sin(2 * M_PI * 6000.0 * s);
    }
  }

 private:
  std::mt19937 rng_{7};
  std::uniform_real_distribution<double> dist_{-1.0, 1.0};
  double b0_ = 0, b1_ = 0, b2_ = 0, b3_ = 0, b4_ = 0, b5_ = 0, b6_ = 0;
  long t_ = 0;
};

// A plug-in with its editor open at one scale, fed and ticked until its analysers and meters run.
// Kept for the whole program: the benchmark library calls the benchmark several times.
struct LiveEditor {
  std::unique_ptr<VORNMono> plug;
  IGraphicsHeadless* g = nullptr;
  Signal signal;
  std::vector<double> in = std::vector<double>(kFrameSamples), side = std::vector<double>(kFrameSamples, 0.0),
                      out = std::vector<double>(kFrameSamples);

  explicit LiveEditor(int scaleIndex) {
    SetPluginEditorMaker(&MakeHeadlessEditor);
    plug.reset(CreateVORNMonoInstance());
    SetPluginEditorMaker(nullptr);
    g = static_cast<IGraphicsHeadless*>(plug->GetGraphics());
    plug->SetSampleRate(kRate);
    plug->SetBlockSize(kFrameSamples);
    plug->Reset();
    // Six bands of the board on, of several kinds.
    const int types[6] = {kPreALowCut, kPreALowShelf, kPreAPeak, kPreDPeak, kPreAHighShelf, kPreAHighCut};
    const double freqs[6] = {60, 250, 900, 3000, 8000, 16000};
    for (int b = 0; b < 6; ++b) {
      Set(*plug, BandParam(b, kFilter_Active), 1);
      Set(*plug, BandParam(b, kFilter_Type), types[b]);
      Set(*plug, BandParam(b, kFilter_Freq), freqs[b]);
      Set(*plug, BandParam(b, kFilter_Gain), b % 2 ? -4.0 : 3.0);
    }
    Set(*plug, kdeq_threshold, -20.0);
    // Opening at that scale, as the host binding does it: the editor's size, the rebuild, the view.
    plug->ApplyScaleIndex(scaleIndex);
    plug->HandleEditorOpen();
    plug->BuildEditor(kEditorLayoutRescale);
    g->OpenCocoaView(nullptr);
    for (int i = 0; i < 120; ++i) {  // two seconds: analysers and meters settle, first frames drawn
      Audio();
      g->RunTimerTick();
    }
  }
  void Audio() {
    signal.Fill(in.data(), kFrameSamples);
    double* ins[2] = {in.data(), side.data()};
    double* outs[1] = {out.data()};
    plug->ProcessBlock(ins, outs, kFrameSamples);
  }
};

// Emptied by main before the program's static objects go (the plug-in uses some of them).
std::map<int, std::unique_ptr<LiveEditor>> gEditors;

LiveEditor& EditorAt(int scaleIndex) {
  auto& e = gEditors[scaleIndex];
  if (!e) e = std::make_unique<LiveEditor>(scaleIndex);
  return *e;
}

void EditorFrame(benchmark::State& state) {
  LiveEditor& editor = EditorAt(static_cast<int>(state.range(0)));
  IGraphicsHeadless* g = editor.g;
  double seconds = 0.0, dirty = 0.0;
  const double editorArea = static_cast<double>(g->Width()) * g->Height();
  for (auto _ : state) {
    editor.Audio();
    IRECT area;
    const double start = ThreadSeconds();
    if (g->EditorTick(&area)) g->Draw(&area);
    const double s = ThreadSeconds() - start;
    state.SetIterationTime(s);
    seconds += s;
    dirty += static_cast<double>(area.W()) * area.H() / editorArea;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["frame_share"] = seconds / frames / kFrameSeconds;
  state.counters["dirty_share"] = dirty / frames;
  state.SetLabel(std::to_string(g->Width()) + "x" + std::to_string(g->Height()));
}

}  // namespace

BENCHMARK(EditorFrame)->ArgName("scale_index")->Arg(3)->Arg(12)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The plug-in creates its per-user folders at construction: keep them out of the user's own.
  char pattern[] = "/tmp/vorn-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home) setenv("XDG_DATA_HOME", home, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gEditors.clear();
  if (home) std::filesystem::remove_all(home);
  return 0;
}
