#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "dsp/common/Numbers.h"
#include "dsp/analysis/CLevelDetector.h"
#include "support/AllocationCounter.h"

namespace {

using vorn::dsp::CLevelDetector;

using vorn::dsp::kPi;  // dsp/common/Numbers.h

struct Stereo {
  std::vector<double> a, b;
};

// ------------------------------------------------------------------ K-weighted loudness vs libebur128

Stereo MakeNoise(double fs, double seconds, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, 0.1);
  Stereo s;
  const size_t len = static_cast<size_t>(fs * seconds);
  for (size_t i = 0; i < len; ++i) {
    s.a.push_back(n(rng));
    s.b.push_back(0.5 * n(rng));
  }
  return s;
}

Stereo MakeSines(double fs, double seconds, unsigned) {
  Stereo s;
  const size_t len = static_cast<size_t>(fs * seconds);
  for (size_t i = 0; i < len; ++i) {
    const double t = i / fs;
    s.a.push_back(0.3 * std::sin(2 * kPi * 997.0 * t) + 0.1 * std::sin(2 * kPi * 60.0 * t));
    s.b.push_back(0.2 * std::sin(2 * kPi * 6000.0 * t + 1.0));
  }
  return s;
}

// Program-like: a brown-ish noise bed with a syllabic envelope, a sweeping tone, and level steps of
// 20 dB every 0.7 s, so the windows see loud and quiet passages come and go.
Stereo MakeProgram(double fs, double seconds, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Stereo s;
  const size_t len = static_cast<size_t>(fs * seconds);
  double lowA = 0.0, lowB = 0.0, phase = 0.0;
  for (size_t i = 0; i < len; ++i) {
    const double t = i / fs;
    lowA = 0.98 * lowA + 0.05 * u(rng);
    lowB = 0.95 * lowB + 0.05 * u(rng);
    const double syllable = 0.5 + 0.5 * std::sin(2 * kPi * 4.0 * t);
    phase += 2 * kPi * (200.0 + 3000.0 * t / seconds) / fs;
    const double step = (static_cast<int>(t / 0.7) % 2) ? 0.1 : 1.0;
    s.a.push_back(step * (0.6 * lowA * syllable + 0.1 * std::sin(phase)));
    s.b.push_back(step * (0.6 * lowB * (1.0 - syllable) + 0.05 * u(rng)));
  }
  return s;
}

// Feeds both meters the same stereo signal and, at every update of ours after the window is full,
// compares our loudness with libebur128's over a window of the same length ending at the same sample.
void CompareWithEbur128(double fs, const Stereo& s, double windowSeconds, int mode, const char* name) {
  CLevelDetector det;
  det.Init(windowSeconds, 0, 0, 0, 0, fs, mode, 0);
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(fs), EBUR128_MODE_S);
  ASSERT_NE(st, nullptr);
  std::vector<double> interleaved;
  size_t fed = 0;
  int compared = 0;
  for (size_t i = 0; i < s.a.size(); ++i) {
    det.Process(s.a[i], s.b[i], 0);
    if (!det.GetWindow().NewResult()) continue;
    interleaved.clear();
    for (size_t j = fed; j <= i; ++j) {
      interleaved.push_back(s.a[j]);
      interleaved.push_back(s.b[j]);
    }
    ASSERT_EQ(ebur128_add_frames_double(st, interleaved.data(), i + 1 - fed), EBUR128_SUCCESS);
    fed = i + 1;
    double ref = 0.0;
    ASSERT_EQ(ebur128_loudness_window(st, static_cast<unsigned long>(windowSeconds * 1000 + 0.5), &ref),
              EBUR128_SUCCESS);
    const double ours = 20.0 * std::log10(det.GetLevel());
    ASSERT_TRUE(std::isfinite(ours)) << name << " fs " << fs << " at " << i;
    EXPECT_NEAR(ours, ref, 0.05) << name << " fs " << fs << " window " << windowSeconds << " at sample " << i;
    ++compared;
  }
  ebur128_destroy(&st);
  EXPECT_GE(compared, 5) << name;
}

TEST(LevelDetectorLoudness, AgreesWithEbur128OnNoiseSinesAndProgram) {
  using Maker = std::function<Stereo(double, double, unsigned)>;
  const struct {
    const char* name;
    Maker make;
  } signals[] = {{"noise", MakeNoise}, {"sines", MakeSines}, {"program", MakeProgram}};
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    for (const auto& sig : signals) {
      const Stereo s = sig.make(fs, 4.0, 7);
      CompareWithEbur128(fs, s, 3.0, vorn::dsp::kDetectorLoudnessS, sig.name);  // "EBU SL"
      CompareWithEbur128(fs, s, 0.3, vorn::dsp::kDetectorLoudnessM, sig.name);  // "EBU ML", its own 0.3 s
    }
  }
}

