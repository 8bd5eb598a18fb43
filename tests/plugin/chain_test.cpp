// The block chain end to end: alignment, detection sources, the editor tick and learn countdown,
// long and odd blocks, silence during analysis, recording, allocation and number hygiene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "plugin/ChainTestRig.h"
#include "tests/support/AllocationCounter.h"

namespace {

using vorn::test::ChainRig;

// A zero-mean signal well inside every oversampling filter's pass band.
std::vector<double> BandLimited(size_t n, unsigned seed, double rate) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0.0, 2 * M_PI);
  std::vector<double> x(n, 0.0);
  for (double hz : {97.0, 440.0, 1234.0, 3100.0, 6500.0}) {
    const double p = phase(rng);
    for (size_t i = 0; i < n; ++i) x[i] += 0.15 * std::sin(2 * M_PI * hz * i / rate + p);
  }
  return x;
}

double MaxAbsDifference(const std::vector<double>& out, const std::vector<double>& in, int delay, size_t from) {
  double worst = 0.0;
  for (size_t i = std::max<size_t>(from, delay); i < out.size(); ++i)
    worst = std::max(worst, std::fabs(out[i] - in[i - delay]));
  return worst;
}

TEST(Chain, MixZeroIsTheInputDelayedByTheReportedLatency) {
  for (int osMode : {0, 1, 2})
    for (int quality = 0; quality < 7; ++quality) {
      ChainRig rig;
      rig.Set(kdeq_quality, quality);
      rig.Set(kos_mode, osMode);
      rig.Set(kdeq_mix, 0.0);
      const int latency = rig.plug->GetPluginLatency();
      const auto in = BandLimited(latency + 6000, 7u + quality, 44100.0);
      const auto out = rig.Run(in, 512);
      SCOPED_TRACE(testing::Message() << "os mode " << osMode << " quality " << quality << " L " << latency);
      EXPECT_EQ(rig.plug->GetLatency(), latency) << "reported to the framework";
      // A pure delay within the unity path's gain error (the processor's flat impulse passes at
      // 1 - 2e-5 at the smallest frame) and, through the oversampler, the converters' ripple.
      const double tolerance = osMode == 0 ? 1e-4 : 2e-3;
      EXPECT_LT(MaxAbsDifference(out, in, latency, latency + 2000), tolerance);
      // One sample off is far off: the alignment is exact, not approximate.
      EXPECT_GT(MaxAbsDifference(out, in, latency + 1, latency + 2000), 20 * tolerance);
    }
}

TEST(Chain, MidSideModeKeepsTheAlignment) {
  for (int osMode : {0, 2}) {
    ChainRig rig;
    rig.Set(kFilterMode, 1);
    rig.Set(kos_mode, osMode);
    rig.Set(kdeq_mix, 0.0);
    const int latency = rig.plug->GetPluginLatency();
    const auto in = BandLimited(latency + 6000, 21u, 44100.0);
    const auto out = rig.Run(in, 300);
    const double tolerance = osMode == 0 ? 1e-4 : 2e-3;
    EXPECT_LT(MaxAbsDifference(out, in, latency, latency + 2000), tolerance) << "os mode " << osMode;
  }
}

TEST(Chain, DeltaOfTheBypassedProcessorIsSilence) {
  for (int osMode : {0, 1, 2}) {
    ChainRig rig;
    rig.Set(kos_mode, osMode);
    rig.Set(kAB, 1);
    rig.Set(kDeltaMonitor, 1);
    rig.Set(kdeq_threshold, -60.0);  // would reduce hard if the processor ran
    const int latency = rig.plug->GetPluginLatency();
    const auto in = BandLimited(latency + 8000, 11u, 44100.0);
    const auto out = rig.Run(in, 441);
    double worst = 0.0, level = 0.0;
    for (size_t i = latency + 2000; i < out.size(); ++i) {
      worst = std::max(worst, std::fabs(out[i]));
      level = std::max(level, std::fabs(in[i]));
    }
    EXPECT_LT(worst, (osMode == 0 ? 1e-12 : 2e-3) * level) << "os mode " << osMode;
  }
}

