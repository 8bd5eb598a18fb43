// IGraphics's control list, value routing, frame cycle and rescaling.
#include <utility>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"

namespace {

using EditorLock = std::lock_guard<std::recursive_mutex>;

// The plug-in mutex, for the operations that call into the plug-in while they hold the editor lock:
// taken first, as the lock order asks.
std::unique_lock<std::recursive_mutex> LockPlug(IPlugBase* plug) {
  return plug ? std::unique_lock<std::recursive_mutex>(plug->GetMutex()) : std::unique_lock<std::recursive_mutex>();
}

}  // namespace

int IGraphics::AddControl(std::unique_ptr<IControl> control) {
  if (!control) return -1;
  EditorLock lock(mEditorMutex);
  mControls.push_back(std::move(control));
  return NControls() - 1;
}

void IGraphics::AddBackgroundPanel(IColor* color) {
  const IColor c = color ? *color : ColorBlack;
  EditorLock lock(mEditorMutex);
  mControls.emplace(mControls.begin(), new IPanelControl(mPlug, IRECT(0, 0, mWidth, mHeight), c));
  // Event state addresses controls by index: keep it on the same controls.
  if (mMouseCapture >= 0) ++mMouseCapture;
  if (mMouseOver >= 0) ++mMouseOver;
}

IControl* IGraphics::GetControl(int idx) const {
  if (idx < 0 || idx >= NControls()) return nullptr;
  return mControls[static_cast<std::size_t>(idx)].get();
}

void IGraphics::DeleteControls() {
  EditorLock lock(mEditorMutex);
  ReleaseMouseState();
  while (!mControls.empty()) mControls.pop_back();  // last to first
}

void IGraphics::RemoveAllControls() {
  {
    EditorLock lock(mEditorMutex);
    DeleteControls();
    CreateDrawBitmaps();
  }
  if (mPlug) mPlug->HandleEditorReset();
}

bool IGraphics::Resize(int w, int h, bool keepControls) {
  if (DeferResizeDuringTick(w, h, keepControls)) return true;
  {
    EditorLock lock(mEditorMutex);
    mWidth = w;
    mHeight = h;
    if (!keepControls) DeleteControls();
    CreateDrawBitmaps();
  }
  return mPlug ? mPlug->RequestEditorResize(w, h, keepControls ? 1 : 0) : false;
}

double IGraphics::ToNormalized(int paramIdx, double value, bool normalized) const {
  if (normalized || !mPlug) return value;
  const IParam* param = mPlug->GetParam(paramIdx);
  return param ? param->ValueToNormalized(value) : value;
}

void IGraphics::ApplyParamValueToControls(int paramIdx, double value, bool normalized) {
  const double v = ToNormalized(paramIdx, value, normalized);
  EditorLock lock(mEditorMutex);
  for (const auto& c : mControls) {
    if (c->ParamIdx() == paramIdx) c->ApplyParamValue(v);
    const int aux = c->FindAuxParam(paramIdx);
    if (aux >= 0) c->SetAuxValue(aux, v);
  }
}

void IGraphics::ApplyUserValueToControls(int paramIdx, double value, bool normalized) {
  const double v = ToNormalized(paramIdx, value, normalized);
  // The controls send the value to the plug-in: its mutex first, then the editor lock.
  const auto plugLock = LockPlug(mPlug);
  EditorLock lock(mEditorMutex);
  // By index: the plug-in's handling, which runs inside ApplyUserValue, may call back in here.
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = GetControl(i);
    if (c->ParamIdx() == paramIdx) c->ApplyUserValue(v);
  }
}

void IGraphics::SetControlValueByIndex(int controlIdx, double normalized) {
  EditorLock lock(mEditorMutex);
  if (IControl* c = GetControl(controlIdx)) c->ApplyParamValue(normalized);
}

