#pragma once
// Runs the vorn-host program as a user runs it: arguments, the exit code, what it printed on each
// stream; optionally with standard error on a terminal (a pty made here), a umask, without an X
// display or on a given one; started and waited for in one call, or apart while the test acts.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct HostRun {
  int code = -1;
  std::string out, err;
};

struct HostRunOptions {
  bool stderrOnTerminal = false;
  int umask = -1;          // -1: the test's own
  bool noDisplay = true;   // DISPLAY unset: nothing may need an X server
  std::string display;     // not empty: DISPLAY set to this (noDisplay is then ignored)
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The program while it runs: its process and where its output goes.
struct HostProcess {
  pid_t pid = -1;
  int outFd = -1, errFd = -1, master = -1;
  std::string outPath, errPath;
  bool stderrOnTerminal = false;
};

inline HostProcess StartHost(const std::vector<std::string>& args, const HostRunOptions& options = {}) {
  HostProcess p;
  char outPath[] = "/tmp/vorn_host_out_XXXXXX";
  char errPath[] = "/tmp/vorn_host_err_XXXXXX";
  p.outFd = mkstemp(outPath);
  p.errFd = mkstemp(errPath);
  p.outPath = outPath;
  p.errPath = errPath;
  p.stderrOnTerminal = options.stderrOnTerminal;
  int slave = -1;
  if (options.stderrOnTerminal) openpty(&p.master, &slave, nullptr, nullptr, nullptr);
  p.pid = fork();
  if (p.pid == 0) {
    dup2(p.outFd, 1);
    dup2(options.stderrOnTerminal ? slave : p.errFd, 2);
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    if (!options.display.empty()) {
      setenv("DISPLAY", options.display.c_str(), 1);
    } else if (options.noDisplay) {
      unsetenv("DISPLAY");
    }
    std::vector<char*> argv;
    std::string program = VORN_HOST_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (slave >= 0) close(slave);
  return p;
}

// Waits for the program's end (killing it after timeoutMs, when that is not negative) and collects
// what it said; code is -1 when it did not exit by itself.
inline HostRun FinishHost(HostProcess& p, int timeoutMs = -1) {
  HostRun run;
  // A terminal holds little: read it while the program runs.
  int status = 0;
  int waitedMs = 0;
  const bool polling = p.master >= 0 || timeoutMs >= 0;
  for (bool running = true; running;) {
    running = waitpid(p.pid, &status, polling ? WNOHANG : 0) == 0;
    if (running && timeoutMs >= 0 && waitedMs > timeoutMs) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      running = false;
    }
    for (pollfd f{p.master, POLLIN, 0}; p.master >= 0 && poll(&f, 1, running ? 20 : 0) > 0; f.revents = 0) {
      char buf[4096];
      const ssize_t n = read(p.master, buf, sizeof buf);
      if (n <= 0) break;
      run.err.append(buf, static_cast<size_t>(n));
    }
    if (running && p.master < 0 && polling) usleep(20000);
    waitedMs += 20;
  }
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadWholeFile(p.outPath);
  if (!p.stderrOnTerminal) run.err = ReadWholeFile(p.errPath);
  close(p.outFd);
  close(p.errFd);
  if (p.master >= 0) close(p.master);
  unlink(p.outPath.c_str());
  unlink(p.errPath.c_str());
  return run;
}

inline HostRun RunHost(const std::vector<std::string>& args, const HostRunOptions& options = {}) {
  HostProcess p = StartHost(args, options);
  return FinishHost(p);
}