// With the processor reducing hard, the delta monitor plays exactly what the processing takes away:
// the input delayed by the latency minus the output, sample by sample, at every oversampling factor.
// Switched on mid-stream it is aligned at once, since its delay runs while it is off.
TEST(Chain, DeltaIsTheDelayedInputMinusTheOutputUnderRealReduction) {
  const int block = 441, switchBlock = 7;
  for (int osMode : {0, 1, 2}) {
    ChainRig plain, delta;
    for (ChainRig* rig : {&plain, &delta}) {
      rig->Set(kos_mode, osMode);
      rig->Set(kdeq_threshold, -60.0);
    }
    const int latency = plain.plug->GetPluginLatency();
    const auto in = BandLimited(latency + 30 * block, 5u, 44100.0);
    std::vector<double> out, monitored;
    for (size_t at = 0; at < in.size(); at += block) {
      if (at == size_t(switchBlock * block)) delta.Set(kDeltaMonitor, 1);
      const std::vector<double> part(in.begin() + at, in.begin() + std::min(in.size(), at + block));
      for (double y : plain.Run(part, block)) out.push_back(y);
      for (double y : delta.Run(part, block)) monitored.push_back(y);
    }
    SCOPED_TRACE(testing::Message() << "os mode " << osMode << " L " << latency);
    double removed = 0.0, level = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
      const double delayed = i >= size_t(latency) ? in[i - latency] : 0.0;
      if (i < size_t(switchBlock * block)) {
        ASSERT_EQ(monitored[i], out[i]) << "sample " << i << ": off, the output is the processed signal";
      } else {
        ASSERT_EQ(monitored[i], delayed - out[i]) << "sample " << i;
      }
      if (i >= size_t(latency) + 4000) {
        removed = std::max(removed, std::fabs(delayed - out[i]));
        level = std::max(level, std::fabs(delayed));
      }
    }
    EXPECT_GT(removed, 0.3 * level) << "the processor must take a clear part away";
  }
}

TEST(Chain, DetectionSourceTable) {
  // kdeq_sc, side chain connected -> which input the side-chain monitor plays (delayed by L).
  struct Case {
    int sc;
    bool sideConnected;
    int source;  // 0 main, 1 side chain
  };
  const Case cases[] = {{0, true, 0}, {0, false, 0}, {1, true, 1}, {1, false, 0}};
  for (int filterMode : {0, 1}) {  // left/right and mid/side
    for (const Case& c : cases) {
      ChainRig rig;
      rig.Set(kFilterMode, filterMode);
      rig.plug->ConnectInputChannels(1, 1, c.sideConnected);
      rig.Set(kdeq_sc, c.sc);
      rig.Set(kdeq_scmonitor, 1);
      rig.Set(kMainMeterChannelMode, 0);
      const int latency = rig.plug->GetPluginLatency();
      const size_t n = latency + 3000;
      std::vector<double> main(n, 0.0);  // silent main input: the processed output is silent
      const auto side = BandLimited(n, 3u, 44100.0);
      std::vector<double> mainSignal = BandLimited(n, 5u, 44100.0);
      const auto& expected = c.source == 1 ? side : mainSignal;
      const auto out = rig.Run(c.source == 1 ? main : mainSignal, side, 256);
      SCOPED_TRACE(testing::Message() << "filter mode " << filterMode << " sc " << c.sc << " connected "
                                      << c.sideConnected);
      EXPECT_LT(MaxAbsDifference(out, expected, latency, 0), 1e-12);
      if (c.source == 1) {
        // The output meter measured the processed (silent) signal, not what the monitor plays.
        EXPECT_LT(rig.plug->mMeterB.GetLevel(), 1e-6);
      }
    }
  }
}

TEST(Chain, EditorTickCarriesItsRemainderAcrossBlocks) {
  ChainRig rig(44100.0, 512);
  rig.plug->mNewData = false;
  std::vector<double> one(1, 0.0);
  int raisedAt = -1;
  for (int i = 1; i <= 735 + 734; ++i) {
    rig.Run(one, 1);
    if (rig.plug->mNewData) {
      if (raisedAt < 0) raisedAt = i;
      rig.plug->mNewData = false;
      if (i > 735) ADD_FAILURE() << "raised again at " << i;
    }
  }
  EXPECT_EQ(raisedAt, 735);
  rig.Run(one, 1);
  EXPECT_TRUE(rig.plug->mNewData) << "the second period ends on sample 1470";
  // Blocks that straddle the boundary: 700 + 100 passes it once, and the 65 left over count on.
  rig.plug->mNewData = false;
  rig.plug->mTickCounter = 0;
  rig.Run(std::vector<double>(700, 0.0), 700);
  EXPECT_FALSE(rig.plug->mNewData);
  rig.Run(std::vector<double>(100, 0.0), 100);
  EXPECT_TRUE(rig.plug->mNewData);
  EXPECT_EQ(rig.plug->mTickCounter, 65);
  // Offline: no tick.
  rig.plug->mNewData = false;
  rig.plug->SetOfflineRendering(true);
  rig.Run(std::vector<double>(2000, 0.0), 500);
  EXPECT_FALSE(rig.plug->mNewData);
}

