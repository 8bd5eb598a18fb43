#include "platform/desktop/DesktopServices.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/desktop/Spawn.h"
#include "platform/desktop/x11/X11Connection.h"
#include "platform/desktop/x11/X11MessageBox.h"

namespace {

std::string TrimLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The dialog programs, in the order they are asked, each with the status it ends with by itself
// when it cannot show its dialog at all (zenity's -1; kdialog's -2), as opposed to the person's
// answer: zenity 1 (cancel, or the window closed) and 5 (timed out), kdialog 1 and 2 (no, cancel).
struct DialogProgram {
  const char* name;
  int cannotShow;
};
constexpr DialogProgram kZenity{"zenity", 255}, kKdialog{"kdialog", 254};

// A dialog program waits for a person: it ends unanswered once `cancel` (when given) becomes true,
// and as our own box ends, when an editor's window is asked to close or goes (X11MessageBox.h).
// Once either has happened it is not started at all, and reported as stopped.
SpawnResult RunDialog(const DialogProgram& program, std::vector<std::string> args, bool captureOutput,
                      const std::atomic<bool>* cancel = nullptr) {
  X11EditorWindowWatch editors;
  const auto stop = [&] { return (cancel && cancel->load()) || editors.Ended(); };
  if (stop()) {
    SpawnResult none;
    none.stopped = true;
    return none;
  }
  args.insert(args.begin(), program.name);
  return RunProgram(args, captureOutput, 65536, stop);
}

// Whether a dialog program could not show its dialog, though installed: it ended by itself with its
// own status for that.
bool CouldNotShow(const DialogProgram& program, const SpawnResult& r) {
  return !r.stopped && r.started && r.exitCode == program.cannotShow;
}

// Whether a dialog program was missing, so that the next way of asking is tried (for every kind of
// dialog alike): not installed, not started (127, a shell's "not found", also what the start
// reports when the program cannot be run), or ended by itself with its own status for "cannot show
// the dialog". Any other status is an answer, a cancel among them, and 126 (a wrapper's "cannot
// execute" for what it runs) is its own. A program we stopped was there, whatever status it ended
// with (a wrapper script answers SIGTERM as it likes): the answer is no longer wanted, and nothing
// else opens.
bool Missing(const DialogProgram& program, const SpawnResult& r) {
  return !r.stopped && (!r.started || r.exitCode == 127 || CouldNotShow(program, r));
}

// zenity's answer: exit 0 the OK button, 1 the cancel button or, with the extra button's label on
// standard output, the extra button; anything else (closed, timed out) no button.
int ZenityMessage(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                  bool* ran, const std::atomic<bool>* cancel) {
  std::vector<std::string> args = {buttons.size() > 1 ? "--question" : "--info", "--no-markup", "--title=" + caption,
                                   "--text=" + text, "--ok-label=" + buttons[0]};
  if (buttons.size() > 1) args.push_back("--cancel-label=" + buttons[1]);
  if (buttons.size() > 2) args.push_back("--extra-button=" + buttons[2]);
  const SpawnResult r = RunDialog(kZenity, args, true, cancel);
  *ran = !Missing(kZenity, r);
  if (!*ran || r.stopped) return -1;
  if (r.exitCode == 0) return 0;
  if (r.exitCode == 1) {
    if (buttons.size() > 2 && TrimLine(r.output) == buttons[2]) return 2;
    return buttons.size() > 1 ? 1 : -1;
  }
  return -1;
}

int KdialogMessage(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                   bool* ran, const std::atomic<bool>* cancel) {
  std::vector<std::string> args = {"--title", caption};
  if (buttons.size() == 1) {
    args.insert(args.end(), {"--msgbox", text});
  } else if (buttons.size() == 2) {
    args.insert(args.end(), {"--yesno", text, "--yes-label", buttons[0], "--no-label", buttons[1]});
  } else {
    args.insert(args.end(), {"--yesnocancel", text, "--yes-label", buttons[0], "--no-label", buttons[1],
                             "--cancel-label", buttons[2]});
  }
  const SpawnResult r = RunDialog(kKdialog, args, false, cancel);
  *ran = !Missing(kKdialog, r);
  if (!*ran || r.stopped) return -1;
  if (r.exitCode == 0) return 0;
  if (r.exitCode == 1) return buttons.size() > 1 ? 1 : -1;
  if (r.exitCode == 2) return buttons.size() > 2 ? 2 : -1;
  return -1;
}

}  // namespace

