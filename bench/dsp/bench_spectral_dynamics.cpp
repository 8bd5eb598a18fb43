// Cost of the spectral dynamics processor.
//
// For every quality at 44.1, 48 and 96 kHz (rate-linked quality, as the plug-in runs it):
//   frame/<rate>/<quality>  one ProcessBlock call carrying exactly one frame of loud noise (the frame
//                           work is bursty: one block pays for a whole frame); its "x_realtime" counter is
//                           the real-time factor (audio seconds processed per CPU second).
//   ffts/<N>                the transforms one frame needs, alone, with our permuted FFT: two N-point
//                           (detection pair forward, impulse pair inverse) and three 2N-point in the
//                           convolver (impulse pair forward, audio pair forward, output pair inverse:
//                           two real channels always share one complex transform).
//   fftw/<N>                the same transforms with FFTW (FFTW_MEASURE plans), the outside reference.
// Run with --benchmark_repetitions=5 on a busy machine: the summary takes the fastest repetition.
// At the end a table gives, per frame length, the rest of the frame work (frame minus its FFTs) over
// the FFT work (the goal is below 1), and our FFTs over FFTW's.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/fft/PermutedComplexFft.h"
#include "dsp/dynamics/SpectralDynamics.h"

namespace {

using vorn::dsp::CSpectralDynamics;

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr const char* kQualityNames[] = {"Eco", "Normal", "High", "Ultra", "Ultra2", "Ultra3", "EcoEco"};

std::vector<double> Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

void BenchFrame(benchmark::State& state, double rate, int quality) {
  CSpectralDynamics sd;
  sd.SetQuality(rate, quality, 1, vorn::dsp::CSpectralDynamics::QualityLink::kFollowRate);
  sd.threshold = 0.01;
  sd.selectivityCutoff = 0.5;
  sd.strength = 1.5;
  sd.tilt = 3.0;
  sd.SetBinTimeConstants(0.3, 0.5);
  const int n = sd.GetFrameLength();
  const auto a0 = Noise(n, 1), a1 = Noise(n, 2);
  std::vector<double> o0(n), o1(n);
  const double* in[2] = {a0.data(), a1.data()};
  double* out[2] = {o0.data(), o1.data()};
  for (int i = 0; i < 3; ++i) sd.ProcessBlock(in, in, out, n, 2, 1.0);  // warm up
  for (auto _ : state) {
    sd.ProcessBlock(in, in, out, n, 2, 1.0);
    benchmark::DoNotOptimize(o0.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * n / rate,
                                                    benchmark::Counter::kIsRate);
  state.SetLabel("N=" + std::to_string(n));
}

void BenchOurFfts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  vorn::dsp::InitPermutedFftTables();
  std::vector<std::complex<double>> small(n), large(2 * n);
  const auto src = Noise(2 * n, 3);
  for (int i = 0; i < n; ++i) small[i] = {src[i], src[n + i]};
  for (int i = 0; i < 2 * n; ++i) large[i] = {src[i], 0.0};
  for (auto _ : state) {
    vorn::dsp::PermutedComplexFft(small.data(), n, vorn::dsp::FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(small.data(), n, vorn::dsp::FftDirection::kInverse);
    vorn::dsp::PermutedComplexFft(large.data(), 2 * n, vorn::dsp::FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(large.data(), 2 * n, vorn::dsp::FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(large.data(), 2 * n, vorn::dsp::FftDirection::kInverse);
    // Keep the values bounded.
    small[0] *= 1.0 / n;
    large[0] *= 0.125 / (n * n);
    benchmark::DoNotOptimize(small.data());
    benchmark::DoNotOptimize(large.data());
  }
}

void BenchFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* small = fftw_alloc_complex(n);
  auto* large = fftw_alloc_complex(2 * n);
  fftw_plan sf = fftw_plan_dft_1d(n, small, small, FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan si = fftw_plan_dft_1d(n, small, small, FFTW_BACKWARD, FFTW_MEASURE);
  fftw_plan lf = fftw_plan_dft_1d(2 * n, large, large, FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan li = fftw_plan_dft_1d(2 * n, large, large, FFTW_BACKWARD, FFTW_MEASURE);
  const auto src = Noise(2 * n, 3);
  for (int i = 0; i < n; ++i) small[i][0] = src[i], small[i][1] = src[n + i];
  for (int i = 0; i < 2 * n; ++i) large[i][0] = src[i], large[i][1] = 0.0;
  for (auto _ : state) {
    fftw_execute(sf);
    fftw_execute(si);
    fftw_execute(lf);
    fftw_execute(lf);
    fftw_execute(li);
    small[0][0] *= 1.0 / n;
    large[0][0] *= 0.125 / (static_cast<double>(n) * n);
    benchmark::DoNotOptimize(small);
    benchmark::DoNotOptimize(large);
  }
  fftw_destroy_plan(sf);
  fftw_destroy_plan(si);
  fftw_destroy_plan(lf);
  fftw_destroy_plan(li);
  fftw_free(small);
  fftw_free(large);
}

// Collects CPU time per iteration by benchmark name for the summary; with repetitions
// (--benchmark_repetitions) the fastest one counts, which is the least disturbed by other load.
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
  std::map<int, std::string> frameOfSize;  // one representative frame benchmark per N (44.1 kHz)
  for (const double rate : kRates) {
    for (int q = 0; q < CSpectralDynamics::kQualityCount; ++q) {
      const std::string name = "frame/" + std::to_string(static_cast<int>(rate)) + "/" + kQualityNames[q];
      benchmark::RegisterBenchmark(name.c_str(), BenchFrame, rate, q)->Unit(benchmark::kMicrosecond);
      if (rate == 44100.0) {
        CSpectralDynamics sd;
        sd.SetQuality(rate, q, 1, vorn::dsp::CSpectralDynamics::QualityLink::kFollowRate);
        frameOfSize[sd.GetFrameLength()] = name;
      }
    }
  }
  for (const auto& [n, name] : frameOfSize) {
    benchmark::RegisterBenchmark(("ffts/" + std::to_string(n)).c_str(), BenchOurFfts)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("fftw/" + std::to_string(n)).c_str(), BenchFftw)->Arg(n)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%8s %14s %12s %12s %16s %14s\n", "N", "frame (us)", "ffts (us)", "fftw (us)",
              "rest/ffts", "ours/fftw");
  for (const auto& [n, name] : frameOfSize) {
    const auto f = reporter.cpuNs.find(name);
    const auto o = reporter.cpuNs.find("ffts/" + std::to_string(n) + "/" + std::to_string(n));
    const auto w = reporter.cpuNs.find("fftw/" + std::to_string(n) + "/" + std::to_string(n));
    if (f == reporter.cpuNs.end() || o == reporter.cpuNs.end() || w == reporter.cpuNs.end()) continue;
    std::printf("%8d %14.1f %12.1f %12.1f %16.2f %14.2f\n", n, f->second, o->second, w->second,
                (f->second - o->second) / o->second, o->second / w->second);
  }
  benchmark::Shutdown();
  return 0;
}
