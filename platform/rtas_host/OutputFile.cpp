#include "platform/rtas_host/OutputFile.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

#include "platform/rtas_host/StandardStreams.h"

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

std::string DeviceAndInode(const struct stat& st) {
  return "#" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// What is open at a descriptor, by its device and inode ("" where that cannot be told).
std::string HeldIdentity(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? DeviceAndInode(st) : "";
}

// What a name stands for: the file itself when it exists, else its folder and the name it would be
// created under. Both by device and inode, not by path: one folder reached through a bind mount and
// through its own path is one folder. A name of a descriptor stands for what was open there when the
// program started, and for nothing ("") where nothing was.
std::string Identity(const std::string& name) {
  // A descriptor is compared by what it holds, asked of the descriptor itself: a standard stream
  // stays what it is by its own names where no /proc lets a name lead to a descriptor (a chroot, a
  // small container), and a file it holds is found whatever its name has become.
  const NamedDescriptor* d = DescriptorNamed(name);
  if (d && d->rest.empty()) return d->held < 0 ? "" : HeldIdentity(d->held);
  const auto stream = [](int fd) { return StandardStreamClosed(fd) ? std::string() : HeldIdentity(fd); };
  if (!d && name != "-" && NamesStandardInput(name)) return stream(STDIN_FILENO);
  if (!d && name != "-" && OutputFile::NamesStandardOutput(name)) return stream(STDOUT_FILENO);
  const std::string path = PathFromTheStart(name);
  if (path.empty()) return "";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return DeviceAndInode(st);
  std::string target;
  if (!FollowLinks(path, &target)) target = path;
  if (stat(FolderOf(target).c_str(), &st) != 0) return target;
  return DeviceAndInode(st) + "/" + NameOf(target);
}

// ---- the ending signals ----
// The hidden names of our files that exist for now, in fixed slots written before a name is
// listed, so that a signal handler only reads memory prepared before and calls unlinkat, which is
// safe there. A name is held as its folder's descriptor and the name in it, so that it is removed
// from wherever that folder has been moved meanwhile. While outputs are being placed a signal
// waits (held) and ends the program afterwards.
//
// The ending signals are every signal that can be caught, whose default action ends the program and
// that comes from outside it: from a user or a shell (HUP, INT, QUIT, TERM, USR1, USR2 ...), a
// reader that went (PIPE), a timer (ALRM, VTALRM, PROF), a limit (XCPU; XFSZ, held, lets the write
// that crossed the limit fail with EFBIG instead, which the placing undoes), and the real-time
// signals. Left out are the faults the program causes itself (SEGV, BUS, ILL, FPE, TRAP, SYS, and
// ABRT, which abort() raises): code that faults cannot go on to finish the placing, and the
// sanitizers take some of them.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,   SIGVTALRM, SIGPROF,
                                  SIGUSR1, SIGUSR2, SIGPOLL, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};

// Calls `call` with each ending signal: those above, and SIGRTMIN to SIGRTMAX, which are no constants
// (the C library keeps the first real-time signals for itself).
template <typename Call>
void ForEachEndingSignal(Call call) {
  for (int sig : kEndingSignals) call(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) call(sig);
}

constexpr int kNameSlots = 16;  // a job has three outputs at most

struct ListedName {
  std::atomic<bool> claimed{false}, listed{false};
  int folder = -1;
  char name[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads these");
ListedName gNames[kNameSlots];
std::atomic<int> gHolding{0}, gHeldSignal{0};
std::atomic<bool> gNamedOnly{false}, gNoReservations{false};
int (*gCopyingInPlace)(off_t) = nullptr;
int (*gCuttingToSize)(const std::string&) = nullptr;
int (*gPuttingBack)(off_t) = nullptr;

void RemoveListedNames() {
  for (ListedName& n : gNames)
    if (n.listed.load()) unlinkat(n.folder, n.name, 0);
}

void EndAsSignalled(int sig) {
  RemoveListedNames();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // in the handler the signal is blocked until it returns, and then ends the program
}

extern "C" void OnEndingSignal(int sig) {
  if (gHolding.load() > 0) {
    gHeldSignal.store(sig);
    return;
  }
  EndAsSignalled(sig);
}

void WatchEndingSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    ForEachEndingSignal([](int sig) {
      // A signal someone ignores stays ignored (nohup, a background job), one with a handler of its
      // own keeps it.
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
        return;
      struct sigaction sa {};
      sa.sa_handler = OnEndingSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(sig, &sa, nullptr);
    });
    // A program that ends by exit() on the way (Xlib does when its display goes) leaves none either.
    std::atexit(RemoveListedNames);
  });
}

// A name in the folder open as `folder`. -1 when every slot is taken or the name is too long: the
// name then goes unlisted.
int ListName(int folder, const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kNameSlots; ++i) {
    bool free = false;
    if (!gNames[i].claimed.compare_exchange_strong(free, true)) continue;
    gNames[i].folder = folder;
    std::memcpy(gNames[i].name, name.c_str(), name.size() + 1);
    gNames[i].listed.store(true);
    return i;
  }
  return -1;
}

void UnlistName(int slot) {
  if (slot < 0) return;
  gNames[slot].listed.store(false);
  gNames[slot].claimed.store(false);
}

// While alive, an ending signal waits; the last one to go lets it end the program.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() { gHolding.fetch_add(1); }
  ~EndingSignalsHeld() {
    if (gHolding.fetch_sub(1) == 1)
      if (const int sig = gHeldSignal.exchange(0)) EndAsSignalled(sig);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

std::string RandomSuffix() {
  static std::mt19937 rng{std::random_device{}()};
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rng()));
  return suffix;
}

// The names of a file's extended attributes; none where its file system has none.
bool AttributeNames(int fd, std::vector<std::string>* names) {
  names->clear();
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> list(static_cast<size_t>(size));
    const ssize_t n = size > 0 ? flistxattr(fd, list.data(), list.size()) : 0;
    if (n < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (n < 0) return false;
    for (size_t at = 0; at < static_cast<size_t>(n); at += std::strlen(&list[at]) + 1)
      names->push_back(&list[at]);
    return true;
  }
}

bool AttributeValue(int fd, const std::string& name, std::string* value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<size_t>(size), '\0');
    const ssize_t n = size > 0 ? fgetxattr(fd, name.c_str(), value->data(), value->size()) : 0;
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return false;
    value->resize(static_cast<size_t>(n));
    return true;
  }
}

