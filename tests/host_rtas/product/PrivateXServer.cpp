#include "PrivateXServer.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

PrivateXServer::PrivateXServer(const std::string& screen, const std::vector<std::string>& options) {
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
  std::vector<std::string> args = {"Xvfb",    "-displayfd", "3",    "-nolisten", "tcp",
                                   "-screen", "0",          screen, "-noreset"};
  args.insert(args.end(), options.begin(), options.end());
  mPid = vorn::test::StartTiedProgram(args, {null, log, log, fds[1]}, SIGTERM);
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

namespace {

// The local socket of display number n, as the X clients on Linux look for it: in the abstract
// namespace first (the one used here), then as a file.
sockaddr_un DisplaySocket(const std::string& n, bool abstract, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + n;
  std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size() +
                                   (abstract ? 0 : 1));
  return address;
}

int ConnectToDisplay(const std::string& n) {
  for (bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = DisplaySocket(n, abstract, &length);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    if (fd >= 0) close(fd);
  }
  return -1;
}

}  // namespace

// One client's connection and the server's, passed on both ways without waiting on either: what
// one side has not taken yet waits here, and that side's partner is read no further meanwhile.
struct VanishingXDisplay::Passage {
  static constexpr size_t kHeldBytes = 1 << 20;
  int number = 0;  // the how-manieth connection made to the display
  int client = -1, server = -1;
  std::string toClient, toServer;
  std::string setUp;     // the set-up's fixed part, until its 12 bytes have come
  size_t setUpSize = 0;  // the whole set-up's size, once known
  size_t fromClient = 0;
  ~Passage() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  // Takes n bytes the client sent; whether they reach `step`.
  bool Reach(const char* bytes, size_t n, Step step) {
    if (step == Step::kSetUp) return true;
    for (size_t i = 0; i < n && setUp.size() < 12; ++i) setUp += bytes[i];
    if (setUpSize == 0 && setUp.size() == 12) {
      // Byte order, then the lengths of the authorisation's name and data (each padded to 4).
      const auto u16 = [&](size_t at) {
        const unsigned char lo = static_cast<unsigned char>(setUp[at + (setUp[0] == 'l' ? 0 : 1)]);
        const unsigned char hi = static_cast<unsigned char>(setUp[at + (setUp[0] == 'l' ? 1 : 0)]);
        return static_cast<size_t>(lo | hi << 8);
      };
      setUpSize = 12 + ((u16(6) + 3) & ~size_t{3}) + ((u16(8) + 3) & ~size_t{3});
    }
    fromClient += n;
    return setUpSize != 0 && fromClient > setUpSize;
  }
};

VanishingXDisplay::VanishingXDisplay(const PrivateXServer& server) {
  if (!server.Ok() || pipe2(mStop, O_CLOEXEC) != 0) return;
  mServer = server.Display().substr(1);
  // A display number no server uses: one whose socket name is free.
  for (int n = 1000; n < 2000 && mDisplay.empty(); ++n) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = DisplaySocket(std::to_string(n), true, &length);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        listen(fd, 64) == 0) {
      mListener = fd;
      mDisplay = ":" + std::to_string(n);
    } else if (fd >= 0) {
      close(fd);
    }
  }
  if (Ok()) mThread = std::thread([this] { Run(); });
}

VanishingXDisplay::~VanishingXDisplay() {
  if (mThread.joinable()) {
    (void)!write(mStop[1], "x", 1);
    mThread.join();
  }
  for (int fd : {mStop[0], mStop[1], mListener})
    if (fd >= 0) close(fd);
}

void VanishingXDisplay::GoAt(int nth, Step step) {
  std::lock_guard<std::mutex> lock(mMutex);
  mGoesAt = mAccepted + nth;
  mStep = step;
}

void VanishingXDisplay::Run() {
  std::vector<std::unique_ptr<Passage>> passages;
  for (;;) {
    std::vector<pollfd> fds = {{mStop[0], POLLIN, 0}, {mListener, POLLIN, 0}};
    for (const auto& p : passages) {
      const auto events = [](const std::string& in, const std::string& out) {
        return static_cast<short>((in.size() < Passage::kHeldBytes ? POLLIN : 0) |
                                  (out.empty() ? 0 : POLLOUT));
      };
      fds.push_back({p->client, events(p->toServer, p->toClient), 0});
      fds.push_back({p->server, events(p->toClient, p->toServer), 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    std::vector<std::unique_ptr<Passage>> next;
    bool go = false;
    char buf[65536];
    for (size_t i = 0; i < passages.size() && !go; ++i) {
      Passage& p = *passages[i];
      bool open = true;
      for (int side = 0; side < 2 && open && !go; ++side) {
        const short revents = fds[2 + 2 * i + side].revents;
        const int fd = side == 0 ? p.client : p.server;
        std::string& in = side == 0 ? p.toServer : p.toClient;
        std::string& out = side == 0 ? p.toClient : p.toServer;
        if (revents & POLLOUT) {
          const ssize_t n = write(fd, out.data(), out.size());
          if (n > 0) out.erase(0, static_cast<size_t>(n));
          open = n > 0 || errno == EAGAIN || errno == EINTR;
        }
        if (open && (revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = read(fd, buf, sizeof buf);
          if (side == 0 && n > 0) {
            std::lock_guard<std::mutex> lock(mMutex);
            go = p.number == mGoesAt && p.Reach(buf, static_cast<size_t>(n), mStep);
          }
          if (n > 0) in.append(buf, static_cast<size_t>(n));
          open = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
        }
      }
      if (open || go) next.push_back(std::move(passages[i]));
    }
    if (go) {
      // Every passage closes as the display goes, and no connection is taken any more.
      close(mListener);
      mListener = -1;
      mGone = true;
      return;
    }
    passages = std::move(next);
    if (fds[1].revents) {
      auto p = std::make_unique<Passage>();
      p->client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      p->server = p->client >= 0 ? ConnectToDisplay(mServer) : -1;
      std::lock_guard<std::mutex> lock(mMutex);
      p->number = ++mAccepted;
      if (p->server >= 0 && fcntl(p->server, F_SETFL, O_NONBLOCK) == 0) passages.push_back(std::move(p));
    }
  }
}
