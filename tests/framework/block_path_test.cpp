#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "fakes/TestPlug.h"
#include "framework/ChannelBuffers.h"
#include "support/AllocationCounter.h"

namespace {

// Host-side float buffers for one block: two inputs (main and side chain) and one output, the
// output pre-filled with a sentinel so unwritten samples show.
struct HostBlock {
  std::vector<float> in0, in1, out0;
  float* in[2];
  float* out[1];
  explicit HostBlock(int n) : in0(n), in1(n), out0(n, -777.0f) {
    in[0] = in0.data();
    in[1] = in1.data();
    out[0] = out0.data();
  }
};

// Runs `pattern` (one entry per block: frame count, bypassed or not) over a ramp input
// starting at 1 and returns the concatenated output.
struct Segment {
  int frames;
  bool bypassed;
};
std::vector<float> RunRamp(TestPlug& plug, const std::vector<Segment>& pattern,
                           std::vector<float>* inputOut) {
  std::vector<float> out;
  float next = 1.0f;
  for (const Segment& s : pattern) {
    HostBlock b(s.frames);
    for (int i = 0; i < s.frames; ++i) {
      b.in0[i] = next;
      b.in1[i] = -next;
      inputOut->push_back(next);
      next += 1.0f;
    }
    if (s.bypassed) {
      plug.ProcessHostBlockBypassed(b.in, b.out, s.frames);
    } else {
      plug.ProcessHostBlock(b.in, b.out, s.frames);
    }
    out.insert(out.end(), b.out0.begin(), b.out0.end());
  }
  return out;
}

// A processing stand-in with latency L: output = input delayed by L, like the real chain.
void AddLatentProcessing(TestPlug& plug, int latency) {
  auto ring = std::make_shared<std::vector<double>>(static_cast<size_t>(latency), 0.0);
  auto pos = std::make_shared<size_t>(0);
  plug.onProcess = [ring, pos, latency](double** in, double** out, int n) {
    for (int i = 0; i < n; ++i) {
      const double x = in[0][i];
      if (latency == 0) {
        out[0][i] = x;
        continue;
      }
      out[0][i] = (*ring)[*pos];
      (*ring)[*pos] = x;
      *pos = (*pos + 1) % ring->size();
    }
  };
}

// Normal blocks keep the bypass ring filled, so a switch to bypass continues the input delayed by
// exactly L without a gap; the oracle is the ramp itself (output[n] = input[n - L]).
TEST(BlockPath, BypassContinuesTheDelayedInputWithoutAGap) {
  struct Case {
    int latency;
    std::vector<Segment> pattern;
  };
  // (Coming back from bypass is the plug-in's own business: its processing delay was not fed.)
  const Case cases[] = {
      {0, {{64, false}, {64, true}}},
      {5, {{64, false}, {64, true}, {64, true}}},
      {100, {{64, false}, {64, false}, {37, true}, {200, true}}},  // L longer than a block
      {1, {{1, false}, {1, true}, {1, true}, {3, true}}},
      {7, {{13, true}, {13, true}}},  // bypassed from the start: the ring starts from silence
  };
  for (const Case& c : cases) {
    TestPlug plug(1, "2-1", 1, c.latency);
    AddLatentProcessing(plug, c.latency);
    std::vector<float> input;
    const std::vector<float> out = RunRamp(plug, c.pattern, &input);
    for (size_t n = 0; n < out.size(); ++n) {
      const float expected = n >= static_cast<size_t>(c.latency) ? input[n - c.latency] : 0.0f;
      ASSERT_EQ(out[n], expected) << "latency " << c.latency << " sample " << n;
    }
  }
}

// SetLatency(0) empties the ring: bypassed blocks then copy input 0 straight through.
TEST(BlockPath, BypassAfterLatencyDropsToZeroCopiesStraightThrough) {
  TestPlug plug(1, "2-1", 1, 32);
  std::vector<float> input;
  RunRamp(plug, {{100, false}}, &input);
  plug.SetLatency(0);
  EXPECT_TRUE(plug.GetDelayLine()->IsEmpty());
  input.clear();
  const std::vector<float> out = RunRamp(plug, {{50, true}}, &input);
  for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], input[n]) << n;
  // And back to a latency: the ring restarts from silence.
  plug.SetLatency(3);
  input.clear();
  const std::vector<float> again = RunRamp(plug, {{10, true}}, &input);
  EXPECT_EQ(again[2], 0.0f);
  EXPECT_EQ(again[3], input[0]);
}