// Gives the file `to` the extended attributes of `from` that this user can see, an ACL
// (system.posix_acl_access), the system's labels (security.*) and, for root, the trusted.* ones
// among them, and takes away those `from` lacks (an ACL the folder's default gave the new file), as
// cp -a copies them and sox, writing into the file, leaves them. A value `to` holds already (a label
// the system gave the new file) is left as it is. False when they cannot all be made the same (one
// this user may not read, set or remove): the target is then written in place, which keeps them.
bool CopyExtendedAttributes(int from, int to) {
  std::vector<std::string> theirs, mine;
  if (!AttributeNames(from, &theirs) || !AttributeNames(to, &mine)) return false;
  for (const std::string& name : mine)
    if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() && fremovexattr(to, name.c_str()) != 0)
      return false;
  for (const std::string& name : theirs) {
    std::string value, held;
    if (!AttributeValue(from, name, &value)) return false;
    if ((!AttributeValue(to, name, &held) || held != value) &&
        fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  }
  return true;
}

// Whether a path (through a last symbolic link, or not) still names the file `file` describes.
bool LeadsTo(const std::string& path, const struct stat& file, bool followLink) {
  struct stat st;
  return (followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0 && st.st_dev == file.st_dev &&
         st.st_ino == file.st_ino;
}

// Calls `step(done)`, which reads or writes from `done` bytes on and returns what read(2) or write(2)
// returns, until `bytes` are done; false with errno (EIO where nothing more goes: a file that ended).
template <typename Step>
bool Whole(size_t bytes, Step step) {
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* p, size_t bytes, off_t offset, bool positioned) {
  return Whole(bytes, [&](size_t done) {
    return positioned ? pwrite(fd, p + done, bytes - done, offset + static_cast<off_t>(done))
                      : write(fd, p + done, bytes - done);
  });
}

// Copies the bytes [begin, end) of `from` into `to`, `shift` bytes further on (0: into the same
// places), a piece of 1 MiB at a time. `*reached` (when given) follows the end of what `to` may have
// been given, a write that failed halfway through a piece included; `afterPiece` (when given) is
// called with the bytes copied so far after each piece, and a number it returns fails the copy as
// that error would. False with errno.
bool CopyBytes(int from, int to, off_t begin, off_t end, off_t shift, off_t* reached,
               int (*afterPiece)(off_t)) {
  std::vector<unsigned char> buffer(1 << 20);
  for (off_t at = begin; at < end;) {
    const ssize_t n = pread(from, buffer.data(), static_cast<size_t>(std::min<off_t>(1 << 20, end - at)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // shorter than it was
      return false;
    }
    if (reached) *reached = std::max(*reached, shift + at + n);
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n), shift + at, true)) return false;
    at += n;
    if (const int failure = afterPiece ? afterPiece(at - begin) : 0) {
      errno = failure;
      return false;
    }
  }
  return true;
}

// Whether the file open as `fd` is mounted where it is (a file bind-mounted onto a path, as
// containers mount single files): no rename can replace it (EBUSY). The kernel says so since Linux
// 5.8; before, only a file from another file system is seen, by its device differing from that of
// the folder it is in.
bool IsMountPoint(int fd, const std::string& folder) {
  struct statx stx {};
  if (statx(fd, "", AT_EMPTY_PATH, 0, &stx) == 0 && (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
    return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  struct stat file, dir;
  return fstat(fd, &file) == 0 && stat(folder.c_str(), &dir) == 0 && file.st_dev != dir.st_dev;
}

// Where the first `size` bytes of a file hold data, [begin, end) in order; the rest are holes. A
// file system that cannot tell has data everywhere.
std::vector<std::pair<off_t, off_t>> DataRanges(int fd, off_t size) {
  std::vector<std::pair<off_t, off_t>> ranges;
  for (off_t at = 0; at < size;) {
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    if (data < 0) data = at;
    if (data >= size) break;
    off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole <= data || hole > size) hole = size;
    ranges.emplace_back(data, hole);
    at = hole;
  }
  return ranges;
}

// Makes [begin, end) of a file a hole, its length kept; false where its file system cannot.
bool MakeHole(int fd, off_t begin, off_t end) {
  return begin >= end || fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, begin, end - begin) == 0;
}

using Ranges = std::vector<std::pair<off_t, off_t>>;

// Adds [begin, end) after the ranges found so far (in order), joined to the last where they meet.
void AddRange(Ranges* ranges, off_t begin, off_t end) {
  if (!ranges->empty() && ranges->back().second >= begin)
    ranges->back().second = std::max(ranges->back().second, end);
  else
    ranges->emplace_back(begin, end);
}

