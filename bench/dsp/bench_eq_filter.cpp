// Per-sample cost of the pre-filter board: twelve CEqBandFilter bands on two channels at 192 kHz
// (4x of 48 kHz), run by the plug-in's own loop (RunBandsPerSample: channel after channel, each sample
// through all bands), against a reference written here with the same arithmetic in the same loop
// order: per band as many stages as the band runs, direct form I for the sections of the A types and
// direct form II for the kit stages of the D types, each with the band's 1e-24 offsets, the state in
// plain arrays, in the same run.
// Also the board in silence after a signal, which must not cost more than the board on signal
// (denormals). Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dsp/filters/EqBandFilter.h"

namespace {

using namespace vorn::dsp;

constexpr double kRate = 192000.0;
constexpr int kBlock = 512;
constexpr int kChannels = 2;

struct BandSetting {
  EqFilterType type;
  double frequency, gainDb, q;
  int slope;
};

// Three boards: a typical mix, one with every band at a high order, and twelve bells.
const std::vector<BandSetting>& Board(int which) {
  static const std::vector<BandSetting> mixed = {
      {kEqALowCut, 40.0, 0.0, 0.7, 3, },     {kEqAPeak, 120.0, 3.0, 1.0, 0},
      {kEqALowShelf, 200.0, -2.0, 0.7, 0},   {kEqAPeak, 400.0, -4.0, 2.0, 0},
      {kEqDPeak, 900.0, 2.0, 0.7, 1},        {kEqAPeak, 2000.0, -3.0, 4.0, 0},
      {kEqANotch, 3150.0, 0.0, 8.0, 0},      {kEqDLowShelf, 5000.0, 1.5, 0.7, 1},
      {kEqAHighShelf, 8000.0, 2.0, 0.7, 0},  {kEqABandPass, 10000.0, 0.0, 0.7, 1},
      {kEqDHighCut, 14000.0, 0.0, 0.7, 3},   {kEqAHighCut, 18000.0, 0.0, 0.7, 4}};
  static const std::vector<BandSetting> steep = {
      {kEqALowCut, 30.0, 0.0, 0.7, 15},     {kEqDLowCut, 60.0, 0.0, 1.0, 15},
      {kEqANotch, 100.0, 0.0, 5.0, 7},      {kEqDPeak, 250.0, 4.0, 0.7, 7},
      {kEqABandPass, 500.0, 0.0, 0.7, 7},   {kEqDBandPass, 1000.0, 0.0, 1.0, 7},
      {kEqDLowShelf, 2000.0, -3.0, 0.7, 7}, {kEqDTiltShelf, 3000.0, 2.0, 0.7, 7},
      {kEqATiltShelf, 4000.0, 3.0, 0.7, 0}, {kEqAFlatTilt, 1000.0, 2.0, 0.7, 0},
      {kEqDHighCut, 16000.0, 0.0, 1.2, 15}, {kEqAHighCut, 19000.0, 0.0, 0.7, 15}};
  static const std::vector<BandSetting> bells = {
      {kEqAPeak, 50.0, 3.0, 1.0, 0},    {kEqAPeak, 100.0, -3.0, 1.0, 0},  {kEqAPeak, 200.0, 2.0, 1.0, 0},
      {kEqAPeak, 400.0, -2.0, 1.0, 0},  {kEqAPeak, 800.0, 4.0, 1.0, 0},   {kEqAPeak, 1600.0, -4.0, 1.0, 0},
      {kEqAPeak, 2500.0, 1.0, 1.0, 0},  {kEqAPeak, 4000.0, -1.0, 1.0, 0}, {kEqAPeak, 6300.0, 2.0, 1.0, 0},
      {kEqAPeak, 10000.0, -2.0, 1.0, 0}, {kEqAPeak, 14000.0, 3.0, 1.0, 0}, {kEqAPeak, 18000.0, -3.0, 1.0, 0}};
  return which == 0 ? mixed : which == 1 ? steep : bells;
}

// Second-order stages a band runs per sample (a first-order one counts as a stage).
int StageCount(const CEqBandFilter& b) {
  switch (b.GetType()) {
    case kEqDPeak: return b.MainBandShelf().getNumStages();
    case kEqDLowCut: return b.MainHighPass().getNumStages() + b.FollowUpBandShelf().getNumStages();
    case kEqDHighCut: return b.MainLowPass().getNumStages() + b.FollowUpBandShelf().getNumStages();
    case kEqDLowShelf: return b.MainLowShelf().getNumStages();
    case kEqDHighShelf: return b.MainHighShelf().getNumStages();
    case kEqDTiltShelf: return b.MainLowShelf().getNumStages() + b.FollowUpHighShelf().getNumStages();
    case kEqDBandPass: return b.MainBandPass().getNumStages();
    default: return b.CountRunSections();
  }
}

struct BoardUnderTest {
  std::vector<CEqBandFilter> bands;  // kChannels * 12
  std::vector<CEqBandFilter*> chains[kChannels];
  int stages = 0;
  explicit BoardUnderTest(int which) : bands(kChannels * Board(which).size()) {
    const auto& board = Board(which);
    for (int c = 0; c < kChannels; ++c)
      for (size_t i = 0; i < board.size(); ++i) {
        const BandSetting& s = board[i];
        CEqBandFilter& f = bands[c * board.size() + i];
        f.Design(s.type, s.frequency, s.gainDb, s.q, s.slope, kRate, true);
        chains[c].push_back(&f);
        if (c == 0) stages += StageCount(f);
      }
  }
  // The plug-in's loop (ApplyPreFilterBoard with both channels apart).
  void Process(double* const* io, int n) {
    for (int c = 0; c < kChannels; ++c) RunBandsPerSample(chains[c].data(), int(chains[c].size()), io[c], n);
  }
};

// The reference: per band of the board, as many stages as the band runs, in the arithmetic the band's
// stages use: direct form I as CBiquadSection::TickDirectFormI (the terms of older samples first, the
// offsets b0 1e-24 + 1e-24 with them, b0 x and a1 y1 last; the input stored plus 1e-24), direct form II
// as the kit's stages (h = (1e-24 - a2 v2) - a1 v1, y = (b0 g) x + (b0 h + b1 v1 + b2 v2)); channel after
// channel, each sample through all bands.
struct ReferenceBoard {
  struct Band {
    bool kit;
    int first, count;  // stages [first, first + count)
  };
  struct Stage {
    double b0, b1, b2, a1, a2, g;
  };
  std::vector<Band> bands;
  std::vector<Stage> stages;
  std::vector<double> state[kChannels];  // four per stage
  explicit ReferenceBoard(const BoardUnderTest& board) {
    const size_t perChannel = board.bands.size() / kChannels;
    for (size_t i = 0; i < perChannel; ++i) {
      const CEqBandFilter& f = board.bands[i];
      const int count = StageCount(f);
      bands.push_back({f.UsesKit(), int(stages.size()), count});
      for (int k = 0; k < count; ++k) {  // a gentle resonant low-pass per stage
        const double w = 2.0 * M_PI * (1000.0 + 700.0 * stages.size()) / kRate, alpha = std::sin(w) / 2.0;
        const double a0 = 1.0 + alpha;
        stages.push_back({(1 - std::cos(w)) / 2 / a0, (1 - std::cos(w)) / a0, (1 - std::cos(w)) / 2 / a0,
                          -2 * std::cos(w) / a0, (1 - alpha) / a0, 1.0});
      }
    }
    for (auto& s : state) s.assign(4 * stages.size(), 0.0);
  }
  void Process(double* const* io, int n) {
    constexpr double kOffset = 1e-24;
    for (int c = 0; c < kChannels; ++c) {
      double* x = io[c];
      double* st = state[c].data();
      for (int i = 0; i < n; ++i) {
        double y = x[i];
        for (const Band& band : bands) {
          const Stage* s = &stages[band.first];
          double* p = st + 4 * band.first;
          if (!band.kit) {
            for (int k = 0; k < band.count; ++k, ++s, p += 4) {
              const double older = s->b1 * p[0] + s->b2 * p[1] - s->a2 * p[3] + (s->b0 * kOffset + kOffset);
              const double out = s->b0 * y + (older - s->a1 * p[2]);
              p[1] = p[0];
              p[0] = y + kOffset;
              p[3] = p[2];
              p[2] = out;
              y = out;
            }
          } else {
            for (int k = 0; k < band.count; ++k, ++s, p += 4) {
              const double h = (kOffset - s->a2 * p[1]) - s->a1 * p[0];
              const double w = s->g * y + h;
              const double out = (s->b0 * s->g) * y + (s->b0 * h + s->b1 * p[0] + s->b2 * p[1]);
              p[1] = p[0];
              p[0] = w;
              y = out;
            }
          }
        }
        x[i] = y;
      }
    }
  }
};

struct Signal {
  std::vector<double> data[kChannels];
  double* ptr[kChannels];
  Signal() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (int c = 0; c < kChannels; ++c) {
      data[c].resize(kBlock);
      for (double& v : data[c]) v = u(rng);
      ptr[c] = data[c].data();
    }
  }
};

