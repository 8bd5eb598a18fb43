#pragma once
// PlatformServices for a person at a Linux desktop. Dialogs use zenity or kdialog when one is
// installed; message boxes fall back to a plain window of our own on the X display, so an answer
// is never lost silently (where not even that window can be shown, standard error says so, and
// why), and a file dialog that neither program can show says so in such a box
// (NoFileDialogMessage) and ends as cancelled. Links and files open through xdg-open. Every
// helper program is started with an argument vector (never a shell). A dialog program ends
// unanswered, with every program it started (Spawn.h), when its owner's boxes are cancelled or an
// editor's window is asked to close or goes, as our own box does (X11MessageBox.h); whatever status
// it then ends with, nothing else is asked in its place. The cursor is handled on the X display.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "platform/desktop/PlatformServices.h"

struct _XDisplay;

class DesktopServices : public PlatformServices {
 public:
  DesktopServices() = default;
  ~DesktopServices() override;

  int MessageBox(const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons) override;
  int MessageBoxFor(const void* owner, const std::string& text, const std::string& caption,
                    const std::vector<std::string>& buttons) override;
  void CancelMessageBoxes(const void* owner) override;
  void ForgetOwner(const void* owner) override;
  bool FileDialog(bool save, const std::string& startDir, const std::string& defaultName,
                  const std::vector<std::string>& types, std::string* chosen) override;
  bool PickColor(uint16_t rgb[3]) override;
  bool OpenTarget(const std::string& target, bool asUrl) override;
  bool HideCursor() override;
  bool ShowCursor() override;
  bool PointerPos(int* x, int* y) override;
  void MoveCursor(int x, int y) override;

 private:
  struct PendingBox;
  _XDisplay* CursorDisplay();
  std::mutex mBoxMutex;
  std::vector<PendingBox*> mPendingBoxes;
  std::set<const void*> mCancelledOwners;
  std::mutex mCursorMutex;
  _XDisplay* mCursorDisplay = nullptr;
  bool mCursorDisplayTried = false;
  bool mCursorDisplayLost = false;
};

// What a file action shows when no dialog program is installed.
constexpr const char* kNoFileDialogMessage =
    "The file dialog could not be opened: it needs zenity or kdialog, and neither is installed.";
// What it shows when neither program showed the dialog: each is either not installed or ended
// with its own status for "cannot show the dialog".
std::string NoFileDialogMessage(bool zenityCouldNotShow, bool kdialogCouldNotShow);

// The path a dialog program starts from: the folder (with one "/" after it) and the suggested
// name, which may be empty.
std::string DialogStartPath(const std::string& folder, const std::string& name);

// The colour a dialog tool printed ("rgb(r,g,b)", "rgba(r,g,b,a)" or "#rrggbb"), as 16-bit
// channels; false when the text is none of these.
bool ParseToolColor(const std::string& text, uint16_t rgb[3]);
