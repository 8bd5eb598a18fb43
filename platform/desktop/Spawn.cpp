#include "platform/desktop/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// How long the rest of a program's group has to end after SIGTERM before SIGKILL.
constexpr int kGraceMs = 1000;

std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file PATH leads a program name to, as execvp finds it; "" when there is none.
std::string FindProgram(const std::string& name) {
  const auto runnable = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/bin:/usr/bin";
  for (size_t start = 0;;) {
    const size_t colon = folders.find(':', start);
    const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (runnable(candidate)) return candidate;
    if (colon == std::string::npos) return std::string();
    start = colon + 1;
  }
}

// What the keeper needs, all made before the fork: after it, in a process with threads, only
// async-signal-safe calls are sound.
struct Launch {
  const char* path;
  char* const* argv;
  char* const* envp;
  int line;    // read end: nothing is written; its end (POLLHUP) means the program is to go
  int report;  // write end: the program's wait status, then the keeper's end
  int output;  // write end for the program's standard output, or -1
  long openMax;
};

// In the keeper, just forked: closes every descriptor from 3 up but the three given (-1: none).
void CloseAllBut(int a, int b, int c, long openMax) {
  int keep[3] = {a, b, c};
  for (int i = 1; i < 3; ++i)  // sorted in place: no allocation here
    for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
  unsigned from = 3;
  for (int fd : keep) {
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from && ::syscall(SYS_close_range, from, static_cast<unsigned>(fd) - 1, 0u) != 0)
      for (unsigned f = from; f < static_cast<unsigned>(fd); ++f) ::close(static_cast<int>(f));
    from = static_cast<unsigned>(fd) + 1;
  }
  if (::syscall(SYS_close_range, from, ~0u, 0u) != 0)
    for (long f = from; f < openMax; ++f) ::close(static_cast<int>(f));
}

// The keeper: runs the program in a process group of its own and ends that group once the line
// goes or the program has ended; reports the program's wait status and ends. Async-signal-safe.
[[noreturn]] void Keep(const Launch& l) {
  // Out of the starting process's session, so that its terminal's signals do not end the keeper
  // before it ends the program; none of that process's signal handlers, nothing blocked.
  ::setsid();
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &now) != 0) continue;
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  CloseAllBut(l.line, l.report, l.output, l.openMax);

  const pid_t program = ::fork();
  if (program == 0) {
    ::setpgid(0, 0);
    if (l.output >= 0) ::dup2(l.output, STDOUT_FILENO);
    ::execve(l.path, l.argv, l.envp);
    ::_exit(127);
  }
  int status = 0;
  if (program < 0) {
    status = 127 << 8;
    (void)!::write(l.report, &status, sizeof status);
    ::_exit(0);
  }
  ::setpgid(program, program);  // also here: the group must exist before it may be ended
  ::signal(SIGPIPE, SIG_IGN);   // the report of a keeper whose starter has gone goes nowhere
  if (l.output >= 0) ::close(l.output);

  // Every child that has ended is reaped, the program's orphans too (they come to the keeper), so
  // that an ended group is empty.
  bool reaped = false;
  const auto reap = [&] {
    int st = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &st, WNOHANG)) > 0;)
      if (pid == program) status = st, reaped = true;
  };
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, program, 0u));
  for (;;) {
    reap();
    if (reaped) break;
    pollfd watch[2] = {{l.line, POLLIN, 0}, {ended, POLLIN, 0}};
    if (::poll(watch, ended >= 0 ? 2 : 1, ended >= 0 ? -1 : 50) > 0 && watch[0].revents) break;
  }
  // The whole group goes: the program, or what it left behind.
  ::kill(-program, SIGTERM);
  for (int waited = 0;; waited += 10) {
    reap();
    if (reaped && ::kill(-program, 0) != 0 && errno == ESRCH) break;
    if (waited >= kGraceMs) {
      ::kill(-program, SIGKILL);
      if (!reaped) ::waitpid(program, &status, 0);
      break;
    }
    ::poll(nullptr, 0, 10);
  }
  (void)!::write(l.report, &status, sizeof status);
  ::_exit(0);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

SpawnResult RunProgram(const std::vector<std::string>& argv, bool captureOutput, size_t maxOutput,
                       const std::function<bool()>& stop) {
  SpawnResult result;
  if (argv.empty() || argv[0].empty()) return result;
  const std::string path = FindProgram(argv[0]);
  if (path.empty()) return result;
  int line[2] = {-1, -1}, report[2] = {-1, -1}, output[2] = {-1, -1};
  const bool piped = ::pipe2(line, O_CLOEXEC) == 0 && ::pipe2(report, O_CLOEXEC) == 0 &&
                     (!captureOutput || ::pipe2(output, O_CLOEXEC) == 0);
  std::vector<char*> args = ArgvOf(argv);
  const Launch launch{path.c_str(), args.data(), environ, line[0], report[1], output[1], ::sysconf(_SC_OPEN_MAX)};
  const pid_t keeper = piped ? ::fork() : -1;
  if (keeper == 0) Keep(launch);
  for (int* fd : {&line[0], &report[1], &output[1]}) CloseIfOpen(*fd);
  if (keeper < 0) {
    for (int* fd : {&line[1], &report[0], &output[0]}) CloseIfOpen(*fd);
    return result;
  }
  result.started = true;
  if (output[0] >= 0) ::fcntl(output[0], F_SETFL, O_NONBLOCK);
  const auto readOutput = [&] {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(output[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        CloseIfOpen(output[0]);
        return;
      }
      const size_t room = maxOutput > result.output.size() ? maxOutput - result.output.size() : 0;
      result.output.append(buf, std::min(static_cast<size_t>(n), room));
    }
  };
  int status = -1;
  size_t reported = 0;
  for (;;) {
    if (line[1] >= 0 && stop && stop()) {
      CloseIfOpen(line[1]);  // the keeper ends the program
      result.stopped = true;
    }
    pollfd fds[2] = {{report[0], POLLIN, 0}, {output[0], POLLIN, 0}};
    if (::poll(fds, output[0] >= 0 ? 2 : 1, line[1] >= 0 && stop ? kSpawnStopCheckMs : -1) < 0 && errno != EINTR)
      break;
    if (output[0] >= 0 && fds[1].revents) readOutput();
    if (!fds[0].revents) continue;
    const ssize_t n = ::read(report[0], reinterpret_cast<char*>(&status) + reported, sizeof status - reported);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the keeper has ended
    reported += static_cast<size_t>(n);
  }
  // What the program printed before it ended is in the pipe by now.
  if (output[0] >= 0) readOutput();
  for (int* fd : {&line[1], &report[0], &output[0]}) CloseIfOpen(*fd);
  WaitFor(keeper);
  if (reported == sizeof status && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args = ArgvOf(argv);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  std::thread([pid] { WaitFor(pid); }).detach();
  return true;
}
