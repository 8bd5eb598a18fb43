// The DSP set-up: latency, live and offline modes, the engine's settings, resets, the main meters'
// ballistics, which hosts are told the latency at once, and alignment delays that change length.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "dsp/resampling/Oversampler.h"
#include "plugin/ChainTestRig.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/PreFilterType.h"
#include "plugin/VORNMono.h"

namespace {

using vorn::test::ScopedDataHome;

// The plug-in as a host with an offline render switch and a chosen format would run it.
class HostedVORNMono : public VORNMono {
 public:
  bool offline = false;
  int formatCode = kFormatRTAS;
  bool IsOfflineRendering() override { return offline; }
  int GetFormatCode() override { return formatCode; }
};

class DspSetup : public ::testing::Test {
 protected:
  void Set(int idx, double value) {
    plug->GetParam(idx)->SetValue(value);
    plug->UpdateMirrorFromParam(idx);
  }

  ScopedDataHome home;
  std::unique_ptr<HostedVORNMono> plug = std::make_unique<HostedVORNMono>();
};

// The latency is the oversampler's plus the engine's at the processing rate, in host samples.
TEST_F(DspSetup, LatencyIsTheSumOfThePartsAtEveryRateQualityAndFactor) {
  const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
  for (double rate : rates)
    for (int quality = 0; quality < 7; ++quality)
      for (int osMode = 0; osMode < 3; ++osMode) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, quality " << quality << ", OS mode " << osMode);
        Set(kos_mode, osMode);
        Set(kdeq_quality, quality);
        plug->SetSampleRate(rate);
        plug->Reset();
        const int f = VORNMono::OversamplingFactorForMode(osMode);
        vorn::dsp::COversampler oversampler;
        oversampler.Init(f, 4, rate, plug->GetBlockSize(), 4, 2, 2);
        vorn::dsp::CSpectralDynamics engine;
        engine.SetQuality(f * rate, quality, f, vorn::dsp::CSpectralDynamics::QualityLink::kFixed);
        const int expected = oversampler.LatencyOf(f) + engine.GetLatency() / f;
        EXPECT_EQ(plug->GetPluginLatency(), expected);
        EXPECT_EQ(plug->mOversampler->Factor(), f);
        EXPECT_LE(expected, SampleDelayLine::kCapacity);  // every alignment delay can hold it
        for (const SampleDelayLine& line : plug->mDelays) EXPECT_EQ(line.Length(), expected);
        EXPECT_EQ(plug->mInputAnalyzer->GetDelayLength(), expected);
      }
  Set(kos_mode, 0);
  Set(kdeq_quality, 1);
  plug->SetSampleRate(44100.0);
  plug->Reset();
  EXPECT_EQ(plug->GetPluginLatency(), 1536);
}

TEST_F(DspSetup, OfflineRenderingUsesItsOwnModesUnlessOneToOne) {
  struct Case {
    int osMode, osModeOffline, quality, qualityOffline;
    bool offline;
    int factor, usedQuality;
  };
  const Case cases[] = {
      {2, 0, 3, 0, true, 4, 3},   // "1:1": as live
      {2, 1, 3, 0, true, 1, 3},   // "Off" offline, 4x live
      {0, 3, 1, 5, true, 4, 4},   // offline 4x, "Ultra"
      {1, 2, 2, 1, true, 2, 0},   // offline 2x, "Eco"
      {2, 1, 3, 5, false, 4, 3},  // live: the offline settings do not matter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.osMode << "/" << c.osModeOffline << " " << c.quality << "/"
                                    << c.qualityOffline << (c.offline ? " offline" : " live"));
    Set(kos_mode, c.osMode);
    Set(kos_modeoffline, c.osModeOffline);
    Set(kdeq_quality, c.quality);
    Set(kdeq_qualityoffline, c.qualityOffline);
    plug->offline = c.offline;
    plug->Reset();
    EXPECT_EQ(plug->mOversampler->Factor(), c.factor);
    EXPECT_EQ(plug->mDynamics->GetQualityIndex(), c.usedQuality);
  }
}

