#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/dynamics/PartitionedConvolver.h"
#include "support/AllocationCounter.h"

namespace {

using vorn::dsp::CImpulseResponse;
using vorn::dsp::CPartitionedConvolver;

std::vector<double> RandomSignal(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = dist(rng);
  return v;
}

// Plain linear convolution, the reference for everything below.
std::vector<double> DirectConvolution(const std::vector<double>& x, const std::vector<double>& h) {
  std::vector<double> y(x.size() + h.size() - 1, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < h.size(); ++j) y[i + j] += x[i] * h[j];
  return y;
}

void LoadImpulse(CImpulseResponse& ir, const std::vector<double>& h0, const std::vector<double>& h1) {
  ir.SetNumChannels(2);
  ir.SetLength(static_cast<int>(h0.size()));
  std::copy(h0.begin(), h0.end(), ir.Channel(0));
  std::copy(h1.begin(), h1.end(), ir.Channel(1));
}

// Streams two channels through the convolver in blocks whose sizes cycle through `blocks`, collecting
// every output sample as soon as Avail hands it out, until `wanted` samples per channel came out.
std::vector<std::vector<double>> Stream(CPartitionedConvolver& conv, const std::vector<double>& x0,
                                        const std::vector<double>& x1, const std::vector<int>& blocks,
                                        std::size_t wanted) {
  std::vector<std::vector<double>> out(2);
  std::size_t pos = 0;
  std::vector<double> zeros(4096, 0.0), b0, b1;
  for (std::size_t call = 0; out[0].size() < wanted; ++call) {
    EXPECT_LT(call, 100000u) << "the convolver stopped producing output";
    if (call >= 100000u) break;
    const int n = blocks[call % blocks.size()];
    b0.assign(static_cast<std::size_t>(n), 0.0);
    b1.assign(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < n && pos + k < x0.size(); ++k) {
      b0[k] = x0[pos + k];
      b1[k] = x1[pos + k];
    }
    pos += static_cast<std::size_t>(n);
    const double* in[2] = {b0.data(), b1.data()};
    EXPECT_TRUE(conv.Add(in, n, 2)) << "block of " << n << " refused";
    const int got = conv.Avail(n);
    if (got > 0) {
      double** o = conv.GetOutputs();
      EXPECT_NE(o[0], nullptr);
      EXPECT_NE(o[1], nullptr);
      if (!o[0] || !o[1]) break;
      out[0].insert(out[0].end(), o[0], o[0] + got);
      out[1].insert(out[1].end(), o[1], o[1] + got);
      conv.Advance(got);
    }
  }
  return out;
}

struct StreamCase {
  int impulseLength;
  int blockSizeHint;  // also the largest block the caller adds
  std::vector<int> blocks;
};

TEST(PartitionedConvolver, StreamingEqualsDirectConvolution) {
  const StreamCase cases[] = {
      {256, 1024, {256}},                     // the dynamics processor's layout: one engine, F = 512
      {1000, 100, {1, 17, 64, 33, 100}},      // first FFT 64, three partitions of growing size
      {3000, 4097, {4096, 4000, 1, 2049}},    // small partitions, big blocks that do not divide them
      {700, 8192, {1, 1000, 4096, 3}},        // one engine with a single long segment
      {5000, 512, {511, 7, 256, 300, 2}},     // several partitions, blocks off the partition grid
      {1, 300, {5, 64, 299}},                 // single-tap impulse
  };
  std::mt19937 rng(20261214);
  for (const auto& c : cases) {
    SCOPED_TRACE("impulse " + std::to_string(c.impulseLength) + " hint " + std::to_string(c.blockSizeHint));
    const auto h0 = RandomSignal(rng, c.impulseLength);
    const auto h1 = RandomSignal(rng, c.impulseLength);
    const auto x0 = RandomSignal(rng, 9000);
    const auto x1 = RandomSignal(rng, 9000);
    CImpulseResponse ir;
    LoadImpulse(ir, h0, h1);
    CPartitionedConvolver conv;
    ASSERT_TRUE(conv.SetImpulse(&ir, {0, c.blockSizeHint, 0, 0, 1}));
    const auto y0 = DirectConvolution(x0, h0);
    const auto y1 = DirectConvolution(x1, h1);
    const auto out = Stream(conv, x0, x1, c.blocks, y0.size());
    ASSERT_GE(out[0].size(), y0.size());
    const double tol = 1e-12 * std::sqrt(static_cast<double>(c.impulseLength)) * 10;
    double worst = 0.0;
    for (std::size_t i = 0; i < y0.size(); ++i) {
      worst = std::max(worst, std::fabs(out[0][i] - y0[i]));
      worst = std::max(worst, std::fabs(out[1][i] - y1[i]));
    }
    EXPECT_LT(worst, tol);
    // Past the end of the convolution only silence (and the rounding left in the last tail) comes out.
    for (std::size_t i = y0.size(); i < out[0].size(); ++i) ASSERT_NEAR(out[0][i], 0.0, tol) << i;
  }
}

// Layouts besides two impulse channels for two input channels: one input channel uses impulse
// channel 0; a one-channel impulse serves both input channels.
TEST(PartitionedConvolver, OtherChannelLayouts) {
  struct Layout {
    int impulseChannels, inputChannels;
  };
  std::mt19937 rng(17);
  for (const Layout l : {Layout{2, 1}, Layout{1, 2}, Layout{1, 1}}) {
    SCOPED_TRACE(std::to_string(l.impulseChannels) + " impulse / " + std::to_string(l.inputChannels) + " input");
    const auto h0 = RandomSignal(rng, 700), h1 = RandomSignal(rng, 700);
    CImpulseResponse ir;
    if (l.impulseChannels == 2) {
      LoadImpulse(ir, h0, h1);
    } else {
      ir.SetLength(700);
      std::copy(h0.begin(), h0.end(), ir.Channel(0));
    }
    CPartitionedConvolver conv;
    ASSERT_TRUE(conv.SetImpulse(&ir, {0, 300, 0, 0, 1}));
    const auto x0 = RandomSignal(rng, 3000), x1 = RandomSignal(rng, 3000);
    const auto y0 = DirectConvolution(x0, h0), y1 = DirectConvolution(x1, h0);
    std::vector<double> out[2];
    std::vector<double> pad(300, 0.0);
    for (std::size_t pos = 0; out[0].size() < y0.size(); pos += 300) {
      const double* in[2] = {pos < x0.size() ? x0.data() + pos : pad.data(), pos < x1.size() ? x1.data() + pos : pad.data()};
      ASSERT_TRUE(conv.Add(in, 300, l.inputChannels));
      const int got = conv.Avail(300);
      double** o = conv.GetOutputs();
      for (int c = 0; c < 2; ++c) {
        if (c < l.inputChannels && got > 0) {
          ASSERT_NE(o[c], nullptr);
          out[c].insert(out[c].end(), o[c], o[c] + got);
        } else {
          EXPECT_EQ(o[c], nullptr);
        }
      }
      conv.Advance(got);
    }
    for (std::size_t i = 0; i < y0.size(); ++i) {
      ASSERT_NEAR(out[0][i], y0[i], 1e-11) << i;
      if (l.inputChannels == 2) {
        ASSERT_NEAR(out[1][i], y1[i], 1e-11) << i;
      }
    }
  }
}

// The dynamics processor's use: a frame of N samples is added, its N outputs are taken at once, and
// the impulse changes every frame. Each output frame is the frame convolved with its own impulse, plus
// the tail of the previous frame convolved with the previous impulse.
TEST(PartitionedConvolver, ImpulseChangedEveryFrame) {
  const int n = 256, frames = 6;
  std::mt19937 rng(7);
  CImpulseResponse ir;
  LoadImpulse(ir, RandomSignal(rng, n), RandomSignal(rng, n));
  CPartitionedConvolver conv;
  ASSERT_TRUE(conv.SetImpulse(&ir, {0, 4 * n, 0, 0, 1}));
  EXPECT_EQ(conv.GetLatency(), n);
  conv.Reset();
  std::vector<double> prevTail[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (int f = 0; f < frames; ++f) {
    std::vector<double> h[2] = {RandomSignal(rng, n), RandomSignal(rng, n)};
    std::vector<double> x[2] = {RandomSignal(rng, n), RandomSignal(rng, n)};
    if (f == 3) x[1].assign(n, 0.0);  // a silent block on one channel: only the old tail comes out
    LoadImpulse(ir, h[0], h[1]);
    ASSERT_TRUE(conv.UpdateImpulse(&ir, {0, 4 * n, 0, 0, 1}));
    const double* in[2] = {x[0].data(), x[1].data()};
    ASSERT_TRUE(conv.Add(in, n, 2));
    ASSERT_EQ(conv.Avail(n), n);
    double** out = conv.GetOutputs();
    for (int c = 0; c < 2; ++c) {
      const auto y = DirectConvolution(x[c], h[c]);
      for (int i = 0; i < n; ++i) ASSERT_NEAR(out[c][i], y[i] + prevTail[c][i], 1e-12) << f << " " << c << " " << i;
      prevTail[c].assign(n, 0.0);
      std::copy(y.begin() + n, y.end(), prevTail[c].begin());
    }
    if (f == 3) {
      // The tail of frame 2 drained; a silent block itself adds exact zeros.
      for (int i = 0; i < n; ++i) ASSERT_EQ(prevTail[1][i], 0.0);
    }
    conv.Advance(n);
  }
}

TEST(PartitionedConvolver, PartitionRuleTable) {
  struct Row {
    int maxFft, hint, length, allowedLatency;
    std::vector<std::pair<int, int>> engines;  // (FFT size, partition start)
  };
  const Row rows[] = {
      {0, 100, 1000, 1, {{64, 0}, {128, 64}, {512, 256}}},
      {0, 128, 1000, 1, {{64, 0}, {128, 64}, {512, 256}}},
      {0, 256, 100, 1, {{128, 0}}},
      {0, 100, 1000, 100, {{128, 0}, {256, 128}}},  // the first FFT must hold twice the allowed latency
      {64, 100, 1000, 1, {{64, 0}, {128, 64}}},  // the largest FFT ends the growth
      {0, 100, 40, 1, {{64, 0}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("hint " + std::to_string(r.hint) + " length " + std::to_string(r.length));
    CImpulseResponse ir;
    ir.SetNumChannels(2);
    ir.SetLength(r.length);
    CPartitionedConvolver conv;
    ASSERT_TRUE(conv.SetImpulse(&ir, {r.maxFft, r.hint, 0, 0, r.allowedLatency}));
    const int latency = conv.GetLatency();
    ASSERT_EQ(conv.EngineCount(), static_cast<int>(r.engines.size()));
    for (std::size_t i = 0; i < r.engines.size(); ++i) {
      EXPECT_EQ(conv.Engine(static_cast<int>(i)).FftSize(), r.engines[i].first) << i;
      EXPECT_EQ(conv.Engine(static_cast<int>(i)).PartitionStart(), r.engines[i].second) << i;
    }
    EXPECT_EQ(latency, r.engines[0].first / 2);
    EXPECT_EQ(conv.GetLatency(), latency);
  }
  for (int n = 256; n <= 16384; n *= 2) {
    CImpulseResponse ir;
    ir.SetNumChannels(2);
    ir.SetLength(n);
    CPartitionedConvolver conv;
    ASSERT_TRUE(conv.SetImpulse(&ir, {0, 4 * n, 0, 0, 1}));
    EXPECT_EQ(conv.GetLatency(), n);
    ASSERT_EQ(conv.EngineCount(), 1);
    EXPECT_EQ(conv.Engine(0).FftSize(), 2 * n);
    EXPECT_EQ(conv.Engine(0).SegmentCount(), 1);
  }
  CPartitionedConvolver empty;
  EXPECT_EQ(empty.GetLatency(), 0);
}

TEST(PartitionedConvolver, QueueEdges) {
  const int n = 64;
  CImpulseResponse ir;
  ir.SetNumChannels(2);
  ir.SetLength(n);
  ir.Channel(0)[n / 2] = 1.0;  // a delay of n/2
  ir.Channel(1)[0] = -1.0;     // an inversion
  CPartitionedConvolver conv;
  ASSERT_TRUE(conv.SetImpulse(&ir, {0, 4 * n, 0, 0, 1}));

  std::mt19937 rng(3);
  const auto x = RandomSignal(rng, n);
  // Fewer than a block's worth of samples: nothing comes out yet.
  const double* first[2] = {x.data(), x.data()};
  ASSERT_TRUE(conv.Add(first, n - 1, 2));
  EXPECT_EQ(conv.Avail(n), 0);
  EXPECT_EQ(conv.GetOutputs()[0], nullptr);
  const double* last[2] = {x.data() + n - 1, x.data() + n - 1};
  ASSERT_TRUE(conv.Add(last, 1, 2));
  ASSERT_EQ(conv.Avail(n), n);
  double** out = conv.GetOutputs();
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(out[0][i], i >= n / 2 ? x[i - n / 2] : 0.0, 1e-14) << i;
    EXPECT_NEAR(out[1][i], -x[i], 1e-14) << i;
  }
  // Advancing past the end clamps: nothing waits afterwards, and the stream carries on in order.
  conv.Advance(10 * n);
  EXPECT_EQ(conv.GetOutputs()[0], nullptr);
  const std::vector<double> silence(n, 0.0);
  const double* quiet[2] = {silence.data(), silence.data()};
  ASSERT_TRUE(conv.Add(quiet, n, 2));
  ASSERT_EQ(conv.Avail(n), n);
  out = conv.GetOutputs();
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(out[0][i], i < n / 2 ? x[i + n / 2] : 0.0, 1e-14) << i;  // the tail drains
    EXPECT_NEAR(out[1][i], 0.0, 1e-14) << i;
  }
  conv.Advance(n);
  // Silence in, silence out: exact zeros.
  ASSERT_TRUE(conv.Add(quiet, n, 2));
  ASSERT_EQ(conv.Avail(n), n);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) EXPECT_EQ(conv.GetOutputs()[c][i], 0.0);
}

// A block that does not fit the queues is refused for both channels at once: the channels stay in
// step and the stream stays the convolution of the accepted blocks.
TEST(PartitionedConvolver, RefusedBlockKeepsChannelsInStep) {
  const int n = 128;
  std::mt19937 rng(11);
  const auto h = RandomSignal(rng, n);
  CImpulseResponse ir;
  LoadImpulse(ir, h, h);
  CPartitionedConvolver conv;
  ASSERT_TRUE(conv.SetImpulse(&ir, {0, 4 * n, 0, 0, 1}));

  const auto big = RandomSignal(rng, 64 * n);
  const double* bigIn[2] = {big.data(), big.data()};
  EXPECT_FALSE(conv.Add(bigIn, static_cast<int>(big.size()), 2));

  std::vector<double> accepted;
  std::vector<double> out[2];
  for (int f = 0; f < 8; ++f) {
    const auto x = RandomSignal(rng, n);
    const double* in[2] = {x.data(), x.data()};
    ASSERT_TRUE(conv.Add(in, n, 2));
    accepted.insert(accepted.end(), x.begin(), x.end());
    if (f == 4) {
      // Queue more than fits while nothing is taken out: refused as a whole.
      EXPECT_FALSE(conv.Add(bigIn, 6 * n, 2));
    }
    const int got = conv.Avail(n);
    double** o = conv.GetOutputs();
    for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), o[c], o[c] + got);
    conv.Advance(got);
  }
  ASSERT_EQ(out[0].size(), accepted.size());
  ASSERT_EQ(out[1].size(), accepted.size());
  const auto y = DirectConvolution(accepted, h);
  for (std::size_t i = 0; i < out[0].size(); ++i) {
    ASSERT_NEAR(out[0][i], y[i], 1e-11) << i;
    ASSERT_NEAR(out[1][i], y[i], 1e-11) << i;
  }
}