// Where a file has room on its disk, by the file system's map of it (FIEMAP: ext4, XFS, Btrfs ...):
// its data, and room allocated ahead of it (fallocate), unwritten, inside its length or past it. A
// piece held inside the file system's own records (a small file's inline data) is data, not room.
// False where the file system keeps no such map.
bool MappedRoom(int fd, Ranges* room) {
  constexpr unsigned kExtents = 64;
  std::vector<std::uint64_t> buffer(
      (sizeof(fiemap) + kExtents * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  for (std::uint64_t at = 0;;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    map->fm_start = at;
    map->fm_length = FIEMAP_MAX_OFFSET - at;
    map->fm_extent_count = kExtents;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
    if (map->fm_mapped_extents == 0) return true;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      if (!(e.fe_flags & FIEMAP_EXTENT_DATA_INLINE))
        AddRange(room, static_cast<off_t>(e.fe_logical), static_cast<off_t>(e.fe_logical + e.fe_length));
      at = e.fe_logical + e.fe_length;
      if (e.fe_flags & FIEMAP_EXTENT_LAST) return true;
    }
  }
}

// cachestat(2), Linux 6.5; C libraries before 2.39 do not name it. Its number is 451 wherever new
// system calls share one number, which all but Alpha, MIPS and IA-64 do.
#if defined(SYS_cachestat)
constexpr long kCachestat = SYS_cachestat;
#elif !defined(__alpha__) && !defined(__mips__) && !defined(__ia64__)
constexpr long kCachestat = 451;
#else
constexpr long kCachestat = -1;
#endif

// The pages of a file on tmpfs in [begin, end) (to its last page where end is 0), held in memory or
// swapped out: on tmpfs, which keeps a file nowhere else, they are its room, allocated ahead
// (fallocate) or holding data, inside its length or past it. -1 where the kernel cannot tell.
long long PagesInMemory(int fd, off_t begin, off_t end) {
  struct {
    std::uint64_t offset, length;
  } range{static_cast<std::uint64_t>(begin), end == 0 ? 0 : static_cast<std::uint64_t>(end - begin)};
  struct {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
  } pages{};
  if (kCachestat < 0 || syscall(kCachestat, fd, &range, &pages, 0) != 0) return -1;
  return static_cast<long long>(pages.cached + pages.evicted);
}

// Where a file on tmpfs has room outside its data (`data`, in order), inside its holes or past its
// end `size`, found by halving: a range is all room, none, or both halves are asked in turn, so
// that the asking grows with the pieces of room, not with the file's length. False where the file
// is not on tmpfs or the kernel cannot tell.
bool RoomInMemory(int fd, const Ranges& data, off_t size, Ranges* room) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0 || fs.f_type != TMPFS_MAGIC) return false;
  const off_t page = sysconf(_SC_PAGESIZE);
  const auto pageUp = [page](off_t at) { return (at + page - 1) / page * page; };
  const auto find = [&](const auto& self, off_t begin, off_t stop) -> bool {
    if (begin >= stop) return true;
    const long long pages = PagesInMemory(fd, begin, stop);
    if (pages < 0) return false;
    if (pages == 0) return true;
    if (pages >= (stop - begin) / page) {
      AddRange(room, begin, stop);
      return true;
    }
    const off_t middle = begin + (stop - begin) / page / 2 * page;
    return self(self, begin, middle) && self(self, middle, stop);
  };
  off_t at = 0;
  for (const auto& [begin, end] : data) {
    if (!find(find, pageUp(at), begin)) return false;
    at = end;
  }
  // Past the last data: to an end past the last page, its length doubled while pages lie past that.
  off_t end = std::max(page, pageUp(size));
  for (long long past; (past = PagesInMemory(fd, end, 0)) != 0; end *= 2)
    if (past < 0 || end > std::numeric_limits<off_t>::max() / 2) return false;
  return find(find, pageUp(at), end);
}

// The parts of `ranges` outside `data` (both in order).
Ranges Outside(const Ranges& ranges, const Ranges& data) {
  Ranges outside;
  auto next = data.begin();
  for (auto [begin, end] : ranges) {
    while (next != data.end() && next->second <= begin) ++next;
    for (auto d = next; d != data.end() && d->first < end && begin < end; ++d) {
      if (d->first > begin) outside.emplace_back(begin, d->first);
      begin = std::max(begin, d->second);
    }
    if (begin < end) outside.emplace_back(begin, end);
  }
  return outside;
}

// Where a file (with data at `data`, `size` long) has room on its disk outside its data, [begin,
// end) in order: room allocated ahead of its data (fallocate), inside its holes or past its end, as
// the file system tells (MappedRoom, RoomInMemory); none where it cannot tell.
Ranges RoomOf(int fd, const Ranges& data, off_t size) {
  Ranges room;
  if (MappedRoom(fd, &room)) return Outside(room, data);
  room.clear();
  if (RoomInMemory(fd, data, size, &room)) return room;
  return {};
}

// Reads exactly `bytes` at `offset`; false with errno (EIO where the file ends before).
bool ReadAll(int fd, unsigned char* p, size_t bytes, off_t offset) {
  return Whole(bytes, [&](size_t done) {
    return pread(fd, p + done, bytes - done, offset + static_cast<off_t>(done));
  });
}

// Whether the file open as `file` is `size` bytes long and holds what `reference` holds from
// `begin` to there.
bool SameBytes(int reference, int file, off_t begin, off_t size) {
  struct stat st;
  if (fstat(file, &st) != 0 || st.st_size != size) return false;
  std::vector<unsigned char> a(1 << 20), b(1 << 20);
  for (off_t at = begin; at < size;) {
    const size_t n = static_cast<size_t>(std::min<off_t>(1 << 20, size - at));
    if (!ReadAll(reference, a.data(), n, at) || !ReadAll(file, b.data(), n, at) ||
        std::memcmp(a.data(), b.data(), n) != 0)
      return false;
    at += static_cast<off_t>(n);
  }
  return true;
}

// Writes the bytes [begin, end) of `from` into `to` only where a block of `to` differs, so that
// none goes where `to` holds the same already (a hole that reads as the zeros wanted takes no room).
// The blocks lie where the file's do, whatever `begin`: a write that begins inside one takes none
// beside it. The seam WhilePuttingBack may fail a write. False with errno.
bool RewriteWhereDifferent(int from, int to, off_t begin, off_t end) {
  constexpr size_t kPiece = 1 << 20, kBlock = 4096;
  std::vector<unsigned char> wanted(kPiece), held(kPiece);
  for (off_t at = begin; at < end;) {
    const size_t n = static_cast<size_t>(std::min<off_t>(kPiece, end - at));
    if (!ReadAll(from, wanted.data(), n, at) || !ReadAll(to, held.data(), n, at)) return false;
    // Where the block that holds the piece's byte `block` ends in the piece.
    auto next = [&](size_t block) {
      return std::min(n, block + kBlock - static_cast<size_t>((at + static_cast<off_t>(block)) % kBlock));
    };
    auto differs = [&](size_t block) {
      return std::memcmp(&wanted[block], &held[block], next(block) - block) != 0;
    };
    for (size_t block = 0; block < n;) {
      size_t run = block;
      while (run < n && differs(run)) run = next(run);
      if (run == block) {
        block = next(block);
        continue;
      }
      if (const int failure = gPuttingBack ? gPuttingBack(at + static_cast<off_t>(block)) : 0) {
        errno = failure;
        return false;
      }
      if (!WriteAll(to, &wanted[block], run - block, at + static_cast<off_t>(block), true)) return false;
      block = run;
    }
    at += static_cast<off_t>(n);
  }
  return true;
}

}  // namespace

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

int OpenUnnamedTemporary(const std::string& folder) {
  int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file < 0) {  // a file system without unnamed files: a name for a moment
    std::string name = folder + "/.vorn-host-XXXXXX";
    file = mkostemp(name.data(), O_CLOEXEC);
    if (file >= 0) unlink(name.c_str());
  }
  return file;
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string identity = a.empty() || b.empty() ? "" : Identity(a);
  return !identity.empty() && identity == Identity(b);
}

