/*
 * Two popup-menu button controls for the analyser's parameters. IAnalyzerMenu builds a main menu
 * through AddEntry from toggle, action and submenu entries. mEntries is kept index-for-index with
 * the main menu's items, and ShowMenu uses that to map the chosen item back to a parameter.
 * IMyPopupMenuFilterNr rebuilds its list from one parameter's value texts on each click and maps
 * the chosen item, or a wheel step, onto a normalized value. Both keep an unscaled copy of their
 * bitmap and rescale from it.
 */
#include "editor/menus/IAnalyzerMenu.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

IRECTResize OneFrameAt(int x, int y, const IBitmap* bitmap) {
  // With no bitmap, an empty IBitmap is measured, and the control's rectangle is sized to one
  // frame of it.
  const FrameSize frame = FrameSizeOf(bitmap ? *bitmap : IBitmap());
  return IRECTResize::Scaled(x, y, frame.w, frame.h);
}

// A plain value as an item index: truncated, kept in the int range; NaN gives -1.
int Truncated(double plain) {
  // NaN is the only value not equal to itself.
  if (!(plain == plain)) return -1;
  if (plain >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (plain <= static_cast<double>(INT_MIN)) return INT_MIN;
  // Truncation goes toward zero, so 2.9 gives 2 and -0.5 gives 0.
  return static_cast<int>(std::trunc(plain));
}

int SlotOfKind(int kind) {
  switch (kind) {
    case kAnalyzerSubmenu1: return 0;
    case kAnalyzerSubmenu2: return 1;
    case kAnalyzerSubmenu3: return 2;
    case kAnalyzerSubmenu4: return 3;
    default: return -1;
  }
}

}  // namespace

IAnalyzerMenu::IAnalyzerMenu(IPlugBase* plug, int x, int y, IBitmap* button)
    : IControl(plug, OneFrameAt(x, y, button)), mButton(button ? *button : IBitmap()), mBaseButton(mButton) {}

// Entries and main-menu items are added in step, so an entry's position in mEntries equals its
// item index. A toggle with a negative index still adds an entry, for its separator, but an action
// with a negative index adds nothing.
void IAnalyzerMenu::AddEntry(const char* text, int index, int kind, int value) {
  const char* t = text ? text : "";
  if (kind == kAnalyzerToggle) {
    mEntries.push_back({t, index, false, false, -1});
    if (index < 0)
      mMain.InsertSeparator();
    else
      mMain.AddTextItem(t);
  } else if (kind == kAnalyzerAction) {
    if (index < 0) return;
    mEntries.push_back({t, index, false, true, value});
    mMain.AddTextItem(t);
  } else if (const int slot = SlotOfKind(kind); slot >= 0) {
    // Each of the four submenu slots takes one parameter only; later entries for a filled slot, or
    // for a missing parameter, are ignored.
    if (mSubParam[slot] >= 0) return;
    const IParam* param = mPlug->GetParam(index);
    if (!param) return;
    mSubParam[slot] = index;
    mEntries.push_back({t, index, true, false, -1});
    for (int i = 0; i < param->CountValueTexts(); ++i) mSub[slot].AddTextItem(param->GetValueText(i));
    mMain.AddSubmenuItem(t, &mSub[slot]);
  }
}

void IAnalyzerMenu::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  // Scales from mBaseButton so that repeated rescales do not compound.
  mButton = ScaledCopyOf(mPlug, &mBaseButton, scaleX, scaleY);
}

bool IAnalyzerMenu::Draw(IGraphics* graphics) {
  // Frame 2 while the menu is open, otherwise frame 1.
  return graphics->DrawBitmapFrame(&mButton, &mRECT, mPressed ? 2 : 1, GetBlend());
}

void IAnalyzerMenu::ShowMenu() {
  IGraphics* graphics = EditorOf(mPlug);
  if (!graphics) return;
  for (int i = 0; i < static_cast<int>(mEntries.size()); ++i) {
    const AnalyzerMenuEntry& e = mEntries[i];
    if (e.index < 0 || e.action) continue;
    // A toggle item is checked only when its parameter's value truncates to 1.
    if (const IParam* p = mPlug->GetParam(e.index)) mMain.SetItemChecked(i, Truncated(p->Value()) == 1);
  }
  for (int s = 0; s < kSubmenuSlots; ++s)
    if (const IParam* p = mPlug->GetParam(mSubParam[s])) mSub[s].CheckOnly(Truncated(p->Value()));
  mMain.SetChosenItemIdx(-1);
  mPressed = true;
  SetDirty(false);
  IPopupMenu* picked = graphics->ShowPopupMenu(&mMain, &mRECT);
  mPressed = false;
  SetDirty(false);
  graphics->SetMouseDown(true);
  if (picked == &mMain) {
    const int d = mMain.GetChosenItemIdx();
    if (d < 0 || d >= static_cast<int>(mEntries.size())) return;
    const IPopupMenuItem* item = mMain.ItemAt(d);
    const AnalyzerMenuEntry& e = mEntries[d];
    if (!item || item->IsSeparator() || e.index < 0) return;
    if (e.action) {
      // Value 1 opens a save dialog and 0 an open dialog; 2 shows no dialog; any other value does
      // nothing. All three accepted values end in HandleParamChange.
      if (e.value == 1) {
        std::string file = mSaveFile;
        graphics->ShowFileDialog(&file, 1, &mSaveFolder, mSaveExtensions.c_str());
      } else if (e.value == 0) {
        std::string file = mOpenFile;
        graphics->ShowFileDialog(&file, 0, &mOpenFolder, mOpenExtensions.c_str());
      } else if (e.value != 2) {
        return;
      }
      mPlug->HandleParamChange(e.index);
      return;
    }
    if (e.submenu) return;
    IParam* param = mPlug->GetParam(e.index);
    if (!param) return;
    // Flips the item's checked state: checked gives 0 and unchecked gives 1, held within the
    // parameter's range.
    const double plain = std::clamp(item->IsChecked() ? 0.0 : 1.0, param->GetMin(), param->GetMax());
    // An edit like any other: the host is told, then the plug-in handles it.
    mPlug->SetParameterFromGUI(e.index, param->ValueToNormalized(plain));
    return;
  }
  for (int s = 0; s < kSubmenuSlots; ++s) {
    if (picked != &mSub[s]) continue;
    const int k = mSub[s].GetChosenItemIdx();
    // The chosen submenu item's position becomes the parameter's plain value.
    if (k >= 0) graphics->ApplyUserValueToControls(mSubParam[s], static_cast<double>(k), false);
  }
}