TEST(LevelDetectorLoudness, ReferenceToneInOneChannelReadsMinus23) {
  // 997 Hz at -20 dBFS in the first channel only, second channel ignored by the link: the weighting
  // adds +0.691 dB at 997 Hz, which the -0.691 offset takes away again.
  const double fs = 48000;
  CLevelDetector det;
  det.Init(0.3, 0, 0, 0, 0, fs, vorn::dsp::kDetectorLoudnessM, 0);
  const double amp = std::pow(10.0, -20.0 / 20.0);
  std::vector<size_t> changes;
  double last = det.GetLevel();
  for (size_t i = 0; i < static_cast<size_t>(fs); ++i) {
    det.Process(amp * std::sin(2 * kPi * 997.0 * i / fs), 0.9, 1);
    if (det.GetLevel() != last) changes.push_back(i);
    last = det.GetLevel();
  }
  EXPECT_NEAR(20.0 * std::log10(det.GetLevel()), -23.01, 0.01);
  // Once the window is full the value only moves at updates, one every 0.1 s (4800 or 4801 samples
  // apart); the fill itself is one more update.
  while (!changes.empty() && changes.front() < 14400) changes.erase(changes.begin());
  ASSERT_GE(changes.size(), 5u);
  for (size_t k = 1; k < changes.size(); ++k) {
    const size_t gap = changes[k] - changes[k - 1];
    EXPECT_TRUE(gap == 4800 || gap == 4801) << gap;
  }
}

TEST(LevelDetectorLoudness, SilenceReadsZeroNotNan) {
  CLevelDetector det;
  det.Init(0.3, 0, 0, 0, 0, 48000, vorn::dsp::kDetectorLoudnessM, 0);
  for (int i = 0; i < 48000; ++i) det.Process(0.0, 0.0, 0);
  EXPECT_TRUE(std::isfinite(det.GetLevel()));
  EXPECT_LT(det.GetLevel(), 1e-10);
  EXPECT_GE(det.GetLevel(), 0.0);
}

// ------------------------------------------------------------------ ballistics

TEST(LevelDetectorBallistics, PeakHoldsForATenthThenFalls20DbIn300ms) {
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    CLevelDetector det;
    det.Init(0, 0, 0.1, 0.3, 0, fs, vorn::dsp::kDetectorPeak, 0);
    const int held = static_cast<int>(std::floor(0.1 * fs)) + 1;
    const int fall = static_cast<int>(0.3 * fs);
    std::vector<double> level;
    for (int i = 0; i < held + fall + 10; ++i) {
      det.Process(i == 0 ? 1.0 : 0.0, i == 0 ? 0.0 : 0.99, 1);  // link 1: the second channel never counts
      level.push_back(det.GetLevel());
    }
    EXPECT_EQ(level[0], 1.0) << fs;
    EXPECT_EQ(level[held - 1], 1.0) << fs;
    EXPECT_LT(level[held], 1.0) << fs;
    EXPECT_NEAR(20.0 * std::log10(level[held - 1 + fall]), -20.0, 0.01) << fs;
    EXPECT_EQ(det.GetMaximum(), 1.0);
  }
}

TEST(LevelDetectorBallistics, RmsSettlesAtSineRmsAndOffsetFactorRestoresPeak) {
  const double fs = 48000;
  CLevelDetector det;
  det.Init(0.6, 0, 0, 0, -3.0, fs, vorn::dsp::kDetectorRmsMean, 0);
  for (int i = 0; i < fs; ++i) det.Process(std::sin(2 * kPi * 1000.0 * i / fs), 0.25, 1);
  EXPECT_NEAR(det.GetLevel(), std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(det.GetLevel() * det.GetLevelOffsetFactor(), 0.9989, 2e-4);
}

TEST(LevelDetectorBallistics, VuRisesLikeAVuMeter) {
  // A standard VU needle reaches 99 % of its reading in 300 ms +-10 % and overshoots by 1 to 1.5 %.
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    CLevelDetector det;
    det.Init(0.27, 0, 0, 0, -18.0, fs, vorn::dsp::kDetectorVu, 0);  // the VU meter's offset: -18 dB
    std::vector<double> level;
    for (int i = 0; i < 2 * fs; ++i) {
      det.Process(0.5 * std::sin(2 * kPi * 1000.0 * i / fs), 0.0, 3);  // link 3: copies the first channel
      level.push_back(det.GetLevel());
    }
    double steady = 0.0;
    for (size_t i = level.size() - static_cast<size_t>(fs / 2); i < level.size(); ++i) steady += level[i];
    steady /= fs / 2;
    EXPECT_NEAR(steady / 0.5, 1.0, 4e-3) << fs;  // calibrated so that a sine reads its amplitude
    size_t rise = 0;
    while (level[rise] < 0.99 * steady) ++rise;
    EXPECT_NEAR(rise / fs, 0.3, 0.03) << fs;
    const double overshoot = *std::max_element(level.begin(), level.end()) / steady - 1.0;
    EXPECT_GT(overshoot, 0.01) << fs;
    EXPECT_LT(overshoot, 0.015) << fs;
    // Offsets follow one convention: an offset of -X dB gives the factor 10^(X/20), as RMS's -3 dB
    // gives 10^(3/20); so the VU's -18 dB shows 0 dBFS of sine as +18.
    EXPECT_NEAR(det.GetLevelOffsetFactor(), std::pow(10.0, 18.0 / 20.0), 1e-12);
  }
}

