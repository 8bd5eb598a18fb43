/*
 * Routes the window-system input every front-end shares between the client and the view's single
 * text field. While no field is open, keys go to OnKey; while one is open, Control chords become
 * field commands and other keys reach OnTextFieldKey before the field edits. A left press in the
 * field starts a drag: motion extends the selection, and the release offers it as the primary
 * selection. Text from a selection request comes back through PasteIntoField, and Present accepts
 * pixels only while DispatchPaint has mInPaint set.
 */
#include "platform/desktop/DesktopView.h"

DesktopView::DesktopView(DesktopViewClient* client, int width, int height, int fps)
    : mWidth(width), mHeight(height), mFps(fps < 1 ? 1 : fps), mClient(client) {}

DesktopView::~DesktopView() = default;

bool DesktopView::Present(const uint32_t* pixels, int rowSpanPx, int w, int h) {
  if (!mInPaint || !pixels || w <= 0 || h <= 0 || rowSpanPx < w) return false;
  // The frame may be smaller than the view but not larger: an 800x600 view rejects a frame 801
  // pixels wide.
  if (w > mWidth || h > mHeight) return false;
  PutPixels(pixels, rowSpanPx, w, h);
  return true;
}

void DesktopView::ShowTextField(const DesktopTextFieldSpec& spec) {
  // Replaces any open field; the drag is cleared so a press held in the old field does not select
  // in the new one.
  mField = std::make_unique<DesktopTextField>(spec);
  mFieldDrag = false;
  TextFieldChanged();
}

void DesktopView::EndTextField() {
  if (!mField) return;
  mField.reset();
  mFieldDrag = false;
  TextFieldChanged();
}

bool DesktopView::Resize(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  mWidth = w;
  mHeight = h;
  return true;
}

int DesktopView::FieldTextWidth(const std::string& utf8) const {
  const int size = mField ? mField->Spec().sizePx : 12;
  // Counts code points, not bytes: at size 12, "héllo" is 5 × 6 = 30 pixels.
  return static_cast<int>(Utf8Length(utf8)) * (size / 2);
}

size_t DesktopView::FieldOffsetAt(int x) const {
  return mField->OffsetAt(x, [this](const std::string& s) { return FieldTextWidth(s); });
}

void DesktopView::OfferFieldSelection() {
  if (mField && mField->SelectionLength() > 0)
    OfferSelection(DesktopSelection::kPrimary, mField->SelectedText());
}

bool DesktopView::DispatchKey(const DesktopKeyEvent& key) {
  if (!mClient) return false;
  if (!mField) return mClient->OnKey(key);
  // While the field is open every key is the field's: Control+character keys are its commands;
  // for any other the client may commit or swallow it, otherwise the field edits.
  const bool chord = key.mods.control && (key.key == DesktopKey::kCharacter || key.key == DesktopKey::kSpace);
  if (chord) {
    FieldCommand(key);
  } else if (!mClient->OnTextFieldKey(key) && mField) {
    mField->ApplyKey(key);
    const bool moves = key.key == DesktopKey::kLeft || key.key == DesktopKey::kRight ||
                       key.key == DesktopKey::kUp || key.key == DesktopKey::kDown ||
                       key.key == DesktopKey::kHome || key.key == DesktopKey::kEnd;
    // Only Shift with a movement key offers the primary selection; typing does not.
    if (moves && key.mods.shift) OfferFieldSelection();
    TextFieldChanged();
  }
  // True even when the client swallowed the key, so no key reaches the host while the field is
  // open.
  return true;
}

void DesktopView::FieldCommand(const DesktopKeyEvent& key) {
  // Setting bit 0x20 folds ASCII capitals to lower case, e.g. 'C' (0x43) becomes 'c' (0x63).
  const uint32_t letter = key.character | 0x20;  // either case
  if (letter == 'c' || letter == 'x') {
    // Copy or cut with nothing selected leaves the clipboard untouched.
    if (mField->SelectionLength() == 0) return;
    OfferSelection(DesktopSelection::kClipboard, mField->SelectedText());
    if (letter == 'x') {
      mField->EraseSelection();
      TextFieldChanged();
    }
  } else if (letter == 'v') {
    // The pasted text arrives later through PasteIntoField.
    RequestSelection(DesktopSelection::kClipboard);
  } else {
    mField->ApplyKey(key);  // Control+A selects all; other chords type nothing
    if (letter == 'a') OfferFieldSelection();
    TextFieldChanged();
  }
}

bool DesktopView::DispatchButton(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods,
                                 int clickCount) {
  if (!mClient) return false;
  // The drag ends before the client sees the release, so the selection is offered even if the
  // client takes the release.
  if (!down && mFieldDrag && button == DesktopButton::kLeft) {
    mFieldDrag = false;
    OfferFieldSelection();
  }
  const bool handled = mClient->OnButton(down, button, x, y, mods, clickCount);
  // The field gets only presses the client declined.
  if (!handled && down && mField && HitTextField(x, y)) {
    FieldPress(button, x, mods);
    return true;
  }
  return handled;
}

void DesktopView::FieldPress(DesktopButton button, int x, const DesktopModifiers& mods) {
  if (button == DesktopButton::kLeft) {
    // The caret goes where the click is; with Shift the selection reaches there. Dragging on
    // selects up to the pointer.
    mField->SetCaret(FieldOffsetAt(x), mods.shift);
    mFieldDrag = true;
  } else if (button == DesktopButton::kMiddle) {
    mField->SetCaret(FieldOffsetAt(x));
    RequestSelection(DesktopSelection::kPrimary);
  }
  TextFieldChanged();
}

void DesktopView::DispatchMotion(int x, int y, bool buttonHeld, const DesktopModifiers& mods) {
  if (!mClient) return;
  if (mFieldDrag && buttonHeld && mField) {
    mField->SetCaret(FieldOffsetAt(x), true);
    TextFieldChanged();
    return;
  }
  // Any other motion ends a drag, such as one whose button came up elsewhere.
  mFieldDrag = false;
  mClient->OnMotion(x, y, buttonHeld, mods);
}

void DesktopView::PasteIntoField(const std::string& utf8) {
  if (!mField) return;
  for (uint32_t cp : Utf8CodePoints(utf8)) {
    // Only the first line is inserted: "ab\ncd" inserts "ab".
    if (cp == '\n' || cp == '\r') break;
    // Control characters such as tab (9) and DEL (127) are skipped.
    if (cp < 32 || cp == 127) continue;
    if (!mClient || !mField) return;  // the client ended the field
    // A space is sent as kSpace so that the client sees it as it sees a typed space.
    const DesktopKeyEvent key{cp == ' ' ? DesktopKey::kSpace : DesktopKey::kCharacter, cp, {}};
    if (!mClient->OnTextFieldKey(key) && mField) mField->ApplyKey(key);
  }
  if (mField) TextFieldChanged();
}

void DesktopView::DispatchPaint(const DesktopRect& area) {
  if (!mClient) return;
  // The flag brackets OnPaint, so Present called at any other time returns false.
  mInPaint = true;
  mClient->OnPaint(area);
  mInPaint = false;
}
