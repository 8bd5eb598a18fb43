#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dsp/common/Numbers.h"
#include "dsp/dynamics/SpectralDynamics.h"
#include "dsp/fft/Windows.h"
#include "support/AllocationCounter.h"
#include "support/TestData.h"

namespace {

using vorn::dsp::CSpectralDynamics;
using vorn::dsp::GainReductionMeter;
constexpr auto kFollowRate = CSpectralDynamics::QualityLink::kFollowRate;
constexpr auto kFixed = CSpectralDynamics::QualityLink::kFixed;

using vorn::dsp::kPi;  // dsp/common/Numbers.h

using Signal = std::vector<double>;

struct Stereo {
  Signal ch[2];
  explicit Stereo(std::size_t n = 0) : ch{Signal(n, 0.0), Signal(n, 0.0)} {}
  std::size_t size() const { return ch[0].size(); }
};

Stereo Noise(std::mt19937& rng, std::size_t n, double amplitude) {
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  Stereo s(n);
  for (auto& c : s.ch)
    for (auto& x : c) x = dist(rng);
  return s;
}

// A sine centred on bin k of an N-point frame, in both channels.
Stereo BinSine(std::size_t length, int n, double bin, double amplitude) {
  Stereo s(length);
  for (std::size_t i = 0; i < length; ++i) s.ch[0][i] = s.ch[1][i] = amplitude * std::cos(2 * kPi * bin * i / n);
  return s;
}

// Runs audio and detection through the processor in blocks whose sizes cycle through `blocks`.
Stereo Stream(CSpectralDynamics& sd, const Stereo& audio, const Stereo& detection, double mix,
           const std::vector<int>& blocks = {512}) {
  Stereo out(audio.size());
  std::size_t pos = 0;
  for (std::size_t b = 0; pos < audio.size(); ++b) {
    const int n = static_cast<int>(std::min<std::size_t>(blocks[b % blocks.size()], audio.size() - pos));
    const double* in[2] = {audio.ch[0].data() + pos, audio.ch[1].data() + pos};
    const double* det[2] = {detection.ch[0].data() + pos, detection.ch[1].data() + pos};
    double* o[2] = {out.ch[0].data() + pos, out.ch[1].data() + pos};
    sd.ProcessBlock(in, det, o, n, 2, mix);
    pos += static_cast<std::size_t>(n);
  }
  return out;
}

// The processor's per-frame gain law for one bin, written from its definition.
double ExpectedGain(double level, double threshold, double strength) {
  return level > threshold ? std::pow(threshold / level, strength) : 1.0;
}

// Attack and release without smoothing over time: every bin's gain follows its target at once.
void MakeInstant(CSpectralDynamics& sd) {
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i <= sd.GetHalfFrameLength(); ++i) {
      sd.BinStates(ch)[i].attackCoefficient = 0.0;
      sd.BinStates(ch)[i].releaseCoefficient = 0.0;
    }
  }
}

// The synthesis window's centre value, which scales a frame's pass-through. MakeWindow is checked
// against scipy's windows on its own.
double WindowCentre(int n) {
  return vorn::dsp::MakeWindow(n, vorn::dsp::WindowShape::kHannSquared, false)[static_cast<std::size_t>(n / 2)];
}

// The level calibration of an N-point frame by its rule: -2.7 dB at 512 points and 3 dB more per
// doubling of N.
double CalibrationFor(int n) { return std::pow(10.0, (-2.7 + 3.0 * std::log2(n / 512.0)) / 20.0); }

// --- Quality table ----------------------------------------------------------------------------------

TEST(SpectralDynamics, QualityTable) {
  struct Row {
    double rate;
    int index, factor;
    bool link;
    int frameLength;
    double calibration;
  };
  const double cal[] = {CalibrationFor(512),  CalibrationFor(1024), CalibrationFor(2048), CalibrationFor(4096),
                        CalibrationFor(8192), CalibrationFor(16384), CalibrationFor(256)};
  const double minus3Db = std::pow(10.0, -3.0 / 20.0), minus6Db = std::pow(10.0, -6.0 / 20.0);
  const Row rows[] = {
      {44100, 0, 1, true, 512, cal[0]},          {44100, 1, 1, true, 1024, cal[1]},
      {44100, 2, 1, true, 2048, cal[2]},         {44100, 3, 1, true, 4096, cal[3]},
      {44100, 4, 1, true, 8192, cal[4]},         {44100, 5, 1, true, 16384, cal[5]},
      {44100, 6, 1, true, 256, cal[6]},          {44100, 7, 1, true, 512, cal[6]},   // unknown index
      {48000, 1, 1, true, 1024, cal[1]},         {48001, 1, 1, true, 2048, cal[2]},  // remap from 48001 Hz
      {96000, 1, 1, true, 2048, cal[2]},         {96000, 1, 1, false, 1024, cal[1]},
      {96000, 6, 1, true, 512, cal[0]},          {96000, 9, 1, true, 4096, cal[3]},  // out of range: 3, final
      {192000, 1, 1, true, 4096, cal[3]},        {192000, 5, 1, true, 16384, cal[5]},
      {192001, 1, 1, true, 1024, cal[1]},        {88200, 1, 2, true, 2048, cal[2] * minus3Db},
      {176400, 1, 4, true, 4096, cal[3] * minus6Db},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.rate) + " Hz, index " + std::to_string(r.index));
    CSpectralDynamics sd;
    EXPECT_EQ(sd.GetLatency(), 0);
    EXPECT_TRUE(sd.SetQuality(r.rate, r.index, r.factor, r.link ? kFollowRate : kFixed));
    EXPECT_EQ(sd.GetFrameLength(), r.frameLength);
    EXPECT_EQ(sd.GetHalfFrameLength(), r.frameLength / 2);
    EXPECT_NEAR(sd.GetLevelCalibration(), r.calibration, 1e-14 * r.calibration);
    EXPECT_EQ(sd.GetLatency(), r.frameLength + r.frameLength / 2);
    EXPECT_EQ(sd.Convolver().GetLatency(), r.frameLength);  // the frame buffering; the owner adds N/2
    EXPECT_TRUE(sd.GetCentreShift());
    // The meters count steps at fs/(N/2): meter A holds for about two seconds.
    EXPECT_EQ(sd.Meter(0).holdFrames, static_cast<int>(r.rate / (r.frameLength / 2)));
  }
  // The documented latencies at the processing rate, quality by quality.
  const int latencies[] = {768, 1536, 3072, 6144, 12288, 24576, 384};
  for (int q = 0; q < 7; ++q) {
    CSpectralDynamics sd;
    sd.SetQuality(44100, q, 1, kFollowRate);
    EXPECT_EQ(sd.GetLatency(), latencies[q]) << q;
  }
}

