// Preloaded into vorn-host by tests: the reads of one file fail with EIO from a byte on, as the
// reads of a damaged disk fail, or are counted. VORN_FAIL_READS_OF names the file (as
// /proc/self/fd shows it), VORN_FAIL_READS_FROM the first byte that cannot be read;
// VORN_COUNT_READS_INTO a file that gets, when the program ends, how many bytes of it were read.
#include <dlfcn.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsTheFile(int fd) {
  const char* path = std::getenv("VORN_FAIL_READS_OF");
  if (!path) return false;
  char target[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  return std::strcmp(target, path) == 0;
}

bool Fails(int fd, off_t offset, size_t bytes) {
  const char* from = std::getenv("VORN_FAIL_READS_FROM");
  return from && offset >= 0 && bytes > 0 && offset + static_cast<off_t>(bytes) > std::atoll(from) &&
         IsTheFile(fd);
}

std::atomic<long long> gBytesRead{0};

void Count(int fd, ssize_t got) {
  if (got > 0 && std::getenv("VORN_COUNT_READS_INTO") && IsTheFile(fd)) gBytesRead += got;
}

struct Report {
  ~Report() {
    const char* into = std::getenv("VORN_COUNT_READS_INTO");
    if (std::FILE* f = into ? std::fopen(into, "w") : nullptr) {
      std::fprintf(f, "%lld\n", gBytesRead.load());
      std::fclose(f);
    }
  }
} gReport;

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
  const ssize_t got = next(fd, buffer, bytes);
  Count(fd, got);
  return got;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Fails(fd, offset, bytes)) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = next(fd, buffer, bytes, offset);
  Count(fd, got);
  return got;
}