TEST(Chain, LearnCountdownOverBlockSizes) {
  for (int block : {1, 300, 512}) {
    ChainRig rig(44100.0, 512);
    rig.plug->mLearnState = kLearnRunning;
    StartLearnPhases(rig.plug->mLearnPhase);
    const std::vector<double> silence(block, 0.0);
    long samples = 0, phase1At = -1;
    while (rig.plug->mLearnState == kLearnRunning && samples < 500000) {
      rig.Run(silence, block);
      samples += block;
      if (phase1At < 0 && rig.plug->mLearnPhase1Done) phase1At = samples;
    }
    SCOPED_TRACE(block);
    const long blocksPerPhase = (220500 + block - 1) / block;
    EXPECT_EQ(phase1At, blocksPerPhase * block);
    EXPECT_EQ(samples, (2 * blocksPerPhase - 1) * block);
    EXPECT_EQ(int(rig.plug->mLearnState), int(kLearnFinished));
    EXPECT_TRUE(rig.plug->mLearnDone);
  }
  // Offline rendering does not count.
  ChainRig rig;
  rig.plug->SetOfflineRendering(true);
  rig.plug->mLearnState = kLearnRunning;
  StartLearnPhases(rig.plug->mLearnPhase);
  rig.Run(std::vector<double>(230000, 0.0), 512);
  EXPECT_FALSE(rig.plug->mLearnPhase1Done);
  EXPECT_EQ(rig.plug->mLearnPhase[0].remaining, rig.plug->mLearnPhase[0].length);
}

TEST(Chain, HostBlocksLongerThanTheWorkLengthAreProcessedWhole) {
  const auto in = BandLimited(20000, 9u, 44100.0);
  ChainRig pieces(44100.0, 256), whole(44100.0, 256);
  const auto expected = pieces.Run(in, 256);
  // One host block of 5000 frames into buffers prefilled with a sentinel.
  std::vector<double> out(in.size(), 0.0);
  for (size_t at = 0; at < in.size(); at += 5000) {
    const int n = int(std::min<size_t>(5000, in.size() - at));
    std::vector<double> a(in.begin() + at, in.begin() + at + n), b(n, 0.0), y(n, 12345.0);
    double* ins[2] = {a.data(), b.data()};
    double* outs[1] = {y.data()};
    whole.plug->ProcessBlock(ins, outs, n);
    std::copy(y.begin(), y.end(), out.begin() + at);
  }
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], expected[i]) << i;
}

TEST(Chain, NothingToProcessGivesSilenceNotTheLastBlock) {
  ChainRig rig;
  const auto in = BandLimited(4000, 2u, 44100.0);
  rig.Set(kdeq_mix, 0.0);
  rig.Run(in, 512);
  rig.plug->ConnectInputChannels(0, 2, false);
  const auto out = rig.Run(in, 512);
  for (double y : out) ASSERT_EQ(y, 0.0);
}

TEST(Chain, SilentAndUntouchedWhileAnAudioFileIsAnalysed) {
  ChainRig rig;
  rig.Set(kMainMeterMode, 1);
  const auto in = BandLimited(6000, 4u, 44100.0);
  rig.Run(in, 512);
  const double meterA = rig.plug->mMeterA.GetLevel(), meterB = rig.plug->mMeterB.GetLevel();
  const int fill = rig.plug->mInputAnalyzer->GetFill();
  rig.plug->mAnalysisState = kAnalysisRunning;
  const auto out = rig.Run(in, 1000);
  for (double y : out) ASSERT_EQ(y, 0.0);
  EXPECT_EQ(rig.plug->mMeterA.GetLevel(), meterA);
  EXPECT_EQ(rig.plug->mMeterB.GetLevel(), meterB);
  EXPECT_EQ(rig.plug->mInputAnalyzer->GetFill(), fill);
}

TEST(Chain, RecordingFadesInTheDelayedSourceAndAveragesOnTheStandardGrid) {
  ChainRig rig(48000.0, 480);
  // A spectrum on a foreign grid, as an imported file might leave it.
  CustomThresholdSpectrum& t = rig.plug->mCurrentThreshold;
  for (int i = 0; i < t.count; ++i) t.frequencies[i] = 1.0 + i;
  rig.plug->PrepareThresholdRecording();
  double grid[kCustomThresholdBands];
  rig.plug->mRecorder.GetBandCenters(2, grid);
  for (int i = 0; i < kCustomThresholdBands; ++i) ASSERT_EQ(t.frequencies[i], grid[i]);
  rig.plug->mRecording = true;
  const int latency = rig.plug->GetPluginLatency();
  const std::vector<double> in(latency + 9600, 0.5);
  const auto out = rig.Run(in, 480);
  const int fade = 4800;
  for (int k = 1; k <= fade; ++k) {
    const double f = double(k) * k / (double(fade) * fade);
    ASSERT_NEAR(out[k - 1], f * (k - 1 >= latency ? 0.5 : 0.0), 1e-15) << k;
  }
  EXPECT_EQ(out.back(), 0.5);
  EXPECT_NE(t.levels[0], kFlatThresholdLevel) << "the recorder wrote the levels";
}