// Frames a bin's gain takes to cover nine tenths of its way after a level step, from the gains the
// engine reports frame by frame: while the target holds, the gain closes the same fraction of its
// distance every frame, so its increments shrink by that fraction too and need no knowledge of the
// target; the fractional frame where they reach a tenth of the first one is found between frames
// on a log scale. Returns -1 when they never do within the frames given.
double FramesToATenth(const std::vector<double>& gains) {
  const double first = gains[1] - gains[0];
  for (size_t m = 1; m + 1 < gains.size(); ++m) {
    const double before = (gains[m] - gains[m - 1]) / first, now = (gains[m + 1] - gains[m]) / first;
    if (now <= 0.1) return (m - 1) + std::log(0.1 / before) / std::log(now / before);
  }
  return -1.0;
}

TEST_F(DspSetup, DynamicsSettingsFollowTheirFormulas) {
  const double hostRate = 44100.0;
  Set(kos_mode, 1);  // the engine runs at twice the rate
  Set(kdeq_threshold, -60.0);  // far below the test tone: a deep step of the gains
  plug->SetSampleRate(hostRate);
  plug->Reset();
  vorn::dsp::CSpectralDynamics& d = *plug->mDynamics;
  const int n = d.GetFrameLength(), h = d.GetHalfFrameLength();
  const double framesPerSecond = 2.0 * hostRate / n;
  // A tone on three exact bins (whole periods per frame, so every frame sees the same spectrum),
  // switched on and off at frame boundaries: the target of those bins steps down, then back to 1.
  // The engine analyses a frame once the next block arrives, so the gains read after each block
  // start with the gain from before the step.
  const int bins[] = {0, h / 2, h};
  std::vector<double> tone(n, 0.0), silence(n, 0.0), scratch0(n), scratch1(n);
  for (int k : bins)
    for (int i = 0; i < n; ++i) tone[i] += 0.2 * std::cos(2.0 * M_PI * k * i / n);
  auto run = [&](const std::vector<double>& frame, int frames, std::vector<std::vector<double>>& gains) {
    const double* audio[2] = {silence.data(), silence.data()};
    const double* detection[2] = {frame.data(), frame.data()};
    double* out[2] = {scratch0.data(), scratch1.data()};
    for (int f = 0; f < frames; ++f) {
      d.ProcessBlock(audio, detection, out, n, 2, 1.0);
      for (size_t b = 0; b < std::size(bins); ++b) {
        gains[b].push_back(d.BinStates(0)[bins[b]].smoothedGain);
        ASSERT_EQ(d.BinStates(1)[bins[b]].smoothedGain, gains[b].back()) << "both channels alike";
      }
    }
  };
  // The knob blends each bin's slow time constant into its fast one; both run geometrically from
  // bin 0 to the top bin: fast 10 ms to 1 ms, slow 2000 ms to 650 ms. A time constant is the time
  // the gain takes to cover nine tenths of a step.
  struct Times {
    double attack, release;
    bool byHandler;  // through the parameter handling, else by a new set-up of the settings
  };
  const Times settings[] = {{100.0, 0.0, false}, {0.0, 100.0, true}, {25.0, 60.0, false}, {60.0, 25.0, true}};
  const int framesPerStep = static_cast<int>(2.0 * framesPerSecond) + 3;  // the slowest, 2 s, and a margin
  for (const Times& t : settings) {
    for (int idx : {kdeq_attack, kdeq_release}) {
      const double value = idx == kdeq_attack ? t.attack : t.release;
      if (t.byHandler) {
        plug->GetParam(idx)->SetValue(value);
        plug->HandleParamChange(idx);
      } else {
        Set(idx, value);
      }
    }
    if (!t.byHandler) plug->ApplyDynamicsSettings();
    std::vector<std::vector<double>> falling(std::size(bins)), rising(std::size(bins));
    run(tone, framesPerStep, falling);
    run(silence, framesPerStep, rising);
    for (size_t b = 0; b < std::size(bins); ++b) {
      const double u = static_cast<double>(bins[b]) / h;
      const double fastMs = 10.0 * std::pow(1.0 / 10.0, u);
      const double slowMs = 2000.0 * std::pow(650.0 / 2000.0, u);
      const double attackFrames = (fastMs + t.attack / 100.0 * (slowMs - fastMs)) / 1000.0 * framesPerSecond;
      const double releaseFrames = (fastMs + t.release / 100.0 * (slowMs - fastMs)) / 1000.0 * framesPerSecond;
      SCOPED_TRACE(testing::Message() << "attack " << t.attack << " release " << t.release << " bin " << bins[b]);
      ASSERT_LT(falling[b].back(), 0.1) << "the tone must lie far above the threshold";
      // Shorter than a fifth of a frame, the step is over within the first frame: nothing to time.
      if (attackFrames > 0.2) {
        EXPECT_NEAR(FramesToATenth(falling[b]), attackFrames, 1e-6 * attackFrames);
      }
      if (releaseFrames > 0.2) {
        EXPECT_NEAR(FramesToATenth(rising[b]), releaseFrames, 1e-6 * releaseFrames);
      }
    }
  }

  struct Case {
    int param;
    double value;
    std::function<void(const vorn::dsp::CSpectralDynamics&)> check;
  };
  const Case cases[] = {
      {kdeq_threshold, -60.0, [](const auto& e) { EXPECT_DOUBLE_EQ(e.threshold, std::exp(-90.0 * 0.11512925464970228)); }},
      {kdeq_threshold, 30.0, [](const auto& e) { EXPECT_DOUBLE_EQ(e.threshold, 1.0); }},
      {kdeq_selectivity, 60.0, [](const auto& e) { EXPECT_DOUBLE_EQ(e.selectivityCutoff, 0.6); }},  // (0.36)^(1/2)
      {kdeq_slope, -4.5, [](const auto& e) { EXPECT_EQ(e.tilt, -4.5); }},
      {kdeq_balance, 50.0, [](const auto& e) { EXPECT_EQ(e.channelLink, 0.25); }},
      {kdeq_grstrength, 0.05, [](const auto& e) { EXPECT_EQ(e.strength, 0.1); }},
      {kdeq_grstrength, 3.0, [](const auto& e) { EXPECT_EQ(e.strength, 3.0); }},
      {kdeq_maxgr, -90.0, [](const auto& e) { EXPECT_FALSE(e.limitActive); }},
      {kdeq_maxgr, -89.9, [](const auto& e) { EXPECT_TRUE(e.limitActive); }},
      {kShowSpectrumSlope, 0.0, [](const auto& e) { EXPECT_FALSE(e.slopeEstimationOn); }},
      {kShowSpectrumSlope, 1.0, [](const auto& e) { EXPECT_TRUE(e.slopeEstimationOn); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter " << c.param << " = " << c.value);
    Set(c.param, c.value);
    plug->ApplyDynamicsSettings();
    c.check(d);
  }
}

// The level a band filter gives a steady sine of hz at the rate it runs at: the filter's copy from
// silence, settled for a tenth of a second, then measured by correlation over half a second.
double SteadySineGainDb(vorn::dsp::CEqBandFilter filter, double hz, double rate) {
  filter.Reset();
  const int settle = int(0.1 * rate), count = int(0.5 * rate);
  std::complex<double> sum = 0.0;
  for (int i = 0; i < settle + count; ++i) {
    const double phase = 2.0 * M_PI * hz * i / rate;
    const double y = filter.ProcessSample(std::sin(phase));
    if (i >= settle) sum += y * std::polar(1.0, -phase);
  }
  return 20.0 * std::log10(2.0 * std::abs(sum) / count);
}

// The detection board runs at the processing rate: at 2x and 4x both processing banks must be
// designed for that rate, or every band sits two or four times too high in what the detector hears.
// Each way a factor and a band come together: the band edited after the mode, the mode chosen after
// the band, a host reset, and a new host rate. Measured on the banks themselves at the processing
// rate: a bell's gain sits at its frequency (A-Peak exactly there, with or without the compensation
// the host rate adds; D-Peak within the warp of its centre at these frequencies).
TEST(DetectionBanks, EachBandSitsAtItsFrequencyForEveryOversamplingFactor) {
  struct Band {
    int index, preFilterType;
    double hz, gainDb, q;
  };
  const Band bands[] = {{2, kPreAPeak, 1000.0, 12.0, 2.0}, {9, kPreDPeak, 700.0, -9.0, 1.4}};
  enum Path { kBandAfterMode, kModeAfterBand, kHostReset, kNewHostRate };
  const char* const pathNames[] = {"band after mode", "mode after band", "host reset", "new host rate"};
  for (int osMode : {0, 1, 2})
    for (Path path : {kBandAfterMode, kModeAfterBand, kHostReset, kNewHostRate}) {
      vorn::test::ChainRig rig(44100.0, 512);
      auto setBands = [&] {
        for (const Band& b : bands) {
          rig.Set(BandParam(b.index, kFilter_Active), 1);
          rig.Set(BandParam(b.index, kFilter_Type), b.preFilterType);
          rig.Set(BandParam(b.index, kFilter_Freq), b.hz);
          rig.Set(BandParam(b.index, kFilter_Gain), b.gainDb);
          rig.Set(BandParam(b.index, kFilter_Q), b.q);
        }
      };
      if (path == kBandAfterMode) {
        rig.Set(kos_mode, osMode);
        setBands();
      } else {
        setBands();
        rig.Set(kos_mode, osMode);
      }
      double hostRate = 44100.0;
      if (path == kNewHostRate) {
        hostRate = 48000.0;
        rig.plug->SetSampleRate(hostRate);
      }
      if (path == kHostReset || path == kNewHostRate) rig.plug->Reset();
      const int factor = VORNMono::OversamplingFactorForMode(osMode);
      ASSERT_EQ(rig.plug->mOversampler->Factor(), factor);
      for (int bank : {kBankProcessing0, kBankProcessing1})
        for (const Band& b : bands) {
          SCOPED_TRACE(testing::Message() << "OS mode " << osMode << ", " << pathNames[path] << ", bank " << bank
                                          << ", band " << b.index);
          const vorn::dsp::CEqBandFilter& filter = rig.plug->mBanks[bank][b.index];
          EXPECT_NEAR(SteadySineGainDb(filter, b.hz, factor * hostRate), b.gainDb, 0.05);
        }
    }
}

TEST_F(DspSetup, BlockSizeAloneReallocatesAndKeepsTheLatency) {
  plug->Reset();
  const int latency = plug->GetPluginLatency();
  plug->SetBlockSize(256);
  plug->Reset();
  EXPECT_EQ(plug->mWorkLength, 256);
  EXPECT_EQ(plug->GetPluginLatency(), latency);
  for (ChannelBufferTable& work : plug->mWork) {
    EXPECT_EQ(work.Frames(), 256);
    EXPECT_EQ(work.Channels(), kWorkChannels);
  }  // the new length is there (ASan would object otherwise)
}

TEST_F(DspSetup, RateChangeMovesTheAnalysersAndRelinksTheDisplay) {
  plug->SetSampleRate(96000.0);
  plug->Reset();
  EXPECT_EQ(plug->mInputAnalyzer->GetSampleRate(), 96000.0);
  EXPECT_EQ(plug->mOutputAnalyzer->GetSampleRate(), 96000.0);
  const ScopeDataLinks& l = plug->GetScopeLinks();
  EXPECT_EQ(l.sampleRate, 96000.0);
  EXPECT_EQ(l.input.meanSpectrum, plug->mInputAnalyzer->GetMeanSpectrum());
  EXPECT_EQ(l.output.peakSpectrum, plug->mOutputAnalyzer->GetPeakSpectrum());
  EXPECT_EQ(l.input.displayMean, plug->mInputAnalyzer->GetDisplayMean());
  EXPECT_EQ(l.bandFreq, plug->Mirrors().band.freq);
  EXPECT_EQ(l.thresholdLevels, plug->mThresholdShown.levels);
  EXPECT_EQ(l.bandCount, kNumBands);
  EXPECT_EQ(plug->mTickPeriod, 1600);  // 1/60 s
  EXPECT_EQ(plug->mLearnPhase[0].length, 480000);
}

// One row per meter mode: the detector's mode, times and level offset (readers scale by
// 10^(-offset/20): +3 dB for RMS, +18 dB for VU).
TEST_F(DspSetup, MainMeterBallisticsByMode) {
  struct Case {
    int mode;
    const char* text;
    int detector;
    double offsetFactor;
  };
  const Case cases[] = {
      {0, "Peak", vorn::dsp::kDetectorPeak, 1.0},
      {1, "RMS", vorn::dsp::kDetectorRmsMean, std::pow(10.0, 3.0 / 20.0)},
      {2, "EBU ML", vorn::dsp::kDetectorLoudnessM, 1.0},
      {3, "EBU SL", vorn::dsp::kDetectorLoudnessS, 1.0},
      {4, "VU", vorn::dsp::kDetectorVu, std::pow(10.0, 18.0 / 20.0)},
      {7, "Peak", vorn::dsp::kDetectorPeak, 1.0},
      {-1, "Peak", vorn::dsp::kDetectorPeak, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_STREQ(MainMeterSetupFor(c.mode).text, c.text);
    vorn::dsp::CLevelDetector meter;
    plug->SetupMainMeter(&meter, c.mode, 48000.0);
    EXPECT_EQ(meter.GetMode(), c.detector);
    EXPECT_NEAR(meter.GetLevelOffsetFactor(), c.offsetFactor, 1e-15);
  }
  const MainMeterSetup& peak = MainMeterSetupFor(0);
  EXPECT_EQ(peak.holdSeconds, 0.1);
  EXPECT_EQ(peak.releaseSeconds, 0.3);
  EXPECT_EQ(MainMeterSetupFor(1).windowSeconds, 0.6);
  EXPECT_EQ(MainMeterSetupFor(2).windowSeconds, 0.3);
  EXPECT_EQ(MainMeterSetupFor(3).windowSeconds, 3.0);
  EXPECT_EQ(MainMeterSetupFor(4).windowSeconds, 0.27);
}

TEST_F(DspSetup, OnlySomeHostsAreToldTheLatencyAtOnce) {
  struct Case {
    const char* host;
    bool immediate;
  };
  const Case cases[] = {{"presonus", true}, {"fruity", true},  {"waveform", true}, {"sadie", true},
                        {"logic", true},    {"protools", false}, {"reaper", false}, {"live", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    plug->SetHost(c.host, 0);
    plug->SetLatency(100);
    plug->ReportLatencyToHost(100);  // unchanged: nothing to report
    EXPECT_EQ(plug->GetLatency(), 100);
    plug->ReportLatencyToHost(2345);
    EXPECT_EQ(plug->GetLatency(), c.immediate ? 2345 : 100);
  }
}

TEST_F(DspSetup, ActivationAndResetReportTheLatencyByHostAndFormat) {
  struct Case {
    const char* host;
    int format;
    bool offline;
    bool byActivation, byReset;
  };
  const Case cases[] = {
      {"protools", kFormatRTAS, false, true, false},
      {"live", kFormatRTAS, false, false, false},
      {"live", kFormatRTAS, true, true, false},
      {"presonus", kFormatRTAS, false, false, false},
      {"presonus", kFormatRTAS, true, false, true},
      {"presonus", kFormatAU, true, false, false},
      {"protools", kFormatAU, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << " format " << c.format << (c.offline ? " offline" : ""));
    plug->SetHost(c.host, 0);
    plug->formatCode = c.format;
    plug->offline = c.offline;
    // Both also report through the set-up itself for the hosts that take the latency at once.
    const bool immediate = std::string(c.host) == "presonus";
    plug->SetLatency(7);
    plug->HandleActivation(false);
    EXPECT_EQ(plug->GetLatency(), 7);
    plug->HandleActivation(true);
    EXPECT_EQ(plug->GetLatency(), (c.byActivation || immediate) ? plug->GetPluginLatency() : 7);
    plug->SetLatency(7);
    plug->Reset();
    EXPECT_EQ(plug->GetLatency(), (c.byReset || immediate) ? plug->GetPluginLatency() : 7);
  }
}

TEST(AlignmentDelay, ALengthChangeRestartsTheRing) {
  SampleDelayLine line;
  line.Create(16);
  line.SetLength(8);
  for (int i = 0; i < 7; ++i) line.Process(1.0 + i);
  ASSERT_EQ(line.Position(), 7);
  // Shorter than the position: without a restart the ring would run past its end.
  line.SetLength(4);
  EXPECT_EQ(line.Position(), 0);
  std::vector<double> out;
  for (int i = 0; i < 10; ++i) out.push_back(line.Process(i == 0 ? 1.0 : 0.0));
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));  // an impulse 4 samples late
  line.SetLength(100);  // limited to the capacity
  EXPECT_EQ(line.Length(), 16);
  line.SetLength(0);
  EXPECT_EQ(line.Process(0.5), 0.5);
}

TEST(AlignmentDelay, AnalyserDelayRestartsToo) {
  vorn::dsp::CSpectrumAnalyzer analyser;
  analyser.Configure(48000.0, 4096, 3000);
  for (int i = 0; i < 2999; ++i) analyser.PushSample(1.0);
  analyser.SetDelayLength(10);
  EXPECT_EQ(analyser.GetDelayLength(), 10);
  for (int i = 0; i < 50; ++i) analyser.PushSample(0.0);  // ASan: nothing past the 10-sample line
  analyser.SetDelayLength(vorn::dsp::CSpectrumAnalyzer::kDelayCapacity + 5);
  EXPECT_EQ(analyser.GetDelayLength(), vorn::dsp::CSpectrumAnalyzer::kDelayCapacity);
}

// A delay that grows, by SetDelayLength or by a new set-up, starts from silence over its whole new
// length: nothing written while it was shorter, or before the set-up, comes out of it.
TEST(AlignmentDelay, AnalyserDelayThatGrowsStartsFromSilence) {
  for (bool bySetUp : {false, true}) {
    vorn::dsp::CSpectrumAnalyzer analyser;
    analyser.Configure(8000.0, 64, 40);
    for (int i = 0; i < 200; ++i) analyser.PushSample(1.0);
    analyser.SetDelayLength(20);
    for (int i = 0; i < 20; ++i) analyser.PushSample(1.0);  // written while shorter
    if (bySetUp) {
      analyser.Configure(8000.0, 64, 150);
    } else {
      analyser.SetDelayLength(150);
    }
    ASSERT_EQ(analyser.GetDelayLength(), 150);
    // 150 zeros in: the last frame (128 samples, all of them out of the grown delay) must be silent;
    // anything left in the delay from before would give it a spectrum.
    for (int i = 0; i < 150; ++i) analyser.PushSample(0.0);
    analyser.Compute();
    const double* last = analyser.GetMagnitudes();
    for (int k = 0; k < analyser.GetBinCount(); ++k) ASSERT_EQ(last[k], 0.0) << "bin " << k << " by set-up " << bySetUp;
  }
}

}  // namespace
