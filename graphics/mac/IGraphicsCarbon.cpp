#include "graphics/mac/IGraphicsCarbon.h"

#include <algorithm>

#include "framework/IParam.h"
#include "framework/IPopupMenu.h"
#include "graphics/IColorPalette.h"
#include "graphics/IControl.h"
#include "graphics/mac/IGraphicsMac.h"

namespace {

uint32_t Rgb(const IColor& c) {
  return static_cast<uint32_t>(c.R) << 16 | static_cast<uint32_t>(c.G) << 8 | static_cast<uint32_t>(c.B);
}

// A translucent palette colour as it shows on the editor's black background.
uint32_t OverBlack(const IColor& c) {
  return Rgb(IColor(255, c.R * c.A / 255, c.G * c.A / 255, c.B * c.A / 255));
}

}  // namespace

DesktopMenuStyle EditorMenuStyle() {
  DesktopMenuStyle style;
  style.background = OverBlack(ColorShade);
  style.frame = Rgb(ColorGray);
  style.text = Rgb(ColorWhite);
  style.disabledText = Rgb(ColorGray);
  style.titleText = Rgb(ColorAmber);
  style.highlight = Rgb(ColorGold);
  style.highlightText = Rgb(ColorBlack);
  style.separator = Rgb(ColorShade);
  return style;
}

// Counts nested callbacks, so the owner knows when retiring this object must wait.
struct IGraphicsCarbon::CallbackScope {
  explicit CallbackScope(IGraphicsCarbon* c) : carbon(c) { ++carbon->mCallbackDepth; }
  ~CallbackScope() { --carbon->mCallbackDepth; }
  IGraphicsCarbon* carbon;
};

int KeyCodeFor(const DesktopKeyEvent& key) {
  switch (key.key) {
    case DesktopKey::kSpace: return KEY_SPACE;
    case DesktopKey::kUp: return KEY_UPARROW;
    case DesktopKey::kDown: return KEY_DOWNARROW;
    case DesktopKey::kLeft: return KEY_LEFTARROW;
    case DesktopKey::kRight: return KEY_RIGHTARROW;
    case DesktopKey::kCharacter:
      // Space comes by its key; as a character it is not mapped.
      if (key.character == ' ' || key.character > 0x7F) return -1;
      return KeyCodeForChar(static_cast<char>(key.character));
    default: return -1;
  }
}

bool TextEntryAccepts(int paramKind, bool hasParam, uint32_t ch) {
  if (!hasParam) return true;
  const bool digitOrSign = (ch >= '0' && ch <= '9') || ch == '+' || ch == '-';
  // A frequency typed as "2.5k" is 2500: the kilo letter belongs to a number field. A comma is
  // kept as typed whatever the locale: the field shows what the user typed, and the commit
  // decides what it means ("12,5" is 12.5 where the locale writes it so, no number elsewhere),
  // where dropping it would turn 12,5 into 125.
  if (paramKind == kTypeDouble) return digitOrSign || ch == '.' || ch == ',' || ch == 'k' || ch == 'K';
  if (paramKind == kTypeBool || paramKind == kTypeInt || paramKind == kTypeEnum) return digitOrSign;
  return false;
}

IGraphicsCarbon::IGraphicsCarbon(IGraphicsMac* graphics, short leftOffset, short topOffset)
    : mGraphicsMac(graphics), mLeftOffset(leftOffset), mTopOffset(topOffset) {}

IGraphicsCarbon::~IGraphicsCarbon() { Detach(); }

void IGraphicsCarbon::SetView(std::unique_ptr<DesktopView> view) {
  mView = std::move(view);
  if (mView) mView->SetMenuStyle(EditorMenuStyle());
}

void IGraphicsCarbon::Detach() {
  if (mDetached) return;
  mDetached = true;
  mEdControl = nullptr;
  mEdParam = nullptr;
  mTooltipCountdown = 0;
  if (mView) {
    mView->EndTextField();
    HideTag();
    mView->Detach();
  }
}

void IGraphicsCarbon::HideTag() {
  if (mTooltipShown && mView) mView->HideTooltip();
  mTooltipShown = false;
}

bool IGraphicsCarbon::Resize(int w, int h) { return mView && !mDetached && mView->Resize(w, h); }

IMouseMod IGraphicsCarbon::ModFor(DesktopButton button, const DesktopModifiers& mods) const {
  IMouseMod mod;
  // The product's view reports every mouse event with the left flag; a right click, or a left
  // click with Command, adds the right flag.
  mod.L = true;
  mod.R = button == DesktopButton::kRight || (button == DesktopButton::kLeft && mods.command);
  mod.S = mods.shift;
  mod.C = mods.control;
  mod.A = mods.alt;
  return mod;
}

