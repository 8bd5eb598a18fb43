// Parameter handling: every global parameter's mirror and effect, the band rules, solo, offline
// rendering and the A/B exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/ChainTestRig.h"

namespace {

using vorn::test::ChainRig;

double Db(double x) { return std::exp(x * 0.11512925464970228); }

TEST(ParamHandling, GlobalTableOneRowPerParameter) {
  ChainRig rig(44100.0, 512);
  VORNMono& p = *rig.plug;
  const ParamMirrors& m = p.mMirrors;
  auto& d = *p.mDynamics;
  struct Row {
    int idx;
    double value;
    std::function<void()> check;
  };
  const double attack0 = d.BinStates(0)[0].attackCoefficient;
  const double release0 = d.BinStates(1)[0].releaseCoefficient;
  const int frame0 = d.GetFrameLength();
  double peakBefore = 0.0;
  const std::vector<Row> rows = {
      {kGUIScale, 0, [&] { EXPECT_EQ(m.guiScale, 0); EXPECT_EQ(p.scaleX, 0.5); EXPECT_TRUE(p.resizePending); }},
      {kGUIScale, 12, [&] { EXPECT_EQ(p.scaleY, 3.0); }},
      {kGUIScale, 3, [&] { EXPECT_EQ(p.scaleX, 1.0); }},
      {kos_mode, 2, [&] { EXPECT_EQ(m.osMode, 2); EXPECT_EQ(p.mOversampler->Factor(), 4);
                          EXPECT_EQ(p.GetPluginLatency(), p.ComputeLatency()); }},
      {kos_mode, 0, [&] { EXPECT_EQ(p.mOversampler->Factor(), 1); EXPECT_EQ(p.GetPluginLatency(), 1536); }},
      {kAB, 1, [&] { EXPECT_EQ(m.ab, 1); }},
      {kAB, 0, [&] { EXPECT_EQ(m.ab, 0); }},
      {kFilterMode, 1, [&] { EXPECT_EQ(m.filterMode, 1); }},
      {kOutputGain, -6.5, [&] { EXPECT_EQ(m.outputGain, -6.5); }},
      {kdeq_threshold, -12.0, [&] { EXPECT_EQ(m.threshold, -12.0); EXPECT_EQ(d.thresholdDb, -42.0);
                                    EXPECT_NEAR(d.threshold, Db(-42.0), 1e-15);
                                    EXPECT_EQ(p.mScopeLinks.thresholdOffsetDb, -34.0); EXPECT_EQ(d.GetPeakLevel(), 0.0); }},
      {kdeq_attack, 80.0, [&] { EXPECT_EQ(m.attack, 80.0); EXPECT_NE(d.BinStates(0)[0].attackCoefficient, attack0); }},
      {kdeq_release, 5.0, [&] { EXPECT_EQ(m.release, 5.0); EXPECT_NE(d.BinStates(1)[0].releaseCoefficient, release0); }},
      {kdeq_selectivity, 50.0, [&] { EXPECT_NEAR(d.selectivityCutoff, 0.25, 1e-15); }},
      {kdeq_slope, -4.5, [&] { EXPECT_EQ(d.tilt, -4.5); }},
      {kdeq_quality, 3, [&] { EXPECT_EQ(m.quality, 3); EXPECT_GT(d.GetFrameLength(), frame0);
                              EXPECT_EQ(p.GetPluginLatency(), p.ComputeLatency()); }},
      {kdeq_quality, 1, [&] { EXPECT_EQ(d.GetFrameLength(), frame0); }},
      {kdeq_mix, 40.0, [&] { EXPECT_EQ(m.mix, 40.0); }},
      {kdeq_balance, 50.0, [&] { EXPECT_EQ(d.channelLink, 0.25); }},
      {kdeq_sc, 1, [&] { EXPECT_EQ(m.sc, 1); }},
      {kdeq_scmonitor, 1, [&] { EXPECT_EQ(m.scMonitor, 1); }},
      {kdeq_grstrength, 0.05, [&] { EXPECT_EQ(m.grStrength, 0.05); EXPECT_EQ(d.strength, 0.1); }},
      {kdeq_maxgr, -30.0, [&] { EXPECT_EQ(d.maxReductionDb, -30.0); EXPECT_TRUE(d.limitActive);
                                EXPECT_NEAR(d.maxReductionFloor, Db(-30.0), 1e-15);
                                EXPECT_GT(peakBefore, 0.0);
                                EXPECT_EQ(d.GetPeakLevel(), peakBefore) << "a new limit keeps the measurement"; }},
      {kdeq_maxgr, -90.0, [&] { EXPECT_FALSE(d.limitActive); }},
      {kdeq_qualityoffline, 2, [&] { EXPECT_EQ(m.qualityOffline, 2); }},
      {kos_modeoffline, 3, [&] { EXPECT_EQ(m.osModeOffline, 3); }},
      {kdeq_linksratequality, 1, [&] { EXPECT_EQ(m.linkSrateQuality, 1); }},
      {kdeq_customthresholdoffon, 1, [&] { EXPECT_EQ(m.customThresholdOn, 1); EXPECT_TRUE(d.customThresholdOn); }},
      {kAIProcMode, 2, [&] { EXPECT_EQ(m.aiProcMode, 2); }},
      {kAIIsLearned, 1, [&] { EXPECT_EQ(int(p.mLearnState), int(kLearnFinished)); }},
      {kAIIsLearned, 0, [&] { EXPECT_EQ(int(p.mLearnState), int(kLearnIdle)); }},
      // Side B still holds the construction values; from the host nothing is exchanged.
      {kParameterAB, 1, [&] { EXPECT_EQ(m.parameterAB, 1);
                              EXPECT_EQ(p.GetParam(kdeq_threshold)->Value(), -12.0) << "no exchange from the host";
                              EXPECT_EQ(p.GetStoredValue(kdeq_threshold - kFirstABParam), 0.0);
                              EXPECT_EQ(p.mMirrors.attack, 80.0); }},
      {kAnalyzerSource, 3, [&] { EXPECT_EQ(m.analyzerSource, 3); EXPECT_EQ(p.mInputAnalyzer->GetFill(), 0); }},
      {kMainMeterMode, 3, [&] { EXPECT_EQ(m.mainMeterMode, 3); EXPECT_EQ(p.mMeterA.GetMode(), 3); }},
      {kMainMeterChannelMode, 4, [&] { EXPECT_EQ(m.mainMeterChannelMode, 4); EXPECT_EQ(p.mMeterB.GetLevel(), 0.0); }},
      {kTovraLiteMode, 2, [&] { EXPECT_EQ(p.mLoudness.Mode(), 2);
                                EXPECT_EQ(p.mLoudness.Delay().Length(), p.GetPluginLatency()); }},
      {kDeltaMonitor, 1, [&] { EXPECT_EQ(m.deltaMonitor, 1); }},
      {kCurrentFilterNr, 9, [&] { EXPECT_EQ(m.currentFilterNr, 9);
                                  EXPECT_EQ(p.mBandListen[0].GetFrequency(), 8000.0); }},
      {kShowFilterParameter, 0, [&] { EXPECT_EQ(m.showFilterParameter, 0); }},
      {kEQCheatSheet, 2, [&] { EXPECT_EQ(m.eqCheatSheet, 2); }},
      {kToggleTooltips, 0, [&] { EXPECT_FALSE(p.GetGraphics()->TooltipsEnabled()); }},
      {kToggleTooltips, 1, [&] { EXPECT_TRUE(p.GetGraphics()->TooltipsEnabled()); }},
      {kEQScale, 70.0, [&] { EXPECT_EQ(m.eqScale, 70.0); EXPECT_EQ(m.gScale, 36.0); }},
      {kGScale, 55.0, [&] { EXPECT_EQ(m.gScale, 55.0); }},
      {kShowSpectrumSlope, 0, [&] { EXPECT_FALSE(d.slopeEstimationOn); }},
      {kInputSpectrum, 1, [&] { EXPECT_EQ(m.inputSpectrum, 1); }},
      {kCustomThresholdSpectrum, 1, [&] { EXPECT_EQ(m.customThresholdSpectrum, 1); }},
      {kAIMode, 1, [&] { EXPECT_EQ(m.aiMode, 1); }},
      {kAIInfoText, 1, [&] { EXPECT_EQ(m.aiInfoText, 1); }},
      {kPreFilterListenMode, 1, [&] { EXPECT_EQ(m.preFilterListenMode, 1); }},
  };
  std::vector<int> seen;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "parameter " << r.idx << " := " << r.value);
    if (r.idx == kAnalyzerSource) rig.Run(std::vector<double>(2048, 0.1), 512);  // something to reset
    if (r.idx == kMainMeterChannelMode) rig.Run(std::vector<double>(2048, 0.5), 512);
    if (r.idx == kdeq_threshold) rig.Run(std::vector<double>(4096, 0.5), 512);
    if (r.idx == kdeq_maxgr) {  // a tone the engine measures, on both inputs (the side chain is on)
      std::vector<double> tone(16384);
      for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5 * std::sin(0.1 * static_cast<double>(i));
      rig.Run(tone, tone, 512);
    }
    peakBefore = d.GetPeakLevel();
    p.mNewData = false;
    rig.Set(r.idx, r.value);
    EXPECT_TRUE(p.mNewData) << "every change refreshes the display";
    r.check();
    seen.push_back(r.idx);
  }
  for (int idx = 0; idx < kNumParams; ++idx) {
    if (!IsBandParam(idx)) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), idx), seen.end()) << "no row for " << idx;
    }
  }
}