TEST(SpectralDynamics, RepeatedSetQualityChangesNothing) {
  CSpectralDynamics sd;
  ASSERT_TRUE(sd.SetQuality(96000, 1, 1, kFollowRate));
  sd.strength = 3.0;
  sd.threshold = 0.5;
  sd.BinStates(0)[5].smoothedGain = 0.25;
  EXPECT_FALSE(sd.SetQuality(96000, 1, 1, kFollowRate));
  EXPECT_FALSE(sd.SetQuality(96000, 1, 1, kFollowRate));
  EXPECT_EQ(sd.GetFrameLength(), 2048);
  EXPECT_EQ(sd.GetQualityIndex(), 2);
  EXPECT_EQ(sd.strength, 3.0);
  EXPECT_EQ(sd.threshold, 0.5);
  EXPECT_EQ(sd.BinStates(0)[5].smoothedGain, 0.25);

  // A new rate with the same frame length keeps the per-bin state and only moves the rate-dependent
  // coefficients.
  const double attack = sd.BinStates(1)[10].attackCoefficient;
  EXPECT_TRUE(sd.SetQuality(88200, 1, 1, kFollowRate));
  EXPECT_EQ(sd.GetFrameLength(), 2048);
  EXPECT_EQ(sd.BinStates(0)[5].smoothedGain, 0.25);
  EXPECT_EQ(sd.BinStates(1)[10].attackCoefficient, attack);
  EXPECT_EQ(sd.strength, 3.0);
  EXPECT_EQ(sd.Meter(0).holdFrames, static_cast<int>(88200.0 / 1024));

  // A new frame length rebuilds everything with the defaults.
  EXPECT_TRUE(sd.SetQuality(88200, 3, 1, kFollowRate));
  EXPECT_EQ(sd.GetFrameLength(), 8192);
  EXPECT_EQ(sd.strength, 1.0);
  EXPECT_EQ(sd.BinStates(0)[5].smoothedGain, 1.0);

  // Rates that are not positive numbers are refused and change nothing.
  EXPECT_FALSE(sd.SetQuality(0.0, 1, 1, kFollowRate));
  EXPECT_FALSE(sd.SetQuality(std::numeric_limits<double>::quiet_NaN(), 1, 1, kFollowRate));
  EXPECT_EQ(sd.GetFrameLength(), 8192);
}

// --- Transparency -----------------------------------------------------------------------------------

// With nothing above the threshold (silent detection), with mix 0 or in bypass, the output is the
// input delayed by N + N/2; the window leaves its centre value w[N/2] as the gain, except in bypass.
TEST(SpectralDynamics, TransparentWhenNothingExceedsThreshold) {
  struct Case {
    int quality;
    bool bypass;
    bool loudDetection;
    double mix;
    bool inPlace;
    std::vector<int> blocks;
  };
  const Case cases[] = {
      {6, false, false, 1.0, false, {256}},            // Eco Eco, N = 256
      {0, false, false, 1.0, false, {1, 700, 33}},     // Eco, blocks off the frame grid
      {1, false, true, 0.0, false, {4096, 5}},         // loud detection, but mix 0
      {0, true, true, 1.0, false, {512}},              // bypass: exact delay, no window
      {6, false, false, 0.7, true, {100}},             // output written over the input
  };
  std::mt19937 rng(99);
  for (const auto& c : cases) {
    SCOPED_TRACE("quality " + std::to_string(c.quality) + (c.bypass ? " bypass" : ""));
    CSpectralDynamics sd;
    sd.SetQuality(44100, c.quality, 1, kFollowRate);
    sd.bypass = c.bypass;
    sd.threshold = 1e-4;
    const int n = sd.GetFrameLength();
    const std::size_t length = 8 * static_cast<std::size_t>(n) + 123;
    const Stereo audio = Noise(rng, length, 1.0);
    const Stereo detection = c.loudDetection ? Noise(rng, length, 1.0) : Stereo(length);
    Stereo out;
    if (c.inPlace) {
      out = audio;
      std::size_t pos = 0;
      for (std::size_t b = 0; pos < length; ++b) {
        const int k = static_cast<int>(std::min<std::size_t>(c.blocks[b % c.blocks.size()], length - pos));
        double* io[2] = {out.ch[0].data() + pos, out.ch[1].data() + pos};
        const double* det[2] = {detection.ch[0].data() + pos, detection.ch[1].data() + pos};
        sd.ProcessBlock(io, det, io, k, 2, c.mix);
        pos += static_cast<std::size_t>(k);
      }
    } else {
      out = Stream(sd, audio, detection, c.mix, c.blocks);
    }
    const int latency = sd.GetLatency();
    ASSERT_EQ(latency, n + n / 2);
    const double gain = c.bypass ? 1.0 : WindowCentre(n);
    for (int ch = 0; ch < 2; ++ch) {
      double worst = 0.0;
      for (std::size_t i = 0; i < length; ++i) {
        const double expected = i >= static_cast<std::size_t>(latency) ? audio.ch[ch][i - latency] * gain : 0.0;
        worst = std::max(worst, std::fabs(out.ch[ch][i] - expected));
      }
      EXPECT_LT(worst, 1e-9) << "channel " << ch;
    }
  }
}

