#include "graphics/controls/IBitmapControls.h"

#include <algorithm>
#include <cmath>

#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

IBitmap HandleOrEmpty(const IBitmap* bitmap) {
  return bitmap ? *bitmap : IBitmap();
}

// One frame of the strip at (x, y), every coordinate scaled with the GUI.
IRECTResize OneFrameAt(int x, int y, const IBitmap* bitmap) {
  const FrameSize frame = FrameSizeOf(HandleOrEmpty(bitmap));
  return IRECTResize::Scaled(x, y, frame.w, frame.h);
}

}  // namespace

IBitmapControlExt::IBitmapControlExt(IPlugBase* plug, int x, int y, IBitmap* bitmap, BlendKind blend)
    : IBitmapControlExt(plug, x, y, -1, bitmap, blend) {}

IBitmapControlExt::IBitmapControlExt(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap,
                                     BlendKind blend)
    : IControl(plug, OneFrameAt(x, y, bitmap), paramIdx, IChannelBlend(blend, 1.0f)),
      mBitmap(HandleOrEmpty(bitmap)),
      mLoadedBitmap(mBitmap) {}

void IBitmapControlExt::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  mBitmap = ScaledCopyOf(mPlug, &mLoadedBitmap, scaleX, scaleY);
}

bool IBitmapControlExt::Draw(IGraphics* graphics) {
  return graphics->DrawBitmapFrame(&mBitmap, &mRECT, FrameForValue(mBitmap.frameCount, GetValue()), &mBlend);
}

bool IBitmapControlExt::PaintsOpaquely(const IRECT& area) const {
  if (!mBitmap.pixels || !mBitmap.pixels->AllOpaque() || mBitmap.frameCount > 1) return false;
  if (mBlend.weight != 1.0f || (mBlend.kind != kBlendCopyAlpha && mBlend.kind != kBlendCopy)) return false;
  // What DrawBitmap covers: the rectangle, as far as the image reaches.
  const IRECT covered(mRECT.L, mRECT.T, std::min(mRECT.R, mRECT.L + mBitmap.width),
                      std::min(mRECT.B, mRECT.T + mBitmap.height));
  return !area.IsEmpty() && covered.L <= area.L && covered.T <= area.T && area.R <= covered.R && area.B <= covered.B;
}

// ---- ISwitchControl_Ext ----

ISwitchControl_Ext::ISwitchControl_Ext(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap)
    : IBitmapControlExt(plug, x, y, paramIdx, bitmap) {}

void ISwitchControl_Ext::OnMouseDown(int x, int y, IMouseMod* mod) {
  Step();
}

void ISwitchControl_Ext::OnMouseDoubleClick(int x, int y, IMouseMod* mod) {
  Step();
}

void ISwitchControl_Ext::Step() {
  const int n = mBitmap.frameCount;
  const double step = n >= 2 ? 1.0 / (n - 1) : 1.0;
  double v = GetValue() + step;
  // Past the last position (1.0 plus some rounding) the switch wraps to the first. The margin is
  // 0.001, but never more than half a step: with a thousand frames or more a fixed 0.001 would
  // never be passed and the switch would stick at the end.
  const double margin = std::fmin(0.001, step * 0.5);
  if (!(v <= 1.0 + margin)) v = 0.0;
  mValue.store(v);
  SetDirty(true);
}

// ---- IBackgroundControl ----

IBackgroundControl::IBackgroundControl(IPlugBase* plug, IBitmap* bitmap)
    : IBitmapControlExt(plug, 0, 0, bitmap) {}

// ---- Buttons ----

IClickControl::IClickControl(IPlugBase* plug, int x, int y, int commandId, IBitmap* bitmap)
    : IBitmapControlExt(plug, x, y, bitmap), mCommandId(commandId) {}

void IClickControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  mValue.store(1.0);
  SendCommand(mPlug, mCommandId);
  SetDirty(false);
}

void IClickControl::OnMouseDoubleClick(int x, int y, IMouseMod* mod) {
  OnMouseDown(x, y, mod);
}

void IClickControl::OnMouseUp(int x, int y, IMouseMod* mod) {
  mValue.store(0.0);
  SetDirty(false);
}

