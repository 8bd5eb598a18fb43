// Parameter handling: every parameter change and every editor command passes through
// HandleParamChange, under the plug-in mutex (recursive: a value pushed through the editor comes
// back here on the same thread before the push returns, and runs its own frame).
#include <algorithm>
#include <cmath>

#include "dsp/common/Levels.h"
#include "plugin/EditorLayout.h"
#include "plugin/ScopeConfigure.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/PreFilterBoard.h"
#include "plugin/VORNMono.h"

using vorn::dsp::CEqBandFilter;

namespace {

using QualityLink = vorn::dsp::CSpectralDynamics::QualityLink;

QualityLink LinkOf(int linkMirror) { return linkMirror == 1 ? QualityLink::kFollowRate : QualityLink::kFixed; }

double Snap(double v, int decimals) { return prefilter::SnapToDecimals(v, decimals); }

}  // namespace

void VORNMono::HandleParamChange(int paramIdx) {
  IMutexLock lock(mMutex);
  if (!mDynamics || !mOversampler) {
    // Before the DSP set-up (a default preset applied during construction) only the mirror follows;
    // the set-up then builds everything from the mirrors, and the display, laid out after it, reads
    // them when it is configured.
    if (paramIdx >= 0 && paramIdx < kNumParams) UpdateMirrorFromParam(paramIdx);
    return;
  }
  EditRequest request;
  bool resetProcessingFilters = false;
  if (IsBandParam(paramIdx))
    HandleBandParam(paramIdx, request);
  else if (paramIdx >= 0 && paramIdx < kNumParams)
    HandleGlobalParam(paramIdx, request, &resetProcessingFilters);
  else if (paramIdx >= kNumParams)
    HandleCommand(paramIdx, request);

  // The display's own state (overlays, readouts, tilt, zoom, current band) follows the parameter.
  if (paramIdx >= 0 && paramIdx < kNumParams) UpdateScopeFromParam(this, paramIdx);
  if (request.displayChanged) {
    DesignDisplayBands(request.band);
    RefreshScopeNodes(this);
    UpdateControlVisibility(this);
  }
  if (request.processingChanged) {
    DesignProcessingBands(request.band, resetProcessingFilters);
    const int latency = ComputeLatency();
    if (mInputAnalyzer && mInputAnalyzer->GetDelayLength() != latency) mInputAnalyzer->SetDelayLength(latency);
  }
  mLatencyL = ComputeLatency();
  ReportLatencyToHost(mLatencyL);
  mNewData = true;
}

// ---- Band parameters ----

void VORNMono::HandleBandParam(int paramIdx, EditRequest& request) {
  const int b = BandOfParam(paramIdx);
  const int field = FieldOfParam(paramIdx);
  const double value = GetParam(paramIdx)->Value();
  BandMirrors& m = mMirrors.band;
  auto processingWhenActive = [&] {
    if (m.active[b] != 0) request.processingChanged = true;
  };
  switch (field) {
    case kFilter_Active: {
      const int v = int(value);
      if (v == m.active[b]) return;
      m.active[b] = v;
      ResetProcessingBanks();
      request.processingChanged = request.displayChanged = true;
      UpdateBandControlsVisibility(this);
      return;
    }
    case kFilter_Type: {
      const int v = MapPreFilterType(int(value));
      if (v == m.type[b]) return;
      m.type[b] = v;
      ResetProcessingBanks();
      processingWhenActive();
      request.displayChanged = true;
      UpdateBandControlsVisibility(this);
      UpdatePreFilter();
      return;
    }
    case kFilter_Source:
    case kFilter_Slope: {
      MirrorInt& mirror = field == kFilter_Source ? m.source[b] : m.slope[b];
      const int v = int(value);
      if (v == mirror) return;
      mirror = v;
      ResetProcessingBanks();
      processingWhenActive();
      request.displayChanged = true;
      UpdateBandControlsVisibility(this);
      if (field == kFilter_Slope) UpdatePreFilter();
      return;
    }
    case kFilter_Gain:
    case kFilter_Freq:
    case kFilter_Q: {
      MirrorDouble& mirror = field == kFilter_Gain ? m.gain[b] : field == kFilter_Freq ? m.freq[b] : m.q[b];
      const double v = Snap(value, field == kFilter_Gain ? 2 : 3);
      if (v == mirror) return;
      mirror = v;
      processingWhenActive();
      request.displayChanged = true;
      UpdateBandControlsVisibility(this);
      if (field != kFilter_Gain) UpdatePreFilter();
      return;
    }
    case kFilter_Solo: {
      const int v = int(value);
      if (v == m.solo[b]) return;
      m.solo[b] = v;
      if (v != 1) return;
      // One band soloed at a time: the others are switched off through the editor, so the host
      // and the editor see the change too.
      for (int j = 0; j < kNumBands; ++j) {
        if (j == b) continue;
        m.solo[j] = 0;
        PushParam(BandParam(j, kFilter_Solo), 0.0);
        m.solo[j] = int(GetParam(BandParam(j, kFilter_Solo))->Value());
      }
      return;
    }
    default: return;
  }
}