TEST(Chain, DisplayReadsARecordingThroughTheEditorTicksCopy) {
  ChainRig rig(48000.0, 480);
  rig.plug->PrepareThresholdRecording();
  rig.plug->mRecording = true;
  const ScopeDataLinks& links = rig.plug->GetScopeLinks();
  std::atomic<bool> done{false};
  // The host's audio thread: each block under the plug-in mutex, as the binding runs it.
  std::thread audio([&] {
    std::vector<double> in(480), out(480), side(480, 0.0);
    for (int b = 0; b < 200; ++b) {
      for (int i = 0; i < 480; ++i) in[i] = std::sin(0.05 * (b * 480 + i));
      double* ins[2] = {in.data(), side.data()};
      double* outs[1] = {out.data()};
      IMutexLock lock(rig.plug->GetMutex());
      rig.plug->ProcessBlock(ins, outs, 480);
    }
    done = true;
  });
  // The editor's thread: the tick, then a draw reading the levels without a lock.
  double seen = 0.0;
  while (!done.load()) {
    rig.plug->HandleEditorTimer();
    const double* levels = links.thresholdLevels;
    for (int i = 0; i < links.thresholdCount; ++i) seen += levels[i];
  }
  audio.join();
  EXPECT_TRUE(std::isfinite(seen));
  rig.plug->HandleEditorTimer();
  const double* levels = links.thresholdLevels;
  ASSERT_EQ(links.thresholdCount.Load(), kCustomThresholdBands);
  for (int i = 0; i < kCustomThresholdBands; ++i)
    ASSERT_EQ(levels[i], rig.plug->mCurrentThreshold.levels[i]) << "the tick shows what was recorded, " << i;
  EXPECT_NE(levels[40], kFlatThresholdLevel);
}

TEST(Chain, ProcessBlockAllocatesNothingAcrossRedesigns) {
  for (int osMode : {0, 2}) {
    ChainRig rig;
    rig.Set(kos_mode, osMode);
    rig.Set(BandParam(2, kFilter_Active), 1);
    rig.Set(kTovraLiteMode, 1);
    rig.Set(kDeltaMonitor, 1);
    rig.Set(kPreFilterListenMode, 1);
    // A learn run whose progress controls the audio thread moves.
    IGraphics* g = rig.plug->GetGraphics();
    for (int& idx : rig.plug->mEditorLinks.learnProgress)
      idx = g->AddControl(std::make_unique<vorn::test::BoundControl>(rig.plug.get(), -1));
    SetLearnPhaseLengths(rig.plug->mLearnPhase, 400.0);  // 2000-sample phases: the values change often
    StartLearnPhases(rig.plug->mLearnPhase);
    rig.plug->mLearnState = kLearnRunning;
    const auto in = BandLimited(2048, 1u, 44100.0);
    rig.Run(in, 512);
    std::vector<double> a(in.begin(), in.begin() + 512), b(512, 0.1), y(512);
    double* ins[2] = {a.data(), b.data()};
    double* outs[1] = {y.data()};
    size_t allocations = 0;
    for (int round = 0; round < 12; ++round) {
      // Changes that redesign filters between blocks, outside the count.
      rig.Set(BandParam(2, kFilter_Type), round % 17);
      rig.Set(BandParam(2, kFilter_Slope), round % 16);
      rig.Set(BandParam(2, kFilter_Freq), 100.0 * (round + 1));
      rig.Set(kFilterMode, round % 2);
      rig.Set(kMainMeterChannelMode, round % 6);
      rig.Set(kAnalyzerSource, round % 5);
      vorn::test::ScopedAllocationCounter guard;
      rig.plug->ProcessBlock(ins, outs, 512);
      rig.plug->ProcessBlock(ins, outs, 100);
      allocations += guard.Count();
    }
    EXPECT_EQ(allocations, 0u) << "os mode " << osMode;
    EXPECT_EQ(int(rig.plug->mLearnState), int(kLearnFinished)) << "the learn run went through";
    rig.plug->ApplyPendingLearnProgress();  // the editor timer's part
    EXPECT_EQ(g->GetControl(rig.plug->mEditorLinks.learnProgress[0])->GetValue(), 1.0);
    EXPECT_EQ(g->GetControl(rig.plug->mEditorLinks.learnProgress[1])->GetValue(), 1.0);
  }
}

