#include "framework/IPlugBase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/HostCode.h"
#include "framework/TextCopy.h"
#include "framework/Trace.h"

namespace {

// End of the record range [first, first + count) clipped to the records, without int overflow.
int RangeEnd(int first, int count, int nRecords) {
  const long long end = static_cast<long long>(first) + std::max(count, 0);
  return static_cast<int>(std::min<long long>(end, nRecords));
}

}  // namespace

IPlugBase::IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                     const char* productName, const char* makerName, int version, int uniqueId, int makerId,
                     int latency, bool optionA, bool optionB, bool optionC, int formatCode)
    : mUniqueID(uniqueId),
      mMakerID(makerId),
      mVersion(version),
      mFormatCode(formatCode),
      mOptionA(optionA),
      mOptionB(optionB),
      mOptionC(optionC),
      mLatency(latency) {
  if constexpr (kTraceRecords) {
    Trace("IPlugBase", __LINE__, "%s:%s", effectName ? effectName : "", FormatLocalTimestamp());
  }
  mLoading = false;

  for (int i = 0; i < nParams; ++i) mParams.Add(std::make_unique<IParam>());

  mPresetCount = nPresets;
  for (int i = 0; i < nPresets; ++i) {
    auto slot = std::make_unique<IPresetSlot>();
    std::snprintf(slot->name, sizeof slot->name, "%s %d", "empty", i);
    mPresets.Add(std::move(slot));
  }

  CopyText(mEffectName, effectName);
  CopyText(mProductName, productName);
  CopyText(mMakerName, makerName);

  // "2-1" or "1-1 2-2": one configuration per token, tokens separated by one space.
  int maxIn = 0, maxOut = 0;
  for (const char* p = channelIOStr; p;) {
    auto config = std::make_unique<IChannelConfig>();
    std::sscanf(p, "%d-%d", &config->nIn, &config->nOut);
    maxIn = std::max(maxIn, config->nIn);
    maxOut = std::max(maxOut, config->nOut);
    mChannelConfigs.Add(std::move(config));
    p = std::strchr(p, ' ');
    if (p) ++p;
  }

  mInData.assign(static_cast<size_t>(maxIn), nullptr);
  mOutData.assign(static_cast<size_t>(maxOut), nullptr);
  for (int i = 0; i < maxIn; ++i) {
    auto ch = std::make_unique<IInputChannel>();
    ch->dataSlot = &mInData[static_cast<size_t>(i)];
    mInChannels.Add(std::move(ch));
  }
  for (int i = 0; i < maxOut; ++i) {
    auto ch = std::make_unique<IOutputChannel>();
    ch->dataSlot = &mOutData[static_cast<size_t>(i)];
    mOutChannels.Add(std::move(ch));
  }
}

IPlugBase::~IPlugBase() {
  mGraphics.reset();
  mParams.Empty();
  mPresets.Empty();  // last to first
  mInChannels.Empty();
  mOutChannels.Empty();
  mChannelConfigs.Empty();
  mDelayLine.reset();
}

// ---- Virtual operations with a default ----

void IPlugBase::Reset() {
  IMutexLock lock(mMutex);
}
void IPlugBase::HandleParamChange(int) {
  IMutexLock lock(mMutex);
}
void IPlugBase::HandleGUIAction(int) {}
bool IPlugBase::PermitsStateAccess(int) {
  return true;
}
void IPlugBase::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  PassThrough(inputs, outputs, nFrames);
}
void IPlugBase::HandleEditorOpen() {}
void IPlugBase::HandleEditorClose() {}
void IPlugBase::HandleHostIdle() {}
void IPlugBase::HandleEditorTimer() {}
void IPlugBase::HandleWorkerTick() {}
void IPlugBase::HandleActivation(bool) {
  IMutexLock lock(mMutex);
}
bool IPlugBase::ReceiveEvent(IPlugEvent* event) {
  return SendEvent(event);
}
void IPlugBase::SpareHookA() {}
bool IPlugBase::GetSpareText(int, char* out) {
  if (out) out[0] = '\0';
  return false;
}
bool IPlugBase::SerializeState(IChunkBuffer* out) {
  return SerializeParams(out);
}
int IPlugBase::UnserializeState(IChunkBuffer* in, int pos) {
  return UnserializeParams(in, pos, false);
}
int IPlugBase::UnserializeStatePartial(IChunkBuffer* in, int pos, bool flaggedOnly) {
  return UnserializeParams(in, pos, flaggedOnly);
}
bool IPlugBase::QuerySpareFlag() {
  return false;
}
void IPlugBase::BuildEditor(int) {}
void IPlugBase::HandleEditorReset() {}
int IPlugBase::QuerySpareValue() {
  return 0;
}
void IPlugBase::HandleHostAttached(void*) {}
void IPlugBase::SpareHookB() {}
double IPlugBase::GetGainReductionDb() {
  return 0.0;
}
bool IPlugBase::IsOfflineRendering() {
  return false;
}
int IPlugBase::GetHostCode() {
  return mHostCode;
}
int IPlugBase::GetFormatCode() {
  return mFormatCode;
}
void IPlugBase::SpareHookC() {}
int IPlugBase::QuerySpareValueB() {
  return 0;
}
void IPlugBase::MarkHostStateChanged() {}
void IPlugBase::HandlePresetRestored() {}