// ---- Global parameters ----

void VORNMono::HandleGlobalParam(int idx, EditRequest& request, bool* resetFilters) {
  ParamMirrors& m = mMirrors;
  const IParam* param = GetParam(idx);
  if (!param) return;  // only indices of parameters arrive here
  const double value = param->Value();
  const int iv = int(value);
  auto displayPath = [&] {
    request.displayChanged = true;
    request.band = -1;
  };
  auto dynamicsChanged = [&] { mDynamics->ResetPeakLevel(); };
  switch (idx) {
    case kGUIScale:
      if (iv == m.guiScale) return;
      m.guiScale = iv;
      ApplyScaleIndex(iv);
      resizePending = true;
      return;
    case kos_mode:
      if (iv == m.osMode) return;
      // The mirror always follows, so the editor, the host and the next set-up agree on the mode;
      // while rendering offline the set-up in force stays until the next reset picks the value up.
      m.osMode = iv;
      if (IsOfflineRendering()) return;
      ApplyOversamplingMode(iv);
      request.processingChanged = request.displayChanged = true;
      request.band = -1;
      *resetFilters = true;
      UpdateBandControlsVisibility(this);
      return;
    case kAB:
      m.ab = iv;
      displayPath();
      return;
    case kFilterMode: m.filterMode = iv; return;
    case kOutputGain: m.outputGain = value; return;
    case kdeq_threshold:
      if (value == m.threshold) return;
      m.threshold = value;
      ShowOnControls(mEditorLinks.thresholdKnob, GetParam(idx)->GetNormalizedValue());
      mDynamics->thresholdDb = value - 30.0;
      mDynamics->threshold = vorn::dsp::DbToAmp(value - 30.0);
      dynamicsChanged();
      mScopeLinks.thresholdOffsetDb = -46.0 - value;
      mMeterA.Reset();
      mMeterB.Reset();
      return;
    case kdeq_attack:
    case kdeq_release: {
      MirrorDouble& mirror = idx == kdeq_attack ? m.attack : m.release;
      if (value == mirror) return;
      mirror = value;
      mDynamics->SetBinTimeConstants(m.attack / 100.0, m.release / 100.0);
      dynamicsChanged();
      return;
    }
    case kdeq_selectivity:
      if (value == m.selectivity) return;
      m.selectivity = value;
      mDynamics->selectivityCutoff = SelectivityCutoff(value, mDynamics->GetOversamplingFactor());
      dynamicsChanged();
      return;
    case kdeq_slope:
      if (value == m.slope) return;
      m.slope = value;
      mDynamics->tilt = value;
      dynamicsChanged();
      return;
    case kdeq_quality:
    case kdeq_linksratequality: {
      MirrorInt& mirror = idx == kdeq_quality ? m.quality : m.linkSrateQuality;
      if (iv == mirror) return;
      mirror = iv;
      // Offline, the set-up chose the offline quality (when one is set) for the factor in force;
      // a live change then waits for the next reset instead of reconfiguring the render.
      int osMode = 0, quality = 0;
      SelectModeAndQuality(IsOfflineRendering(), &osMode, &quality);
      if (IsOfflineRendering() && m.qualityOffline > 0) return;
      const int f = std::max(mOversampler->Factor(), 1);
      mDynamics->SetQuality(f * mStoredRate, quality, f, LinkOf(m.linkSrateQuality));
      mLatencyL = ComputeLatency();
      ApplyDynamicsSettings();
      request.processingChanged = true;
      return;
    }
    case kdeq_mix: m.mix = value; return;
    case kdeq_balance:
      if (value == m.balance) return;
      m.balance = value;
      mDynamics->channelLink = value / 100.0 * 0.5;
      dynamicsChanged();
      return;
    case kdeq_sc: m.sc = iv; displayPath(); return;
    case kdeq_scmonitor: m.scMonitor = iv; displayPath(); return;
    case kdeq_grstrength:
      if (value == m.grStrength) return;
      m.grStrength = value;
      mDynamics->strength = std::clamp(value, 0.1, 10.0);
      dynamicsChanged();
      return;
    case kdeq_maxgr:
      if (value == m.maxGr) return;
      m.maxGr = value;
      mDynamics->SetMaximumReduction(value);
      // Like every other dynamics setting, a new limit starts the peak measurement afresh.
      dynamicsChanged();
      return;
    case kdeq_qualityoffline: m.qualityOffline = iv; return;
    case kos_modeoffline: m.osModeOffline = iv; return;
    case kdeq_customthresholdoffon:
      m.customThresholdOn = iv;
      mDynamics->customThresholdOn = iv > 0;
      dynamicsChanged();
      UpdateControlVisibility(this);
      return;
    case kAIProcMode:
      if (iv == m.aiProcMode) return;
      m.aiProcMode = iv;
      ShowOnControl(mEditorLinks.aiProcModeMenu, GetParam(idx)->GetNormalizedValue());
      return;
    case kAIIsLearned:
      if (iv == m.aiIsLearned) return;
      m.aiIsLearned = iv;
      mLearnState = iv == 1 ? kLearnFinished : kLearnIdle;
      SetLearnButtons(iv == 1 ? 1.0 : 0.0);
      return;
    case kParameterAB:
      m.parameterAB = iv;
      if (mGraphicsEditor && mGraphicsEditor->IsMouseDown()) ExchangeABSides();
      displayPath();
      return;
    case kAnalyzerSource:
      if (iv == m.analyzerSource) return;
      m.analyzerSource = iv;
      if (mInputAnalyzer) mInputAnalyzer->Reset();
      if (mOutputAnalyzer) mOutputAnalyzer->Reset();
      return;
    case kMainMeterMode:
    case kMainMeterChannelMode:
      (idx == kMainMeterMode ? m.mainMeterMode : m.mainMeterChannelMode) = iv;
      SetupMainMeter(&mMeterA, m.mainMeterMode, mStoredRate);
      SetupMainMeter(&mMeterB, m.mainMeterMode, mStoredRate);
      mMeterA.Reset();
      mMeterB.Reset();
      if (idx == kMainMeterChannelMode) UpdateControlVisibility(this);
      return;
    case kTovraLiteMode:
      m.tovraLiteMode = iv;
      mLoudness.Setup(iv, ComputeLatency(), mStoredRate);
      ShowOnControls(mEditorLinks.tovraLiteMenu, GetParam(idx)->GetNormalizedValue());
      return;
    case kDeltaMonitor:
      m.deltaMonitor = iv;
      ShowOnControls(mEditorLinks.deltaMonitorSwitch, GetParam(idx)->GetNormalizedValue());
      displayPath();
      return;
    case kCurrentFilterNr:
      m.currentFilterNr = iv;
      UpdateControlVisibility(this);
      UpdatePreFilter();
      return;
    case kShowFilterParameter:
      m.showFilterParameter = iv;
      UpdateControlVisibility(this);
      return;
    case kEQCheatSheet: m.eqCheatSheet = iv; return;
    case kToggleTooltips:
      m.toggleTooltips = iv;
      if (mGraphicsEditor) mGraphicsEditor->EnableTooltips(iv != 0);
      return;
    case kEQScale: m.eqScale = value; return;
    case kGScale: m.gScale = value; return;
    case kShowSpectrumSlope:
      m.showSpectrumSlope = iv;
      mDynamics->slopeEstimationOn = iv > 0;
      return;
    case kInputSpectrum: m.inputSpectrum = iv; return;
    case kCustomThresholdSpectrum: m.customThresholdSpectrum = iv; return;
    case kAIMode:
      if (iv == m.aiMode) return;
      m.aiMode = iv;
      ShowOnControls(mEditorLinks.aiModeSwitch, GetParam(idx)->GetNormalizedValue());
      UpdateControlVisibility(this);
      return;
    case kAIInfoText:
      if (iv == m.aiInfoText) return;
      m.aiInfoText = iv;
      UpdateControlVisibility(this);
      return;
    case kPreFilterListenMode: m.preFilterListenMode = iv; return;
    default: return;
  }
}

