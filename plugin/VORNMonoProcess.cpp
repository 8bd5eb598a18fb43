// The block chain: ProcessBlock and its stages, from the work buffers to the editor hand-over.
//
// Everything here runs on the audio thread under the plug-in mutex (the host binding holds it) and
// touches only memory the DSP set-up prepared: no allocation, no lock, no system call. Denormals are
// flushed for the whole block; the long decays of the meters and the loudness matcher would reach
// them after minutes of silence.
#include <algorithm>
#include <cmath>

#include "dsp/common/Denormals.h"
#include "dsp/common/Levels.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/PreFilterBoard.h"
#include "plugin/VORNMono.h"

using vorn::dsp::CEqBandFilter;

namespace {

int CountConnected(const IPlugBase& plug, int count, bool inputs) {
  int n = 0;
  for (int c = 0; c < count; ++c) n += inputs ? plug.IsInputConnected(c) : plug.IsOutputConnected(c);
  return n;
}

void ZeroFrames(double* const* bufs, int channels, int offset, int frames) {
  for (int c = 0; c < channels; ++c)
    if (bufs[c]) std::fill(bufs[c] + offset, bufs[c] + offset + frames, 0.0);
}

// The meters take blocks of at most this many samples, with their scratch on the stack.
constexpr int kMeterChunk = 256;

// A block into a main meter, then its over indicator from the meter's level after every sample.
void StepMeter(vorn::dsp::CLevelDetector& meter, OverIndicator& over, const double* a, const double* b, int n,
               int link) {
  double levels[kMeterChunk];
  meter.ProcessBlock(a, b, n, link, levels);
  over.StepLevels(levels, n, meter.GetLevelOffsetFactor());
}

}  // namespace

void VORNMono::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  vorn::dsp::ScopedFlushDenormals flushDenormals;
  const bool bypassed = IsHostBypassed();
  if (bypassed) {
    // Bypassed from the first block on, the framework has not been given the latency yet and its
    // line, still empty, would write nothing: it takes the latency now (the ring is empty, so nothing
    // the host hears is lost), and the host hears the input delayed as the processed output would be.
    if (GetLatency() == 0 && mLatencyL > 0) SetLatency(mLatencyL);
    if (GetDelayLine() && GetLatency() > 0)
      GetDelayLine()->Process(inputs, outputs, nFrames);
    else
      IPlugBase::ProcessBlock(inputs, outputs, nFrames);
  }
  if (nFrames <= 0) return;
  const int nIn = NInChannels(), nOut = NOutChannels();
  mConnectedIn = CountConnected(*this, nIn, true);
  mConnectedOut = CountConnected(*this, nOut, false);
  const int copyIn = std::min({mConnectedIn, kWorkChannels, nIn});
  const int copyOut = std::min({mConnectedOut, kWorkChannels, nOut});
  if (mWorkLength <= 0 || !mWork[kWorkInput].Data()) {  // no set-up yet: silence, not stale buffers
    if (!bypassed) ZeroFrames(outputs, nOut, 0, nFrames);
    return;
  }
  if (bypassed) {
    // The host hears the delay line, but the chain keeps running on the input with its result
    // thrown away: its delays, oversampler and engine then hold the latest input, so the switch back
    // to processing continues where the delay line left off instead of replaying what came before
    // the bypass. What the user reads stays where it is: meters, analysers, the engine's readouts
    // (which "threshold from signal", slope and learn take), the editor tick and the learn run.
    if (mAnalysisState != kAnalysisIdle || mRecording) return;
    for (int offset = 0; offset < nFrames;) {
      const int m = std::min(nFrames - offset, mWorkLength);
      for (int c = 0; c < copyIn; ++c) std::copy_n(inputs[c] + offset, m, mWork[kWorkInput].Data()[c]);
      ProcessMain(mWork[kWorkInput].Data(), mWork[kWorkOutput].Data(), m, true);
      offset += m;
    }
    return;
  }
  // A host block longer than the work buffers goes through in pieces: every stage keeps its state
  // from call to call, so the pieces join seamlessly and no output frame is left unwritten.
  for (int offset = 0; offset < nFrames;) {
    const int m = std::min(nFrames - offset, mWorkLength);
    if (mAnalysisState != kAnalysisIdle) {
      ZeroFrames(outputs, copyOut, offset, m);
    } else {
      for (int c = 0; c < copyIn; ++c) std::copy_n(inputs[c] + offset, m, mWork[kWorkInput].Data()[c]);
      if (mRecording)
        ProcessRecordThreshold(mWork[kWorkInput].Data(), mWork[kWorkOutput].Data(), m);
      else
        ProcessMain(mWork[kWorkInput].Data(), mWork[kWorkOutput].Data(), m, false);
      for (int c = 0; c < copyOut; ++c) std::copy_n(mWork[kWorkOutput].Data()[c], m, outputs[c] + offset);
    }
    offset += m;
  }
}

