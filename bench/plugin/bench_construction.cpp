// What an instance costs before it renders anything: construction time and memory.
//
//   construction/first_in_process   a fresh process builds one instance and sets it up for 48 kHz,
//                                   blocks of 512, as a render-only host does (no editor opened):
//                                   everything the process shares (FFT tables, images) is built
//                                   inside the timed part. Each iteration runs in a forked child.
//   construction/next_instance      another instance in a process that already holds one.
//
// Times are CPU time of the constructing thread: a busy machine stretches wall time, not the work.
// Goal: the first instance in at most 30 ms.
//
// Before the benchmarks a table gives the resident memory that 1 and 20 instances add to the
// process, without editors and with their editors opened at 100 % and drawn once (each case in a
// fresh child process). Goal: one render-only instance in at most 25 MB.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "editor/EditorSnapshot.h"
#include "graphics/IGraphicsHeadless.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

IGraphics* MakeHeadlessEditor(IPlugBase* plug, int w, int h, int fps) {
  return new IGraphicsHeadless(plug, w, h, fps, VORN_SOURCE_DIR);
}

std::unique_ptr<VORNMono> MakeRenderInstance() {
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  plug->SetSampleRate(kRate);
  plug->SetBlockSize(kBlock);
  plug->Reset();
  return plug;
}

// Runs fn in a forked child and returns the double it writes back; NaN when the child fails.
template <typename Fn>
double InChild(Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) return std::nan("");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double v = fn();
    const ssize_t written = write(fds[1], &v, sizeof v);
    _exit(written == sizeof v ? 0 : 1);
  }
  close(fds[1]);
  double v = std::nan("");
  if (pid < 0 || read(fds[0], &v, sizeof v) != sizeof v) v = std::nan("");
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return v;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void FirstInProcess(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = InChild([] {
      const double start = ThreadSeconds();
      auto plug = MakeRenderInstance();
      const double s = ThreadSeconds() - start;
      plug.reset();
      return s;
    });
    if (!(seconds >= 0.0)) {
      state.SkipWithError("the child process failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void NextInstance(benchmark::State& state) {
  auto first = MakeRenderInstance();
  for (auto _ : state) {
    const double start = ThreadSeconds();
    auto plug = MakeRenderInstance();
    state.SetIterationTime(ThreadSeconds() - start);
    plug.reset();
  }
}

// Resident memory that `count` instances add to a fresh process, with or without their editors.
double InstancesMb(int count, bool editors) {
  return InChild([count, editors] {
    SetPluginEditorMaker(editors ? &MakeHeadlessEditor : nullptr);
    const double before = ResidentMb();
    std::vector<std::unique_ptr<VORNMono>> plugs;
    for (int i = 0; i < count; ++i) {
      plugs.push_back(MakeRenderInstance());
      if (!editors) continue;
      IGraphics* g = plugs.back()->GetGraphics();
      plugs.back()->HandleEditorOpen();
      plugs.back()->BuildEditor(1);
      g->OpenCocoaView(nullptr);
      RenderEditorFrame(g);
    }
    return ResidentMb() - before;
  });
}

void PrintMemory() {
  std::printf("\nresident memory added to a fresh process (MB)\n%-12s %14s %14s\n", "instances", "no editor",
              "editor open");
  for (int count : {1, 20}) {
    std::printf("%-12d %14.1f %14.1f\n", count, InstancesMb(count, false), InstancesMb(count, true));
  }
}

}  // namespace

BENCHMARK(FirstInProcess)->Name("construction/first_in_process")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NextInstance)->Name("construction/next_instance")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The plug-in creates its per-user folders at construction: keep them out of the user's own.
  char pattern[] = "/tmp/vorn-bench-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home) setenv("XDG_DATA_HOME", home, 1);
  benchmark::Initialize(&argc, argv);
  // First, while this process's heap is still untouched: each child starts from the same heap.
  PrintMemory();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (home) std::filesystem::remove_all(home);
  return 0;
}
