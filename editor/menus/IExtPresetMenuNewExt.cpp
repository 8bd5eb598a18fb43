/*
 * Draws and runs the preset bar: a menu button, the current preset's name, and previous/next
 * arrows over the plug-in's preset slots. Menu file actions set mPresetPath, then go through
 * SendTag: hand-over first, then the plug-in's GUI action. Factory picks and arrow steps go
 * through RecallFactoryPreset instead. That function copies slot k into working slot 0 under the
 * plug-in mutex, loads it and reports to the host. mFactoryIndex remembers the recalled factory
 * slot so the arrows and the check mark can follow it, and any main-menu or user-file pick clears
 * it to -1.
 */
#include "editor/menus/IExtPresetMenuNewExt.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "editor/menus/MenuFiles.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

// Cap on the preset name kept for drawing and the tooltip.
constexpr int kMaxNameCharacters = 255;

// Half-open hit test. An empty or inverted rectangle never hits.
bool Inside(const IRECT& r, int x, int y) { return r.L < r.R && r.T < r.B && x >= r.L && x < r.R && y >= r.T && y < r.B; }

IRECT FrameAt(const IBitmap& bitmap, int x, int y) {
  const FrameSize f = FrameSizeOf(bitmap);
  return IRECT(x, y, x + f.w, y + f.h);
}

// The file name a save dialog suggests for a preset: its name as a single file-name component
// ("/" cannot be in one), with the extension; empty when nothing of the name is left.
std::string SuggestedFileName(const char* presetName, const std::string& extension) {
  std::string name = presetName ? presetName : "";
  std::replace(name.begin(), name.end(), '/', '-');
  const size_t first = name.find_first_not_of(" .");  // no hidden file, no "." or ".."
  const size_t last = name.find_last_not_of(' ');
  if (first == std::string::npos) return std::string();
  // last is never npos here, because name[first] is not a space.
  return name.substr(first, last - first + 1) + "." + extension;
}

}  // namespace

IExtPresetMenuNewExt::IExtPresetMenuNewExt(IPlugBase* plug, const Settings& s)
    : IControl(plug, [&] {
        const IRECT menu = FrameAt(s.menu, s.menuX, s.menuY);
        const IRECT prev = FrameAt(s.previous, s.previousX, s.previousY);
        const IRECT next = FrameAt(s.next, s.nextX, s.nextY);
        const int right = std::max({s.name.R, menu.R, prev.R, next.R});
        const int bottom = std::max({s.name.B, menu.B, prev.B, next.B});
        return IRECTResize::Scaled(s.menuX, s.menuY, right - s.menuX, bottom - s.menuY);
      }()),
      mMenuBitmap(s.menu),
      mPreviousBitmap(s.previous),
      mNextBitmap(s.next),
      mBaseMenuBitmap(s.menu),
      mBasePreviousBitmap(s.previous),
      mBaseNextBitmap(s.next),
      mLoadTag(s.loadTag),
      mSaveTag(s.saveTag),
      mSaveDefaultTag(s.saveDefaultTag),
      mResetTag(s.resetTag),
      mUserFolder(s.userFolder),
      mExtension(s.extension),
      mUserFilter("." + s.extension),
      mBaseStyle(s.style),
      mMaxNameLength(s.maxNameLength) {
  mBaseMenuRect = mMenuRect = FrameAt(s.menu, s.menuX, s.menuY);
  mBaseNameRect = mNameRect = s.name;
  mBasePreviousRect = mPreviousRect = FrameAt(s.previous, s.previousX, s.previousY);
  mBaseNextRect = mNextRect = FrameAt(s.next, s.nextX, s.nextY);
  SetText(s.style);
}

bool IExtPresetMenuNewExt::CopyPresetSlot(IPlugBase* plug, int source, int destination, bool withName) {
  if (!plug) return false;
  // The mutex is recursive, so a caller already holding it can call this function.
  std::lock_guard<std::recursive_mutex> lock(plug->GetMutex());
  IPresetSlot* from = plug->GetPresetSlot(source);
  IPresetSlot* to = plug->GetPresetSlot(destination);
  if (!from || !to) return false;
  // Copying a slot onto itself leaves the data and name untouched and still returns true.
  if (from != to) to->chunk = from->chunk;
  to->initialised = from->initialised;
  // An empty source name leaves the destination's name as it was.
  if (withName && from->name[0] != '\0' && from != to) to->SetName(from->name);
  return true;
}

