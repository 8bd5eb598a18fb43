#include "host_rtas/IPlugProcess.h"

#include <cmath>
#include <cstring>

#include "graphics/IGraphics.h"
#include "graphics/mac/IGraphicsMac.h"
#include "host_rtas/IPlugCustomUI.h"
#include "host_rtas/IPlugRTAS.h"
#include "platform/rtas_sdk/HostFunctions.h"
#include "platform/rtas_sdk/Views.h"

namespace {

constexpr const char* kBypassName = "Master Bypass\nMastrByp\nMByp\nByp";
constexpr OSType kBypassID = FourCC("bypa");
constexpr OSType kFirstParamControlID = 0x206C6420;  // " ld "
constexpr const char* kChildViewDescription = "!IPlugDigiView[('NoID')]";

int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(std::trunc(v));
}

}  // namespace

IPlugProcess::IPlugProcess(OSType plugInId) : mPlugInID(plugInId) {
  mPlug = CreatePluginInstance();
}

IPlugProcess::~IPlugProcess() {
  // The child view belongs to the host's view tree and may outlive this process: it must not keep
  // pointing at the adapter deleted here, nor at this process.
  DetachChildView();
  if (mCustomUI) mCustomUI->CloseEditor();
  mCustomUI.reset();
  FicUnRegisterDirectMIDIClient(mMidiClient);
  delete mPlug;
  mPlug = nullptr;
}

// ---- Controls ----

void IPlugProcess::StoreControlValue(int control, int32_t hostValue) {
  if (CPluginControl* c = ControlAt(control)) {
    c->SetValue(hostValue);
    WriteControlValue(control, hostValue);
  }
}

int32_t IPlugProcess::ReadControlValue(int control, int32_t* value) {
  return FetchControlValue(control, value);
}

int32_t IPlugProcess::ReadControlDefault(int control, int32_t* value) {
  return FetchControlDefault(control, value);
}

void IPlugProcess::SetEditorUI(IPlugCustomUI* adapter) {
  if (adapter == mCustomUI.get()) return;
  if (mChildView) mChildView->AttachEditorUI(adapter);
  mCustomUI.reset(adapter);
}

void IPlugProcess::BeginControlEdit(int control) {
  OpenControlGesture(control);
}
void IPlugProcess::EndControlEdit(int control) {
  CloseControlGesture(control);
}

void IPlugProcess::IdleProcessAndGroup() {
  Idle();
}

void* IPlugProcess::UseOwnResources() {
  return CProcessGroupUseResourceFile();
}
void IPlugProcess::RestoreResources(void* previous) {
  CProcessGroupRestoreResourceFile(previous);
}

bool IPlugProcess::HostValueOfParam(int paramIdx, int32_t* hostValue) {
  IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  CPluginControl* control = ControlAt(paramIdx + 2);
  if (!param || !control || paramIdx < 0) return false;
  switch (param->GetKind()) {
    case kTypeDouble:
      if (auto* c = dynamic_cast<CPluginControl_Continuous*>(control)) {
        *hostValue = c->DoubleToHostValue(param->Value());
        return true;
      }
      return false;
    case kTypeBool:
    case kTypeInt:
    case kTypeEnum:
      if (auto* c = dynamic_cast<CPluginControl_Discrete*>(control)) {
        *hostValue = c->IntToHostValue(TruncToInt(param->Value()));
        return true;
      }
      return false;
    default:
      return false;
  }
}

