#include "PrivateXServer.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

PrivateXServer::PrivateXServer(const std::string& screen) {
  // The server's own messages go to a nameless file, shown only when it does not start: never to
  // the test runner's output, which the server would otherwise hold open.
  const int log = open(vorn::test::TempRoot().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int fds[2];
  if (log < 0 || null < 0 || pipe2(fds, O_CLOEXEC) != 0) {
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    return;
  }
  // SIGTERM when the test program goes: the server then removes its lock and socket.
  mPid = vorn::test::StartTiedProgram({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen,
                                       "-noreset"},
                                      {null, log, log, fds[1]}, SIGTERM);
  close(fds[1]);
  close(null);
  // The server writes its display number once it accepts connections.
  std::string number;
  char c;
  while (mPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) {
    mDisplay = ":" + number;
  } else if (mPid > 0) {
    std::fprintf(stderr, "Xvfb did not start:\n");
    char buf[4096];
    for (ssize_t n = pread(log, buf, sizeof buf, 0); n > 0; n = 0) std::fwrite(buf, 1, static_cast<size_t>(n), stderr);
    Kill();
  }
  close(log);
}

PrivateXServer::~PrivateXServer() {
  if (mPid <= 0) return;
  // As a session ends: the server cleans up after itself.
  kill(mPid, SIGTERM);
  if (!vorn::test::WaitForChild(mPid, 10000)) Kill();
  mPid = -1;
}

void PrivateXServer::Kill() {
  if (mPid <= 0) return;
  kill(mPid, SIGKILL);
  waitpid(mPid, nullptr, 0);
  mPid = -1;
}

bool PrivateXServer::HasWindowNamed(const char* title) const {
  ::Display* d = XOpenDisplay(mDisplay.c_str());
  if (!d) return false;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  // A window that closes meanwhile is only not found (the test programs' X error handler).
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
          XFetchName(d, children[i], &name) && name)
        found = std::strcmp(name, title) == 0;
      if (name) XFree(name);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  return found;
}
