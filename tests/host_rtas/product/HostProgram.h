#pragma once
// Runs the vorn-host program as a user runs it: arguments, the exit code, what it printed on each
// stream; optionally with standard error on a terminal (a pty made here), a umask, or without an X
// display.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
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
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline HostRun RunHost(const std::vector<std::string>& args, const HostRunOptions& options = {}) {
  char outPath[] = "/tmp/vorn_host_out_XXXXXX";
  char errPath[] = "/tmp/vorn_host_err_XXXXXX";
  const int outFd = mkstemp(outPath), errFd = mkstemp(errPath);
  int master = -1, slave = -1;
  if (options.stderrOnTerminal) openpty(&master, &slave, nullptr, nullptr, nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(options.stderrOnTerminal ? slave : errFd, 2);
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    if (options.noDisplay) unsetenv("DISPLAY");
    std::vector<char*> argv;
    std::string program = VORN_HOST_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  HostRun run;
  if (slave >= 0) close(slave);
  // A terminal holds little: read it while the program runs.
  int status = 0;
  for (bool running = true; running;) {
    running = waitpid(pid, &status, master >= 0 ? WNOHANG : 0) == 0;
    for (pollfd p{master, POLLIN, 0}; master >= 0 && poll(&p, 1, running ? 20 : 0) > 0; p.revents = 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      run.err.append(buf, static_cast<size_t>(n));
    }
  }
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadWholeFile(outPath);
  if (!options.stderrOnTerminal) run.err = ReadWholeFile(errPath);
  close(outFd);
  close(errFd);
  if (master >= 0) close(master);
  unlink(outPath);
  unlink(errPath);
  return run;
}