void IPlugProcess::BuildHostControls() {
  if (!mPlug) return;
  AppendHostControl(new CPluginControl_OnOff(kBypassID, kBypassName, false, true));
  SetBypassControlIndex(1);
  for (int i = 0; i < mPlug->NParams(); ++i) {
    const IParam* param = mPlug->GetParam(i);
    const OSType id = kFirstParamControlID + static_cast<OSType>(i);
    const char* name = param->GetName();
    const bool automatable = param->IsAutomatable();
    switch (param->GetKind()) {
      case kTypeInt:
        AppendHostControl(new CPluginControl_Discrete(id, name, TruncToInt(param->GetMin()),
                                                      TruncToInt(param->GetMax()), TruncToInt(param->Value()),
                                                      automatable));
        break;
      case kTypeDouble:
        AppendHostControl(new CPluginControl_Linear(id, name, param->GetMin(), param->GetMax(),
                                                    param->GetStep(), param->Value(), automatable,
                                                    &kDefaultDisplayFormat, &kDefaultDisplayTaper));
        break;
      case kTypeBool:
      case kTypeEnum: {
        std::vector<std::string> texts;
        for (int k = 0; k < param->CountValueTexts(); ++k)
          texts.emplace_back(param->GetValueTextAt(k, nullptr));
        AppendHostControl(
            new CPluginControl_List(id, name, texts, TruncToInt(param->GetDefault()), automatable));
        break;
      }
      default:
        // Every later control must stay at parameter + 2: a parameter without a kind keeps its
        // place with a control the host cannot automate.
        AppendHostControl(new CPluginControl_Discrete(id, name, 0, 0, 0, false));
        break;
    }
  }
  // Number controls take the values the constructor left as their defaults, so a host's reset returns
  // to the user's start-up preset; lists keep the declared defaults. Every control then holds where
  // its parameter stands now: the constructor may have moved parameters (the start-up preset file)
  // before any control existed to report them, and the host must see, show and automate from the
  // values the plug-in runs with.
  for (int i = 0; i < mPlug->NParams(); ++i) {
    int32_t hostValue = 0;
    if (HostValueOfParam(i, &hostValue)) ControlAt(i + 2)->SetValue(hostValue);
  }
  mPlug->ConnectChannels(CountHostInputs(), CountHostOutputs());
  mPlug->SetSampleRate(static_cast<double>(GetSampleRate()));
  mPlug->Reset();
}

void IPlugProcess::ApplyHostControlChange(int control) {
  if (!IsValidControlIndex(control) || control == GetMasterBypassIndex()) return;
  if (mPlug) mPlug->ApplyControlFromHost(control);
}

int32_t IPlugProcess::ControlUnderMouse(Point16, int* control) {
  if (!control) return kLibraryUnsupported;
  IGraphics* editor = GetEditor();
  const int p = editor ? editor->TakeLastClickedParam() : -1;
  *control = (p >= 0) ? p + 2 : 0;
  return kLibraryNoErr;
}

IGraphics* IPlugProcess::GetEditor() {
  return mPlug ? dynamic_cast<IGraphics*>(mPlug->GetGUI()) : nullptr;
}

int IPlugProcess::GetHostVersionNumber() {
  const int v = static_cast<int16_t>(FicGetVersion());
  const int hi = (v >> 8) & 0xff;
  const int lo = v & 0xff;
  // The host's word holds the major version in its high byte and the minor in its low byte; the
  // framework reads major, minor and patch from bits 16-23, 8-15 and 0-7.
  return (hi << 16) | (lo << 8);
}

void IPlugProcess::SideChainConnected() {
  SetSideChainState(true);
  if (mPlug) mPlug->SetSideChainConnected(true);
}

void IPlugProcess::SideChainDisconnected() {
  SetSideChainState(false);
  if (mPlug) mPlug->SetSideChainConnected(false);
}

// ---- State chunks ----

int32_t IPlugProcess::CountStateChunks(int* count) {
  if (count) *count = 1;
  return kLibraryNoErr;
}

int32_t IPlugProcess::StateChunkIdAt(int index, OSType* id) {
  if (index != 1) return kChunkIdMismatch;
  if (id) *id = mPlugInID;
  return kLibraryNoErr;
}

int32_t IPlugProcess::MeasureStateChunk(OSType id, int* size) {
  if (id != mPlugInID || !mPlug) return kChunkIdMismatch;
  IChunkBuffer state;
  if (!mPlug->SerializeState(&state)) return kChunkIdMismatch;
  if (size) *size = state.Size() + PlugInChunk::kHeaderSize;
  return kLibraryNoErr;
}