// Design of band 5 in bank 0 of the processing pair, changed behind the handler's back: if the handler
// redesigns the band, the marker disappears.
struct RedesignSpy {
  explicit RedesignSpy(VORNMono& plug) : p(plug) {}
  void Plant() {
    for (int bank = 0; bank < kNumBanks; ++bank)
      p.mBanks[bank][5].Design(vorn::dsp::kEqAPeak, 333.0, 7.0, 1.0, 0, 44100.0, true);
  }
  bool Redesigned(int bank) const { return p.mBanks[bank][5].GetFrequency() != 333.0; }
  VORNMono& p;
};

// Whether a filter still rings from what it processed (a reset filter answers silence with silence).
bool Rings(vorn::dsp::CEqBandFilter& f) {
  double energy = 0.0;
  for (int i = 0; i < 64; ++i) energy += std::fabs(f.ProcessSample(0.0));
  return energy > 1e-9;
}

TEST(ParamHandling, BandRulesRoundingRedesignAndReset) {
  ChainRig rig;
  VORNMono& p = *rig.plug;
  RedesignSpy spy(p);
  const int gain = BandParam(5, kFilter_Gain);
  rig.Set(gain, 2.0);
  spy.Plant();
  rig.Set(gain, 2.004);
  EXPECT_EQ(p.mMirrors.band.gain[5], 2.0);
  EXPECT_FALSE(spy.Redesigned(kBankDisplay0)) << "a change below the stored hundredth does nothing";
  rig.Set(gain, 2.006);
  EXPECT_EQ(p.mMirrors.band.gain[5], 2.01);
  EXPECT_TRUE(spy.Redesigned(kBankDisplay0));
  EXPECT_FALSE(spy.Redesigned(kBankProcessing0)) << "an inactive band keeps its processing design";
  rig.Set(BandParam(5, kFilter_Active), 1);
  spy.Plant();
  rig.Set(gain, 3.0);
  for (int bank = 0; bank < kNumBanks; ++bank) EXPECT_TRUE(spy.Redesigned(bank)) << bank;
  EXPECT_NEAR(p.mBanks[kBankHost0][5].GetGainDb(), 3.0, 0.01);  // A-Peak at the host rate: compensated

  rig.Set(BandParam(5, kFilter_Type), 9);
  EXPECT_EQ(p.mMirrors.band.type[5], int(vorn::dsp::kEqGain));
  rig.Set(BandParam(5, kFilter_Type), 0);
  EXPECT_EQ(p.mMirrors.band.type[5], int(vorn::dsp::kEqAPeak));

  // Active, Type, Source and Slope reset all 48 processing filters; Gain, Freq and Q keep states.
  struct Case {
    int field;
    double value;
    bool resets;
  };
  const Case cases[] = {{kFilter_Gain, 6.0, false}, {kFilter_Freq, 900.0, false}, {kFilter_Q, 2.0, false},
                        {kFilter_Type, 3, true},    {kFilter_Source, 1, true},     {kFilter_Slope, 2, true},
                        {kFilter_Active, 0, true}};
  for (int b : {0, 11}) {  // two ringing bands besides the edited one
    rig.Set(BandParam(b, kFilter_Active), 1);
    rig.Set(BandParam(b, kFilter_Gain), 12.0);
    rig.Set(BandParam(b, kFilter_Q), 8.0);
  }
  for (const Case& c : cases) {
    for (int b = 0; b < kNumBands; ++b)
      for (int bank : {kBankProcessing0, kBankHost1}) p.mBanks[bank][b].ProcessSample(1.0);
    rig.Set(BandParam(5, c.field), c.value);
    SCOPED_TRACE(c.field);
    EXPECT_EQ(Rings(p.mBanks[kBankProcessing0][11]), !c.resets);
    EXPECT_EQ(Rings(p.mBanks[kBankHost1][0]), !c.resets);
  }
}