// ---- Helpers of the handler ----

void VORNMono::PushParam(int paramIdx, double value) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  PushNormalized(paramIdx, param->ValueToNormalized(value));
}

void VORNMono::PushNormalized(int paramIdx, double normalized) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  if (mGraphicsEditor) mGraphicsEditor->ApplyUserValueToControls(paramIdx, normalized, true);
  // No control carried the value (no editor, none bound to the parameter, or a bound one that
  // already showed it): store, report and handle it the way a control would, so that solo, learn,
  // the band edits and the A/B exchange never silently do nothing.
  if (param->Value() != param->NormalizedToValue(normalized)) SetParameterFromGUI(paramIdx, normalized);
}

void VORNMono::ShowOnControl(int controlIdx, double normalized) {
  if (mGraphicsEditor && controlIdx >= 0) mGraphicsEditor->SetControlValueByIndex(controlIdx, normalized);
}

void VORNMono::ShowOnControls(const int (&controlIdx)[2], double normalized) {
  ShowOnControl(controlIdx[0], normalized);
  ShowOnControl(controlIdx[1], normalized);
}

void VORNMono::SetLearnButtons(double value) {
  for (int idx : mEditorLinks.learnButton) ShowOnControl(idx, value);
}

double VORNMono::SelectivityCutoff(double selectivity, double factor) {
  const double s = selectivity / 100.0;
  return std::pow(s * s, 1.0 / (factor > 0.0 ? factor : 1.0));
}