void VORNMono::ProcessMain(double** in, double** out, int n, bool feedOnly) {
  // Feeding a bypassed chain leaves the reported latency alone: changing it would empty the delay
  // line the host is hearing.
  if (!feedOnly && mLatencyL != GetLatency()) SetLatency(mLatencyL);
  const int c = ChainChannels();
  if (c < 1) {
    // Nothing connected to process: the block is silent rather than the previous block again.
    ZeroFrames(out, kWorkChannels, 0, n);
    return;
  }
  mAnalysisOff = !mEditorOpen;
  const bool twoChannels = c >= 2;

  // Input meters on the input delayed by the latency, so they show what the output shows.
  FeedInputMeters(in[0], twoChannels ? in[1] : nullptr, n, !feedOnly);
  if (!feedOnly) FeedAnalyzer(mInputAnalyzer.get(), in, n, c);

  double** hostDetection = mWork[kWorkHostDetection].Data();
  mDynamics->holdReadouts = feedOnly;  // unheard audio moves none of the engine's readouts
  ProcessDynamicsPath(in, out, hostDetection, n, mConnectedIn, mConnectedOut);
  if (!feedOnly) FeedAnalyzer(mOutputAnalyzer.get(), out, n, c);

  double* out0 = out[0];
  double* out1 = out[1];
  if (mLoudness.Mode() != 0) {
    const double* in0 = in[0];
    const double* in1 = in[1];
    for (int i = 0; i < n; ++i) {
      const double g = mLoudness.Process(in0[i], twoChannels ? in1[i] : 0.0, out0[i], twoChannels ? out1[i] : 0.0);
      out0[i] *= g;
      if (twoChannels) out1[i] *= g;
    }
  }
  ApplyDeltaMonitor(in, out, n, c);

  const bool abOn = mMirrors.ab > 0;
  double gain = vorn::dsp::DbToAmp(mMirrors.outputGain);
  if (mDisplayListenOn || abOn) gain = 1.0;
  if (gain != 1.0)
    for (int ch = 0; ch < (twoChannels ? 2 : 1); ++ch)
      for (int i = 0; i < n; ++i) out[ch][i] *= gain;

  if (!feedOnly) UpdateOutputMeters(out0, twoChannels ? out1 : nullptr, n);

  // The side-chain monitor's line is fed in every block, so switching it on plays an aligned signal
  // at once.
  {
    SampleDelayLine& d = mDelays[kDelaySideChainMonitor];
    d.ProcessBlock(hostDetection[0], mMirrors.scMonitor > 0 ? out0 : nullptr, n);
  }

  if (!abOn) {
    double* outX = twoChannels ? out1 : out0;
    const bool bandListen = mMirrors.preFilterListenMode > 0 && !mDisplayListenOn;
    CEqBandFilter& f0 = mBandListen[0];
    CEqBandFilter& f1 = mBandListen[1];
    // Both filters are designed alike; with one channel both see the same sample and the second's
    // result is the one kept, so the first rests while it is in the second's state.
    if (!twoChannels && (mBandListen0TakenFromTwin || f0.SameStateAs(f1))) {
      mBandListen0TakenFromTwin = true;
      if (bandListen)
        for (int i = 0; i < n; ++i) out0[i] = f1.ProcessSample(out0[i]);
      else
        for (int i = 0; i < n; ++i) f1.ProcessSample(out0[i]);
    } else {
      if (mBandListen0TakenFromTwin) f0.CopyStateFrom(f1);
      mBandListen0TakenFromTwin = false;
      for (int i = 0; i < n; ++i) {
        const double a = f0.ProcessSample(out0[i]);
        const double b = f1.ProcessSample(outX[i]);
        if (bandListen) {
          out0[i] = a;
          outX[i] = b;
        }
      }
    }
    ApplyDisplayListenFilter(out, n, c, mDisplayListenOn);
  }

  if (feedOnly || IsOfflineRendering()) return;
  AdvanceEditorTick(n);
  if (mLearnState == kLearnRunning) AdvanceLearn(n);
}

