// DSP set-up: everything the block chain uses is allocated and configured here, for the sample rate,
// block size, oversampling factor and quality; and the latency the plug-in reports.
#include <algorithm>
#include <cmath>

#include "plugin/EditorLayout.h"
#include "plugin/ScopeConfigure.h"
#include "framework/ChannelBuffers.h"
#include "graphics/IGraphics.h"
#include "plugin/EngineSettings.h"
#include "plugin/VORNMono.h"

using vorn::dsp::CEqBandFilter;
using vorn::dsp::CLevelDetector;
using vorn::dsp::CSpectralDynamics;
using vorn::dsp::CSpectrumAnalyzer;
using vorn::dsp::EqFilterType;

namespace {

// Bin count handed to Configure for both analysers when PrepareDSP creates them; InitDSP keeps
// whatever bin count they already have.
constexpr int kAnalyzerBins = 4096;
// Learn-phase length in milliseconds; at 44100 Hz, floor(0.001 × 5000 × 44100) gives 220500
// samples.
constexpr double kLearnPhaseMs = 5000.0;

// Offsets are the detector's: readers multiply its level by 10^(-offsetDb / 20), so RMS reads a
// full-scale sine at 0 dB (+3 dB) and VU puts its 0 at -18 dBFS (+18 dB).
const MainMeterSetup kMainMeterTable[5] = {
    {"Peak", 0.0, 0.0, 0.1, 0.3, 0.0, vorn::dsp::kDetectorPeak, 0.0},
    {"RMS", 0.6, 0.0, 0.0, 0.0, -3.0, vorn::dsp::kDetectorRmsMean, 0.0},
    {"EBU ML", 0.3, 0.0, 0.0, 0.0, 0.0, vorn::dsp::kDetectorLoudnessM, 0.0},
    {"EBU SL", 3.0, 0.0, 0.0, 0.0, 0.0, vorn::dsp::kDetectorLoudnessS, 0.0},
    {"VU", 0.27, 0.0, 0.0, 0.0, -18.0, vorn::dsp::kDetectorVu, 0.0},
};

// Acts only when the length changes, and then cancels any phase in progress: remaining goes to 0
// and the phase reads as done and not started. A call with the same length leaves a running phase
// untouched, so a re-initialisation at an unchanged rate does not interrupt learning.
void SetLearnPhaseLength(LearnPhase& phase, int length) {
  if (phase.length == length) return;
  phase.length = length;
  phase.remaining = 0;
  phase.done = true;
  phase.started = false;
}

}  // namespace

// Modes 1 to 4 index the table directly. Mode 0 and any out-of-range value fall back to row 0
// (Peak). For example, mode 4 gives VU and mode 7 gives Peak.
const MainMeterSetup& MainMeterSetupFor(int meterMode) {
  return (meterMode >= 1 && meterMode <= 4) ? kMainMeterTable[meterMode] : kMainMeterTable[0];
}

// A null meter is ignored. Otherwise the row's fields go to Init in table order.
void VORNMono::SetupMainMeter(CLevelDetector* meter, int meterMode, double sampleRate) {
  if (!meter) return;
  const MainMeterSetup& s = MainMeterSetupFor(meterMode);
  meter->Init(s.windowSeconds, s.attackSeconds, s.holdSeconds, s.releaseSeconds, s.offsetDb, sampleRate,
              s.detectorMode, s.lookAheadMs);
}

