/*
 * Keeps the control side of a plug-in process. Controls are owned in a vector addressed from 1,
 * and each has a gesture depth kept under mLock, alongside a log of write and gesture events that
 * the host drains with TakeControlEvents. A plug-in write stores the value and logs it, then
 * either calls ApplyHostControlChange at once or queues the index for DeliverPendingValues. A
 * host-side set applies straight away without logging. The file also reads the chunk header's
 * little-endian fields, asks the host for its block quantum, and packs the host's buffers into
 * fixed arrays for RenderBlock.
 */
#include "platform/rtas_sdk/Process.h"

#include <algorithm>

#include "platform/rtas_sdk/HostFunctions.h"

namespace {

// Assembled in uint32_t before the final cast, so a byte shifted into bit 31 is defined: bytes 01
// 00 00 80 read as 0x80000001, a negative int32_t.
int32_t ReadLE32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void WriteLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

int32_t PlugInChunk::ReadSize() const {
  // Each accessor needs the whole 56-byte header, not just four bytes: a chunk of capacity 55
  // reads 0 and ignores writes.
  return (data && capacity >= kHeaderSize) ? ReadLE32(data) : 0;
}
void PlugInChunk::WriteSize(int32_t size) {
  if (data && capacity >= kHeaderSize) WriteLE32(data, static_cast<uint32_t>(size));
}
OSType PlugInChunk::ReadID() const {
  // The ID is the four bytes at offset 20, inside the header that was checked.
  return (data && capacity >= kHeaderSize) ? static_cast<OSType>(ReadLE32(data + 20)) : 0;
}
void PlugInChunk::WriteID(OSType id) {
  if (data && capacity >= kHeaderSize) WriteLE32(data + 20, id);
}

void CProcess::AppendHostControl(CPluginControl* control) {
  if (!control) return;
  mControls.emplace_back(control);
  std::lock_guard<std::mutex> lock(mLock);
  // mGestureDepth grows in step with mControls, so index - 1 addresses both.
  mGestureDepth.push_back(0);
}

CPluginControl* CProcess::ControlAt(int index) const {
  // Index 1 maps to element 0; 0, negatives and anything past CountControls give null.
  return IsValidControlIndex(index) ? mControls[static_cast<size_t>(index - 1)].get() : nullptr;
}

void CProcess::WriteControlValue(int index, int32_t hostValue) {
  CPluginControl* control = ControlAt(index);
  if (!control) return;
  control->SetValue(hostValue);
  {
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back(
        {ControlEvent::kWrite, index, hostValue, mGestureDepth[static_cast<size_t>(index - 1)]});
    if (mReturnMode == ValueReturn::kDeferred) {
      // Writing the same control twice in deferred mode queues its index twice.
      mPending.push_back(index);
      return;
    }
  }
  // Runs after the lock scope ends, so the hook can call gesture or write methods without
  // deadlocking on the non-recursive mutex.
  ApplyHostControlChange(index);
}

int32_t CProcess::FetchControlValue(int index, int32_t* value) const {
  const CPluginControl* control = ControlAt(index);
  // A bad index and a null out-pointer both give kLibraryUnsupported and leave *value untouched.
  if (!control || !value) return kLibraryUnsupported;
  *value = control->GetValue();
  return kLibraryNoErr;
}

int32_t CProcess::FetchControlDefault(int index, int32_t* value) const {
  const CPluginControl* control = ControlAt(index);
  if (!control || !value) return kLibraryUnsupported;
  *value = control->GetDefaultValue();
  return kLibraryNoErr;
}

void CProcess::OpenControlGesture(int index) {
  if (!IsValidControlIndex(index)) return;
  std::lock_guard<std::mutex> lock(mLock);
  int& depth = mGestureDepth[static_cast<size_t>(index - 1)];
  // Gestures nest: two opens give depth 2.
  ++depth;
  mEvents.push_back({ControlEvent::kOpenGesture, index, 0, depth});
}

void CProcess::CloseControlGesture(int index) {
  if (!IsValidControlIndex(index)) return;
  std::lock_guard<std::mutex> lock(mLock);
  int& depth = mGestureDepth[static_cast<size_t>(index - 1)];
  // A close without an open stays at 0 but is still logged.
  if (depth > 0) --depth;
  mEvents.push_back({ControlEvent::kCloseGesture, index, 0, depth});
}

int CProcess::GestureDepth(int index) const {
  if (!IsValidControlIndex(index)) return 0;
  std::lock_guard<std::mutex> lock(mLock);
  return mGestureDepth[static_cast<size_t>(index - 1)];
}

void CProcess::SetControlValueFromHost(int index, int32_t hostValue) {
  CPluginControl* control = ControlAt(index);
  if (!control) return;
  // Unlike WriteControlValue, this logs no event and ignores the return mode.
  control->SetValue(hostValue);
  ApplyHostControlChange(index);
}

void CProcess::DeliverPendingValues() {
  for (;;) {
    int index;
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (mPending.empty()) return;
      // One index is popped per lock and applied with the lock released. A hook that writes again
      // in deferred mode appends to mPending, and that index is delivered in this same loop.
      index = mPending.front();
      mPending.pop_front();
    }
    ApplyHostControlChange(index);
  }
}

std::vector<ControlEvent> CProcess::TakeControlEvents() {
  std::lock_guard<std::mutex> lock(mLock);
  std::vector<ControlEvent> out;
  // The swap hands over the whole log and leaves mEvents empty, so each event is returned once.
  out.swap(mEvents);
  return out;
}

bool CEffectProcess::IsMasterBypassed() const {
  const CPluginControl* control = ControlAt(mBypassIndex);
  // Any positive value counts as bypassed. With the default index 0, ControlAt gives null and the
  // answer is false.
  return control && control->GetValue() > 0;
}

int CEffectProcessRTAS::HostBlockSize() const {
  int32_t answer = 0;
  FicGestalt(kGestaltQuantumSelector, &answer);
  // The maximum quantum is asked only after a nonzero gestalt answer; otherwise, or for a quantum
  // of 0 or less, the result is 32.
  if (answer != 0) {
    const int quantum = FicGetMaximumRTASQuantum();
    if (quantum > 0) return quantum;
  }
  return 32;
}

void CEffectProcessRTAS::RenderAudio(float* const* hostInputs, int nInputs, float* sideChain,
                                     float* const* hostOutputs, int nOutputs, int nFrames) {
  // in has one slot more than out, so the side chain still fits after 16 inputs; unused slots stay
  // null.
  float* in[kMaxRenderChannels + 1] = {};
  float* out[kMaxRenderChannels] = {};
  const int nIn = std::clamp(nInputs, 0, kMaxRenderChannels);
  const int nOut = std::clamp(nOutputs, 0, kMaxRenderChannels);
  for (int i = 0; i < nIn; ++i) in[i] = hostInputs[i];
  // The side chain follows the last host input: with 2 inputs it lands at in[2].
  if (IsSideChainConnected()) in[nIn] = sideChain;
  for (int i = 0; i < nOut; ++i) out[i] = hostOutputs[i];
  RenderBlock(in, out, nFrames);
}
