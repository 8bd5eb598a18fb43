// The whole chain as a host runs it: the product library loaded by the stand-in host renders 60 s of
// pink noise with tones at 48 kHz, mono, in host blocks of 512 frames, per quality (oversampling off),
// per oversampling factor (quality Normal) and with the busy factory preset "Master - electronic".
//
// Each setting alternates five rounds of the chain with five rounds of its reference, the FFT work
// the spectral processor needs for the same 60 s with our own permuted FFT (per frame the detection
// pair and the slope spectrum forward and the impulse pair inverse at N points, the impulse pair,
// audio pair and output pair at 2N in the convolver), so both see the same machine. Start-up
// (construction, preset, the first second of audio) is not timed.
//
// VORN_BENCH_BUNDLE=path: another build of the product (an earlier one) joins the alternation, so a
// before/after comparison sees the same machine; its real-time factors are printed beside ours.
//
// Printed per setting: the real-time factor (audio seconds per CPU second of the process, median of
// the five rounds), the reference's, and the chain's time over the reference's (what the chain costs
// beyond its transforms, the oversampler's converters included).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dsp/fft/PermutedComplexFft.h"
#include "bench/ProductBundle.h"
#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/PresetMenu.h"
#include "tests/support/PinkNoiseWithTones.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kSeconds = 60;
constexpr int kRounds = 5;

struct Setting {
  std::string name;
  const char* preset;  // null: the defaults of a fresh instance
  int quality;         // -1: the preset's
  int osMode;          // -1: the preset's
  int frameLength;     // N of the quality in force (for the reference)
  int factor;
};

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Result {
  std::string name;
  double chainRtf, referenceRtf, otherRtf;
};
std::vector<Result> gResults;

PlugInBundle* gBundle = nullptr;
PlugInBundle* gOther = nullptr;  // VORN_BENCH_BUNDLE

void SetInt(HostInstance& h, const char* name, int value) {
  const int index = h.FindControl(name);
  if (auto* c = dynamic_cast<CPluginControl_Discrete*>(h.Process()->ControlAt(index)))
    h.SetControl(index, c->IntToHostValue(value));
}

// The preset as a user picks it: from the editor's preset menu.
bool SelectPreset(HostInstance& h, const char* preset) {
  PresetChoice chosen;
  std::string error;
  return RecallPreset(h, preset, &chosen, &error);
}

