#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "support/AllocationCounter.h"
#include "tests/dsp/ResamplerTestSupport.h"
#include "dsp/resampling/Oversampler.h"

namespace {

using namespace vorn::dsp;
using vorn::test::Db;
using vorn::test::kPi;

// Per-channel test signal: a 1 kHz sine plus 24 random sines up to bandTop (a band-limited noise
// whose exact value at any time is known).
struct TestSignal {
  std::vector<double> freq, amp, phase;
  double At(double t) const {
    double v = 0.0;
    for (size_t i = 0; i < freq.size(); ++i) v += amp[i] * std::sin(2 * kPi * freq[i] * t + phase[i]);
    return v;
  }
};

TestSignal MakeSignal(double rate, double bandTop, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  TestSignal s;
  s.freq.push_back(1000.0 / rate);
  s.amp.push_back(0.5);
  s.phase.push_back(0.1 * seed);
  for (int i = 0; i < 24; ++i) {
    s.freq.push_back((20.0 + u(rng) * (bandTop - 20.0)) / rate);
    s.amp.push_back(0.02);
    s.phase.push_back(2 * kPi * u(rng));
  }
  return s;
}

// Runs blocks of host-rate frames up, copies the high-rate signal into the down inputs (the caller's
// processing at the high rate), and down again. Returns the output of every channel.
struct RunResult {
  std::vector<std::vector<double>> out;
  std::vector<int> upCounts, downCounts;
};
RunResult RunBlocks(COversampler& os, const std::vector<std::vector<double>>& in, int frames, int upChannels,
                    int downChannels) {
  RunResult r;
  r.out.assign(downChannels, {});
  const int total = static_cast<int>(in[0].size());
  std::vector<std::vector<double>> block(upChannels, std::vector<double>(frames)), outBlock(downChannels, std::vector<double>(frames));
  std::vector<double*> inPtr(upChannels), outPtr(downChannels);
  for (int pos = 0; pos + frames <= total; pos += frames) {
    for (int c = 0; c < upChannels; ++c) {
      std::copy(in[c].begin() + pos, in[c].begin() + pos + frames, block[c].begin());
      inPtr[c] = block[c].data();
    }
    const int n = os.Upsample(inPtr.data(), frames, upChannels);
    r.upCounts.push_back(n);
    for (int c = 0; c < downChannels; ++c) std::copy(os.UpOutput()[c], os.UpOutput()[c] + n, os.DownInput()[c]);
    for (int c = 0; c < downChannels; ++c) outPtr[c] = outBlock[c].data();
    r.downCounts.push_back(os.Downsample(outPtr.data(), n, frames, downChannels));
    for (int c = 0; c < downChannels; ++c) r.out[c].insert(r.out[c].end(), outBlock[c].begin(), outBlock[c].end());
  }
  return r;
}

TEST(Oversampler, LatencyTable) {
  struct Case { double rate; int l2, l4; };
  const Case cases[] = {{22050, 714, 755}, {44100, 714, 755}, {48000, 331, 372}, {96000, 331, 372}};
  for (const Case& c : cases) {
    COversampler os;
    os.Init(2, 4, c.rate, 64, 1, 1, 0);
    EXPECT_EQ(os.LatencyOf(1), 0) << c.rate;
    EXPECT_EQ(os.LatencyOf(2), c.l2) << c.rate;
    EXPECT_EQ(os.LatencyOf(4), c.l4) << c.rate;
    EXPECT_EQ(os.GetLatency(), c.l2) << c.rate;
  }
}

// Up then down equals the input delayed by exactly the reported latency, for a sine and a band-limited
// noise kept inside the pass band of the transition chosen for the rate.
TEST(Oversampler, RoundTripIsTheInputDelayedByTheLatency) {
  for (double rate : {44100.0, 48000.0}) {
    const double bandTop = rate <= 44100.0 ? 0.45 * rate : 0.41 * rate;
    for (int factor : {2, 4}) {
      COversampler os;
      const int frames = 256;
      os.Init(factor, 4, rate, frames, 2, 2, 2);
      const int latency = os.GetLatency();
      const int total = 40 * frames;
      std::vector<TestSignal> sig = {MakeSignal(rate, bandTop, 1), MakeSignal(rate, bandTop, 2)};
      std::vector<std::vector<double>> in(2, std::vector<double>(total));
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i) in[c][i] = sig[c].At(i);
      const auto r = RunBlocks(os, in, frames, 2, 2);
      for (int c = 0; c < 2; ++c) {
        double errSq = 0.0, sigSq = 0.0;
        // Well after the start (the filters reach back before the first input), to the end.
        for (int k = latency + 2000; k < total; ++k) {
          const double want = sig[c].At(k - latency);
          errSq += (r.out[c][k] - want) * (r.out[c][k] - want);
          sigSq += want * want;
        }
        const double errDb = 10 * std::log10(errSq / sigSq);
        EXPECT_LT(errDb, -70.0) << rate << " Hz x" << factor << " channel " << c;
        if (c == 0) std::printf("round trip %.0f Hz x%d: error %.1f dB\n", rate, factor, errDb);
      }
    }
  }
}