void VORNMono::ResetProcessingBanks() {
  for (int bank : {kBankProcessing0, kBankProcessing1, kBankHost0, kBankHost1})
    for (auto& f : mBanks[bank]) f.Reset();
}

void VORNMono::DesignBand(vorn::dsp::CEqBandFilter& filter, int b, double rate, bool compensationOff) {
  const BandMirrors& m = mMirrors.band;
  filter.Design(vorn::dsp::EqFilterType(int(m.type[b])), m.freq[b], m.gain[b], m.q[b], m.slope[b], rate,
                compensationOff);
}

void VORNMono::DesignDisplayBands(int band) {
  std::lock_guard<std::mutex> lock(mDisplayBankMutex);
  for (int b = 0; b < kNumBands; ++b) {
    if (band >= 0 && b != band) continue;
    DesignBand(mBanks[kBankDisplay0][b], b, 2.0 * mStoredRate, true);
    DesignBand(mBanks[kBankDisplay1][b], b, 2.0 * mStoredRate, true);
  }
}

void VORNMono::DesignProcessingBands(int band, bool reset) {
  // The factor in force, not the live mode's: while rendering offline the set-up may run another.
  const int f = std::max(mOversampler->Factor(), 1);
  for (int b = 0; b < kNumBands; ++b) {
    if (band >= 0 && b != band) continue;
    DesignBand(mBanks[kBankProcessing0][b], b, f * mStoredRate, f > 1);
    DesignBand(mBanks[kBankProcessing1][b], b, f * mStoredRate, f > 1);
    DesignBand(mBanks[kBankHost0][b], b, mStoredRate, false);
    DesignBand(mBanks[kBankHost1][b], b, mStoredRate, false);
    if (reset)
      for (int bank : {kBankProcessing0, kBankProcessing1, kBankHost0, kBankHost1}) mBanks[bank][b].Reset();
  }
}