// Loud detection in every bin against a zero threshold drives every gain to 0; what reaches the audio
// is then set by the mix and the reduction floor alone: a flat gain curve g, so the output is the
// delayed input times g and the window's centre value.
TEST(SpectralDynamics, UniformReductionScalesOutput) {
  struct Case {
    double mix, maxReductionDb, gain;
  };
  const Case cases[] = {{1.0, -20.0, 0.1}, {0.6, -90.0, 0.4}, {1.0, -6.0, std::pow(10.0, -6.0 / 20)}};
  std::mt19937 rng(42);
  for (const auto& c : cases) {
    SCOPED_TRACE("mix " + std::to_string(c.mix));
    CSpectralDynamics sd;
    sd.SetQuality(44100, 6, 1, kFollowRate);
    const int n = sd.GetFrameLength();
    MakeInstant(sd);
    sd.threshold = 0.0;
    sd.selectivityCutoff = 0.5;  // a flat curve stays flat under the smoothing
    sd.SetMaximumReduction(c.maxReductionDb);
    const Stereo audio = Noise(rng, 10 * n, 1.0);
    const Stereo det = Noise(rng, 10 * n, 1.0);
    const Stereo out = Stream(sd, audio, det, c.mix, {300});
    const int latency = sd.GetLatency();
    const double g = c.gain * WindowCentre(n);
    for (int ch = 0; ch < 2; ++ch)
      for (std::size_t i = latency; i < audio.size(); ++i) ASSERT_NEAR(out.ch[ch][i], g * audio.ch[ch][i - latency], 1e-9) << i;
  }
}

// --- Static gain law --------------------------------------------------------------------------------

// A bin-centred sine in the detection path, with attack and release forced to instant and no
// smoothing across frequency: the gain at its bin is (T/E)^strength with E = A/2 * calibration * tilt.
TEST(SpectralDynamics, StaticGainCurve) {
  struct Case {
    double amplitude, thresholdDb, strength, tilt, maxReductionDb;
    int bin;
  };
  const Case cases[] = {
      {0.5, -30, 1.0, 0.0, -90, 40},    // 17.4 dB above threshold, plain ratio
      {0.5, -30, 2.5, 0.0, -90, 40},    // stronger law
      {0.5, -30, 0.1, 0.0, -90, 300},   // weakest law
      {0.01, -30, 1.0, 0.0, -90, 40},   // below the threshold: gain 1
      {0.9, -60, 10.0, 0.0, -20, 80},   // the limit keeps the gain at 0.1
      {0.9, -60, 10.0, 0.0, -90, 80},   // without it the gain falls far below the -90 dB floor
      {0.5, -30, 1.0, 6.0, -90, 23},    // the pivot bin (1 kHz at 44.1 kHz, N 1024): tilt has no effect
      {0.5, -30, 1.0, 6.0, -90, 46},    // one octave up the level counts 6 dB more
      {2.0, -30, 1.0, -9.0, -90, 92},   // two octaves up at -9 dB/octave: 18 dB less
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("bin " + std::to_string(c.bin) + " strength " + std::to_string(c.strength));
    CSpectralDynamics sd;
    sd.SetQuality(44100, 1, 1, kFollowRate);
    const int n = sd.GetFrameLength();
    MakeInstant(sd);
    sd.selectivityCutoff = 1.0;
    sd.thresholdDb = c.thresholdDb;
    sd.threshold = std::pow(10.0, c.thresholdDb / 20);
    sd.strength = c.strength;
    sd.tilt = c.tilt;
    sd.SetMaximumReduction(c.maxReductionDb);
    const Stereo det = BinSine(4 * n, n, c.bin, c.amplitude);
    Stream(sd, Stereo(4 * n), det, 1.0);

    // The tilt pivots about 1 kHz: bin 23 of 43.07 Hz at 44.1 kHz and N 1024 (bin 23.2 truncated).
    constexpr int kPivotBin = 23;
    const double tiltGain = std::pow(static_cast<double>(c.bin) / kPivotBin, c.tilt / 6.0);
    const double level = c.amplitude / 2 * sd.GetLevelCalibration() * tiltGain;
    double expected = ExpectedGain(level, sd.threshold, c.strength);
    if (c.maxReductionDb > -90) expected = std::max(expected, std::pow(10.0, c.maxReductionDb / 20));
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(sd.SmoothedCurve(ch)[c.bin], expected, 1e-9 * std::max(expected, 1e-3));
    // Bins far from the sine stay at 1, and with the limit on no gain goes below its floor.
    EXPECT_NEAR(sd.SmoothedCurve(0)[c.bin + 40], 1.0, 1e-9);
    for (int i = 0; i <= n / 2; ++i)
      if (c.maxReductionDb > -90) {
        ASSERT_GE(sd.SmoothedCurve(0)[i], 0.1 - 1e-15) << i;
      }
    EXPECT_NEAR(sd.GetPeakLevel(), level, 1e-9 * level);
  }
}

// The two detection channels are measured apart and cross-mixed by the link: a sine in channel 0
// alone reaches channel 1 only through the link.
TEST(SpectralDynamics, ChannelLink) {
  for (const double link : {0.0, 0.25, 0.5}) {
    SCOPED_TRACE("link " + std::to_string(link));
    CSpectralDynamics sd;
    sd.SetQuality(44100, 0, 1, kFollowRate);
    const int n = sd.GetFrameLength(), bin = 50;
    MakeInstant(sd);
    sd.selectivityCutoff = 1.0;
    sd.threshold = 0.001;
    sd.channelLink = link;
    Stereo det = BinSine(4 * n, n, bin, 0.6);
    std::fill(det.ch[1].begin(), det.ch[1].end(), 0.0);
    Stream(sd, Stereo(4 * n), det, 1.0);
    const double level = 0.3 * sd.GetLevelCalibration();
    EXPECT_NEAR(sd.SmoothedCurve(0)[bin], ExpectedGain((1 - link) * level, sd.threshold, 1.0), 1e-12);
    EXPECT_NEAR(sd.SmoothedCurve(1)[bin], ExpectedGain(link * level, sd.threshold, 1.0), 1e-12);
  }
}