// Example at 48 kHz with factor 4: the processing pair is designed at 192000 Hz with compensation
// off, the host pair at 48000 Hz, and the display pair at 96000 Hz. With factor 1 the processing
// pair runs at 48000 Hz with compensation left on.
void VORNMono::DesignBanks(double sampleRate, int factor) {
  // Processing pair at the processing rate (Nyquist compensation off when oversampled), host pair at
  // the host rate, display pair at twice the host rate without compensation.
  struct BankRate {
    double rate;
    bool compensationOff;
  };
  const BankRate banks[kNumBanks] = {
      {factor * sampleRate, factor > 1}, {factor * sampleRate, factor > 1}, {sampleRate, false},
      {sampleRate, false},               {2.0 * sampleRate, true},          {2.0 * sampleRate, true},
  };
  const BandMirrors& m = mMirrors.band;
  // The lock covers every bank and band, so the display never reads a pair that is only partly
  // redesigned.
  std::lock_guard<std::mutex> displayLock(mDisplayBankMutex);  // the display reads its pair meanwhile
  for (int k = 0; k < kNumBanks; ++k)
    for (int b = 0; b < kNumBands; ++b)
      mBanks[k][b].Design(static_cast<EqFilterType>(m.type[b].Load()), m.freq[b], m.gain[b], m.q[b], m.slope[b],
                          banks[k].rate, banks[k].compensationOff);
}

// Builds everything from scratch at mStoredRate and allocates the analysers, the dynamics engine,
// the delay lines and the loudness stage. The order matters. Filters are reset before they are
// designed. RelinkScope runs only after the new analysers exist, because it reads their buffers.
// The latency is computed after the oversampler and the engine are set up, and before
// ApplyDynamicsSettings sizes the delays from it.
void VORNMono::PrepareDSP() {
  for (ChannelBufferTable& work : mWork) work = ChannelBufferTable(mWorkLength, kWorkChannels);
  for (auto& bank : mBanks)
    for (CEqBandFilter& f : bank) {
      f.ClearCompensation();
      f.Reset();
    }
  // Only the online oversampling mode is used here; ConfigureDSP later applies the offline choice
  // through InitDSP.
  const int factor = OversamplingFactorForMode(mMirrors.osMode);
  DesignBanks(mStoredRate, factor);

  mDisplayListen.SetDefault(mStoredRate);
  mDisplayListenOn = false;

  for (CEqBandFilter& f : mBandListen) {
    f.ClearCompensation();
    f.Reset();
  }
  UpdatePreFilter();

  mInputAnalyzer = std::make_unique<CSpectrumAnalyzer>();
  mOutputAnalyzer = std::make_unique<CSpectrumAnalyzer>();
  // The delay length starts at 0; ApplyDynamicsSettings later sets it from the latency.
  mInputAnalyzer->Configure(mStoredRate, kAnalyzerBins, 0);
  mOutputAnalyzer->Configure(mStoredRate, kAnalyzerBins, 0);
  RelinkScope();

  mListenLowHz = 10.0;
  mListenHighHz = 20000.0;

  // floor rounds the editor tick period down to whole samples.
  mTickPeriod = static_cast<int>(std::floor(kEditorTickMs * 0.001 * mStoredRate));
  mTickCounter = 0;

  // Fade-in over 100 ms: at 44100 Hz that is 4410 samples, with exponent 2 and floor 0, restarted
  // at position 0.
  mFadeIn.length = static_cast<int>(std::floor(0.1 * mStoredRate));
  mFadeIn.exponent = 2.0;
  mFadeIn.floor = 0.0;
  mFadeIn.position = 0;

  const int learnLength = static_cast<int>(std::floor(0.001 * kLearnPhaseMs * mStoredRate));
  for (LearnPhase& phase : mLearnPhase) SetLearnPhaseLength(phase, learnLength);

  // Both meters get the same mode, then Reset clears their history.
  SetupMainMeter(&mMeterA, mMirrors.mainMeterMode, mStoredRate);
  SetupMainMeter(&mMeterB, mMirrors.mainMeterMode, mStoredRate);
  mMeterA.Reset();
  mMeterB.Reset();

  for (OverIndicator* over : {&mOverA, &mOverB}) {
    over->ClearState();
    over->Configure(mStoredRate);
  }

  mDynamics = std::make_unique<CSpectralDynamics>();
  // Each line is created at full capacity; its working length is set later, capped at that
  // capacity.
  for (SampleDelayLine& line : mDelays) line.Create(SampleDelayLine::kCapacity);
  mLoudness.Create();

  // Four channels go up here, as in InitDSP. The start-up mode depends on whether the stream has
  // already run.
  mOversampler->Init(factor, vorn::dsp::COversampler::kLargestFactor, mStoredRate, mWorkLength, 4, 2, 2,
                     OversamplerStartUp());
  // The engine runs at the oversampled rate: 48000 Hz × 2 gives 96000 Hz.
  mDynamics->SetQuality(factor * mStoredRate, mMirrors.quality, factor, QualityLinkOf(mMirrors.linkSrateQuality));

  mLatencyL = ComputeLatency();
  ApplyDynamicsSettings();
}

