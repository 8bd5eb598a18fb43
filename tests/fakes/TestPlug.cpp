/*
 * Gives the test plug-in the operations a host binding would supply. Host reports, edit begin and
 * end, program changes and resize requests become Records, each noting whether the plug-in mutex
 * was held. Transport queries answer with zeros. Host blocks are imported, then processed or
 * bypassed under the mutex. Tests can replace processing and parameter handling through the
 * onProcess and onParamChange callbacks.
 */
#include "fakes/TestPlug.h"

#include <thread>

#include "framework/HostCode.h"

TestPlug::TestPlug(int nParams, const char* channelIO, int nPresets, int latency)
    : IPlugBase(nParams, channelIO, nPresets, "TestPlug", "", "Tests", 0x010203, 0x54737450, 0x54657374,
                latency, false, true, false, kFormatRTAS) {
  // The delay line is created only when the channel layout has inputs.
  if (NInChannels() > 0) CreateDelayLine();
  ConnectInputChannels(0, NInChannels(), true);
  ConnectOutputChannels(0, NOutChannels(), true);
  SetBlockSize(1024);
}

void TestPlug::ProcessHostBlock(float** in, float** out, int nFrames) {
  RunHostBlock(in, out, nFrames, false);
}

void TestPlug::ProcessHostBlockBypassed(float** in, float** out, int nFrames) {
  RunHostBlock(in, out, nFrames, true);
}

void TestPlug::RunHostBlock(float** in, float** out, int nFrames, bool bypassed) {
  // The lock covers import, output binding, the bypass flag and the run, so records noted during a
  // block show mutexHeld as true.
  IMutexLock lock(GetMutex());
  ImportFloatInputs(0, NInChannels(), in, nFrames);
  BindFloatOutputs(0, NOutChannels(), out);
  SetHostBypassed(bypassed);
  if (bypassed) {
    RunBypassedBlockFloat(nFrames);
  } else {
    RunBlockFloat(nFrames);
  }
}

void TestPlug::ConnectChannels(int nIn, int nOut) {
  ConnectInputChannels(0, nIn, true);
  // The inputs after the first nIn are disconnected; with two inputs and nIn 1, input 0 stays
  // connected and input 1 does not.
  ConnectInputChannels(nIn, NInChannels() - nIn, false);
  ConnectOutputChannels(0, nOut, true);
  ConnectOutputChannels(nOut, NOutChannels() - nOut, false);
}

bool TestPlug::MutexHeld() {
  bool taken = false;
  // The probe runs on another thread because a try_lock by a thread that already owns the mutex
  // gives no reliable answer.
  std::thread probe([&] {
    taken = GetMutex().try_lock();
    if (taken) GetMutex().unlock();
  });
  probe.join();
  return !taken;
}

void TestPlug::Note(Call call, int paramIdx, double value) {
  // Each record starts a probe thread, which is why recording can be switched off.
  if (recording) records.push_back({call, paramIdx, value, MutexHeld()});
}

void TestPlug::HandleParamChange(int paramIdx) {
  const IParam* param = GetParam(paramIdx);
  // The recorded plain value is read before the base handler runs, and is 0 when there is no
  // parameter.
  Note(Call::kParamChange, paramIdx, param ? param->Value() : 0.0);
  IPlugBase::HandleParamChange(paramIdx);
  // The callback runs after the base handling, so it sees the state that handling left.
  if (onParamChange) onParamChange(paramIdx);
}

void TestPlug::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  ++processBlockCalls;
  // onProcess replaces the base processing entirely, while processBlockCalls counts both paths.
  if (onProcess) {
    onProcess(inputs, outputs, nFrames);
  } else {
    IPlugBase::ProcessBlock(inputs, outputs, nFrames);
  }
}

void TestPlug::BeginHostParamEdit(int paramIdx) {
  Note(Call::kBeginEdit, paramIdx, 0.0);
}

void TestPlug::ReportParamToHost(int paramIdx, double normalized) {
  Note(Call::kReport, paramIdx, normalized);
}

void TestPlug::EndHostParamEdit(int paramIdx) {
  Note(Call::kEndEdit, paramIdx, 0.0);
}

void TestPlug::ReportProgramChangeToHost() {
  Note(Call::kProgramChange, -1, 0.0);
}

void TestPlug::GetTransportTimeSig(int* numerator, int* denominator) {
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
}

void TestPlug::GetTransportInfo(ITransportInfo* info) {
  if (info) *info = ITransportInfo{};
}

bool TestPlug::RequestEditorResize(int width, int height, int mode) {
  // The width is stored in paramIdx and the height in value, and the request always reports
  // success.
  Note(Call::kResize, width, static_cast<double>(height));
  return true;
}
