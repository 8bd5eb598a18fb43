// IGraphics's event dispatch: hit testing, mouse capture, the host's edit gestures around a
// parameter drag, mouse-over, keys, file drops and the host's automation click.
#include "framework/IPlugBase.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"

namespace {

// Packs the six modifier flags into one bit each (L=1, R=2, S=4, C=8, A=16, W=32) so they fit in
// one atomic value; GetLastMouseMod reads the same bits back, so the two must change together. A
// shift-left-click stores 1|4 = 5.
unsigned PackMouseMod(const IMouseMod& m) {
  return (m.L ? 1u : 0u) | (m.R ? 2u : 0u) | (m.S ? 4u : 0u) | (m.C ? 8u : 0u) | (m.A ? 16u : 0u) |
         (m.W ? 32u : 0u);
}

}  // namespace

IMouseMod IGraphics::GetLastMouseMod() const {
  const unsigned b = mLastMouseMod.load();
  return IMouseMod((b & 1u) != 0, (b & 2u) != 0, (b & 4u) != 0, (b & 8u) != 0, (b & 16u) != 0, (b & 32u) != 0);
}

// A null mod stores 0, which reads back as no buttons and no keys.
void IGraphics::NoteMouseEvent(const IMouseMod* mod) { mLastMouseMod.store(mod ? PackMouseMod(*mod) : 0u); }

// Indices held here would point past the list once controls go, so DeleteControls calls this
// first.
void IGraphics::ReleaseMouseState() {
  ClearMouseCapture();
  mMouseOver = -1;
}

void IGraphics::ClearMouseCapture() {
  mMouseCapture = -1;
  mMouseX = -1;
  mMouseY = -1;
}

int IGraphics::GetMouseControlIdx(int x, int y) const {
  // Walks from last to first, so the control added latest (drawn on top) wins the hit; hidden and
  // grayed controls are passed over, letting the point fall to those below. Returns -1 when none
  // is hit.
  for (int i = NControls() - 1; i >= 0; --i) {
    IControl* c = GetControl(i);
    if (c->IsHidden() || c->IsGrayed()) continue;
    if (c->IsHit(x, y)) return i;
  }
  return -1;
}

int IGraphics::CapturedOrHit(int x, int y) const {
  // While a capture is held, events go to the captured control even after the pointer leaves it.
  return mMouseCapture >= 0 ? mMouseCapture : GetMouseControlIdx(x, y);
}

void IGraphics::OnMouseDown(int x, int y, IMouseMod* mod) {
  mMouseDown.store(true);
  NoteMouseEvent(mod);
  ClearMouseCapture();
  const int idx = GetMouseControlIdx(x, y);
  IControl* c = GetControl(idx);
  if (!c) return;
  mMouseCapture = idx;
  mMouseX = x;
  mMouseY = y;
  // Opens the host's edit gesture for the control's parameter; OnMouseUp closes it.
  if (c->ParamIdx() >= 0 && mPlug) mPlug->BeginHostParamEdit(c->ParamIdx());
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(int x, int y, IMouseMod* mod) {
  mMouseDown.store(false);
  NoteMouseEvent(mod);
  // Looked up before the capture is cleared, so a release outside the control still reaches the
  // one that was pressed.
  IControl* c = GetControl(CapturedOrHit(x, y));
  ClearMouseCapture();
  if (!c) return;
  c->OnMouseUp(x, y, mod);
  // The gesture ends after the control's own handler, so a value it sets on release falls inside
  // the gesture.
  if (c->ParamIdx() >= 0 && mPlug) mPlug->EndHostParamEdit(c->ParamIdx());
}

void IGraphics::OnMouseDrag(int x, int y, IMouseMod* mod) {
  mMouseDown.store(true);
  NoteMouseEvent(mod);
  IControl* c = GetControl(mMouseCapture);
  if (!c) return;
  // An event with no movement is dropped, so controls never get a zero delta. From (10,20) to
  // (13,18) gives dX=3, dY=-2, and deltas count from the last event, not the press.
  if (x == mMouseX && y == mMouseY) return;
  const int dX = x - mMouseX, dY = y - mMouseY;
  mMouseX = x;
  mMouseY = y;
  c->OnMouseDrag(x, y, dX, dY, mod);
}

bool IGraphics::OnMouseDoubleClick(int x, int y, IMouseMod* mod) {
  NoteMouseEvent(mod);
  ClearMouseCapture();
  if (IControl* c = GetControl(GetMouseControlIdx(x, y))) c->OnMouseDoubleClick(x, y, mod);
  return false;
}

void IGraphics::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  // Marks the caller's mod as a wheel event, stored as bit 32.
  if (mod) mod->W = true;
  NoteMouseEvent(mod);
  if (IControl* c = GetControl(CapturedOrHit(x, y))) c->OnMouseWheel(x, y, mod, delta);
}

bool IGraphics::OnMouseOver(int x, int y, IMouseMod* mod) {
  NoteMouseEvent(mod);
  // Off until EnableTooltips turns it on.
  if (!mHandleMouseOver.load()) return false;
  const int idx = CapturedOrHit(x, y);
  IControl* c = GetControl(idx);
  if (!c) return true;
  mMouseX = x;
  mMouseY = y;
  c->OnMouseOver(x, y, mod);
  // The previous control gets OnMouseOut only after the new one gets OnMouseOver.
  if (mMouseOver >= 0 && mMouseOver != idx) {
    if (IControl* previous = GetControl(mMouseOver)) previous->OnMouseOut();
  }
  mMouseOver = idx;
  return true;
}

void IGraphics::OnMouseOut() {
  const int idx = mMouseOver;
  mMouseOver = -1;
  if (IControl* c = GetControl(idx)) c->OnMouseOut();
}

bool IGraphics::OnKeyDown(int x, int y, int keyCode) {
  const int idx = CapturedOrHit(x, y);
  if (idx > 0) return GetControl(idx)->OnKeyDown(x, y, keyCode);
  return false;
}

void IGraphics::OnFileDrop(const char* path, int x, int y) {
  if (!mHandleFileDrop.load()) return;
  const int idx = CapturedOrHit(x, y);
  if (idx > 0) GetControl(idx)->OnFileDrop(path);
}

int IGraphics::GetAutomationParamAt(int x, int y) {
  const int idx = CapturedOrHit(x, y);
  // Kept for TakeLastClickedParam, which hands it out once and resets it to -1.
  mLastClickedParam = idx > 0 ? GetControl(idx)->ParamIdx() : -1;
  return mLastClickedParam;
}

int IGraphics::TakeLastClickedParam() {
  const int idx = mLastClickedParam;
  mLastClickedParam = -1;
  return idx;
}

void IGraphics::EnableTooltips(bool enable) {
  mEnableTooltips.store(enable);
  // Tooltips need mouse-over events; disabling them leaves mouse-over as it was.
  if (enable) mHandleMouseOver.store(true);
}
