#include "PrivateXServer.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

PrivateXServer::PrivateXServer(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  mPid = fork();
  if (mPid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) mDisplay = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  Kill();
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
