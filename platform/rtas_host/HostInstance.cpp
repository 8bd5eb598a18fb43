/*
 * Wraps one effect process made by a type's factory. The constructor configures it and builds its
 * host controls, and the other methods pass audio, controls, state chunks and editor calls on to
 * it. mProcess is owned and deleted here. mRTAS is the render side the process itself returns, so
 * render, latency and automation queries check it first. The editor view and its port live
 * together: OpenEditor closes any earlier view first, and Idle reopens the editor when
 * HostServices holds rebuild requests for this instance's process id.
 */
#include "platform/rtas_host/HostInstance.h"

#include <strings.h>

#include "platform/rtas_host/HostServices.h"

HostInstance::HostInstance(CEffectTypeRTAS* type, const Setup& setup) : mSetup(setup) {
  // With no type, or no process from the factory, both pointers stay null and Valid() is false;
  // the methods that use mProcess without a check need callers to test Valid() first.
  if (!type) return;
  mProcess = type->CreateProcess();
  if (!mProcess) return;
  mRTAS = mProcess->AsRTAS();
  // This process id is the one Idle later matches against the queued rebuild requests.
  mProcess->SetHostProcessId(setup.processId);
  mProcess->SetHostFormat(setup.hostInputs, setup.hostOutputs);
  mProcess->SetSampleRate(setup.sampleRate);
  mProcess->SetValueReturnMode(setup.deferredValueReturn ? CProcess::ValueReturn::kDeferred
                                                         : CProcess::ValueReturn::kImmediate);
  mProcess->BuildHostControls();
}

HostInstance::~HostInstance() {
  CloseEditor();
  delete mProcess;
}

int HostInstance::Latency() const {
  // Zero when there is no render side, or when the call leaves samples untouched.
  int samples = 0;
  if (mRTAS) mRTAS->GetLatencySamples(&samples);
  return samples;
}

void HostInstance::SetSideChain(bool connected) {
  if (connected) {
    mProcess->SideChainConnected();
  } else {
    mProcess->SideChainDisconnected();
  }
}

void HostInstance::SetBypass(bool on) {
  // Bypass goes through the normal control path with host values 1 and 0; a process whose bypass
  // index is not valid ignores the request.
  const int index = mProcess->GetMasterBypassIndex();
  if (mProcess->IsValidControlIndex(index)) SetControl(index, on ? 1 : 0);
}

void HostInstance::Render(float* const* inputs, float* sideChain, float* const* outputs, int nFrames) {
  // The channel counts come from the setup, so the pointer arrays must hold hostInputs and
  // hostOutputs entries.
  if (mRTAS) mRTAS->RenderAudio(inputs, mSetup.hostInputs, sideChain, outputs, mSetup.hostOutputs, nFrames);
}

int HostInstance::LatencyAfterSilence(bool sideChain) {
  // One block of BlockSize() zeros serves as input, side chain and output; with no render side the
  // size is 0 and Render does nothing.
  std::vector<float> silence(static_cast<size_t>(BlockSize()), 0.0f), out(silence.size());
  float* in[1] = {silence.data()};
  float* outs[1] = {out.data()};
  Render(in, sideChain ? silence.data() : nullptr, outs, static_cast<int>(silence.size()));
  return Latency();
}

int HostInstance::FindControl(const std::string& name) const {
  // Control indices start at 1, which lets 0 mean none. A name may hold several newline-separated
  // variants, and only the first is compared, ignoring case: "Gain", then a newline, then "Gn"
  // matches "gain".
  for (int i = 1; i <= mProcess->CountControls(); ++i) {
    const std::string& full = mProcess->ControlAt(i)->GetName();
    const std::string first = full.substr(0, full.find('\n'));
    if (strcasecmp(first.c_str(), name.c_str()) == 0) return i;
  }
  return 0;
}

OSType HostInstance::ChunkID() const {
  OSType id = 0;
  int count = 0;
  // Only the first chunk id is used; any error, or a count below 1, gives 0.
  if (mProcess->CountStateChunks(&count) != 0 || count < 1) return 0;
  if (mProcess->StateChunkIdAt(1, &id) != 0) return 0;
  return id;
}

bool HostInstance::SaveChunk(std::vector<unsigned char>* chunk, int32_t* code, unsigned char headerFill) {
  int32_t result = kNoChunk;
  const OSType id = ChunkID();
  int size = 0;
  // The assignment inside the condition keeps the plug-in's own measure error as the result; with
  // id 0 the result stays kNoChunk.
  if (id != 0 && (result = mProcess->MeasureStateChunk(id, &size)) == 0) {
    if (size < PlugInChunk::kHeaderSize) {
      result = kNoChunk;  // not even room for the header: nothing the host could store
    } else {
      // The buffer is filled with headerFill before the id is written, so host header bytes the
      // plug-in leaves alone carry that value. After a successful save it shrinks to the size the
      // chunk header reports.
      chunk->assign(static_cast<size_t>(size), headerFill);
      PlugInChunk c{chunk->data(), size};
      c.WriteID(id);
      result = mProcess->SaveStateChunk(id, &c);
      if (result == 0) chunk->resize(static_cast<size_t>(c.ReadSize()));
    }
  }
  if (code) *code = result;
  return result == 0;
}

int32_t HostInstance::LoadChunk(std::vector<unsigned char>& chunk) {
  // The id is read from the chunk's own header, not from ChunkID(), and the plug-in's result code
  // is returned unchanged.
  PlugInChunk c{chunk.data(), static_cast<int>(chunk.size())};
  return mProcess->LoadStateChunk(c.ReadID(), &c);
}

bool HostInstance::OpenEditor(HostWindow* window) {
  // Any earlier view is dropped first, so calling this again is how a rebuild reopens the editor.
  CloseEditor();
  mProcess->GetEditorBounds(&mBounds);
  mView.reset(mProcess->CreateEditorView());
  if (!mView) return false;
  mPort.window = window;
  mProcess->SetHostWindowPort(&mPort);
  return true;
}

void HostInstance::CloseEditor() {
  if (!mView) return;
  mProcess->SetHostWindowPort(nullptr);
  mView.reset();
}

HostInstance::AutomationTarget HostInstance::AutomationClick(Point16 where) {
  AutomationTarget target;
  int control = 0;
  // A failed query, or an index with no control, gives control 0.
  if (mProcess->ControlUnderMouse(where, &control) != kLibraryNoErr || !mProcess->ControlAt(control))
    return target;
  target.control = control;
  const std::string& full = mProcess->ControlAt(control)->GetName();
  target.name = full.substr(0, full.find('\n'));
  int16_t yes = 0;
  // Automatable only with a render side, a successful query and a non-zero answer.
  target.automatable = mRTAS && mRTAS->CanAutomateControl(control, &yes) == kLibraryNoErr && yes != 0;
  return target;
}

int HostInstance::Idle() {
  mProcess->Idle();
  // Requests are removed from the queue even while no editor is open, so they are dropped rather
  // than kept for a later open.
  const int requests = HostServices::Get().TakeRebuildRequests(mSetup.processId);
  if (requests == 0 || !mView) return 0;
  // The plug-in asked for its window to be rebuilt at its new size: close, rebuild the view tree,
  // reopen, here on the host's own pass rather than inside the request.
  HostWindow* window = mPort.window;
  // Several queued requests lead to one reopen: mRebuilds counts reopens, not requests.
  OpenEditor(window);
  ++mRebuilds;
  return 1;
}