// Both ways to start: from silence every block's counts are exact from the first; dropping the
// start-ups, a block ends with the frames the converters gave while the pipelines fill, behind the
// silence they still owe, and the counts are exact afterwards. Either way the first block already
// carries the signal, delayed by exactly the latency, and the output is the same stream at every
// block length.
TEST(Oversampler, FirstBlocksCarryTheDelayedSignalAtAnyBlockLength) {
  for (StartUp startUp : {StartUp::kFromSilence, StartUp::kDropped}) {
    for (double rate : {44100.0, 48000.0}) {
      const double bandTop = rate <= 44100.0 ? 0.45 * rate : 0.41 * rate;
      for (int factor : {2, 4}) {
        const bool fromSilence = startUp == StartUp::kFromSilence;
        SCOPED_TRACE(testing::Message() << rate << " Hz x" << factor
                                        << (fromSilence ? " from silence" : " dropping"));
        const int longest = 4096, total = 3 * longest;
        const TestSignal sig = MakeSignal(rate, bandTop, 3);
        std::vector<std::vector<double>> in(1, std::vector<double>(total));
        for (int i = 0; i < total; ++i) in[0][i] = sig.At(i);
        std::vector<double> reference;
        for (int frames : {longest, 1, 7, 128, 1000}) {
          COversampler os;
          os.Init(factor, 4, rate, longest, 1, 1, 0, startUp);
          const int latency = os.GetLatency();
          const auto r = RunBlocks(os, in, frames, 1, 1);
          // Blocks until latency + one block.
          const int settled = fromSilence ? 0 : (latency + frames) / frames + 1;
          for (size_t b = settled; b < r.downCounts.size(); ++b) {
            ASSERT_EQ(r.upCounts[b], factor * frames) << "block " << b << " of " << frames;
            ASSERT_EQ(r.downCounts[b], frames) << "block " << b << " of " << frames;
          }
          if (frames == longest) {
            // Inside the first block: dropping, nothing before the latency; either way the delayed
            // input from where the filters' reach before the first input has passed.
            if (!fromSilence) {
              ASSERT_LT(r.downCounts[0], frames);
            }
            for (int k = 0; k < frames - r.downCounts[0]; ++k) ASSERT_EQ(r.out[0][k], 0.0) << k;
            double errSq = 0.0, sigSq = 0.0;
            for (int k = latency + 1000; k < frames; ++k) {
              const double want = sig.At(k - latency);
              errSq += (r.out[0][k] - want) * (r.out[0][k] - want);
              sigSq += want * want;
            }
            EXPECT_LT(10 * std::log10(errSq / sigSq), -70.0);
            reference = r.out[0];
          } else {
            ASSERT_EQ(r.out[0].size(), reference.size() - reference.size() % frames);
            for (size_t k = 0; k < r.out[0].size(); ++k)
              ASSERT_EQ(r.out[0][k], reference[k]) << "block length " << frames << ", frame " << k;
          }
        }
      }
    }
  }
}