TEST(ParamHandling, SoloIsExclusiveThroughTheEditor) {
  ChainRig rig;
  rig.BindControls(kFirstBandParam, kLastBandParam);
  vorn::test::RenderSwitchPlug& p = *rig.plug;
  for (int b : {1, 7}) rig.Set(BandParam(b, kFilter_Solo), 1);  // only the last one stays
  EXPECT_EQ(p.mMirrors.band.solo[1], 0);
  EXPECT_EQ(p.mMirrors.band.solo[7], 1);
  const int reports = p.ReportCount();
  rig.Set(BandParam(3, kFilter_Solo), 1);
  for (int b = 0; b < kNumBands; ++b) {
    EXPECT_EQ(p.mMirrors.band.solo[b], b == 3 ? 1 : 0) << b;
    EXPECT_EQ(p.GetParam(BandParam(b, kFilter_Solo))->Value(), b == 3 ? 1.0 : 0.0) << b;
  }
  // The one band that changed goes to the host like a user edit.
  EXPECT_EQ(p.ReportCount(), reports + 1);
  EXPECT_EQ(p.LastReportedParam(), BandParam(7, kFilter_Solo));
  rig.Set(BandParam(3, kFilter_Solo), 0);
  EXPECT_EQ(p.ReportCount(), reports + 1) << "un-soloing changes nothing else";
  for (int b = 0; b < kNumBands; ++b) EXPECT_EQ(p.mMirrors.band.solo[b], 0);
}