void IExtPresetMenuNewExt::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  // Bitmaps are rebuilt from the unscaled copies, so repeated rescaling does not compound.
  // Rectangles follow the editor's GUI scale when there is an editor.
  mMenuBitmap = ScaledCopyOf(mPlug, &mBaseMenuBitmap, scaleX, scaleY);
  mPreviousBitmap = ScaledCopyOf(mPlug, &mBasePreviousBitmap, scaleX, scaleY);
  mNextBitmap = ScaledCopyOf(mPlug, &mBaseNextBitmap, scaleX, scaleY);
  IGraphics* graphics = EditorOf(mPlug);
  const double gx = graphics ? graphics->GetGUIScaleX() : scaleX;
  const double gy = graphics ? graphics->GetGUIScaleY() : scaleY;
  mMenuRect = ScaleRect(mBaseMenuRect, gx, gy);
  mNameRect = ScaleRect(mBaseNameRect, gx, gy);
  mPreviousRect = ScaleRect(mBasePreviousRect, gx, gy);
  mNextRect = ScaleRect(mBaseNextRect, gx, gy);
  IText style = mBaseStyle;
  // The font size is truncated toward zero. Clearing cachedFont stops the old-size font from being
  // reused.
  style.size = static_cast<int>(mBaseStyle.size * scaleY);
  style.cachedFont = nullptr;
  SetText(style);
}

void IExtPresetMenuNewExt::OnMouseUp(int x, int y, IMouseMod* mod) {
  // Releasing the mouse re-arms the arrows. Until then, HandleClick ignores further arrow clicks.
  mPreviousPressed = false;
  mNextPressed = false;
  SetDirty(false);
}

void IExtPresetMenuNewExt::HandleClick(int x, int y) {
  // Clears the editor's mouse-down mark before any menu or recall runs.
  if (IGraphics* graphics = EditorOf(mPlug)) graphics->SetMouseDown(false);
  if (Inside(mMenuRect, x, y) || Inside(mNameRect, x, y)) {
    mMenuPressed = true;
    SetDirty(true);
    ShowMenu();
    mMenuPressed = false;
    SetDirty(true);
  }
  const int n = mPlug->NPresets();
  const int m = mFactoryIndex;
  // m <= 0 means no factory preset is current, so previous does nothing. With n=5 slots: m=3 gives
  // target 2, and m=1 gives target 1, which equals m, so nothing happens (no wrap).
  if (Inside(mPreviousRect, x, y) && !mPreviousPressed && n > 1 && m > 0) {
    const int target = std::max(1, std::min(m, n) - 1);
    if (target != m) {
      mPreviousPressed = true;
      SetDirty(false);
      RecallFactoryPreset(target);
    }
  }
  if (Inside(mNextRect, x, y) && !mNextPressed && n > 1) {
    // From no factory preset, next goes to slot 1. With n=5: m=2 gives 3, and m=4 gives
    // min(5,4)=4, which equals m, so nothing happens.
    const int target = m == -1 ? 1 : std::max(1, std::min(m + 1, n - 1));
    if (target != m) {
      mNextPressed = true;
      SetDirty(false);
      RecallFactoryPreset(target);
    }
  }
}

bool IExtPresetMenuNewExt::RecallFactoryPreset(int k) {
  // Slot 0 is the working slot, so only slots 1 to n-1 can be recalled.
  if (k < 1 || k >= mPlug->NPresets()) return false;
  if (!CopyPresetSlot(mPlug, k, 0, true)) return false;
  // The name copied into slot 0 is read before loading and written back afterwards, so slot 0
  // keeps the factory name whatever LoadPresetSlot does to it.
  const std::string name = mPlug->GetPresetSlotName(0);
  mPlug->LoadPresetSlot(0, true);
  mPlug->SetPresetSlotName(0, name.c_str());
  // The host is told of the program change and of every parameter, since all values may have
  // changed.
  mPlug->ReportProgramChangeToHost();
  mPlug->ReportAllParamsToHost();
  mFactoryIndex = k;
  SetDirty(false);
  return true;
}

void IExtPresetMenuNewExt::SendTag(int tag) {
  if (mHandover) mHandover(*this);
  // The hand-over runs even with a negative tag. A negative tag does not reach the plug-in.
  if (tag >= 0) mPlug->HandleGUIAction(tag);
}