// Signals whose start shows how a chain begins: a DC step, an impulse on the first frame, noise that
// starts abruptly.
std::vector<std::vector<double>> AbruptStarts(int total) {
  std::vector<std::vector<double>> signals(3, std::vector<double>(total, 0.0));
  std::fill(signals[0].begin(), signals[0].end(), 0.5);
  signals[1][0] = 0.5;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  for (double& v : signals[2]) v = u(rng);
  return signals;
}

// Started from silence, the trip up and down is one linear filter from the first frame on: its output
// is that of a stream that had silence before, here the same signal behind 4096 frames of silence,
// with those cut off. Dropping the start-ups loses the up filters' pre-ringing of the first frames,
// which the down filters need to bring them back whole.
TEST(Oversampler, StartsAsIfSilenceHadPrecededTheFirstFrame) {
  const int frames = 256, pad = 4096, total = 12 * frames;
  const auto signals = AbruptStarts(total);
  for (double rate : {44100.0, 48000.0}) {
    for (int factor : {2, 4}) {
      for (size_t s = 0; s < signals.size(); ++s) {
        SCOPED_TRACE(testing::Message() << rate << " Hz x" << factor << ", signal " << s);
        std::vector<std::vector<double>> in(1, signals[s]), padded(1, std::vector<double>(pad, 0.0));
        padded[0].insert(padded[0].end(), signals[s].begin(), signals[s].end());
        COversampler os, behind;
        os.Init(factor, 4, rate, frames, 1, 1, 0);
        behind.Init(factor, 4, rate, frames, 1, 1, 0);
        const auto r = RunBlocks(os, in, frames, 1, 1);
        const auto p = RunBlocks(behind, padded, frames, 1, 1);
        for (size_t b = 0; b < r.downCounts.size(); ++b) {
          ASSERT_EQ(r.upCounts[b], factor * frames) << "block " << b;
          ASSERT_EQ(r.downCounts[b], frames) << "block " << b;
        }
        double worst = 0.0;
        for (int k = 0; k < total; ++k) worst = std::max(worst, std::fabs(r.out[0][k] - p.out[0][pad + k]));
        EXPECT_LT(worst, 1e-12);
        // The signal itself is there: the impulse comes out (band-limited) at the latency.
        if (s == 1) {
          EXPECT_GT(r.out[0][os.GetLatency()], 0.4);
        }
      }
    }
  }
}