bool Clean(double y) { return std::isfinite(y) && (y == 0.0 || std::fabs(y) >= 2.2250738585072014e-308); }

// Two fresh instances with the same settings and the same input give the same output, bit for bit:
// nothing in the chain depends on memory it did not set, on timing or on another thread.
TEST(Chain, FreshInstancesRenderBitIdentically) {
  struct Setting {
    int osMode, quality, loudness, band;
  };
  const Setting settings[] = {{0, 1, 0, -1}, {2, 3, 2, 0}, {1, 6, 1, 5}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> full(-0.8, 0.8);
  std::vector<double> signal(48000 * 2), side(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    signal[i] = full(rng) * (0.3 + 0.7 * std::fabs(std::sin(i * 1e-4)));
    side[i] = full(rng);
  }
  for (const Setting& s : settings) {
    std::vector<double> outs[2];
    for (auto& out : outs) {
      ChainRig rig(48000.0, 512);
      rig.Set(kos_mode, s.osMode);
      rig.Set(kdeq_quality, s.quality);
      rig.Set(kdeq_threshold, -30.0);
      rig.Set(kTovraLiteMode, s.loudness);
      if (s.band >= 0) {
        rig.Set(BandParam(s.band, kFilter_Active), 1);
        rig.Set(BandParam(s.band, kFilter_Type), 11);
      }
      out = rig.Run(signal, side, 512);
    }
    ASSERT_EQ(outs[0].size(), outs[1].size());
    size_t first = outs[0].size();
    for (size_t i = 0; i < outs[0].size() && first == outs[0].size(); ++i)
      if (std::memcmp(&outs[0][i], &outs[1][i], sizeof(double)) != 0) first = i;
    EXPECT_EQ(first, outs[0].size()) << "os " << s.osMode << " quality " << s.quality << ": first difference "
                                     << (first < outs[0].size() ? outs[0][first] - outs[1][first] : 0.0);
    uint64_t hash = 1469598103934665603ull;
    for (double v : outs[0]) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      hash = (hash ^ bits) * 1099511628211ull;
    }
    RecordProperty("hash" + std::to_string(s.osMode), std::to_string(hash));
    std::printf("render hash os %d: %016llx\n", s.osMode, static_cast<unsigned long long>(hash));
  }
}

TEST(Chain, OutputFiniteAndFreeOfDenormals) {
  struct Setting {
    double rate;
    int osMode, quality;
  };
  std::vector<Setting> settings;
  for (int osMode : {0, 1, 2})
    for (int quality = 0; quality < 7; ++quality) settings.push_back({48000.0, osMode, quality});
  for (double rate : {44100.0, 96000.0, 192000.0})
    for (int osMode : {0, 1, 2}) settings.push_back({rate, osMode, 1});
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> full(-1.0, 1.0);
  for (const Setting& s : settings) {
    ChainRig rig(s.rate, 1024);
    rig.Set(kdeq_quality, s.quality);
    rig.Set(kos_mode, s.osMode);
    rig.Set(kdeq_threshold, -40.0);
    rig.Set(kTovraLiteMode, 2);
    rig.Set(BandParam(0, kFilter_Active), 1);
    rig.Set(BandParam(0, kFilter_Type), 11);  // D-Low Cut
    rig.Set(BandParam(0, kFilter_Slope), 15);
    const int n = rig.plug->GetPluginLatency() + 4096;
    std::vector<double> signal(n);
    for (int kind = 0; kind < 4; ++kind) {
      for (int i = 0; i < n; ++i)
        signal[i] = kind == 0 ? 0.0 : kind == 1 ? 0.5 : kind == 2 ? full(rng) : 1e-310 * ((i & 1) ? 1 : -1);
      const auto out = rig.Run(signal, 1024);
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(Clean(out[i])) << "rate " << s.rate << " os " << s.osMode << " quality " << s.quality
                                   << " kind " << kind << " at " << i << ": " << out[i];
    }
  }
}

}  // namespace

