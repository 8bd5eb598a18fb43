#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"
#include "tests/dsp/ResamplerTestSupport.h"
#include "dsp/resampling/LowPassKernel.h"
#include "dsp/resampling/RateConverter.h"

namespace {

using namespace vorn::dsp;
using vorn::test::Db;
using vorn::test::kPi;

constexpr double kAtt = 76.12;

// Feeds input through the converter in calls of the given sizes (cycled; none above longest),
// collecting every output sample; counts gets the per-call output counts.
std::vector<double> Convert(CRateConverter& conv, const std::vector<double>& input, std::vector<int> calls, int longest,
                            std::vector<int>* counts = nullptr) {
  std::vector<double> out, buffer(longest);
  size_t pos = 0;
  for (size_t c = 0; pos < input.size(); ++c) {
    const int n = std::min<int>(std::min(calls[c % calls.size()], longest), static_cast<int>(input.size() - pos));
    std::copy(input.begin() + pos, input.begin() + pos + n, buffer.begin());
    double* result = nullptr;
    const int got = conv.Process(buffer.data(), n, result);
    if (counts) counts->push_back(got);
    out.insert(out.end(), result, result + got);
    pos += n;
  }
  return out;
}

std::vector<double> Sine(int n, double cyclesPerSample, double phase = 0.3) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(2 * kPi * cyclesPerSample * i + phase);
  return v;
}

struct PlanCase {
  double s, d, t;
  std::vector<StageSettings> stages;
  bool interpolator;
  bool pong;
  int latency;  // -1: not pinned here
};

