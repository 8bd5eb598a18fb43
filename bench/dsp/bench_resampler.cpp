// Our sample-rate converter against libsoxr on the same input: 2x and 4x, up and down, at 44.1, 48
// and 96 kHz, in host blocks of 512 frames (the high-rate side gets factor x 512). soxr runs with the
// same pass band, linear phase, double samples, one thread, at its lowest precision (15 bits), the
// closest to our 76 dB kernels. Prints the time ratio ours / soxr for each conversion.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/resampling/RateConverter.h"
#include "tests/dsp/SoxrReference.h"

namespace {

constexpr int kHostBlock = 512;
constexpr int kBlocks = 64;  // distinct input blocks cycled through, so the data is not constant

struct Case {
  double rate;
  int factor;
  bool up;
  double In() const { return up ? rate : rate * factor; }
  double Out() const { return up ? rate * factor : rate; }
  int InputBlock() const { return up ? kHostBlock : kHostBlock * factor; }
  double Transition() const { return rate > 44100.0 ? 8.0 : 3.0; }
  std::string Name() const {
    return std::to_string(static_cast<int>(rate)) + (up ? "/up" : "/down") + std::to_string(factor);
  }
};

std::vector<double> Noise(int n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<double> v(n);
  for (double& x : v) x = u(rng);
  return v;
}

void BM_Ours(benchmark::State& state, Case c) {
  vorn::dsp::CRateConverter conv(c.In(), c.Out(), c.InputBlock(), c.Transition(), 76.12,
                                 vorn::dsp::KernelPhase::kLinear, vorn::dsp::PowerOfTwoRatios::kStagesOnly);
  const int block = c.InputBlock();
  const auto input = Noise(block * kBlocks);
  std::vector<double> buffer(block);
  int b = 0;
  for (auto _ : state) {
    std::copy(input.begin() + b * block, input.begin() + (b + 1) * block, buffer.begin());
    double* out = nullptr;
    benchmark::DoNotOptimize(conv.Process(buffer.data(), block, out));
    benchmark::DoNotOptimize(out);
    b = (b + 1) % kBlocks;
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void BM_Soxr(benchmark::State& state, Case c) {
  vorn::test::SoxrStream soxr(c.In(), c.Out(), c.Transition());
  if (!soxr.Ok()) {
    state.SkipWithError("soxr_create failed");
    return;
  }
  const int block = c.InputBlock();
  const auto input = Noise(block * kBlocks);
  std::vector<double> buffer(block);
  std::vector<double> out(block * 8 + 64);
  int b = 0;
  for (auto _ : state) {
    // The same copy as ours pays, so both sides do the same work around the conversion.
    std::copy(input.begin() + b * block, input.begin() + (b + 1) * block, buffer.begin());
    benchmark::DoNotOptimize(soxr.Process(buffer.data(), block, out.data(), static_cast<int>(out.size())));
    benchmark::DoNotOptimize(out.data());
    b = (b + 1) % kBlocks;
  }
  state.SetItemsProcessed(state.iterations() * block);
}

// Prints the usual table, then the ratio of our time to soxr's for each conversion.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      const auto slash = name.find('/');
      if (slash == std::string::npos || r.iterations == 0) continue;
      times_[name.substr(slash + 1)][name.substr(0, slash)] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %12s %12s %10s\n", "conversion", "ours ns", "soxr ns", "ours/soxr");
    for (const auto& [conv, t] : times_) {
      const auto o = t.find("BM_Ours"), s = t.find("BM_Soxr");
      if (o == t.end() || s == t.end()) continue;
      std::printf("%-14s %12.0f %12.0f %10.2f\n", conv.c_str(), o->second, s->second, o->second / s->second);
    }
  }

private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (int factor : {2, 4})
      for (bool up : {true, false}) {
        const Case c{rate, factor, up};
        benchmark::RegisterBenchmark(("BM_Ours/" + c.Name()).c_str(), BM_Ours, c);
        benchmark::RegisterBenchmark(("BM_Soxr/" + c.Name()).c_str(), BM_Soxr, c);
      }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