bool IGraphicsCarbon::OnButton(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods,
                               int clickCount) {
  if (mDetached) return false;
  CallbackScope scope(this);
  mLastX = x;
  mLastY = y;
  IMouseMod mod = ModFor(button, mods);
  if (!down) {
    mGraphicsMac->OnMouseUp(x, y, &mod);
    return true;
  }
  mHeldButton = button;
  mTooltipCountdown = 0;
  HideTag();
  if (mView->TextFieldOpen()) {
    if (mView->HitTextField(x, y)) return false;  // the field takes its own clicks
    EndUserInput(true);
    if (mDetached) return true;
  }
  if (mod.L && mod.R && mod.C && mGraphicsMac->GetAutomationParamAt(x, y) >= 0) {
    // A Control-Command or Control-right click on a parameter control is the host's automation
    // gesture: the core has remembered the parameter, the host gets the click.
    return false;
  }
  if (clickCount < 2) {
    mGraphicsMac->OnMouseDown(x, y, &mod);
  } else {
    mGraphicsMac->OnMouseDoubleClick(x, y, &mod);
  }
  return true;
}

void IGraphicsCarbon::OnMotion(int x, int y, bool buttonHeld, const DesktopModifiers& mods) {
  if (mDetached) return;
  CallbackScope scope(this);
  mLastX = x;
  mLastY = y;
  if (buttonHeld) {
    if (mView->TextFieldOpen()) return;
    IMouseMod mod = ModFor(mHeldButton, mods);
    mGraphicsMac->OnMouseDrag(x, y, &mod);
    return;
  }
  mPrevX = x;
  mPrevY = y;
  IMouseMod mod = ModFor(DesktopButton::kMiddle, mods);
  mGraphicsMac->OnMouseOver(x, y, &mod);
  if (mDetached || !mGraphicsMac->TooltipsEnabled()) return;
  const int idx = mGraphicsMac->GetMouseOverIdx();
  if (idx == mTooltipIdx) return;
  mTooltipIdx = idx;
  mTooltipCountdown = 0;
  HideTag();
  IControl* control = idx >= 0 ? mGraphicsMac->GetControl(idx) : nullptr;
  if (control && *control->GetTooltip()) {
    mTooltipText = control->GetTooltip();
    mTooltipCountdown = mGraphicsMac->FrameRate() * 3 / 2;
  }
}

bool IGraphicsCarbon::OnWheel(DesktopWheelAxis axis, int delta, int x, int y, const DesktopModifiers& mods) {
  if (mDetached || axis != DesktopWheelAxis::kVertical) return false;
  CallbackScope scope(this);
  mLastX = x;
  mLastY = y;
  if (mView->TextFieldOpen()) {
    EndUserInput(false);
    if (mDetached) return true;
  }
  IMouseMod mod = ModFor(DesktopButton::kMiddle, mods);
  mGraphicsMac->OnMouseWheel(x, y, &mod, delta);
  return true;
}

bool IGraphicsCarbon::OnKey(const DesktopKeyEvent& key) {
  if (mDetached) return false;
  CallbackScope scope(this);
  const int code = KeyCodeFor(key);
  if (code < 0) return false;
  return mGraphicsMac->OnKeyDown(mPrevX, mPrevY, code);
}

bool IGraphicsCarbon::OnTextFieldKey(const DesktopKeyEvent& key) {
  if (mDetached) return true;
  CallbackScope scope(this);
  const uint32_t ch = DesktopKeyCharCode(key);
  // Return, Enter and Tab commit (Tab leaves the field, and a desktop field keeps what was typed
  // when the focus moves on); Escape closes the field and the value stays as it was.
  if (ch == 3 || ch == 13 || ch == 9 || ch == 27) {
    EndUserInput(ch != 27);
    return true;
  }
  // Moving the caret and deleting are the field's own; only typed characters are filtered.
  const bool moves = key.key == DesktopKey::kUp || key.key == DesktopKey::kDown ||
                     key.key == DesktopKey::kLeft || key.key == DesktopKey::kRight ||
                     key.key == DesktopKey::kHome || key.key == DesktopKey::kEnd;
  if (moves || ch == 8 || ch == 127) return false;
  if (mEdParam && !TextEntryAccepts(mEdParam->GetKind(), true, ch)) return true;
  // The length the text will have once the character replaces the selection: a full field takes
  // no more characters at its caret, but a value shown selected in full (1000.000) is typed over.
  const DesktopTextField* field = mView->TextField();
  const size_t limit = mEdControl ? static_cast<size_t>(std::max(mEdControl->GetTextEntryLength(), 0)) : 0;
  if (field && field->Length() - field->SelectionLength() >= limit) return true;
  return false;
}

void IGraphicsCarbon::OnFocusLost() {
  if (mDetached) return;
  CallbackScope scope(this);
  if (mView->TextFieldOpen()) EndUserInput(false);
}

void IGraphicsCarbon::OnPointerLeft() {
  if (mDetached) return;
  CallbackScope scope(this);
  mTooltipCountdown = 0;
  mTooltipIdx = -1;  // coming back onto the same control counts down again
  HideTag();
  mGraphicsMac->OnMouseOut();
}

void IGraphicsCarbon::OnPaint(const DesktopRect& area) {
  if (mDetached) return;
  CallbackScope scope(this);
  // Only the controls that meet the repainted area are drawn: the draw bitmap keeps everything
  // else from earlier frames, and the view puts only that area on screen. At 60 frames per second
  // with a busy analyser this saves redrawing the whole editor every tick.
  IRECT r(area.left, area.top, area.right, area.bottom);
  mGraphicsMac->Draw(&r);
}

