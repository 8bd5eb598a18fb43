/*
 * Implements the enumerated-parameter popup control: the constructor fills the menu from the
 * parameter's value texts and sizes the control to one bitmap frame, a click re-checks the current
 * item, runs the modal menu through the editor and stores the chosen index as a normalised value,
 * and the wheel steps that index with clamping. mMenuOpen is true only while ShowPopupMenu runs,
 * and Draw reads it to pick the open frame. Rescale always rebuilds the drawn bitmap from the
 * loaded copy.
 */
#include "graphics/controls/IMyPopupMenu.h"

#include <climits>
#include <cmath>

#include "framework/IParam.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

// The control's rectangle is one frame of the bitmap, scaled at (x, y); a null bitmap is measured
// as a default IBitmap.
IRECTResize OneFrameAt(int x, int y, const IBitmap* bitmap) {
  const FrameSize frame = FrameSizeOf(bitmap ? *bitmap : IBitmap());
  return IRECTResize::Scaled(x, y, frame.w, frame.h);
}

// The item index of a plain value: truncated, and kept inside the int range (NaN gives -1,
// which checks no item).
int ItemOfPlain(double plain) {
  // x == x is false only for NaN.
  if (!(plain == plain)) return -1;
  if (plain >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (plain <= static_cast<double>(INT_MIN)) return INT_MIN;
  // Truncation goes toward zero: 2.9 gives 2 and -0.5 gives 0.
  return static_cast<int>(std::trunc(plain));
}

}  // namespace

IMyPopupMenu::IMyPopupMenu(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap, bool drawBitmap,
                           bool showOpenFrame, bool leftButtonOnly)
    : IControl(plug, OneFrameAt(x, y, bitmap), paramIdx, IChannelBlend(kBlendCopyAlpha, 1.0f)),
      mBitmap(bitmap ? *bitmap : IBitmap()),
      mLoadedBitmap(mBitmap),
      mDrawBitmap(drawBitmap),
      mShowOpenFrame(showOpenFrame),
      mLeftButtonOnly(leftButtonOnly) {
  if (const IParam* param = GetParam()) {
    mItemCount = param->CountValueTexts();
    for (int v = 0; v < mItemCount; ++v) mMenu.AddTextItem(param->GetValueText(v));
    mMenu.CheckOnly(ItemOfPlain(param->Value()));
  }
}

void IMyPopupMenu::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  // Scaling from the loaded bitmap rather than mBitmap keeps successive rescales from compounding.
  mBitmap = ScaledCopyOf(mPlug, &mLoadedBitmap, scaleX, scaleY);
}

void IMyPopupMenu::OnMouseDown(int x, int y, IMouseMod* mod) {
  const IParam* param = GetParam();
  if (!param) return;
  IGraphics* graphics = EditorOf(mPlug);
  // A null mod with leftButtonOnly set never opens the menu.
  const bool opens = !mLeftButtonOnly || (mod && mod->L);
  if (opens) {
    mMenu.CheckOnly(ItemOfPlain(param->Value()));  // the host may have changed the value since
    if (graphics) graphics->SetMouseDown(false);
    mMenuOpen = true;
    IPopupMenu* result = graphics ? graphics->ShowPopupMenu(&mMenu, &mRECT) : nullptr;
    mMenuOpen = false;
    // The menu swallowed the mouse-up: the push below still belongs to the click.
    if (graphics) {
      graphics->SetMouseDown(true);
      IMouseMod last = graphics->GetLastMouseMod();
      last.L = true;
      graphics->SetLastMouseMod(last);
    }
    const int chosen = mMenu.GetChosenItemIdx();
    // A cancelled menu returns null and leaves the value untouched. Fewer than two items would
    // make the divisor below zero.
    if (result == &mMenu && mItemCount >= 2 && chosen >= 0 && chosen < mItemCount) {
      mMenu.CheckOnly(chosen);
      // With 4 items, choosing item 2 stores 2 / 3.
      mValue.store(static_cast<double>(chosen) / (mItemCount - 1));
    }
  }
  SetRedrawPending();
  SetDirty(true);  // the new or unchanged value, once
  // The mouse-down mark set for the push is cleared once the push is done.
  if (graphics) graphics->SetMouseDown(false);
}

void IMyPopupMenu::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  const IParam* param = GetParam();
  if (!param) return;
  // The item count is re-read from the parameter on each wheel step.
  mItemCount = param->CountValueTexts();
  if (mItemCount < 2) return;
  // Widened so subtracting delta cannot overflow int. With 5 items at item 1, delta 3 gives -2,
  // clamped to 0.
  long long i = static_cast<long long>(ItemOfPlain(param->Value())) - delta;
  if (i < 0) i = 0;
  if (i > mItemCount - 1) i = mItemCount - 1;
  mValue.store(static_cast<double>(i) / (mItemCount - 1));
  SetRedrawPending();
  SetDirty(true);
}

bool IMyPopupMenu::Draw(IGraphics* graphics) {
  if (!mDrawBitmap) return true;
  // Without the open-frame option, the frame comes from the bitmap's frame count and the current
  // value.
  const int frame = mShowOpenFrame ? (mMenuOpen ? 2 : 1) : FrameForValue(mBitmap.frameCount, GetValue());
  return graphics->DrawBitmapFrame(&mBitmap, &mRECT, frame, &mBlend);
}
