// The block chain's small pieces against numpy/scipy references and their own stated rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/ChainHelpers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestData.h"

namespace {

// Non-comment lines of a fixture, each split into numbers.
std::vector<std::vector<double>> ReadFixture(const std::string& name) {
  // A missing fixture file gives no rows rather than an error; the loudness test catches that with
  // ASSERT_FALSE, and the display-listen test catches it through its final case count.
  std::ifstream in(vorn::test::SourcePath("tests/plugin/data/" + name));
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only a '#' in the first column marks a comment line; a '#' after leading spaces would reach
    // the number parser.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    std::vector<double> row;
    double v;
    while (ss >> v) row.push_back(v);
    // Parsing stops at the first token that is not a number. A line that starts with text still
    // adds a row, which may be empty.
    rows.push_back(row);
  }
  return rows;
}

TEST(SampleDelayLine, DelaysByItsLengthAndPassesThroughAtZero) {
  SampleDelayLine line;
  line.Create();
  // Create without arguments leaves the length at zero, so each call returns its own input.
  EXPECT_EQ(line.Process(0.25), 0.25);
  line.SetLength(3);
  std::vector<double> out;
  for (int i = 1; i <= 8; ++i) out.push_back(line.Process(i));
  // At length 3 the input 1 comes out on the fourth call. The three zeros before it come from the
  // freshly cleared buffer.
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1, 2, 3, 4, 5}));
}

// Blocks that wrap the ring once, several times or not at all, written to another buffer, in place
// or only fed, give what the sample-by-sample form gives.
TEST(SampleDelayLine, BlocksGiveTheSamplesOfSampleBySample) {
  enum Output { kSeparate, kInPlace, kFedOnly };
  for (int length : {0, 1, 7, 64}) {
    for (Output output : {kSeparate, kInPlace, kFedOnly}) {
      SCOPED_TRACE(testing::Message() << "length " << length << " output " << output);
      SampleDelayLine blocks, samples;
      blocks.Create(128);
      samples.Create(128);
      blocks.SetLength(length);
      samples.SetLength(length);
      int next = 1;
      // These block sizes add up to 236. A block of 150 is longer than the 128 passed to Create,
      // so at lengths 1 and 7 one block wraps the ring many times. The block of 0 checks that an
      // empty call changes nothing.
      for (int n : {5, 1, 64, 150, 3, 0, 13}) {
        std::vector<double> in(n), out(n, -1.0), expected(n);
        for (double& x : in) x = next++;
        // The reference output is taken before the block call, because the in-place case
        // overwrites `in`.
        for (int i = 0; i < n; ++i) expected[i] = samples.Process(in[i]);
        if (output == kSeparate) {
          blocks.ProcessBlock(in.data(), out.data(), n);
          EXPECT_EQ(out, expected);
        } else if (output == kInPlace) {
          blocks.ProcessBlock(in.data(), in.data(), n);
          EXPECT_EQ(in, expected);
        } else {
          // With no output buffer the ring must still be written and the position must still
          // advance. The Position check below and the final drain confirm this.
          blocks.ProcessBlock(in.data(), nullptr, n);
        }
        ASSERT_EQ(blocks.Position(), samples.Position());
      }
      // Draining length + 2 zeros plays out everything the ring holds. This compares its contents,
      // not only the position: at length 64 it holds the last 64 inputs.
      for (int i = 0; i < length + 2; ++i) ASSERT_EQ(blocks.Process(0.0), samples.Process(0.0)) << i;
    }
  }
}

