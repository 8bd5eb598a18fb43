#include "plugin/UserFolders.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && IsFolder(path);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string QueryAppSupportPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are to be ignored: they would land wherever the host happens to run.
  if (xdg && xdg[0] == '/') return WithoutTrailingSlashes(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return WithoutTrailingSlashes(std::string(home) + "/.local/share");
  return std::string();
}

bool CreateFolderIfMissing(const std::string& path) {
  const std::string folder = WithoutTrailingSlashes(path);
  if (folder.empty() || folder == "/") return false;
  if (IsFolder(folder)) return true;
  // Parents that do not exist yet (a fresh ~/.local/share) are private, as data folders should be.
  const std::string::size_type slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = folder.substr(0, slash);
    if (!IsFolder(parent)) {
      std::string partial;
      std::string::size_type pos = 0;
      while (pos != std::string::npos) {
        pos = parent.find('/', pos + 1);
        partial = parent.substr(0, pos);
        if (!partial.empty() && !IsFolder(partial) && !MakeFolder(partial, 0700)) return false;
      }
    }
  }
  return MakeFolder(folder, 0755);
}