int32_t IPlugProcess::SaveStateChunk(OSType id, PlugInChunk* chunk) {
  if (id != mPlugInID || !mPlug || !chunk || !chunk->data) return kChunkIdMismatch;
  IChunkBuffer state;
  if (!mPlug->SerializeState(&state)) return kChunkIdMismatch;
  // The host sized the chunk by an earlier measure; a state that grew since then does not fit,
  // and a cut state would be corrupt, so nothing is written.
  const long long total = static_cast<long long>(state.Size()) + PlugInChunk::kHeaderSize;
  if (total > chunk->capacity) return kChunkIdMismatch;
  chunk->WriteSize(static_cast<int32_t>(total));
  if (state.Size() > 0) std::memcpy(chunk->data + PlugInChunk::kHeaderSize, state.GetBytes(), state.Size());
  return kLibraryNoErr;
}

int32_t IPlugProcess::LoadStateChunk(OSType id, PlugInChunk* chunk) {
  if (id != mPlugInID || !mPlug || !chunk || !chunk->data) return kChunkIdMismatch;
  // The size field comes from the host's data: it must cover the header and stay inside the bytes
  // the host handed over.
  const int32_t size = chunk->ReadSize();
  if (chunk->capacity < PlugInChunk::kHeaderSize || size < PlugInChunk::kHeaderSize || size > chunk->capacity)
    return kChunkIdMismatch;
  const int length = size - PlugInChunk::kHeaderSize;
  IChunkBuffer state;
  state.PutBytes(chunk->data + PlugInChunk::kHeaderSize, length);
  const int end = mPlug->UnserializeState(&state, 0);
  // A position is a state read up to where it stopped (a later version may have written more);
  // -1 (cut short) and 0 (unreadable) are refusals the host must hear of. An empty payload reads
  // as nothing to apply: it is what a plug-in with an empty state saves.
  const bool readable = end > 0 || (end == 0 && length == 0);
  // The host controls follow the parameters either way.
  for (int i = 0; i < mPlug->NParams(); ++i) {
    int32_t hostValue = 0;
    if (HostValueOfParam(i, &hostValue)) StoreControlValue(i + 2, hostValue);
  }
  AddToChangeCounter(1);
  return readable ? kLibraryNoErr : kChunkIdMismatch;
}

int32_t IPlugProcess::CompareStateChunk(PlugInChunk* chunk, bool* equal) {
  if (!chunk || !chunk->data || chunk->ReadID() != mPlugInID || !mPlug) return kChunkIdMismatch;
  const int32_t size = chunk->ReadSize();
  const int length =
      (size >= PlugInChunk::kHeaderSize && size <= chunk->capacity) ? size - PlugInChunk::kHeaderSize : 0;
  const bool same = mPlug->MatchesCurrentState(chunk->data + PlugInChunk::kHeaderSize, length, 0);
  if (equal) *equal = same;
  return kLibraryNoErr;
}

void IPlugProcess::BumpStateChangeCount() {
  AddToChangeCounter(1);
}

// ---- Editor hosting ----

void IPlugProcess::MakeEditorUIIfMissing() {
  if (mCustomUI) return;
  mCustomUI = std::make_unique<IPlugCustomUI>(this);
  mCustomUI->GetEditorRect(&mEditorRect.left, &mEditorRect.top, &mEditorRect.right, &mEditorRect.bottom);
}

void IPlugProcess::DetachChildView() {
  if (mChildView) {
    mChildView->AttachEditorUI(nullptr);
    mChildView->SetOwner(nullptr);
  }
  mChildView = nullptr;
}

void IPlugProcess::GetEditorBounds(Rect16* bounds) {
  if (!mPlug) return;
  if (!mCustomUI) mCustomUI = std::make_unique<IPlugCustomUI>(this);
  mCustomUI->GetEditorRect(&mEditorRect.left, &mEditorRect.top, &mEditorRect.right, &mEditorRect.bottom);
  if (bounds) *bounds = Rect16{0, 0, mEditorRect.bottom, mEditorRect.right};
}