// One signal in both channels, computed once: the output stays the two-channel result (up to rounding)
// while twins are on, and across the switches both ways, where one channel hands its gains, history
// and tails to the other. Phases: twins on, two distinct channels, twins on again. With the slope
// estimate on, the twins' one transform carries the mono audio too. The readouts are those of both
// channels all along, also while channel 0's gains, after the second switch, still come from its own
// (louder) history.
TEST(SpectralDynamics, TwinChannelsKeepTheTwoChannelResultAcrossSwitches) {
  const struct {
    double link;
    bool slope;
  } settings[] = {{0.0, false}, {0.3, false}, {0.0, true}};
  for (const auto& set : settings) {
    SCOPED_TRACE(testing::Message() << "link " << set.link << " slope " << set.slope);
    CSpectralDynamics twin, reference;
    for (CSpectralDynamics* sd : {&twin, &reference}) {
      sd->SetQuality(48000, 1, 1, kFixed);
      sd->threshold = 0.02;
      sd->channelLink = set.link;
      sd->slopeEstimationOn = set.slope;
      sd->SetBinTimeConstants(0.2, 0.4);
    }
    const int block = 384, phase = 60 * block;  // blocks off the frame grid
    std::mt19937 rng(5);
    const Stereo noise = Noise(rng, 3 * phase, 0.2);
    Stereo audio = BinSine(3 * phase, twin.GetFrameLength(), 37.0, 0.5);
    for (int i = 0; i < 3 * phase; ++i) {
      audio.ch[0][i] += noise.ch[0][i];
      // Distinct channels in the middle phase only.
      audio.ch[1][i] = (i >= phase && i < 2 * phase) ? 0.4 * audio.ch[0][i] + noise.ch[1][i] : audio.ch[0][i];
    }
    Stereo out[2] = {Stereo(3 * phase), Stereo(3 * phase)};
    double worst[3][2] = {};
    for (int pos = 0; pos < 3 * phase; pos += block) {
      const int p = pos / phase;
      twin.twinChannels = p != 1;
      const double* in[2] = {audio.ch[0].data() + pos, audio.ch[1].data() + pos};
      for (int e = 0; e < 2; ++e) {
        double* o[2] = {out[e].ch[0].data() + pos, out[e].ch[1].data() + pos};
        (e == 0 ? twin : reference).ProcessBlock(in, in, o, block, 2, 0.8);
      }
      for (int c = 0; c < 2; ++c)
        for (int i = pos; i < pos + block; ++i)
          worst[p][c] = std::max(worst[p][c], std::fabs(out[0].ch[c][i] - out[1].ch[c][i]));
      ASSERT_NEAR(twin.GetGainReductionA(), reference.GetGainReductionA(), 1e-12) << "at " << pos;
      ASSERT_NEAR(twin.GetGainReductionB(), reference.GetGainReductionB(), 1e-12) << "at " << pos;
      ASSERT_NEAR(twin.GetPeakLevel(), reference.GetPeakLevel(), 1e-12 * reference.GetPeakLevel()) << "at " << pos;
      ASSERT_NEAR(twin.GetMeasuredSlope(), reference.GetMeasuredSlope(), 1e-9) << "at " << pos;
    }
    // The reference's channel 0 ran on its own history before the last phase; the twins' is channel 1's.
    for (int p = 0; p < 3; ++p) {
      EXPECT_LT(worst[p][1], 1e-12) << "phase " << p;
      if (p < 2) {
        EXPECT_LT(worst[p][0], 1e-12) << "phase " << p;
      }
    }
    EXPECT_GT(worst[2][0], 1e-6);  // the last phase really starts from two different channel states
    EXPECT_LT(twin.GetGainReductionB(), 0.9);  // reductions took place
  }
}

// A level exactly at the threshold is not reduced; just below it, it is.
TEST(SpectralDynamics, ThresholdBoundary) {
  for (const double side : {1.0 + 1e-9, 1.0 - 1e-6}) {
    CSpectralDynamics sd;
    sd.SetQuality(44100, 1, 1, kFollowRate);
    const int n = sd.GetFrameLength();
    MakeInstant(sd);
    sd.selectivityCutoff = 1.0;
    const Stereo det = BinSine(3 * n, n, 64, 0.25);
    sd.threshold = 1e6;  // learn the level first
    Stream(sd, Stereo(3 * n), det, 1.0);
    const double level = sd.GetPeakLevel();
    sd.threshold = level * side;
    Stream(sd, Stereo(2 * n), BinSine(2 * n, n, 64, 0.25), 1.0);
    if (side > 1.0)
      EXPECT_EQ(sd.SmoothedCurve(0)[64], 1.0);
    else
      EXPECT_NEAR(sd.SmoothedCurve(0)[64], side, 1e-12);
  }
}

// --- Smoothing across frequency ---------------------------------------------------------------------

// One record of the reference file made by make_spectral_dynamics_fixtures.py: its kind, the numbers
// on its header line and the lines of numbers below it.
struct Record {
  std::string header;
  std::vector<double> params;
  std::vector<std::vector<double>> lines;
};

std::vector<Record> LoadRecords(const std::string& kind) {
  std::vector<Record> records;
  std::ifstream in(vorn::test::SourcePath("tests/dsp/data/spectral_dynamics.txt"));
  EXPECT_TRUE(in.good()) << "missing fixture";
  std::string line;
  bool inKind = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    const bool isHeader = !first.empty() && std::isalpha(static_cast<unsigned char>(first[0]));
    if (isHeader) {
      inKind = first == kind;
      if (!inKind) continue;
      records.push_back(Record{line, {}, {}});
    } else if (!inKind) {
      continue;
    } else {
      records.back().lines.emplace_back();
      words.clear();
      words.str(line);
    }
    double v;
    while (words >> v) (isHeader ? records.back().params : records.back().lines.back()).push_back(v);
  }
  return records;
}