// The transforms of the spectral processor for `seconds` of audio.
void ReferenceFfts(int n, int factor, int seconds, std::complex<double>* small, std::complex<double>* large) {
  using vorn::dsp::FftDirection;
  const int frames = (kRate * factor * seconds + n - 1) / n;
  for (int f = 0; f < frames; ++f) {
    vorn::dsp::PermutedComplexFft(small, n, FftDirection::kForward);  // detection pair
    vorn::dsp::PermutedComplexFft(small, n, FftDirection::kForward);  // slope spectrum
    vorn::dsp::PermutedComplexFft(small, n, FftDirection::kInverse);  // impulse pair
    vorn::dsp::PermutedComplexFft(large, 2 * n, FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(large, 2 * n, FftDirection::kForward);
    vorn::dsp::PermutedComplexFft(large, 2 * n, FftDirection::kInverse);
    small[0] *= 1.0 / (double(n) * n);  // keep the values in range
    large[0] *= 0.125 / (double(n) * n);
  }
}

// An instance of a bundle with the setting applied and its start-up (the first second) rendered.
class Instance {
 public:
  Instance(PlugInBundle* bundle, const Setting& s, const std::vector<float>& in) : in_(in), out_(kBlock) {
    HostInstance::Setup setup;
    setup.sampleRate = kRate;
    h_ = std::make_unique<HostInstance>(bundle->Group()->EffectTypeAt(0), setup);
    ok_ = h_->Valid() && (!s.preset || SelectPreset(*h_, s.preset));
    if (!ok_) return;
    if (s.quality >= 0) SetInt(*h_, "dEQ Quality Mode", s.quality);
    if (s.osMode >= 0) SetInt(*h_, "OS Mode", s.osMode);
    Render(0, kRate);
  }
  bool Ok() const { return ok_; }
  // CPU seconds for the whole input.
  double Round() {
    const double t0 = CpuSeconds();
    Render(0, in_.size());
    return CpuSeconds() - t0;
  }

 private:
  void Render(size_t from, size_t to) {
    for (size_t pos = from; pos < to; pos += kBlock) {
      float* ip[1] = {const_cast<float*>(in_.data()) + pos};
      float* op[1] = {out_.data()};
      h_->Render(ip, nullptr, op, int(std::min<size_t>(kBlock, to - pos)));
    }
  }
  const std::vector<float>& in_;
  std::vector<float> out_;
  std::unique_ptr<HostInstance> h_;
  bool ok_ = false;
};

void BenchSetting(benchmark::State& state, Setting s) {
  const std::vector<float> in = vorn::test::PinkNoiseWithTones(size_t(kRate) * kSeconds, kRate, 7, 0.8);
  Instance ours(gBundle, s, in);
  std::unique_ptr<Instance> other(gOther ? new Instance(gOther, s, in) : nullptr);
  if (!ours.Ok() || (other && !other->Ok())) {
    state.SkipWithError("no instance or preset");
    return;
  }
  vorn::dsp::InitPermutedFftTables();
  std::vector<std::complex<double>> small(s.frameLength, {0.25, -0.5}), large(2 * s.frameLength, {0.5, 0.0});
  std::vector<double> chain, reference, others;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      chain.push_back(ours.Round());
      const double t0 = CpuSeconds();
      ReferenceFfts(s.frameLength, s.factor, kSeconds, small.data(), large.data());
      benchmark::DoNotOptimize(small.data());
      benchmark::DoNotOptimize(large.data());
      reference.push_back(CpuSeconds() - t0);
      if (other) others.push_back(other->Round());
    }
    state.SetIterationTime(Median(chain));
  }
  const Result r{s.name, kSeconds / Median(chain), kSeconds / Median(reference),
                 others.empty() ? 0.0 : kSeconds / Median(others)};
  state.counters["x_realtime"] = r.chainRtf;
  state.counters["ffts_x_realtime"] = r.referenceRtf;
  if (other) state.counters["other_x_realtime"] = r.otherRtf;
  gResults.push_back(r);
}

}  // namespace

int main(int argc, char** argv) {
  BenchProduct product(kBlock);
  if (!product.Open()) return 1;
  gBundle = &product.Bundle();
  std::string error;
  PlugInBundle otherBundle;
  const char* other = std::getenv("VORN_BENCH_BUNDLE");
  if (other && *other) {
    if (!otherBundle.Open(other, &error)) {
      std::fprintf(stderr, "cannot open %s: %s\n", other, error.c_str());
      return 1;
    }
    gOther = &otherBundle;
  }

  const char* qualities[] = {"Eco", "Normal", "High", "Ultra", "Ultra2", "Ultra3", "EcoEco"};
  const int frameLengths[] = {512, 1024, 2048, 4096, 8192, 16384, 256};
  std::vector<Setting> settings;
  settings.push_back({"default (Normal, OS off)", nullptr, -1, -1, 1024, 1});
  for (int q = 0; q < 7; ++q)
    if (q != 1) settings.push_back({std::string("quality ") + qualities[q], nullptr, q, 0, frameLengths[q], 1});
  settings.push_back({"OS 2x", nullptr, -1, 1, 1024, 2});
  settings.push_back({"OS 4x", nullptr, -1, 2, 1024, 4});
  settings.push_back({"Master - electronic (High, OS 2x)", "Master - electronic", -1, -1, 2048, 2});
  for (const Setting& s : settings)
    benchmark::RegisterBenchmark(("chain/" + s.name).c_str(), BenchSetting, s)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-36s %14s %14s %12s%s\n", "48 kHz mono, 60 s, median of 5", "x real time", "FFTs x r.t.",
              "chain/FFTs", gOther ? "  other x r.t.  ours/other" : "");
  for (const Result& r : gResults) {
    std::printf("%-36s %14.1f %14.1f %12.2f", r.name.c_str(), r.chainRtf, r.referenceRtf,
                r.referenceRtf / r.chainRtf);
    if (gOther) std::printf(" %14.1f %11.2f", r.otherRtf, r.chainRtf / r.otherRtf);
    std::printf("\n");
  }
  std::printf("goals: default >= 400x, \"Master - electronic\" >= 250x, OS 4x >= 120x\n");
  gBundle = gOther = nullptr;
  if (other && *other) otherBundle.Close();
  benchmark::Shutdown();
  return 0;
}