namespace {

// What a name given on the command line is, for comparing files: standard input or output for
// their names, else the path itself. A stream closed when the program started is no file (an
// output that reaches it is refused when it is opened, naming the stream): it names nothing then,
// and matches nothing.
std::string Resolved(const std::string& path, bool output) {
  if (output && OutputFile::NamesStandardOutput(path))
    return StandardStreamClosed(STDOUT_FILENO) ? "" : "/proc/self/fd/1";
  if (!output && NamesStandardInput(path))
    return StandardStreamClosed(STDIN_FILENO) ? "" : "/proc/self/fd/0";
  return path;
}

// Why an output's name reaches no file ("standard output is closed", "descriptor 3 is closed"), or
// "".
std::string WhyNoFile(const std::string& path) {
  if (OutputFile::NamesStandardOutput(path) && StandardStreamClosed(STDOUT_FILENO))
    return std::string(StandardStreamName(STDOUT_FILENO)) + " is closed";
  return path == "-" ? "" : WhyClosed(path);
}

// "cannot write <what> "<path>": why", as every failure of an output reads.
std::string CannotWrite(const std::string& what, const std::string& path, const std::string& why) {
  return "cannot write " + what + " \"" + path + "\": " + why;
}

}  // namespace

bool OutputsApart(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs,
                  std::string* error) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) continue;
    const std::string out = Resolved(outputs[i].path, true);
    for (const NamedPath& in : inputs)
      if (SameFile(out, Resolved(in.path, false))) {
        *error = std::string(outputs[i].what) + " \"" + outputs[i].path + "\" is " + in.what + " \"" +
                 in.path + "\": give another file";
        return false;
      }
    for (size_t j = 0; j < i; ++j)
      if (SameFile(out, Resolved(outputs[j].path, true))) {
        *error = std::string(outputs[i].what) + " \"" + outputs[i].path + "\" is the " + outputs[j].what +
                 " \"" + outputs[j].path + "\" too: give another file";
        return false;
      }
  }
  return true;
}

bool OutputsReachFiles(const std::vector<NamedPath>& outputs, std::string* error) {
  for (const NamedPath& out : outputs) {
    const std::string why = out.path.empty() ? "" : WhyNoFile(out.path);
    if (!why.empty()) {
      *error = CannotWrite(out.what, out.path, why);
      return false;
    }
  }
  return true;
}

bool OutputsOffStandardError(const std::vector<NamedPath>& outputs, std::string* error) {
  struct stat st;
  if (StandardStreamClosed(STDERR_FILENO) || fstat(STDERR_FILENO, &st) != 0 || !S_ISREG(st.st_mode))
    return true;
  for (const NamedPath& out : outputs)
    if (!out.path.empty() && Identity(Resolved(out.path, true)) == DeviceAndInode(st)) {
      *error = std::string(out.what) + " \"" + out.path + "\" is the file standard error goes to, which " +
               "takes the messages: give another file";
      return false;
    }
  return true;
}