DesktopServices::~DesktopServices() {
  CloseOwnX11Display(mCursorDisplay);
}

struct DesktopServices::PendingBox {
  const void* owner = nullptr;
  std::atomic<bool> cancel{false};
};

int DesktopServices::MessageBox(const std::string& text, const std::string& caption,
                                const std::vector<std::string>& buttons) {
  return MessageBoxFor(nullptr, text, caption, buttons);
}

int DesktopServices::MessageBoxFor(const void* owner, const std::string& text, const std::string& caption,
                                   const std::vector<std::string>& buttons) {
  if (buttons.empty()) return -1;
  PendingBox box;
  box.owner = owner;
  {
    std::lock_guard<std::mutex> lock(mBoxMutex);
    if (owner && mCancelledOwners.count(owner)) return -1;
    mPendingBoxes.push_back(&box);
  }
  int answer = -1;
  bool ran = false;
  answer = ZenityMessage(text, caption, buttons, &ran, &box.cancel);
  if (!ran && !box.cancel.load()) answer = KdialogMessage(text, caption, buttons, &ran, &box.cancel);
  if (!ran && !box.cancel.load()) {
    answer = X11MessageBox(text, caption, buttons, &box.cancel);
    ran = answer != kX11MessageBoxUnavailable && answer != kX11MessageBoxNotShown;
    if (!ran) {
      // No way to ask anyone: say so where a person may look, and why, and report that no button
      // was pressed.
      std::fprintf(stderr, "%s: %s (%s; answered with no button)\n", caption.c_str(), text.c_str(),
                   answer == kX11MessageBoxNotShown ? "not shown: a new connection to the X display failed"
                                                    : "no dialog available");
      answer = -1;
    }
  }
  std::lock_guard<std::mutex> lock(mBoxMutex);
  mPendingBoxes.erase(std::find(mPendingBoxes.begin(), mPendingBoxes.end(), &box));
  return box.cancel.load() ? -1 : answer;
}

void DesktopServices::CancelMessageBoxes(const void* owner) {
  if (!owner) return;
  std::lock_guard<std::mutex> lock(mBoxMutex);
  mCancelledOwners.insert(owner);
  for (PendingBox* box : mPendingBoxes)
    if (box->owner == owner) box->cancel.store(true);
}

void DesktopServices::ForgetOwner(const void* owner) {
  std::lock_guard<std::mutex> lock(mBoxMutex);
  mCancelledOwners.erase(owner);
}

std::string NoFileDialogMessage(bool zenityCouldNotShow, bool kdialogCouldNotShow) {
  const std::string start = "The file dialog could not be opened: ";
  if (zenityCouldNotShow && kdialogCouldNotShow) return start + "neither zenity nor kdialog could show it.";
  if (zenityCouldNotShow) return start + "zenity could not show it, and kdialog is not installed.";
  if (kdialogCouldNotShow) return start + "kdialog could not show it, and zenity is not installed.";
  return kNoFileDialogMessage;
}

std::string DialogStartPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // The dialog programs read "folder/" as the folder with no name and "folder/name" as a name
  // suggested there; a folder given with its own trailing "/" must not double it.
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  if (start != "/") start += '/';
  return start + name;
}

