/*
 * Implements the shared gestures of the value buttons and the stepped knob, and their text
 * drawing. A mouse-down goes through MouseDownAt, which resets to the default, opens the prompt or
 * re-sends the value; drags and wheel turns change mValue and send it with SetDirty(true). Each
 * Rescale rebuilds the rectangles and the text style from their unscaled copies, and rescales the
 * knob image where there is one. Drawing formats the parameter's stored plain value into a stack
 * buffer and hands it to DrawValueText. Helpers in the anonymous namespace copy styles, scale
 * rectangles and format Hz text without the locale.
 */
#include "graphics/controls/IKnobControls.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

// Passed to SetTextEntryLength, so typed entries on a value button hold at most 8 characters.
constexpr int kButtonTextEntryLength = 8;
// Display texts are at most IParam::kTextCapacity long; "x " and the terminator fit in the rest.
constexpr int kDisplayTextCapacity = IParam::kTextCapacity + 8;

// Turns an unscaled rectangle into an origin plus width and height, which is the form
// IRECTResize::Scaled takes.
IRECTResize ScaledLayoutOf(const IRECT& r) {
  return IRECTResize::Scaled(r.L, r.T, r.W(), r.H());
}

// The caller's style is copied, so the control never keeps the caller's pointer; a null style
// gives the default IText.
IText StyleOrDefault(const IText* style) {
  IText t = style ? *style : IText();
  t.cachedFont = nullptr;  // the control's own copy finds its font itself
  return t;
}

// The rectangle the editor's GUI scale puts r at; without an editor, the control's own scale.
IRECT ScaledByGUI(IPlugBase* plug, const IRECT& r, double scaleX, double scaleY) {
  if (IGraphics* graphics = EditorOf(plug))
    return ScaleRect(r, graphics->GetGUIScaleX(), graphics->GetGUIScaleY());
  return ScaleRect(r, scaleX, scaleY);
}

// "%.3lf" below 100, "%.2lf" below 1000, "%.1lf" below 10000, else "%.0lf", written without the
// process locale (a decimal comma would not read back in a value field).
void FormatHz(double v, char* out, int capacity) {
  // 440 gets precision 2 and gives "440.00", 12000 gets 0 and gives "12000"; a negative value is
  // below 100 and so gets three decimals.
  const int precision = v < 100.0 ? 3 : v < 1000.0 ? 2 : v < 10000.0 ? 1 : 0;
  // Room for the terminator is held back; when the number does not fit, to_chars fails and the
  // result is an empty string.
  const auto r = std::to_chars(out, out + capacity - 1, v, std::chars_format::fixed, precision);
  *(r.ec == std::errc() ? r.ptr : out) = '\0';
}

}  // namespace

// ---- IKnobControlExt ----

IKnobControlExt::IKnobControlExt(IPlugBase* plug, const IRECTResize& layout, int paramIdx, int direction,
                                 double gearing)
    : IControl(plug, layout, paramIdx, IChannelBlend(kBlendCopyAlpha, 1.0f)),
      mDirection(direction),
      mGearing(gearing) {}

void IKnobControlExt::MouseDownAt(int x, int y, IMouseMod* mod, IRECT* promptArea) {
  const IMouseMod m = mod ? *mod : IMouseMod();
  // A null modifier set counts as no modifiers, and Alt is tested before the right button.
  if (m.A) {
    // Without a default an Alt-click changes nothing and sends nothing.
    if (HasDefault()) {
      mValue.store(GetDefaultValue());
      SetDirty(true);
    }
  } else if (m.R) {
    PromptForValueAt(promptArea);
  } else {
    // Zero deltas make the change 0, so the stored value is written back and SetDirty(true) sends
    // it again.
    OnMouseDrag(x, y, 0, 0, mod);  // sends the unchanged value
  }
}

void IKnobControlExt::OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) {
  double g = mGearing;
  // Shift wins when Control is also held.
  if (mod && mod->S) {
    g *= 10.0;
  } else if (mod && mod->C) {
    g *= 0.5;
  }
  const bool vertical = mDirection == 0;
  const double extent = vertical ? mRECT.H() : mRECT.W();
  // Negating dY makes an upward drag raise the value.
  const double distance = vertical ? -dY : dX;
  // A control scaled down to no height (or a gearing of 0) would divide by zero, and a plain
  // click (no movement) would then turn 0/0 into a value: the value stays as it is instead.
  const double change = distance / extent / g;
  // Height 100, gearing 1 and dY = -10 give +0.1, or +0.01 with Shift; the sum is not limited
  // here. SetDirty runs even when the change is not finite.
  if (std::isfinite(change)) mValue.store(GetValue() + change);
  SetDirty(true);
}

