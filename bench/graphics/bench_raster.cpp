// Full-frame drawing at the largest editor size (300 %: 2616 x 1494 pixels) against memcpy of the
// same bytes, the memory-bandwidth limit of any blit. Goal: each within 2x of memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/raster/Raster.h"

namespace {

constexpr int kW = 2616, kH = 1494;

struct Frame {
  LICE_SysBitmap dest{kW, kH};
  LICE_MemBitmap opaque{kW, kH};       // an opaque image, as the editor's background panel
  LICE_MemBitmap translucent{kW, kH};  // mixed alpha, as the knob and meter overlays
  Frame() {
    std::mt19937 rng(1);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const RasterPixel p = static_cast<RasterPixel>(rng());
        opaque.Row(y)[x] = p | 255u;
        translucent.Row(y)[x] = p;
      }
  }
};

Frame& TheFrame() {
  static Frame f;
  return f;
}

void Memcpy(Frame& f) {
  for (int y = 0; y < kH; ++y) std::memcpy(f.dest.Row(y), f.opaque.Row(y), sizeof(RasterPixel) * kW);
}
void BlitCopy(Frame& f) { RasterBlit(&f.dest, &f.opaque, 0, 0, 0, 0, kW, kH, 1.0f, kRasterModeCopy); }
void BlitOpaqueSourceAlpha(Frame& f) {
  RasterBlit(&f.dest, &f.opaque, 0, 0, 0, 0, kW, kH, 1.0f, kRasterModeCopy | kRasterUseSourceAlpha);
}
void BlitTranslucent(Frame& f) {
  RasterBlit(&f.dest, &f.translucent, 0, 0, 0, 0, kW, kH, 1.0f, kRasterModeCopy | kRasterUseSourceAlpha);
}
void FillOpaque(Frame& f) {
  RasterFillRect(&f.dest, 0, 0, kW, kH, RasterMakePixel(255, 40, 40, 48), 1.0f, kRasterUseSourceAlpha);
}
void FillTranslucent(Frame& f) {
  RasterFillRect(&f.dest, 0, 0, kW, kH, RasterMakePixel(127, 63, 63, 63), 1.0f, kRasterUseSourceAlpha);
}

template <void (*Op)(Frame&)>
void Run(benchmark::State& state) {
  Frame& f = TheFrame();
  for (auto _ : state) {
    Op(f);
    benchmark::DoNotOptimize(f.dest.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

BENCHMARK(Run<Memcpy>)->Name("memcpy_full_frame")->Unit(benchmark::kMillisecond);
BENCHMARK(Run<BlitCopy>)->Name("blit_copy_full_frame")->Unit(benchmark::kMillisecond);
BENCHMARK(Run<BlitOpaqueSourceAlpha>)->Name("blit_opaque_source_alpha_full_frame")->Unit(benchmark::kMillisecond);
BENCHMARK(Run<BlitTranslucent>)->Name("blit_translucent_full_frame")->Unit(benchmark::kMillisecond);
BENCHMARK(Run<FillOpaque>)->Name("fill_opaque_full_frame")->Unit(benchmark::kMillisecond);
BENCHMARK(Run<FillTranslucent>)->Name("fill_translucent_full_frame")->Unit(benchmark::kMillisecond);

// One run of op, in milliseconds.
double TimeMs(void (*op)(Frame&)) {
  Frame& f = TheFrame();
  const auto start = std::chrono::steady_clock::now();
  op(f);
  benchmark::DoNotOptimize(f.dest.Pixels());
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> t) {
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  return t[t.size() / 2];
}

// Each operation alternates run by run with memcpy of the same frame (same bitmaps, same alignment),
// so both see the same machine; the ratio is of the two medians.
void PrintRatios() {
  struct Entry {
    const char* name;
    void (*op)(Frame&);
  };
  const Entry entries[] = {{"opaque blit (copy)", BlitCopy},
                           {"opaque blit (source alpha)", BlitOpaqueSourceAlpha},
                           {"translucent blit (source alpha)", BlitTranslucent},
                           {"opaque fill", FillOpaque},
                           {"translucent fill", FillTranslucent}};
  std::printf("\nfull frame %d x %d, each operation alternating with memcpy, medians of 31 runs\n", kW, kH);
  for (const Entry& e : entries) {
    TimeMs(Memcpy);  // warm both up
    TimeMs(e.op);
    std::vector<double> ours, reference;
    for (int i = 0; i < 31; ++i) {
      reference.push_back(TimeMs(Memcpy));
      ours.push_back(TimeMs(e.op));
    }
    const double ms = Median(ours), ref = Median(reference);
    std::printf("  %-32s %.3f ms  memcpy %.3f ms  ratio to memcpy %.2f\n", e.name, ms, ref, ms / ref);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
