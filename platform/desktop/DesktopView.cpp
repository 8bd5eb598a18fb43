#include "platform/desktop/DesktopView.h"

DesktopView::DesktopView(DesktopViewClient* client, int width, int height, int fps)
    : mWidth(width), mHeight(height), mFps(fps < 1 ? 1 : fps), mClient(client) {}

DesktopView::~DesktopView() = default;

bool DesktopView::Present(const uint32_t* pixels, int rowSpanPx, int w, int h) {
  if (!mInPaint || !pixels || w <= 0 || h <= 0 || rowSpanPx < w) return false;
  if (w > mWidth || h > mHeight) return false;
  PutPixels(pixels, rowSpanPx, w, h);
  return true;
}

void DesktopView::ShowTextField(const DesktopTextFieldSpec& spec) {
  mField = std::make_unique<DesktopTextField>(spec);
  TextFieldChanged();
}

void DesktopView::EndTextField() {
  if (!mField) return;
  mField.reset();
  TextFieldChanged();
}

bool DesktopView::Resize(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  mWidth = w;
  mHeight = h;
  return true;
}

bool DesktopView::DispatchKey(const DesktopKeyEvent& key) {
  if (!mClient) return false;
  if (mField) {
    // While the field is open every key is the field's: the client may commit or swallow it,
    // otherwise the field edits.
    if (!mClient->OnTextFieldKey(key) && mField) {
      mField->ApplyKey(key);
      TextFieldChanged();
    }
    return true;
  }
  return mClient->OnKey(key);
}

bool DesktopView::DispatchButton(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods,
                                 int clickCount) {
  if (!mClient) return false;
  const bool handled = mClient->OnButton(down, button, x, y, mods, clickCount);
  if (!handled && down && button == DesktopButton::kLeft && HitTextField(x, y)) {
    // The field takes the click: the caret goes to the end of the text.
    mField->SetCaret(mField->Text().size());
    TextFieldChanged();
    return true;
  }
  return handled;
}

void DesktopView::DispatchPaint(const DesktopRect& area) {
  if (!mClient) return;
  mInPaint = true;
  mClient->OnPaint(area);
  mInPaint = false;
}