TEST(SampleDelayLine, LengthChangeStartsFromClearedBufferAtPositionZero) {
  // A line that shrinks while its position is beyond the new end must neither read nor write there,
  // and a line that grows must not play samples left from before.
  SampleDelayLine line;
  line.Create();
  line.SetLength(1000);
  for (int i = 0; i < 900; ++i) line.Process(1.0);
  ASSERT_EQ(line.Position(), 900);
  line.SetLength(10);
  EXPECT_EQ(line.Position(), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(line.Process(2.0), 0.0);
  // The first 2.0 was written at position 0 after the shrink. It returns on the eleventh call at
  // length 10.
  EXPECT_EQ(line.Process(3.0), 2.0);
  line.SetLength(1000);
  // Before this, the ring was filled with 1.0 and 2.0. Every output after growing back to 1000
  // must still be zero.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(line.Process(5.0), 0.0) << i;
  line.SetLength(SampleDelayLine::kCapacity + 5);
  EXPECT_EQ(line.Length(), SampleDelayLine::kCapacity);
  line.SetLength(-3);
  EXPECT_EQ(line.Length(), 0);
}

TEST(LoudnessMatcher, MatchesNumpyReferenceSampleBySample) {
  const auto rows = ReadFixture("loudness_matcher.txt");
  ASSERT_FALSE(rows.empty());
  size_t r = 0;
  int cases = 0;
  int zeros = 0, clampedLow = 0, clampedHigh = 0;
  while (r < rows.size()) {
    // Each case starts with a header row (mode, delay, sample rate, sample count n). It is
    // followed by n rows, each holding the expected gain in its first column.
    const int mode = int(rows[r][0]);
    const int delay = int(rows[r][1]);
    const double fs = rows[r][2];
    const int n = int(rows[r][3]);
    ++r;
    ASSERT_LE(r + n, rows.size());
    LoudnessMatcher m;
    m.Create();
    m.Setup(mode, delay, fs);
    // The signal is split into eighths: all silent; normal; input silent; normal; output silent;
    // output at 0.02 (about -34 dB); out0 at 20 times (+26 dB); normal.
    const int q = n / 8;
    for (int i = 0; i < n; ++i) {
      // The same formulas as the fixture script's loudness_signals.
      double in0 = 0.5 * std::sin(0.013 * i) * (1.0 + 0.5 * std::sin(0.0011 * i));
      double in1 = 0.3 * std::sin(0.071 * i);
      double out0 = 0.25 * std::sin(0.029 * i + 0.4);
      double out1 = 0.1 * std::sin(0.17 * i);
      if (i < q) in0 = in1 = out0 = out1 = 0.0;
      if (i >= 2 * q && i < 3 * q) in0 = in1 = 0.0;
      if (i >= 4 * q && i < 5 * q) out0 = out1 = 0.0;
      if (i >= 5 * q && i < 6 * q) out0 *= 0.02, out1 *= 0.02;
      if (i >= 6 * q && i < 7 * q) out0 *= 20.0;
      const double g = m.Process(in0, in1, out0, out1);
      const double want = rows[r + i][0];
      ASSERT_NEAR(g, want, 1e-9 * std::max(1.0, want)) << "mode " << mode << " sample " << i;
      zeros += g == 0.0;
      // 0.11512925464970228 is ln(10)/20, so these two values are the gains at -12 dB and +12 dB.
      // The counters show that the matcher actually reached both limits.
      clampedLow += std::fabs(g - std::exp(-12 * 0.11512925464970228)) < 1e-12;
      clampedHigh += std::fabs(g - std::exp(12 * 0.11512925464970228)) < 1e-12;
    }
    r += n;
    ++cases;
  }
  EXPECT_EQ(cases, 2);
  EXPECT_GT(zeros, 0) << "silence in and out gives gain 0";
  EXPECT_GT(clampedLow, 0);
  EXPECT_GT(clampedHigh, 0);
}

TEST(LoudnessMatcher, OffGivesUnityAndSetupHoldsDelayInRange) {
  LoudnessMatcher m;
  m.Create();
  m.Setup(0, 10, 48000.0);
  EXPECT_EQ(m.Process(1, 1, 0, 0), 1.0);
  // A delay of 1 << 20 is held at kDelayCapacity.
  m.Setup(1, 1 << 20, 48000.0);
  EXPECT_EQ(m.Delay().Length(), LoudnessMatcher::kDelayCapacity);
  // With c = 10^(-1/(T·fs)), c raised to T·fs equals 0.1, so the one-pole weight falls tenfold in
  // T seconds. T is 0.6 s in mode 1 and 3 s in mode 2.
  EXPECT_DOUBLE_EQ(m.Coefficient(), std::pow(10.0, -1.0 / (0.6 * 48000.0)));
  m.Setup(2, 0, 48000.0);
  EXPECT_DOUBLE_EQ(m.Coefficient(), std::pow(10.0, -1.0 / (3.0 * 48000.0)));
}

TEST(DisplayListenFilter, DesignAndFilterMatchScipy) {
  const auto rows = ReadFixture("display_listen.txt");
  size_t r = 0;
  int cases = 0;
  while (r < rows.size()) {
    // Header layout: fc, level and fs in columns 0 to 2; q in 3; centre in 4; b in 5; a1 in 8; a2
    // in 9; the scipy magnitude at the centre in 10; the sample count in 11. Then n rows of input
    // and expected output.
    const auto& h = rows[r++];
    const double fc0 = h[0], lev = h[1], fs = h[2];
    const int n = int(h[11]);
    const DisplayListenDesign d = DesignDisplayListenBand(fc0, lev, fs);
    SCOPED_TRACE(testing::Message() << "fc " << fc0 << " level " << lev << " fs " << fs);
    EXPECT_NEAR(d.q, h[3], 1e-12 * h[3]);
    EXPECT_DOUBLE_EQ(d.centre, h[4]);
    EXPECT_NEAR(d.b, h[5], 1e-12);
    EXPECT_NEAR(d.a1, h[8], 1e-12);
    EXPECT_NEAR(d.a2, h[9], 1e-12);
    EXPECT_NEAR(h[10], 1.0, 1e-9) << "unity at the centre (scipy freqz)";
    EXPECT_LT(std::fabs(d.a2), 1.0) << "stable";
    DisplayListenFilter f;
    SetDisplayListenCoefficients(f, d.a1, d.a2, d.b, d.g);
    for (int i = 0; i < n; ++i) {
      const double x = rows[r + i][0];
      const double want = rows[r + i][1];
      // Paths 0 and 1 share coefficients but keep separate states, so the same input must give the
      // same output on both.
      ASSERT_NEAR(ProcessDisplayListenPath(f, 0, x), want, 1e-12 * std::max(1.0, std::fabs(want))) << i;
      ASSERT_NEAR(ProcessDisplayListenPath(f, 1, x), want, 1e-12 * std::max(1.0, std::fabs(want))) << i;
    }
    r += n;
    ++cases;
  }
  EXPECT_EQ(cases, 6);
}

TEST(DisplayListenFilter, CursorClampsAndListenBand) {
  struct Case {
    double hz, db, fs;
    double q, centre;
  };
  // The level is held to ±30 dB: 3.453877639491 is 30·ln(10)/20, so q = 0.7·10^1.5 ≈ 22.136. The
  // centre is held at 50 Hz or more and at 20 kHz or less. At 32 kHz it is held to 0.45·32000 =
  // 14400.
  const Case cases[] = {
      {30.0, 0.0, 44100.0, 0.7, 50.0},
      {1000.0, 40.0, 44100.0, 0.7 * std::exp(3.453877639491), 1000.0},  // +40 dB acts as +30 dB
      {1000.0, -40.0, 44100.0, 0.7 * std::exp(-3.453877639491), 1000.0},
      {25000.0, 0.0, 96000.0, 0.7, 20000.0},
      {19000.0, 0.0, 32000.0, 0.7, 14400.0},  // held below 0.45 fs at low rates
  };
  for (const Case& c : cases) {
    const DisplayListenDesign d = DesignDisplayListenBand(c.hz, c.db, c.fs);
    EXPECT_NEAR(d.q, c.q, 1e-12) << c.hz << " " << c.db;
    EXPECT_DOUBLE_EQ(d.centre, c.centre);
    EXPECT_GE(d.lower, 20.0);
    EXPECT_LE(d.upper, 22000.0);
    EXPECT_LT(d.lower, d.centre);
    EXPECT_GT(d.upper, d.centre);
  }
  EXPECT_NEAR(DesignDisplayListenBand(1000, 40, 44100).q, 22.1359, 1e-4);
  // The half-width in decades is the bandwidth in octaves divided by six.
  const DisplayListenDesign d = DesignDisplayListenBand(1000.0, 0.0, 48000.0);
  // This is asinh(1/(2q)) times 2/ln 2, the bandwidth in octaves. For q = 0.7 that is about 1.917
  // octaves, so h ≈ 0.3195 decades, giving edges near 479 Hz and 2087 Hz.
  const double h = std::log(std::sqrt(std::pow(0.5 / 0.7, 2) + 1.0) + 0.5 / 0.7) * 2.8853900817779268 / 6.0;
  EXPECT_NEAR(std::log10(d.upper) - 3.0, h, 1e-12);
  EXPECT_NEAR(3.0 - std::log10(d.lower), h, 1e-12);
}

TEST(DisplayListenFilter, DefaultIsTheThousandHertzBandAndSilenceStaysClean) {
  DisplayListenFilter f;
  f.SetDefault(44100.0);
  // 3141.59… is 1000π, so m is the cotangent of the prewarped 1 kHz angle.
  const double m = 1.0 / std::tan(3141.592653589793 / 44100.0);
  const double o = (m + 0.5005) * m + 1.0;
  EXPECT_DOUBLE_EQ(f.section[1][1].b, 0.5005 * m / o);
  // Ten unit samples and then a long tail of zeros. Every output must be exactly zero or above
  // 1e-300, so a decay into subnormals fails.
  for (int i = 0; i < 200000; ++i) {
    const double y = ProcessDisplayListenPath(f, 0, i < 10 ? 1.0 : 0.0);
    ASSERT_TRUE(std::isfinite(y));
    ASSERT_TRUE(y == 0.0 || std::fabs(y) > 1e-300) << "denormal at " << i;
  }
  EXPECT_TRUE(std::isnormal(f.section[0][0].w1) || f.section[0][0].w1 == 0.0);
}

TEST(OverIndicator, RisesHoldsThenReleases) {
  OverIndicator o;
  o.Configure(1000.0);
  // 3000 steps is 3 s when steps run at 1000 per second.
  EXPECT_EQ(o.holdLength, 3000);
  EXPECT_DOUBLE_EQ(o.release, std::pow(10.0, -1.0 / 100.0));
  o.Step(false);
  EXPECT_EQ(o.value, 0.0);
  o.Step(true);
  EXPECT_EQ(o.value, 1.0);
  EXPECT_EQ(o.state, OverIndicator::kHolding);
  for (int i = 0; i < 3000; ++i) o.Step(false);
  EXPECT_EQ(o.value, 1.0);
  o.Step(false);
  EXPECT_EQ(o.state, OverIndicator::kReleasing);
  for (int i = 0; i < 99; ++i) o.Step(false);
  // The step that switches to releasing already applies one factor of 10^(-0.01). With the 99
  // steps after it, that makes 100 factors, or exactly 0.1. Without that first factor the value
  // would be about 0.102.
  EXPECT_NEAR(o.value, 0.1, 1e-9);  // a tenth after 0.1 s
}

TEST(RecordingFadeIn, QuadraticOverATenthOfASecond) {
  RecordingFadeIn fade;
  ConfigureFadeIn(fade, 44100.0);
  ASSERT_EQ(fade.length, 4410);
  for (int k = 1; k <= 4410; ++k) {
    // The k-th factor is (k/4410)², so k = 2205 gives 0.25. Once the fade is over, the factor
    // stays at exactly 1.
    const double want = double(k) * k / (4410.0 * 4410.0);
    ASSERT_DOUBLE_EQ(NextFadeInFactor(fade), want) << k;
  }
  EXPECT_EQ(NextFadeInFactor(fade), 1.0);
}

TEST(EditorTick, PeriodIsASixtiethOfASecond) {
  // 44100/60 = 735, 48000/60 = 800 and 192000/60 = 3200. The learn phase is 5 s, which is 220500
  // samples at 44.1 kHz.
  EXPECT_EQ(TickPeriodFor(44100.0), 735);
  EXPECT_EQ(TickPeriodFor(48000.0), 800);
  EXPECT_EQ(TickPeriodFor(192000.0), 3200);
  EXPECT_EQ(LearnPhaseLengthFor(44100.0), 220500);
}

TEST(LearnCountdown, ControlValuesAndCompletionOverBlockSizes) {
  const double fs = 44100.0;
  for (int block : {1, 63, 441, 512, 4096}) {
    LearnPhase phase[2];
    SetLearnPhaseLengths(phase, fs);
    ASSERT_EQ(phase[0].length, 220500);
    StartLearnPhases(phase);
    std::vector<double> values;
    long samples = 0, phase1At = -1, doneAt = -1;
    while (doneAt < 0 && samples < 1000000) {
      const LearnEvents e = AdvanceLearnPhases(phase, block);
      samples += block;
      // A negative control value means nothing changed. Repeats are dropped, so only the sequence
      // of distinct values is compared.
      if (e.controlValue >= 0 && (values.empty() || values.back() != e.controlValue)) values.push_back(e.controlValue);
      if (e.phase1Done) phase1At = samples;
      if (e.learnDone) doneAt = samples;
    }
    SCOPED_TRACE(block);
    EXPECT_EQ(values, (std::vector<double>{0.4, 0.6, 0.8, 1.0}));
    // Phase 1 ends on the block that reaches 5 s; phase 2 counts from that same block.
    const long p1 = (220500 + block - 1) / block * long(block);
    EXPECT_EQ(phase1At, p1);
    // Phase 2 ends one rounded phase after the start of the block that ended phase 1. For a block
    // of 512 that is 220672 - 512 + 220672 = 440832.
    EXPECT_EQ(doneAt, p1 - block + (220500 + block - 1) / block * long(block));
    EXPECT_TRUE(phase[0].done && phase[1].done);
  }
}

TEST(LearnCountdown, HalfMarkIsAFractionNotAnIntegerDivision) {
  LearnPhase phase[2];
  SetLearnPhaseLengths(phase, 44100.0);
  StartLearnPhases(phase);
  EXPECT_LT(AdvanceLearnPhases(phase, 1000).controlValue, 0.0);  // far from half: no change yet
  EXPECT_LT(AdvanceLearnPhases(phase, 109000).controlValue, 0.0);
  // Half of 220500 is 110250. The first two calls reach only 110000; the third reaches 111000 and
  // so passes the half mark.
  EXPECT_EQ(AdvanceLearnPhases(phase, 1000).controlValue, 0.4);
}

TEST(LearnCountdown, RateChangeEndsOnlyPhasesWhoseLengthChanged) {
  LearnPhase phase[2];
  SetLearnPhaseLengths(phase, 48000.0);
  StartLearnPhases(phase);
  AdvanceLearnPhases(phase, 100);
  SetLearnPhaseLengths(phase, 48000.0);
  EXPECT_FALSE(phase[0].done);
  // Setting the same rate again keeps the countdown: 240000 is 5 s at 48 kHz, minus the 100
  // samples already counted.
  EXPECT_EQ(phase[0].remaining, 240000 - 100);
  SetLearnPhaseLengths(phase, 96000.0);
  // At 96 kHz the length changes, so the running phase ends with nothing remaining.
  EXPECT_TRUE(phase[0].done);
  EXPECT_EQ(phase[0].remaining, 0);
  StartLearnPhases(phase);
  StopLearnPhases(phase);
  EXPECT_TRUE(phase[0].done && phase[1].done);
  EXPECT_EQ(phase[0].remaining, 0);
}

TEST(ChainParts, ProcessingAllocatesNothing) {
  SampleDelayLine line;
  line.Create();
  line.SetLength(100);
  LoudnessMatcher m;
  m.Create();
  m.Setup(1, 50, 48000.0);
  DisplayListenFilter f;
  f.SetDefault(48000.0);
  OverIndicator o;
  o.Configure(48000.0);
  RecordingFadeIn fade;
  ConfigureFadeIn(fade, 48000.0);
  // Only allocations made after the guard exists are counted, so the setup calls above fall
  // outside it.
  vorn::test::ScopedAllocationCounter guard;
  double acc = 0.0;
  for (int i = 0; i < 1000; ++i) {
    // i & 1 alternates between display-listen paths 0 and 1, so both states are exercised.
    acc += line.Process(i) + m.Process(0.1, 0.2, 0.3, 0.1) + ProcessDisplayListenPath(f, i & 1, 0.5);
    acc *= NextFadeInFactor(fade);
    o.Step(acc > 1.0);
  }
  EXPECT_EQ(guard.Count(), 0u);
}

}  // namespace
