#pragma once
// What the editor asks of the desktop outside its own window: message boxes, file dialogs, the
// colour chooser, opening links and files, and the mouse cursor. Two implementations: the
// desktop's own tools (DesktopServices) and a scripted one for tests and unattended runs
// (ScriptedServices).
//
// Threads: MessageBox may be called from any thread and blocks only its caller; the others are
// main-thread operations.

#include <cstdint>
#include <string>
#include <vector>

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // Shows text under caption with the given buttons (the first is the default) and waits. Returns
  // the index of the button pressed, or -1 when the box ended without one (or could not be shown).
  virtual int MessageBox(const std::string& text, const std::string& caption,
                         const std::vector<std::string>& buttons) = 0;
  // The same for an owner (an editor): CancelMessageBoxes(owner) ends its open boxes without a
  // button, and later ones at once, until ForgetOwner(owner). An editor going away uses this so
  // that a box its worker thread waits in cannot hold up the teardown.
  virtual int MessageBoxFor(const void* owner, const std::string& text, const std::string& caption,
                            const std::vector<std::string>& buttons) {
    return MessageBox(text, caption, buttons);
  }
  virtual void CancelMessageBoxes(const void* owner) {}
  virtual void ForgetOwner(const void* owner) {}
  // An open or save dialog starting in startDir (a real path) with defaultName filled in; types are
  // extensions without the dot, empty for any file. True and *chosen := the full path on OK.
  virtual bool FileDialog(bool save, const std::string& startDir, const std::string& defaultName,
                          const std::vector<std::string>& types, std::string* chosen) = 0;
  // rgb: 16-bit channels in (the starting colour) and out (the choice). False: cancelled, unchanged.
  virtual bool PickColor(uint16_t rgb[3]) = 0;
  // Opens a URL (asUrl) or a file with the desktop's handler. The target is handed over as one
  // argument, never through a shell. False when it could not be handed over.
  virtual bool OpenTarget(const std::string& target, bool asUrl) = 0;

  // The cursor, in top-down screen pixels. Hide and show report success.
  virtual bool HideCursor() = 0;
  virtual bool ShowCursor() = 0;
  virtual bool PointerPos(int* x, int* y) = 0;
  virtual void MoveCursor(int x, int y) = 0;
};