// From silence the up converters deliver their start-up ahead of the signal: silence, then the
// pre-ringing of the first frames, then the stream that dropping the start-ups gives: bit for bit at
// 2x; at 4x once the second stage no longer reaches back to where its dropping start begins (dropping,
// it misses the first stage's pre-ringing too, and its blocks lie elsewhere). LeadIn() says how long
// that is; the dropping start and factor 1 have none.
TEST(Oversampler, LeadInIsTheStartUpTheUpConvertersDeliverAheadOfTheSignal) {
  struct Case { double rate; int factor, leadIn; };
  const Case cases[] = {{44100, 2, 714}, {44100, 4, 2 * 714 + 82}, {48000, 2, 331}, {48000, 4, 2 * 331 + 82}};
  const int frames = 300, total = 10 * frames;
  const std::vector<std::vector<double>> in(1, AbruptStarts(total)[2]);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.factor);
    COversampler silent, dropping;
    silent.Init(c.factor, 4, c.rate, frames, 1, 1, 0, StartUp::kFromSilence);
    dropping.Init(c.factor, 4, c.rate, frames, 1, 1, 0, StartUp::kDropped);
    ASSERT_EQ(silent.LeadIn(), c.leadIn);
    EXPECT_EQ(dropping.LeadIn(), 0);
    std::vector<double> a, b;
    for (int pos = 0; pos < total; pos += frames) {
      double* pa[1] = {const_cast<double*>(in[0].data()) + pos};
      const int na = silent.Upsample(pa, frames, 1);
      a.insert(a.end(), silent.UpOutput()[0], silent.UpOutput()[0] + na);
      std::vector<double> copy(in[0].begin() + pos, in[0].begin() + pos + frames);
      double* pb[1] = {copy.data()};
      const int nb = dropping.Upsample(pb, frames, 1);
      b.insert(b.end(), dropping.UpOutput()[0], dropping.UpOutput()[0] + nb);
    }
    ASSERT_EQ(a.size(), b.size() + static_cast<size_t>(c.leadIn));
    if (c.factor == 2) {
      for (size_t k = 0; k < b.size(); ++k) ASSERT_EQ(a[c.leadIn + k], b[k]) << k;
    } else {
      const size_t reach = 64;  // beyond the 34 % stage's taps
      for (size_t k = reach; k < b.size(); ++k) ASSERT_NEAR(a[c.leadIn + k], b[k], 1e-12) << k;
    }
    // Silence first; the pre-ringing reaches back less than half the lead-in.
    for (int k = 0; k < c.leadIn / 2; ++k) ASSERT_EQ(a[k], 0.0) << k;
    double ringing = 0.0;
    for (int k = c.leadIn / 2; k < c.leadIn; ++k) ringing = std::max(ringing, std::fabs(a[k]));
    EXPECT_GT(ringing, 1e-3);

    // A switch restarts as asked; factor 1 has no start-up.
    silent.SetFactor(1);
    EXPECT_EQ(silent.LeadIn(), 0);
    silent.SetFactor(c.factor, StartUp::kDropped);
    EXPECT_EQ(silent.LeadIn(), 0);
    silent.SetFactor(1);
    silent.SetFactor(c.factor);
    EXPECT_EQ(silent.LeadIn(), c.leadIn);
  }
}

TEST(Oversampler, FactorOneIsABitExactPassThrough) {
  COversampler os;
  os.Init(1, 4, 48000, 64, 2, 2, 1);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(64), b(64);
  for (double& v : a) v = u(rng);
  for (double& v : b) v = u(rng);
  double* in[2] = {a.data(), b.data()};
  ASSERT_EQ(os.Upsample(in, 64, 2), 64);
  EXPECT_NE(os.UpOutput()[0], a.data());  // the oversampler's own copy
  EXPECT_TRUE(std::equal(a.begin(), a.end(), os.UpOutput()[0]));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), os.UpOutput()[1]));
  std::copy(b.begin(), b.end(), os.DownInput()[0]);
  std::copy(a.begin(), a.end(), os.DownInput()[1]);
  std::vector<double> o0(64), o1(64);
  double* out[2] = {o0.data(), o1.data()};
  ASSERT_EQ(os.Downsample(out, 64, 64, 2), 64);
  EXPECT_EQ(o0, b);
  EXPECT_EQ(o1, a);
}