TEST(SpectralDynamics, SmoothGainCurveMatchesScipy) {
  CSpectralDynamics sd;
  sd.SetQuality(44100, 1, 1, kFollowRate);  // 513 bins of scratch, more than the fixture's curves
  const auto records = LoadRecords("smooth");
  EXPECT_EQ(records.size(), 11u);
  for (const auto& rec : records) {
    SCOPED_TRACE(rec.header);
    const double cutoff = rec.params[0], strength = rec.params[1];
    const int count = static_cast<int>(rec.params[2]);
    const auto& curve = rec.lines[0];
    const auto& expected = rec.lines[1];
    ASSERT_EQ(static_cast<int>(curve.size()), count);
    std::vector<double> out(curve.size());
    const double smallest = sd.SmoothGainCurve(curve.data(), out.data(), count, cutoff, 0.5, strength);
    double worst = 0.0;
    for (int j = 0; j < count; ++j) worst = std::max(worst, std::fabs(out[j] - expected[j]));
    EXPECT_LT(worst, 1e-12);
    EXPECT_DOUBLE_EQ(smallest, std::min(1.0, *std::min_element(expected.begin(), expected.end())));
  }

  // Cutoff 1 or more: no smoothing, only strength and floor.
  const std::vector<double> curve = {1.0, 0.5, 0.01, 0.2};
  std::vector<double> out(4);
  EXPECT_DOUBLE_EQ(sd.SmoothGainCurve(curve.data(), out.data(), 4, 1.0, 0.5, 0.5), 0.505);
  EXPECT_EQ(out, (std::vector<double>{1.0, 0.75, 1.0 - 0.99 * 0.5, 1.0 - 0.8 * 0.5}));
  sd.SetMaximumReduction(-20.0);
  EXPECT_DOUBLE_EQ(sd.SmoothGainCurve(curve.data(), out.data(), 4, 1.0, 0.5, 1.0), 0.1);
  EXPECT_DOUBLE_EQ(out[2], 0.1);
  EXPECT_EQ(out[1], 0.5);
}

// --- Custom threshold -------------------------------------------------------------------------------

TEST(SpectralDynamics, CustomThresholdMatchesReference) {
  const auto records = LoadRecords("threshold");
  EXPECT_EQ(records.size(), 2u);
  for (const auto& rec : records) {
    SCOPED_TRACE(rec.header);
    const double fs = rec.params[0];
    const int n = static_cast<int>(rec.params[1]), count = static_cast<int>(rec.params[2]);
    const auto& body = rec.lines;
    CSpectralDynamics sd;
    sd.SetQuality(fs, 1, 1, kFollowRate);
    ASSERT_EQ(sd.GetFrameLength(), n);
    sd.SetCustomThreshold(count, body[0].data(), body[1].data());
    for (int i = 0; i <= n / 2; ++i) {
      ASSERT_EQ(sd.BinStates(0)[i].customThresholdFactor, body[2][i]) << i;
      ASSERT_EQ(sd.BinStates(1)[i].customThresholdFactor, body[2][i]) << i;
    }
    EXPECT_NEAR(sd.GetCustomThresholdSlope(), body[3][0], 1e-9);
    EXPECT_NEAR(sd.GetCustomThresholdReferenceDb(), body[3][1], 1e-12);
  }
}

// Tables come from files and audio analysis. Empty, short, non-finite or non-positive ones must never
// bring NaN or infinity into the processor: they leave the threshold flat.
TEST(SpectralDynamics, HostileCustomThresholdTables) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> freqs, levels;
    int count;
    bool flat;
  };
  const Case cases[] = {
      {"empty", {}, {}, 0, true},
      {"negative count", {100.0}, {1.0}, -4, true},
      {"single entry", {1000.0}, {0.3}, 1, true},  // valid: every bin at the largest level
      {"all zero", {100.0, 1000.0}, {0.0, 0.0}, 2, true},
      {"all negative", {100.0, 1000.0}, {-1.0, -0.5}, 2, true},
      {"NaN level", {100.0, 1000.0}, {0.5, nan}, 2, true},
      {"infinite level", {100.0, 1000.0}, {inf, 0.5}, 2, true},
      {"NaN frequency", {nan, 1000.0}, {0.5, 0.5}, 2, true},
      {"one negative level", {100.0, 1000.0, 5000.0}, {1.0, -2.0, 0.5}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSpectralDynamics sd;
    sd.SetQuality(44100, 6, 1, kFollowRate);
    sd.SetCustomThreshold(c.count, c.freqs.empty() ? nullptr : c.freqs.data(),
                          c.levels.empty() ? nullptr : c.levels.data());
    const int n = sd.GetFrameLength();
    for (int i = 0; i <= n / 2; ++i) {
      const double factor = sd.BinStates(0)[i].customThresholdFactor;
      ASSERT_TRUE(std::isfinite(factor)) << i;
      ASSERT_GT(factor, 0.0) << i;
      if (c.flat) {
        ASSERT_EQ(factor, 1.0) << i;
      }
    }
    EXPECT_TRUE(std::isfinite(sd.GetCustomThresholdSlope()));
    EXPECT_TRUE(std::isfinite(sd.GetCustomThresholdReferenceDb()));
    // And the audio stays finite with the custom threshold in use.
    sd.customThresholdOn = true;
    std::mt19937 rng(1);
    const Stereo x = Noise(rng, 6 * n, 1.0);
    const Stereo y = Stream(sd, x, x, 1.0);
    for (int ch = 0; ch < 2; ++ch)
      for (double v : y.ch[ch]) ASSERT_TRUE(std::isfinite(v));
  }
}

// --- Slope estimation -------------------------------------------------------------------------------