// The next block of both channels: the fixed noise, or silence.
void NextBlock(Signal& work, const Signal& input, bool silent) {
  for (int c = 0; c < kChannels; ++c) {
    if (silent)
      std::fill(work.data[c].begin(), work.data[c].end(), 0.0);
    else
      work.data[c] = input.data[c];
  }
}

// One Google Benchmark case: a board or a reference run block after block.
template <class Processor>
void RunBlocks(benchmark::State& state, Processor& processor, int stages, bool silent) {
  Signal input, work;
  state.SetLabel(std::to_string(stages) + " stages/channel");
  for (auto _ : state) {
    NextBlock(work, input, silent);
    processor.Process(work.ptr, kBlock);
    benchmark::DoNotOptimize(work.ptr[0][kBlock - 1]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Board(benchmark::State& state) {
  BoardUnderTest board(int(state.range(0)));
  RunBlocks(state, board, board.stages, false);
}

void BM_Reference(benchmark::State& state) {
  const BoardUnderTest board(int(state.range(0)));
  ReferenceBoard ref(board);
  RunBlocks(state, ref, board.stages, false);
}

// The board fed silence after one block of signal: the recursions decay toward zero for as long as
// the benchmark runs, which is where denormals would appear.
void BM_BoardSilence(benchmark::State& state) {
  BoardUnderTest board(int(state.range(0)));
  Signal input;
  board.Process(input.ptr, kBlock);
  RunBlocks(state, board, board.stages, true);
}

BENCHMARK(BM_Board)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Reference)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_BoardSilence)->Arg(0)->Arg(1)->Arg(2);

// The ratio itself is taken from a paired run: blocks of the board and the references alternate, and
// each keeps its fastest block. On a shared machine the load changes from one benchmark to the next;
// alternating blocks see the same load, and the fastest block is the one nothing interrupted.
struct PairedResult {
  double board, reference;  // ns per sample and channel
};

PairedResult PairedRun(int which, int rounds) {
  using Clock = std::chrono::steady_clock;
  BoardUnderTest board(which);
  ReferenceBoard ref(board);
  Signal input, work;
  double best[2] = {1e300, 1e300};
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      NextBlock(work, input, false);
      const auto t0 = Clock::now();
      if (k == 0) board.Process(work.ptr, kBlock);
      if (k == 1) ref.Process(work.ptr, kBlock);
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(work.ptr[0][kBlock - 1]);
      best[k] = std::min(best[k], std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  const double perSample = 1.0 / (kBlock * kChannels);
  return {best[0] * perSample, best[1] * perSample};
}

// Silence against signal over a whole decay: two freshly designed boards run one block of signal, then
// block by block in alternation one gets a million samples of silence and the other signal (a state
// decaying from 1 to the denormal range takes up to some 10^5 to 10^6 samples in the slowest bands,
// and each band passes through that range in a few thousand). Every block is timed; a band stuck in
// denormals makes its blocks several times slower, so the ratio compares the 99th-percentile blocks,
// which keeps single interruptions by the machine out, and the alternation gives both the same load.
double SilenceToSignalRatio(int which) {
  using Clock = std::chrono::steady_clock;
  constexpr int kBlocks = 2000;
  Signal input, work;
  BoardUnderTest boards[2] = {BoardUnderTest(which), BoardUnderTest(which)};
  std::vector<double> times[2] = {std::vector<double>(kBlocks), std::vector<double>(kBlocks)};
  for (auto& board : boards) {
    NextBlock(work, input, false);
    board.Process(work.ptr, kBlock);
  }
  for (int b = 0; b < kBlocks; ++b) {
    for (int silent = 0; silent < 2; ++silent) {
      NextBlock(work, input, silent != 0);
      const auto t0 = Clock::now();
      boards[silent].Process(work.ptr, kBlock);
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(work.ptr[0][kBlock - 1]);
      times[silent][b] = std::chrono::duration<double>(t1 - t0).count();
    }
  }
  for (auto& t : times) std::sort(t.begin(), t.end());
  return times[1][kBlocks * 99 / 100] / times[0][kBlocks * 99 / 100];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const char* const names[] = {"mixed", "steep", "bells"};
  for (int which = 0; which < 3; ++which) {
    const PairedResult p = PairedRun(which, 3000);
    std::printf("board %s (%d stages per channel): %.2f ns per sample and channel; reference of the same "
                "arithmetic %.2f ns, ratio %.2f; silence/signal %.2f\n",
                names[which], BoardUnderTest(which).stages, p.board, p.reference, p.board / p.reference,
                SilenceToSignalRatio(which));
  }
  benchmark::Shutdown();
  return 0;
}
