/*
 * Carries the plug-in's host-facing calls to its attached process and runs the host's audio
 * blocks. Parameter index p maps to host control p + 2, since control 1 is the master bypass.
 * Reports, gestures and transport queries check the process pointer and fall back to defaults
 * until AttachProcess sets it. Host blocks and host control changes take the plug-in mutex. The
 * side-chain flag is an atomic that is stored under that mutex, after the scratch buffers are
 * cleared, and read whenever channels are connected.
 */
#include "host_rtas/IPlugRTAS.h"

#include <algorithm>

#include "framework/Trace.h"
#include "graphics/IGraphics.h"
#include "host_rtas/IPlugProcess.h"

IPlugRTAS::IPlugRTAS(int hostParamCount, int nParams, const char* channelIOStr, int nPresets,
                     const char* effectName, const char* productName, const char* makerName, int version,
                     int uniqueId, int makerId, int latency, bool optionA, bool optionB, bool optionC,
                     int sideChainChannels)
    : IPlugBase(nParams, channelIOStr, nPresets, effectName, productName, makerName, version, uniqueId,
                makerId, latency, optionA, optionB, optionC, kFormatRTAS),
      mHostParamCount(hostParamCount) {
  Trace("IPlugRTAS", __LINE__, "%s", effectName ? effectName : "");
  if (NInChannels() > 0) CreateDelayLine();
  // Every channel starts connected; ConnectChannels later narrows the connection to the host's
  // counts.
  ConnectInputChannels(0, NInChannels(), true);
  ConnectOutputChannels(0, NOutChannels(), true);
  mSideChainPresent = sideChainChannels > 0;
  SetBlockSize(1024);
  mProcess = nullptr;
}

IPlugRTAS::~IPlugRTAS() = default;

// ---- Host reports ----

bool IPlugRTAS::IsReportableParam(int paramIdx) const {
  // -1 is the usual index of a control bound to no parameter: it must not reach control 1, the
  // master bypass.
  return mProcess && paramIdx >= 0 && paramIdx < NParams() && mProcess->IsValidControlIndex(paramIdx + 2);
}

void IPlugRTAS::BeginHostParamEdit(int paramIdx) {
  if (IsReportableParam(paramIdx)) mProcess->BeginControlEdit(paramIdx + 2);
}

void IPlugRTAS::EndHostParamEdit(int paramIdx) {
  if (IsReportableParam(paramIdx)) mProcess->EndControlEdit(paramIdx + 2);
}

// The normalized argument is ignored: the host value is derived again from the parameter's current
// value through its control, so the host always stores what HostValueOfParam maps.
void IPlugRTAS::ReportParamToHost(int paramIdx, double) {
  if (!IsReportableParam(paramIdx)) return;
  int32_t hostValue = 0;
  if (mProcess->HostValueOfParam(paramIdx, &hostValue)) mProcess->StoreControlValue(paramIdx + 2, hostValue);
}

void IPlugRTAS::ReportProgramChangeToHost() {
  // Only the first mHostParamCount parameters are reported, each bracketed by a begin and an end
  // gesture; indices at or past NParams are dropped by IsReportableParam.
  for (int i = 0; i < mHostParamCount; ++i) {
    BeginHostParamEdit(i);
    ReportParamToHost(i, 0.0);
    EndHostParamEdit(i);
  }
}

// ---- Transport: no transport client exists, so positions and tempo are 0 and the meter 4/4 ----

double IPlugRTAS::GetTransportSamplePos() {
  return mProcess ? mProcess->GetSamplePosition() : 0.0;
}

double IPlugRTAS::GetTransportTempo() {
  return mProcess ? mProcess->GetTempo() : 0.0;
}

void IPlugRTAS::GetTransportTimeSig(int* numerator, int* denominator) {
  // The process's GetMeter leaves both values untouched, so 4/4 is what callers get, with or
  // without a process.
  int num = 4, den = 4;
  if (mProcess) mProcess->GetMeter(&num, &den);
  if (numerator) *numerator = num;
  if (denominator) *denominator = den;
}

void IPlugRTAS::GetTransportInfo(ITransportInfo* info) {
  if (!info) return;
  *info = ITransportInfo{};
  info->numerator = 4;
  info->denominator = 4;
  if (!mProcess) return;
  mProcess->GetTransport(&info->samplePos, &info->tempo, &info->ppqPos, &info->furtherPos1, &info->numerator,
                         &info->denominator, &info->furtherPos2, &info->furtherPos3, &info->transportRunning,
                         &info->furtherFlag);
}

// ---- Identity, resizing, events, state marks ----

int IPlugRTAS::GetHostCode() {
  // The host is identified once, on first query. Without a process the version passed is 10; with
  // one, a host word 0x0A01 becomes 0x0A0100.
  if (mHostCode == kHostUninit) SetHost("ProTools", mProcess ? mProcess->GetHostVersionNumber() : 10);
  return mHostCode;
}

