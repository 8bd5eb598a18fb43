// Rendering through the library's render callback: side-chain routing, bypass with latency,
// host block lengths and channel counts, and an audio thread beside host-thread changes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "BindingTestSupport.h"

namespace {

// Holds one main input, a side chain and an output of equal length; the one-channel pointer arrays
// are filled in per render.
struct Buffers {
  explicit Buffers(int n)
      : in(static_cast<size_t>(n)), sc(static_cast<size_t>(n)), out(static_cast<size_t>(n)) {}
  std::vector<float> in, sc, out;
  float* inPtr[1] = {nullptr};
  float* outPtr[1] = {nullptr};
  // The pointers are reset on every call, so they always match the vectors' current storage. The
  // side chain always goes to the host as sc.data().
  void Render(HostInstance& host, int n) {
    inPtr[0] = in.data();
    outPtr[0] = out.data();
    host.Render(inPtr, sc.data(), outPtr, n);
  }
};

TEST(Rendering, SideChainFeedsTheSecondInputOnlyWhileConnected) {
  FixtureHost host;
  Buffers b(32);
  std::fill(b.sc.begin(), b.sc.end(), 0.5f);
  struct Row {
    bool connect;
    float expectedOut;  // main input is 0: the output is the side chain the plug-in saw
  } rows[] = {{true, 0.5f}, {false, 0.0f}, {true, 0.5f}, {true, 0.5f}, {false, 0.0f}};
  for (const Row& r : rows) {
    host.instance->SetSideChain(r.connect);
    b.Render(*host.instance, 32);
    EXPECT_EQ(host.plug->IsInputConnected(1), r.connect);
    for (float v : b.out) ASSERT_EQ(v, r.expectedOut) << r.connect;
    // Shows that the plug-in received the 0.5 side chain only in rows where it was connected.
    EXPECT_EQ(host.plug->sideChainSeenNonZero, r.connect);
  }
}

TEST(Rendering, SideChainStateFollowsTheHostInLibraryAndPlugIn) {
  FixtureHost host;
  // The repeated true and false values check that setting the same state again leaves both sides
  // unchanged.
  for (bool connect : {true, true, false, false, true}) {
    host.instance->SetSideChain(connect);
    EXPECT_EQ(host.plug->IsSideChainConnected(), connect);
    EXPECT_EQ(host.process->IsSideChainConnected(), connect);
  }
}

TEST(Rendering, BypassPerBlockKeepsTheLatency) {
  constexpr int kLatency = 50;
  FixturePlug::Settings settings;
  settings.latency = kLatency;
  FixtureHost host(settings);
  ASSERT_EQ(host.instance->Latency(), kLatency);
  const int n = host.instance->BlockSize();
  ASSERT_EQ(n, 32);
  // A ramp through alternating bypassed and processed blocks comes out delayed by exactly the
  // latency on both paths; only the first latency's worth after each switch holds what the other
  // path left behind.
  std::vector<float> input(32 * 40), output(input.size());
  // Every sample is distinct and nonzero, and exact in float: (i + 1) / 4096 for i < 1280. An
  // exact match therefore names the very input sample it came from.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i + 1) / 4096.0f;
  std::vector<bool> flags;
  for (int block = 0; block < 40; ++block) {
    // Runs three blocks of each kind: blocks 0–2 are processed, 3–5 bypassed, 6–8 processed, and
    // so on. For example, block 4 gives 4 / 3 = 1, which is odd, so it is bypassed.
    const bool bypass = (block / 3) % 2 == 1;
    host.instance->SetBypass(bypass);
    float* in[1] = {input.data() + block * n};
    float* out[1] = {output.data() + block * n};
    host.instance->Render(in, nullptr, out, n);
    flags.push_back(host.plug->IsHostBypassed());
    EXPECT_EQ(host.plug->IsHostBypassed(), bypass) << block;
  }
  int checked = 0;
  for (size_t i = kLatency; i < output.size(); ++i) {
    const size_t segment = i / (3 * 32);
    // Skips any output whose source sample, 50 earlier, lies in another 96-sample segment. For
    // example, i = 100 has source segment 0 but segment 1, so it is skipped; i = 146 is checked.
    if ((i - kLatency) / (3 * 32) != segment) continue;
    ASSERT_EQ(output[i], input[i - kLatency]) << i;
    ++checked;
  }
  // Each of the 13 full segments yields 46 checked samples, giving 598. This line makes sure the
  // filter did not skip nearly everything.
  EXPECT_GT(checked, 500);
}

TEST(Rendering, HostBlocksOfAnyLengthAndOddChannelCountsStayInBounds) {
  FixturePlug::Settings settings;
  settings.latency = 7;
  FixtureHost host(settings);
  const int blockSize = host.plug->GetBlockSize();
  ASSERT_EQ(blockSize, 32);
  // Filling the output with -1 makes any sample the render never wrote fail the comparison.
  std::vector<float> input(4096), output(4096, -1.0f);
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.01f * static_cast<float>(i));
  size_t pos = 0;
  // The lengths straddle the 32-sample block. 0 and -5 must write nothing and do not advance pos,
  // so 2598 samples are checked.
  for (int n : {1, 31, 32, 33, 500, 1, 2000, 0, -5}) {
    float* in[1] = {input.data() + pos};
    float* out[1] = {output.data() + pos};
    host.instance->Render(in, nullptr, out, n);
    if (n > 0) pos += static_cast<size_t>(n);
  }
  // The first 7 samples are the latency's zeros. After that, output[i] must equal input[i - 7];
  // for example, output[7] equals input[0].
  for (size_t i = 0; i < pos; ++i) ASSERT_EQ(output[i], i < 7 ? 0.0f : input[i - 7]) << i;