TEST(PartitionedConvolver, NoAllocationAfterSetImpulse) {
  const int n = 512;
  std::mt19937 rng(5);
  CImpulseResponse ir;
  LoadImpulse(ir, RandomSignal(rng, n), RandomSignal(rng, n));
  CPartitionedConvolver conv;
  ASSERT_TRUE(conv.SetImpulse(&ir, {0, 4 * n, 0, 0, 1}));
  conv.Reset();
  const auto x = RandomSignal(rng, n);
  const double* in[2] = {x.data(), x.data()};
  vorn::test::ScopedAllocationCounter guard;
  for (int f = 0; f < 4; ++f) {
    ASSERT_TRUE(conv.UpdateImpulse(&ir, {0, 4 * n, 0, 0, 1}));
    conv.Add(in, n, 2);
    const int got = conv.Avail(n);
    conv.GetOutputs();
    conv.Advance(got);
  }
  EXPECT_EQ(guard.Count(), 0u);
}

TEST(PartitionedConvolver, ImpulseResponseChannels) {
  CImpulseResponse ir;
  EXPECT_EQ(ir.GetNumChannels(), 1);
  EXPECT_EQ(ir.SetLength(4), 4);
  ir.Channel(0)[1] = 0.5;
  EXPECT_EQ(ir.SetNumChannels(5), 2);  // clamped
  EXPECT_EQ(ir.GetLength(1), 4);
  EXPECT_EQ(ir.Channel(1)[1], 0.5);    // a new channel starts as a copy of channel 0
  EXPECT_EQ(ir.SetNumChannels(0), 1);
  EXPECT_EQ(ir.Channel(1), nullptr);
  EXPECT_EQ(ir.SetLength(-3), 0);
}

}  // namespace