// ---- Parameters from the editor ----

void IPlugBase::SetParameterFromGUI(int paramIdx, double normalized) {
  Trace("SetParameterFromGUI", __LINE__, "%d:%f", paramIdx, normalized);
  if (paramIdx < 0) return;
  IMutexLock lock(mMutex);
  // Command ids share the index space above the parameters: they have no parameter to set and
  // nothing to report, but the handler still hears about them.
  if (IParam* param = GetParam(paramIdx)) {
    param->SetFromNormalized(normalized);
    ReportParamToHost(paramIdx, normalized);
  }
  HandleParamChange(paramIdx);
}

void IPlugBase::SetParameterFromGUI1(int paramIdx, double value, bool isNormalized) {
  IParam* param = GetParam(paramIdx);
  if (param && !isNormalized) value = param->ValueToNormalized(value);
  Trace("SetParameterFromGUI1", __LINE__, "%d:%f", paramIdx, value);
  if (!param) return;
  IMutexLock lock(mMutex);
  param->SetFromNormalized(value);
  ReportParamToHost(paramIdx, value);
}

void IPlugBase::AttachEditor(IGraphicsLink* editor) {
  if (!editor) return;
  IMutexLock lock(mMutex);
  editor->CreateDrawBitmaps();
  for (int i = 0; i < NParams(); ++i) {
    editor->ApplyParamValueToControls(i, GetParam(i)->GetNormalizedValue(), true);
  }
  if (editor != mGraphics.get()) mGraphics.reset(editor);
}

// ---- Channels ----

void IPlugBase::ConnectInputChannels(int first, int count, bool connected) {
  const int end = RangeEnd(first, count, NInChannels());
  for (int i = std::max(first, 0); i < end; ++i) {
    IInputChannel* ch = mInChannels.Get(i);
    if (!connected) {
      // While connected the scratch held host audio; a disconnected input must read silence.
      if (ch->connected) std::fill(ch->scratch.begin(), ch->scratch.end(), 0.0);
      *ch->dataSlot = ch->scratch.data();
      ch->hostBuffer = nullptr;
    }
    ch->connected = connected;
  }
}

void IPlugBase::ConnectOutputChannels(int first, int count, bool connected) {
  const int end = RangeEnd(first, count, NOutChannels());
  for (int i = std::max(first, 0); i < end; ++i) {
    IOutputChannel* ch = mOutChannels.Get(i);
    if (!connected) {
      *ch->dataSlot = ch->scratch.data();
      ch->hostBuffer = nullptr;
    }
    ch->connected = connected;
  }
}

bool IPlugBase::IsInputConnected(int ch) const {
  const IInputChannel* c = mInChannels.Get(ch);
  return c && c->connected;
}

bool IPlugBase::IsOutputConnected(int ch) const {
  const IOutputChannel* c = mOutChannels.Get(ch);
  return c && c->connected;
}

void IPlugBase::ClearScratchBuffers() {
  for (int i = 0; i < NInChannels(); ++i) {
    auto& s = mInChannels.Get(i)->scratch;
    std::fill(s.begin(), s.end(), 0.0);
  }
  for (int i = 0; i < NOutChannels(); ++i) {
    auto& s = mOutChannels.Get(i)->scratch;
    std::fill(s.begin(), s.end(), 0.0);
  }
}