namespace {

TEST(Chain, HostBypassKeepsTheOutputAligned) {
  ChainRig rig;
  const auto in = BandLimited(8000, 6u, 44100.0);
  rig.Run(in, 512);  // the first block reports the latency to the framework
  const int latency = rig.plug->GetLatency();
  ASSERT_EQ(latency, rig.plug->GetPluginLatency());
  rig.plug->SetHostBypassed(true);
  rig.plug->SetLatency(latency);  // the bypass line restarts from silence
  const auto out = rig.Run(in, 512);
  EXPECT_LT(MaxAbsDifference(out, in, latency, 0), 1e-15);
  for (int i = 0; i < latency; ++i) ASSERT_EQ(out[i], 0.0);
}

TEST(Chain, HostBypassFromTheFirstBlockPassesTheInputDelayed) {
  // A host may bypass the plug-in before it has processed anything: the host hears the input, late
  // by the latency the plug-in then reports, as the processed output would be.
  for (int block : {512, 100}) {
    ChainRig rig;
    rig.plug->SetHostBypassed(true);
    const auto in = BandLimited(6000, 8u, 44100.0);
    const auto out = rig.Run(in, block);
    const int latency = rig.plug->GetPluginLatency();
    ASSERT_GT(latency, 0);
    EXPECT_EQ(rig.plug->GetLatency(), latency) << "block " << block;
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], i < size_t(latency) ? 0.0 : in[i - latency]) << "block " << block << ", at " << i;
  }
}

// Two instances on the same input, one of them bypassed for a stretch in the middle. The bypassed
// chain keeps running, so once the bypass ends its output is the other's exactly, not audio held over
// from before the bypass. During an audio-file analysis or a threshold recording the chain is not fed
// (the output is silence, or the recorder runs instead), and a bypass then must not feed it either:
// once both end, the output is that of an instance that never saw the middle stretch.
TEST(Chain, HostBypassOffResumesWhereTheChainWouldBe) {
  enum Busy { kProcessing, kAnalysing, kRecording };
  const struct {
    const char* what;
    Busy busy;
  } cases[] = {{"processing", kProcessing}, {"analysing", kAnalysing}, {"recording", kRecording}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChainRig bypassed, reference;
    const auto in = BandLimited(24 * 512, 9u, 44100.0);
    const std::vector<double> head(in.begin(), in.begin() + 4 * 512);
    const std::vector<double> middle(in.begin() + 4 * 512, in.begin() + 12 * 512);
    const std::vector<double> tail(in.begin() + 12 * 512, in.end());
    reference.Run(head, 512);
    if (c.busy == kProcessing) reference.Run(middle, 512);
    const auto expected = reference.Run(tail, 512);

    bypassed.Run(head, 512);
    VORNMono& p = *bypassed.plug;
    if (c.busy == kAnalysing) p.mAnalysisState = kAnalysisRunning;
    if (c.busy == kRecording) {
      p.PrepareThresholdRecording();
      p.mRecording = true;
    }
    p.SetHostBypassed(true);
    bypassed.Run(middle, 512);
    p.SetHostBypassed(false);
    p.mAnalysisState = kAnalysisIdle;
    p.mRecording = false;
    const auto out = bypassed.Run(tail, 512);
    ASSERT_GT(p.GetLatency(), 0);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "at " << i;
  }
}

// The chain runs while bypassed only to stay current; what the user sees stands still: the main
// meters (every meter channel mode routes the input or the output, or both, into them), the over
// indicators, the analysers, and the engine's readouts, which the gain-reduction display shows and
// "threshold from signal", "slope from signal" and the learn run take.
TEST(Chain, HostBypassMovesNoMeterAndNoAnalyser) {
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(testing::Message() << "meter channel mode " << mode);
    ChainRig rig;
    VORNMono& p = *rig.plug;
    rig.Set(kMainMeterChannelMode, mode);
    rig.Set(kShowSpectrumSlope, 1);  // the engine measures the slope
    p.HandleEditorOpen();  // the analysers are fed while the editor is open
    const auto quiet = BandLimited(16384, 2u, 44100.0);
    rig.Run(quiet, 512);
    const double levels[4] = {p.mMeterA.GetLevel(), p.mMeterB.GetLevel(), p.mMeterA.GetMaximum(),
                              p.mMeterB.GetMaximum()};
    const double overs[2] = {p.mOverA.value, p.mOverB.value};
    const int fills[2] = {p.mInputAnalyzer->GetFill(), p.mOutputAnalyzer->GetFill()};
    const auto& engine = *p.mDynamics;
    const double readouts[4] = {engine.GetGainReductionA(), engine.GetGainReductionB(), engine.GetPeakLevel(),
                                engine.GetMeasuredSlope()};
    ASSERT_GT(readouts[2], 0.0);
    ASSERT_NE(readouts[3], 0.0);

    // Full scale and then some: every meter would jump and the over indicators light.
    p.SetHostBypassed(true);
    const auto loud = BandLimited(8192, 3u, 44100.0);
    std::vector<double> louder(loud.size());
    for (size_t i = 0; i < loud.size(); ++i) louder[i] = 3.0 * loud[i];
    rig.Run(louder, 300);
    EXPECT_EQ(p.mMeterA.GetLevel(), levels[0]);
    EXPECT_EQ(p.mMeterB.GetLevel(), levels[1]);
    EXPECT_EQ(p.mMeterA.GetMaximum(), levels[2]);
    EXPECT_EQ(p.mMeterB.GetMaximum(), levels[3]);
    EXPECT_EQ(p.mOverA.value, overs[0]);
    EXPECT_EQ(p.mOverB.value, overs[1]);
    EXPECT_EQ(p.mInputAnalyzer->GetFill(), fills[0]);
    EXPECT_EQ(p.mOutputAnalyzer->GetFill(), fills[1]);
    EXPECT_EQ(engine.GetGainReductionA(), readouts[0]);
    EXPECT_EQ(engine.GetGainReductionB(), readouts[1]);
    EXPECT_EQ(engine.GetPeakLevel(), readouts[2]);
    EXPECT_EQ(engine.GetMeasuredSlope(), readouts[3]);

    // Back from the bypass, the readouts move on from there with the audio heard.
    p.SetHostBypassed(false);
    rig.Run(louder, 512);
    EXPECT_GT(engine.GetPeakLevel(), readouts[2]);
    EXPECT_LT(engine.GetGainReductionB(), readouts[1]);
  }
}

