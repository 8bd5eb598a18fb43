// Our sample-rate converter against libsoxr on the same input: 2x and 4x, up and down, at 44.1, 48
// and 96 kHz, in host blocks of 512 frames (the high-rate side gets factor x 512). soxr runs with the
// same pass band, linear phase, double samples, one thread, at its lowest precision (15 bits), the
// closest to our 76 dB kernels, on its double-precision engine (at 15 bits soxr would otherwise filter
// in single precision, half the work of ours). Prints the time ratio ours / soxr for each conversion, from batches of
// the two run in alternation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// 64-byte aligned storage, the same for both sides' input buffers.
struct AlignedBlock {
  explicit AlignedBlock(int n) : data(static_cast<double*>(std::aligned_alloc(64, ((n * sizeof(double) + 63) / 64) * 64))) {}
  ~AlignedBlock() { std::free(data); }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;
  double* data;
};

constexpr int kBatch = 8;  // host blocks per timed batch

// Ours and soxr in alternating batches of kBatch blocks, both fed the same input blocks in the same
// order; each side keeps its fastest batch, so both see the same machine whatever else runs on it.
void BM_Compare(benchmark::State& state, Case c) {
  vorn::dsp::CRateConverter conv(c.In(), c.Out(), c.InputBlock(), c.Transition(), 76.12,
                                 vorn::dsp::KernelPhase::kLinear, vorn::dsp::PowerOfTwoRatios::kStagesOnly);
  vorn::test::SoxrStream soxr(c.In(), c.Out(), c.Transition(), 15.0,
                              vorn::test::SoxrStream::Engine::kDoublePrecision);
  if (!soxr.Ok()) {
    state.SkipWithError("soxr_create failed");
    return;
  }
  const int block = c.InputBlock();
  const auto input = Noise(block * kBlocks);
  AlignedBlock oursIn(block), soxrIn(block), soxrOut(block * 8 + 64);
  using Clock = std::chrono::steady_clock;
  double best[2] = {1e300, 1e300};
  int b = 0;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      double elapsed = 0.0;
      for (int k = 0; k < kBatch; ++k) {
        const int which = (b + k) % kBlocks;
        double* in = side == 0 ? oursIn.data : soxrIn.data;
        // The copy is outside the timing: ours may overwrite its input, so each block starts fresh.
        std::copy(input.begin() + which * block, input.begin() + (which + 1) * block, in);
        const auto t0 = Clock::now();
        if (side == 0) {
          double* out = nullptr;
          benchmark::DoNotOptimize(conv.Process(in, block, out));
          benchmark::DoNotOptimize(out);
        } else {
          benchmark::DoNotOptimize(soxr.Process(in, block, soxrOut.data, block * 8 + 64));
        }
        elapsed += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      }
      best[side] = std::min(best[side], elapsed / kBatch);
    }
    b = (b + kBatch) % kBlocks;
  }
  state.counters["ours_ns"] = best[0];
  state.counters["soxr_ns"] = best[1];
  state.counters["ratio"] = best[0] / best[1];
}

// Prints the usual table, then ours / soxr per conversion from the fastest batches.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      const auto slash = name.find('/');
      const auto ours = r.counters.find("ours_ns"), theirs = r.counters.find("soxr_ns");
      if (slash == std::string::npos || ours == r.counters.end() || theirs == r.counters.end()) continue;
      rows_[name.substr(slash + 1)] = {ours->second, theirs->second};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %12s %12s %10s   (per host block, fastest batch of each)\n", "conversion", "ours ns",
                "soxr ns", "ours/soxr");
    for (const auto& [conv, t] : rows_)
      std::printf("%-14s %12.0f %12.0f %10.2f\n", conv.c_str(), t.first, t.second, t.first / t.second);
  }

private:
  std::map<std::string, std::pair<double, double>> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (int factor : {2, 4})
      for (bool up : {true, false}) {
        const Case c{rate, factor, up};
        benchmark::RegisterBenchmark(("BM_Compare/" + c.Name()).c_str(), BM_Compare, c);
      }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