TEST(Oversampler, SetFactorSwitchesAndRestarts) {
  COversampler os;
  os.Init(2, 4, 44100, 64, 1, 1, 0);
  os.SetFactor(3);  // stored, passes through like factor 1
  EXPECT_EQ(os.Factor(), 3);
  EXPECT_EQ(os.GetLatency(), 0);
  std::vector<double> x(64, 0.25);
  double* in[1] = {x.data()};
  EXPECT_EQ(os.Upsample(in, 64, 1), 64);
  os.SetFactor(8);  // above the maximum: ignored
  EXPECT_EQ(os.Factor(), 3);

  // After a switch every pipeline restarts, either way, as it starts after Init: the output equals a
  // fresh oversampler's.
  std::vector<std::vector<double>> sig(1, std::vector<double>(64 * 30));
  for (size_t i = 0; i < sig[0].size(); ++i) sig[0][i] = std::sin(0.01 * i);
  for (StartUp startUp : {StartUp::kFromSilence, StartUp::kDropped}) {
    os.SetFactor(4, startUp);
    RunBlocks(os, sig, 64, 1, 1);
    os.SetFactor(2, startUp);
    const auto switched = RunBlocks(os, sig, 64, 1, 1);
    COversampler fresh;
    fresh.Init(2, 4, 44100, 64, 1, 1, 0, startUp);
    const auto reference = RunBlocks(fresh, sig, 64, 1, 1);
    EXPECT_EQ(switched.out[0], reference.out[0]);
    EXPECT_EQ(switched.downCounts, reference.downCounts);
  }
}

TEST(Oversampler, InitRebuildsOnlyWhenSomethingChanged) {
  std::vector<std::vector<double>> sig(6, std::vector<double>(64 * 30));
  for (int c = 0; c < 6; ++c)
    for (size_t i = 0; i < sig[c].size(); ++i) sig[c][i] = std::sin(0.02 * (c + 1) * i);
  std::vector<std::vector<double>> firstHalf(6), secondHalf(6);
  for (int c = 0; c < 6; ++c) {
    firstHalf[c].assign(sig[c].begin(), sig[c].begin() + 64 * 15);
    secondHalf[c].assign(sig[c].begin() + 64 * 15, sig[c].end());
  }
  COversampler whole;
  whole.Init(2, 4, 44100, 64, 4, 2, 2);
  const auto reference = RunBlocks(whole, sig, 64, 4, 2);

  // Same arguments again (integer rate equal): nothing is rebuilt, the stream simply continues.
  COversampler os;
  os.Init(2, 4, 44100, 64, 4, 2, 2);
  auto a = RunBlocks(os, firstHalf, 64, 4, 2);
  os.Init(2, 4, 44100.5, 64, 4, 2, 2);
  auto b = RunBlocks(os, secondHalf, 64, 4, 2);
  a.out[0].insert(a.out[0].end(), b.out[0].begin(), b.out[0].end());
  EXPECT_EQ(a.out[0], reference.out[0]);

  // The later set-up passes 6 up channels at the same factor, rate and block size: the tables must
  // grow to 6 (they restart from silence), and every channel is converted.
  os.Init(2, 4, 44100, 64, 6, 2, 2);
  const auto six = RunBlocks(os, sig, 64, 6, 2);
  EXPECT_EQ(six.out[0], reference.out[0]);
  std::vector<double> y(64, 1.0);
  std::vector<double*> in(6, y.data());
  const int n = os.Upsample(in.data(), 64, 6);
  EXPECT_EQ(n, 128);
  for (int c = 0; c < 6; ++c) EXPECT_NE(os.UpOutput()[c], nullptr);

  // A block-size change alone rebuilds: the pipelines start from silence again, as a new
  // oversampler's do.
  os.Init(2, 4, 44100, 32, 6, 2, 2);
  EXPECT_EQ(os.DownLength(), 4 * 32);
  COversampler fresh;
  fresh.Init(2, 4, 44100, 32, 6, 2, 2);
  const int rebuilt = os.Upsample(in.data(), 32, 6);
  ASSERT_EQ(rebuilt, fresh.Upsample(in.data(), 32, 6));
  EXPECT_TRUE(std::equal(os.UpOutput()[0], os.UpOutput()[0] + rebuilt, fresh.UpOutput()[0]));

  // A maximum factor above 4 changes nothing.
  os.Init(2, 8, 44100, 64, 6, 2, 2);
  EXPECT_EQ(os.DownLength(), 4 * 32);
}