// A mono input in Mid/Side mode leaves the side channel's gains at rest while the mid channel's
// reduce; on the switch to Left/Right both channels carry the input, and the engine computes one of
// them for the output. What the readouts show is still both channels: with the channels unlinked the
// mid channel's history is the input's own, so they read what an instance in Left/Right from the start
// reads, before and after the switch, with and without oversampling.
TEST(Chain, ReadoutsAfterMidSideToLeftRightOnMonoAreBothChannels) {
  for (int osMode : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "OS mode " << osMode);
    ChainRig switched, leftRight;
    for (ChainRig* rig : {&switched, &leftRight}) {
      rig->Set(kos_mode, osMode);
      rig->Set(kdeq_threshold, -20.0);
      rig->Set(kdeq_balance, 0.0);  // unlinked: the mid channel's detection is the input itself
    }
    switched.Set(kFilterMode, 1);
    std::vector<double> in = BandLimited(3 * 44100, 12u, 44100.0);
    for (size_t i = 0; i < in.size(); ++i) in[i] *= i < 44100 ? 1.5 : 0.6;  // quieter after the switch
    double worst = 0.0, deepest = 1.0;
    for (size_t at = 0; at < in.size(); at += 512) {
      if (at == 44032) switched.Set(kFilterMode, 0);
      const std::vector<double> block(in.begin() + at, in.begin() + std::min(in.size(), at + 512));
      switched.Run(block, 512);
      leftRight.Run(block, 512);
      const auto& a = *switched.plug->mDynamics;
      const auto& b = *leftRight.plug->mDynamics;
      ASSERT_NEAR(a.GetGainReductionA(), b.GetGainReductionA(), 1e-9) << "at " << at;
      ASSERT_NEAR(a.GetGainReductionB(), b.GetGainReductionB(), 1e-9) << "at " << at;
      ASSERT_NEAR(a.GetPeakLevel(), b.GetPeakLevel(), 1e-9 * b.GetPeakLevel()) << "at " << at;
      worst = std::max(worst, std::fabs(a.GetGainReductionB() - b.GetGainReductionB()));
      deepest = std::min(deepest, b.GetGainReductionB());
    }
    EXPECT_LT(deepest, 0.5);  // the readouts showed real reductions
  }
}

}  // namespace

namespace {

TEST(Chain, SideChainMonitorPlaysTheBoardsDetectionSignal) {
  // Band 0 as a D-Low Cut; the monitor plays channel 0 of the host-rate board, delayed by L.
  struct Case {
    int source;        // the band's channel routing
    bool otherSoloed;  // another band soloed: band 0 stops counting
    bool filtered;
  };
  const Case cases[] = {{0, false, true}, {1, false, true}, {2, false, false}, {0, true, false}};
  for (const Case& c : cases) {
    ChainRig rig;
    rig.Set(kdeq_scmonitor, 1);
    rig.Set(BandParam(0, kFilter_Active), 1);
    rig.Set(BandParam(0, kFilter_Type), 11);  // D-Low Cut
    rig.Set(BandParam(0, kFilter_Freq), 2000.0);
    rig.Set(BandParam(0, kFilter_Slope), 3);
    rig.Set(BandParam(0, kFilter_Source), c.source);
    if (c.otherSoloed) rig.Set(BandParam(4, kFilter_Solo), 1);
    const int latency = rig.plug->GetPluginLatency();
    const auto in = BandLimited(latency + 4000, 8u, 44100.0);
    const auto out = rig.Run(in, 512);
    std::vector<double> expected = in;
    if (c.filtered) {
      vorn::dsp::CEqBandFilter reference;
      reference.Design(vorn::dsp::kEqDLowCut, 2000.0, 0.0, 0.7, 3, 44100.0, false);
      for (double& x : expected) x = reference.ProcessSample(x);
    }
    SCOPED_TRACE(testing::Message() << "source " << c.source << " other soloed " << c.otherSoloed);
    EXPECT_LT(MaxAbsDifference(out, expected, latency, 0), 1e-12);
    // Not a pass-through by accident: filtered and raw differ clearly here.
    if (c.filtered) {
      EXPECT_GT(MaxAbsDifference(out, in, latency, latency + 100), 1e-2);
    }
  }
}

}  // namespace