// The probe bins reach past the top bin below about 31 kHz and past the spectrum below about 15.6 kHz:
// they are clamped to the top bin at every rate.
TEST(SpectralDynamics, EstimateSlopeAtLowAndNormalRates) {
  const auto records = LoadRecords("slope");
  EXPECT_EQ(records.size(), 3u);
  for (const auto& rec : records) {
    SCOPED_TRACE(rec.header);
    const double fs = rec.params[0];
    const int n = static_cast<int>(rec.params[1]);
    CSpectralDynamics sd;
    sd.SetQuality(fs, 1, 1, kFollowRate);
    ASSERT_EQ(sd.GetFrameLength(), n);
    // Exactly the bins 0..N/2 exist: anything read beyond them is caught by the address sanitizer.
    std::vector<double> mags(static_cast<std::size_t>(n / 2 + 1));
    for (int b = 0; b <= n / 2; ++b) mags[b] = 1.0 / (1.0 + b);
    const double rho = rec.lines[0][0];
    // One step of the slope smoother from its start value 1, whose time constant counts half frames.
    const double c = std::pow(10.0, -1.0 / (3.0 * fs / (n / 2)));
    const double expected = 20 * std::log10(rho + (1.0 - rho) * c);
    EXPECT_NEAR(sd.EstimateSlope(mags.data(), n / 2, 1.0 / n), expected, 1e-9);
  }

  // The processor measures the slope of its audio while estimation is on, also at 8 kHz.
  for (const double fs : {8000.0, 11025.0, 44100.0}) {
    CSpectralDynamics sd;
    sd.SetQuality(fs, 0, 1, kFollowRate);
    sd.slopeEstimationOn = true;
    std::mt19937 rng(4);
    const Stereo x = Noise(rng, 20 * sd.GetFrameLength(), 0.5);
    Stream(sd, x, x, 1.0);
    EXPECT_TRUE(std::isfinite(sd.GetMeasuredSlope())) << fs;
    EXPECT_NE(sd.GetMeasuredSlope(), 0.0) << fs;
    sd.slopeEstimationOn = false;
    Stream(sd, Stereo(2 * sd.GetFrameLength()), Stereo(2 * sd.GetFrameLength()), 1.0);
    EXPECT_EQ(sd.GetMeasuredSlope(), 0.0) << fs;
  }
}

// --- Time behaviour ---------------------------------------------------------------------------------

// Frames until the bin's gain has covered 90 % of a level step: the time constant t must give
// ceil(t * frame rate) frames. A frame is analysed when the next one starts to arrive, so the first
// frame of the step shows in the gain one call later; that call counts as frame 1.
int FramesToSettle(CSpectralDynamics& sd, int bin, const Stereo& step, double from, double to) {
  const int n = sd.GetFrameLength();
  Stereo silent(static_cast<std::size_t>(n));
  for (int frame = 0; frame < 2000; ++frame) {
    Stereo chunk(static_cast<std::size_t>(n));
    for (int ch = 0; ch < 2; ++ch) std::copy_n(step.ch[ch].begin(), n, chunk.ch[ch].begin());
    Stream(sd, silent, chunk, 1.0, {n});
    const double g = sd.SmoothedCurve(0)[bin];
    if (std::fabs(g - to) <= 0.1 * std::fabs(from - to)) return frame;
  }
  return -1;
}

TEST(SpectralDynamics, AttackAndReleaseTimesOnLevelSteps) {
  struct Case {
    int bin;
    double attackSeconds, releaseSeconds;
    double attackFraction, releaseFraction;  // < 0: set the coefficients from the seconds directly
  };
  const Case cases[] = {
      {64, 0.1, 0.3, -1, -1},
      {200, 0.5, 0.05, -1, -1},
      {0, 2.0, 2.0, 1.0, 1.0},       // the slow end of the owner's mapping at DC: 2 s
      {512, 0.65, 0.001, 1.0, 0.0},  // at the top bin: slow 650 ms, fast 1 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("bin " + std::to_string(c.bin));
    CSpectralDynamics sd;
    sd.SetQuality(44100, 1, 1, kFollowRate);
    const int n = sd.GetFrameLength();
    const double frameRate = 44100.0 / n;
    sd.selectivityCutoff = 1.0;
    sd.threshold = 0.01;
    if (c.attackFraction < 0) {
      for (int ch = 0; ch < 2; ++ch) {
        sd.BinStates(ch)[c.bin].attackCoefficient = std::pow(10.0, -1.0 / (c.attackSeconds * frameRate));
        sd.BinStates(ch)[c.bin].releaseCoefficient = std::pow(10.0, -1.0 / (c.releaseSeconds * frameRate));
      }
    } else {
      sd.SetBinTimeConstants(c.attackFraction, c.releaseFraction);
    }
    const Stereo loud = BinSine(n, n, c.bin, 0.8);
    // Run once to settle at the loud level's gain, learn it, then let the gain recover in silence.
    const double level = (c.bin == 0 || c.bin == n / 2 ? 0.8 : 0.4) * sd.GetLevelCalibration();
    const double target = sd.threshold / level;
    Stream(sd, Stereo(static_cast<std::size_t>(n)), Stereo(static_cast<std::size_t>(n)), 1.0, {n});  // prime
    const int attackFrames = FramesToSettle(sd, c.bin, loud, 1.0, target);
    EXPECT_EQ(attackFrames, static_cast<int>(std::ceil(c.attackSeconds * frameRate)));
    // Settle exactly at the loud level's gain, then step down to silence.
    for (int ch = 0; ch < 2; ++ch) sd.BinStates(ch)[c.bin].smoothedGain = target;
    FramesToSettle(sd, c.bin, loud, 1.0, target);
    ASSERT_NEAR(sd.SmoothedCurve(0)[c.bin], target, 1e-12);
    const int releaseFrames = FramesToSettle(sd, c.bin, Stereo(static_cast<std::size_t>(n)), target, 1.0);
    EXPECT_EQ(releaseFrames, static_cast<int>(std::ceil(c.releaseSeconds * frameRate)));
  }
}

