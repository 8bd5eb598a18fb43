// IGraphicsMac's dialogs and folders: the rules callers rely on (button sets and results, the
// file dialog's in/out strings, the colour conversion, link classification, folder paths) on top
// of PlatformServices, which does the asking.
#include <strings.h>

#include <cstring>

#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/UserFolders.h"

namespace {

std::vector<std::string> SplitTypes(const char* extensions) {
  std::vector<std::string> types;
  if (!extensions) return types;
  std::string current;
  for (const char* p = extensions;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!current.empty()) types.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current += *p;
    }
  }
  return types;
}

bool HasOneOfTypes(const std::string& path, const std::vector<std::string>& types) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = path.substr(dot + 1);
  for (const std::string& t : types) {
    if (strcasecmp(ext.c_str(), t.c_str()) == 0) return true;
  }
  return false;
}

uint16_t To16(int c) { return static_cast<uint16_t>(static_cast<float>(c) / 255.0f * 65535.0f); }
int To8(uint16_t c) { return static_cast<int>(static_cast<float>(c) / 65535.0f * 255.0f); }

// A function of this library: its address finds the shared object the plug-in's code is in.
void ModuleAnchor() {}

}  // namespace

std::vector<std::string> MessageDialogButtons(int type) {
  switch (type) {
    case 4: return {"Yes", "No"};
    case 3: return {"Yes", "No", "Cancel"};
    case 1: return {"OK", "Cancel"};
    default: return {"OK"};
  }
}

int MessageDialogResult(int buttonIndex) {
  switch (buttonIndex) {
    case 0: return 1;
    case 1: return 7;
    case 2: return 2;
    default: return 0;
  }
}

int IGraphicsMac::ShowMessageDialog(const char* text, const char* caption, int type) {
  const std::vector<std::string> buttons = MessageDialogButtons(type);
  int answer = Services()->MessageBoxFor(this, text ? text : "", caption ? caption : "", buttons);
  if (answer >= static_cast<int>(buttons.size())) answer = -1;
  return MessageDialogResult(answer);
}

void IGraphicsMac::ShowFileDialog(std::string* file, int action, std::string* folder, const char* extensions) {
  if (!file) return;
  if (!IsWindowOpen()) {
    file->clear();
    return;
  }
  const std::string defaultName = *file;
  std::string start = folder ? *folder : std::string();
  if (start.empty()) {
    start = "~/Desktop";
    if (folder) *folder = start;
  }
  file->clear();
  const std::vector<std::string> types = SplitTypes(extensions);
  std::string chosen;
  // "~" means nothing to the C library: it is expanded before the dialog sees the folder, while
  // the caller's string keeps what it gave.
  if (!Services()->FileDialog(action == 1, ExpandHome(start), defaultName, types, &chosen) || chosen.empty()) return;
  // A save dialog allows no other types than the ones given: a name without one gets the first.
  if (action == 1 && !types.empty() && !HasOneOfTypes(chosen, types)) chosen += "." + types[0];
  *file = chosen;
  const size_t slash = chosen.rfind('/');
  if (folder && slash != std::string::npos) *folder = chosen.substr(0, slash + 1);
}

bool IGraphicsMac::ShowColorPicker(IColor* color) {
  if (!color) return false;
  uint16_t rgb[3] = {To16(color->R), To16(color->G), To16(color->B)};
  if (!Services()->PickColor(rgb)) return false;
  color->R = To8(rgb[0]);
  color->G = To8(rgb[1]);
  color->B = To8(rgb[2]);
  return true;
}

bool IGraphicsMac::OpenLink(const char* target) {
  // Nothing that could be opened is a failure, not a success.
  if (!target || !*target) return false;
  return Services()->OpenTarget(target, std::strstr(target, "http") != nullptr);
}

void IGraphicsMac::GetHostExecutablePath(std::string* out) {
  if (!out || BundleDirFor(mBundleID).empty()) return;
  const std::string path = ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor));
  if (!path.empty()) *out = path;
}

void IGraphicsMac::GetPluginFolderPath(std::string* out) {
  if (!out) return;
  const std::string bundle = BundleDirFor(mBundleID);
  const size_t slash = bundle.rfind('/');
  if (bundle.empty() || slash == std::string::npos) return;
  *out = bundle.substr(0, slash + 1);
}

void IGraphicsMac::GetDesktopPath(std::string* out) {
  const std::string path = DesktopDir();
  if (out && !path.empty()) *out = path;
}

void IGraphicsMac::GetAppSupportPath(std::string* out) { QueryAppSupportPath(out); }

void QueryAppSupportPath(std::string* out) {
  const std::string path = AppSupportDir();
  // The product's folder is made one level below this one; on a fresh account the base may not
  // exist yet, so it is made here (mode 0755), and a path that cannot exist is not reported.
  if (out && !path.empty() && EnsureFolders(path)) *out = path;
}

bool CreateFolderIfMissing(std::string* path) { return path && EnsureFolder(*path); }
