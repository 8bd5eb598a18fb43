#pragma once
// The "Info" menu: an invisible hot area over the editor's top-left corner. A click opens a menu
// with the About box, the manual and change-log links (opened by the platform, never through a
// shell), the tooltip and quality-link switches and the GUI-scale and offline-quality submenus. The
// switches and submenus are user edits through the controls bound to their parameters, so the host
// learns of them.
//
// Threads: main thread.

#include <string>

#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"

class IMyHelpMenuVORN : public IControl {
 public:
  struct Settings {
    IRECT rect;
    std::string manualLink, changeLogLink;
    int tooltipsParam = -1, guiScaleParam = -1, linkQualityParam = -1;
    int offlineQualityParam = -1, offlineOversamplingParam = -1;
  };

  IMyHelpMenuVORN(IPlugBase* plug, const Settings& settings);

  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {}
  bool Draw(IGraphics* graphics) override { return true; }

  void ShowMenu();
  const IPopupMenu& GetMainMenu() const { return mMain; }

  // The About box's text for the plug-in as it runs now.
  static std::string AboutText(IPlugBase* plug);

 private:
  // A separator and a check item over param; returns the item's index.
  int AddToggle(const char* text, int param);
  void AddSubmenu(const char* text, IPopupMenu* submenu, int param);

  IPopupMenu mMain, mGuiScale, mOversampling, mOfflineQuality, mOfflineOversampling;
  std::string mManualLink, mChangeLogLink;
  int mTooltipsParam, mGuiScaleParam, mOversamplingParam = -1, mGuiScaleResetCommand = -1, mToleranceParam = -1;
  int mLinkQualityParam, mOfflineQualityParam, mOfflineOversamplingParam;
  int mAboutIdx = -2, mManualIdx = -2, mVersionIdx = -2, mTooltipsIdx = -2, mToleranceIdx = -2, mResetIdx = -2,
      mLinkQualityIdx = -2;
};