vorn::dsp::StartUp VORNMono::OversamplerStartUp() const {
  // Before the first block the stream begins from silence; afterwards a restart resumes a running
  // signal, which the converters take up time-aligned, dropping their start-ups.
  return mStreamStarted ? vorn::dsp::StartUp::kDropped : vorn::dsp::StartUp::kFromSilence;
}

// Returns latency in host-rate samples, or 0 if the engine or oversampler is missing. The engine's
// share is counted at the processing rate and divided by the factor with integer division.
// Example: convolver latency 1024 and frame length 2048 with centre shift give 1024 + 1024 = 2048;
// with factor 4 that is 512, plus the oversampler's own latency.
int VORNMono::ComputeLatency() const {
  if (!mDynamics || !mOversampler) return 0;
  // Clamped to at least 1 so the division below never divides by zero.
  const int factor = std::max(1, mOversampler->Factor());
  const int engine = mDynamics->GetFrameLength() > 0
                         ? mDynamics->Convolver().GetLatency() +
                               (mDynamics->GetCentreShift() ? mDynamics->GetFrameLength() / 2 : 0)
                         : 0;
  return mOversampler->GetLatency() + engine / factor;
}

// Pushes the mirrored settings and the current custom threshold into the engine and clears its
// peak level. It then sizes the loudness stage, the delay lines and the input analyser's delay to
// mLatencyL, each capped at its capacity. Both analysers are reset even when their delay length
// did not change.
void VORNMono::ApplyDynamicsSettings() {
  if (!mDynamics) return;
  CSpectralDynamics& d = *mDynamics;
  const ParamMirrors& m = mMirrors;
  ApplyEngineSettings(d, m);
  d.ResetPeakLevel();
  d.SetCustomThreshold(mCurrentThreshold.count, mCurrentThreshold.frequencies, mCurrentThreshold.levels);

  mLoudness.Setup(m.tovraLiteMode, mLatencyL, mStoredRate);
  for (SampleDelayLine& line : mDelays)
    if (line.Length() != mLatencyL) line.SetLength(std::min(mLatencyL, line.Capacity()));

  if (mInputAnalyzer && mOutputAnalyzer) {
    if (mInputAnalyzer->GetDelayLength() != mLatencyL)
      mInputAnalyzer->SetDelayLength(std::min(mLatencyL, CSpectrumAnalyzer::kDelayCapacity));
    mInputAnalyzer->Reset();
    mOutputAnalyzer->Reset();
  }

  if (mEditorLinks.scope) {
    mScopeLinks.thresholdReferenceDb = d.GetCustomThresholdReferenceDb();
    mScopeLinks.thresholdSlope = d.GetCustomThresholdSlope();
    // Example: a threshold of 6 gives an offset of -52 dB.
    mScopeLinks.thresholdOffsetDb = -46.0 - m.threshold;
  }
}

// An offline value of 0 means "same as online", and n ≥ 1 selects n − 1; for example,
// osModeOffline 3 gives mode 2. Null output pointers are skipped.
void VORNMono::SelectModeAndQuality(bool offline, int* osMode, int* quality) const {
  int mode = mMirrors.osMode;
  int q = mMirrors.quality;
  if (offline) {
    if (mMirrors.osModeOffline > 0) mode = mMirrors.osModeOffline - 1;
    if (mMirrors.qualityOffline > 0) q = mMirrors.qualityOffline - 1;
  }
  if (osMode) *osMode = mode;
  if (quality) *quality = q;
}