void IExtPresetMenuNewExt::ShowMenu() {
  IGraphics* graphics = EditorOf(mPlug);
  if (!graphics) return;
  IPopupMenu main, factory, user;
  main.AddTextItem("Load Preset...");
  main.AddTextItem("Reset to Default");
  main.InsertSeparator();
  main.AddTextItem("Save Preset...");
  main.AddTextItem("Save as Default");
  // Factory item i stands for slot i+1, so the check mark for slot s goes on item s-1.
  for (int slot = 1; slot < mPlug->NPresets(); ++slot) {
    factory.AddTextItem(mPlug->GetPresetSlotName(slot));
    if (slot == mFactoryIndex) factory.SetItemChecked(slot - 1, true);
  }
  main.InsertSeparator();
  main.AddSubmenuItem("Factory", &factory);
  const std::vector<MenuFile> files = ListMenuFiles(mUserFolder, mUserFilter, kUserLimit);
  for (const MenuFile& f : files) user.AddTextItem(f.text.c_str());
  // The User submenu and its separator appear only when the folder holds matching files.
  if (!files.empty()) {
    main.InsertSeparator();
    main.AddSubmenuItem("User", &user);
  }
  IPopupMenu* picked = graphics->ShowPopupMenu(&main, &mRECT);
  if (picked == &main) {
    const int item = main.GetChosenItemIdx();
    // Main items: 0 load, 1 reset, 2 separator, 3 save, 4 save as default.
    if (item == kLoad || item == kSave) {
      // Saving suggests the current preset's name, so a tweaked preset is saved under a name the
      // user knows.
      std::string file =
          item == kSave ? SuggestedFileName(mPlug->GetPresetSlotName(mPlug->GetCurrentPresetIdx()), mExtension) : "";
      // The dialog gets a copy, so browsing elsewhere never moves mUserFolder.
      std::string folder = mUserFolder;  // dialogs always start in the user folder
      graphics->ShowFileDialog(&file, item == kSave ? 1 : 0, &folder, mExtension.c_str());
      // The path is whatever the dialog left in file. The tag is sent in either case.
      mPresetPath = file;
      SendTag(item == kSave ? mSaveTag : mLoadTag);
    } else if (item == kReset) {
      SendTag(mResetTag);
    } else if (item == kSaveDefault) {
      SendTag(mSaveDefaultTag);
    }
    // Any pick reported on the main menu, separator included, clears the factory index.
    mFactoryIndex = -1;
  } else if (picked == &factory) {
    // A chosen index of -1 gives slot 0, which RecallFactoryPreset rejects.
    RecallFactoryPreset(factory.GetChosenItemIdx() + 1);
  } else if (picked == &user) {
    const int item = user.GetChosenItemIdx();
    // Indexes outside the listed files are ignored, leaving the path and the factory index as they
    // were.
    if (item >= 0 && item < static_cast<int>(files.size())) {
      mPresetPath = mUserFolder + files[item].fileName;
      SendTag(mLoadTag);
      mFactoryIndex = -1;
    }
  }
}

bool IExtPresetMenuNewExt::Draw(IGraphics* graphics) {
  graphics->DrawBitmapFrame(&mMenuBitmap, &mMenuRect, mMenuPressed ? 2 : 1, GetBlend());
  graphics->DrawBitmapFrame(&mPreviousBitmap, &mPreviousRect, mPreviousPressed ? 2 : 1, GetBlend());
  graphics->DrawBitmapFrame(&mNextBitmap, &mNextRect, mNextPressed ? 2 : 1, GetBlend());
  // The name is re-read from the current preset at every draw, capped at 255 characters, then
  // shortened in the middle to mMaxNameLength for display. The tooltip gets the first 79
  // characters.
  const char* name = mPlug->GetPresetSlotName(mPlug->GetCurrentPresetIdx());
  mNameText = FirstCharacters(name ? name : "", kMaxNameCharacters);
  const std::string shown = EllipsizeMiddle(mNameText, mMaxNameLength);
  graphics->DrawTextInRect(GetText(), shown.c_str(), &mNameRect);
  SetTooltip(FirstCharacters(mNameText, kTooltipCharacters).c_str());
  return true;
}
