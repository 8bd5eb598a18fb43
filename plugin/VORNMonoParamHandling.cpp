// Parameter handling: every parameter change and every editor command passes through
// HandleParamChange, under the plug-in mutex (recursive: a value pushed through the editor comes
// back here on the same thread before the push returns, and runs its own frame).
#include <algorithm>
#include <cmath>

#include "plugin/EditorLayout.h"
#include "plugin/ScopeConfigure.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/EngineSettings.h"
#include "plugin/PreFilterBoard.h"
#include "plugin/VORNMono.h"

using vorn::dsp::CEqBandFilter;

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
  if (!WriteMirror(mMirrors, paramIdx, GetParam(paramIdx)->Value())) return;
  const int b = BandOfParam(paramIdx);
  const int field = FieldOfParam(paramIdx);
  BandMirrors& m = mMirrors.band;
  if (field == kFilter_Solo) {
    if (m.solo[b] != 1) return;
    // One band soloed at a time: the others are switched off through the editor, so the host and
    // the editor see the change too.
    for (int j = 0; j < kNumBands; ++j) {
      if (j == b) continue;
      m.solo[j] = 0;
      PushParam(BandParam(j, kFilter_Solo), 0.0);
      m.solo[j] = int(GetParam(BandParam(j, kFilter_Solo))->Value());
    }
    return;
  }
  // A new design for a new structure starts from silence, so a stale state never rings into it;
  // Gain, Freq and Q keep the states (the filters have no parameter smoothing).
  const bool newStructure =
      field == kFilter_Active || field == kFilter_Type || field == kFilter_Source || field == kFilter_Slope;
  if (newStructure) ResetProcessingBanks();
  if (field == kFilter_Active || m.active[b] != 0) request.processingChanged = true;
  request.displayChanged = true;
  UpdateBandControlsVisibility(this);
  if (field == kFilter_Type || field == kFilter_Slope || field == kFilter_Freq || field == kFilter_Q)
    UpdatePreFilter();
}

// ---- Global parameters ----

namespace {

// Parameters that act on every call; every other one acts only when its mirror changed.
bool ActsOnEveryCall(int idx) {
  static constexpr int kEveryCall[] = {kAB, kdeq_sc, kdeq_scmonitor, kdeq_customthresholdoffon, kParameterAB,
                                       kMainMeterMode, kMainMeterChannelMode, kTovraLiteMode, kDeltaMonitor,
                                       kCurrentFilterNr, kShowFilterParameter, kEQCheatSheet, kToggleTooltips,
                                       kGScale, kShowSpectrumSlope, kInputSpectrum, kCustomThresholdSpectrum,
                                       kPreFilterListenMode};
  return std::find(std::begin(kEveryCall), std::end(kEveryCall), idx) != std::end(kEveryCall);
}

// Parameters that do nothing at all, their mirrors included, while the host renders offline: the
// render keeps the set-up it started with.
bool IgnoredWhileOffline(int idx) { return idx == kos_mode || idx == kdeq_qualityoffline || idx == kos_modeoffline; }

}  // namespace

void VORNMono::HandleGlobalParam(int idx, EditRequest& request, bool* resetFilters) {
  if (IgnoredWhileOffline(idx) && IsOfflineRendering()) return;
  const IParam* param = GetParam(idx);
  if (!param) return;  // only indices of parameters arrive here
  const bool changed = WriteMirror(mMirrors, idx, param->Value());
  if (!changed && !ActsOnEveryCall(idx)) return;
  const ParamMirrors& m = mMirrors;
  const double normalized = param->GetNormalizedValue();
  auto displayPath = [&] {
    request.displayChanged = true;
    request.band = -1;
  };
  if (const EngineSetting* setting = EngineSettingOf(idx)) {
    setting->apply(*mDynamics, m);
    if (setting->restartsPeak) mDynamics->ResetPeakLevel();
  }
  switch (idx) {
    case kGUIScale:
      ApplyScaleIndex(m.guiScale);
      resizePending = true;
      return;
    case kos_mode:
      ApplyOversamplingMode(m.osMode);
      request.processingChanged = true;
      displayPath();
      *resetFilters = true;
      UpdateBandControlsVisibility(this);
      return;
    case kAB:
    case kdeq_sc:
    case kdeq_scmonitor:
      displayPath();
      return;
    case kdeq_threshold:
      ShowOnControls(mEditorLinks.thresholdKnob, normalized);
      mScopeLinks.thresholdOffsetDb = -46.0 - m.threshold;
      mMeterA.Reset();
      mMeterB.Reset();
      return;
    case kdeq_quality:
    case kdeq_linksratequality: {
      // Offline, the set-up chose the offline quality (when one is set) for the factor in force;
      // a live change then waits for the next reset instead of reconfiguring the render.
      if (IsOfflineRendering() && m.qualityOffline > 0) return;
      int osMode = 0, quality = 0;
      SelectModeAndQuality(IsOfflineRendering(), &osMode, &quality);
      const int f = std::max(mOversampler->Factor(), 1);
      mDynamics->SetQuality(f * mStoredRate, quality, f, QualityLinkOf(m.linkSrateQuality));
      mLatencyL = ComputeLatency();
      ApplyDynamicsSettings();
      request.processingChanged = true;
      return;
    }
    case kdeq_customthresholdoffon:
      UpdateControlVisibility(this);
      return;
    case kAIProcMode:
      ShowOnControl(mEditorLinks.aiProcModeMenu, normalized);
      return;
    case kAIIsLearned:
      mLearnState = m.aiIsLearned == 1 ? kLearnFinished : kLearnIdle;
      SetLearnButtons(m.aiIsLearned == 1 ? 1.0 : 0.0);
      return;
    case kParameterAB:
      if (mGraphicsEditor && mGraphicsEditor->IsMouseDown() && !mRestoringState) ExchangeABSides();
      displayPath();
      return;
    case kAnalyzerSource:
      if (mInputAnalyzer) mInputAnalyzer->Reset();
      if (mOutputAnalyzer) mOutputAnalyzer->Reset();
      return;
    case kMainMeterMode:
    case kMainMeterChannelMode:
      SetupMainMeter(&mMeterA, m.mainMeterMode, mStoredRate);
      SetupMainMeter(&mMeterB, m.mainMeterMode, mStoredRate);
      mMeterA.Reset();
      mMeterB.Reset();
      if (idx == kMainMeterChannelMode) UpdateControlVisibility(this);
      return;
    case kTovraLiteMode:
      mLoudness.Setup(m.tovraLiteMode, ComputeLatency(), mStoredRate);
      ShowOnControls(mEditorLinks.tovraLiteMenu, normalized);
      return;
    case kDeltaMonitor:
      ShowOnControls(mEditorLinks.deltaMonitorSwitch, normalized);
      displayPath();
      return;
    case kCurrentFilterNr:
      UpdateControlVisibility(this);
      UpdatePreFilter();
      return;
    case kShowFilterParameter:
      UpdateControlVisibility(this);
      return;
    case kToggleTooltips:
      if (mGraphicsEditor) mGraphicsEditor->EnableTooltips(m.toggleTooltips != 0);
      return;
    case kAIMode:
      ShowOnControls(mEditorLinks.aiModeSwitch, normalized);
      UpdateControlVisibility(this);
      return;
    case kAIInfoText:
      UpdateControlVisibility(this);
      return;
    default:
      return;  // the mirror is all: the chain or the display reads it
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
  mOversampler->SetFactor(f, OversamplerStartUp());
  mDynamics->SetQuality(f * rate, mMirrors.quality, f, QualityLinkOf(mMirrors.linkSrateQuality));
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
