// Cost of the spectral dynamics processor.
//
// For every quality at 44.1, 48 and 96 kHz (rate-linked quality, as the plug-in runs it):
//   frame/<rate>/<quality>  one ProcessBlock call carrying exactly one frame of loud noise (the frame
//                           work is bursty: one block pays for a whole frame); its "x_realtime" counter is
//                           the real-time factor (audio seconds processed per CPU second).
//   pair/<N>                one frame at 44.1 kHz, the transforms one frame needs with our permuted FFT
//                           (two N-point: detection pair forward, impulse pair inverse; three 2N-point
//                           in the convolver: impulse pair forward, audio pair forward, output pair
//                           inverse), and the same transforms with FFTW (FFTW_MEASURE plans), the
//                           outside reference, alternating within every iteration.
// At the end a table gives, per frame length, the rest of the frame work (frame minus its FFTs) over
// the FFT work (the goal is below 1), and our FFTs over FFTW's, from the fastest time of each.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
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

// The processor's settings for every benchmark: strong, selective reduction with a tilt, so that every
// stage of a frame does real work.
void Configure(CSpectralDynamics& sd) {
  sd.threshold = 0.01;
  sd.selectivityCutoff = 0.5;
  sd.strength = 1.5;
  sd.tilt = 3.0;
  sd.SetBinTimeConstants(0.3, 0.5);
}

void WarmUp(CSpectralDynamics& sd, const double* const* in, double* const* out) {
  for (int i = 0; i < 3; ++i) sd.ProcessBlock(in, in, out, sd.GetFrameLength(), 2, 1.0);
}

