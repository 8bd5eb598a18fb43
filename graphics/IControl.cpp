/*
 * Implements the control base and a plain background panel. The constructor takes its rectangles
 * from the layout and its default from the bound parameter. Values then arrive from the parameter
 * side (ApplyParamValue) or the user (ApplyUserValue), and most value and state changes end in
 * SetDirty, which clamps the value and pushes it only when asked. mRedrawPending keeps a changed
 * control dirty through one more ClearDirty, and prompting goes through the plug-in's IGraphics.
 */
#include "graphics/IControl.h"

#include <cassert>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"

namespace {

// Every part is absolute, so the constructor rebuilds r exactly: {10, 20, 50, 40} gives x 10, w
// 40, and back R 50.
IRECTResize AbsoluteLayout(const IRECT& r) {
  IRECTResize l;
  l.x = {r.L, kAnchorAbsolute};
  l.y = {r.T, kAnchorAbsolute};
  l.w = {r.W(), kAnchorAbsolute};
  l.h = {r.H(), kAnchorAbsolute};
  return l;
}

}  // namespace

IControl::IControl(IPlugBase* plug, const IRECTResize& layout, int paramIdx, IChannelBlend blend)
    : IResize(layout),
      mPlug(plug),
      mRECT(layout.x.value, layout.y.value, layout.x.value + layout.w.value, layout.y.value + layout.h.value),
      mTargetRECT(mRECT),
      mParamIdx(paramIdx),
      mBlend(blend),
      mBlendWeight(blend.weight) {
  // Without a parameter, mDefaultValue stays negative, which HasDefault reads as having no
  // default.
  if (const IParam* param = GetParam()) mDefaultValue.store(param->ValueToNormalized(param->GetDefault()));
}

IControl::~IControl() = default;

IParam* IControl::GetParam() const { return (mPlug && mParamIdx >= 0) ? mPlug->GetParam(mParamIdx) : nullptr; }

void IControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (mod && mod->R) PromptForValue();
}

void IControl::OnMouseDoubleClick(int x, int y, IMouseMod* mod) {
  if (!HasDefault()) return;
  // SetDirty(true) clamps the restored default and sends it to the plug-in.
  mValue.store(mDefaultValue.load());
  SetDirty(true);
}

void IControl::ApplyParamValue(double normalized) {
  // The first value becomes both value and default without marking the control dirty.
  if (!HasDefault()) {
    mValue.store(normalized);
    mDefaultValue.store(normalized);
    return;
  }
  // An equal value is ignored, so repeated host pushes cause no redraw.
  if (normalized == mValue.load()) return;
  mValue.store(normalized);
  SetDirty(false);
  mRedrawPending.store(true);
}

void IControl::ApplyUserValue(double normalized) {
  if (normalized == mValue.load()) return;
  mValue.store(normalized);
  SetDirty(true);
  mRedrawPending.store(true);
}

void IControl::Hide(bool hide) {
  mHidden.store(hide);
  mRedrawPending.store(true);
  SetDirty(false);
}

void IControl::SetNoDraw(bool noDraw) {
  mNoDraw.store(noDraw);
  mRedrawPending.store(true);
  SetDirty(false);
}

void IControl::SetGrayed(bool grayed) {
  mGrayed.store(grayed);
  // Graying and dimming share one weight, so clearing either sets it back to 1 even while the
  // other applies.
  mBlendWeight.store(grayed ? kGrayedBlendWeight : 1.0f);
  SetDirty(false);
}

void IControl::SetDimmed(bool dimmed) {
  mBlendWeight.store(dimmed ? kGrayedBlendWeight : 1.0f);
  SetDirty(false);
}

void IControl::SetDirty(bool pushToPlugin) {
  const double v = mValue.load();
  // Written so that NaN also lands on 0: nothing non-finite may reach a parameter.
  mValue.store(v >= 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0);
  mDirty.store(true);
  if (pushToPlugin && mPlug && mParamIdx >= 0) mPlug->SetParameterFromGUI(mParamIdx, mValue.load());
}

void IControl::ClearDirty() {
  mDirty.store(mRedrawPending.load());
  mRedrawPending.store(false);
}

void IControl::SetAuxValue(int auxIndex, double normalized) {
  assert(auxIndex >= 0 && auxIndex < NAuxParams());
  // The assert only fires in debug builds; in release builds a bad index is simply ignored.
  if (auxIndex < 0 || auxIndex >= NAuxParams()) return;
  AuxParam& aux = mAuxParams[static_cast<std::size_t>(auxIndex)];
  if (aux.value == normalized) return;
  aux.value = normalized;
  SetDirty(false);
  mRedrawPending.store(true);
}

IRECT IControl::PromptBoxAround(const IRECT& r) {
  // The centre is computed in float and truncated. r {0, 0, 101, 31} gives cx 50 and cy 15, so the
  // box is {30, 7, 70, 23}.
  const int cx = static_cast<int>(static_cast<float>(r.L + r.R) * 0.5f);
  const int cy = static_cast<int>(static_cast<float>(r.T + r.B) * 0.5f);
  return IRECT(cx - 20, cy - 8, cx + 20, cy + 8);
}

void IControl::PromptForValue() {
  const IParam* param = GetParam();
  if (!param || mDisablePrompt) return;
  // A parameter with value texts is prompted over the whole draw rectangle; any other gets the
  // small centred box.
  IRECT area = param->CountValueTexts() > 0 ? mRECT : PromptBoxAround(mRECT);
  PromptForValueAt(&area);
}

void IControl::PromptForValueAt(IRECT* area) {
  IParam* param = GetParam();
  if (!param || mDisablePrompt) return;
  // mPlug is non-null here because GetParam found a parameter. The prompt appears only if the GUI
  // is an IGraphics, yet the redraw is marked either way.
  if (IGraphics* graphics = dynamic_cast<IGraphics*>(mPlug->GetGUI())) {
    graphics->PromptForParamValue(this, param, area);
  }
  mRedrawPending.store(true);
}

int IControl::FindAuxParam(int paramIdx) const {
  for (std::size_t i = 0; i < mAuxParams.size(); ++i) {
    if (mAuxParams[i].paramIdx == paramIdx) return static_cast<int>(i);
  }
  return -1;
}

const IControl::AuxParam* IControl::GetAuxParam(int auxIndex) const {
  if (auxIndex < 0 || auxIndex >= NAuxParams()) return nullptr;
  return &mAuxParams[static_cast<std::size_t>(auxIndex)];
}

void IControl::SetTooltip(const char* tooltip) {
  mTooltip = tooltip ? tooltip : "";
  if (mTooltip.size() > static_cast<std::size_t>(kMaxTooltipLength)) mTooltip.resize(kMaxTooltipLength);
}

IPanelControl::IPanelControl(IPlugBase* plug, const IRECT& rect, const IColor& color, IChannelBlend blend)
    : IControl(plug, AbsoluteLayout(rect), -1, blend), mColor(color) {
  // The panel keeps its absolute rectangle when the editor rescales.
  SetRescalingEnabled(false);
}

bool IPanelControl::Draw(IGraphics* graphics) {
  // Only the area being redrawn: the panel lies under every control, and the controls outside
  // the area are not drawn again. At 300 % a whole-editor fill is about 3.9 Mpx per frame.
  IRECT area = mRECT.Clip(graphics->GetDrawRect());
  if (!area.IsEmpty()) graphics->FillRect(&mColor, &area, &mBlend);
  return true;
}
