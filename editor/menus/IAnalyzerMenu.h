#pragma once
// Two small menu controls that change view and navigation parameters.
//
// IAnalyzerMenu: the analyser options button. Its menu is described by entries the layout adds:
// check-mark items over on/off parameters, separators, submenus listing an enumerated parameter's
// value texts, and actions that send a command. Check marks are read from the parameters at every
// opening. Toggles and submenu picks are edits like any other: the host is told and the plug-in
// handles them.
//
// IMyPopupMenuFilterNr: the band selector. A click lists the bands by the listed parameter's value
// texts, "(A)" behind the active ones, the current one checked; the value is sent after the menu
// closes, chosen or not; the wheel steps through the bands.
//
// Threads: main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"

struct AnalyzerMenuEntry {
  std::string text;
  int index = -1;
  bool submenu = false;
  bool action = false;
  int value = -1;
};

// The kind argument of IAnalyzerMenu::AddEntry.
enum AnalyzerEntryKind : int {
  kAnalyzerToggle = 0,
  kAnalyzerSubmenu1 = 1,
  kAnalyzerAction = 2,
  kAnalyzerSubmenu2 = 3,
  kAnalyzerSubmenu3 = 4,
  kAnalyzerSubmenu4 = 5,
};

class IAnalyzerMenu : public IControl {
 public:
  static constexpr int kSubmenuSlots = 4;

  // One frame of the button image at (x, y), scaled.
  IAnalyzerMenu(IPlugBase* plug, int x, int y, IBitmap* button);

  // A toggle (a separator with index < 0), a submenu in slot 1..4 (a used slot ignores the call),
  // or an action (needs index >= 0).
  void AddEntry(const char* text, int index, int kind, int value = -1);

  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override { ShowMenu(); }
  bool Draw(IGraphics* graphics) override;

  void ShowMenu();
  const IPopupMenu& GetMainMenu() const { return mMain; }
  const IPopupMenu& GetSubmenu(int slot) const { return mSub[slot]; }
  int NEntries() const { return static_cast<int>(mEntries.size()); }
  const IBitmap& GetLoadedBitmap() const { return mBaseButton; }

 private:
  IPopupMenu mMain;
  IPopupMenu mSub[kSubmenuSlots];
  int mSubParam[kSubmenuSlots] = {-1, -1, -1, -1};
  std::vector<AnalyzerMenuEntry> mEntries;
  IBitmap mButton, mBaseButton;
  bool mPressed = false;
  std::string mOpenFolder, mOpenFile, mOpenExtensions;
  std::string mSaveFolder, mSaveFile, mSaveExtensions;
};

class IMyPopupMenuFilterNr : public IControl {
 public:
  // Band b's active flag (1 for active), read at every opening for b < the band count.
  using ActiveFlag = std::function<int(int band)>;

  // One frame of the image at (x, y), scaled, bound to paramIdx.
  IMyPopupMenuFilterNr(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap, ActiveFlag activeFlag,
                       int bandCount);

  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;
  bool OnKeyDown(int x, int y, int keyCode) override { return false; }
  bool Draw(IGraphics* graphics) override;

  const IPopupMenu& GetMenu() const { return mMenu; }
  const IBitmap& GetLoadedBitmap() const { return mBaseBitmap; }
  // The frame drawn for a normalised value with the image's frame count.
  static int FrameFor(int frames, double value);

 private:
  void ShowMenu();
  void SetToItem(int k);

  IBitmap mBitmap, mBaseBitmap;
  int mCount = 0;
  IPopupMenu mMenu;
  bool mPressed = false;
  ActiveFlag mActive;
  int mBandCount;
};
