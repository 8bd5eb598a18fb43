#pragma once
// A window-system view that carries an editor: the view part every front-end shares.
//
// A view turns its window system's input into calls on a DesktopViewClient (positions in view
// pixels, origin top-left), runs a repeating timer at a frame rate, asks the client to paint when
// an area needs it and takes the client's pixels inside that paint, and offers a modal popup menu,
// one single-line text field, a tooltip and a cursor shape. Front-ends: HeadlessView (tests drive
// it) and X11View (a real window).
//
// The text field edits as one-line fields on a Linux desktop do: the mouse places the caret and
// drags a selection, Shift with the arrows, Home and End extends it, Control+A selects all,
// Control+C, X and V copy, cut and paste through the clipboard, a selection is offered as the
// primary selection and the middle button pastes that. Pasted text goes through the client as
// typed text does, so the client's character filter and length limit hold for it too.
//
// Threads: a view and its client live on one thread, the main thread; nothing here locks.
// Re-entrancy: a client may end the text field or close the view from inside a callback; the view
// touches none of its state after a callback returns unless it is still open.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/DesktopTextField.h"
#include "platform/desktop/DesktopTypes.h"

class DesktopViewClient {
 public:
  virtual ~DesktopViewClient() = default;
  // clickCount counts presses of one button at one place in quick succession (1, 2, ...). Returns
  // false when the event is not the client's (it then goes to the host, or to an open text field
  // when it lies over it).
  virtual bool OnButton(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods,
                        int clickCount) = 0;
  virtual void OnMotion(int x, int y, bool buttonHeld, const DesktopModifiers& mods) = 0;
  // delta: +1 per notch away from the user. False: not handled.
  virtual bool OnWheel(DesktopWheelAxis axis, int delta, int x, int y, const DesktopModifiers& mods) = 0;
  // A key while no text field is open. False: not handled (the host gets it).
  virtual bool OnKey(const DesktopKeyEvent& key) = 0;
  // A key while the text field is open, before the field edits, and each character of pasted
  // text. True: the client dealt with it (committed, or swallowed the key); false: the field
  // applies its default editing. Control+character keys are the field's own commands and do not
  // come here.
  virtual bool OnTextFieldKey(const DesktopKeyEvent& key) = 0;
  // The window lost the keyboard (deactivated).
  virtual void OnFocusLost() = 0;
  // The pointer left the view with no button held (or its button came up outside the view): what
  // the client shows for the pointer resting on it (hover marks, a pending tooltip) is over.
  virtual void OnPointerLeft() {}
  // The view needs area repainted; the client calls DesktopView::Present from here.
  virtual void OnPaint(const DesktopRect& area) = 0;
  virtual void OnTimer() = 0;
  virtual void OnFileDrop(const char* path, int x, int y) = 0;
};

class DesktopView {
 public:
  explicit DesktopView(DesktopViewClient* client, int width, int height, int fps);
  virtual ~DesktopView();
  DesktopView(const DesktopView&) = delete;
  DesktopView& operator=(const DesktopView&) = delete;

  virtual const char* ApiName() const = 0;
  virtual bool IsOpen() const = 0;
  // The window's user asked to close it (a top-level window's close button).
  virtual bool CloseRequested() const { return false; }

  // Repaint exactly r (clipped to the view) at the next chance; requests are coalesced.
  virtual void Invalidate(const DesktopRect& r) = 0;
  // Puts w x h pixels on screen, each a word A | R << 8 | G << 16 | B << 24, rows top-down and
  // rowSpanPx apart. Only inside OnPaint; false elsewhere or when the pixels do not fit the view.
  bool Present(const uint32_t* pixels, int rowSpanPx, int w, int h);
  // Modal: returns when the menu has closed, with the path of the chosen item (empty: none).
  // (x, y) is the menu's top-left corner in view pixels.
  virtual DesktopMenuPath RunPopupMenu(const DesktopMenu& menu, int x, int y) = 0;