TEST(BlockPath, ProcessWhileBypassedRunsTheProcessing) {
  for (int latency : {0, 16}) {
    TestPlug plug(1, "2-1", 1, latency);
    plug.SetProcessWhileBypassed(true);
    plug.onProcess = [](double**, double** out, int n) {
      for (int i = 0; i < n; ++i) out[0][i] = 0.5;
    };
    std::vector<float> input;
    const std::vector<float> out = RunRamp(plug, {{40, true}}, &input);
    EXPECT_EQ(plug.processBlockCalls, 1) << latency;
    EXPECT_TRUE(plug.IsHostBypassed());
    for (float v : out) ASSERT_EQ(v, 0.5f);
  }
}

// A host block longer than the scratch buffers is run in pieces, with the right samples in each.
TEST(BlockPath, HostBlockLargerThanTheBlockSizeRunsInPieces) {
  for (int latency : {0, 9}) {
    TestPlug plug(1, "2-1", 1, latency);
    plug.SetBlockSize(16);
    std::vector<int> pieces;
    plug.onProcess = [&pieces](double** in, double** out, int n) {
      pieces.push_back(n);
      for (int i = 0; i < n; ++i) out[0][i] = in[0][i] * 2.0 + in[1][i];
    };
    std::vector<float> input;
    const std::vector<float> out = RunRamp(plug, {{50, false}}, &input);
    EXPECT_EQ(pieces, (std::vector<int>{16, 16, 16, 2}));
    for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], input[n]) << n;  // 2x - x

    // Bypassed, the pieces go through the delay line (or the copy) just as seamlessly.
    std::vector<float> bypassInput;
    const std::vector<float> bypassed = RunRamp(plug, {{37, true}}, &bypassInput);
    for (size_t n = static_cast<size_t>(latency); n < bypassed.size(); ++n) {
      ASSERT_EQ(bypassed[n], bypassInput[n - latency]) << n;
    }
  }
}

// The k-th connected record takes the k-th host buffer; a disconnected input reads zeros, also
// after it had carried audio.
TEST(BlockPath, ConnectedRecordsTakeHostBuffersAndDisconnectedOnesReadZeros) {
  TestPlug plug(1, "2-1");
  std::vector<double> seen0, seen1;
  plug.onProcess = [&](double** in, double** out, int n) {
    seen0.assign(in[0], in[0] + n);
    seen1.assign(in[1], in[1] + n);
    for (int i = 0; i < n; ++i) out[0][i] = in[1][i];
  };
  HostBlock b(32);
  for (int i = 0; i < 32; ++i) {
    b.in0[i] = 1.0f + i;
    b.in1[i] = 100.0f + i;
  }
  plug.ProcessHostBlock(b.in, b.out, 32);
  EXPECT_EQ(seen1[5], 105.0);  // the side chain carried audio

  plug.ConnectChannels(1, 1);  // side chain gone
  EXPECT_FALSE(plug.IsInputConnected(1));
  float* onlyMain[1] = {b.in0.data()};
  plug.ProcessHostBlock(onlyMain, b.out, 32);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(seen0[i], 1.0 + i);
    ASSERT_EQ(seen1[i], 0.0) << i;
    ASSERT_EQ(b.out0[i], 0.0f);
  }

  // With input 0 disconnected, the first host buffer goes to input 1, the first connected one.
  plug.ConnectInputChannels(0, 1, false);
  plug.ConnectInputChannels(1, 1, true);
  float* sideOnly[1] = {b.in1.data()};
  plug.ProcessHostBlock(sideOnly, b.out, 32);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(seen0[i], 0.0) << i;
    ASSERT_EQ(seen1[i], 100.0 + i);
  }
}