IMyPopupMenuFilterNr::IMyPopupMenuFilterNr(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap,
                                           ActiveFlag activeFlag, int bandCount)
    : IControl(plug, OneFrameAt(x, y, bitmap), paramIdx),
      mBitmap(bitmap ? *bitmap : IBitmap()),
      mBaseBitmap(mBitmap),
      mActive(std::move(activeFlag)),
      mBandCount(mActive ? bandCount : 0) {}

void IMyPopupMenuFilterNr::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  mBitmap = ScaledCopyOf(mPlug, &mBaseBitmap, scaleX, scaleY);
}

void IMyPopupMenuFilterNr::SetToItem(int k) {
  // A single value text leaves nothing to choose (and k / (count - 1) undefined).
  if (mCount <= 1) return;
  // Maps item k onto 0..1 evenly; e.g. with 5 items, k 2 gives 0.5.
  mValue.store(static_cast<double>(k) / (mCount - 1));
}

void IMyPopupMenuFilterNr::ShowMenu() {
  IGraphics* graphics = EditorOf(mPlug);
  // The items are rebuilt on every opening, so changed value texts or active flags show up.
  mMenu.ClearItems();
  mMenu.SetChosenItemIdx(-1);
  const IParam* param = GetParam();
  if (param) {
    mCount = param->CountValueTexts();
    for (int i = 0; i < mCount; ++i) {
      std::string text = param->GetValueText(i);
      // Only the first mBandCount items are asked about, and those flagged 1 get " (A)".
      if (i < mBandCount && mActive(i) == 1) text += " (A)";
      mMenu.AddTextItem(text.c_str());
    }
    mMenu.CheckOnly(Truncated(param->Value()));
  }
  // Without an editor, the menu is built but never shown and the value stays as it was.
  if (!graphics) return;
  graphics->SetMouseDown(false);
  mPressed = true;
  IPopupMenu* picked = graphics->ShowPopupMenu(&mMenu, &mRECT);
  mPressed = false;
  // The menu swallowed the click's mouse-up: the value sent next still belongs to the click.
  graphics->SetMouseDown(true);
  IMouseMod last = graphics->GetLastMouseMod();
  last.L = true;
  graphics->SetLastMouseMod(last);
  const int k = mMenu.GetChosenItemIdx();
  // An index outside the rebuilt item count is ignored, and so is a choice from another menu.
  if (picked == &mMenu && k >= 0 && k < mCount) {
    mMenu.CheckOnly(k);
    SetToItem(k);
  }
}

void IMyPopupMenuFilterNr::OnMouseDown(int x, int y, IMouseMod* mod) {
  ShowMenu();
  // The control is marked dirty after ShowMenu has set the value, and the mouse-down state that
  // ShowMenu set is cleared only after that.
  SetRedrawPending();
  SetDirty(true);
  if (IGraphics* graphics = EditorOf(mPlug)) graphics->SetMouseDown(false);
}

void IMyPopupMenuFilterNr::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  const IParam* param = GetParam();
  if (!param) return;
  mCount = param->CountValueTexts();
  // long long keeps current - delta from overflowing when Truncated saturates. For example, a
  // value of 3 and delta 1 give item 2.
  long long k = static_cast<long long>(Truncated(param->Value())) - delta;
  // With no value texts, the clamp gives 0 and SetToItem then leaves the value as it is.
  k = std::max(0LL, std::min(k, static_cast<long long>(mCount) - 1));
  SetToItem(static_cast<int>(k));
  SetRedrawPending();
  SetDirty(true);
}

int IMyPopupMenuFilterNr::FrameFor(int frames, double value) {
  if (frames < 1) return 1;
  if (!(value == value)) return 1;
  // Rounds value across frames 1..frames; e.g. 5 frames and 0.5 give frame 3, and 1.0 gives frame
  // 5. A frame count under 1 or a NaN value gives frame 1.
  const double f = std::trunc((frames - 1) * value + 0.5) + 1.0;
  return static_cast<int>(std::clamp(f, 1.0, static_cast<double>(frames)));
}

bool IMyPopupMenuFilterNr::Draw(IGraphics* graphics) {
  return graphics->DrawBitmapFrame(&mBitmap, &mRECT, FrameFor(mBitmap.frameCount, GetValue()), GetBlend());
}