void BenchFrame(benchmark::State& state, double rate, int quality) {
  CSpectralDynamics sd;
  sd.SetQuality(rate, quality, 1, vorn::dsp::CSpectralDynamics::QualityLink::kFollowRate);
  Configure(sd);
  const int n = sd.GetFrameLength();
  const auto a0 = Noise(n, 1), a1 = Noise(n, 2);
  std::vector<double> o0(n), o1(n);
  const double* in[2] = {a0.data(), a1.data()};
  double* out[2] = {o0.data(), o1.data()};
  WarmUp(sd, in, out);
  for (auto _ : state) {
    sd.ProcessBlock(in, in, out, n, 2, 1.0);
    benchmark::DoNotOptimize(o0.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * n / rate,
                                                    benchmark::Counter::kIsRate);
  state.SetLabel("N=" + std::to_string(n));
}

// Per frame length (the 44.1 kHz quality that has it): one frame of the processor, the transforms one
// frame needs with our permuted FFT, and the same transforms with FFTW, alternating within every
// iteration; each keeps its fastest time. Both FFT sides work in FFTW's aligned buffers, refilled with
// the same noise before every iteration outside the timing.
void BenchFramePair(benchmark::State& state, int quality) {
  using Clock = std::chrono::steady_clock;
  CSpectralDynamics sd;
  sd.SetQuality(44100.0, quality, 1, vorn::dsp::CSpectralDynamics::QualityLink::kFollowRate);
  Configure(sd);
  const int n = sd.GetFrameLength();
  const auto a0 = Noise(n, 1), a1 = Noise(n, 2);
  std::vector<double> o0(n), o1(n);
  const double* in[2] = {a0.data(), a1.data()};
  double* out[2] = {o0.data(), o1.data()};
  WarmUp(sd, in, out);

  vorn::dsp::InitPermutedFftTables();
  fftw_complex* buffers[4] = {fftw_alloc_complex(n), fftw_alloc_complex(2 * n), fftw_alloc_complex(n),
                              fftw_alloc_complex(2 * n)};  // ours small, large; FFTW small, large
  fftw_plan sf = fftw_plan_dft_1d(n, buffers[2], buffers[2], FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan si = fftw_plan_dft_1d(n, buffers[2], buffers[2], FFTW_BACKWARD, FFTW_MEASURE);
  fftw_plan lf = fftw_plan_dft_1d(2 * n, buffers[3], buffers[3], FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan li = fftw_plan_dft_1d(2 * n, buffers[3], buffers[3], FFTW_BACKWARD, FFTW_MEASURE);
  const auto src = Noise(4 * n, 3);
  auto* oursSmall = reinterpret_cast<std::complex<double>*>(buffers[0]);
  auto* oursLarge = reinterpret_cast<std::complex<double>*>(buffers[1]);
  const auto refill = [&] {
    for (int side = 0; side < 2; ++side) {
      std::copy(src.begin(), src.begin() + 2 * n, reinterpret_cast<double*>(buffers[2 * side]));
      std::copy(src.begin(), src.begin() + 4 * n, reinterpret_cast<double*>(buffers[2 * side + 1]));
    }
  };
  double best[3] = {1e300, 1e300, 1e300};  // frame, our FFTs, FFTW, in microseconds
  for (auto _ : state) {
    refill();
    const auto t0 = Clock::now();
    sd.ProcessBlock(in, in, out, n, 2, 1.0);
    benchmark::DoNotOptimize(o0.data());
    const auto t1 = Clock::now();
    vorn::dsp::PermutedComplexFft(oursSmall, n, vorn::dsp::FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(oursSmall, n, vorn::dsp::FftDirection::kInverse);
    vorn::dsp::PermutedComplexFft(oursLarge, 2 * n, vorn::dsp::FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(oursLarge, 2 * n, vorn::dsp::FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(oursLarge, 2 * n, vorn::dsp::FftDirection::kInverse);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    fftw_execute(sf);
    fftw_execute(si);
    fftw_execute(lf);
    fftw_execute(lf);
    fftw_execute(li);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    best[0] = std::min(best[0], std::chrono::duration<double, std::micro>(t1 - t0).count());
    best[1] = std::min(best[1], std::chrono::duration<double, std::micro>(t2 - t1).count());
    best[2] = std::min(best[2], std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  for (fftw_plan p : {sf, si, lf, li}) fftw_destroy_plan(p);
  for (fftw_complex* b : buffers) fftw_free(b);
  state.counters["frame_us"] = best[0];
  state.counters["ffts_us"] = best[1];
  state.counters["fftw_us"] = best[2];
  state.SetLabel("N=" + std::to_string(n));
}

// Keeps the counters of the paired runs for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto f = run.counters.find("frame_us"), o = run.counters.find("ffts_us"), w = run.counters.find("fftw_us");
      if (f == run.counters.end() || o == run.counters.end() || w == run.counters.end()) continue;
      pairs[run.run_name.str()] = {f->second, o->second, w->second};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double frame, ffts, fftw;
  };
  std::map<std::string, Times> pairs;
};

}  // namespace

int main(int argc, char** argv) {
  for (const double rate : kRates) {
    for (int q = 0; q < CSpectralDynamics::kQualityCount; ++q) {
      const std::string name = "frame/" + std::to_string(static_cast<int>(rate)) + "/" + kQualityNames[q];
      benchmark::RegisterBenchmark(name.c_str(), BenchFrame, rate, q)->Unit(benchmark::kMicrosecond);
    }
  }
  std::map<int, std::string> pairOfSize;
  for (int q = 0; q < CSpectralDynamics::kQualityCount; ++q) {
    CSpectralDynamics sd;
    sd.SetQuality(44100.0, q, 1, vorn::dsp::CSpectralDynamics::QualityLink::kFollowRate);
    const int n = sd.GetFrameLength();
    if (pairOfSize.count(n)) continue;
    pairOfSize[n] = "pair/" + std::to_string(n);
    benchmark::RegisterBenchmark(pairOfSize[n].c_str(), BenchFramePair, q)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%8s %14s %12s %12s %16s %14s   (fastest of each, alternating)\n", "N", "frame (us)",
              "ffts (us)", "fftw (us)", "rest/ffts", "ours/fftw");
  for (const auto& [n, name] : pairOfSize) {
    const auto it = reporter.pairs.find(name);
    if (it == reporter.pairs.end()) continue;
    const auto& t = it->second;
    std::printf("%8d %14.1f %12.1f %12.1f %16.2f %14.2f\n", n, t.frame, t.ffts, t.fftw, (t.frame - t.ffts) / t.ffts,
                t.ffts / t.fftw);
  }
  benchmark::Shutdown();
  return 0;
}
