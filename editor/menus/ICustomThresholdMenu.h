#pragma once
// The custom-threshold menu: a two-frame button and the current custom threshold's name. A click
// on either opens a menu that loads an audio file to compute a threshold from, imports or exports a
// ".cth" file, or imports one of the favourite ".cth" files; a dropped ".wav", ".aiff" or ".cth"
// file does the same after a question. The control does no file work: it stores the chosen path,
// sets the editor's mouse-down mark and hands the action to the plug-in (the audio file as a
// command through HandleParamChange, the threshold files through HandleGUIAction). A hand-over
// function, when set, passes the paths to the plug-in's own fields just before each action.
//
// Threads: main thread, except SetLabelText, which the plug-in also calls from the worker thread
// when an analysis ends; the name, the shown label and the tooltip are exchanged under a lock.

#include <functional>
#include <mutex>
#include <string>

#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"

class ICustomThresholdMenu : public IControl {
 public:
  // Menu item positions.
  enum Item : int { kLoadAudio = 0, kImport = 2, kExport = 3, kFavoritesTitle = 5, kFirstFavorite = 6 };
  static constexpr int kFavoritesLimit = 20;  // 21 items: the count is checked before each is added

  struct Settings {
    IRECTResize layout;
    IBitmap button;
    int buttonX = 0, buttonY = 0;
    IRECT label;
    IText style;
    int loadAudioCommand = -1, importTag = -1, exportTag = -1;
    std::string folder;  // ends in "/"
    std::string audioExtensions = "wav aiff";
    std::string thresholdExtension = "cth";
    std::string name;
    int maxLabelLength = 24;
  };

  ICustomThresholdMenu(IPlugBase* plug, const Settings& settings);

  // Called with this control just before an action is handed to the plug-in.
  void SetHandover(std::function<void(const ICustomThresholdMenu&)> handover) { mHandover = std::move(handover); }
  // Where the audio-file dialog starts, read again at every use (the plug-in keeps it in its state).
  void SetAudioFolderSource(std::function<std::string()> source) { mAudioFolderSource = std::move(source); }

  // Any thread.
  void SetLabelText(const char* name);
  std::string GetLabel() const;
  std::string GetFullName() const;

  const std::string& GetAudioPath() const { return mAudioPath; }
  const std::string& GetAudioFolder() const { return mAudioFolder; }
  const std::string& GetThresholdPath() const { return mThresholdPath; }
  const std::string& GetFavoritesFolder() const { return mFavoritesFolder; }
  bool IsPressed() const { return mPressed; }
  const IRECT& GetButtonRect() const { return mButtonRect; }
  const IRECT& GetLabelRect() const { return mLabelRect; }

  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override { HandleClick(x, y); }
  void OnMouseUp(int x, int y, IMouseMod* mod) override { SetDirty(false); }
  void OnFileDrop(const char* path) override;
  bool Draw(IGraphics* graphics) override;

  // The set union of the button and label rectangles (as drawn now).
  bool HitsMenu(int x, int y) const;
  void HandleClick(int x, int y);
  // Adds the favourites to menu; returns how many.
  int ListFavorites(IPopupMenu* menu);

 private:
  void ShowMenu();
  void HandAudioFile(const std::string& path);
  void HandThresholdFile(const std::string& path, int tag);

  IBitmap mButton, mBaseButton;
  IRECT mButtonRect, mLabelRect, mBaseButtonRect, mBaseLabelRect;
  bool mPressed = false;
  int mImportTag, mExportTag, mLoadAudioCommand;
  std::string mAudioPath, mAudioFolder, mFavoritesFolder, mThresholdPath;
  std::string mAudioExtensions, mThresholdExtension;
  IText mBaseStyle;
  int mMaxLabelLength;
  std::vector<std::string> mFavoriteFiles;  // real file names of the listed favourites
  std::function<void(const ICustomThresholdMenu&)> mHandover;
  std::function<std::string()> mAudioFolderSource;

  mutable std::mutex mLabelMutex;  // mFullName, mLabel and the tooltip
  std::string mFullName, mLabel;
};
