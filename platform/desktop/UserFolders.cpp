/*
 * Finds the user's home, desktop and data folders from environment variables, falling back to the
 * password database or fixed defaults, and creates folders on demand. Bundle lookups first check a
 * process-wide map of registered folders, guarded by its own mutex, and then search roots rebuilt
 * from the environment on every call. Paths pass through StripTrailingSlashes, so results keep a
 * trailing slash only when they are the root itself.
 */
#include "platform/desktop/UserFolders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Follows symbolic links, so a link to a folder counts as a folder; an empty path gives false
// without a system call.
bool IsDir(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The root is never stripped: "/a//" gives "/a", and "///" gives "/".
std::string StripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Keeps only absolute entries, dropping empty and relative ones: "/x/::rel:/y:" gives "/x" and
// "/y".
std::vector<std::string> SplitColons(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(':', start);
    const std::string part = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty() && part[0] == '/') out.push_back(StripTrailingSlashes(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& Registry() {
  static std::map<std::string, std::string> r;
  return r;
}

}  // namespace

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return StripTrailingSlashes(home);
  // getpwuid_r: the worker thread may ask for folders while the main thread does too.
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A nonzero result, a missing entry, or an entry larger than the 16384-byte buffer all end in
  // "".
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return StripTrailingSlashes(found->pw_dir);
  }
  return std::string();
}

std::string DesktopDir() {
  const std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/Desktop";
}

std::string AppSupportDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore a relative value.
  if (xdg && xdg[0] == '/') return StripTrailingSlashes(xdg);
  const std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/.local/share";
}

// Only a leading "~" is expanded: "~user/x" and "a/~" come back unchanged.
std::string ExpandHome(const std::string& path) {
  if (path == "~") return HomeDir();
  if (path.rfind("~/", 0) == 0) return HomeDir() + path.substr(1);
  return path;
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // An existing path decides at once: a file in the way gives false, with no attempt to create.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // 0755 under the caller's umask: per-user folders hold files the plug-in reads back, so other
  // users must not be able to write into them, and the process-wide umask is never touched.
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  // EEXIST here means another thread or process created the path in between; it still counts only
  // if it is a folder.
  return errno == EEXIST && IsDir(path);
}

// Works from the last component upward: "/a/b/" is trimmed to "/a/b", which first ensures "/a".
// The slash > 0 test stops before the root, and a relative "a/b" stops at "a".
bool EnsureFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsDir(path)) return true;
  const std::string trimmed = StripTrailingSlashes(path);
  const size_t slash = trimmed.rfind('/');
  if (slash != std::string::npos && slash > 0 && !EnsureFolders(trimmed.substr(0, slash))) return false;
  return EnsureFolder(trimmed);
}

bool IsValidBundleId(const std::string& id) {
  // The leading-dot and ".." rules, together with the character set, keep "." and ".." out as
  // whole identifiers, so root + "/" + id always names a folder directly inside root.
  if (id.empty() || id.size() > 255 || id[0] == '.') return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return id.find("..") == std::string::npos;
}

void RegisterBundleFolder(const std::string& bundleId, const std::string& folder) {
  if (!IsValidBundleId(bundleId)) return;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  if (folder.empty()) {
    Registry().erase(bundleId);
  } else {
    Registry()[bundleId] = StripTrailingSlashes(folder);
  }
}

std::string BundleDirFor(const std::string& bundleId) {
  if (!IsValidBundleId(bundleId)) return std::string();
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto it = Registry().find(bundleId);
    // A registered folder is final: if it is no longer a folder, the result is "" and the roots
    // are not searched.
    if (it != Registry().end()) return IsDir(it->second) ? it->second : std::string();
  }
  // This runs after the lock is released, and the roots are read again each time, so a changed
  // variable affects the next lookup.
  std::vector<std::string> roots = SplitColons(EnvOr("VORN_BUNDLE_PATH", ""));
  const std::string data = AppSupportDir();
  if (!data.empty()) roots.push_back(data);
  for (const std::string& r : SplitColons(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))) roots.push_back(r);
  for (const std::string& root : roots) {
    const std::string candidate = root + "/" + bundleId;
    if (IsDir(candidate)) return candidate;
  }
  return std::string();
}

std::string ResourceDirFor(const std::string& bundleId) {
  const std::string bundle = BundleDirFor(bundleId);
  if (bundle.empty()) return std::string();
  const std::string dir = bundle + "/resources/img";
  return IsDir(dir) ? dir : std::string();
}

std::string ModulePathOf(const void* address) {
  Dl_info info;
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return std::string();
  char resolved[PATH_MAX];
  // realpath resolves links and relative names. If it fails on a name that contains a slash, there
  // is nothing else to try.
  if (::realpath(info.dli_fname, resolved)) return resolved;
  if (std::string(info.dli_fname).find('/') != std::string::npos) return std::string();
  // A program started through PATH may report its bare name; /proc knows the file.
  const ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
  if (n <= 0) return std::string();
  resolved[n] = '\0';
  return resolved;
}
