#include "platform/rtas_host/StandardStreams.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace {

bool gClosed[3];

// ---- following a name to a descriptor ----

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The folder of a path without links ("" for the root).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

bool OnProc(const std::string& path) {
  struct statfs fs;
  return statfs(path.empty() ? "/" : path.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether a folder, by its path without links, is a process's descriptor folder: ROOT/PID/fd or
// ROOT/PID/task/TID/fd of a proc file system mounted at ROOT, wherever that is. *pid: the
// process's number there; *own: whether it is this program, whose number ROOT/self gives.
bool IsDescriptorFolder(const std::string& folder, std::string* pid, bool* own) {
  if (NameOf(folder) != "fd" || !OnProc(folder)) return false;
  std::string process = FolderOf(folder);
  if (!AllDigits(NameOf(process))) return false;
  std::string root = FolderOf(process);
  if (NameOf(root) == "task" && AllDigits(NameOf(FolderOf(root)))) {
    process = FolderOf(root);
    root = FolderOf(process);
  }
  if (!OnProc(root)) return false;
  char self[16];
  const ssize_t n = readlink((root + "/self").c_str(), self, sizeof self);
  *pid = NameOf(process);
  *own = n > 0 && std::string(self, static_cast<size_t>(n)) == *pid;
  return true;
}

void AddComponents(const std::string& path, std::deque<std::string>* to) {
  std::deque<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    const size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  to->insert(to->begin(), parts.begin(), parts.end());
}

// Follows a name as the system does, link by link, up to a link that lies in a process's
// descriptor folder: that link's path, the process's number, and *found but for what is held. False
// where the name leads to none, or cannot be followed (it is then opened as it is, and fails as it
// fails).
bool FindDescriptorLink(const std::string& path, std::string* link, std::string* pid,
                        NamedDescriptor* found) {
  if (path.empty()) return false;
  std::string real;  // the path followed so far, without links; "" for the root
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    real = std::strcmp(cwd, "/") == 0 ? "" : cwd;
  }
  std::deque<std::string> left;
  AddComponents(path, &left);
  for (int links = 0; !left.empty();) {
    const std::string name = left.front();
    left.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      real = FolderOf(real);
      continue;
    }
    const std::string next = real + "/" + name;
    struct stat st;
    const bool there = lstat(next.c_str(), &st) == 0;
    if (there && !S_ISLNK(st.st_mode)) {
      real = next;
      continue;
    }
    // A descriptor where nothing is open has no link: the folder tells.
    bool own = false;
    if (AllDigits(name) && IsDescriptorFolder(real, pid, &own)) {
      *link = next;
      found->own = own;
      found->number = std::atoi(name.c_str());
      for (const std::string& part : left) found->rest += (found->rest.empty() ? "" : "/") + part;
      return true;
    }
    if (!there) return false;
    char text[PATH_MAX];
    const ssize_t n = readlink(next.c_str(), text, sizeof text);
    if (++links > 40 || n <= 0 || n >= static_cast<ssize_t>(sizeof text)) return false;
    if (text[0] == '/') real.clear();
    AddComponents(std::string(text, static_cast<size_t>(n)), &left);
  }
  return false;
}

// ---- what the names led to at the start ----

// Every name asked about, with the descriptor it leads to where it does.
struct Followed {
  bool leads = false;
  NamedDescriptor descriptor;
  std::string link, pid;
};
std::map<std::string, Followed>& Names() {
  static std::map<std::string, Followed> names;
  return names;
}

// Where a name's descriptor of this program's was open: not a closed standard stream, which is
// held but holds nothing.
bool OpenHere(int fd) {
  return !StandardStreamClosed(fd) && fcntl(fd, F_GETFD) != -1;
}