void VORNMono::ProcessRecordThreshold(double** in, double** out, int n) {
  if (mLatencyL != GetLatency()) SetLatency(mLatencyL);
  const int c = ChainChannels();
  if (c < 1) {
    ZeroFrames(out, kWorkChannels, 0, n);
    return;
  }
  const bool twoChannels = c >= 2;
  const bool sideChain = mMirrors.sc == 1 && mConnectedIn == 2 && mConnectedOut == 1;
  const double* s = sideChain ? in[1] : in[0];
  FeedInputMeters(s, twoChannels ? s : nullptr, n, true);
  SampleDelayLine& r0 = mDelays[kDelayRecording0];
  SampleDelayLine& r1 = mDelays[kDelayRecording1];
  for (int i = 0; i < n; ++i) {
    const double f = NextFadeInFactor(mFadeIn);
    out[0][i] = f * r0.Process(s[i]);
    if (twoChannels) out[1][i] = f * r1.Process(s[i]);
  }
  mRecorder.AnalyseBlock(out, nullptr, n);
  const int half = int(mRecorder.GetInfo(5));
  const double* average = mRecorder.GetBuffer(6);
  CustomThresholdSpectrum& t = mCurrentThreshold;
  if (average && half > 0 && t.count > 0)
    vorn::dsp::AverageBinsIntoBands(average, half, t.frequencies, std::min(int(t.count), kCustomThresholdBands),
                                    t.levels, mStoredRate);
  UpdateOutputMeters(out[0], twoChannels ? out[1] : nullptr, n);
  if (!IsOfflineRendering()) AdvanceEditorTick(n);
}