TEST(RateConverter, StagePlansAndLatencies) {
  using M = StageMode;
  const PlanCase cases[] = {
      {1, 1, 3, {}, false, false, 0},
      {2, 1, 3, {{M::kHalve, 0.5, 3}}, false, false, 714},
      {2, 1, 8, {{M::kHalve, 0.5, 8}}, false, false, 331},
      {4, 1, 3, {{M::kHalve, 0.5, 34}, {M::kHalve, 0.5, 3}}, false, false, 1510},
      {4, 1, 8, {{M::kHalve, 0.5, 34}, {M::kHalve, 0.5, 8}}, false, false, 744},
      {8, 1, 3, {{M::kHalve, 0.5, 45}, {M::kHalve, 0.5, 34}, {M::kHalve, 0.5, 3}}, false, false, 45 + 2 * 1510},
      {1, 2, 3, {{M::kDouble, 0.5, 3}}, false, false, 357},
      {1, 4, 3, {{M::kDouble, 0.5, 3}, {M::kDouble, 0.5, 34}}, false, true, (714 + 41) / 2},
      {1, 8, 8, {{M::kDouble, 0.5, 8}, {M::kDouble, 0.5, 34}, {M::kDouble, 0.5, 45}}, false, true, -1},
      {3, 1, 8, {{M::kFilter, 1.0 / 3.0, 8}}, true, false, -1},
      {1, 3, 8, {{M::kDouble, 0.5, 8}}, true, false, -1},
      {3, 2, 8, {{M::kDouble, 1.0 / 3.0, 8}}, true, false, -1},
  };
  for (const auto& c : cases) {
    CRateConverter conv(c.s, c.d, 256, c.t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    const auto& plan = conv.Plan();
    ASSERT_TRUE(conv.IsValid());
    ASSERT_EQ(plan.stageCount, static_cast<int>(c.stages.size())) << c.s << "->" << c.d;
    for (int j = 0; j < plan.stageCount; ++j) {
      EXPECT_EQ(plan.stages[j].mode, c.stages[j].mode) << c.s << "->" << c.d << " stage " << j;
      EXPECT_DOUBLE_EQ(plan.stages[j].cutoff, c.stages[j].cutoff) << c.s << "->" << c.d << " stage " << j;
      EXPECT_EQ(plan.stages[j].transition, c.stages[j].transition) << c.s << "->" << c.d << " stage " << j;
    }
    EXPECT_EQ(plan.interpolator, c.interpolator) << c.s << "->" << c.d;
    EXPECT_EQ(conv.HasPongBuffer(), c.pong) << c.s << "->" << c.d;
    if (c.latency >= 0) {
      EXPECT_EQ(conv.GetLatency(), c.latency) << c.s << "->" << c.d;
    }
  }
  // 3 -> 1: the interpolator's 12 on top of the filter stage's own delay.
  CRateConverter third(3, 1, 256, 8, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
  EXPECT_EQ(third.GetLatency(), 12 + third.Stage(0).Latency());
}

// Ratios beyond what eight stages reach, and rates that are no rates, are refused rather than
// written past the stage array.
TEST(RateConverter, RefusesRatiosBeyondTheStageArray) {
  const double nan = std::nan("");
  const std::pair<double, double> refused[] = {{1, 512}, {512, 1}, {1, 1e6}, {1e6, 1}, {0, 1}, {1, -2}, {nan, 1}, {1, INFINITY}};
  for (const auto& [s, d] : refused) {
    CRateConverter conv(s, d, 64, 3, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    EXPECT_FALSE(conv.IsValid()) << s << "->" << d;
    std::vector<double> buf(64, 0.5);
    double* out = nullptr;
    EXPECT_EQ(conv.Process(buf.data(), 64, out), 0) << s << "->" << d;
  }
  for (const auto& [s, d] : {std::pair<double, double>{1, 256}, {256, 1}}) {
    CRateConverter conv(s, d, 64, 8, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    EXPECT_TRUE(conv.IsValid()) << s << "->" << d;
    EXPECT_EQ(conv.Plan().stageCount, 8) << s << "->" << d;
  }
}

struct SignalCase { double s, d, t; };
const SignalCase kSignalCases[] = {{2, 1, 3}, {2, 1, 8}, {4, 1, 3}, {4, 1, 8}, {1, 2, 3},
                                   {1, 2, 8}, {1, 4, 3}, {1, 4, 8}, {3, 1, 8}, {1, 3, 8}, {3, 2, 8}};

TEST(RateConverter, DcStaysAtOne) {
  for (const auto& c : kSignalCases) {
    CRateConverter conv(c.s, c.d, 512, c.t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    const auto out = Convert(conv, std::vector<double>(20000, 1.0), {512}, 512);
    ASSERT_GT(out.size(), 2000u);
    // From the first output on, the filters see the step at time 0; well after it, only DC is left.
    double err = 0.0;
    for (size_t k = static_cast<size_t>(2000 * c.d / c.s); k < out.size(); ++k) err = std::max(err, std::abs(out[k] - 1.0));
    EXPECT_LT(err, 1e-3) << c.s << "->" << c.d;  // the pass-band ripple, 0.002 dB
  }
}

// A pass-band sine comes out time-aligned: output k is the input at time k * S / D.
TEST(RateConverter, PassBandSineIsTimeAligned) {
  for (const auto& c : kSignalCases) {
    CRateConverter conv(c.s, c.d, 500, c.t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    // 0.8 of the pass band's edge at the lower rate, in cycles per input sample.
    const double lower = std::min(c.s, c.d) / c.s;
    const double f = 0.8 * 0.5 * lower * (1.0 - 2.0 * c.t / 100.0);
    const int n = 30000;
    const auto out = Convert(conv, Sine(n, f), {500, 77, 333}, 500);
    ASSERT_GT(out.size(), static_cast<size_t>(n * c.d / c.s / 2)) << c.s << "->" << c.d;
    // Skip the first outputs, whose filters reach back before the first input.
    const size_t first = static_cast<size_t>(2000 * c.d / c.s);
    double err = 0.0;
    for (size_t k = first; k < out.size(); ++k) {
      const double t = k * c.s / c.d;
      err = std::max(err, std::abs(out[k] - std::sin(2 * kPi * f * t + 0.3)));
    }
    EXPECT_LT(Db(err), -70.0) << c.s << "->" << c.d;
  }
}

TEST(RateConverter, StopBandSineIsRejected) {
  // Down by 2 and 4: a tone just above the output's Nyquist frequency; up by 2: its image.
  for (double t : {3.0, 8.0}) {
    for (double ratio : {2.0, 4.0}) {
      CRateConverter conv(ratio, 1, 1024, t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
      const double f = 1.02 * 0.5 / ratio;  // cycles per input sample, above the output's Nyquist
      const auto out = Convert(conv, Sine(40000, f), {1024}, 1024);
      ASSERT_GT(out.size(), 8000u);
      double peak = 0.0;
      for (size_t k = 2000; k < out.size(); ++k) peak = std::max(peak, std::abs(out[k]));
      EXPECT_LT(Db(peak), -76.0) << "down " << ratio << " at " << t << " %";
    }
    CRateConverter up(1, 2, 1024, t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    const double f = 0.5 * (1.0 - 2.0 * t / 100.0) * 0.9;  // in band, per input sample
    const auto out = Convert(up, Sine(20000, f), {1024}, 1024);
    ASSERT_GT(out.size(), 16384u + 4000u);
    const double image = vorn::test::ToneAmplitude(out.data() + 4000, 16384, 0.5 - f / 2.0);
    const double tone = vorn::test::ToneAmplitude(out.data() + 4000, 16384, f / 2.0);
    EXPECT_NEAR(Db(tone), 0.0, 0.01) << t;
    EXPECT_LT(Db(image), -76.0) << "image at " << t << " %";
  }
}

// A single doubling or halving stage equals the direct convolution of its input (zero-stuffed when
// doubling) with the designed taps, centred on the output's time when the start-up is dropped, and
// lagging by the block and the kernel's reach when it starts from silence (silence before the first
// input): this checks the block transforms, the kernel spectrum, both start-ups and the decimation
// phase for kernels of both latency parities. The converter restarts both ways after it has run, so a
// restart is checked to leave nothing of the signal before it.
TEST(RateConverter, SingleStagesEqualDirectConvolution) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> dist(-1, 1);
  std::vector<double> x(6000);
  for (double& v : x) v = dist(rng);
  for (double t : {3.0, 8.0, 34.0, 45.0}) {
    const LowPassDesign d = DesignLowPass(0.5, t, kAtt);
    std::vector<double> taps(d.length);
    MakeScaledLowPassTaps(d, taps.data());
    for (double& v : taps) v *= d.fftSize / 2.0;
    const int h = d.halfLength;
    for (bool up : {true, false}) {
      CRateConverter conv(up ? 1 : 2, up ? 2 : 1, 300, t, kAtt, KernelPhase::kLinear,
                          PowerOfTwoRatios::kStagesOnly);
      // The filter's input at its rate: zero-stuffed (times 2) when doubling.
      std::vector<double> in(up ? 2 * x.size() : x.size(), 0.0);
      for (size_t i = 0; i < x.size(); ++i) in[up ? 2 * i : i] = up ? 2.0 * x[i] : x[i];
      const int step = up ? 1 : 2;
      const int block = conv.Stage(0).Latency() - h;
      for (StartUp startUp : {StartUp::kDropped, StartUp::kFromSilence, StartUp::kDropped}) {
        const bool fromSilence = startUp == StartUp::kFromSilence;
        SCOPED_TRACE(testing::Message() << (up ? "up " : "down ") << t << " %"
                                        << (fromSilence ? ", from silence" : ""));
        conv.Reset(startUp);
        const auto out = Convert(conv, x, {300, 1, 299, 64}, 300);
        double err = 0.0;
        for (size_t q = 0; q < out.size(); ++q) {
          double want = 0.0;
          const long centre = static_cast<long>(q) * step + (fromSilence ? -block : h);
          for (int m = 0; m < d.length; ++m) {
            const long i = centre - m;
            if (i >= 0 && i < static_cast<long>(in.size())) want += taps[m] * in[i];
          }
          err = std::max(err, std::abs(out[q] - want));
        }
        if (fromSilence)
          EXPECT_EQ(out.size(), x.size() * (up ? 2 : 1) / (up ? 1 : 2));
        else
          EXPECT_GT(out.size(), in.size() / step - 2000);
        EXPECT_LT(err, 1e-12);
      }
    }
  }
}

TEST(RateConverter, CountsStartShortThenSteadyAndResetRepeats) {
  for (const auto& c : {SignalCase{2, 1, 3}, SignalCase{1, 4, 8}}) {
    CRateConverter conv(c.s, c.d, 256, c.t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<double> in(256 * 40);
    for (double& v : in) v = dist(rng);
    std::vector<int> counts;
    const auto first = Convert(conv, in, {256}, 256, &counts);
    const int steady = static_cast<int>(256 * c.d / c.s);
    size_t i = 0;
    while (i < counts.size() && counts[i] < steady) ++i;
    ASSERT_LT(i, counts.size());
    ASSERT_GT(i, 0u);
    for (; i < counts.size(); ++i) ASSERT_EQ(counts[i], steady) << i;
    // Over the whole stream the lag is exactly the reported latency.
    EXPECT_NEAR(static_cast<double>(first.size()), (in.size() - conv.GetLatency()) * c.d / c.s, 1.0);

    conv.Reset();
    const auto again = Convert(conv, in, {100, 256, 3}, 256);
    ASSERT_EQ(again.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) ASSERT_EQ(again[k], first[k]) << k;  // bit for bit

    // From silence nothing is dropped: every call yields its full share from the first.
    conv.Reset(StartUp::kFromSilence);
    counts.clear();
    const auto full = Convert(conv, in, {256}, 256, &counts);
    for (size_t k = 0; k < counts.size(); ++k) ASSERT_EQ(counts[k], steady) << k;
    EXPECT_EQ(full.size(), in.size() * c.d / c.s);
  }
}

TEST(RateConverter, LongerInputsThanDeclaredAreNotRead) {
  CRateConverter clamped(1, 4, 64, 8, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly),
      plain(1, 4, 64, 8, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
  const auto in = Sine(128, 0.01);
  for (int i = 0; i < 40; ++i) {
    std::vector<double> a(in), b(in.begin(), in.begin() + 64);
    double *outA = nullptr, *outB = nullptr;
    const int na = clamped.Process(a.data(), 128, outA);
    const int nb = plain.Process(b.data(), 64, outB);
    ASSERT_EQ(na, nb);
    ASSERT_TRUE(std::equal(outA, outA + na, outB));
  }
}

TEST(RateConverter, ProcessAndResetDoNotAllocate) {
  for (const auto& c : kSignalCases) {
    CRateConverter conv(c.s, c.d, 512, c.t, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    std::vector<double> buf(512, 0.1);
    double* out = nullptr;
    vorn::test::ScopedAllocationCounter guard;
    for (int i = 0; i < 8; ++i) conv.Process(buf.data(), 512, out);
    conv.Reset();
    conv.Process(buf.data(), 17, out);
    EXPECT_EQ(guard.Count(), 0u) << c.s << "->" << c.d;
  }
}

// The first converter of this test's process: the transforms' shared tables and the stages' plans
// are all new, so anything left to build lazily would be built inside the counted first call.
TEST(RateConverter, FirstCallAfterConstructionDoesNotAllocate) {
  CRateConverter conv(1, 4, 256, 3, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
  std::vector<double> buf(256, 0.25);
  double* out = nullptr;
  vorn::test::ScopedAllocationCounter guard;
  for (int i = 0; i < 4; ++i) conv.Process(buf.data(), 256, out);
  EXPECT_EQ(guard.Count(), 0u);
}

TEST(KernelCache, HitsMoveToTheFrontAndCount) {
  CLowPassKernelCache cache;
  CLowPassKernel* a = cache.Get(0.5, 45, 80, KernelPhase::kLinear);
  CLowPassKernel* b = cache.Get(0.5, 34, 80, KernelPhase::kLinear);
  EXPECT_EQ(cache.PositionOf(a), 1);
  CLowPassKernel* again = cache.Get(0.5, 45, 80, KernelPhase::kLinear);
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(cache.PositionOf(a), 0);
  EXPECT_EQ(cache.Count(), 2);
  // The phase kind is part of the key.
  CLowPassKernel* other = cache.Get(0.5, 45, 80, static_cast<KernelPhase>(1));
  EXPECT_NE(other, a);
  for (CLowPassKernel* k : {a, a, b, other}) cache.Release(k);
  EXPECT_EQ(a->references, 0);
}

TEST(KernelCache, EvictsTheLeastRecentlyUsedUnreferencedEntry) {
  CLowPassKernelCache cache;
  std::vector<CLowPassKernel*> k;
  for (int i = 0; i < CLowPassKernelCache::kCapacity; ++i)
    k.push_back(cache.Get(0.5, 45, 60.0 + i, KernelPhase::kLinear));
  for (int i = 1; i < CLowPassKernelCache::kCapacity; ++i) cache.Release(k[i]);
  // k[0] is still referenced and least recent: it survives and moves to the front; nothing is
  // evicted, so the list grows past the capacity.
  CLowPassKernel* extra = cache.Get(0.5, 45, 200, KernelPhase::kLinear);
  EXPECT_EQ(cache.Count(), CLowPassKernelCache::kCapacity + 1);
  EXPECT_EQ(cache.PositionOf(k[0]), 1);
  EXPECT_EQ(cache.PositionOf(extra), 0);
  // Now the least recent is k[1], unreferenced: a new key evicts it.
  const int lastBefore = cache.PositionOf(k[1]);
  EXPECT_EQ(lastBefore, CLowPassKernelCache::kCapacity);
  CLowPassKernel* extra2 = cache.Get(0.5, 45, 201, KernelPhase::kLinear);
  // (k[1]'s memory may now hold extra2, so look at what became the last entry instead.)
  EXPECT_EQ(cache.PositionOf(extra2), 0);
  EXPECT_EQ(cache.PositionOf(k[2]), CLowPassKernelCache::kCapacity);
  EXPECT_EQ(cache.Count(), CLowPassKernelCache::kCapacity + 1);
  for (CLowPassKernel* p : {k[0], extra, extra2}) cache.Release(p);
}

TEST(FftPlanPool, PlansAreReused) {
  auto& pool = CFftPlanPool::Instance();
  FftPlan* a = pool.Acquire(12);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->size, 4096);
  EXPECT_DOUBLE_EQ(a->inverseScale, 2.0 / 4096);
  const int made = pool.CreatedCount(12);
  pool.Release(a);
  FftPlan* b = pool.Acquire(12);
  EXPECT_EQ(b, a);
  EXPECT_EQ(pool.CreatedCount(12), made);
  pool.Release(b);
  EXPECT_EQ(pool.Acquire(31), nullptr);
  EXPECT_EQ(pool.Acquire(-1), nullptr);
}

// Converters are built and destroyed on several threads at once (other plug-in instances), sharing
// the kernel cache and the plan pool; every one must come out the same.
TEST(RateConverter, ConcurrentConstructionSharesStoresSafely) {
  std::vector<double> reference;
  {
    CRateConverter conv(1, 4, 128, 3, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
    reference = Convert(conv, Sine(4000, 0.05), {128}, 128);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        CRateConverter down(4, 1, 128, 3 + (round % 3) * 0.5 + t * 0.125, kAtt, KernelPhase::kLinear,
                            PowerOfTwoRatios::kStagesOnly);
        CRateConverter conv(1, 4, 128, 3, kAtt, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
        if (Convert(conv, Sine(4000, 0.05), {128}, 128) != reference) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