bool IPlugRTAS::RequestEditorResize(int width, int height, int mode) {
  if (mProcess) mProcess->RebuildEditorAtSize(width, height, mode);
  // Returns true even when no process is attached and nothing is rebuilt.
  return true;
}

bool IPlugRTAS::SendEvent(IPlugEvent*) {
  return false;
}

void IPlugRTAS::MarkHostStateChanged() {
  if (mProcess) mProcess->BumpStateChangeCount();
}

// ---- Attachment ----

void IPlugRTAS::AttachProcess(IPlugProcessRTAS* process) {
  mProcess = process;
  // Free preset slots are dropped before the block size is taken from the process and before
  // HandleHostAttached runs, so the handler sees both already done.
  DropFreePresetSlots();
  if (process) SetBlockSize(process->GetHostBlockSize());
  HandleHostAttached(process);
}

// ---- Audio ----

void IPlugRTAS::ConnectChannels(int inputs, int outputs) {
  // Negative counts read as 0. Example: 2 host inputs with the side chain connected gives n = 3; a
  // plug-in with 2 inputs clamps that to 2 and disconnects none.
  int n = std::max(inputs, 0) + (mSideChainConnected.load(std::memory_order_acquire) ? 1 : 0);
  n = std::min(n, NInChannels());
  const int nOut = std::clamp(outputs, 0, NOutChannels());
  ConnectInputChannels(0, n, true);
  ConnectInputChannels(n, NInChannels() - n, false);
  ConnectOutputChannels(0, nOut, true);
  ConnectOutputChannels(nOut, NOutChannels() - nOut, false);
}

void IPlugRTAS::RunHostBlock(float** inputs, float** outputs, int nFrames, bool bypassed) {
  // RenderBlock already holds this mutex, so this lock is taken recursively.
  IMutexLock lock(GetMutex());
  ImportFloatInputs(0, NInChannels(), inputs, nFrames);
  BindFloatOutputs(0, NOutChannels(), outputs);
  SetHostBypassed(bypassed);
  if (bypassed) {
    RunBypassedBlockFloat(nFrames);
  } else {
    RunBlockFloat(nFrames);
  }
}

void IPlugRTAS::ProcessHostBlock(float** inputs, float** outputs, int nFrames) {
  RunHostBlock(inputs, outputs, nFrames, false);
}

void IPlugRTAS::ProcessHostBlockBypassed(float** inputs, float** outputs, int nFrames) {
  RunHostBlock(inputs, outputs, nFrames, true);
}

void IPlugRTAS::SetSideChainConnected(bool connected) {
  IMutexLock lock(GetMutex());
  // An unchanged state returns early, so the scratch buffers are cleared only on a real change.
  if (mSideChainConnected.load() == connected) return;
  ClearScratchBuffers();
  mSideChainConnected.store(connected, std::memory_order_release);
}

// ---- Host control changes ----

void IPlugRTAS::ApplyControlFromHost(int control) {
  // Control 1 gives p = -1, where GetParam yields null, so the bypass never reaches a parameter.
  if (!mProcess || !mProcess->IsValidControlIndex(control)) return;
  const int p = control - 2;
  IParam* param = GetParam(p);
  if (!param) return;  // control 1 and controls beyond the parameters
  CPluginControl* hostControl = mProcess->ControlAt(control);
  double v = 0.0;
  switch (param->GetKind()) {
    case kTypeDouble: {
      auto* c = dynamic_cast<CPluginControl_Continuous*>(hostControl);
      if (!c) return;
      const int32_t hostValue = c->GetValue();
      // A host value is a cell of 2^-32 of the range. When it is the cell the parameter's value
      // already lies in (the host handing back what it was told), the value stays as it is:
      // re-reading the cell's centre would shift it in its last digits and a state saved after a
      // load would no longer be the one loaded.
      v = c->DoubleToHostValue(param->Value()) == hostValue ? param->Value()
                                                            : c->HostValueToDouble(hostValue);
      break;
    }
    case kTypeBool:
    case kTypeInt:
    case kTypeEnum: {
      auto* c = dynamic_cast<CPluginControl_Discrete*>(hostControl);
      if (!c) return;
      // The discrete host value becomes an integer index or value, then is stored as a double.
      v = c->HostValueToInt(c->GetValue());
      break;
    }
    default:
      return;
  }
  IMutexLock lock(GetMutex());
  if (auto* editor = dynamic_cast<IGraphics*>(GetGUI())) editor->ApplyParamValueToControls(p, v, false);
  // The value is clamped to the parameter's range: with range 0..10, a value of 12 is stored as 10
  // and -1 is stored as 0.
  param->SetValue(v < param->GetMin() ? param->GetMin() : std::min(param->GetMax(), v));
  HandleParamChange(p);
}
