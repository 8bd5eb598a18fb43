// A test program that dies (a crash, an X error, a time-out's SIGKILL) takes every program it
// started with it, and leaves nothing holding the test runner's output open: otherwise the runner
// waits on that pipe for ever. Each case plays the runner: a stand-in test program is forked with
// its output on a pipe read here, starts something long-lived, and is killed with SIGKILL; this
// process adopts what it leaves (a child subreaper), so it can see each of them end.
#include <gtest/gtest.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// This process's children, by /proc.
std::vector<pid_t> Children() {
  std::vector<pid_t> found;
  const pid_t self = getpid();
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* e = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // "pid (name) state ppid ...": the name may hold spaces, never a ')' after the last one.
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      long ppid = 0;
      if (rest >> state >> ppid && ppid == self) found.push_back(pid);
    }
    closedir(proc);
  }
  return found;
}

// Reaps what ends until no child is left; false (naming the survivors) after the time.
::testing::AssertionResult NothingLeftWithin(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  std::vector<pid_t> left;
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    left = Children();
    if (left.empty()) return ::testing::AssertionSuccess();
    if (Clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto failure = ::testing::AssertionFailure() << "still running:";
  for (pid_t pid : left) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string args;
    std::getline(cmdline, args, '\1');
    for (char& c : args) c = c == '\0' ? ' ' : c;
    failure << " [" << pid << "] " << args;
    kill(pid, SIGKILL);
    vorn::test::WaitForChild(pid, 5000);
  }
  return failure;
}

// The runner's side of the output pipe: what was read until every writer had closed it (true), or
// until the time passed (false).
bool ReadUntilClosed(int fd, int ms, std::string* text) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n > 0) text->append(buf, static_cast<size_t>(n));
  }
}

// Reads until `line` shows; false after the time or at the end of the output.
bool ReadUntilLine(int fd, const std::string& line, int ms, std::string* text) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (text->find(line + "\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    text->append(buf, static_cast<size_t>(n));
  }
  return true;
}

class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Forks a stand-in test program whose output goes to the pipe returned in *output; it runs
  // `start` and then waits to be killed.
  static pid_t StandIn(const std::function<void()>& start, int* output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      start();
      for (;;) pause();
    }
    close(fds[1]);
    *output = fds[0];
    return pid;
  }
};