TEST(ParamHandling, OfflineRenderingKeepsTheSetUpInForce) {
  ChainRig rig(44100.0, 512);
  VORNMono& p = *rig.plug;
  rig.Set(kos_mode, 1);  // 2x live
  rig.Set(kos_modeoffline, 1);  // "Off": 1x while rendering offline
  rig.Set(kdeq_qualityoffline, 3);  // "Normal" offline
  rig.plug->SetOfflineRendering(true);
  p.Reset();  // the host starts the offline render
  ASSERT_EQ(p.mOversampler->Factor(), 1);
  const int frame = p.mDynamics->GetFrameLength();
  const int latency = p.GetPluginLatency();

  // Band automation during the render designs for the factor in force.
  rig.Set(BandParam(2, kFilter_Active), 1);
  rig.Set(BandParam(2, kFilter_Freq), 700.0);
  EXPECT_EQ(p.mBanks[kBankProcessing0][2].GetSampleRate(), 44100.0);
  // The OS mode and both offline settings do nothing at all during the render, mirrors included.
  rig.Set(kos_mode, 2);
  rig.Set(kos_modeoffline, 0);
  rig.Set(kdeq_qualityoffline, 0);
  EXPECT_EQ(p.mMirrors.osMode, 1);
  EXPECT_EQ(p.mMirrors.osModeOffline, 1);
  EXPECT_EQ(p.mMirrors.qualityOffline, 3);
  EXPECT_EQ(p.mOversampler->Factor(), 1);
  // The live quality does not reconfigure a render that runs the offline quality.
  rig.Set(kdeq_quality, 5);
  EXPECT_EQ(p.mMirrors.quality, 5);
  EXPECT_EQ(p.mDynamics->GetFrameLength(), frame);
  EXPECT_EQ(p.GetPluginLatency(), latency);

  rig.plug->SetOfflineRendering(false);
  p.Reset();  // the render ends with the live mode that was in force: 2x
  EXPECT_EQ(p.mOversampler->Factor(), 2);
  // The parameters already say 4x and "1:1": choosing them again takes effect.
  ASSERT_EQ(p.GetParam(kos_mode)->Value(), 2.0);
  rig.Set(kos_mode, 2);
  rig.Set(kos_modeoffline, 0);
  EXPECT_EQ(p.mOversampler->Factor(), 4);
  EXPECT_EQ(p.mMirrors.osModeOffline, 0);
  EXPECT_GT(p.mDynamics->GetFrameLength(), frame);
}

