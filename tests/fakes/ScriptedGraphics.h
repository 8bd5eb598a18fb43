#pragma once
// A headless editor whose platform answers are scripted and whose platform calls are recorded:
// blits, popup menus (with the item the "user" picks), value fields (committed on demand), message
// dialogs and view closes. Header-only, so the fakes library does not depend on the graphics room.

#include <functional>
#include <string>
#include <vector>

#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"
#include "graphics/IGraphicsHeadless.h"

class ScriptedGraphics : public IGraphicsHeadless {
 public:
  struct MenuShown {
    std::vector<std::string> items;
    std::vector<bool> checked;
    IRECT area;
  };
  struct TextEntryShown {
    IControl* control;
    IRECT area;
    std::string initialText;
    IParam* param;
  };
  struct DialogShown {
    std::string text, caption;
    int type;
  };

  using IGraphicsHeadless::IGraphicsHeadless;

  // The item the next popup menus return as chosen; -1 cancels.
  int popupChoice = -1;
  // Runs while a popup menu is shown, before the choice is made (what the editor looks like then).
  std::function<void()> whileMenuShown;
  int dialogResult = 1;
  int viewClosesInsideTimer = 0;  // CloseView calls made while the view's timer callback ran

  std::vector<IRECT> blits;
  std::vector<MenuShown> menus;
  std::vector<TextEntryShown> textEntries;
  std::vector<DialogShown> dialogs;

  bool BlitToScreen(IRECT* area) override {
    blits.push_back(area ? *area : IRECT());
    return true;
  }
  IPopupMenu* ShowPopupMenu(IPopupMenu* menu, IRECT* area) override {
    ClearMouseCapture();
    MenuShown shown;
    for (int i = 0; i < menu->GetNItems(); ++i) {
      shown.items.emplace_back(menu->ItemTextAt(i));
      shown.checked.push_back(menu->IsChecked(i));
    }
    shown.area = area ? *area : IRECT();
    menus.push_back(shown);
    if (whileMenuShown) whileMenuShown();
    if (popupChoice < 0) return nullptr;
    menu->SetChosenItemIdx(popupChoice);
    return menu;
  }
  void ShowTextEntry(IControl* control, IText* text, IRECT* area, const char* initialText, IParam* param) override {
    textEntries.push_back({control, area ? *area : IRECT(), initialText ? initialText : "", param});
  }
  // The user commits the last value field with this text.
  void CommitTextEntry(const char* typed) {
    const TextEntryShown& e = textEntries.back();
    if (e.param) {
      ApplyTextEntryResult(e.control, e.param, typed);
    } else if (e.control) {
      e.control->OnTextEntered(typed);
    }
  }
  int ShowMessageDialog(const char* text, const char* caption, int type) override {
    dialogs.push_back({text ? text : "", caption ? caption : "", type});
    return dialogResult;
  }
  void CloseView() override {
    if (InViewTimerCallback()) ++viewClosesInsideTimer;
    IGraphicsHeadless::CloseView();
  }
};
