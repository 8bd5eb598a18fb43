// Cost of the plug-in's whole block chain at 48 kHz.
//
//   chain/<board>/<os>/<quality>
//                         one second of audio through VORNMono::ProcessBlock in host blocks of 512
//                         frames, the loudness matcher on and the input analyser fed; board "full":
//                         all twelve bands active as 16th-order D-types on both channels (the worst
//                         case), "off": no band active. Its "x_realtime" counter is the real-time
//                         factor.
//   ffts/<os>/<quality>   the transforms the spectral processor needs for the same second, alone, with
//                         the processor's own permuted FFT: per frame two N-point and three 2N-point
//                         (see bench_spectral_dynamics).
// At the end a table gives, per setting, the share of the chain's time spent in those transforms and
// everything else over the FFT work (the goal is at most 1). The converters of the 2x and 4x modes
// count as "everything else". Run with --benchmark_repetitions=5 on a busy machine: the summary
// takes the fastest repetition.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/fft/PermutedComplexFft.h"
#include "plugin/VORNMono.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr const char* kOsNames[] = {"1x", "2x", "4x"};
constexpr const char* kQualityNames[] = {"Eco", "Normal", "High", "Ultra", "Ultra2", "Ultra3", "EcoEco"};

void Set(VORNMono& plug, int idx, double value) {
  IParam* p = plug.GetParam(idx);
  p->SetValue(p->ClampToRange(value));
  plug.HandleParamChange(idx);
}

std::unique_ptr<VORNMono> MakeChain(int osMode, int quality, bool fullBoard) {
  std::unique_ptr<VORNMono> plug(new VORNMono());
  plug->SetSampleRate(kRate);
  plug->SetBlockSize(kBlock);
  plug->Reset();
  Set(*plug, kdeq_quality, quality);
  Set(*plug, kos_mode, osMode);
  Set(*plug, kdeq_threshold, -20.0);
  Set(*plug, kTovraLiteMode, 1);
  for (int b = 0; b < kNumBands && fullBoard; ++b) {
    Set(*plug, BandParam(b, kFilter_Active), 1);
    Set(*plug, BandParam(b, kFilter_Type), 10 + b % 7);  // D-Peak .. D-Band Pass
    Set(*plug, BandParam(b, kFilter_Slope), 15);
    Set(*plug, BandParam(b, kFilter_Gain), 3.0);
  }
  plug->mEditorOpen = true;
  return plug;
}

void BenchChain(benchmark::State& state, int osMode, int quality, bool fullBoard) {
  auto plug = MakeChain(osMode, quality, fullBoard);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> dist(-0.5, 0.5);
  std::vector<double> a(kBlock), b(kBlock), y(kBlock);
  for (int i = 0; i < kBlock; ++i) a[i] = dist(rng), b[i] = dist(rng);
  double* ins[2] = {a.data(), b.data()};
  double* outs[1] = {y.data()};
  const int blocks = int(kRate) / kBlock;
  for (int i = 0; i < blocks; ++i) plug->ProcessBlock(ins, outs, kBlock);  // warm up
  for (auto _ : state) {
    for (int i = 0; i < blocks; ++i) plug->ProcessBlock(ins, outs, kBlock);
    // The editor timer would empty the rings (2 s each); here they start every second afresh.
    state.PauseTiming();
    plug->mInputAnalyzer->Reset();
    plug->mOutputAnalyzer->Reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * blocks * kBlock / kRate, benchmark::Counter::kIsRate);
  state.SetLabel("N=" + std::to_string(plug->mDynamics->GetFrameLength()) +
                 " L=" + std::to_string(plug->GetPluginLatency()));
}

void BenchFfts(benchmark::State& state, int osMode, int quality) {
  auto plug = MakeChain(osMode, quality, false);
  const int n = plug->mDynamics->GetFrameLength();
  const int factor = plug->mOversampler->Factor();
  const int blocks = int(kRate) / kBlock;
  const double framesPerSecond = double(blocks) * kBlock * factor / n;
  plug.reset();
  vorn::dsp::InitPermutedFftTables();
  std::vector<std::complex<double>> small(n), large(2 * n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (auto& v : small) v = {dist(rng), dist(rng)};
  for (auto& v : large) v = {dist(rng), 0.0};
  using vorn::dsp::FftDirection;
  for (auto _ : state) {
    // Whole frames, and the fraction of one that the second ends in, as whole transform sets.
    const int sets = int(std::ceil(framesPerSecond));
    for (int s = 0; s < sets; ++s) {
      vorn::dsp::PermutedComplexFft(small.data(), n, FftDirection::kForward);
      vorn::dsp::PermutedComplexFft(small.data(), n, FftDirection::kInverse);
      vorn::dsp::PermutedComplexFft(large.data(), 2 * n, FftDirection::kForward);
      vorn::dsp::PermutedComplexFft(large.data(), 2 * n, FftDirection::kForward);
      vorn::dsp::PermutedComplexFft(large.data(), 2 * n, FftDirection::kInverse);
      small[0] *= 1.0 / n;
      large[0] *= 0.125 / (double(n) * n);
    }
    benchmark::DoNotOptimize(small.data());
    benchmark::DoNotOptimize(large.data());
  }
}

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      const double t = run.GetAdjustedCPUTime();
      const auto it = cpuNs.find(name);
      if (it == cpuNs.end() || t < it->second) cpuNs[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuNs;
};

}  // namespace

int main(int argc, char** argv) {
  // The plug-in creates its per-user folders at construction: keep them out of the user's own.
  char pattern[] = "/tmp/vorn-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home) setenv("XDG_DATA_HOME", home, 1);
  std::vector<std::string> settings;
  for (int os = 0; os < 3; ++os)
    for (int q = 0; q < 7; ++q) {
      const std::string tag = std::string(kOsNames[os]) + "/" + kQualityNames[q];
      settings.push_back(tag);
      for (const char* board : {"full", "off"})
        benchmark::RegisterBenchmark(("chain/" + std::string(board) + "/" + tag).c_str(), BenchChain, os, q,
                                     std::string(board) == "full")
            ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ffts/" + tag).c_str(), BenchFfts, os, q)->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-20s %12s %12s %12s %10s %12s\n", "setting", "chain (ms)", "ffts (ms)", "x_realtime",
              "fft share", "rest/ffts");
  for (const char* board : {"full", "off"})
    for (const std::string& tag : settings) {
      const auto c = reporter.cpuNs.find("chain/" + std::string(board) + "/" + tag);
      const auto f = reporter.cpuNs.find("ffts/" + tag);
      if (c == reporter.cpuNs.end() || f == reporter.cpuNs.end()) continue;
      // Adjusted times are in the benchmarks' unit (ms); one iteration is one second of audio.
      const std::string name = std::string(board) + "/" + tag;
      std::printf("%-20s %12.2f %12.2f %12.1f %9.0f%% %12.2f\n", name.c_str(), c->second, f->second,
                  1000.0 / c->second, 100.0 * f->second / c->second, (c->second - f->second) / f->second);
    }
  benchmark::Shutdown();
  if (home) std::filesystem::remove_all(home);
  return 0;
}
