// The audio-file reader against libsndfile (whole large WAV and AIFF files into floats), and the
// K-weighted short-term meter against libebur128 on the same signal, each pair alternating call by
// call in one benchmark. Prints ours / reference.
#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/io/AudioFileReader.h"
#include "dsp/analysis/CLevelDetector.h"

namespace {

// 60 s of stereo at 44100 Hz is 2,646,000 frames; MakeFile writes whole 4096-frame blocks, so it
// writes 646 blocks, 2,646,016 frames.
constexpr int kFileRate = 44100;
constexpr int kFileSeconds = 60;
constexpr int kMeterRate = 48000;
constexpr int kMeterSeconds = 10;

// Writes stereo uniform noise in the given libsndfile format to a temporary path; the process id
// in the name keeps parallel runs apart. Each call seeds its own generator with 1, so both files
// hold the same noise, and ±0.9 stays clear of clipping at 16 bits.
std::string MakeFile(const char* name, int format) {
  const std::string path = std::string("/tmp/vorn_bench_") + std::to_string(getpid()) + name;
  SF_INFO info{};
  info.samplerate = kFileRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-0.9f, 0.9f);
  std::vector<float> block(2 * 4096);
  for (int done = 0; done < kFileRate * kFileSeconds; done += 4096) {
    for (float& x : block) x = u(rng);
    sf_writef_float(sf, block.data(), 4096);
  }
  sf_close(sf);
  return path;
}

// The function-local static makes each file only once, on the first call, so main can create both
// before any benchmark runs and the writing never falls inside a timing.
const std::string& WavPath() {
  static const std::string p = MakeFile(".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  return p;
}
const std::string& AiffPath() {
  static const std::string p = MakeFile(".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  return p;
}

void OursRead(const std::string& path) {
  vorn::dsp::AudioFileReader r;
  // A failed load is only reported, and the timing still counts that call.
  if (r.Load(path.c_str(), 0, 0, false) != vorn::dsp::kAudioFileOk) std::fprintf(stderr, "load failed\n");
  // Reading one channel back keeps the compiler from discarding the load.
  benchmark::DoNotOptimize(r.GetChannel(1, false));
}

void SndfileRead(const std::string& path) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  // Sized for all frames of all channels, interleaved, so a single sf_readf_float call reads the
  // whole file.
  std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(sf, data.data(), info.frames);
  sf_close(sf);
  benchmark::DoNotOptimize(data.data());
}

const std::vector<double>& MeterSignal() {
  // Built once on the first call: 2 × 48000 × 10 = 960,000 interleaved doubles, Gaussian with
  // standard deviation 0.1.
  static const std::vector<double> s = [] {
    std::vector<double> v(2 * kMeterRate * kMeterSeconds);
    std::mt19937 rng(2);
    std::normal_distribution<double> n(0.0, 0.1);
    for (double& x : v) x = n(rng);
    return v;
  }();
  return s;
}

// Both meters read the short-term loudness every 0.1 s, as a display would.
void OursShortTerm() {
  const std::vector<double>& s = MeterSignal();
  vorn::dsp::CLevelDetector det;
  det.Init(3.0, 0, 0, 0, 0, kMeterRate, vorn::dsp::kDetectorLoudnessS, 0);
  double sum = 0.0;
  // Steps by two because the signal is interleaved left/right, so each Process call gets one
  // stereo frame.
  for (size_t i = 0; i < s.size(); i += 2) {
    det.Process(s[i], s[i + 1], 0);
    // Adds the level only when the window reports a new result, so that the sum changes with every
    // result the meter gives.
    if (det.GetWindow().NewResult()) sum += det.GetLevel();
  }
  benchmark::DoNotOptimize(sum);
}

void Ebur128ShortTerm() {
  const std::vector<double>& s = MeterSignal();
  // 4800 frames make 0.1 s at 48 kHz; the 480,000 frames give exactly 100 additions and 100 reads.
  const size_t hop = kMeterRate / 10;
  ebur128_state* st = ebur128_init(2, kMeterRate, EBUR128_MODE_S);
  double sum = 0.0;
  for (size_t frame = 0; frame < s.size() / 2; frame += hop) {
    ebur128_add_frames_double(st, s.data() + 2 * frame, hop);
    double l = 0.0;
    ebur128_loudness_shortterm(st, &l);
    sum += l;
  }
  ebur128_destroy(&st);
  benchmark::DoNotOptimize(sum);
}

// Ours and the reference alternate, one call each per iteration, after one untimed call of each (the
// files are then in the page cache for both, and the signal is built); each keeps its fastest call.
template <class Ours, class Reference>
void Compare(benchmark::State& state, const Ours& ours, const Reference& reference) {
  using Clock = std::chrono::steady_clock;
  // One untimed call of each: both read files from the page cache afterwards, and the meter signal
  // is built before timing starts.
  ours();
  reference();
  double best[2] = {1e300, 1e300};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    reference();
    const auto t2 = Clock::now();
    // Keeps the fastest call, in milliseconds, so single interruptions by the machine drop out.
    best[0] = std::min(best[0], std::chrono::duration<double, std::milli>(t1 - t0).count());
    best[1] = std::min(best[1], std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["ours_ms"] = best[0];
  state.counters["reference_ms"] = best[1];
  // Below 1 means ours was faster than the reference.
  state.counters["ratio"] = best[0] / best[1];
}

void BM_ReadWav24(benchmark::State& s) {
  Compare(s, [] { OursRead(WavPath()); }, [] { SndfileRead(WavPath()); });
}
void BM_ReadAiff16(benchmark::State& s) {
  Compare(s, [] { OursRead(AiffPath()); }, [] { SndfileRead(AiffPath()); });
}
void BM_ShortTermLoudness(benchmark::State& s) { Compare(s, OursShortTerm, Ebur128ShortTerm); }

BENCHMARK(BM_ReadWav24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAiff16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortTermLoudness)->Unit(benchmark::kMillisecond);

// Keeps each run's ratio so that main can print them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const auto it = r.counters.find("ratio");
      // Later runs under the same name replace earlier entries in the map.
      if (it != r.counters.end()) ratios[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ratios;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Creates both files before benchmarking, so their writing is never timed.
  WavPath();
  AiffPath();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const std::string& name, double goal) {
    const auto it = reporter.ratios.find(name);
    // Benchmarks left out by a filter on the command line have no entry and print no line.
    if (it == reporter.ratios.end()) return;
    std::printf("ratio %-34s ours/reference = %.3f (goal <= %.1f)\n", what, it->second, goal);
  };
  ratio("read 24-bit WAV", "BM_ReadWav24", 1.0);
  ratio("read 16-bit AIFF", "BM_ReadAiff16", 1.0);
  ratio("K-weighted short-term vs libebur128", "BM_ShortTermLoudness", 0.5);
  // Removes the temporary files once all ratios have been printed.
  std::remove(WavPath().c_str());
  std::remove(AiffPath().c_str());
  return 0;
}
