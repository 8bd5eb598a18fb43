// The render path after set-up: no allocation, no lock but the plug-in's own mutex, no file or
// stream I/O, counted on the audio thread while the host automates between blocks. The counters
// are the shared allocation counter (the program's operator new) and RenderPathTrap (the
// program's own lock and I/O functions, which the product library binds to first).
#include <cstdio>

#include "support/AllocationCounter.h"
#include "tests/battery/BatteryHost.h"
#include "tests/battery/realtime/RenderPathTrap.h"

namespace battery {
namespace {

class BatteryRenderPath : public Battery {
 protected:
  // Renders one block inside the counters and checks them.
  void CountedBlock(HostInstance& h, int n, const char* what) {
    float* ip[1] = {in_.data()};
    float* op[1] = {out_.data()};
    std::size_t allocations = 0;
    RenderPathCounts counts;
    const void* mutex = nullptr;
    {
      vorn::test::ScopedAllocationCounter alloc;
      ScopedRenderPath path;
      h.Render(ip, nullptr, op, n);
      counts = path.Counts();
      mutex = path.FirstMutex();
      allocations = alloc.Count();
    }
    EXPECT_EQ(allocations, 0u) << what << ", block of " << n;
    EXPECT_EQ(counts.otherMutexLocks, 0u) << what << ": a lock other than the plug-in's mutex";
    EXPECT_EQ(counts.io, 0u) << what << ": I/O in the render path, first " << (counts.firstIo ? counts.firstIo : "");
    if (mutex) {
      if (!pluginMutex_) pluginMutex_ = mutex;
      EXPECT_EQ(mutex, pluginMutex_) << what << ": the block's first lock is not the plug-in's mutex";
    }
    ASSERT_TRUE(Clean(out_.data(), static_cast<size_t>(n)));
  }
  void SetUpInstance(HostInstance& h) {
    in_ = MakeSignal(Signal::kNoise, 8192, 48000, 21);
    out_.assign(8192, 0.0f);
    // Set-up: the first blocks, the longest included, may size what they need.
    for (int n : {4096, 8192, 1, 512}) {
      float* ip[1] = {in_.data()};
      float* op[1] = {out_.data()};
      h.Render(ip, nullptr, op, n);
    }
  }

  std::vector<float> in_, out_;
  const void* pluginMutex_ = nullptr;
};

// The counters see what the product library does: its allocations while an instance is made, its
// locks while it saves state, and file calls.
TEST_F(BatteryRenderPath, TheCountersSeeTheLibrarysCalls) {
  std::unique_ptr<HostInstance> h;
  {
    vorn::test::ScopedAllocationCounter alloc;
    h = Make(48000);
    EXPECT_GT(alloc.Count(), 0u);
  }
  {
    ScopedRenderPath path;
    std::vector<unsigned char> chunk;
    ASSERT_TRUE(h->SaveChunk(&chunk));
    EXPECT_GT(path.Counts().locks, 0u);
  }
  ScopedRenderPath path;
  std::FILE* f = std::fopen("/dev/null", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_GT(path.Counts().io, 0u);
}

TEST_F(BatteryRenderPath, NoAllocationLockOrIoWhileTheHostAutomates) {
  auto h = Make(48000);
  SetUpInstance(*h);
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int skip[] = {Control(*h, "dEQ Quality Mode"), Control(*h, "OS Mode"), Control(*h, "Link Quality to SRate"),
                      Control(*h, "dEQ Offline Quality Mode"), Control(*h, "OS Offline Mode"), Control(*h, "GUI Scale")};
  const int lengths[] = {512, 1, 32, 4096, 64, 1000};
  const int blocks = FullMode() ? 2000 : 300;
  for (int k = 0; k < blocks; ++k) {
    // The host's automation between blocks: one control (not a mode), and now and then bypass.
    const int c = 2 + static_cast<int>(rng() % static_cast<unsigned>(h->CountControls() - 1));
    if (std::find(std::begin(skip), std::end(skip), c) == std::end(skip)) SetAt(*h, c, unit(rng));
    if (k % 37 == 0) h->SetBypass(k % 74 == 0);
    CountedBlock(*h, lengths[k % 6], "automation");
    if (HasFailure()) break;
  }
  EXPECT_NE(pluginMutex_, nullptr) << "the render callback takes the plug-in's mutex";
}

TEST_F(BatteryRenderPath, NoAllocationLockOrIoAcrossQualityAndOversamplingSwitches) {
  auto h = Make(48000);
  SetUpInstance(*h);
  const int quality = Control(*h, "dEQ Quality Mode"), os = Control(*h, "OS Mode");
  for (int k = 0; k < (FullMode() ? 84 : 21); ++k) {
    SetAt(*h, quality, (k % 7) / 6.0);
    SetAt(*h, os, (k / 7 % 3) / 2.0);
    CountedBlock(*h, 512, "after a mode switch");
    CountedBlock(*h, 32, "after a mode switch");
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace battery