bool OutputFile::NamesStandardOutput(const std::string& path) {
  if (path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1") return true;
  const NamedDescriptor* d = DescriptorNamed(path);
  return d && d->own && d->number == 1 && d->rest.empty();
}

bool OutputFile::WritesDirectly(const std::string& path) {
  const NamedDescriptor* d = DescriptorNamed(path);
  struct stat st;
  return NamesStandardOutput(path) || (d && d->rest.empty()) ||
         (stat(PathFromTheStart(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

void OutputFile::UseNamedTemporaries(bool on) {
  gNamedOnly.store(on);
}

void OutputFile::ReserveNoRoom(bool on) {
  gNoReservations.store(on);
}

void OutputFile::WhileCopyingInPlace(int (*call)(off_t copied)) {
  gCopyingInPlace = call;
}

void OutputFile::WhenCuttingToSize(int (*call)(const std::string& path)) {
  gCuttingToSize = call;
}

void OutputFile::WhilePuttingBack(int (*call)(off_t at)) {
  gPuttingBack = call;
}

std::string OutputFile::Named() const {
  return mWhat + " \"" + mPath + "\"";
}

bool OutputFile::Fail(const std::string& why, std::string* error) const {
  *error = CannotWrite(mWhat, mPath, why);
  return false;
}

bool OutputFile::Open(const std::string& path, const char* what, std::string* error) {
  Discard();
  mWhat = what;
  mPath = path;
  // A name of a descriptor is what was open there when the program started (StandardStreams.h):
  // a standard stream closed then, or a descriptor where nothing was open, takes nothing, by
  // whichever name or chain of links it is reached ("-", /dev/stdout, /dev/fd/3, a link to
  // /dev/stderr ...).
  if (const std::string why = WhyNoFile(path); !why.empty()) return Fail(why, error);
  const NamedDescriptor* named = path == "-" ? nullptr : DescriptorNamed(path);
  if (named && !named->rest.empty()) named = nullptr;  // a path inside a folder open there
  // Another process's regular file could only be written anew from its start, over what it holds,
  // whatever that process's place in it: its name is the way to replace it.
  struct stat st;
  if (named && !named->own && fstat(named->held, &st) == 0 && S_ISREG(st.st_mode))
    return Fail("it is a file another process has open: give the file's own name", error);
  // A regular file at one of the program's own descriptors, standard output's aside, changes only
  // when the whole job has succeeded, as a named target does.
  if (named && named->own && !NamesStandardOutput(path) && fstat(named->held, &st) == 0 &&
      S_ISREG(st.st_mode))
    return OpenHeldFile(named->held, error);
  const std::string reached = path == "-" ? path : PathFromTheStart(path);
  return named || WritesDirectly(path) ? OpenDirect(named, reached, error) : OpenFile(reached, error);
}

bool OutputFile::OpenHeldFile(int held, std::string* error) {
  // The descriptor held from the start, not its name: the file may have been deleted or replaced
  // since. A copy shares its offset, its appending and its lock with the caller's.
  mHeldFd = fcntl(held, F_DUPFD_CLOEXEC, 0);
  if (mHeldFd < 0) return Fail(std::strerror(errno), error);
  // One opened for reading only takes no byte: said now, before any work.
  if ((fcntl(mHeldFd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    Discard();
    return Fail(std::strerror(EBADF), error);
  }
  // The file itself is opened once more through the descriptor, for reading and writing where this
  // user may: its old bytes are read for keeping (also where the descriptor is open for writing
  // only), and looking for its data moves no offset but our own. Elsewhere the copy writes.
  mTargetFd = open(("/proc/self/fd/" + std::to_string(mHeldFd)).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (mTargetFd < 0) mTargetFd = fcntl(mHeldFd, F_DUPFD_CLOEXEC, 0);
  if (mTargetFd < 0) {
    const int why = errno;
    Discard();
    return Fail(std::strerror(why), error);
  }
  // The folder it lies in is not known (nor need it be any longer): the bytes wait in the temporary
  // folder, as its old bytes do.
  const std::string folder = TemporaryFolder();
  mFd = OpenUnnamedTemporary(folder);
  if (mFd < 0) {
    const int why = errno;
    Discard();
    return Fail("no file for its bytes in " + folder + ": " + std::strerror(why), error);
  }
  mWaitsIn = folder;
  mKind = Kind::kFile;
  mInPlace = true;
  return true;
}

bool OutputFile::OpenDirect(const NamedDescriptor* named, const std::string& reached, std::string* error) {
  // Standard output, and any other descriptor of this program's a name leads to (one holding no
  // regular file), is the descriptor the program was given, held from the start: reopening its name
  // would write a file it was redirected to with >> from its start, and its link's text may name
  // another file or none. Anything else (a FIFO, a device, another process's pipe through what is
  // held of it) is opened itself, not where the text of its links leads: a pipe has no name in the
  // file system.
  if (named && named->own)
    mFd = fcntl(named->held, F_DUPFD_CLOEXEC, 0);
  else if (NamesStandardOutput(mPath))
    mFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  else
    mFd = open(reached.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (mFd < 0) return Fail(std::strerror(errno), error);
  mKind = Kind::kDirect;
  // A descriptor the caller opened for reading only takes no byte: said now, before any work, as the
  // first write would say it.
  if ((fcntl(mFd, F_GETFL) & O_ACCMODE) == O_RDONLY) return Fail(std::strerror(EBADF), error);
  // A regular file (standard output redirected to one) can have its header put right at the end.
  // Appended to, the bytes land at its end, wherever the descriptor's offset stands.
  struct stat st;
  if (fstat(mFd, &st) == 0 && S_ISREG(st.st_mode))
    mDirectStart = (fcntl(mFd, F_GETFL) & O_APPEND) ? st.st_size : lseek(mFd, 0, SEEK_CUR);
  return true;
}

bool OutputFile::OpenFile(const std::string& reached, std::string* error) {
  if (reached.empty()) return Fail(std::strerror(ENOENT), error);
  if (!FollowLinks(reached, &mTarget)) return Fail(std::strerror(errno), error);
  struct stat st;
  const bool exists = stat(mTarget.c_str(), &st) == 0;
  // A name the file system refuses (too long, a file where a folder should be) would fail only at
  // the end, when it takes the finished file's place.
  if (!exists && errno != ENOENT) return Fail(std::strerror(errno), error);
  if (exists && S_ISDIR(st.st_mode)) return Fail("it is a folder", error);
  if (exists) {
    // Opening it for writing asks the system whether this user may write it (modes, ACLs, a
    // read-only file system, a running program) and changes nothing in it. It is read too, where
    // this user may, for its old bytes should it be written in place.
    mTargetFd = open(mTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (mTargetFd < 0 && errno == EACCES) mTargetFd = open(mTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (mTargetFd < 0) return Fail(std::strerror(errno), error);
  }
  if (!ChooseTemporaryStem(error) || !MakeTemporary(error)) {
    Discard();
    return false;
  }
  mKind = Kind::kFile;
  // The file of our own is at once as closed to others as the target. A target that must be
  // written in place stays so; one that need not is asked again once the file is written (Close).
  mInPlace = exists && !TakesTargetsPlace();
  return true;
}

// A rename keeps the owner and group only if the new file can be given them (root can; another user
// only their own file and groups), and the extended attributes (an ACL) only if this user may read
// and set each. A file with several names is written in place, so that every name sees the new
// bytes, and so is one mounted at its path, which no rename can replace.
bool OutputFile::TakesTargetsPlace() {
  struct stat st;
  return fstat(mTargetFd, &st) == 0 && st.st_nlink == 1 && !IsMountPoint(mTargetFd, FolderOf(mTarget)) &&
         fchown(mFd, st.st_uid, st.st_gid) == 0 && fchmod(mFd, st.st_mode & 07777) == 0 &&
         CopyExtendedAttributes(mTargetFd, mFd);
}

// The hidden name is chosen before any work, although an unnamed temporary takes it only at the
// end: a target's name may be as long as its folder allows, and so must the name beside it be.
bool OutputFile::ChooseTemporaryStem(std::string* error) {
  const std::string folder = FolderOf(mTarget);
  const long folderNameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t nameMax = folderNameMax > 0 ? static_cast<size_t>(folderNameMax) : NAME_MAX;
  constexpr size_t kAdded = 1 + 5 + 8;                      // the leading dot, ".part" and the random end
  const size_t pathAdded = folder.size() + 1 + kAdded + 1;  // the slash and the closing NUL
  if (pathAdded > PATH_MAX) return Fail(std::strerror(ENAMETOOLONG), error);
  const size_t room = std::min(nameMax > kAdded ? nameMax - kAdded : 0, PATH_MAX - pathAdded);
  std::string name = NameOf(mTarget);
  if (name.size() > room) {
    size_t cut = room;
    // Not inside a character: a UTF-8 continuation byte is 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  mStem = folder + "/." + name + ".part";
  return true;
}

bool OutputFile::MakeTemporary(std::string* error) {
  WatchEndingSignals();
  const std::string folder = FolderOf(mTarget);
  // The kernel takes the umask off 0666, as for any file the user's programs make.
  if (!gNamedOnly.load()) {
    mFd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (mFd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(std::strerror(errno), error);
  }
  EndingSignalsHeld held;  // listed as soon as it exists
  if (!OpenFolder(error)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = mStem + RandomSuffix();
    mFd = openat(mFolderFd, NameOf(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (mFd >= 0) {
      mName = name;
      mSlot = ListName(mFolderFd, NameOf(name));
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail(std::strerror(errno), error);
}

// The folder that holds the hidden name, open for as long as the name exists: the name is removed,
// or renamed onto the target, through it.
bool OutputFile::OpenFolder(std::string* error) {
  if (mFolderFd < 0) mFolderFd = open(FolderOf(mStem).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return mFolderFd >= 0 || Fail(std::strerror(errno), error);
}

// Links an unnamed temporary under a hidden name beside the target, from where a rename puts it in
// place.
bool OutputFile::NameTemporary(std::string* error) {
  if (!OpenFolder(error)) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(mFd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = mStem + RandomSuffix();
    int linked = linkat(AT_FDCWD, self.c_str(), mFolderFd, NameOf(name).c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0)
      linked = linkat(mFd, "", mFolderFd, NameOf(name).c_str(), AT_EMPTY_PATH);  // no /proc
    if (linked == 0) {
      mName = name;
      mSlot = ListName(mFolderFd, NameOf(name));
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail(std::strerror(errno), error);
}

void OutputFile::ForgetName() {
  if (!mName.empty()) unlinkat(mFolderFd, NameOf(mName).c_str(), 0);
  UnlistName(mSlot);
  mSlot = -1;
  mName.clear();
  if (mFolderFd >= 0) close(mFolderFd);
  mFolderFd = -1;
}

bool OutputFile::Write(const void* data, size_t bytes, std::string* error) {
  return WriteAll(mFd, static_cast<const unsigned char*>(data), bytes, 0, false) || FailWriting(errno, error);
}

bool OutputFile::FailWriting(int why, std::string* error) const {
  if (mWaitsIn.empty()) return Fail(std::strerror(why), error);
  return Fail("its bytes cannot be kept in a temporary file in " + mWaitsIn + ": " + std::strerror(why),
              error);
}

bool OutputFile::WriteAt(const void* data, size_t bytes, off_t offset, std::string* error) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (mKind != Kind::kDirect) return WriteAll(mFd, p, bytes, offset, true) || FailWriting(errno, error);
  if (mDirectStart < 0) return Fail("it cannot be rewritten", error);
  // A descriptor that appends writes at the end whatever the offset: the file is opened once more,
  // through the descriptor, without appending, and the shell's own descriptor is left as it was.
  // Where it cannot be opened so (no /proc, a file this user may not open anew), the descriptor
  // itself writes, its appending set aside for that write alone; an ending signal waits meanwhile,
  // so that the shell's descriptor is not left without it.
  const int flags = fcntl(mFd, F_GETFL);
  int fd = mFd;
  if (flags >= 0 && (flags & O_APPEND))
    fd = open(("/proc/self/fd/" + std::to_string(mFd)).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    WatchEndingSignals();
    EndingSignalsHeld held;
    if (fcntl(mFd, F_SETFL, flags & ~O_APPEND) != 0) return Fail(std::strerror(errno), error);
    const bool written = WriteAll(mFd, p, bytes, mDirectStart + offset, true);
    const int writeErrno = errno;
    fcntl(mFd, F_SETFL, flags);
    return written || Fail(std::strerror(writeErrno), error);
  }
  const bool written = WriteAll(fd, p, bytes, mDirectStart + offset, true);
  const int writeErrno = errno;
  if (fd != mFd) close(fd);
  return written || Fail(std::strerror(writeErrno), error);
}

bool OutputFile::Close(std::string* error) {
  if (mFd < 0 || mClosed) return Fail("not open", error);
  mClosed = true;
  if (mKind == Kind::kDirect) {
    // A device or FIFO takes no fsync.
    const bool closed = close(mFd) == 0;
    mFd = -1;
    return closed || Fail(std::strerror(errno), error);
  }
  // The target's owner, mode and attributes are given again after the last byte, which takes away
  // set-user-ID bits and file capabilities; the target is written in place where they cannot be.
  if (mTargetFd >= 0 && !mInPlace && TakesTargetsPlace()) {
    close(mTargetFd);
    mTargetFd = -1;
  }
  // On the disk before it replaces anything.
  return fsync(mFd) == 0 || FailWriting(errno, error);
}

bool OutputFile::Place(std::string* error) {
  return PlaceTogether({this}, error);
}

bool OutputFile::PrepareToPlace(std::string* error) {
  if (!mClosed) return Fail("not finished", error);
  if (mTargetFd >= 0) {
    struct stat mine, theirs;
    if (fstat(mFd, &mine) != 0 || fstat(mTargetFd, &theirs) != 0) return Fail(std::strerror(errno), error);
    // The file opened at the start must still be the target: its folder may have been moved away
    // meanwhile (and another made at its path), or the file replaced, and the bytes would go where
    // its name no longer leads. A descriptor's file is the target whatever its name.
    if (mHeldFd < 0 && !LeadsTo(mTarget, theirs, true))
      return Fail("the file opened at the start is no longer there (moved away or replaced?)", error);
    mOldSize = theirs.st_size;
    mNewSize = mine.st_size;
    mOldModified = theirs.st_mtim;
    // A descriptor's file takes the bytes where a write through it would put them: at its offset,
    // or at its end where it appends (where the copy's writes then go, whatever their offset, when
    // they go through the descriptor itself).
    if (mHeldFd >= 0) {
      mHeldOffset = lseek(mHeldFd, 0, SEEK_CUR);
      if (mHeldOffset < 0) return Fail(std::strerror(errno), error);
      mTargetAt = (fcntl(mHeldFd, F_GETFL) & O_APPEND) ? mOldSize : mHeldOffset;
    }
    // Where it holds data, and where it has room, are noted before anything is reserved: should the
    // job fail, its holes are made holes again, and the room it had is its own again. Looking for
    // its data through the caller's descriptor would move its offset: it is put back.
    mOldData = DataRanges(mTargetFd, mOldSize);
    if (mHeldFd >= 0 && lseek(mHeldFd, mHeldOffset, SEEK_SET) < 0) return Fail(std::strerror(errno), error);
    if (!gNoReservations.load()) mOldRoom = RoomOf(mTargetFd, mOldData, mOldSize);
    // Written in place: the room the whole copy needs, the target's holes included, is asked for
    // now, so that a full disk fails here rather than halfway through the target. A file system
    // without fallocate gives none.
    bool reserved = mNewSize == 0;
    if (!reserved && !gNoReservations.load()) {
      mReserving = true;  // a reservation that fails may hold a part of the room: it is given back
      reserved = fallocate(mTargetFd, FALLOC_FL_KEEP_SIZE, mTargetAt, mNewSize) == 0;
      if (!reserved && (errno == ENOSPC || errno == EDQUOT)) return Fail(std::strerror(errno), error);
    }
    return KeepOldBytes(reserved, error);
  }
  struct stat st;
  mCreates = lstat(mTarget.c_str(), &st) != 0 && errno == ENOENT;
  if (!mCreates && S_ISDIR(st.st_mode)) return Fail("it is a folder", error);
  // Whether the folder still takes a name (the hidden name, then the rename) is asked now.
  if (access(FolderOf(mTarget).c_str(), W_OK | X_OK) != 0) return Fail(std::strerror(errno), error);
  // A hidden name it has had from the start must still be beside the target: its folder may have
  // been moved away meanwhile (and another made at its path), taking the file with it.
  struct stat mine;
  if (!mName.empty() && (fstat(mFd, &mine) != 0 || !LeadsTo(mName, mine, false)))
    return Fail("the file it was written into, \"" + mName + "\", is no longer there (its folder was moved?)",
                error);
  return true;
}

// The old bytes of a target written in place are kept in a file of our own until every output is
// in place: a copy that fails, or a later step, puts them back. That file lies in the temporary
// folder, off the disk the copy is to fill, or beside the target where it cannot be had there (the
// target's folder takes our files). Only those the copy may overwrite are kept: none of a
// descriptor's file that it appends to, which only its old length gives back. Those of a target
// this user may write but not read cannot be kept: it is written only into room reserved for the
// copy.
bool OutputFile::KeepOldBytes(bool reserved, std::string* error) {
  if (mTargetAt < mOldSize && (fcntl(mTargetFd, F_GETFL) & O_ACCMODE) != O_RDWR)
    return reserved ||
           Fail("it may not be read, to keep its old bytes, and its file system reserves no room for the new",
                error);
  std::string why;
  std::vector<std::string> folders = {TemporaryFolder()};
  if (mHeldFd < 0) folders.push_back(FolderOf(mTarget));
  for (const std::string& folder : folders) {
    mOldBytesFd = OpenUnnamedTemporary(folder);
    bool kept = mOldBytesFd >= 0;
    // Only where the target holds data: its holes cost nothing there either.
    for (const auto& [begin, end] : mOldData)
      kept = kept && (end <= mTargetAt || CopyBytes(mTargetFd, mOldBytesFd, std::max(begin, mTargetAt), end,
                                                    0, nullptr, nullptr));
    if (kept && ftruncate(mOldBytesFd, mOldSize) == 0) return true;
    why += (why.empty() ? "" : ", nor in ") + folder + ": " + std::strerror(errno);
    if (mOldBytesFd >= 0) close(mOldBytesFd);
    mOldBytesFd = -1;
  }
  return Fail("its old bytes cannot be kept in a temporary file in " + why, error);
}

void OutputFile::Lock(bool* saidSo) {
  // A descriptor's file through the caller's descriptor: a lock the caller holds through it is ours.
  const int fd = mHeldFd >= 0 ? mHeldFd : mTargetFd;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  // Another process may hold it for long, or for ever (the user's own `flock FILE vorn-host ...`):
  // said, once for the job, so that it does not wait silently.
  if (errno == EWOULDBLOCK && !*saidSo) {
    std::fprintf(stderr, "vorn-host: waiting for \"%s\", held by another process\n", mPath.c_str());
    *saidSo = true;
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

bool OutputFile::Commit(std::string* error) {
  if (mTargetFd >= 0) {
    // The bytes beyond the new end stay until every output is in place (CutToSize): nothing the copy
    // frees has to come back should a later step fail.
    if (!CopyBytes(mFd, mTargetFd, 0, mNewSize, mTargetAt, &mTouched, gCopyingInPlace) ||
        fsync(mTargetFd) != 0)
      return Fail(std::strerror(errno), error);
    // The descriptor's offset stands after the bytes, as after writes through it.
    if (mHeldFd >= 0) lseek(mHeldFd, mTargetAt + mNewSize, SEEK_SET);
    ForgetName();
  } else {
    // Unlisted first: once renamed, the name is the target's, which no signal may remove.
    UnlistName(mSlot);
    mSlot = -1;
    if (renameat(mFolderFd, NameOf(mName).c_str(), AT_FDCWD, mTarget.c_str()) != 0)
      return Fail(std::strerror(errno), error);
    mName.clear();
    ForgetName();  // nothing left to remove: the folder is let go
  }
  mPlaced = true;
  return true;
}

bool OutputFile::CutToSize(std::string* error) {
  // What lies beyond the bytes in a descriptor's file stays, as writes through it leave it.
  if (mTargetFd < 0 || mHeldFd >= 0 || mNewSize >= mOldSize) return true;
  mTouched = mOldSize;
  if (const int failure = gCuttingToSize ? gCuttingToSize(mPath) : 0)
    return Fail(std::strerror(failure), error);
  return (ftruncate(mTargetFd, mNewSize) == 0 && fsync(mTargetFd) == 0) || Fail(std::strerror(errno), error);
}

void OutputFile::Undo(std::string* error) {
  if (mTargetFd >= 0 && Touched() && !KeepsOldBytes()) {
    *error += "; " + Named() +
              " may be left with new bytes and old ones mixed: this user may not read it, so its " +
              "old ones were not kept";
  } else if (mTargetFd >= 0 && (Touched() || mReserving)) {
    const std::string why = PutOldBytesBack();
    if (!why.empty()) *error += "; " + why;
  }
  if (mHeldFd >= 0 && mHeldOffset >= 0) lseek(mHeldFd, mHeldOffset, SEEK_SET);
  mTouched = 0;
  mReserving = false;
  struct stat mine;
  if (mPlaced && mCreates && fstat(mFd, &mine) == 0 && LeadsTo(mTarget, mine, false)) unlink(mTarget.c_str());
  mPlaced = false;
}

// The old length first (the new bytes beyond it go, a tail that was cut comes back as a hole, and
// so does room past the old end: ext4 keeps room reserved there until the file is cut, even to the
// length it has, and makes no holes past a file's end), then the old holes made holes again where
// the file system can make holes, then only the blocks that still differ from the old ones
// written: putting back takes no room but that which the copy took (blocks the copy did not reach
// read as the old zeros already). Then the room the target had before (allocated ahead of its data,
// inside its holes or past its end, which the cut and the holes took too) is allocated again, and
// what was put back is read back. A target whose bytes are as they were gets its modification time
// back, where this user may set it (its owner, or root).
std::string OutputFile::PutOldBytesBack() {
  int failure = 0;
  auto note = [&](bool done) {
    if (!done && failure == 0) failure = errno;
  };
  const off_t newEnd = mTargetAt + mNewSize;
  const bool reservedPastEnd = mReserving && newEnd > mOldSize;
  if (Touched() || reservedPastEnd) note(ftruncate(mTargetFd, mOldSize) == 0);
  if (!gNoReservations.load()) {
    off_t at = 0;
    for (const auto& [begin, end] : mOldData) {
      MakeHole(mTargetFd, at, begin);
      at = end;
    }
    MakeHole(mTargetFd, at, std::max(mOldSize, newEnd));
  }
  if (Touched()) note(RewriteWhereDifferent(mOldBytesFd, mTargetFd, mTargetAt, std::min(mTouched, mOldSize)));
  // Room that cannot be had again (another process took the disk's free room meanwhile) is not the
  // target's bytes: the job says nothing of it.
  for (const auto& [begin, end] : mOldRoom) fallocate(mTargetFd, FALLOC_FL_KEEP_SIZE, begin, end - begin);
  std::string why;
  if (Touched()) {
    const bool flushed = fsync(mTargetFd) == 0;
    const int flushFailure = errno;
    if (!SameBytes(mOldBytesFd, mTargetFd, mTargetAt, mOldSize))
      return "the old bytes of " + Named() + " could not all be put back: " +
             (failure != 0 ? std::strerror(failure) : "it reads back otherwise");
    if (!flushed)
      why = "the old bytes of " + Named() +
            " were put back but may not be on the disk: " + std::strerror(flushFailure);
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, mOldModified};
  futimens(mTargetFd, times);
  return why;
}

void OutputFile::Discard() {
  ForgetName();
  for (int* fd : {&mFd, &mTargetFd, &mOldBytesFd, &mHeldFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  mDirectStart = mHeldOffset = -1;
  mOldSize = mNewSize = mTouched = mTargetAt = 0;
  mOldData.clear();
  mOldRoom.clear();
  mWaitsIn.clear();
  mKind = Kind::kNone;
  mClosed = mInPlace = mCreates = mPlaced = mReserving = false;
}

bool PlaceTogether(std::initializer_list<OutputFile*> files, std::string* error) {
  std::vector<OutputFile*> ours, inPlace;
  for (OutputFile* f : files)
    if (f->mKind == OutputFile::Kind::kFile) {
      ours.push_back(f);
      if (f->mTargetFd >= 0) inPlace.push_back(f);
    }
  // A target written in place is this job's alone until it is placed: another render into it waits
  // here, while an ending signal still ends it at once. Taken in one order by every job (device and
  // inode), so that two jobs into the same two targets cannot wait for each other.
  auto identity = [](const OutputFile* f) {
    struct stat st {};
    fstat(f->mTargetFd, &st);
    return std::make_pair(st.st_dev, st.st_ino);
  };
  std::sort(inPlace.begin(), inPlace.end(),
            [&](const OutputFile* a, const OutputFile* b) { return identity(a) < identity(b); });
  bool saidSo = false;
  for (OutputFile* f : inPlace) f->Lock(&saidSo);

  EndingSignalsHeld held;
  // Everything that can fail without changing a target comes first, for all of them: the checks,
  // the room and the old bytes of the copies in place, and the hidden names the others are renamed
  // from (so a SIGKILL during a copy in place leaves those names behind).
  bool placed = true;
  for (OutputFile* f : ours) placed = placed && f->PrepareToPlace(error);
  for (OutputFile* f : ours)
    placed = placed && (f->mTargetFd >= 0 || !f->mName.empty() || f->NameTemporary(error));
  // A copy into a target whose old bytes could not be kept cannot be undone: nothing that can fail
  // may come after it. It comes last; a job with two of them, or with a rename over an existing
  // file (which cannot be undone either, and so comes after every step that can be), has no such
  // order and is refused.
  const OutputFile* unkept = nullptr;
  for (OutputFile* f : ours) {
    if (!placed || f->mTargetFd < 0 || f->KeepsOldBytes()) continue;
    if (unkept)
      placed = f->Fail("neither it nor the " + unkept->Named() +
                           " may be read, so the old bytes of neither can be kept, and one would be copied "
                           "into after the other: write them in separate jobs",
                       error);
    unkept = f;
  }
  for (OutputFile* f : ours)
    if (placed && unkept && f->mTargetFd < 0 && !f->mCreates)
      placed = unkept->Fail(
          "it may not be read, so its old bytes cannot be kept, and the " + f->Named() +
              " would replace its file after it, which cannot be undone should the copy fail: write them in "
              "separate jobs",
          error);
  // Then the changes, in the order in which each can be undone should a later one fail: the copies
  // in place, which get their old bytes back; the renames onto new names, which go again; the
  // renames over existing files, a few system calls that only a failing disk stops; the copies'
  // cuts to their new length (so that nothing a cut frees has to come back after an earlier
  // failure); and last the copy into a target whose old bytes could not be kept.
  enum Step { kCopy, kRenameOntoNew, kRenameOver, kCut, kCopyUnkept, kSteps };
  const auto change = [](OutputFile* f, int step, std::string* e) {
    if (f->mTargetFd >= 0 && f->KeepsOldBytes()) {
      if (step == kCopy) return f->Commit(e);
      return step != kCut || f->CutToSize(e);
    }
    if (f->mTargetFd >= 0) return step != kCopyUnkept || (f->Commit(e) && f->CutToSize(e));
    return step != (f->mCreates ? kRenameOntoNew : kRenameOver) || f->Commit(e);
  };
  for (int step = kCopy; step < kSteps; ++step)
    for (OutputFile* f : ours) placed = placed && change(f, step, error);
  for (OutputFile* f : ours) {
    if (placed)
      f->Discard();
    else
      f->Undo(error);
  }
  // A file-size limit crossed meanwhile (keeping a target's old bytes, a copy) sent SIGXFSZ, held,
  // and failed the write (EFBIG): the job fails and says so, as on any failed write, rather than
  // ending silently by the signal.
  int limit = SIGXFSZ;
  if (!placed) gHeldSignal.compare_exchange_strong(limit, 0);
  return placed;
}