void VORNMono::ProcessDynamicsPath(double** in, double** out, double** hostDetection, int n, int connectedIn,
                                   int connectedOut) {
  const bool scOn = mMirrors.sc != 0;
  double* p = (mMirrors.sc == 1 && connectedIn == 2 && connectedOut == 1) ? in[1] : in[0];
  double* audio[2];
  double* detection[2];
  double* output[2];
  const bool midSide = mMirrors.filterMode == 1;
  if (!midSide) {
    audio[0] = audio[1] = in[0];
    detection[0] = detection[1] = scOn ? p : in[0];
    output[0] = output[1] = out[0];
  } else {
    double** ms = mWork[kWorkMidSideInput].Data();
    double** msOut = mWork[kWorkMidSideOutput].Data();
    const double* in0 = in[0];
    for (int i = 0; i < n; ++i) {
      ms[0][i] = (in0[i] + in0[i]) * 0.5;
      ms[1][i] = 0.0;
    }
    if (scOn)
      for (int i = 0; i < n; ++i) {
        ms[2][i] = (p[i] + p[i]) * 0.5;
        ms[3][i] = 0.0;
      }
    audio[0] = ms[0];
    audio[1] = ms[1];
    detection[0] = scOn ? ms[2] : ms[0];
    detection[1] = scOn ? ms[3] : ms[1];
    output[0] = msOut[0];
    output[1] = msOut[1];
  }

  ApplyPreFilterBoard(kBankHost0, detection, hostDetection, n);
  if (midSide)
    for (int i = 0; i < n; ++i) hostDetection[0][i] += hostDetection[1][i];

  const double mix = mMirrors.mix / 100.0;
  const int factor = mOversampler->Factor();
  mDynamics->bypass = mMirrors.ab > 0;
  if (factor <= 1) {
    double** procDetection = mWork[kWorkProcessingDetection].Data();
    const bool oneDetection = ApplyPreFilterBoard(kBankProcessing0, detection, procDetection, n);
    // Left/Right on a mono input: both channels are one signal and land in one output buffer.
    mDynamics->twinChannels = !midSide && oneDetection && audio[0] == audio[1];
    mDynamics->ProcessBlock(audio, procDetection, output, n, 2, mix);
  } else {
    double* up[4] = {audio[0], audio[1], detection[0], detection[1]};
    const int m = mOversampler->Upsample(up, n, 4);
    double* const* upOut = mOversampler->UpOutput();
    double* upDetection[2] = {upOut[2], upOut[3]};
    double* osDetection[2] = {mOversampler->Scratch(0), mOversampler->Scratch(1)};
    const bool oneDetection = ApplyPreFilterBoard(kBankProcessing0, upDetection, osDetection, m);
    double* const* downIn = mOversampler->DownInput();
    if (m > 0) {
      // A stream that starts oversampled begins with the up converters' start-up: the engine's frame
      // grid starts after it, so its frames lie on the signal as they do when nothing comes ahead.
      if (!mStreamStarted) mDynamics->StartGridAfter(mOversampler->LeadIn());
      const double* upAudio[2] = {upOut[0], upOut[1]};
      mDynamics->twinChannels = !midSide && oneDetection && upAudio[0] == upAudio[1];
      mDynamics->ProcessBlock(upAudio, osDetection, downIn, m, 2, mix);
    }
    mOversampler->Downsample(output, m, n, 2);
  }
  if (n > 0) mStreamStarted = true;

  if (midSide) {
    double** msOut = mWork[kWorkMidSideOutput].Data();
    double* out0 = out[0];
    for (int i = 0; i < n; ++i) out0[i] = msOut[0][i] + msOut[1][i];
  }
}

bool VORNMono::ApplyPreFilterBoard(int firstBank, double* const* in, double* const* out, int n) {
  if (n <= 0) return in[0] == in[1];
  if (out[0] != in[0]) std::copy_n(in[0], n, out[0]);
  if (out[1] != in[1]) std::copy_n(in[1], n, out[1]);
  if (mMirrors.ab > 0) return in[0] == in[1];
  const BandMirrors& bm = mMirrors.band;
  bool solo = false;
  for (int b = 0; b < kNumBands; ++b) solo |= bm.solo[b] > 0;
  CEqBandFilter* bank0 = mBanks[firstBank];
  CEqBandFilter* bank1 = mBanks[firstBank + 1];
  bool* taken = mBankStateTakenFromTwin[firstBank + 1];
  CEqBandFilter* run0[kNumBands];
  CEqBandFilter* run1[kNumBands];
  int bands[kNumBands];
  int count0 = 0, count1 = 0, count = 0;
  bool allStereo = true;
  for (int b = 0; b < kNumBands; ++b) {
    if (!(bm.active[b] > 0) || (solo && !(bm.solo[b] > 0))) continue;
    const int source = bm.source[b];
    if (source == 0 || source == 1) run0[count0++] = &bank0[b];
    if (source == 0 || source == 2) run1[count1++] = &bank1[b];
    bands[count++] = b;
    allStereo = allStereo && source == 0;
  }
  // One channel twice (left/right mode: both detection channels are the same signal): while every band
  // filters both channels and each band of the second bank is in the state of its twin in the first,
  // the second channel is the first one's copy, and the second bank rests. Its bands take the twins'
  // states before they run again, so the output is the same as when both banks run.
  bool once = in[0] == in[1] && allStereo;
  for (int k = 0; once && k < count; ++k) {
    const int b = bands[k];
    once = taken[b] || bank1[b].SameStateAs(bank0[b]);
  }
  if (once) {
    vorn::dsp::RunBandsPerSample(run0, count0, out[0], n);
    std::copy_n(out[0], n, out[1]);
    for (int k = 0; k < count; ++k) taken[bands[k]] = true;
    return true;
  }
  for (int b = 0; b < kNumBands; ++b)
    if (taken[b]) {
      bank1[b].CopyStateFrom(bank0[b]);
      taken[b] = false;
    }
  vorn::dsp::RunBandsPerSample(run0, count0, out[0], n);
  vorn::dsp::RunBandsPerSample(run1, count1, out[1], n);
  return false;
}

