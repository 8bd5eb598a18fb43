#pragma once
// Runs the vorn-host program as a user runs it: arguments, the exit code or the signal that ended
// it, what it printed on each stream; optionally with bytes on standard input, standard error on a
// terminal (a pty made here), standard streams closed, a umask, another user, an X display or
// none. A HostProcess can also be watched while it runs (what it prints) and sent signals, as a
// user at a terminal does. It ends with the test program, however that ends, and holds no
// descriptor of the test's but its own.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/OtherUsers.h"

struct HostRun {
  int code = -1;   // the exit code, -1 when a signal ended it
  int signal = 0;  // the signal that ended it
  std::string out, err;
};

// The user the permission cases run as when the tests run as root, who ignores modes.
using vorn::test::kOtherGroup;
using vorn::test::kOtherUser;

struct HostRunOptions {
  bool stderrOnTerminal = false;
  int umask = -1;          // -1: the test's own
  bool noDisplay = true;   // DISPLAY unset: nothing may need an X server
  std::string display;     // or this DISPLAY
  bool otherUser = false;  // as kOtherUser when the test runs as root (as itself otherwise)
  std::string program = VORN_HOST_PROGRAM;  // a copy where the build tree is closed to that user
  std::vector<std::string> environment;     // "NAME=value" set for the program (HOME, PATH ...)
  std::vector<int> closedStreams;           // standard streams (0, 1, 2) closed when it starts
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class HostProcess {
 public:
  explicit HostProcess(const std::vector<std::string>& args, const HostRunOptions& options = {}) {
    // A program that ends before it has read its input must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    if (options.stderrOnTerminal ? openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0
                                 : pipe2(err, O_CLOEXEC) != 0)
      return;
    // Other programs started meanwhile (by other threads too) must not hold the terminal.
    fcntl(err[0], F_SETFD, FD_CLOEXEC);
    fcntl(err[1], F_SETFD, FD_CLOEXEC);
    // Everything the child needs is made before the fork: the test may have other threads (its own
    // display's relay, a feeder, a reader), and one of them may hold a lock at the fork (the
    // allocator's) that stays held in the child for ever. After it only async-signal-safe calls.
    std::vector<std::string> argStrings = {options.program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    const std::vector<std::string> envStrings = ProgramEnvironment(options);
    std::vector<char*> argv, envp;
    for (const std::string& a : argStrings) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    mPid = fork();
    if (mPid == 0) {
      vorn::test::EndWithParent(parent);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      vorn::test::CloseDescriptorsFrom(3);
      for (int fd : options.closedStreams) close(fd);  // as `<&-`, `>&-` or `2>&-` leave them
      vorn::test::DefaultEndingSignals();              // as a shell starts a program in the foreground
      if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
      if (options.otherUser && geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
           setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
        _exit(126);
      // A change of user clears the parent-death signal: set again.
      vorn::test::EndWithParent(parent);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    mIn = in[1];
    mOut = out[0];
    mErr = err[0];
  }
  ~HostProcess() {
    if (mPid > 0 && mStatus < 0) {
      kill(mPid, SIGKILL);
      Finish();
    }
    CloseInput();
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t Pid() const { return mPid; }
  // Writes bytes to its standard input from another thread, so that neither side waits on the
  // other; the input stays open until Finish.
  void Feed(std::string bytes) {
    if (mFeeder.joinable()) mFeeder.join();
    mFed = false;
    mFeeder = std::thread([this, bytes = std::move(bytes)] {
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(mIn, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      mFed = true;
    });
  }
  // Reads what it prints until `text` shows on standard error, it ends, or the time is up; whether
  // the text showed.
  bool WaitForError(const std::string& text, int timeoutMs = 120000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (mRun.err.find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
      if (!ReadSome(50)) break;
    return mRun.err.find(text) != std::string::npos;
  }
  // Closes its input once all that was fed has been written, while WaitForEnd waits: a program
  // reading to the end of its input ends then.
  void EndInputWhenFed() { mEndInputWhenFed = true; }
  // Whether it ended within the time (what it printed is read meanwhile).
  bool WaitForEnd(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      if (mEndInputWhenFed && mFed && mIn >= 0) CloseInput();
      ReadSome(20);
      if (Reap(false)) return true;
    }
    return false;
  }
  void Signal(int sig) { kill(mPid, sig); }
  // Closes its input, reads everything it prints and waits for it to end.
  HostRun Finish() {
    while (ReadSome(20))
      if (mFed && mIn >= 0) CloseInput();
    CloseInput();
    Reap(true);
    return mRun;
  }
  const HostRun& SoFar() const { return mRun; }

 private:
  // This program's environment with DISPLAY as the options say and their settings made, as unsetenv
  // and setenv would leave it.
  static std::vector<std::string> ProgramEnvironment(const HostRunOptions& options) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    auto set = [&](const std::string& name, const std::string* value) {
      const std::string prefix = name + "=";
      environment.erase(std::remove_if(environment.begin(), environment.end(),
                                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
                        environment.end());
      if (value) environment.push_back(prefix + *value);
    };
    if (options.noDisplay && options.display.empty()) set("DISPLAY", nullptr);
    if (!options.display.empty()) set("DISPLAY", &options.display);
    for (const std::string& setting : options.environment) {
      const size_t eq = setting.find('=');
      if (eq == std::string::npos) continue;
      const std::string value = setting.substr(eq + 1);
      set(setting.substr(0, eq), &value);
    }
    return environment;
  }
  void CloseInput() {
    if (mFeeder.joinable()) mFeeder.join();
    if (mIn >= 0) close(mIn);
    mIn = -1;
  }
  // One poll of both outputs; false once both have ended.
  bool ReadSome(int timeoutMs) {
    pollfd p[2] = {{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
    if (mOut < 0 && mErr < 0) return false;
    if (poll(p, 2, timeoutMs) <= 0) return timeoutMs >= 0;
    int* fds[2] = {&mOut, &mErr};
    std::string* to[2] = {&mRun.out, &mRun.err};
    for (int i = 0; i < 2; ++i) {
      if (*fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = read(*fds[i], buf, sizeof buf);
      if (n > 0) {
        to[i]->append(buf, static_cast<size_t>(n));
      } else {  // the end (a terminal says EIO once no one holds it)
        close(*fds[i]);
        *fds[i] = -1;
      }
    }
    return true;
  }
  bool Reap(bool block) {
    if (mStatus < 0) {
      int status = 0;
      if (waitpid(mPid, &status, block ? 0 : WNOHANG) != mPid) return false;
      mStatus = status;
      mRun.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      mRun.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return true;
  }

  pid_t mPid = -1;
  int mIn = -1, mOut = -1, mErr = -1;
  int mStatus = -1;
  std::thread mFeeder;
  std::atomic<bool> mFed{true};
  bool mEndInputWhenFed = false;
  HostRun mRun;
};

inline HostRun RunHost(const std::vector<std::string>& args, const HostRunOptions& options = {},
                       const std::string& input = "") {
  HostProcess process(args, options);
  if (!input.empty()) process.Feed(input);
  return process.Finish();
}