  // Host counts beyond the plug-in's channels are cut to them, a negative count is none, and the
  // connected side chain comes after the host's inputs.
  struct Counts {
    int inputs, outputs;
    bool main, side, out;  // connected afterwards
  } table[] = {{3, 4, true, true, true}, {-1, -1, true, false, false}, {0, 0, true, false, false},
               {1, 9, true, true, true}, {0, 1, true, false, true}};
  for (const Counts& c : table) {
    host.process->SetHostFormat(c.inputs, c.outputs);
    // The side chain is turned on before each row and off after it, so every row starts from the
    // same state.
    host.instance->SetSideChain(true);
    // All four pointers share the same buffers, so any count up to four reads and writes inside
    // them.
    float* in[4] = {input.data(), input.data(), input.data(), input.data()};
    float* out[4] = {output.data(), output.data(), output.data(), output.data()};
    host.process->RenderBlock(in, out, 64);
    EXPECT_EQ(host.plug->IsInputConnected(0), c.main) << c.inputs << " in";
    EXPECT_EQ(host.plug->IsInputConnected(1), c.side) << c.inputs << " in";
    EXPECT_EQ(host.plug->IsOutputConnected(0), c.out) << c.outputs << " out";
    host.instance->SetSideChain(false);
  }
}

TEST(Rendering, AudioThreadRunsBesideHostAutomationStateAndEditorEdits) {
  FixturePlug::Settings settings;
  settings.withEditor = true;
  FixtureHost host(settings);
  // Both flags are atomics because the audio thread and the test's thread share them.
  std::atomic<bool> stop{false}, nonFinite{false};
  std::thread audio([&] {
    std::vector<float> in(32, 0.25f), sc(32, 0.5f), out(32);
    float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    while (!stop.load()) {
      host.instance->Render(ip, sc.data(), op, 32);
      for (float v : out)
        if (!std::isfinite(v)) nonFinite = true;
    }
  });
  std::thread editor([&] {
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      // Each GUI write sits inside a gesture. Values cycle 0.0, 0.1, … 1.0 through i % 11.
      host.plug->BeginHostParamEdit(FixturePlug::kCount);
      host.plug->SetParameterFromGUI(FixturePlug::kCount, (i % 11) / 10.0);
      host.plug->EndHostParamEdit(FixturePlug::kCount);
    }
  });
  // Host control numbers are the parameter index plus 2 here.
  const int gainControl = FixturePlug::kGain + 2;
  std::vector<unsigned char> chunk;
  bool saved = true;
  int32_t loaded = 0;
  for (int i = 0; i < 300 && saved && loaded == 0; ++i) {
    host.instance->SetControl(gainControl,
                              static_cast<int32_t>(static_cast<int64_t>(i) * 7919 * 1000 % 2000000000));
    host.instance->SetSideChain(i % 2 == 0);
    host.instance->SetBypass(i % 5 == 0);
    // Every tenth pass saves a chunk and loads it back while audio renders.
    if (i % 10 == 0) {
      saved = host.instance->SaveChunk(&chunk);
      if (saved) loaded = host.instance->LoadChunk(chunk);
    }
  }
  // The threads end before any check can leave the test.
  editor.join();
  // stop is set only after the editor thread ends, so audio rendering overlaps all of the host's
  // and editor's changes.
  stop = true;
  audio.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(loaded, 0);
  EXPECT_FALSE(nonFinite.load());
  // Expects at least one recorded change per host pass of the 300.
  EXPECT_GE(host.plug->paramChanges.load(), 300);
}

}  // namespace
