#include "PrivateXServer.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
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

// One way of a connection, read as it passes: its opening (the client's set-up, or the server's
// answer to it), then its packets (the client's requests; the server's replies, events and errors),
// each counted by its kind (a request's major opcode; an answer's type, without the flag of an
// event that a client sent) as its first byte passes.
struct VanishingXDisplay::Packets {
  explicit Packets(const Packets* clientWay) : client(clientWay) {}
  // Takes n bytes that passed this way.
  void Take(const char* bytes, size_t n) {
    for (size_t at = 0; at < n;) {
      if (left > 0) {
        const size_t passing = std::min(left, n - at);
        left -= passing;
        at += passing;
        continue;
      }
      if (head.empty() && opened) {
        ++packets;
        ++seen[static_cast<unsigned char>(bytes[at]) & (client ? 0x7f : 0xff)];
      }
      if (head.empty() && !opened && !client) order = bytes[at];
      head += bytes[at++];
      if (const size_t size = Size()) {
        left = size - head.size();
        head.clear();
        opened = true;
      }
    }
  }
  int Seen(int kind) const {
    const auto at = seen.find(kind);
    return at == seen.end() ? 0 : at->second;
  }

  const Packets* const client;  // the client's way (null: this one), whose set-up gives the byte order
  char order = 0;               // the client's way: 'l' (least significant byte first) or 'B'
  bool opened = false;          // the opening has passed
  int packets = 0;              // packets begun
  std::map<int, int> seen;      // packets begun, by kind

 private:
  // The unsigned number of `size` bytes at `at` of the head, in the connection's byte order.
  size_t Number(size_t at, size_t size) const {
    const bool little = (client ? client->order : order) == 'l';
    size_t value = 0;
    for (size_t i = 0; i < size; ++i)
      value |= static_cast<size_t>(static_cast<unsigned char>(head[at + (little ? i : size - 1 - i)])) << (8 * i);
    return value;
  }
  // The whole size of what passes now, once its head tells; else 0.
  size_t Size() const {
    const size_t n = head.size();
    const auto padded = [](size_t length) { return (length + 3) & ~size_t{3}; };
    if (!opened && !client)  // byte order, then the lengths of the authorisation's name and data
      return n < 12 ? 0 : 12 + padded(Number(6, 2)) + padded(Number(8, 2));
    if (!opened) return n < 8 ? 0 : 8 + 4 * Number(6, 2);
    if (!client) {  // a length in words; 0: a big request's, in the next four bytes
      if (n >= 4 && Number(2, 2) != 0) return 4 * Number(2, 2);
      return n < 8 ? 0 : 4 * Number(4, 4);
    }
    if (n < 8) return 0;
    const int type = static_cast<unsigned char>(head[0]) & 0x7f;
    return 32 + (type == 1 || type == 35 ? 4 * Number(4, 4) : 0);  // a reply's or a generic event's length
  }

  std::string head;  // the first bytes of what passes now, until its size is known
  size_t left = 0;   // its bytes still to come
};

// One client's connection and the server's, passed on both ways without waiting on either: what
// one side has not taken yet waits here, and that side's partner is read no further meanwhile.
struct VanishingXDisplay::Passage {
  static constexpr size_t kHeldBytes = 1 << 20;
  int number = 0;  // the how-manieth connection made to the display
  int client = -1, server = -1;
  std::string toClient, toServer;
  Packets fromClient{nullptr}, fromServer{&fromClient};
  ~Passage() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  // Takes n bytes that one side sent; whether the connection has reached `step` with them.
  bool Reach(bool fromTheClient, const char* bytes, size_t n, Step step, int kind, int count) {
    (fromTheClient ? fromClient : fromServer).Take(bytes, n);
    switch (step) {
      case Step::kSetUp: return fromTheClient;
      case Step::kFirstRequest: return fromClient.packets > 0;
      case Step::kRequest: return fromClient.Seen(kind) >= count;
      case Step::kEvent: return fromServer.Seen(kind) >= count;
    }
    return false;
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

void VanishingXDisplay::GoAt(int nth, Step step, int kind, int count) {
  std::lock_guard<std::mutex> lock(mMutex);
  mGoesAt = mAccepted + nth;
  mStep = step;
  mKind = kind;
  mCount = count;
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
          if (n > 0) {
            std::lock_guard<std::mutex> lock(mMutex);
            go = p.number == mGoesAt && p.Reach(side == 0, buf, static_cast<size_t>(n), mStep, mKind, mCount);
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