namespace {

TEST(Chain, OutputGainAndBandListenOnTheDelayedSignal) {
  struct Case {
    bool ab;
    bool listen;
    double gainDb;
  };
  const Case cases[] = {{false, false, -6.0}, {true, false, -6.0}, {false, true, -6.0}, {true, true, 0.0}};
  for (const Case& c : cases) {
    ChainRig rig;
    rig.Set(kdeq_mix, 0.0);
    rig.Set(kOutputGain, c.gainDb);
    rig.Set(kAB, c.ab ? 1 : 0);
    rig.Set(kPreFilterListenMode, c.listen ? 1 : 0);
    const int latency = rig.plug->GetPluginLatency();
    const auto in = BandLimited(latency + 6000, 13u, 44100.0);
    const auto out = rig.Run(in, 512);
    // The delayed input, with the output gain (unity under A/B), then the band-listen filter of the
    // current band (band 7 at 1 kHz, A-Peak: an A-Band Pass at the host rate) when listening.
    std::vector<double> expected(in.size(), 0.0);
    const double g = c.ab ? 1.0 : std::exp(c.gainDb * 0.11512925464970228);
    for (size_t i = latency; i < in.size(); ++i) expected[i] = g * in[i - latency];
    if (c.listen && !c.ab) {
      vorn::dsp::CEqBandFilter listen;
      listen.Design(vorn::dsp::kEqABandPass, 1000.0, 0.0, 0.7, 0, 44100.0, false);
      for (double& x : expected) x = listen.ProcessSample(x);
    }
    SCOPED_TRACE(testing::Message() << "A/B " << c.ab << " listen " << c.listen);
    EXPECT_LT(MaxAbsDifference(out, expected, 0, latency + 2000), 1e-4);
  }
}

// The band-listen filters and the display-listen paths keep running while nobody listens (with one
// channel the chain runs only the filter whose result it keeps), so switching either on mid-stream
// plays exactly what filters that ran over the whole stream give.
TEST(Chain, ListenStagesSwitchedOnMidStreamPlayFiltersThatNeverStopped) {
  const int block = 256;
  const auto in = BandLimited(100 * block, 21u, 44100.0);
  ChainRig quiet;  // never listens: the signal that reaches the listen stages
  const auto plain = quiet.Run(in, block);

  ChainRig rig;
  vorn::dsp::CEqBandFilter band = rig.plug->mBandListen[1];
  DisplayListenFilter display = rig.plug->mDisplayListen;
  std::vector<double> out(in.size());
  std::vector<double> expected(in.size());
  for (int k = 0; k < 100; ++k) {
    if (k == 20) rig.Set(kPreFilterListenMode, 1);
    if (k == 40) rig.Set(kPreFilterListenMode, 0);
    if (k == 60) {
      // What a press on the display does: a new band around the cursor (the states stay), then on.
      SetDisplayListenCoefficients(rig.plug->mDisplayListen, -1.9, 0.93, 0.02, 1.0);
      SetDisplayListenCoefficients(display, -1.9, 0.93, 0.02, 1.0);
      rig.plug->mDisplayListenOn = true;
    }
    if (k == 80) rig.plug->mDisplayListenOn = false;
    const std::vector<double> part(in.begin() + k * block, in.begin() + (k + 1) * block);
    const auto y = rig.Run(part, block);
    std::copy(y.begin(), y.end(), out.begin() + k * block);
    for (int i = k * block; i < (k + 1) * block; ++i) {
      const double banded = band.ProcessSample(plain[i]);
      const double x = (k >= 20 && k < 40) ? banded : plain[i];
      ProcessDisplayListenPath(display, 0, x);
      const double shown = ProcessDisplayListenPath(display, 1, x);
      expected[i] = (k >= 60 && k < 80) ? shown : x;
    }
  }
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
}

}  // namespace
