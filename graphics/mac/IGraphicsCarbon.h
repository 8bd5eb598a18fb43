#pragma once
// IGraphicsCarbon: the editor's view logic. It sits between a desktop view (a real X11 window or
// the headless one) and the graphics core, and does what the product's embedded editor view does:
// turns window input into the core's mouse, wheel and key calls (modifiers, double clicks, the
// host's automation click, the KeyCode table), runs the editor timer (tick, dirty area, redraw,
// tooltip countdown), builds popup menus from IPopupMenu models, shows them at the editor's GUI
// scale and maps the choice back, and runs the single-line value field with its character filter
// and length limit.
//
// Choices where the product's two views differ follow this view: right-clicks also carry the left
// flag; double clicks count on every button; only the vertical wheel is handled; the maximum length
// counts the text as a typed character leaves it (a selection is replaced, so a full field shown
// selected can be typed over); a double parameter's field takes the kilo letter ("2.5k"); losing
// the keyboard or Escape cancels the field, and Tab commits it as Return does. The caret keys (arrows, Home, End) move in every field, a value
// field's included, and pasted text is filtered and limited as typed text is. A click or key this
// view does not use (the host's automation click, a key the editor does not take) goes on to the
// host's window. Mouse positions are taken relative to where the view draws, with
// no offsets. File drops reach the core when its drop flag is set. A repaint draws the controls
// that meet the repainted area (the draw bitmap persists), not the whole editor.
//
// Threads: main thread only. The object may be retired (detached) from inside one of its own
// callbacks; it then ignores everything until its owner frees it.

#include <memory>
#include <string>

#include "graphics/IGraphicsTypes.h"
#include "graphics/IMouseMod.h"
#include "platform/desktop/DesktopView.h"

class IControl;
class IGraphicsMac;
class IParam;
class IPopupMenu;

class IGraphicsCarbon : public DesktopViewClient {
 public:
  // Takes no view yet: the owner creates one with this object as its client and hands it over.
  IGraphicsCarbon(IGraphicsMac* graphics, short leftOffset, short topOffset);
  ~IGraphicsCarbon() override;
  IGraphicsCarbon(const IGraphicsCarbon&) = delete;
  IGraphicsCarbon& operator=(const IGraphicsCarbon&) = delete;

  void SetView(std::unique_ptr<DesktopView> view);
  DesktopView* View() const { return mView.get(); }
  short LeftOffset() const { return mLeftOffset; }
  short TopOffset() const { return mTopOffset; }

  bool Resize(int w, int h);
  IPopupMenu* ShowPopupMenu(IPopupMenu* menu, IRECT* rect);
  // The desktop form of a model; false for a model without items.
  static bool BuildCarbonMenu(const IPopupMenu* menu, DesktopMenu* out);
  void ShowTextEntry(IControl* control, IText* text, IRECT* rect, const char* initial, IParam* param);
  void EndUserInput(bool commit);
  bool TextEntryOpen() const { return mView && mView->TextFieldOpen(); }

  // Stops everything (the field ends without committing, the tooltip hides) and detaches from
  // the view; later callbacks do nothing.
  void Detach();
  bool Detached() const { return mDetached; }
  bool InCallback() const { return mCallbackDepth > 0; }

  // Tooltip state, for tests.
  bool TooltipShown() const { return mTooltipShown; }
  int TooltipCountdown() const { return mTooltipCountdown; }

  // DesktopViewClient
  bool OnButton(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods, int clickCount) override;
  void OnMotion(int x, int y, bool buttonHeld, const DesktopModifiers& mods) override;
  bool OnWheel(DesktopWheelAxis axis, int delta, int x, int y, const DesktopModifiers& mods) override;
  bool OnKey(const DesktopKeyEvent& key) override;
  bool OnTextFieldKey(const DesktopKeyEvent& key) override;
  void OnFocusLost() override;
  // The mouse left the view: a pending tooltip is dropped, a shown one hidden, and the control the
  // mouse was over is told (its hover marks go).
  void OnPointerLeft() override;
  void OnPaint(const DesktopRect& area) override;
  void OnTimer() override;
  void OnFileDrop(const char* path, int x, int y) override;

 private:
  struct CallbackScope;
  IMouseMod ModFor(DesktopButton button, const DesktopModifiers& mods) const;
  void HideTag();

  IGraphicsMac* mGraphicsMac;
  std::unique_ptr<DesktopView> mView;
  IControl* mEdControl = nullptr;
  IParam* mEdParam = nullptr;
  int mPrevX = 0, mPrevY = 0;   // last mouse-moved position: keys are dispatched here
  int mLastX = 0, mLastY = 0;   // last position of any mouse event: the tooltip goes below it
  short mLeftOffset, mTopOffset;
  DesktopButton mHeldButton = DesktopButton::kLeft;
  bool mTooltipShown = false;
  int mTooltipIdx = -1;
  int mTooltipCountdown = 0;
  std::string mTooltipText;
  bool mDetached = false;
  int mCallbackDepth = 0;
};

// The KeyCode of a key, or -1 for a key the editor is not given: space and the arrows by key,
// digits and letters by character.
int KeyCodeFor(const DesktopKeyEvent& key);
// The popup menus' colours, from the editor's palette: a dark menu on the dark editor.
DesktopMenuStyle EditorMenuStyle();
// Whether the value field of a parameter of this kind (ParamKind; 0 for a field without
// parameter) takes character ch.
bool TextEntryAccepts(int paramKind, bool hasParam, uint32_t ch);