TEST(ParamHandling, ABExchangeOnlyFromTheUserAndBackAgain) {
  ChainRig rig;
  VORNMono& p = *rig.plug;
  rig.BindControls(kFirstABParam, kLastABParam);
  IGraphics* g = p.GetGraphics();
  // Side B: a few values and its own threshold name.
  const double before = p.GetParam(kdeq_threshold)->Value();
  auto snapshot = [&] {
    std::vector<double> v;
    for (int i = kFirstABParam; i <= kLastABParam; ++i) v.push_back(p.GetParam(i)->Value());
    return v;
  };
  const std::vector<double> sideA = snapshot();
  p.mOtherThresholdName = "Other side";
  p.mOtherThreshold.levels[10] = 0.5;
  p.mOtherThreshold.loaded = true;

  rig.Set(kParameterAB, 1);  // from the host: only the mirror
  EXPECT_EQ(snapshot(), sideA);
  EXPECT_EQ(p.mCurrentThresholdName, kEmptyThresholdName);

  // Side A takes new values; the store still holds the construction values as side B.
  rig.Set(kdeq_threshold, -20.0);
  rig.Set(BandParam(4, kFilter_Gain), 5.0);
  const std::vector<double> edited = snapshot();
  g->SetMouseDown(true);
  rig.Set(kParameterAB, 0);
  EXPECT_FALSE(g->IsMouseDown()) << "the gesture is used up";
  EXPECT_EQ(snapshot(), sideA);
  EXPECT_EQ(p.GetParam(kdeq_threshold)->Value(), before);
  EXPECT_EQ(p.mMirrors.threshold, before);
  EXPECT_EQ(p.mCurrentThresholdName, "Other side");
  EXPECT_EQ(p.mThresholdDisplayName, "Other side");
  EXPECT_EQ(p.mCurrentThreshold.levels[10], 0.5);
  EXPECT_TRUE(p.mCurrentThreshold.loaded);
  EXPECT_FALSE(p.mOtherThreshold.loaded);

  g->SetMouseDown(true);
  rig.Set(kParameterAB, 1);
  EXPECT_EQ(snapshot(), edited);
  EXPECT_EQ(p.mMirrors.band.gain[4], 5.0);
  EXPECT_EQ(p.mCurrentThresholdName, kEmptyThresholdName);
  EXPECT_EQ(p.mCurrentThreshold.levels[10], kFlatThresholdLevel);
  EXPECT_EQ(p.mOtherThreshold.levels[10], 0.5);
}