void IKnobControlExt::WheelNormalized(IMouseMod* mod, int delta) {
  // Held until the function returns, so the SetDirty send below happens inside the gesture.
  ScopedUserGesture gesture(EditorOf(mPlug));
  // Three wheel steps with Control add 0.15.
  const double unit = (mod && mod->S) ? 0.001 : (mod && mod->C) ? 0.05 : 0.01;
  mValue.store(GetValue() + delta * unit);
  SetDirty(true);
}

void IKnobControlExt::WheelStepped(IMouseMod* mod, int delta, IParam* param, double step, double fineStep,
                                   double coarseStep) {
  const double s = (mod && mod->S) ? fineStep : (mod && mod->C) ? coarseStep : step;
  // Without a parameter or with a step that is not positive there is nothing to step by.
  if (!param || !(s > 0.0) || !std::isfinite(s)) return;
  ScopedUserGesture gesture(EditorOf(mPlug));
  const double v = param->NormalizedToValueRaw(GetValue());
  // Step 0.5 and plain value 1.3: floor(2.6 + 0.5) x 0.5 = 1.5; delta 1 then gives 2.0. A value of
  // 1.25 is a half and rounds up to 1.5.
  const double snapped = std::floor(v / s + 0.5) * s;
  // Converted back to the normalised range before it is stored.
  mValue.store(param->ValueToNormalized(snapped + delta * s));
  SetDirty(true);
}

bool IKnobControlExt::DrawValueText(IGraphics* graphics, const char* text, IRECT* rect) {
  if (!text || !*text) return true;
  // Found once per style, so the copy below draws without a cache look-up.
  if (!mText.cachedFont) graphics->GetCachedFont(&mText);
  // Working on a copy keeps the halved alpha out of mText, so ungraying needs no restore.
  IText style = mText;
  if (IsGrayed()) style.color.A /= 2;
  return graphics->DrawTextInRect(&style, text, rect);
}

// Always starting from the unscaled style keeps repeated rescales from compounding: size 12 at sy
// 1.5 gives 18, whatever came before.
void IKnobControlExt::ScaleTextStyle(double scaleY) {
  mText = mUnscaledText;
  const double size = mUnscaledText.size * scaleY;
  // A size that is not positive, or is absurdly large, becomes 0 instead of an undefined cast.
  mText.size = (size > 0.0 && size < 1e6) ? static_cast<int>(std::trunc(size)) : 0;
  // Cleared so the next DrawValueText looks up the font for the new size.
  mText.cachedFont = nullptr;
}

// ---- IParameterButtonExt ----

IParameterButtonExt::IParameterButtonExt(IPlugBase* plug, IRECT rect, int paramIdx, IText* style,
                                         int direction, double gearing)
    : IKnobControlExt(plug, ScaledLayoutOf(rect), paramIdx, direction, gearing),
      mTextRECT(mRECT),
      mEntryRECT(mRECT),
      mUnscaledTextRECT(mRECT),
      mUnscaledEntryRECT(mRECT),
      mDisplayParam(paramIdx) {
  // Kept unscaled for ScaleTextStyle; mText is the working copy until the first Rescale.
  mUnscaledText = StyleOrDefault(style);
  mText = mUnscaledText;
  SetTextEntryLength(kButtonTextEntryLength);
  DisablePrompt(false);
}

void IParameterButtonExt::Rescale(double scaleX, double scaleY) {
  // The base rescale runs first; the text and entry rectangles are then rebuilt from their
  // unscaled copies, not from the current ones.
  IKnobControlExt::Rescale(scaleX, scaleY);
  mTextRECT = ScaledByGUI(mPlug, mUnscaledTextRECT, scaleX, scaleY);
  mEntryRECT = ScaledByGUI(mPlug, mUnscaledEntryRECT, scaleX, scaleY);
  ScaleTextStyle(scaleY);
}

void IParameterButtonExt::OnMouseDown(int x, int y, IMouseMod* mod) {
  MouseDownAt(x, y, mod, &mEntryRECT);
}

void IParameterButtonExt::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  WheelNormalized(mod, delta);
}

IParam* IParameterButtonExt::DisplayParam() const {
  return mPlug ? mPlug->GetParam(mDisplayParam) : nullptr;
}

void IParameterButtonExt::FormatDisplayText(char* out, int capacity) const {
  // Without a shown parameter the text stays empty, which DrawValueText treats as nothing to draw.
  out[0] = '\0';
  if (const IParam* p = DisplayParam())
    p->FormatValue(p->Value(), false, out, static_cast<std::size_t>(capacity), true);
}

bool IParameterButtonExt::Draw(IGraphics* graphics) {
  char text[kDisplayTextCapacity];
  FormatDisplayText(text, kDisplayTextCapacity);
  return DrawValueText(graphics, text, &mTextRECT);
}

