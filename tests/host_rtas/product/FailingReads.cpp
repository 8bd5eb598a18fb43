// Preloaded into vorn-host by tests: the reads of one file fail with EIO from a byte on, as the
// reads of a damaged disk fail. VORN_FAIL_READS_OF names the file (as /proc/self/fd shows it),
// VORN_FAIL_READS_FROM the first byte that cannot be read.
#include <dlfcn.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Fails(int fd, off_t offset, size_t bytes) {
  const char* path = std::getenv("VORN_FAIL_READS_OF");
  const char* from = std::getenv("VORN_FAIL_READS_FROM");
  if (!path || !from || offset < 0 || bytes == 0) return false;
  char target[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  return std::strcmp(target, path) == 0 && offset + static_cast<off_t>(bytes) > std::atoll(from);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t bytes) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Fails(fd, lseek(fd, 0, SEEK_CUR), bytes)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, bytes);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Fails(fd, offset, bytes)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, bytes, offset);
}