// A VU meter averages the rectified signal: its steady reading of a DC level d and of a sine of
// amplitude A stand in the ratio of their mean absolute values, d : 2A/pi (the needle's clamped
// integrators ripple on the sine, a quarter per cent at most).
TEST(LevelDetectorBallistics, VuAveragesTheRectifiedSignal) {
  const double fs = 48000;
  auto steadyReading = [fs](const std::function<double(int)>& x) {
    CLevelDetector det;
    det.Init(0.27, 0, 0, 0, 0, fs, vorn::dsp::kDetectorVu, 0);
    double sum = 0.0;
    const int n = static_cast<int>(2 * fs), tail = static_cast<int>(fs / 2);
    for (int i = 0; i < n; ++i) {
      det.Process(x(i), 0.0, 3);
      if (i >= n - tail) sum += det.GetLevel();
    }
    return sum / tail;
  };
  const double dc = steadyReading([](int) { return -0.4; });
  const double sine = steadyReading([fs](int i) { return 0.5 * std::sin(2 * kPi * 1000.0 * i / fs); });
  EXPECT_NEAR((dc / sine) / (0.4 / (2 * 0.5 / kPi)), 1.0, 2.5e-3);  // within the needle's ripple
}

// ------------------------------------------------------------------ link modes and lifecycle

TEST(LevelDetector, LinkModesChooseZeroOrCopyByMode) {
  const double a = 0.5, b = -0.9;
  const struct {
    int mode, link;
    double expected;
  } rows[] = {
      {vorn::dsp::kDetectorPeak, 0, 0.9},
      {vorn::dsp::kDetectorPeak, 1, 0.5},
      {vorn::dsp::kDetectorPeak, 3, 0.5},
      {vorn::dsp::kDetectorPeak, 2, 0.9},
      {vorn::dsp::kDetectorPeak, 4, 0.9},
      {vorn::dsp::kDetectorRmsSum, 0, std::sqrt(a * a + b * b)},
      {vorn::dsp::kDetectorRmsSum, 1, 0.5},  // the other channel zeroed
      {vorn::dsp::kDetectorRmsSum, 2, 0.9},
      {vorn::dsp::kDetectorRmsMean, 0, std::sqrt((a * a + b * b) / 2)},
      {vorn::dsp::kDetectorRmsMean, 1, 0.5},  // the other channel replaced by a copy
      {vorn::dsp::kDetectorRmsMean, 4, 0.9},
  };
  for (const auto& r : rows) {
    CLevelDetector det;
    det.Init(0, 0, 0, 0, 0, 48000, r.mode, 0);  // a one-sample window
    det.Process(a, b, r.link);
    EXPECT_NEAR(det.GetLevel(), r.expected, 1e-12) << "mode " << r.mode << " link " << r.link;
  }
  // VU: the copy makes link 1 read |a| where zeroing would read |a| / 2.
  CLevelDetector vu1, vu0;
  vu1.Init(0.27, 0, 0, 0, 0, 48000, vorn::dsp::kDetectorVu, 0);
  vu0.Init(0.27, 0, 0, 0, 0, 48000, vorn::dsp::kDetectorVu, 0);
  for (int i = 0; i < 96000; ++i) {
    vu1.Process(0.6, 0.0, 1);
    vu0.Process(0.6, 0.0, 0);
  }
  EXPECT_NEAR(vu1.GetLevel() / vu0.GetLevel(), 2.0, 1e-9);
}