IClickControl1::IClickControl1(IPlugBase* plug, int x, int y, int commandId, IBitmap* bitmap)
    : IBitmapControlExt(plug, x, y, bitmap), mCommandId(commandId) {}

void IClickControl1::OnMouseDown(int x, int y, IMouseMod* mod) {
  SendCommand(mPlug, mCommandId);
  SetDirty(false);
}

void IClickControl1::OnMouseDoubleClick(int x, int y, IMouseMod* mod) {
  OnMouseDown(x, y, mod);
}

void IClickControl1::OnMouseUp(int x, int y, IMouseMod* mod) {
  SetDirty(false);
}

IClickControl3::IClickControl3(IPlugBase* plug, int x, int y, int commandId, IBitmap* bitmap)
    : IBitmapControlExt(plug, x, y, bitmap), mCommandId(commandId) {}

void IClickControl3::OnMouseDown(int x, int y, IMouseMod* mod) {
  SendCommand(mPlug, mCommandId);
  SetDirty(true);  // no parameter: only marks the control for redrawing
}

void IClickControl3::OnMouseUp(int x, int y, IMouseMod* mod) {
  SetDirty(false);
}

// ---- IBitmapControlClick1 ----

IBitmapControlClick1::IBitmapControlClick1(IPlugBase* plug, int x, int y, IBitmap* fill, IBitmap* background,
                                           int commandId, bool fillFromBottom)
    : IBitmapControlExt(plug, x, y, fill),
      mCommandId(commandId),
      mBackground(HandleOrEmpty(background)),
      mLoadedBackground(mBackground),
      mFillFromBottom(fillFromBottom) {}

void IBitmapControlClick1::Rescale(double scaleX, double scaleY) {
  IBitmapControlExt::Rescale(scaleX, scaleY);
  mBackground = ScaledCopyOf(mPlug, &mLoadedBackground, scaleX, scaleY);
}

void IBitmapControlClick1::OnMouseDown(int x, int y, IMouseMod* mod) {
  SendCommand(mPlug, mCommandId);
}

bool IBitmapControlClick1::Draw(IGraphics* graphics) {
  // The value is limited here too: one set by the plug-in through SetControlValueByIndex has not
  // passed SetDirty's clamp, and above 1 the source row from the bottom would lie above the image.
  const double v = ClampUnit(GetValue());
  const int w = mBitmap.width, h = mBitmap.height;
  int srcY = 0;
  if (mFillFromBottom) {
    const int e = static_cast<int>(std::trunc(h * (1.0 - v)));
    mClipRECT = IRECT(mRECT.L, mRECT.T + e, mRECT.L + w, mRECT.T + h);
    srcY = e;
  } else {
    mClipRECT = IRECT(mRECT.L, mRECT.T, mRECT.L + w, mRECT.T + static_cast<int>(std::trunc(h * v)));
  }
  graphics->DrawBitmap(&mBackground, &mRECT, 0, 0, &mBlend);
  return graphics->DrawBitmap(&mBitmap, &mClipRECT, 0, srcY, &mBlend);
}

// ---- IBitmapControlSlider2 ----

IBitmapControlSlider2::IBitmapControlSlider2(IPlugBase* plug, int x, int y, IBitmap* bitmap, int commandId,
                                             const IColor& markerColor)
    : IBitmapControlExt(plug, x, y, bitmap), mCommandId(commandId), mMarkerColor(markerColor) {}

void IBitmapControlSlider2::OnMouseDown(int x, int y, IMouseMod* mod) {
  SendCommand(mPlug, mCommandId);
}

void IBitmapControlSlider2::OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) {
  SendCommand(mPlug, mCommandId);
}

void IBitmapControlSlider2::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  SendCommand(mPlug, mCommandId);
}

bool IBitmapControlSlider2::Draw(IGraphics* graphics) {
  if (!mBitmap.pixels) return true;        // no image, no travel: nothing to mark
  const double v = ClampUnit(GetValue());  // as in the level bar: the plug-in's value is unclamped
  const float y = static_cast<float>(mRECT.T + static_cast<int>(std::trunc(mBitmap.height * v)));
  const float left = static_cast<float>(mRECT.L);
  const float right = static_cast<float>(mRECT.L + mBitmap.width - 1);
  return graphics->DrawLine(&mMarkerColor, left, y, right, y, &mBlend, true);
}