TEST_F(ChildProcess, WhatAKilledTestProgramStartedEndsWithItAndReleasesTheRunnersOutput) {
  const struct {
    const char* name;
    std::function<void()> start;
  } cases[] = {
      {"a program", [] { vorn::test::StartTiedProgram({"/bin/sh", "-c", "echo started; exec sleep 600"}); }},
      {"a shell command", [] { vorn::test::RunShell("echo started; exec sleep 600"); }},
      {"a command's output read", [] { vorn::test::ShellOutput("echo started >&2; exec sleep 600"); }},
      // A stand-in dialog tool, started as the product starts helper programs (nothing of the
      // harness's around it): the script itself must not outlive its program.
      {"a stand-in that never answers",
       [] {
         const std::string script = std::string("echo started; ") + vorn::test::kStubWaitsUntilKilled;
         char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                         nullptr};
         pid_t pid = 0;
         posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int output = -1;
    const pid_t program = StandIn(c.start, &output);
    ASSERT_GT(program, 0);
    std::string text;
    EXPECT_TRUE(ReadUntilLine(output, "started", 20000, &text)) << text;
    kill(program, SIGKILL);
    ASSERT_TRUE(vorn::test::WaitForChild(program, 20000));
    EXPECT_TRUE(ReadUntilClosed(output, 10000, &text)) << "the output stays open: " << text;
    EXPECT_TRUE(NothingLeftWithin(10000));
    close(output);
  }
}

TEST_F(ChildProcess, ProgramsStartWithOnlyTheDescriptorsTheyAreGiven) {
  // A descriptor without close-on-exec, as a library may leave one: the child must not hold it.
  int leaked[2];
  ASSERT_EQ(pipe(leaked), 0);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = vorn::test::StartTiedProgram({"/bin/sh", "-c", "ls /proc/self/fd"}, {-1, fds[1]});
  close(fds[1]);
  std::string text;
  EXPECT_TRUE(ReadUntilClosed(fds[0], 20000, &text));
  int status = 0;
  ASSERT_TRUE(vorn::test::WaitForChild(pid, 20000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // 0 to 2, and the descriptor ls reads the folder through.
  std::istringstream listed(text);
  std::vector<int> open;
  for (int fd; listed >> fd;) open.push_back(fd);
  std::sort(open.begin(), open.end());
  ASSERT_GE(open.size(), 3u) << text;
  EXPECT_EQ(std::vector<int>(open.begin(), open.begin() + 3), (std::vector<int>{0, 1, 2})) << text;
  EXPECT_LE(open.size(), 4u) << text;
  close(fds[0]);
  close(leaked[0]);
  close(leaked[1]);
}

TEST_F(ChildProcess, ShellCommandsGiveWhatSystemAndPopenGave) {
  EXPECT_EQ(vorn::test::RunShell("exit 0"), 0);
  const int status = vorn::test::RunShell("exit 3");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  int outputStatus = -1;
  EXPECT_EQ(vorn::test::ShellOutput("printf 'a b\\n'; printf c; exit 2", &outputStatus), "a b\nc");
  EXPECT_TRUE(WIFEXITED(outputStatus) && WEXITSTATUS(outputStatus) == 2);
  EXPECT_EQ(vorn::test::RunShell("/no/such/program 2>/dev/null"), 127 << 8);
}

// The window tests' runner: the private X server and the program under test end whichever of the
// two is killed, or when the whole process group is signalled (timeout(1) sends SIGTERM to its
// group, a closing terminal SIGHUP, a kill may reach the group); none of them holds the runner's
// output, and the folders the program made in its temporary folder go too (a time-out's SIGKILL
// leaves nobody in the test to remove them). The runner leads a group of its own here, as under
// timeout(1) or a shell's job control.
TEST_F(ChildProcess, TheXServerRunnerLeavesNothingWhenEitherItOrItsProgramIsKilled) {
  if (vorn::test::RunShell("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "Xvfb is not installed";
  enum class Target { kRunner, kProgram, kGroup };
  const struct {
    const char* what;
    Target target;
    int signal;
  } cases[] = {
      {"runner killed", Target::kRunner, SIGKILL},
      {"program killed", Target::kProgram, SIGKILL},
      {"group terminated, as timeout(1) does", Target::kGroup, SIGTERM},
      {"group hung up, as a closing terminal does", Target::kGroup, SIGHUP},
      {"group killed", Target::kGroup, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::test::TempDir tmp("vorn_runner_tmp");
    ASSERT_FALSE(tmp.Path().empty());
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string restore = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);  // for the runner started now
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t runner = vorn::test::StartTiedProgram(
        {"setsid", VORN_RUN_UNDER_XVFB, "/bin/sh", "-c",
         "mkdir -p \"$TMPDIR/home/.local/share\" && echo \"program $$ on $DISPLAY\"; exec sleep 600"},
        {-1, fds[1], fds[1]});
    if (oldTmp) {
      setenv("TMPDIR", restore.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    close(fds[1]);
    ASSERT_GT(runner, 0);
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      char buf[256];
      if (poll(&p, 1, 100) > 0) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
      }
    }
    long program = 0;
    int display = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "program %ld on :%d", &program, &display), 2) << text;
    switch (c.target) {
      case Target::kRunner: kill(runner, c.signal); break;
      case Target::kProgram: kill(static_cast<pid_t>(program), c.signal); break;
      case Target::kGroup: kill(-runner, c.signal); break;
    }
    int status = 0;
    ASSERT_TRUE(vorn::test::WaitForChild(runner, 20000, &status));
    if (c.target == Target::kProgram) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_TRUE(ReadUntilClosed(fds[0], 10000, &text)) << "the output stays open: " << text;
    EXPECT_TRUE(NothingLeftWithin(10000));
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path(), ec)) << "left in the temporary folder";
    close(fds[0]);
  }
}

}  // namespace