void IGraphicsCarbon::OnTimer() {
  if (mDetached) return;
  CallbackScope scope(this);
  IRECT dirty;
  const bool redraw = mGraphicsMac->EditorTick(&dirty);
  // The plug-in's timer work may have closed this view.
  if (mDetached) return;
  if (redraw) mView->Invalidate(DesktopRect{dirty.L, dirty.T, dirty.R, dirty.B});
  if (mTooltipCountdown != 0 && --mTooltipCountdown == 0) {
    if (mTooltipShown) {
      HideTag();
    } else {
      mView->ShowTooltip(mTooltipText, mLastX, mLastY + 23);
      mTooltipShown = true;
      mTooltipCountdown = mGraphicsMac->FrameRate() * 10;
    }
  }
  // Last, once the tick's own work is done: a resize the tick asked for may close this view and
  // open another; inside this scope the closed view is only retired, so the front-end that called
  // this is still there when it returns.
  mGraphicsMac->PerformPendingResize();
}

void IGraphicsCarbon::OnFileDrop(const char* path, int x, int y) {
  if (mDetached || !path || !*path) return;
  CallbackScope scope(this);
  mGraphicsMac->OnFileDrop(path, x, y);
}

bool IGraphicsCarbon::BuildCarbonMenu(const IPopupMenu* menu, DesktopMenu* out) {
  if (!menu || menu->GetNItems() == 0) return false;
  out->items.clear();
  for (int i = 0; i < menu->GetNItems(); ++i) {
    const IPopupMenuItem* item = menu->ItemAt(i);
    DesktopMenuItem d;
    if (item->IsSeparator()) {
      d.flags = kDesktopMenuSeparator;  // a separator stays one whatever else it carries
      out->items.push_back(std::move(d));
      continue;
    }
    d.label = FormatItemLabel(*menu, i);
    d.flags = item->GetFlags() & (kDesktopMenuDisabled | kDesktopMenuTitle | kDesktopMenuChecked);
    DesktopMenu sub;
    if (item->GetSubmenu() && item->GetSubmenu() != menu && BuildCarbonMenu(item->GetSubmenu(), &sub)) {
      d.hasSubmenu = true;
      d.submenu = std::move(sub.items);
    }
    out->items.push_back(std::move(d));
  }
  return true;
}

IPopupMenu* IGraphicsCarbon::ShowPopupMenu(IPopupMenu* menu, IRECT* rect) {
  if (mDetached || !menu || !rect) return nullptr;
  CallbackScope scope(this);
  DesktopMenu desktopMenu;
  if (!BuildCarbonMenu(menu, &desktopMenu)) return nullptr;
  HideTag();
  mView->SetMenuScale(mGraphicsMac->GetGUIScaleY());
  const DesktopMenuPath path = mView->RunPopupMenu(desktopMenu, rect->L, rect->B + 5);
  if (path.empty()) return nullptr;
  // The answer is an item path within this call's copy; walk the same path through the models.
  IPopupMenu* model = menu;
  for (size_t level = 0; level + 1 < path.size(); ++level) {
    const IPopupMenuItem* item = model->ItemAt(path[level]);
    if (!item || !item->GetSubmenu()) return nullptr;
    model = item->GetSubmenu();
  }
  if (!model->ItemAt(path.back())) return nullptr;
  model->SetChosenItemIdx(path.back());
  return model;
}

void IGraphicsCarbon::ShowTextEntry(IControl* control, IText* text, IRECT* rect, const char* initial, IParam* param) {
  if (mDetached || !control || !rect || mView->TextFieldOpen()) return;
  DesktopTextFieldSpec spec;
  spec.rect = DesktopRect{rect->L, rect->T, rect->R, rect->B};
  if (text) {
    spec.face = text->face;
    spec.sizePx = text->size;
    spec.align = text->align == IText::kAlignNear ? 0 : text->align == IText::kAlignFar ? 2 : 1;
  }
  spec.initialText = initial ? initial : "";
  mView->ShowTextField(spec);
  mEdControl = control;
  mEdParam = param;
}

void IGraphicsCarbon::EndUserInput(bool commit) {
  if (!mView) return;
  CallbackScope scope(this);
  std::string text;
  const bool open = mView->TextFieldOpen();
  if (open) text = mView->TextField()->Text();
  // Everything is cleared before the result goes out, so a nested end of input (from the
  // plug-in's reaction to the value) finds no field left to end.
  IControl* control = mEdControl;
  IParam* param = mEdParam;
  mEdControl = nullptr;
  mEdParam = nullptr;
  mView->EndTextField();
  if (open && commit && control && !mDetached) {
    if (param) {
      mGraphicsMac->ApplyTextEntryResult(control, param, text.c_str());
    } else {
      control->OnTextEntered(text.c_str());
    }
  }
  if (!mDetached) {
    mView->Invalidate(DesktopRect{0, 0, mGraphicsMac->Width(), mGraphicsMac->Height()});
    mView->SetCursor(DesktopCursor::kArrow);
  }
}