bool IParameterButtonExtHz::Draw(IGraphics* graphics) {
  const IParam* p = DisplayParam();
  // No shown parameter draws nothing and counts as drawn.
  if (!p) return true;
  char text[kDisplayTextCapacity];
  // Uses the plain value directly, not the parameter's display text, so any unit or label is left
  // out.
  FormatHz(p->Value(), text, kDisplayTextCapacity);
  return DrawValueText(graphics, text, &mTextRECT);
}

bool IParameterButtonExtFactor::Draw(IGraphics* graphics) {
  char value[kDisplayTextCapacity];
  FormatDisplayText(value, kDisplayTextCapacity);
  if (!value[0]) return true;  // no value, no factor: "x " alone would say nothing
  // Two more bytes than the value buffer for the "x " prefix; snprintf truncates rather than
  // overrunning.
  char text[kDisplayTextCapacity + 2];
  std::snprintf(text, sizeof text, "x %s", value);
  return DrawValueText(graphics, text, &mTextRECT);
}

// ---- IParameterButtonExtStepped ----

IParameterButtonExtStepped::IParameterButtonExtStepped(IPlugBase* plug, IRECT rect, int paramIdx,
                                                       IText* style, int direction, double gearing,
                                                       double step, double fineStep, double coarseStep)
    : IParameterButtonExt(plug, rect, paramIdx, style, direction, gearing),
      mStep(step),
      mFineStep(fineStep),
      mCoarseStep(coarseStep) {}

void IParameterButtonExtStepped::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  // Steps the shown parameter, which the constructor sets to the bound one.
  WheelStepped(mod, delta, DisplayParam(), mStep, mFineStep, mCoarseStep);
}

// ---- IKnobMultiControlTextStepped ----

IKnobMultiControlTextStepped::IKnobMultiControlTextStepped(IPlugBase* plug, IRECT rect, int paramIdx,
                                                           IBitmap* knob, IText* style, int textOffset,
                                                           int direction, double gearing, double step,
                                                           double fineStep, double coarseStep)
    : IKnobControlExt(plug, ScaledLayoutOf(rect), paramIdx, direction, gearing),
      mBitmap(knob ? *knob : IBitmap()),
      mLoadedBitmap(mBitmap),
      mStep(step),
      mFineStep(fineStep),
      mCoarseStep(coarseStep) {
  mUnscaledText = StyleOrDefault(style);
  mText = mUnscaledText;
  // Size 12, rect.T 100 and textOffset 40 give t = 136 and a text rectangle from 136 to 154 (12 +
  // 6 high).
  const int s = mUnscaledText.size;
  const int t = rect.T + textOffset - 4;
  mTextRECT = IRECT(rect.L, t, rect.R, t + s + s / 2);
  mUnscaledTextRECT = mTextRECT;
  const FrameSize frame = FrameSizeOf(mBitmap);
  // One frame of the strip at the control's top-left corner, in unscaled units like the text
  // rectangle.
  mKnobRECT = IRECT(rect.L, rect.T, rect.L + frame.w, rect.T + frame.h);
  mUnscaledKnobRECT = mKnobRECT;
  DisablePrompt(false);
}

void IKnobMultiControlTextStepped::Rescale(double scaleX, double scaleY) {
  IKnobControlExt::Rescale(scaleX, scaleY);
  // The scaled copy is taken from the loaded strip, so each Rescale starts from the original
  // image.
  mBitmap = ScaledCopyOf(mPlug, &mLoadedBitmap, scaleX, scaleY);
  mTextRECT = ScaledByGUI(mPlug, mUnscaledTextRECT, scaleX, scaleY);
  mKnobRECT = ScaledByGUI(mPlug, mUnscaledKnobRECT, scaleX, scaleY);
  ScaleTextStyle(scaleY);
}

void IKnobMultiControlTextStepped::OnMouseDown(int x, int y, IMouseMod* mod) {
  // The prompt opens over the text, not over the knob image.
  MouseDownAt(x, y, mod, &mTextRECT);
}

void IKnobMultiControlTextStepped::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  // Steps the bound parameter; there is no separate shown parameter here.
  WheelStepped(mod, delta, GetParam(), mStep, mFineStep, mCoarseStep);
}

bool IKnobMultiControlTextStepped::Draw(IGraphics* graphics) {
  // The knob's draw result is not checked; the return value reports only the text.
  graphics->DrawBitmapFrame(&mBitmap, &mKnobRECT, FrameForValue(mBitmap.frameCount, GetValue()), &mBlend);
  char text[kDisplayTextCapacity];
  text[0] = '\0';
  // Starts from an empty string, so without a parameter only the knob is drawn.
  if (const IParam* p = GetParam()) p->FormatValue(p->Value(), false, text, true);
  return DrawValueText(graphics, text, &mTextRECT);
}
