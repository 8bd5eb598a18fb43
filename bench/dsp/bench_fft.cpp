// The engine's FFTs against FFTW (double, FFTW_MEASURE plans, in place like ours) on the same sizes and
// the same data, in one run; prints ours / FFTW per transform and size at the end.
//
// Every iteration transforms the buffer again in place without restoring it: the values grow and may
// end as Inf/NaN, which the SIMD units process at full speed (only subnormals are slow), and restoring
// would add a copy to both sides of the ratio.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/AnalysisFft.h"
#include "dsp/ConverterRealFft.h"
#include "dsp/PermutedComplexFft.h"

namespace {

using Complex = std::complex<double>;

std::vector<double> Noise(std::size_t count) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(count);
  for (auto& x : v) x = dist(rng);
  return v;
}

// FFTW wants its own aligned buffers for its fastest plans; ours get the same data in a vector.
struct FftwBuffer {
  explicit FftwBuffer(std::size_t doubles) : data(fftw_alloc_real(doubles)), count(doubles) {
    const auto noise = Noise(doubles);
    std::copy(noise.begin(), noise.end(), data);
  }
  ~FftwBuffer() { fftw_free(data); }
  double* data;
  std::size_t count;
};

template <typename Transform>
void Run(benchmark::State& state, const Transform& transform) {
  for (auto _ : state) {
    transform();
    benchmark::ClobberMemory();
  }
}

void OursComplex(benchmark::State& state, bool inverse) {
  const int n = static_cast<int>(state.range(0));
  vorn::dsp::InitPermutedFftTables();
  auto noise = Noise(2 * n);
  auto* data = reinterpret_cast<Complex*>(noise.data());
  Run(state, [&] { vorn::dsp::PermutedComplexFft(data, n, inverse); });
}

void FftwComplex(benchmark::State& state, bool inverse) {
  const int n = static_cast<int>(state.range(0));
  FftwBuffer buf(2 * n);
  auto* c = reinterpret_cast<fftw_complex*>(buf.data);
  fftw_plan plan = fftw_plan_dft_1d(n, c, c, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
  const auto noise = Noise(2 * n);
  std::copy(noise.begin(), noise.end(), buf.data);
  Run(state, [&] { fftw_execute(plan); });
  fftw_destroy_plan(plan);
}

void OursConverter(benchmark::State& state, int direction) {
  const int n = static_cast<int>(state.range(0));
  vorn::dsp::InitPermutedFftTables();
  auto data = Noise(n);
  std::vector<int> work(vorn::dsp::ConverterFftWorkLength(n), 0);
  std::vector<double> table(n / 2);
  vorn::dsp::ConverterRealFft(n, direction, data.data(), work.data(), table.data());
  data = Noise(n);
  Run(state, [&] { vorn::dsp::ConverterRealFft(n, direction, data.data(), work.data(), table.data()); });
}

void OursAnalysis(benchmark::State& state, int sign) {
  const int n = static_cast<int>(state.range(0));
  vorn::dsp::InitPermutedFftTables();
  auto data = Noise(n + 2);
  Run(state, [&] { vorn::dsp::AnalysisRealFft(data.data(), n, sign); });
}

void FftwReal(benchmark::State& state, bool inverse) {
  const int n = static_cast<int>(state.range(0));
  FftwBuffer buf(n + 2);
  auto* c = reinterpret_cast<fftw_complex*>(buf.data);
  fftw_plan plan = inverse ? fftw_plan_dft_c2r_1d(n, c, buf.data, FFTW_MEASURE)
                           : fftw_plan_dft_r2c_1d(n, buf.data, c, FFTW_MEASURE);
  const auto noise = Noise(n + 2);
  std::copy(noise.begin(), noise.end(), buf.data);
  Run(state, [&] { fftw_execute(plan); });
  fftw_destroy_plan(plan);
}

void ComplexSizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(2)->Range(256, 32768); }
void RealSizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(2)->Range(512, 32768); }

BENCHMARK_CAPTURE(OursComplex, forward, false)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(FftwComplex, forward, false)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(OursComplex, inverse, true)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(FftwComplex, inverse, true)->Apply(ComplexSizes);
BENCHMARK_CAPTURE(OursConverter, forward, 1)->Apply(RealSizes);
BENCHMARK_CAPTURE(OursAnalysis, forward, 1)->Apply(RealSizes);
BENCHMARK_CAPTURE(FftwReal, forward, false)->Apply(RealSizes);
BENCHMARK_CAPTURE(OursConverter, inverse, -1)->Apply(RealSizes);
BENCHMARK_CAPTURE(OursAnalysis, inverse, -1)->Apply(RealSizes);
BENCHMARK_CAPTURE(FftwReal, inverse, true)->Apply(RealSizes);

// Console output as usual, plus the nanoseconds per call of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> nanos;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.iterations > 0) nanos[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const RatioReporter& rep) {
  struct Row { const char* label; const char* ours; const char* fftw; int from; };
  const Row rows[] = {
      {"complex forward (permuted)", "OursComplex/forward", "FftwComplex/forward", 256},
      {"complex inverse (permuted)", "OursComplex/inverse", "FftwComplex/inverse", 256},
      {"real forward (converter)", "OursConverter/forward", "FftwReal/forward", 512},
      {"real inverse (converter)", "OursConverter/inverse", "FftwReal/inverse", 512},
      {"real forward (analysis)", "OursAnalysis/forward", "FftwReal/forward", 512},
      {"real inverse (analysis)", "OursAnalysis/inverse", "FftwReal/inverse", 512},
  };
  std::printf("\nours / FFTW (time per transform; below 1 is faster than FFTW)\n%-28s", "size");
  for (int n = 256; n <= 32768; n *= 2) std::printf("%8d", n);
  std::printf("\n");
  for (const auto& row : rows) {
    std::printf("%-28s", row.label);
    for (int n = 256; n <= 32768; n *= 2) {
      const auto a = rep.nanos.find(std::string(row.ours) + "/" + std::to_string(n));
      const auto b = rep.nanos.find(std::string(row.fftw) + "/" + std::to_string(n));
      if (n < row.from || a == rep.nanos.end() || b == rep.nanos.end()) {
        std::printf("%8s", "-");
      } else {
        std::printf("%8.2f", a->second / b->second);
      }
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  return 0;
}