// Holds what is open at a followed name's descriptor; `wasOpen`: whether one of this program's was
// open when asked first. `copy`: whether to hold it by a copy, as the names given at the start are;
// a name asked about later (the program's own "/proc/self/fd/1") takes no number from the files.
void Hold(Followed* f, bool wasOpen, bool copy) {
  NamedDescriptor& d = f->descriptor;
  // This program's descriptor is copied, so that it shares the offset; another process's is held
  // where it leads, path-only: nothing is opened that could wait (a FIFO) or answer (a terminal).
  d.held = !d.own            ? open(f->link.c_str(), O_PATH | O_CLOEXEC)
           : wasOpen && copy ? fcntl(d.number, F_DUPFD_CLOEXEC, 0)
           : wasOpen         ? d.number
                             : -1;
  if (d.held >= 0) return;
  const std::string descriptor = "descriptor " + std::to_string(d.number);
  d.whyClosed = !d.own          ? descriptor + " of process " + f->pid + " is closed"
                : d.number <= 2 ? std::string(StandardStreamName(d.number)) + " is closed"
                                : descriptor + " is closed";
}

}  // namespace

bool HoldClosedStandardStreams(std::string* error) {
  // In order: a closed one takes the lowest free number, which is its own once those below are open.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The socket takes the number for a moment; its path-only descriptor (which keeps the socket's
    // inode, and no socket that could be read, written or connected) takes its place. That is had
    // through /proc only: without it, the root folder's path-only descriptor does.
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int pathFd =
        socketFd < 0 ? -1 : open(("/proc/self/fd/" + std::to_string(socketFd)).c_str(), O_PATH | O_CLOEXEC);
    if (socketFd >= 0 && pathFd < 0) pathFd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int why = errno;
    const bool held = socketFd == fd && pathFd >= 0 && dup2(pathFd, fd) == fd;
    if (pathFd >= 0) close(pathFd);
    if (!held) {
      if (socketFd >= 0) close(socketFd);
      *error = std::string("cannot hold the closed standard streams: ") +
               (socketFd < 0 || pathFd < 0 ? std::strerror(why) : "the socket took another number");
      return false;
    }
    gClosed[fd] = true;
  }
  return true;
}

bool StandardStreamClosed(int fd) {
  return fd >= 0 && fd <= 2 && gClosed[fd];
}

const char* StandardStreamName(int fd) {
  return fd == 0 ? "standard input" : fd == 1 ? "standard output" : "standard error";
}

namespace {

void Follow(const std::vector<std::string>& names, bool copy) {
  // Which descriptors were open is asked for every name before anything is held: a copy takes the
  // lowest free number, which another name may lead to.
  std::vector<std::pair<Followed*, bool>> toHold;
  for (const std::string& name : names) {
    if (Names().count(name)) continue;
    Followed& f = Names()[name];
    f.leads = FindDescriptorLink(name, &f.link, &f.pid, &f.descriptor);
    if (f.leads) toHold.emplace_back(&f, f.descriptor.own && OpenHere(f.descriptor.number));
  }
  for (auto& [f, wasOpen] : toHold) Hold(f, wasOpen, copy);
}

}  // namespace

void HoldNamedDescriptors(const std::vector<std::string>& names) {
  Follow(names, true);
}

const NamedDescriptor* DescriptorNamed(const std::string& path) {
  Follow({path}, false);
  const Followed& f = Names()[path];
  return f.leads ? &f.descriptor : nullptr;
}

std::string PathFromTheStart(const std::string& path) {
  const NamedDescriptor* d = DescriptorNamed(path);
  if (!d) return path;
  if (d->held < 0) return "";
  return "/proc/self/fd/" + std::to_string(d->held) + (d->rest.empty() ? "" : "/" + d->rest);
}

std::string WhyClosed(const std::string& path) {
  const NamedDescriptor* d = DescriptorNamed(path);
  return d ? d->whyClosed : "";
}

bool NamesStandardInput(const std::string& path) {
  if (path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0") return true;
  const NamedDescriptor* d = DescriptorNamed(path);
  return d && d->own && d->number == 0 && d->rest.empty();
}