void VORNMono::ConfigureDSP() {
  const bool offline = IsOfflineRendering();
  // Updated only when the editor exists and the indicator index is valid (≥ 0).
  if (mGraphicsEditor && mEditorLinks.offlineIndicator >= 0)
    mGraphicsEditor->SetControlValueByIndex(mEditorLinks.offlineIndicator, offline ? 1.0 : 0.0);
  int mode = 0, quality = 0;
  SelectModeAndQuality(offline, &mode, &quality);
  InitDSP(mStoredRate, OversamplingFactorForMode(mode), quality);
}

// The scope reads the bands and both analysers' spectra through these links, so this must rerun
// whenever the analysers are recreated or reconfigured. The threshold count comes from
// mCurrentThreshold, while the arrays come from the copy in mThresholdShown.
void VORNMono::RelinkScope() {
  ScopeDataLinks& l = mScopeLinks;
  l.bandCount = kNumBands;
  l.bandActive = mMirrors.band.active;
  l.bandType = mMirrors.band.type;
  l.bandGain = mMirrors.band.gain;
  l.bandFreq = mMirrors.band.freq;
  l.bandQ = mMirrors.band.q;
  l.bandChMode = mMirrors.band.source;
  l.bandSlope = mMirrors.band.slope;
  l.bandSolo = mMirrors.band.solo;
  auto linkAnalyzer = [](ScopeAnalyzerLinks& a, const CSpectrumAnalyzer* s) {
    // With no analyser, that side's links stay as they were.
    if (!s) return;
    a.bandCount = s->GetBandCount();
    a.bandFrequencies = s->GetBandFrequencies();
    a.displayMean = s->GetDisplayMean();
    a.displaySmoothed = s->GetDisplaySmoothed();
    a.displayPeak = s->GetDisplayPeak();
    a.binCount = s->GetBinCount();
    a.meanSpectrum = s->GetMeanSpectrum();
    a.smoothedSpectrum = s->GetSmoothedSpectrum();
    a.peakSpectrum = s->GetPeakSpectrum();
  };
  linkAnalyzer(l.input, mInputAnalyzer.get());
  linkAnalyzer(l.output, mOutputAnalyzer.get());
  l.thresholdCount = mCurrentThreshold.count;
  l.thresholdFrequencies = mThresholdShown.frequencies;
  l.thresholdLevels = mThresholdShown.levels;
  l.thresholdLink0 = 0;
  l.thresholdLink1 = 0;
  l.sampleRate = mStoredRate;
  l.lowestFrequencyHz = 10.0;
  l.responseCallback = &VORNMono::ScopeResponseCallback;
  l.responseOwner = this;
}

