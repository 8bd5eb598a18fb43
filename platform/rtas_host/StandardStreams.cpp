#include "platform/rtas_host/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool gClosed[3] = {false, false, false};

}  // namespace

bool HoldClosedStandardStreams(std::string* error) {
  // In order: a closed one takes the lowest free number, which is its own once those below are open.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (held != fd) {
      if (held >= 0) close(held);
      *error = std::string("cannot hold the closed standard streams: /dev/null: ") +
               (held < 0 ? std::strerror(errno) : "opened elsewhere");
      return false;
    }
    gClosed[fd] = true;
  }
  return true;
}

bool StandardStreamClosed(int fd) {
  return fd >= 0 && fd <= 2 && gClosed[fd];
}

bool NamesStandardInput(const std::string& path) {
  return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}