TEST(SpectralDynamics, MeterStateMachine) {
  // Meter A as initialised: instant attack, hold, then release.
  GainReductionMeter a;
  a.attackCoefficient = 0.0;
  a.releaseCoefficient = 0.5;
  a.holdFrames = 3;
  struct Step {
    double input, value;
    int state;
  };
  const Step script[] = {
      {0.0, 0.0, 0},   // idle and nothing to do
      {0.6, 0.6, 1},   // instant attack
      {0.2, 0.6, 1},   // hold 1
      {0.2, 0.6, 1},   // hold 2
      {0.2, 0.6, 1},   // hold 3
      {0.2, 0.4, 4},   // hold used up: release starts in the same frame
      {0.2, 0.3, 4},
      {0.5, 0.5, 1},   // a rise restarts the hold
      {0.0, 0.5, 1},
  };
  for (const auto& s : script) {
    a.Step(s.input);
    EXPECT_DOUBLE_EQ(a.value, s.value);
    EXPECT_EQ(a.state, s.state);
  }
  // State 0 never releases.
  GainReductionMeter idle;
  idle.value = 0.5;
  idle.releaseCoefficient = 0.1;
  for (int i = 0; i < 10; ++i) idle.Step(0.0);
  EXPECT_EQ(idle.value, 0.5);
  // Meter B attacks with its coefficient.
  GainReductionMeter b;
  b.attackCoefficient = 0.25;
  b.Step(1.0);
  EXPECT_DOUBLE_EQ(b.value, 0.75);

  // In the processor: a loud frame pulls gain-reduction A down at once.
  CSpectralDynamics sd;
  sd.SetQuality(44100, 0, 1, kFollowRate);
  MakeInstant(sd);
  sd.selectivityCutoff = 1.0;
  EXPECT_EQ(sd.GetGainReductionA(), 1.0);
  Stream(sd, Stereo(2048), BinSine(2048, 512, 30, 0.9), 1.0);
  const double deepest = *std::min_element(sd.SmoothedCurve(0), sd.SmoothedCurve(0) + 257);
  EXPECT_LT(deepest, 0.5);
  EXPECT_NEAR(sd.GetGainReductionA(), deepest, 1e-15);  // 1 - (1 - D)
  EXPECT_GT(sd.GetGainReductionB(), deepest);
}

// --- Hostile signals and the real-time contract -----------------------------------------------------

bool Clean(double v) { return std::isfinite(v) && (v == 0.0 || std::fabs(v) >= DBL_MIN); }

TEST(SpectralDynamics, NoNanInfOrDenormalForHostileSignals) {
  const double fs = 44100;
  const std::size_t seconds10 = static_cast<std::size_t>(10 * fs);
  std::mt19937 rng(8);
  Stereo sweep(seconds10);
  for (std::size_t i = 0; i < seconds10; ++i) {
    // 20 Hz to 20 kHz, exponential, full scale.
    const double t = i / fs, k = std::log(1000.0) / 10.0;
    sweep.ch[0][i] = sweep.ch[1][i] = std::sin(2 * kPi * 20.0 * (std::exp(k * t) - 1.0) / k);
  }
  Stereo dc(static_cast<std::size_t>(fs));
  for (auto& c : dc.ch) std::fill(c.begin(), c.end(), 1.0);
  Stereo tiny(static_cast<std::size_t>(fs));
  for (auto& c : tiny.ch) std::fill(c.begin(), c.end(), 1e-310);  // denormal input
  struct Case {
    const char* name;
    const Stereo* signal;
    int quality;
  };
  const Stereo silence(static_cast<std::size_t>(fs));
  const Stereo noise = Noise(rng, static_cast<std::size_t>(fs), 1.0);
  const Case cases[] = {{"silence", &silence, 1}, {"full-scale noise", &noise, 6}, {"DC", &dc, 0},
                        {"denormals", &tiny, 6},  {"10 s sweep", &sweep, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool harsh : {false, true}) {
      CSpectralDynamics sd;
      sd.SetQuality(fs, c.quality, 1, kFollowRate);
      sd.slopeEstimationOn = true;
      if (harsh) {
        // The most extreme settings: zero threshold, strongest law, steep tilt, linked channels,
        // smoothing on, custom threshold in use.
        sd.threshold = 0.0;
        sd.strength = 10.0;
        sd.tilt = 9.0;
        sd.channelLink = 0.5;
        sd.selectivityCutoff = 0.01;
        sd.SetBinTimeConstants(0.0, 0.0);
        const double f[] = {20.0, 1000.0, 10000.0};
        const double l[] = {1.0, 0.001, 0.5};
        sd.SetCustomThreshold(3, f, l);
        sd.customThresholdOn = true;
      }
      const Stereo out = Stream(sd, *c.signal, *c.signal, 1.0, {1024, 77});
      for (int ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(Clean(out.ch[ch][i])) << i << " " << out.ch[ch][i];
      EXPECT_TRUE(std::isfinite(sd.GetMeasuredSlope()));
      EXPECT_TRUE(std::isfinite(sd.GetPeakLevel()));
      EXPECT_TRUE(Clean(sd.GetGainReductionA()));
      EXPECT_TRUE(Clean(sd.GetGainReductionB()));
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i <= sd.GetHalfFrameLength(); ++i) ASSERT_TRUE(Clean(sd.SmoothedCurve(ch)[i])) << i;
    }
  }
}

TEST(SpectralDynamics, NoAllocationWhileProcessing) {
  std::mt19937 rng(12);
  CSpectralDynamics sd;
  for (const int quality : {1, 6, 0}) {
    // Set-up allocates; from the first frame after it, processing does not.
    sd.SetQuality(48000, quality, 1, kFollowRate);
    const double f[] = {50.0, 500.0, 5000.0};
    const double l[] = {1.0, 0.5, 0.25};
    sd.SetCustomThreshold(3, f, l);
    sd.customThresholdOn = true;
    sd.slopeEstimationOn = true;
    sd.selectivityCutoff = 0.3;
    sd.strength = 2.0;
    sd.tilt = 3.0;
    const int n = sd.GetFrameLength();
    const Stereo x = Noise(rng, 5 * n, 0.7);
    Stereo out(x.size());
    vorn::test::ScopedAllocationCounter guard;
    std::size_t pos = 0;
    for (const int block : {1, 63, n, 2 * n + 5, n - 7, 3 * n}) {
      const int k = static_cast<int>(std::min<std::size_t>(block, x.size() - pos));
      const double* in[2] = {x.ch[0].data() + pos, x.ch[1].data() + pos};
      double* o[2] = {out.ch[0].data() + pos, out.ch[1].data() + pos};
      sd.ProcessBlock(in, in, o, k, 2, 0.8);
      pos += static_cast<std::size_t>(k);
      sd.tilt += 0.5;  // a tilt change rebuilds a table in place
    }
    EXPECT_EQ(guard.Count(), 0u) << "quality " << quality;
  }
}

