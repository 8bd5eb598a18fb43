#pragma once
// Programs a test starts (X servers, the host, helper tools, shell commands) end when the test
// program ends, however it ends: a crash, an X error, a time-out's SIGKILL. Otherwise an orphan
// keeps running with the test runner's output pipe open, and the runner waits for it for ever.
//
// The kernel does the work: a child asks to be killed when its parent goes (PR_SET_PDEATHSIG) and
// then checks that the parent has not gone already. The signal comes when the *thread* that forked
// the child ends, so start children from a thread that outlives them (a test's own thread does).
// Every descriptor but the child's own standard ones is closed before the program starts, so no
// pipe of the test's (or of the runner's) is held open by it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// In a child just forked: ends it with `deathSignal` once the process `parent` ends, and ends it
// at once when that has happened already. Async-signal-safe.
inline void EndWithParent(pid_t parent, int deathSignal = SIGKILL) {
  if (::prctl(PR_SET_PDEATHSIG, deathSignal) != 0 || ::getppid() != parent) _exit(126);
}

// The signals another process may send that end a program at their default action: from a user or a
// shell, a reader that went, a timer, a CPU-time or file-size limit. The real-time signals (SIGRTMIN
// to SIGRTMAX, which are no constants) end one too. The faults a program causes itself (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT) are not among them.
constexpr int kSentEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,   SIGPIPE,
                                      SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1,   SIGUSR2,
                                      SIGPOLL, SIGXCPU,   SIGXFSZ, SIGSTKFLT, SIGPWR};

// The rows of a test over the ending signals: kSentEndingSignals, the first real-time signal and the
// last.
inline std::vector<int> EndingSignalRows() {
  std::vector<int> rows(std::begin(kSentEndingSignals), std::end(kSentEndingSignals));
  rows.push_back(SIGRTMIN);
  rows.push_back(SIGRTMAX);
  return rows;
}

// In a child just forked: none of the ending signals (kSentEndingSignals, the real-time ones)
// ignored and no signal blocked, as a shell starts a program in the foreground. A test that sends a
// child these signals then gets the same result however the test program was started: nohup and
// some runners ignore SIGHUP, SIGINT or SIGQUIT, and a child inherits that, through exec too. A
// handler stays (the child's own code set it up before the fork; exec resets it anyway).
// Async-signal-safe.
inline void DefaultEndingSignals() {
  auto toDefault = [](int sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_IGN)
      return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  };
  for (int sig : kSentEndingSignals) toDefault(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) toDefault(sig);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In a child just forked: closes every descriptor from `first` up. Async-signal-safe.
inline void CloseDescriptorsFrom(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
  const long last = ::sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < (last > 0 ? last : 65536); ++fd) ::close(static_cast<int>(fd));
}

// Starts argv (argv[0] looked up in PATH unless it holds a "/") in a child that ends with this
// program (see EndWithParent). descriptors[i] (at most eight), where given and not -1, becomes
// the child's descriptor i; descriptors 0 to 2 not given are this program's; none beyond is
// open. The child's id, or -1 when it could not be forked (a program that cannot be run exits
// with 127).
inline pid_t StartTiedProgram(const std::vector<std::string>& argv, const std::vector<int>& descriptors = {},
                              int deathSignal = SIGKILL) {
  constexpr int kMostDescriptors = 8;
  if (argv.empty() || descriptors.size() > kMostDescriptors) return -1;
  // Everything the child needs is made before the fork: after it, in a program with threads, only
  // async-signal-safe calls are sound.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  EndWithParent(parent, deathSignal);
  // Moved out of the way first, so that one target cannot overwrite another's source.
  const int count = static_cast<int>(descriptors.size());
  int moved[kMostDescriptors];
  for (int i = 0; i < count; ++i)
    moved[i] = descriptors[i] < 0 ? -1 : ::fcntl(descriptors[i], F_DUPFD, kMostDescriptors);
  for (int i = 0; i < count; ++i)
    if (moved[i] >= 0) ::dup2(moved[i], i);
  CloseDescriptorsFrom(count > 3 ? count : 3);
  ::execvp(pointers[0], pointers.data());
  _exit(127);
}

// Waits at most timeoutMs for the child to end and reaps it; whether it ended (*status: its wait
// status).
inline bool WaitForChild(pid_t pid, int timeoutMs, int* status = nullptr) {
  int st = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef SYS_pidfd_open
  // The kernel says when it ends; where it cannot, a short poll stands in.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready > 0 || (ready == 0 && left.count() <= 0)) break;
      if (ready < 0 && errno != EINTR) break;
    }
    ::close(fd);
  }
#endif
  for (;;) {
    const pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      if (status) *status = st;
      return true;
    }
    if ((r < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The last line of a stand-in program's shell script (a dialog tool ...) that waits, as a person
// who does not answer, until it is killed or the program that started it has ended. It keeps its
// process id, so killing that id ends the wait.
constexpr const char* kStubWaitsUntilKilled =
    "exec setpriv --pdeathsig KILL -- /bin/sh -c "
    "'read -r _ _ _ parent _ </proc/$$/stat; [ \"$parent\" = \"$0\" ] && exec sleep 60' \"$PPID\"\n";

// std::system's work and result (a wait status; -1 when the shell could not be started) for a
// /bin/sh command line, with the shell tied to this program as above.
inline int RunShell(const std::string& command) {
  const pid_t pid = StartTiedProgram({"/bin/sh", "-c", command});
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// What a /bin/sh command line prints on its standard output (as popen gives it), the shell tied
// to this program as above; *status gets its wait status when asked for.
inline std::string ShellOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = StartTiedProgram({"/bin/sh", "-c", command}, {-1, fds[1]});
  ::close(fds[1]);
  char buf[4096];
  for (ssize_t n; pid > 0 && ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int st = -1;
  if (pid > 0)
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  if (status) *status = st;
  return out;
}

}  // namespace vorn::test