// More frames than the block size, or more channels than initialised, never run past a buffer
// (the address sanitizer sees any overrun); the surplus is simply not processed.
TEST(Oversampler, OversizedCallsStayInsideTheBuffers) {
  COversampler os;
  const int frames = 32;
  os.Init(4, 4, 48000, frames, 2, 1, 1);
  std::vector<std::vector<double>> data(8, std::vector<double>(frames * 8, 0.5));
  std::vector<double*> ptr(8);
  for (int c = 0; c < 8; ++c) ptr[c] = data[c].data();
  int lastUp = 0, lastDown = 0;
  for (int b = 0; b < 40; ++b) {
    lastUp = os.Upsample(ptr.data(), frames * 8, 8);
    ASSERT_LE(lastUp, 4 * frames);
    for (int i = 0; i < lastUp; ++i) os.DownInput()[0][i] = os.UpOutput()[0][i];
    lastDown = os.Downsample(ptr.data(), 4 * frames * 8, frames, 8);
    ASSERT_LE(lastDown, frames);
  }
  EXPECT_EQ(lastUp, 4 * frames);
  EXPECT_EQ(lastDown, frames);
  // Channels beyond the one down channel keep what they held.
  EXPECT_EQ(data[1][0], 0.5);
}

TEST(Oversampler, AudioCallsDoNotAllocate) {
  COversampler os;
  os.Init(4, 4, 44100, 64, 6, 2, 2);
  std::vector<double> x(64, 0.3), o0(64), o1(64);
  std::vector<double*> in(6, x.data());
  double* out[2] = {o0.data(), o1.data()};
  vorn::test::ScopedAllocationCounter guard;
  for (int factor : {4, 2, 1, 4, 2}) {
    os.SetFactor(factor, factor == 2 ? StartUp::kDropped : StartUp::kFromSilence);
    for (int b = 0; b < 20; ++b) {
      const int n = os.Upsample(in.data(), 64, 6);
      os.Downsample(out, n, 64, 2);
    }
  }
  EXPECT_EQ(guard.Count(), 0u);
}

// Channels handed the same buffer are converted once; the result must be what converting each of them
// gives. The pattern of shared buffers changes from block to block (all four channels one signal, two
// pairs, four signals, back), and a factor switch restarts everything on the way.
TEST(Oversampler, ChannelsSharingABufferGiveTheResultOfConvertingEach) {
  const int frames = 96;
  COversampler shared, separate;
  shared.Init(2, 4, 48000, frames, 4, 2, 2);
  separate.Init(2, 4, 48000, frames, 4, 2, 2);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> a(frames), b(frames), c(frames), e(frames);
  std::vector<std::vector<double>> copies(4, std::vector<double>(frames));
  for (int block = 0; block < 120; ++block) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    if (block == 70) {
      shared.SetFactor(4);
      separate.SetFactor(4);
    }
    for (int i = 0; i < frames; ++i) a[i] = d(rng), b[i] = d(rng), c[i] = d(rng), e[i] = d(rng);
    const int pattern = (block / 10) % 4;  // 0: one signal, 1: two pairs, 2: all apart, 3: one signal
    double* in[4] = {a.data(), a.data(), a.data(), a.data()};
    if (pattern == 1) in[2] = in[3] = b.data();
    if (pattern == 2) in[1] = b.data(), in[2] = c.data(), in[3] = e.data();
    for (int ch = 0; ch < 4; ++ch) copies[ch].assign(in[ch], in[ch] + frames);
    double* apart[4] = {copies[0].data(), copies[1].data(), copies[2].data(), copies[3].data()};
    const int n = shared.Upsample(in, frames, 4);
    ASSERT_EQ(n, separate.Upsample(apart, frames, 4));
    for (int ch = 0; ch < 4; ++ch)
      for (int i = 0; i < n; ++i) ASSERT_EQ(shared.UpOutput()[ch][i], separate.UpOutput()[ch][i]) << ch << " " << i;
  }
}

}  // namespace