TEST(LevelDetector, MaximumOnlyRisesInitKeepsItResetClearsIt) {
  CLevelDetector det;
  det.Init(0, 0, 0, 0.01, 0, 48000, vorn::dsp::kDetectorPeak, 0);
  det.Process(0.8, 0, 0);
  for (int i = 0; i < 4800; ++i) det.Process(0.1, 0, 0);
  EXPECT_EQ(det.GetMaximum(), 0.8);
  EXPECT_NEAR(det.GetLevel(), 0.1, 1e-6);
  det.Process(0.5, 0, 0);
  EXPECT_EQ(det.GetMaximum(), 0.8);

  det.Init(0.6, 0, 0, 0, 0, 48000, vorn::dsp::kDetectorRmsMean, 0);
  EXPECT_EQ(det.GetMaximum(), 0.8);
  EXPECT_EQ(det.GetLevel(), 0.5);

  det.Reset();
  EXPECT_EQ(det.GetMaximum(), 0.0);
  EXPECT_EQ(det.GetLevel(), 0.0);
  det.Process(0.0, 0.0, 0);
  EXPECT_EQ(det.GetLevel(), 0.0);  // the RMS window was cleared too
}

TEST(LevelDetector, LookAheadDelaysAndNegativeMeansNone) {
  for (double ms : {1.0, 0.0, -5.0}) {
    CLevelDetector det;
    det.Init(0, 0, 0, 0, 0, 48000, vorn::dsp::kDetectorPeak, ms);
    const int delay = ms > 0 ? 48 : 0;
    int first = -1;
    for (int i = 0; i < 100; ++i) {
      det.Process(i == 0 ? 1.0 : 0.0, 0.0, 0);
      if (first < 0 && det.GetLevel() > 0) first = i;
    }
    EXPECT_EQ(first, delay) << ms;
  }
}

TEST(LevelDetector, ProcessAllocatesNothingInAnyMode) {
  for (int mode : {0, 1, 2, 3, 4, 6}) {
    CLevelDetector det;
    det.Init(0.3, 0.01, 0.1, 0.3, 0, 48000, mode, 2.0);
    vorn::test::ScopedAllocationCounter guard;
    for (int i = 0; i < 20000; ++i) det.Process(std::sin(i * 0.01), std::cos(i * 0.02), i % 5);
    det.Reset();
    EXPECT_EQ(guard.Count(), 0u) << mode;
    EXPECT_TRUE(std::isfinite(det.GetLevel()));
  }
}

// A block is n single pairs: the level after every pair, and what the editor reads at the end, are the
// same whether the pairs come one by one or in blocks of any length.
TEST(LevelDetectorBlocks, BlocksOfAnyLengthGiveTheLevelsOfSinglePairs) {
  struct Mode {
    double window, attack, hold, release;
    int mode;
    double lookAheadMs;
  };
  const Mode modes[] = {{0, 0, 0.1, 0.3, 6, 0}, {0.6, 0, 0, 0, 1, 0}, {0.3, 0, 0, 0, 2, 0}, {3, 0, 0, 0, 3, 0},
                        {0.27, 0, 0, 0, 4, 0},  {0, 0.01, 0.02, 0.05, 6, 2.0}, {0.05, 0.01, 0, 0.02, 0, 0}};
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> a(20000), b(20000);
  for (size_t i = 0; i < a.size(); ++i) {
    const double burst = (i / 3000) % 2 ? 1.0 : 0.05;  // loud and quiet stretches: attack, hold, release
    a[i] = burst * d(rng);
    b[i] = 0.5 * burst * d(rng);
  }
  for (const Mode& m : modes)
    for (int link = 0; link <= 4; ++link) {
      SCOPED_TRACE(testing::Message() << "mode " << m.mode << " look-ahead " << m.lookAheadMs << " link " << link);
      CLevelDetector single, blocks;
      single.Init(m.window, m.attack, m.hold, m.release, 0.0, 48000.0, m.mode, m.lookAheadMs);
      blocks.Init(m.window, m.attack, m.hold, m.release, 0.0, 48000.0, m.mode, m.lookAheadMs);
      std::vector<double> levels(a.size());
      for (size_t at = 0, n = 1; at < a.size(); at += n, n = n % 700 + 37) {
        n = std::min(n, a.size() - at);
        blocks.ProcessBlock(a.data() + at, b.data() + at, int(n), link, levels.data() + at);
      }
      for (size_t i = 0; i < a.size(); ++i) {
        single.Process(a[i], b[i], link);
        ASSERT_EQ(single.GetLevel(), levels[i]) << "pair " << i;
      }
      EXPECT_EQ(single.GetLevel(), blocks.GetLevel());
      EXPECT_EQ(single.GetMaximum(), blocks.GetMaximum());
    }
}

}  // namespace