void VORNMono::FeedInputMeters(const double* a, const double* b, int n, bool show) {
  SampleDelayLine& d0 = mDelays[kDelayInputMeter0];
  SampleDelayLine& d1 = mDelays[kDelayInputMeter1];
  double x0[kMeterChunk], x1[kMeterChunk];
  for (int at = 0; at < n; at += kMeterChunk) {
    const int m = std::min(kMeterChunk, n - at);
    d0.ProcessBlock(a + at, x0, m);
    if (b) {
      d1.ProcessBlock(b + at, x1, m);
    } else {
      std::fill_n(x1, m, 0.0);
      d1.ProcessBlock(x1, x1, m);
    }
    if (show) UpdateInputMeters(x0, x1, m);
  }
}

void VORNMono::UpdateInputMeters(const double* x0, const double* x1, int n) {
  const int mode = mMirrors.mainMeterChannelMode;
  if (mode == 0) {
    StepMeter(mMeterA, mOverA, x0, x1, n, 0);
  } else if (mode == 1 || mode == 3) {
    UpdateMeters(x0, x1, n, mode == 3);
  }
}

void VORNMono::UpdateOutputMeters(const double* y0, const double* y1, int n) {
  // A missing second channel counts as silence.
  const int mode = mMirrors.mainMeterChannelMode;
  if (mode != 0 && mode != 2 && mode != 4) return;
  double zeros[kMeterChunk] = {};
  for (int at = 0; at < n; at += kMeterChunk) {
    const int m = std::min(kMeterChunk, n - at);
    const double* b = y1 ? y1 + at : zeros;
    if (mode == 0)
      StepMeter(mMeterB, mOverB, y0 + at, b, m, 0);
    else
      UpdateMeters(y0 + at, b, m, mode == 4);
  }
}

// Both meters on one signal pair: A on the first channel (or the mid), B on the second (or the side).
void VORNMono::UpdateMeters(const double* a, const double* b, int n, bool midSide) {
  if (!midSide) {
    StepMeter(mMeterA, mOverA, a, b, n, 1);
    StepMeter(mMeterB, mOverB, a, b, n, 2);
    return;
  }
  double mid[kMeterChunk], side[kMeterChunk];
  for (int i = 0; i < n; ++i) {
    mid[i] = (a[i] + b[i]) * 0.5;
    side[i] = (a[i] - b[i]) * 0.5;
  }
  StepMeter(mMeterA, mOverA, mid, side, n, 3);
  StepMeter(mMeterB, mOverB, mid, side, n, 4);
}

