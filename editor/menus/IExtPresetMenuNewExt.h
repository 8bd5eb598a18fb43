#pragma once
// The preset bar: a menu button, the current preset's name and previous/next arrows. The menu
// loads and saves user preset files, resets to the default, saves the default, recalls a factory
// preset or loads one of the user's preset files; the arrows step through the factory presets
// without wrapping. File actions go to the plug-in through HandleGUIAction with the chosen path
// (a hand-over function passes it to the plug-in's field just before); factory presets are
// recalled here through the plug-in's preset slots (slot 0 is the working slot).
//
// Threads: main thread. The slot copy holds the plug-in mutex.

#include <functional>
#include <string>
#include <vector>

#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"

class IExtPresetMenuNewExt : public IControl {
 public:
  enum Item : int { kLoad = 0, kReset = 1, kSave = 3, kSaveDefault = 4 };
  static constexpr int kUserLimit = 20;  // 21 items
  static constexpr int kTooltipCharacters = 79;

  struct Settings {
    IBitmap menu, previous, next;
    int menuX = 0, menuY = 0, previousX = 0, previousY = 0, nextX = 0, nextY = 0;
    IRECT name;
    IText style;
    int loadTag = -1, saveTag = -1, saveDefaultTag = -1, resetTag = -1;
    std::string userFolder;  // ends in "/"
    std::string extension = "vrx";
    int maxNameLength = 21;
  };

  IExtPresetMenuNewExt(IPlugBase* plug, const Settings& settings);

  void SetHandover(std::function<void(const IExtPresetMenuNewExt&)> handover) { mHandover = std::move(handover); }

  // The destination slot := a byte copy of the source slot's data and, with withName and a source
  // name, its name. Nothing unless both are slots of the plug-in; under the plug-in mutex.
  static bool CopyPresetSlot(IPlugBase* plug, int source, int destination, bool withName);

  const std::string& GetPresetPath() const { return mPresetPath; }
  int GetFactoryIndex() const { return mFactoryIndex; }
  const std::string& GetNameText() const { return mNameText; }

  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override { HandleClick(x, y); }
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;

  void HandleClick(int x, int y);
  // Recalls factory slot k (1 <= k < slot count); false when k is not such a slot.
  bool RecallFactoryPreset(int k);

 private:
  void ShowMenu();
  void SendTag(int tag);

  IBitmap mMenuBitmap, mPreviousBitmap, mNextBitmap;
  IBitmap mBaseMenuBitmap, mBasePreviousBitmap, mBaseNextBitmap;
  IRECT mMenuRect, mNameRect, mPreviousRect, mNextRect;
  IRECT mBaseMenuRect, mBaseNameRect, mBasePreviousRect, mBaseNextRect;
  bool mMenuPressed = false, mPreviousPressed = false, mNextPressed = false;
  int mLoadTag, mSaveTag, mSaveDefaultTag, mResetTag;
  std::string mUserFolder, mPresetPath, mExtension, mUserFilter, mNameText;
  IText mBaseStyle;
  int mMaxNameLength;
  int mFactoryIndex = -1;
  std::function<void(const IExtPresetMenuNewExt&)> mHandover;
};