TEST(BlockPath, BlockSizeChangesRepointDataSlots) {
  TestPlug plug(1, "2-1");
  plug.ConnectChannels(1, 1);
  std::vector<double> seen1;
  plug.onProcess = [&](double** in, double** out, int n) {
    seen1.assign(in[1], in[1] + n);
    for (int i = 0; i < n; ++i) out[0][i] = 0;
  };
  plug.SetBlockSize(4096);  // the scratch moves; the disconnected record must follow it
  HostBlock b(4096);
  float* onlyMain[1] = {b.in0.data()};
  plug.ProcessHostBlock(onlyMain, b.out, 4096);
  ASSERT_EQ(seen1.size(), 4096u);
  for (double v : seen1) ASSERT_EQ(v, 0.0);

  // The same size again keeps the scratch contents.
  plug.ConnectChannels(2, 1);
  for (int i = 0; i < 4096; ++i) b.in1[i] = 3.0f;
  plug.ProcessHostBlock(b.in, b.out, 4096);
  plug.SetBlockSize(4096);
  plug.onProcess = [&](double** in, double**, int n) { seen1.assign(in[1], in[1] + n); };
  plug.RunBlock(4096);
  EXPECT_EQ(seen1[100], 3.0);
}

TEST(BlockPath, DefaultProcessingCopiesAndZeroes) {
  TestPlug plug(1, "1-2");
  HostBlock b(8);
  std::vector<float> out1(8, -5.0f);
  float* in[1] = {b.in0.data()};
  float* out[2] = {b.out0.data(), out1.data()};
  for (int i = 0; i < 8; ++i) b.in0[i] = 0.25f * i;
  plug.ProcessHostBlock(in, out, 8);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(b.out0[i], 0.25f * i);
    ASSERT_EQ(out1[i], 0.0f);
  }
  out1.assign(8, -5.0f);
  plug.ProcessHostBlockBypassed(in, out, 8);  // the copy path zeroes the extra output too
  for (int i = 0; i < 8; ++i) ASSERT_EQ(out1[i], 0.0f);
}

// Doubles that are normal as doubles but below the smallest normal float reach the host as 0, never
// as denormal floats; values at or above it pass unchanged, signs included.
TEST(BlockPath, OutputBelowTheSmallestFloatIsWrittenAsZero) {
  TestPlug plug(1, "2-1");
  const double values[] = {1e-39, -1.16e-38, 1e-300, 0.5 * FLT_MIN, FLT_MIN, -FLT_MIN, 0.25, -1.0};
  const int n = static_cast<int>(sizeof values / sizeof values[0]);
  plug.onProcess = [&](double**, double** out, int frames) {
    for (int i = 0; i < frames; ++i) out[0][i] = values[i];
  };
  HostBlock b(n);
  plug.ProcessHostBlock(b.in, b.out, n);
  for (int i = 0; i < n; ++i) {
    const float got = b.out0[i];
    EXPECT_FALSE(std::fpclassify(got) == FP_SUBNORMAL) << "value " << values[i];
    EXPECT_EQ(got, std::fabs(values[i]) < FLT_MIN ? 0.0f : static_cast<float>(values[i])) << "value " << values[i];
  }
}

// Nothing on the block path allocates, a latency change from the audio thread included.
TEST(BlockPath, BlocksAndLatencyChangesDoNotAllocate) {
  TestPlug plug(1, "2-1", 1, 10);
  plug.SetBlockSize(256);
  HostBlock b(1000);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (int i = 0; i < 1000; ++i) b.in0[i] = noise(rng);
  vorn::test::ScopedAllocationCounter guard;
  plug.ProcessHostBlock(b.in, b.out, 1000);
  plug.SetLatency(32768);
  plug.ProcessHostBlockBypassed(b.in, b.out, 1000);
  plug.SetLatency(0);
  plug.ProcessHostBlockBypassed(b.in, b.out, 1000);
  plug.SetLatency(500);
  plug.ProcessHostBlock(b.in, b.out, 100);
  EXPECT_EQ(guard.Count(), 0u);
}