bool DesktopServices::FileDialog(bool save, const std::string& startDir, const std::string& defaultName,
                                 const std::vector<std::string>& types, std::string* chosen) {
  const std::string start = DialogStartPath(startDir, defaultName);
  std::string patterns;
  for (const std::string& t : types) patterns += (patterns.empty() ? "*." : " *.") + t;
  std::vector<std::string> args = {"--file-selection", "--filename=" + start};
  if (save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
  if (!patterns.empty()) args.push_back("--file-filter=" + patterns);
  SpawnResult r = RunDialog(kZenity, args, true);
  if (Missing(kZenity, r)) {
    const bool zenityCouldNotShow = CouldNotShow(kZenity, r);
    args = {save ? "--getsavefilename" : "--getopenfilename", start};
    if (!patterns.empty()) args.push_back(patterns);
    r = RunDialog(kKdialog, args, true);
    if (Missing(kKdialog, r)) {
      // Neither program showed the dialog: an action that silently did nothing would leave the
      // user guessing, so the box (our own window when no dialog program runs) says why.
      MessageBox(NoFileDialogMessage(zenityCouldNotShow, CouldNotShow(kKdialog, r)), "File dialog", {"OK"});
      return false;
    }
  }
  if (!r.started || r.stopped || r.exitCode != 0) return false;
  const std::string path = TrimLine(r.output);
  if (path.empty() || path[0] != '/') return false;
  if (chosen) *chosen = path;
  return true;
}

bool ParseToolColor(const std::string& text, uint16_t rgb[3]) {
  const std::string s = TrimLine(text);
  unsigned c[3] = {0, 0, 0};
  double alpha = 0;
  if (s.size() == 7 && s[0] == '#') {
    if (std::sscanf(s.c_str() + 1, "%2x%2x%2x", &c[0], &c[1], &c[2]) != 3) return false;
  } else if (std::sscanf(s.c_str(), "rgb(%u,%u,%u)", &c[0], &c[1], &c[2]) != 3 &&
             std::sscanf(s.c_str(), "rgba(%u,%u,%u,%lf)", &c[0], &c[1], &c[2], &alpha) != 4) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (c[i] > 255) return false;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint16_t>(c[i] * 257);
  return true;
}

bool DesktopServices::PickColor(uint16_t rgb[3]) {
  char start[48];
  std::snprintf(start, sizeof start, "rgb(%u,%u,%u)", rgb[0] / 257u, rgb[1] / 257u, rgb[2] / 257u);
  SpawnResult r =
      RunDialog(kZenity, {"--color-selection", "--title=Select Color", std::string("--color=") + start}, true);
  if (Missing(kZenity, r)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb[0] / 257u, rgb[1] / 257u, rgb[2] / 257u);
    r = RunDialog(kKdialog, {"--title", "Select Color", "--getcolor", "--default", hex}, true);
  }
  if (!r.started || r.stopped || r.exitCode != 0) return false;
  uint16_t chosen[3];
  if (!ParseToolColor(r.output, chosen)) return false;
  for (int i = 0; i < 3; ++i) rgb[i] = chosen[i];
  return true;
}

bool DesktopServices::OpenTarget(const std::string& target, bool asUrl) {
  if (target.empty()) return false;
  // xdg-open takes URLs and paths alike and knows no "--": a target that begins like an option
  // would be read as one. A file gets "./" in front; no URL begins with "-".
  std::string arg = target;
  if (arg[0] == '-') {
    if (asUrl) return false;
    arg = "./" + arg;
  }
  return StartProgram({"xdg-open", arg});
}

_XDisplay* DesktopServices::CursorDisplay() {
  if (!mCursorDisplayTried) {
    mCursorDisplayTried = true;
    mCursorDisplay = OpenOwnX11Display(nullptr, &mCursorDisplayLost);
  }
  return mCursorDisplayLost ? nullptr : mCursorDisplay;
}

bool DesktopServices::HideCursor() {
  std::lock_guard<std::mutex> lock(mCursorMutex);
  Display* d = CursorDisplay();
  if (!d) return false;
  int event = 0, error = 0;
  if (!XFixesQueryExtension(d, &event, &error)) return false;
  XFixesHideCursor(d, DefaultRootWindow(d));
  XFlush(d);
  return true;
}

bool DesktopServices::ShowCursor() {
  std::lock_guard<std::mutex> lock(mCursorMutex);
  Display* d = CursorDisplay();
  if (!d) return false;
  int event = 0, error = 0;
  if (!XFixesQueryExtension(d, &event, &error)) return false;
  XFixesShowCursor(d, DefaultRootWindow(d));
  XFlush(d);
  return true;
}

bool DesktopServices::PointerPos(int* x, int* y) {
  std::lock_guard<std::mutex> lock(mCursorMutex);
  Display* d = CursorDisplay();
  if (!d) return false;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  if (x) *x = rx;
  if (y) *y = ry;
  return true;
}

void DesktopServices::MoveCursor(int x, int y) {
  std::lock_guard<std::mutex> lock(mCursorMutex);
  Display* d = CursorDisplay();
  if (!d) return;
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XFlush(d);
}
