#include "platform/desktop/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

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

}  // namespace

SpawnResult RunProgram(const std::vector<std::string>& argv, bool captureOutput, size_t maxOutput,
                       const SpawnWatch* watch) {
  SpawnResult result;
  if (argv.empty() || argv[0].empty()) return result;
  int fds[2] = {-1, -1};
  if (captureOutput && ::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureOutput) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args = ArgvOf(argv);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captureOutput) ::close(fds[1]);
  if (rc != 0) {
    if (captureOutput) ::close(fds[0]);
    return result;
  }
  result.started = true;
  if (watch && watch->started) watch->started(pid);
  if (captureOutput) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const size_t room = maxOutput > result.output.size() ? maxOutput - result.output.size() : 0;
      result.output.append(buf, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    }
    ::close(fds[0]);
  }
  if (watch && watch->finishing) watch->finishing();
  result.exitCode = WaitFor(pid);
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