// A left click in the middle of a control, through the editor's own mouse events.
void ClickControl(IGraphics* g, int controlIdx) {
  IControl* c = g->GetControl(controlIdx);
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(c->IsHidden()) << "control " << controlIdx;
  const IRECT r = c->GetRECT();
  IMouseMod left;
  left.L = true;
  g->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, &left);
  g->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, &left);
}

int VisibleControlOf(IGraphics* g, int paramIdx) {
  for (int c = 0; c < g->NControls(); ++c)
    if (g->GetControl(c)->ParamIdx() == paramIdx && !g->GetControl(c)->IsHidden()) return c;
  ADD_FAILURE() << "no visible control for parameter " << paramIdx;
  return -1;
}

// Output level (dB, RMS of the last half second) of two seconds of white noise.
double NoiseOutputDb(ChainRig& rig) {
  std::vector<double> in(2 * 44100);
  uint32_t seed = 5;
  for (double& x : in) {
    seed = seed * 1664525u + 1013904223u;
    x = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.5;
  }
  const std::vector<double> out = rig.Run(in, 512);
  double e = 0.0;
  for (size_t i = out.size() - 22050; i < out.size(); ++i) e += out[i] * out[i];
  return 10.0 * std::log10(e / 22050);
}

// The A/B switch hands the engine the custom threshold of the side it switches to: the engine's
// threshold factor of every bin, after every click, is what that side's spectrum gives (each bin the
// level of the last band at or below it, relative to the spectrum's loudest band), and two sides
// that differ only in their threshold sound different.
TEST(ParamHandling, ABSwitchHandsTheEngineTheCustomThresholdOfTheSide) {
  ChainRig rig;
  VORNMono& p = *rig.plug;
  IGraphics* g = p.GetGraphics();
  rig.Set(kdeq_customthresholdoffon, 1);
  rig.Set(kdeq_attack, 0.0);  // the fastest times: the gains settle within the noise's first second
  rig.Set(kdeq_release, 0.0);
  rig.Set(kdeq_threshold, 0.0);  // the noise lies just above the flat threshold
  ClickControl(g, p.GetEditorLinks().controls.copyAtoB);  // both sides alike, thresholds included
  // Side B: 20 dB lower from 2 kHz on.
  double shapedFromHz = 0.0;
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    if (p.mOtherThreshold.frequencies[i] < 2000.0) continue;
    if (shapedFromHz == 0.0) shapedFromHz = p.mOtherThreshold.frequencies[i];
    p.mOtherThreshold.levels[i] = 0.1 * kFlatThresholdLevel;
  }
  const vorn::dsp::CSpectralDynamics& engine = *p.mDynamics;
  auto expectFactors = [&](bool shaped) {
    ASSERT_TRUE(engine.customThresholdOn);
    const double binHz = engine.GetSampleRate() / engine.GetFrameLength();
    for (int ch = 0; ch < 2; ++ch)
      for (int k = 0; k <= engine.GetHalfFrameLength(); ++k) {
        const double want = shaped && k * binHz >= shapedFromHz ? 0.1 : 1.0;
        ASSERT_NEAR(engine.BinStates(ch)[k].customThresholdFactor, want, 1e-12) << "channel " << ch << " bin " << k;
      }
  };
  const int abSwitch = VisibleControlOf(g, kParameterAB);
  expectFactors(false);
  const double levelA = NoiseOutputDb(rig);
  ClickControl(g, abSwitch);
  ASSERT_EQ(p.mMirrors.parameterAB, 1);
  expectFactors(true);
  const double levelB = NoiseOutputDb(rig);
  ClickControl(g, abSwitch);
  ASSERT_EQ(p.mMirrors.parameterAB, 0);
  expectFactors(false);
  const double levelAAgain = NoiseOutputDb(rig);
  ClickControl(g, abSwitch);
  expectFactors(true);
  // B lowers its threshold by 20 dB over most of the noise's band: far more reduction than A.
  EXPECT_LT(levelB, levelA - 3.0);
  EXPECT_NEAR(levelAAgain, levelA, 0.3);
}

}  // namespace
