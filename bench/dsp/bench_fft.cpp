// The engine's FFTs against FFTW at its best (double, out of place, FFTW_PATIENT plans whose wisdom is
// kept between runs in fftw_wisdom.dat beside this program, so only the first run pays for the
// planning) on the same sizes and the same data, in one run; prints ours / FFTW per transform and size
// at the end.
//
// Each benchmark times ours and FFTW in alternating short batches and keeps the fastest batch of each,
// so that both sides see the same machine even when other work comes and goes. A batch is 16 calls on
// one buffer, refilled with the same noise before every batch outside the timing, so that the values
// stay finite (a transform grows them by about sqrt(n)).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/fft/AnalysisFft.h"
#include "dsp/fft/ConverterRealFft.h"
#include "dsp/fft/FftCore.h"
#include "dsp/fft/PermutedComplexFft.h"
#include "bench/dsp/FftwWisdom.h"

namespace {

using Complex = std::complex<double>;
using Clock = std::chrono::steady_clock;

std::vector<double> Noise(std::size_t count) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(count);
  for (auto& x : v) x = dist(rng);
  return v;
}

// FFTW's aligned allocation for both sides: FFTW plans its fastest code for aligned buffers, and ours
// runs 10-20 % slower on buffers that are only 16-byte aligned (loads that straddle cache lines).
struct AlignedBuffer {
  explicit AlignedBuffer(std::size_t doubles) : data(fftw_alloc_real(doubles)) {}
  ~AlignedBuffer() { fftw_free(data); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  double* data;
};

constexpr int kBatch = 16;

template <typename Ours, typename Theirs, typename Refill>
void Compare(benchmark::State& state, const Ours& ours, const Theirs& theirs, const Refill& refill) {
  const int batch = kBatch;
  double best[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (auto _ : state) {
    refill();
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) ours();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) theirs();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    best[0] = std::min(best[0], std::chrono::duration<double, std::nano>(t1 - t0).count() / batch);
    best[1] = std::min(best[1], std::chrono::duration<double, std::nano>(t2 - t1).count() / batch);
  }
  state.counters["ours_ns"] = best[0];
  state.counters["fftw_ns"] = best[1];
  state.counters["ratio"] = best[0] / best[1];
}

void ComplexFft(benchmark::State& state, bool inverse) {
  const int n = static_cast<int>(state.range(0));
  const auto direction = inverse ? vorn::dsp::FftDirection::kInverse : vorn::dsp::FftDirection::kForward;
  vorn::dsp::InitPermutedFftTables();
  AlignedBuffer ours(2 * n), fftw(2 * n), fftwOut(2 * n);
  auto* c = reinterpret_cast<fftw_complex*>(fftw.data);
  auto* co = reinterpret_cast<fftw_complex*>(fftwOut.data);
  fftw_plan plan = fftw_plan_dft_1d(n, c, co, inverse ? FFTW_BACKWARD : FFTW_FORWARD, kFftwBestPlanning);
  const auto noise = Noise(2 * n);
  const auto refill = [&] {
    std::copy(noise.begin(), noise.end(), ours.data);
    std::copy(noise.begin(), noise.end(), fftw.data);
  };
  auto* data = reinterpret_cast<Complex*>(ours.data);
  Compare(
      state, [&] { vorn::dsp::PermutedComplexFft(data, n, direction); }, [&] { fftw_execute(plan); }, refill);
  fftw_destroy_plan(plan);
}

// The same complex transform with its output in natural order (the analysis FFT's path: the kernel
// plus the reordering), and the permuted kernel's portable build (what runs without AVX2/FMA or with
// VORN_PORTABLE set), each against FFTW in natural order.
enum class ComplexKind { kNatural, kPortable };

void ComplexFftVariant(benchmark::State& state, ComplexKind kind) {
  const int n = static_cast<int>(state.range(0));
  vorn::dsp::InitPermutedFftTables();
  const auto& tables = vorn::dsp::fftcore::GetTables();
  AlignedBuffer ours(2 * n), fftw(2 * n), fftwOut(2 * n);
  auto* c = reinterpret_cast<fftw_complex*>(fftw.data);
  auto* co = reinterpret_cast<fftw_complex*>(fftwOut.data);
  // The analysis transform's forward direction has the exponent's positive sign: FFTW's backward.
  fftw_plan plan = fftw_plan_dft_1d(n, c, co, kind == ComplexKind::kNatural ? FFTW_BACKWARD : FFTW_FORWARD,
                                    kFftwBestPlanning);
  const auto noise = Noise(2 * n);
  const auto refill = [&] {
    std::copy(noise.begin(), noise.end(), ours.data);
    std::copy(noise.begin(), noise.end(), fftw.data);
  };
  int lg = 0;
  while ((1 << lg) < n) ++lg;
  if (kind == ComplexKind::kNatural) {
    Compare(
        state, [&] { vorn::dsp::AnalysisComplexFft(ours.data, n, vorn::dsp::FftDirection::kForward); },
        [&] { fftw_execute(plan); }, refill);
  } else {
    Compare(
        state, [&] { vorn::dsp::fftcore::generic::Forward(tables, ours.data, lg); }, [&] { fftw_execute(plan); },
        refill);
  }
  fftw_destroy_plan(plan);
}

