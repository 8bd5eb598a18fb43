/*
 * Text controls keep two styles: an unscaled one copied from the caller and a working one that
 * Rescale derives by scaling its size. SetText redraws only when the text changes, and the
 * clickable variant sends its command id and dims its alpha when grayed. The cached font is
 * cleared on every style copy, so the working style looks its font up for its own size.
 */
#include "graphics/controls/ITextControls.h"

#include <cmath>

#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

// Readouts are rewritten up to 60 times a second; room for any of them up front keeps SetText
// from allocating while the editor runs.
constexpr std::size_t kReservedTextLength = 64;

}  // namespace

ITextControlExt::ITextControlExt(IPlugBase* plug, IRECT rect, IText* style, const char* text)
    : IControl(plug, IRECTResize::Scaled(rect.L, rect.T, rect.W(), rect.H()), -1,
               IChannelBlend(kBlendCopyAlpha, 1.0f)) {
  mUnscaledText = style ? *style : IText();
  // The copied style must not keep the caller's font handle, which belongs to another size.
  mUnscaledText.cachedFont = nullptr;
  mText = mUnscaledText;
  mString.reserve(kReservedTextLength);
  mString = text ? text : "";
}

void ITextControlExt::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  mText = mUnscaledText;
  const double size = mUnscaledText.size * scaleY;
  // The size truncates: 11 × 1.25 = 13.75 gives 13. Non-positive, NaN or huge sizes give 0.
  mText.size = (size > 0.0 && size < 1e6) ? static_cast<int>(std::trunc(size)) : 0;
  mText.cachedFont = nullptr;
}

bool ITextControlExt::Draw(IGraphics* graphics) {
  if (mString.empty()) return true;
  return graphics->DrawTextInRect(&mText, mString.c_str(), &mRECT);
}

void ITextControlExt::SetText(const char* text) {
  const char* t = text ? text : "";
  // Equal text returns before marking the control dirty.
  if (mString == t) return;
  mString = t;
  SetDirty(false);
}

ITextControlClick::ITextControlClick(IPlugBase* plug, IRECT rect, IText* style, const char* text,
                                     int commandId)
    : ITextControlExt(plug, rect, style, text), mCommandId(commandId) {}

void ITextControlClick::OnMouseDown(int x, int y, IMouseMod* mod) {
  // Any button and modifiers send the command.
  SendCommand(mPlug, mCommandId);
}

bool ITextControlClick::Draw(IGraphics* graphics) {
  if (mString.empty()) return true;
  if (!mText.cachedFont) graphics->GetCachedFont(&mText);  // so the copy draws without a look-up
  IText style = mText;
  // Halves the alpha, so 255 becomes 127.
  if (IsGrayed()) style.color.A /= 2;
  return graphics->DrawTextInRect(&style, mString.c_str(), &mRECT);
}