void IPlugBase::PointSlotsAtScratch() {
  for (int i = 0; i < NInChannels(); ++i) *mInChannels.Get(i)->dataSlot = mInChannels.Get(i)->scratch.data();
  for (int i = 0; i < NOutChannels(); ++i)
    *mOutChannels.Get(i)->dataSlot = mOutChannels.Get(i)->scratch.data();
}

void IPlugBase::SetBlockSize(int frames) {
  if (frames == mBlockSize) return;
  const size_t n = static_cast<size_t>(std::max(frames, 0));
  for (int i = 0; i < NInChannels(); ++i) mInChannels.Get(i)->scratch.assign(n, 0.0);
  for (int i = 0; i < NOutChannels(); ++i) mOutChannels.Get(i)->scratch.assign(n, 0.0);
  mBlockSize = std::max(frames, 0);
  // The buffers may have moved: no data slot may keep pointing at the old storage.
  PointSlotsAtScratch();
}

// ---- Block path ----

void IPlugBase::ImportFloatInputs(int first, int count, float** hostIn, int nFrames) {
  mHostInputFrames = std::max(nFrames, 0);
  const int end = RangeEnd(first, count, NInChannels());
  int k = 0;
  for (int i = std::max(first, 0); i < end; ++i) {
    IInputChannel* ch = mInChannels.Get(i);
    if (!ch->connected) continue;
    ch->hostBuffer = hostIn ? hostIn[k] : nullptr;
    ++k;
    *ch->dataSlot = ch->scratch.data();
  }
  ConvertHostInputs(0, std::min(mHostInputFrames, mBlockSize));
}

void IPlugBase::BindFloatOutputs(int first, int count, float** hostOut) {
  const int end = RangeEnd(first, count, NOutChannels());
  int k = 0;
  for (int i = std::max(first, 0); i < end; ++i) {
    IOutputChannel* ch = mOutChannels.Get(i);
    if (!ch->connected) continue;
    *ch->dataSlot = ch->scratch.data();
    ch->hostBuffer = hostOut ? hostOut[k] : nullptr;
    ++k;
  }
}

// Converts frames [offset, offset + nFrames) of each connected host input into the start of its
// scratch buffer; frames the host did not supply read as zeros. A NaN or infinite sample (another
// plug-in upstream may emit one) enters as silence: inside, it would poison every recursive filter
// and smoother it reached, for good.
void IPlugBase::ConvertHostInputs(int offset, int nFrames) {
  const int supplied = std::clamp(mHostInputFrames - offset, 0, nFrames);
  for (int i = 0; i < NInChannels(); ++i) {
    IInputChannel* ch = mInChannels.Get(i);
    if (!ch->connected || !ch->hostBuffer) continue;
    double* dst = ch->scratch.data();
    const float* src = ch->hostBuffer + offset;
    for (int j = 0; j < supplied; ++j) dst[j] = std::isfinite(src[j]) ? src[j] : 0.0;
    std::fill(dst + supplied, dst + nFrames, 0.0);
  }
}

void IPlugBase::ExportHostOutputs(int offset, int nFrames) {
  for (int i = 0; i < NOutChannels(); ++i) {
    IOutputChannel* ch = mOutChannels.Get(i);
    if (!ch->connected || !ch->hostBuffer) continue;
    float* dst = ch->hostBuffer + offset;
    const double* src = *ch->dataSlot;
    if (src) {
      // A double below the smallest normal float would become a denormal float here, after the
      // plug-in's own flush-to-zero has ended: such values are silence and are written as 0. One
      // above the largest float would become infinite: it is held at the largest float. The host
      // always receives finite samples (NaN, too, is written as 0).
      for (int j = 0; j < nFrames; ++j) {
        const double v = src[j];
        const double magnitude = std::fabs(v);
        if (!(magnitude >= static_cast<double>(FLT_MIN)))
          dst[j] = 0.0f;
        else if (magnitude > static_cast<double>(FLT_MAX))
          dst[j] = v > 0.0 ? FLT_MAX : -FLT_MAX;
        else
          dst[j] = static_cast<float>(v);
      }
    } else {
      std::fill(dst, dst + nFrames, 0.0f);
    }
  }
}

void IPlugBase::ForgetHostBuffers() {
  for (int i = 0; i < NInChannels(); ++i) mInChannels.Get(i)->hostBuffer = nullptr;
  for (int i = 0; i < NOutChannels(); ++i) mOutChannels.Get(i)->hostBuffer = nullptr;
  mHostInputFrames = 0;
}