TEST(BlockPath, DelayLineLengthIsBoundedByTheReservedRing) {
  TestPlug plug(1, "2-1", 1, 0);
  plug.SetLatency(40000);
  EXPECT_EQ(plug.GetLatency(), 40000);
  EXPECT_EQ(plug.GetDelayLine()->GetLength(), ILatencyDelayLine::kMaxLengthInSamples);
  plug.SetLatency(-5);
  EXPECT_TRUE(plug.GetDelayLine()->IsEmpty());
}

// Ring layout: channel k, position p at index p + k * length; only min(inputs, outputs) rows move.
TEST(LatencyDelayLine, RingLayoutAndInPlaceUse) {
  ILatencyDelayLine line(2, 2, 4);
  std::vector<double> a = {1, 2, 3}, c = {10, 20, 30};
  double* in[2] = {a.data(), c.data()};
  line.Process(in, nullptr, 3);
  EXPECT_EQ(line.GetWritePosition(), 3);
  EXPECT_EQ(line.Ring(), (std::vector<double>{1, 2, 3, 0, 10, 20, 30, 0}));
  // In place: out aliases in.
  std::vector<double> x = {4, 5, 6, 7, 8}, y = {40, 50, 60, 70, 80};
  double* io[2] = {x.data(), y.data()};
  line.Process(io, io, 5);
  EXPECT_EQ(x, (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(y, (std::vector<double>{0, 10, 20, 30, 40}));

  ILatencyDelayLine narrow(2, 1, 2);  // "2-1": only channel 0 is delayed
  std::vector<double> s = {1, 2, 3}, t = {9, 9, 9}, o = {-1, -1, -1};
  double* nin[2] = {s.data(), t.data()};
  double* nout[1] = {o.data()};
  narrow.Process(nin, nout, 3);
  EXPECT_EQ(o, (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(narrow.Ring()[2], 0.0);
  EXPECT_EQ(narrow.Ring()[3], 0.0);
}

TEST(ChannelBuffers, TableCopyZero) {
  ChannelBufferTable table(8, 2);
  double** bufs = table.Data();
  ASSERT_NE(bufs, nullptr);
  EXPECT_EQ(bufs[1][7], 0.0);  // zeroed at construction
  bufs[0][0] = 9.0;
  ChannelBufferTable moved = std::move(table);
  EXPECT_EQ(moved.Data(), bufs);  // the table's pointers survive a move
  EXPECT_EQ(moved.Channels(), 2);
  EXPECT_EQ(moved.Frames(), 8);
  ZeroChannelBuffers(bufs, 8, 2);
  EXPECT_EQ(bufs[0][0], 0.0);
  std::vector<double> a(4, 1.5), b(4, -2.0);
  double* src[2] = {a.data(), b.data()};
  CopyChannelBuffers(src, bufs, 4, 2, 3);
  EXPECT_EQ(bufs[0][2], 0.0);
  EXPECT_EQ(bufs[0][3], 1.5);
  EXPECT_EQ(bufs[1][6], -2.0);
  EXPECT_EQ(bufs[1][7], 0.0);
  double* partial[2] = {nullptr, b.data()};
  ZeroChannelBuffers(bufs, 8, 2);
  CopyChannelBuffers(partial, bufs, 4, 2, 0);  // a null source channel is skipped
  EXPECT_EQ(bufs[0][0], 0.0);
  EXPECT_EQ(bufs[1][0], -2.0);
  CopyBuffer(a.data(), bufs[0], 2, 6);
  EXPECT_EQ(bufs[0][7], 1.5);
  EXPECT_EQ(ChannelBufferTable(8, 0).Data(), nullptr);
  EXPECT_EQ(ChannelBufferTable(-1, -2).Channels(), 0);
}

}  // namespace