// Refusals are visible and leave the convolver as it was: an impulse that needs other partitions (or
// another channel count) than the engines were built for keeps the old impulse sounding.
TEST(PartitionedConvolver, RefusedImpulseKeepsTheOldOne) {
  const int n = 64;
  CImpulseResponse ir;
  ir.SetNumChannels(2);
  ir.SetLength(n);
  ir.Channel(0)[0] = ir.Channel(1)[0] = 1.0;  // identity
  CPartitionedConvolver conv;
  EXPECT_FALSE(conv.SetImpulse(nullptr, {0, 4 * n, 0, 0, 1}));
  EXPECT_EQ(conv.EngineCount(), 0);
  EXPECT_FALSE(conv.UpdateImpulse(&ir, {0, 4 * n, 0, 0, 1}));  // no engines yet
  ASSERT_TRUE(conv.SetImpulse(&ir, {0, 4 * n, 0, 0, 1}));

  CImpulseResponse longer;
  longer.SetNumChannels(2);
  longer.SetLength(8 * n);
  longer.Channel(0)[0] = longer.Channel(1)[0] = -1.0;
  CImpulseResponse mono;
  mono.SetNumChannels(1);
  mono.SetLength(n);
  mono.Channel(0)[0] = -1.0;
  EXPECT_FALSE(conv.UpdateImpulse(&longer, {0, 4 * n, 0, 0, 1}));
  EXPECT_FALSE(conv.UpdateImpulse(&mono, {0, 4 * n, 0, 0, 1}));
  EXPECT_FALSE(conv.UpdateImpulse(nullptr, {0, 4 * n, 0, 0, 1}));

  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = 0.5 + i;
  const double* in[2] = {x.data(), x.data()};
  ASSERT_TRUE(conv.Add(in, n, 2));
  ASSERT_EQ(conv.Avail(n), n);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) ASSERT_NEAR(conv.GetOutputs()[c][i], x[i], 1e-12) << c << " " << i;
}