void VORNMono::FeedAnalyzer(vorn::dsp::CSpectrumAnalyzer* analyzer, double** x, int n, int c) {
  if (mAnalysisOff || !analyzer) return;
  switch (mMirrors.analyzerSource) {
    case 0:
      for (int i = 0; i < n; ++i) analyzer->PushSample(c >= 2 ? x[0][i] + x[1][i] : x[0][i]);
      break;
    case 1:
      for (int i = 0; i < n; ++i) analyzer->PushSample(x[0][i]);
      break;
    case 2:
      if (c >= 2)
        for (int i = 0; i < n; ++i) analyzer->PushSample(x[1][i]);
      break;
    case 3: analyzer->Feed(x, n, c, 0, true); break;
    case 4: analyzer->Feed(x, n, c, 1, true); break;
    default: break;
  }
}

void VORNMono::ApplyDeltaMonitor(double** in, double** out, int n, int c) {
  const bool on = mMirrors.deltaMonitor > 0;
  for (int ch = 0; ch < std::min(c, 2); ++ch) {
    SampleDelayLine& d = mDelays[kDelayDelta0 + ch];
    const double* x = in[ch];
    double* y = out[ch];
    if (on)
      for (int i = 0; i < n; ++i) y[i] = d.Process(x[i]) - y[i];
    else
      d.ProcessBlock(x, nullptr, n);
  }
}

void VORNMono::ApplyDisplayListenFilter(double** out, int n, int c, bool active) {
  double* out0 = out[0];
  double* outX = c == 2 ? out[1] : out[0];
  DisplayListenFilter& f = mDisplayListen;
  // A path runs on a copy of its sections, so that its state stays in registers while the output is
  // written (the same arithmetic as on the members).
  auto runPath = [&f, n](int path, const double* x, double* y) {
    DisplayListenFilter local = f;
    for (int i = 0; i < n; ++i) {
      const double v = ProcessDisplayListenPath(local, path, x[i]);
      if (y) y[i] = v;
    }
    f.section[path][0] = local.section[path][0];
    f.section[path][1] = local.section[path][1];
  };
  // One channel: both paths filter the same samples and the second's result is kept.
  if (c != 2 && (mDisplayListenPath0TakenFromTwin || f.PathStatesEqual())) {
    mDisplayListenPath0TakenFromTwin = true;
    runPath(1, out0, active ? out0 : nullptr);
    return;
  }
  if (mDisplayListenPath0TakenFromTwin) f.CopyPathState(0, 1);
  mDisplayListenPath0TakenFromTwin = false;
  for (int i = 0; i < n; ++i) {
    const double a = ProcessDisplayListenPath(f, 0, out0[i]);
    const double b = ProcessDisplayListenPath(f, 1, outX[i]);
    if (active) {
      out0[i] = a;
      outX[i] = b;
    }
  }
}

void VORNMono::AdvanceEditorTick(int n) {
  mTickCounter += n;
  if (mTickPeriod > 0 && mTickCounter >= mTickPeriod) {
    mTickCounter %= mTickPeriod;
    mNewData = true;
  }
}

void VORNMono::AdvanceLearn(int n) {
  const LearnEvents e = AdvanceLearnPhases(mLearnPhase, n);
  if (e.controlValue >= 0.0) SetLearnProgress(e.controlValue);
  if (e.phase1Done) mLearnPhase1Done = true;
  if (e.learnDone) {
    mLearnState = kLearnFinished;
    mLearnDone = true;
  }
}

void VORNMono::SetLearnProgress(double value) {
  // The audio thread may not take the editor's lock: the value waits for the editor thread.
  mPendingLearnProgress.store(value, std::memory_order_relaxed);
}

void VORNMono::ApplyPendingLearnProgress() {
  const double value = mPendingLearnProgress.exchange(-1.0, std::memory_order_relaxed);
  if (value < 0.0) return;
  for (int idx : mEditorLinks.learnProgress) ShowOnControl(idx, value);
}