CPlugInView* IPlugProcess::CreateEditorView() {
  if (!mPlug) return nullptr;
  CNoResourceView* top = nullptr;
  try {
    MakeEditorUIIfMissing();
    const int width = mEditorRect.right;
    const int height = mEditorRect.bottom;
    top = new CNoResourceView();
    top->SetViewSize(width, height);
    DetachChildView();  // a tree the host still keeps no longer reaches this process
    mChildView =
        dynamic_cast<IPlugDigiView*>(top->AddChildView(kChildViewDescription, 0, 0, width, height, 0));
    if (mChildView) {
      mChildView->SetOwner(this);
      mChildView->AttachEditorUI(mCustomUI.get());
    }
    return top;
  } catch (...) {
    // The child goes with the top view: no pointer to it may stay behind.
    DetachChildView();
    mCustomUI.reset();
    delete top;
    return nullptr;
  }
}

void IPlugProcess::SetHostWindowPort(HostGraphicsPort* port) {
  // A second port without a null in between would open the editor twice: close first.
  if (port && mPort && mCustomUI) mCustomUI->CloseEditor();
  mPort = port;
  AttachViewPort(port);
  if (port) {
    if (mCustomUI) mCustomUI->OpenInWindow(GetWindowFromPort(port), mOffsetX, mOffsetY);
  } else {
    if (mCustomUI) mCustomUI->CloseEditor();
    if (mChildView) mChildView->SetViewFlag(0);
  }
}

void IPlugProcess::RunIdle() {
  ServiceIdle();
  if (mPlug) mPlug->HandleHostIdle();
  // On Linux the editor's view has no run loop of its own: its events, timer and repaints run on
  // the host's idle pass. A view whose window is gone from under it (the X connection lost, the
  // window destroyed) closes the editor: the plug-in goes on without it, as does the host.
  if (auto* mac = dynamic_cast<IGraphicsMac*>(GetEditor())) {
    if (mCustomUI && mCustomUI->GetWindow() && !mac->PumpViewEvents(0) && mac->ViewLost()) mCustomUI->CloseEditor();
  }
}

void IPlugProcess::RebuildEditorAtSize(int, int, int mode) {
  if (mCustomUI) mCustomUI->CloseEditor();
  if (mPlug) mPlug->BuildEditor(mode);
  EditorRebuildToken token;
  token.processId = GetHostProcessId();
  EditorRebuildToken::Bytes bytes = token.ToBytes();
  FicSDSDispatchToken(bytes.data());
}

// ---- IPlugProcessRTAS ----

IPlugProcessRTAS::IPlugProcessRTAS(OSType plugInId) : IPlugProcess(plugInId) {
  if (mPlug) mPlug->AttachProcess(this);
}

int32_t IPlugProcessRTAS::CanAutomateControl(int control, int16_t* yes) {
  if (!yes) return kLibraryUnsupported;
  if (control == GetMasterBypassIndex() && IsValidControlIndex(control)) {
    *yes = 1;
    return kLibraryNoErr;
  }
  const IParam* param = mPlug ? mPlug->GetParam(control - 2) : nullptr;
  if (!param || !IsValidControlIndex(control)) {
    *yes = 0;
    return kLibraryUnsupported;
  }
  *yes = param->IsAutomatable() ? 1 : 0;
  return kLibraryNoErr;
}

int32_t IPlugProcessRTAS::GetLatencySamples(int* samples) {
  if (samples) *samples = mPlug ? mPlug->GetLatency() : 0;
  return kLibraryNoErr;
}

void IPlugProcessRTAS::RenderBlock(float** inputs, float** outputs, int nFrames) {
  if (!mPlug || nFrames <= 0) return;
  // The channel connection shares the scratch buffers with the host thread's side-chain change:
  // both run under the plug-in mutex (the block runners take it again, recursively).
  IMutexLock lock(mPlug->GetMutex());
  mPlug->ConnectChannels(CountHostInputs(), CountHostOutputs());
  if (IsMasterBypassed()) {
    mPlug->ProcessHostBlockBypassed(inputs, outputs, nFrames);
  } else {
    mPlug->ProcessHostBlock(inputs, outputs, nFrames);
  }
}