void VORNMono::ApplyOversamplingMode(int osMode) {
  const double rate = mStoredRate;
  const int f = OversamplingFactorForMode(osMode);
  mTickPeriod = TickPeriodFor(rate);
  mTickCounter = 0;
  SetLearnPhaseLengths(mLearnPhase, rate);
  ConfigureFadeIn(mFadeIn, rate);
  SetupMainMeter(&mMeterA, mMirrors.mainMeterMode, rate);
  SetupMainMeter(&mMeterB, mMirrors.mainMeterMode, rate);
  mOverA.Configure(rate);
  mOverB.Configure(rate);
  mOversampler->SetFactor(f);
  mDynamics->SetQuality(f * rate, mMirrors.quality, f, LinkOf(mMirrors.linkSrateQuality));
  mLatencyL = ComputeLatency();
  ApplyDynamicsSettings();
}

void VORNMono::UpdatePreFilter() {
  const int b = std::clamp(int(mMirrors.currentFilterNr), 0, kNumBands - 1);
  const BandMirrors& m = mMirrors.band;
  const vorn::dsp::EqFilterType design = prefilter::ListenDesignForType(m.type[b]);
  const double f = m.freq[b];
  for (auto& filter : mBandListen) filter.Design(design, f, 0.0, m.q[b], m.slope[b], mStoredRate, false);
  prefilter::ListenEdges(f, m.q[b], &mListenLowHz, &mListenHighHz);
  mListenDesign = design;
  ShowBandListenOnScope(this);
}

double VORNMono::ScopeResponseCallback(void* owner, double frequencyHz, int channelKey, int band) {
  return owner ? static_cast<VORNMono*>(owner)->GetPreFilterResponseDb(frequencyHz, channelKey, band) : 0.0;
}

double VORNMono::GetPreFilterResponseDb(double frequencyHz, int channelKey, int band) {
  // Called by the display for every point it draws, on its own thread, without the plug-in mutex.
  const BandMirrors& m = mMirrors.band;
  std::lock_guard<std::mutex> lock(mDisplayBankMutex);
  const CEqBandFilter* bank = mBanks[kBankDisplay0];
  // The rate the bank was designed at (twice the host rate), read under the same lock as the design.
  return prefilter::SummedResponseDb(bank, {m.active, m.solo, m.source}, frequencyHz, bank[0].GetSampleRate(),
                                     channelKey, band);
}

// ---- The A/B exchange ----

void VORNMono::ExchangeABSides() {
  mGraphicsEditor->SetMouseDown(false);
  SwapWithCurrent();
  std::swap(mCurrentThresholdName, mOtherThresholdName);
  CustomThresholdSpectrum& a = mCurrentThreshold;
  CustomThresholdSpectrum& b = mOtherThreshold;
  // Both sides hold the standard band count; the smaller one is a guard, not a case.
  const int n = std::clamp(std::min(int(a.count), int(b.count)), 0, kCustomThresholdBands);
  for (int i = 0; i < n; ++i) {
    std::swap(a.frequencies[i], b.frequencies[i]);
    std::swap(a.levels[i], b.levels[i]);
  }
  std::swap(a.loaded, b.loaded);
  mThresholdDisplayName = mCurrentThresholdName;
  PushCustomThreshold();
  UpdateControlVisibility(this);
}

void VORNMono::PrepareThresholdRecording() {
  mRecorder.SetParam(3, 0.0);
  // The levels are averaged into the bands of this grid, so it must be the grid they are kept with:
  // an imported spectrum's own frequencies would pair recorded levels with the wrong bands.
  CustomThresholdSpectrum& t = mCurrentThreshold;
  if (mRecorder.CountBandCenters(2) == kCustomThresholdBands) {
    mRecorder.GetBandCenters(2, t.frequencies);
    t.count = kCustomThresholdBands;
  }
  mFadeIn.position = 0;
  mDelays[kDelayRecording0].Clear();
  mDelays[kDelayRecording1].Clear();
}