// The editor reads meters, peak level and slope without the lock while the audio thread writes them.
TEST(SpectralDynamics, ReadoutsReadableFromAnotherThread) {
  CSpectralDynamics sd;
  sd.SetQuality(44100, 6, 1, kFollowRate);
  sd.slopeEstimationOn = true;
  std::mt19937 rng(21);
  const Stereo x = Noise(rng, 40 * 256, 0.8);
  std::atomic<bool> done{false};
  std::thread editor([&] {
    double sum = 0.0;
    while (!done.load()) {
      sum += sd.GetGainReductionA() + sd.GetGainReductionB() + sd.GetPeakLevel() + sd.GetMeasuredSlope() +
             sd.GetCustomThresholdSlope() + sd.GetCustomThresholdReferenceDb();
    }
    EXPECT_TRUE(std::isfinite(sum));
  });
  Stream(sd, x, x, 1.0, {128});
  done.store(true);
  editor.join();
}

// Before the first SetQuality nothing happens; more than two channels return at once; with one
// channel no samples are exchanged, but the frame clock keeps running over the samples passed.
TEST(SpectralDynamics, ChannelCountsAndTheFrameClock) {
  CSpectralDynamics sd;
  const Stereo loud = BinSine(400, 256, 16, 0.5);
  Stereo out(400);
  for (auto& c : out.ch) std::fill(c.begin(), c.end(), 7.0);
  const double* in[2] = {loud.ch[0].data(), loud.ch[1].data()};
  double* o[2] = {out.ch[0].data(), out.ch[1].data()};
  sd.ProcessBlock(in, in, o, 64, 2, 1.0);
  EXPECT_EQ(out.ch[0][0], 7.0);

  sd.SetQuality(44100, 6, 1, kFollowRate);  // N = 256
  ASSERT_EQ(sd.GetFrameLength(), 256);
  sd.ProcessBlock(in, in, o, 100, 2, 1.0);  // a loud detection into the first 100 frame positions
  EXPECT_EQ(out.ch[0][0], 0.0);
  EXPECT_EQ(out.ch[0][100], 7.0);
  EXPECT_EQ(sd.GetPeakLevel(), 0.0);  // no frame analysed yet
  double* later[2] = {out.ch[0].data() + 100, out.ch[1].data() + 100};
  sd.ProcessBlock(in, in, later, 300, 3, 1.0);
  sd.ProcessBlock(in, in, later, 0, 2, 1.0);
  EXPECT_EQ(sd.GetPeakLevel(), 0.0);
  sd.ProcessBlock(in, in, later, 200, 1, 1.0);  // positions 100..299: the frame ends at 256
  EXPECT_EQ(out.ch[0][100], 7.0);               // nothing exchanged
  EXPECT_EQ(out.ch[1][299], 7.0);
  EXPECT_GT(sd.GetPeakLevel(), 0.0);  // the first frame, with the loud part, was analysed
}

}  // namespace

namespace {

// Samples ahead of the signal (a converter's start-up: silence here) do not move the frame grid off
// the signal: with the grid started after them, the output behind them is, sample for sample, what
// the signal alone gives. Lead-ins shorter than a frame, longer, and a whole number of frames. Loud
// bursts with instant attack and release make every frame's gains show where the frames lie. Once
// the processor has taken a sample, the call changes nothing.
TEST(SpectralDynamics, AStartAheadOfTheSignalKeepsTheFramesOnTheSignal) {
  std::mt19937 rng(5);
  const int n = 256;
  const std::size_t length = 12 * n + 77;
  Stereo signal = Noise(rng, length, 0.01);
  for (std::size_t i = 0; i < length; ++i)
    if ((i / 300) % 3 == 1)
      for (auto& c : signal.ch) c[i] *= 60.0;
  auto make = [&](CSpectralDynamics& sd) {
    sd.SetQuality(44100, 6, 1, kFollowRate);  // N = 256
    ASSERT_EQ(sd.GetFrameLength(), n);
    sd.threshold = 0.01;
    MakeInstant(sd);
  };
  CSpectralDynamics alone;
  make(alone);
  const Stereo reference = Stream(alone, signal, signal, 1.0, {100});
  for (int lead : {1, 100, n - 1, n, n + 37, 3 * n + 200}) {
    SCOPED_TRACE(testing::Message() << "lead-in " << lead);
    Stereo led(lead + length);
    for (int c = 0; c < 2; ++c) std::copy(signal.ch[c].begin(), signal.ch[c].end(), led.ch[c].begin() + lead);
    CSpectralDynamics sd;
    make(sd);
    sd.StartGridAfter(lead);
    const Stereo out = Stream(sd, led, led, 1.0, {100, 7});
    double worst = 0.0;
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < lead; ++i) ASSERT_EQ(out.ch[c][i], 0.0) << i;
      for (std::size_t i = 0; i < length; ++i)
        worst = std::max(worst, std::fabs(out.ch[c][lead + i] - reference.ch[c][i]));
    }
    EXPECT_LT(worst, 1e-12);
  }
  // Too late: the clock runs on as it is.
  CSpectralDynamics late, plain;
  make(late);
  make(plain);
  const Stereo head(10);
  Stream(late, head, head, 1.0);
  Stream(plain, head, head, 1.0);
  late.StartGridAfter(50);
  const Stereo a = Stream(late, signal, signal, 1.0), b = Stream(plain, signal, signal, 1.0);
  EXPECT_EQ(a.ch[0], b.ch[0]);
}

}  // namespace
