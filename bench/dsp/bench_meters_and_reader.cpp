// The audio-file reader against libsndfile (whole large WAV and AIFF files into floats), and the
// K-weighted short-term meter against libebur128 on the same signal. Prints ours / reference.
#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/io/AudioFileReader.h"
#include "dsp/analysis/CLevelDetector.h"

namespace {

constexpr int kFileRate = 44100;
constexpr int kFileSeconds = 60;
constexpr int kMeterRate = 48000;
constexpr int kMeterSeconds = 10;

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

const std::string& WavPath() {
  static const std::string p = MakeFile(".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  return p;
}
const std::string& AiffPath() {
  static const std::string p = MakeFile(".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  return p;
}

void OursRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    vorn::dsp::AudioFileReader r;
    if (r.Load(path.c_str(), 0, 0, false) != vorn::dsp::kAudioFileOk) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(r.GetChannel(1, false));
  }
}

void SndfileRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(sf, data.data(), info.frames);
    sf_close(sf);
    benchmark::DoNotOptimize(data.data());
  }
}

void BM_ReadWav24_Ours(benchmark::State& s) { OursRead(s, WavPath()); }
void BM_ReadWav24_Sndfile(benchmark::State& s) { SndfileRead(s, WavPath()); }
void BM_ReadAiff16_Ours(benchmark::State& s) { OursRead(s, AiffPath()); }
void BM_ReadAiff16_Sndfile(benchmark::State& s) { SndfileRead(s, AiffPath()); }

const std::vector<double>& MeterSignal() {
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
void BM_ShortTermLoudness_Ours(benchmark::State& state) {
  const std::vector<double>& s = MeterSignal();
  for (auto _ : state) {
    vorn::dsp::CLevelDetector det;
    det.Init(3.0, 0, 0, 0, 0, kMeterRate, vorn::dsp::kDetectorLoudnessS, 0);
    double sum = 0.0;
    for (size_t i = 0; i < s.size(); i += 2) {
      det.Process(s[i], s[i + 1], 0);
      if (det.GetWindow().NewResult()) sum += det.GetLevel();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ShortTermLoudness_Ebur128(benchmark::State& state) {
  const std::vector<double>& s = MeterSignal();
  const size_t hop = kMeterRate / 10;
  for (auto _ : state) {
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
}

BENCHMARK(BM_ReadWav24_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWav24_Sndfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAiff16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAiff16_Sndfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortTermLoudness_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortTermLoudness_Ebur128)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WavPath();
  AiffPath();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const std::string& ours, const std::string& ref, double goal) {
    const auto a = reporter.times.find(ours), b = reporter.times.find(ref);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("ratio %-34s ours/reference = %.3f (goal <= %.1f)\n", what, a->second / b->second, goal);
  };
  ratio("read 24-bit WAV", "BM_ReadWav24_Ours", "BM_ReadWav24_Sndfile", 1.0);
  ratio("read 16-bit AIFF", "BM_ReadAiff16_Ours", "BM_ReadAiff16_Sndfile", 1.0);
  ratio("K-weighted short-term vs libebur128", "BM_ShortTermLoudness_Ours", "BM_ShortTermLoudness_Ebur128", 0.5);
  std::remove(WavPath().c_str());
  std::remove(AiffPath().c_str());
  return 0;
}