enum class RealKind { kConverter, kAnalysis };

void RealFft(benchmark::State& state, RealKind kind, bool inverse) {
  const int n = static_cast<int>(state.range(0));
  const auto direction = inverse ? vorn::dsp::FftDirection::kInverse : vorn::dsp::FftDirection::kForward;
  vorn::dsp::InitPermutedFftTables();
  AlignedBuffer ours(n + 2);
  std::vector<int> work(vorn::dsp::ConverterFftWorkLength(n), 0);
  std::vector<double> table(n / 2);
  std::vector<double> scratch(n);
  vorn::dsp::ConverterRealFft(n, vorn::dsp::FftDirection::kForward, scratch.data(), work.data(),
                              table.data());  // the plan's tables

  AlignedBuffer fftw(n + 2), fftwOut(n + 2);
  auto* c = reinterpret_cast<fftw_complex*>(fftw.data);
  auto* co = reinterpret_cast<fftw_complex*>(fftwOut.data);
  // The inverse may use its input as scratch (FFTW's default out of place): the batch refill restores it.
  fftw_plan plan = inverse ? fftw_plan_dft_c2r_1d(n, c, fftwOut.data, kFftwBestPlanning)
                           : fftw_plan_dft_r2c_1d(n, fftw.data, co, kFftwBestPlanning);
  const auto noise = Noise(n + 2);
  const auto refill = [&] {
    std::copy(noise.begin(), noise.end(), ours.data);
    std::copy(noise.begin(), noise.end(), fftw.data);
  };
  const auto theirs = [&] { fftw_execute(plan); };
  if (kind == RealKind::kConverter) {
    Compare(
        state, [&] { vorn::dsp::ConverterRealFft(n, direction, ours.data, work.data(), table.data()); },
        theirs, refill);
  } else {
    Compare(
        state, [&] { vorn::dsp::AnalysisRealFft(ours.data, n, direction); }, theirs, refill);
  }
  fftw_destroy_plan(plan);
}

void ComplexSizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(2)->Range(256, 32768);
}
// The converter's own sizes (64 .. 1024) start below the analysers' range.
void RealSizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(2)->Range(64, 32768);
}

BENCHMARK_CAPTURE(ComplexFft, permuted_forward, false)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(ComplexFftVariant, natural_forward, ComplexKind::kNatural)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(ComplexFftVariant, portable_forward, ComplexKind::kPortable)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(ComplexFft, permuted_inverse, true)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(RealFft, converter_forward, RealKind::kConverter, false)->Apply(RealSizes);
BENCHMARK_CAPTURE(RealFft, converter_inverse, RealKind::kConverter, true)->Apply(RealSizes);
BENCHMARK_CAPTURE(RealFft, analysis_forward, RealKind::kAnalysis, false)->Apply(RealSizes);
BENCHMARK_CAPTURE(RealFft, analysis_inverse, RealKind::kAnalysis, true)->Apply(RealSizes);

// Console output as usual; the ratio counter of every run is kept for the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ratios;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      const auto it = r.counters.find("ratio");
      if (r.run_type == Run::RT_Iteration && it != r.counters.end()) ratios[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const RatioReporter& rep) {
  // The permuted forward (what the engine runs), the same transform in natural order and its portable
  // build side by side, then the other transforms.
  const char* rows[] = {"ComplexFft/permuted_forward", "ComplexFftVariant/natural_forward",
                        "ComplexFftVariant/portable_forward", "ComplexFft/permuted_inverse",
                        "RealFft/converter_forward",   "RealFft/converter_inverse",
                        "RealFft/analysis_forward",    "RealFft/analysis_inverse"};
  std::printf("\nours / FFTW out of place, FFTW_PATIENT (fastest batch of each; below 1 is faster than FFTW)\n%-36s", "size");
  for (int n = 64; n <= 32768; n *= 2) std::printf("%7d", n);
  std::printf("\n");
  for (const char* row : rows) {
    std::printf("%-36s", row);
    for (int n = 64; n <= 32768; n *= 2) {
      const auto it = rep.ratios.find(std::string(row) + "/" + std::to_string(n));
      if (it == rep.ratios.end()) {
        std::printf("%7s", "-");
      } else {
        std::printf("%7.2f", it->second);
      }
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const FftwWisdom wisdom;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  return 0;
}