void VORNMono::InitDSP(double sampleRate, int factor, int quality) {
  for (CSpectrumAnalyzer* a : {mInputAnalyzer.get(), mOutputAnalyzer.get()}) {
    // Compares whole-number parts: 44100.0 and 44100.4 both truncate to 44100, so no
    // reconfiguration happens. A reconfiguration keeps the bin count and delay length.
    if (a && std::trunc(a->GetSampleRate()) != std::trunc(sampleRate))
      a->Configure(sampleRate, a->GetBinCount(), a->GetDelayLength());
  }
  RelinkScope();
  RefreshScopeNodes(this);
  SetScopeAnalyserSmoothing(this);  // a new rate gave the analysers their own smoothing back

  DesignBanks(sampleRate, factor);

  mTickPeriod = static_cast<int>(std::floor(kEditorTickMs * 0.001 * sampleRate));
  mTickCounter = 0;
  const int learnLength = static_cast<int>(std::floor(0.001 * kLearnPhaseMs * sampleRate));
  for (LearnPhase& phase : mLearnPhase) SetLearnPhaseLength(phase, learnLength);
  // The fade restarts; its exponent and floor keep the values PrepareDSP set.
  mFadeIn.length = static_cast<int>(std::floor(0.1 * sampleRate));
  mFadeIn.position = 0;

  SetupMainMeter(&mMeterA, mMirrors.mainMeterMode, sampleRate);
  SetupMainMeter(&mMeterB, mMirrors.mainMeterMode, sampleRate);
  mOverA.Configure(sampleRate);
  mOverB.Configure(sampleRate);

  // Four channels go up (audio pair and detection pair), as in the first set-up.
  mOversampler->Init(factor, vorn::dsp::COversampler::kLargestFactor, mStoredRate, mWorkLength, 4, 2, 2,
                     OversamplerStartUp());
  mOversampler->SetFactor(factor, OversamplerStartUp());
  mDynamics->SetQuality(factor * sampleRate, quality, factor, QualityLinkOf(mMirrors.linkSrateQuality));

  // Computed after the oversampler and engine take the new factor and quality, and before
  // ApplyDynamicsSettings uses it.
  mLatencyL = ComputeLatency();
  ApplyDynamicsSettings();

  // Each setter re-initialises the recorder, so each is called only when its value actually
  // changes.
  if (mRecorderInputs != mNumOutputs) {
    mRecorderInputs = mNumOutputs;
    mRecorder.SetNumInputs(mNumOutputs);  // re-initialises
  }
  if (mRecorderRate != sampleRate) {
    mRecorderRate = sampleRate;
    mRecorder.SetSampleRate(sampleRate);  // re-initialises
  }

  mDisplayListen.SetDefault(sampleRate);
  mDisplayListenOn = false;

  for (CEqBandFilter& f : mBandListen) {
    f.ClearCompensation();
    f.Reset();
  }
  UpdatePreFilter();

  ReportLatencyToHost(mLatencyL);
}

void VORNMono::Reset() {
  IMutexLock lock(mMutex);
  // Work buffers are reallocated only when the rate or the block size differs from the stored one.
  if (GetSampleRate() != mStoredRate || GetBlockSize() != mWorkLength) {
    mWorkLength = GetBlockSize();
    mStoredRate = GetSampleRate();
    for (ChannelBufferTable& work : mWork) work = ChannelBufferTable(mWorkLength, kWorkChannels);
  }
  // The channel counts first, so the recorder is sized by this set-up's output count.
  mNumInputs = NInChannels();
  mNumOutputs = NOutChannels();
  ConfigureDSP();
  // For Studio One outside AU, latency is set here only while rendering offline, and only if it
  // differs.
  if (GetFormatCode() != kFormatAU && GetHostCode() == kHostStudioOne && IsOfflineRendering() &&
      mLatencyL != GetLatency())
    SetLatency(mLatencyL);
}

// Deactivation does nothing. AU never has its latency set here, Live only while offline, and
// Studio One not at all here; every other host is updated whenever the value differs.
void VORNMono::HandleActivation(bool active) {
  IMutexLock lock(mMutex);
  if (!active) return;
  ConfigureDSP();
  if (GetFormatCode() == kFormatAU) return;
  const int host = GetHostCode();
  if (host == kHostAbletonLive) {
    if (IsOfflineRendering() && mLatencyL != GetLatency()) SetLatency(mLatencyL);
  } else if (host != kHostStudioOne) {
    if (mLatencyL != GetLatency()) SetLatency(mLatencyL);
  }
}

// SetLatency is called only when the value differs; hosts not in the list return without any call.
void VORNMono::ReportLatencyToHost(int latency) {
  // These hosts want the new latency at once; the others take it from the next block.
  static constexpr int kImmediateHosts[] = {kHostStudioOne, kHostFL, kHostWaveform, kHostSadie, kHostLogic};
  const int host = GetHostCode();
  for (int h : kImmediateHosts) {
    if (host == h) {
      if (latency != GetLatency()) SetLatency(latency);
      return;
    }
  }
}