void IGraphics::MarkAllControlsDirty(bool push) {
  // A push sends every value to the plug-in: its mutex first.
  std::unique_lock<std::recursive_mutex> plugLock;
  if (push) plugLock = LockPlug(mPlug);
  EditorLock lock(mEditorMutex);
  for (int i = 0; i < NControls(); ++i) GetControl(i)->SetDirty(push);
}

void IGraphics::SetParamControlsGrayed(int paramIdx, bool grayed) {
  EditorLock lock(mEditorMutex);
  for (const auto& c : mControls) {
    if (c->ParamIdx() == paramIdx) c->SetGrayed(grayed);
  }
}

bool IGraphics::CanEverBeDrawn(const IControl& c) const {
  return IRECT(0, 0, mWidth, mHeight).Intersects(c.GetRECT());
}

bool IGraphics::IsDirty(IRECT* area) {
  EditorLock lock(mEditorMutex);
  bool dirty = false;
  for (const auto& c : mControls) {
    if (c->IsHidden() || c->IsNoDraw() || !c->IsDirty()) continue;
    // A control with an empty rectangle, or one wholly outside the editor, is never drawn and so
    // never cleared: counting it would keep the editor dirty on every tick.
    if (!CanEverBeDrawn(*c)) continue;
    if (area) *area = area->Union(c->GetRECT());
    dirty = true;
  }
  if (dirty) {
    mIdleTicks = 0;
    return true;
  }
  const int cleanTicks = mIdleTicks++;
  if (cleanTicks >= kIdleAfterCleanTicks) {
    for (int i = 0; i < NControls(); ++i) GetControl(i)->OnIdle();
    mIdleTicks = 0;
  }
  return false;
}

bool IGraphics::Draw(IRECT* area) {
  EditorLock lock(mEditorMutex);
  if (mControls.empty()) return true;
  const IRECT a = area ? *area : IRECT();
  mDrawRECT = a;
  // The last control that paints the whole area (within the editor) opaquely hides every control
  // drawn before it there: those are only marked drawn.
  const IRECT visible = a.Clip(IRECT(0, 0, mWidth, mHeight));
  int firstShown = 0;
  for (int i = NControls() - 1; i > 0 && !visible.IsEmpty(); --i) {
    IControl* c = GetControl(i);
    if (c->IsNoDraw() || c->IsHidden() || !a.Intersects(c->GetRECT())) continue;
    c->GetBlend();
    if (c->PaintsOpaquely(visible)) {
      firstShown = i;
      break;
    }
  }
  const IRECT editor(0, 0, mWidth, mHeight);
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = GetControl(i);
    if (c->IsNoDraw() || c->IsHidden()) continue;
    if (a.Intersects(c->GetRECT())) {
      c->GetBlend();  // takes a weight another thread set
      if (i >= firstShown) c->Draw(this);
      // Only the area goes to the screen. A changed control that reaches beyond it (an exposure
      // or a neighbour's small redraw meeting a large display) stays due, so that the next tick
      // puts all of it on the screen instead of leaving the old picture around the area.
      const IRECT shown = c->GetRECT().Clip(editor);
      const bool wholly = shown.L >= visible.L && shown.T >= visible.T && shown.R <= visible.R &&
                          shown.B <= visible.B && !visible.IsEmpty();
      if (wholly) c->ClearDirty();
    }
  }
  IRECT blit = a;
  return BlitToScreen(&blit);
}

void IGraphics::RescaleControls(int refWidth, int refHeight, double scaleX, double scaleY) {
  EditorLock lock(mEditorMutex);
  if (mRescaling) return;
  mRescaling = true;
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = GetControl(i);
    if (!c->IsRescalingEnabled()) continue;
    c->SetReference(refWidth, refHeight, scaleX, scaleY);
    c->Rescale(scaleX, scaleY);
    c->SetRECTs(c->GetLayout().ComputeRect(*c));
    c->SetDirty(false);
  }
  mRescaling = false;
}
