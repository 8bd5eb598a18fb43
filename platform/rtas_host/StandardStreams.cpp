#include "platform/rtas_host/StandardStreams.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct Held {
  bool closed = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
Held gHeld[3];

}  // namespace

bool HoldClosedStandardStreams(std::string* error) {
  // In order: a closed one takes the lowest free number, which is its own once those below are open.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The socket takes the number for a moment; its path-only descriptor (which keeps the socket's
    // inode, and no socket that could be read, written or connected) takes its place.
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int pathFd =
        socketFd < 0 ? -1 : open(("/proc/self/fd/" + std::to_string(socketFd)).c_str(), O_PATH | O_CLOEXEC);
    const int why = errno;
    struct stat st;
    const bool held = socketFd == fd && pathFd >= 0 && dup2(pathFd, fd) == fd && fstat(fd, &st) == 0;
    if (pathFd >= 0) close(pathFd);
    if (!held) {
      if (socketFd >= 0) close(socketFd);
      *error = std::string("cannot hold the closed standard streams: ") +
               (socketFd < 0 || pathFd < 0 ? std::strerror(why) : "the socket took another number");
      return false;
    }
    gHeld[fd] = {true, st.st_dev, st.st_ino};
  }
  return true;
}

bool StandardStreamClosed(int fd) {
  return fd >= 0 && fd <= 2 && gHeld[fd].closed;
}

int ClosedStandardStreamAt(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  for (int fd = 0; fd <= 2; ++fd)
    if (gHeld[fd].closed && gHeld[fd].dev == st.st_dev && gHeld[fd].ino == st.st_ino) return fd;
  return -1;
}

const char* StandardStreamName(int fd) {
  return fd == 0 ? "standard input" : fd == 1 ? "standard output" : "standard error";
}

bool NamesStandardInput(const std::string& path) {
  return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}
