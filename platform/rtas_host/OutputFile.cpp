#include "platform/rtas_host/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a chain of symbolic links ends at (the path itself when it is no link). False for a
// loop or a link that cannot be read.
bool FollowLinks(const std::string& path, std::string* target) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = p;
      return true;
    }
    char buf[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    buf[n] = 0;
    p = buf[0] == '/' ? std::string(buf) : FolderOf(p) + "/" + buf;
  }
  errno = ELOOP;
  return false;
}

// What a path stands for: the file itself when it exists, else the canonical folder and the name
// it would be created under.
std::string Identity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    return "#" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::string target;
  if (!FollowLinks(path, &target)) target = path;
  char folder[PATH_MAX];
  if (!realpath(FolderOf(target).c_str(), folder)) return target;
  return std::string(folder) + "/" + NameOf(target);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && Identity(a) == Identity(b);
}

bool OutputFile::Fail(const std::string& why, std::string* error) const {
  *error = "cannot write " + mWhat + " \"" + mPath + "\": " + why;
  return false;
}

bool OutputFile::Open(const std::string& path, const char* what, std::string* error) {
  Discard();
  mWhat = what;
  mPath = path;
  if (!FollowLinks(path, &mTarget)) return Fail(std::strerror(errno), error);
  struct stat st;
  const bool exists = stat(mTarget.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("it is a folder", error);
  if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    mFd = open(mTarget.c_str(), O_WRONLY | O_CLOEXEC);
    return mFd >= 0 || Fail(std::strerror(errno), error);
  }
  mKeepMode = exists;
  mMode = st.st_mode & 07777;
  // The new file is made with 0666 and the kernel takes the umask off, as for any file the user's
  // programs make.
  std::random_device seed;
  std::mt19937 rng(seed());
  const std::string stem = FolderOf(mTarget) + "/." + NameOf(mTarget) + ".part";
  for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rng()));
    mTemp = stem + suffix;
    mFd = open(mTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (mFd < 0 && errno != EEXIST) break;
  }
  if (mFd < 0) {
    const int e = errno;
    mTemp.clear();
    return Fail(std::strerror(e), error);
  }
  if (mKeepMode && fchmod(mFd, mMode) != 0) {
    const int e = errno;
    Discard();
    return Fail(std::strerror(e), error);
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t bytes, std::string* error) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = write(mFd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? std::strerror(errno) : "nothing written", error);
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::WriteAt(const void* data, size_t bytes, off_t offset, std::string* error) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = pwrite(mFd, p, bytes, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? std::strerror(errno) : "nothing written", error);
    p += n;
    bytes -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool OutputFile::Close(std::string* error) {
  if (mFd < 0) return Fail("not open", error);
  // A device or FIFO takes no fsync; a file of ours must be on the disk before it replaces another.
  const bool synced = !Replaces() || fsync(mFd) == 0;
  const int syncErrno = errno;
  const bool closed = close(mFd) == 0;
  const int closeErrno = errno;
  mFd = -1;
  if (!synced) return Fail(std::strerror(syncErrno), error);
  if (!closed) return Fail(std::strerror(closeErrno), error);
  return true;
}

bool OutputFile::Place(std::string* error) {
  if (!Replaces()) return true;
  if (std::rename(mTemp.c_str(), mTarget.c_str()) != 0) return Fail(std::strerror(errno), error);
  mTemp.clear();
  return true;
}

void OutputFile::Discard() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTemp.empty()) unlink(mTemp.c_str());
  mTemp.clear();
}