  // Opens the field (over any earlier one) with its initial text selected.
  virtual void ShowTextField(const DesktopTextFieldSpec& spec);
  // Removes the field without telling the client anything.
  virtual void EndTextField();
  DesktopTextField* TextField() { return mField.get(); }
  const DesktopTextField* TextField() const { return mField.get(); }
  bool TextFieldOpen() const { return mField != nullptr; }
  bool HitTextField(int x, int y) const { return mField && mField->Spec().rect.Contains(x, y); }

  // The colours of the popup menus this view runs from now on.
  void SetMenuStyle(const DesktopMenuStyle& style) { mMenuStyle = style; }
  const DesktopMenuStyle& MenuStyle() const { return mMenuStyle; }
  // The size of the popup menus this view runs from now on, relative to their size at 1 (a menu
  // follows the GUI scale of the editor that opens it). Not above 0: 1.
  void SetMenuScale(double scale) { mMenuScale = scale > 0.0 ? scale : 1.0; }
  double MenuScale() const { return mMenuScale; }

  // The tag's top-left corner at (x, y), below the pointer; a front-end on a screen keeps the tag
  // on it, above the pointer where it does not fit below.
  virtual void ShowTooltip(const std::string& text, int x, int y) = 0;
  virtual void HideTooltip() = 0;
  virtual void SetCursor(DesktopCursor cursor) = 0;
  // Restarts the timer at fps ticks per second (below 1: 1).
  virtual void SetTimerRate(int fps) { mFps = fps < 1 ? 1 : fps; }
  int TimerRate() const { return mFps; }
  virtual bool Resize(int w, int h);
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

  // Processes pending window-system events and a due timer tick, waiting at most maxWaitMs for
  // one. False once the view is closed or its close was requested.
  virtual bool Pump(int maxWaitMs) { return IsOpen(); }

  // Detaches the client: later input reaches nobody. The view stays until its owner deletes it.
  void Detach() { mClient = nullptr; }
  DesktopViewClient* Client() const { return mClient; }

 protected:
  // Shared routing for the front-ends. The results say whether the event was used; an unused key
  // or press belongs to whoever holds the view (the host).
  bool DispatchKey(const DesktopKeyEvent& key);
  bool DispatchButton(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods, int clickCount);
  void DispatchMotion(int x, int y, bool buttonHeld, const DesktopModifiers& mods);
  void DispatchPaint(const DesktopRect& area);
  // Text that arrived from a selection, inserted at the field's caret character by character as
  // if typed. A one-line field takes the first line only; control characters are dropped.
  void PasteIntoField(const std::string& utf8);

  // The front-end's selections: OfferSelection makes the view the selection's owner with this
  // text; RequestSelection asks for the selection's text, which comes back through
  // PasteIntoField, at once or from a later event (nothing comes when there is none).
  virtual void OfferSelection(DesktopSelection which, const std::string& utf8) = 0;
  virtual void RequestSelection(DesktopSelection which) = 0;
  // The width of text in the open field's face and size. Views without fonts count half the
  // field's font size per character.
  virtual int FieldTextWidth(const std::string& utf8) const;
  // The front-end's copy of a presented frame (only called with a fitting frame inside a paint).
  virtual void PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) = 0;
  // Called after the field changed (opened, edited, closed) so the front-end can redraw it.
  virtual void TextFieldChanged() {}

  int mWidth;
  int mHeight;
  int mFps;

 private:
  void FieldCommand(const DesktopKeyEvent& key);
  void FieldPress(DesktopButton button, int x, const DesktopModifiers& mods);
  size_t FieldOffsetAt(int x) const;
  void OfferFieldSelection();

  DesktopViewClient* mClient;
  std::unique_ptr<DesktopTextField> mField;
  bool mFieldDrag = false;  // a left press in the field, until its release: motion selects
  DesktopMenuStyle mMenuStyle;
  double mMenuScale = 1.0;
  bool mInPaint = false;
};