void IPlugBase::RunFloat(int nFrames, bool bypassed) {
  if (nFrames > 0 && mBlockSize <= 0) {
    // No scratch yet: nothing can run, so the host hears silence rather than its stale buffer.
    for (int i = 0; i < NOutChannels(); ++i) {
      IOutputChannel* ch = mOutChannels.Get(i);
      if (ch->connected && ch->hostBuffer) std::fill(ch->hostBuffer, ch->hostBuffer + nFrames, 0.0f);
    }
  }
  // The host may hand over more frames than the scratch buffers hold: run them in pieces.
  for (int done = 0; mBlockSize > 0 && done < nFrames;) {
    const int n = std::min(mBlockSize, nFrames - done);
    if (done > 0) ConvertHostInputs(done, n);
    if (bypassed) {
      RunBypassedBlock(n);
    } else {
      RunBlock(n);
    }
    ExportHostOutputs(done, n);
    done += n;
  }
  // Host buffers are valid for this block only.
  ForgetHostBuffers();
}

void IPlugBase::RunBlockFloat(int nFrames) {
  RunFloat(nFrames, false);
}
void IPlugBase::RunBypassedBlockFloat(int nFrames) {
  RunFloat(nFrames, true);
}

void IPlugBase::RunBlock(int nFrames) {
  nFrames = std::clamp(nFrames, 0, mBlockSize);
  // Keep the ring filled with the latest input so that a switch to bypass continues seamlessly.
  if (mLatency != 0 && mDelayLine && !mDelayLine->IsEmpty() && nFrames > 0) {
    mDelayLine->Process(mInData.data(), nullptr, nFrames);
  }
  ProcessBlock(mInData.data(), mOutData.data(), nFrames);
}

void IPlugBase::RunBypassedBlock(int nFrames) {
  nFrames = std::clamp(nFrames, 0, mBlockSize);
  if (mLatency != 0 && mDelayLine) {
    if (!mProcessWhileBypassed) {
      mDelayLine->Process(mInData.data(), mOutData.data(), nFrames);
      return;
    }
    ProcessBlock(mInData.data(), mOutData.data(), nFrames);
    return;
  }
  if (mProcessWhileBypassed) {
    ProcessBlock(mInData.data(), mOutData.data(), nFrames);
  } else {
    PassThrough(mInData.data(), mOutData.data(), nFrames);
  }
}

void IPlugBase::PassThrough(double** inputs, double** outputs, int nFrames) {
  if (!outputs || nFrames <= 0) return;
  const int nIn = NInChannels(), nOut = NOutChannels();
  const int nCopy = std::min(nIn, nOut);
  for (int j = 0; j < nOut; ++j) {
    double* out = outputs[j];
    if (!out) continue;
    const double* in = (j < nCopy && inputs) ? inputs[j] : nullptr;
    if (in) {
      if (in != out) std::copy(in, in + nFrames, out);
    } else {
      std::fill(out, out + nFrames, 0.0);
    }
  }
}

void IPlugBase::SetLatency(int samples) {
  mLatency = samples;
  if (mDelayLine) mDelayLine->SetLength(samples);
}

void IPlugBase::CreateDelayLine() {
  if (NInChannels() > 0)
    mDelayLine = std::make_unique<ILatencyDelayLine>(NInChannels(), NOutChannels(), mLatency);
}

// ---- Settings and identity ----

void IPlugBase::SetHost(const char* hostName, int version) {
  mHostCode = MatchHostName(hostName);
  mHostVersion = version;
  char versionText[48];
  std::snprintf(versionText, sizeof versionText, "v%d.%d.%d", (version >> 16) & 0xff, (version >> 8) & 0xff,
                version & 0xff);
  Trace("SetHost", __LINE__, "host_%sknown:%s:%s", mHostCode == kHostUnknown ? "un" : "",
        hostName ? hostName : "", versionText);
}

void IPlugBase::SetPresetIdentity(const std::string& vendor, const std::string& name,
                                  const std::string& version) {
  mPresetVendor = vendor;
  mPresetName = name;
  mPresetVersion = version;
}

std::string IPlugBase::GetHostName() {
  return HostCodeToName(GetHostCode());
}
const char* IPlugBase::GetFormatName() {
  return PluginFormatName(GetFormatCode());
}
const char* IPlugBase::GetArchName() const {
  return PluginArchName();
}
