// The render command end to end on files made by sox, through the fixture loaded as a bundle:
// alignment to the sample at several rates and channel counts, side chain, bypass, saved states,
// each kind of bad input refused with its message and no output file, outputs that appear only
// when the whole job succeeded, hidden temporaries that the ending signals remove, and targets
// written in place that a failed job leaves as they were.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/RenderJob.h"
#include "platform/rtas_host/StandardStreams.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TempDir.h"

namespace {

// The render takes up the ending signals once per process, with its first output file, and leaves
// alone a signal the process ignores then. So that the signal tests' result does not depend on how
// this program was started (nohup ignores SIGHUP, a runner may ignore SIGINT or SIGQUIT), it starts
// with them as a shell starts a program in the foreground, before any test has rendered.
const bool gEndingSignalsAtDefaults = [] {
  vorn::test::DefaultEndingSignals();
  return true;
}();

// Starts a child that a test ends with a signal. It ends with this process, leaves no core, and
// takes the ending signals at their defaults as a shell starts a program in the foreground, whatever
// this test program inherited (nohup and some runners ignore SIGHUP, SIGINT or SIGQUIT; a caller may
// block them): the render watches only signals that are at their defaults.
pid_t ForkToBeSignalled() {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    const rlimit noCore{0, 0};  // the default action of SIGQUIT, SIGXCPU and SIGXFSZ dumps core
    setrlimit(RLIMIT_CORE, &noCore);
    vorn::test::EndWithParent(parent);
    vorn::test::DefaultEndingSignals();
  }
  return child;
}

// This process's file-size limit, for as long as it lives, with SIGXFSZ ignored as `trap '' XFSZ;
// ulimit -f` leaves it: a write beyond the limit fails with EFBIG.
struct Limited {
  rlimit before{};
  struct sigaction xfsz {};
  explicit Limited(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &xfsz);
    Set(bytes);
  }
  void Set(rlim_t bytes) const {
    const rlimit now{std::min(bytes, before.rlim_max), before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~Limited() {
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &xfsz, nullptr);
  }
};

class RenderCommand : public ::testing::Test {
 protected:
  // In a folder the other users can enter: some cases run as one of them.
  static void SetUpTestSuite() {
    dir_ = vorn::test::MakeFolderOthersCanEnter("vorn_render", &othersCannotEnter_);
    ASSERT_FALSE(dir_.empty());
  }
  static void TearDownTestSuite() { ASSERT_EQ(vorn::test::RunShell("rm -rf " + dir_), 0); }
  void TearDown() override {
    unsetenv("VORN_FIXTURE_LATENCY");
    unsetenv("VORN_FIXTURE_FAILING_STATE");
  }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // A noise-and-tone file made by sox.
  static std::string MakeAudio(const std::string& name, int rate, int channels, double seconds) {
    const std::string path = Path(name);
    const std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " -b 24 " + path + " synth " + std::to_string(seconds) +
                            " whitenoise sine 997 gain -9 2>/dev/null";
    EXPECT_EQ(vorn::test::RunShell(cmd.c_str()), 0);
    return path;
  }
  // The bytes of a mono MakeAudio file whose header gives no length, as a stream writes it: a render
  // reads it until the pipe it comes through ends.
  static std::string StreamWithoutLength(const std::string& name, double seconds) {
    std::string stream = Bytes(MakeAudio(name, 44100, 1, seconds));
    const size_t data = stream.find("data");
    EXPECT_NE(data, std::string::npos);
    if (data != std::string::npos) stream.replace(data + 4, 4, std::string(4, '\xff'));
    return stream;
  }
  static std::vector<std::vector<float>> Read(const std::string& path, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path;
    if (!f) return {};
    std::vector<float> inter(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, inter.data(), info.frames);
    sf_close(f);
    std::vector<std::vector<float>> ch(static_cast<size_t>(info.channels),
                                       std::vector<float>(static_cast<size_t>(info.frames)));
    for (sf_count_t i = 0; i < info.frames; ++i)
      for (int c = 0; c < info.channels; ++c)
        ch[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            inter[static_cast<size_t>(i * info.channels + c)];
    if (rate) *rate = info.samplerate;
    return ch;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // The names in a folder (the test's own by default), sorted.
  static std::vector<std::string> FolderEntries(const std::string& folder = dir_) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }  // How many hidden temporaries (".NAME.partXXXXXXXX") a folder (the test's own by default) holds.
  static int HiddenParts(const std::string& folder = dir_) {
    int parts = 0;
    for (const std::string& name : FolderEntries(folder))
      parts += name[0] == '.' && name.find(".part") != std::string::npos;
    return parts;
  }

  int Render(RenderOptions o, std::string* error, const std::string& plugIn = VORN_FIXTURE_BUNDLE) {
    PlugInBundle bundle;
    std::string e;
    EXPECT_TRUE(bundle.Open(plugIn, &e)) << e;
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int r = RunRender(bundle, o, sink, error);
    std::fclose(sink);
    return r;
  }
  static RenderOptions Options(const std::string& in, const std::string& out) {
    RenderOptions o;
    o.input = in;
    o.output = out;
    return o;
  }

  // A render in a child process that `setUp` prepares first (a user switched, a mount made): the
  // child's exit status (kSetUpFailed where setUp failed) and the render's message.
  static constexpr int kSetUpFailed = 100;
  struct ChildRender {
    int status = -1;  // -1: it did not exit
    std::string message;
  };
  ChildRender RenderInAChild(const RenderOptions& o, const std::function<bool()>& setUp) {
    ChildRender result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      vorn::test::EndWithParent(parent);
      if (!setUp()) _exit(kSetUpFailed);
      vorn::test::EndWithParent(parent);  // a change of user clears it
      std::string e;
      const int status = Render(o, &e);
      _exit(write(fds[1], e.data(), e.size()) == static_cast<ssize_t>(e.size()) ? status : 101);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
      result.message.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
      result.status = WEXITSTATUS(status);
    return result;
  }

  // The fixture bundle as the other user loads it: a copy in the test's folder when the tests run as
  // root, since the build tree may lie where only root may go (root's home).
  static std::string OtherUsersPlugIn() {
    const std::string bundle = VORN_FIXTURE_BUNDLE;
    if (geteuid() != 0) return bundle;
    const std::string bin = Path("bin"), copy = bin + bundle.substr(bundle.rfind('/'));
    EXPECT_EQ(chmod(dir_.c_str(), 0711), 0);  // the other user passes through the test's folder
    if (mkdir(bin.c_str(), 0755) == 0) {
      EXPECT_EQ(vorn::test::RunShell("cp '" + bundle + "' '" + bin + "'"), 0);
      for (const std::string& path : {bin, copy})
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);  // whatever the umask
    }
    return copy;
  }

  // How an output names a target written in place: by its path, or by a descriptor open there
  // (/dev/fd/N), for writing only, at an offset or appending.
  enum class Through { kName, kDescriptor, kAppendingDescriptor };
  // Copies in place that fail anywhere (the tests below).
  void CheckCopiesInPlaceThatFail(Through through);

  static std::string dir_;
  static vorn::test::OthersCannotEnter othersCannotEnter_;  // why other users' cases cannot run, if so
};
std::string RenderCommand::dir_;
vorn::test::OthersCannotEnter RenderCommand::othersCannotEnter_;

TEST_F(RenderCommand, OutputLinesUpWithTheInputToTheSample) {
  struct Case {
    int rate, channels, latency, block;
    double seconds;
  } cases[] = {{44100, 1, 0, 1024, 0.5},
               {48000, 2, 300, 64, 0.5},
               {96000, 1, 4097, 1000, 0.5},
               {48000, 2, 7, 1, 0.05},
               {48000, 2, 5000, 256, 0.01}};  // the last: shorter than the latency
  for (const Case& c : cases) {
    setenv("VORN_FIXTURE_LATENCY", std::to_string(c.latency).c_str(), 1);
    const std::string in = MakeAudio("in.wav", c.rate, c.channels, c.seconds);
    RenderOptions o = Options(in, Path("out.wav"));
    o.blockSize = c.block;
    std::string error;
    ASSERT_EQ(Render(o, &error), 0) << error;
    int rate = 0;
    const auto a = Read(in), b = Read(o.output, &rate);
    EXPECT_EQ(rate, c.rate);
    ASSERT_EQ(b.size(), a.size());
    for (size_t ch = 0; ch < a.size(); ++ch) {
      ASSERT_EQ(b[ch].size(), a[ch].size());
      for (size_t i = 0; i < a[ch].size(); ++i)
        ASSERT_EQ(b[ch][i], a[ch][i]) << c.rate << " ch " << ch << " @" << i;
    }
  }
}

TEST_F(RenderCommand, SideChainBypassAndSavedStates) {
  setenv("VORN_FIXTURE_LATENCY", "100", 1);
  const std::string in = MakeAudio("in.wav", 48000, 2, 0.3);
  const std::string sc = MakeAudio("sc.wav", 48000, 1, 0.1);  // shorter: silence after its end
  RenderOptions o = Options(in, Path("sc_out.wav"));
  o.sideChain = sc;
  std::string error;
  ASSERT_EQ(Render(o, &error), 0) << error;
  const auto a = Read(in), s = Read(sc), b = Read(o.output);
  for (size_t ch = 0; ch < 2; ++ch)
    for (size_t i = 0; i < a[ch].size(); ++i) {
      // The fixture adds the side chain undelayed: it leads the compensated output by the latency.
      const float side = (i + 100 < s[0].size()) ? s[0][i + 100] : 0.0f;
      ASSERT_NEAR(b[ch][i], a[ch][i] + side, 1e-6) << i;
    }

  o.sideChain.clear();
  o.bypass = true;
  o.settings.Add(SettingStep::Kind::kSet, "Gain=-20");
  o.output = Path("bypass.wav");
  ASSERT_EQ(Render(o, &error), 0) << error;
  EXPECT_EQ(Read(o.output), a);

  // Settings saved by one render and given to another give the same output.
  o.bypass = false;
  o.settings = {};
  o.settings.Add(SettingStep::Kind::kSet, "Gain=-12");
  o.settings.Add(SettingStep::Kind::kSet, "mode=C");
  o.settings.Add(SettingStep::Kind::kSet, "Count=10");
  o.output = Path("set.wav");
  o.saveState = Path("state.chunk");
  ASSERT_EQ(Render(o, &error), 0) << error;
  RenderOptions again = Options(in, Path("state.wav"));
  again.settings.Add(SettingStep::Kind::kState, Path("state.chunk"));
  ASSERT_EQ(Render(again, &error), 0) << error;
  EXPECT_EQ(Read(again.output), Read(o.output));
  EXPECT_NE(Read(again.output), a);  // -12 dB
}

TEST_F(RenderCommand, BadInputsGiveAMessageAndNoOutput) {
  const std::string in = MakeAudio("in.wav", 44100, 1, 0.1);
  const std::string sc = MakeAudio("sc96.wav", 96000, 1, 0.1);
  const std::string text = Path("notes.txt");
  WriteBytes(text, "not audio at all, just some words in a file\n");
  const std::string truncatedState = Path("bad.chunk");
  WriteBytes(truncatedState, "QN35 but far too short");

  struct Case {
    const char* what;
    std::string input, sideChain;
    SettingStep::Kind kind;
    std::string step;
    const char* message;
    int status = 1;  // 2: what was typed names nothing the plug-in has
  } cases[] = {
      {"missing input", Path("nope.wav"), "", SettingStep::Kind::kSet, "", "cannot be opened"},
      {"not audio", text, "", SettingStep::Kind::kSet, "", "is not an audio file"},
      {"unknown parameter", in, "", SettingStep::Kind::kSet, "Volume=3", "unknown parameter \"Volume\"", 2},
      {"the host's bypass", in, "", SettingStep::Kind::kSet, "Master Bypass=on", "use --bypass", 2},
      {"no value", in, "", SettingStep::Kind::kSet, "Gain", "needs \"Parameter Name=value\"", 2},
      {"not a number", in, "", SettingStep::Kind::kSet, "Gain=loud", "is not a number", 2},
      {"out of range", in, "", SettingStep::Kind::kSet, "Gain=31", "out of range -48.0 .. 30.0", 2},
      {"out of whole range", in, "", SettingStep::Kind::kSet, "Count=11", "0 .. 10", 2},
      {"unknown list text", in, "", SettingStep::Kind::kSet, "Mode=D", "A (0) | B (1) | C (2)", 2},
      {"list number out of range", in, "", SettingStep::Kind::kSet, "Mode=3", "A (0) | B (1) | C (2)", 2},
      {"no preset menu", in, "", SettingStep::Kind::kPreset, "Quiet", "no preset menu"},
      {"corrupt state", in, "", SettingStep::Kind::kState, truncatedState, "corrupt state file"},
      {"missing state", in, "", SettingStep::Kind::kState, Path("none.chunk"), "cannot read state file"},
      {"side-chain rate", in, sc, SettingStep::Kind::kSet, "", "runs at 96000 Hz"},
      {"missing side chain", in, Path("nosc.wav"), SettingStep::Kind::kSet, "", "side-chain input"},
  };
  for (const Case& c : cases) {
    RenderOptions o = Options(c.input, Path("never.wav"));
    o.sideChain = c.sideChain;
    if (!c.step.empty()) o.settings.Add(c.kind, c.step);
    std::string error;
    EXPECT_EQ(Render(o, &error), c.status) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(Exists(o.output)) << c.what;
  }
}

// A target written in place (it has a second name) that is longer than the new output is cut to
// it: both names hold the new bytes and nothing of the old ones after them; and nothing else is left
// beside them, also where the render's files have hidden names from the start (a file system
// without unnamed files).
TEST_F(RenderCommand, ATargetWrittenInPlaceIsCutToTheNewOutput) {
  const std::string in = MakeAudio("in.wav", 44100, 1, 0.1);
  RenderOptions fresh = Options(in, Path("fresh.wav"));
  fresh.saveState = Path("fresh.chunk");
  std::string error;
  ASSERT_EQ(Render(fresh, &error), 0) << error;
  const std::string audio = Bytes(fresh.output), state = Bytes(fresh.saveState);
  const std::string out = Path("long.wav"), outLink = Path("long_link.wav");
  const std::string chunk = Path("long.chunk"), chunkLink = Path("long_link.chunk");
  for (const bool named : {false, true}) {
    OutputFile::UseNamedTemporaries(named);
    for (const std::string* path : {&out, &chunk}) {
      const std::string& other = *path == out ? outLink : chunkLink;
      unlink(other.c_str());
      WriteBytes(*path, std::string(2000000, 'x'));
      ASSERT_EQ(link(path->c_str(), other.c_str()), 0);
    }
    ASSERT_GT(2000000u, audio.size());
    const std::vector<std::string> before = FolderEntries();
    RenderOptions o = Options(in, out);
    o.saveState = chunk;
    ASSERT_EQ(Render(o, &error), 0) << error;
    EXPECT_EQ(Bytes(out).size(), audio.size());
    EXPECT_TRUE(Bytes(out) == audio);
    EXPECT_TRUE(Bytes(outLink) == audio);
    EXPECT_TRUE(Bytes(chunk) == state);
    EXPECT_TRUE(Bytes(chunkLink) == state);
    EXPECT_EQ(FolderEntries(), before) << "named temporaries " << named;
  }
  OutputFile::UseNamedTemporaries(false);
}

// On a file system without unnamed files the outputs have their hidden names from the start, and
// are renamed onto their targets at the end: a folder made read-only while the render runs stops
// the job all the same before any target is replaced, also one written in place. The render runs in
// a child process (as another user when the test runs as root, who ignores modes) that reads its
// input from a pipe the test keeps open until the folder is read-only. That user loads a copy of
// the plug-in in the test's folder: the build tree may lie where only root may go (root's home).
TEST_F(RenderCommand, AFolderMadeReadOnlyStopsTheJobWithNamedTemporariesToo) {
  VORN_NEEDS_OTHER_USERS(othersCannotEnter_);
  const std::string stream = StreamWithoutLength("ro_stream.wav", 0.2);
  constexpr uid_t kOther = vorn::test::kOtherUser;
  const std::string folder = Path("ro_named"), states = folder + "/states";
  const std::string out = folder + "/out.wav", state = states + "/s.chunk";
  const std::string plugIn = OtherUsersPlugIn();
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(states.c_str(), 0755), 0);
  WriteBytes(out, "the old bytes");
  WriteBytes(state, "the old state");
  ASSERT_EQ(link(out.c_str(), (folder + "/out_link.wav").c_str()), 0);  // written in place
  if (geteuid() == 0) {
    for (const std::string& path : {folder, states, out, state})
      ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
  }
  const std::vector<std::string> before = {"out.wav", "out_link.wav", "states"};
  auto hiddenStates = [&] { return HiddenParts(states); };
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    vorn::test::EndWithParent(parent);
    close(pipeFds[1]);
    dup2(pipeFds[0], 0);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kOther, kOther, kOther) != 0 ||
                           setresuid(kOther, kOther, kOther) != 0))
      _exit(4);
    vorn::test::EndWithParent(parent);  // a change of user clears it
    OutputFile::UseNamedTemporaries(true);
    RenderOptions o = Options("-", out);
    o.saveState = state;
    std::string error;
    _exit(Render(o, &error, plugIn) == 0 ? 0 : 3);
  }
  close(pipeFds[0]);
  ASSERT_EQ(write(pipeFds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  // A render that ended (it could not load the plug-in, say) fails the test at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  pid_t ended = 0;
  while (hiddenStates() < 1 && (ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended != 0) close(pipeFds[1]);
  ASSERT_EQ(ended, 0) << "the render ended before it wrote anything: "
                      << (WIFEXITED(status) ? "exit status " : "signal ")
                      << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  EXPECT_EQ(hiddenStates(), 1);
  ASSERT_EQ(chmod(states.c_str(), 0555), 0);
  close(pipeFds[1]);  // the input ends: the render finishes
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(chmod(states.c_str(), 0755), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
  EXPECT_EQ(Bytes(out), "the old bytes");
  EXPECT_EQ(Bytes(folder + "/out_link.wav"), "the old bytes");
  EXPECT_EQ(Bytes(state), "the old state");
  EXPECT_EQ(FolderEntries(folder), before);
}

// The outputs are checked and opened before any work, and put in place only when all of them were
// written: a missing folder, an output that is an input, or a state the plug-in cannot save leaves
// every file as it was and no temporary behind.
TEST_F(RenderCommand, OutputsAppearOnlyWhenTheWholeJobSucceeded) {
  const std::string in = MakeAudio("in.wav", 44100, 2, 0.2);
  const std::string out = Path("kept.wav"), state = Path("kept.chunk");
  WriteBytes(out, "the old output");
  WriteBytes(state, "the old state");
  const std::string inBytes = Bytes(in);
  const std::vector<std::string> before = FolderEntries();

  struct Case {
    const char* what;
    std::string output, saveState;
    bool failingState;
    std::string message;
  } cases[] = {
      {"state folder missing", out, Path("no/such/folder/s.chunk"), false, "cannot write state file"},
      {"output folder missing", Path("no/such/folder/out.wav"), state, false, "cannot write output"},
      {"output is the input", in, state, false, "is the input"},
      {"state is the input", out, in, false, "is the input"},
      {"output and state the same", out, out, false, "is the output \"" + out + "\" too"},
      {"the plug-in cannot save", out, state, true, "could not save its state"},
  };
  for (const Case& c : cases) {
    if (c.failingState) setenv("VORN_FIXTURE_FAILING_STATE", "1", 1);
    RenderOptions o = Options(in, c.output);
    o.saveState = c.saveState;
    std::string error;
    EXPECT_EQ(Render(o, &error), 1) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(Bytes(out) == "the old output") << c.what;
    EXPECT_TRUE(Bytes(state) == "the old state") << c.what;
    EXPECT_TRUE(Bytes(in) == inBytes) << c.what;
    EXPECT_EQ(FolderEntries(), before) << c.what;
    unsetenv("VORN_FIXTURE_FAILING_STATE");
  }
}

// A disk that fills up (here the file-size limit, with SIGXFSZ ignored as `trap '' XFSZ; ulimit -f`
// leaves it) at any byte of any format the host writes fails the job with the system's reason and
// leaves the target as it was; only a limit the whole file fits under lets the render succeed, with
// all of it. Encoders write their last bytes when the file is closed, so the limits swept crowd
// into each file's last stretch. The limit is this process's own, for the render alone.
TEST_F(RenderCommand, AWriteThatFailsAtAnyByteFailsTheJobAndLeavesTheTarget) {
  const std::string in = MakeAudio("in.wav", 48000, 2, 0.25);
  // The extensions of one format share its writer: its aliases get the last stretch only.
  struct Case {
    const char* extension;
    bool wholeSweep;
  } cases[] = {{".wav", true},  {".aif", true},  {".aiff", false}, {".aifc", false},
               {".caf", true},  {".w64", true},  {".rf64", true},  {".au", true},
               {".snd", false}, {".flac", true}, {".ogg", true},   {".oga", false}};
  for (const Case& c : cases) {
    const std::string out = Path(std::string("limited") + c.extension);
    std::string error;
    unlink(out.c_str());
    ASSERT_EQ(Render(Options(in, out), &error), 0) << c.extension << ": " << error;
    const std::string whole = Bytes(out);
    const auto wholeAudio = Read(out);
    const rlim_t size = whole.size();
    std::vector<rlim_t> limits;
    if (c.wholeSweep)
      for (rlim_t l = 0; l < size; l += size / 16 + 1) limits.push_back(l);
    for (rlim_t l = size > 4096 ? size - 4096 : 0; l < size; l += c.wholeSweep ? 53 : 509)
      limits.push_back(l);
    for (rlim_t l = size - 2; l <= size + 1; ++l) limits.push_back(l);
    for (const rlim_t limit : limits) {
      WriteBytes(out, "the old bytes");
      int status;
      {
        Limited limited(limit);
        status = Render(Options(in, out), &error);
      }
      const std::string what = std::string(c.extension) + ", a limit of " + std::to_string(limit) + " bytes";
      if (status == 0) {
        // Ogg streams get a serial number of their own each time: the audio is compared.
        EXPECT_EQ(Bytes(out).size(), whole.size()) << what << ": status 0";
        if (Bytes(out).size() == whole.size()) {
          EXPECT_TRUE(Read(out) == wholeAudio) << what << ": status 0";
        }
        continue;
      }
      EXPECT_EQ(status, 1) << what;
      EXPECT_EQ(Bytes(out), "the old bytes") << what;
      EXPECT_NE(error.find("\"" + out + "\": File too large"), std::string::npos) << what << ": " << error;
    }
  }
  std::vector<std::string> left;
  for (const std::string& name : FolderEntries())
    if (name[0] == '.') left.push_back(name);
  EXPECT_TRUE(left.empty());
}

// A saved state replaces the old file whole: whoever still reads the old file reads all of it, never
// a file being rewritten. A file far larger than any state is refused before it is read.
TEST_F(RenderCommand, StateFilesAreReplacedWholeAndOversizedOnesRefused) {
  const std::string in = MakeAudio("in.wav", 44100, 1, 0.05);
  RenderOptions o = Options(in, Path("a.wav"));
  o.saveState = Path("s.chunk");
  o.settings.Add(SettingStep::Kind::kSet, "Gain=-3");
  std::string error;
  ASSERT_EQ(Render(o, &error), 0) << error;
  const std::string first = Bytes(o.saveState);
  const int reader = open(o.saveState.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  o.settings = {};
  o.settings.Add(SettingStep::Kind::kSet, "Gain=-9");
  ASSERT_EQ(Render(o, &error), 0) << error;
  std::string seen(first.size() + 64, '\0');
  const ssize_t n = pread(reader, seen.data(), seen.size(), 0);
  close(reader);
  seen.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
  EXPECT_EQ(seen, first);
  EXPECT_NE(Bytes(o.saveState), first);

  // 65 MB with a header that would pass: the plug-in's id and the file's own size.
  const std::string huge = Path("huge.chunk");
  std::string header = first.substr(0, 56);
  const uint32_t size = 65u * 1024 * 1024;
  for (int i = 0; i < 4; ++i) header[static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
  WriteBytes(huge, header);
  ASSERT_EQ(truncate(huge.c_str(), size), 0);
  RenderOptions big = Options(in, Path("b.wav"));
  big.settings.Add(SettingStep::Kind::kState, huge);
  EXPECT_EQ(Render(big, &error), 1);
  EXPECT_NE(error.find("larger than any saved state"), std::string::npos) << error;
  EXPECT_FALSE(Exists(big.output));
}

// On a file system without unnamed files the outputs are written under hidden names beside their
// targets: every signal another process may send that ends a program (SIGINT, SIGTERM, SIGHUP,
// SIGUSR1, SIGALRM, SIGXCPU, a real-time one ...) removes them before it ends the render, which
// still ends by the signal. The render runs in a child process that reads its input from a pipe the
// test keeps open; the signal comes once the hidden files are there.
TEST_F(RenderCommand, HiddenTemporariesGoWithTheEndingSignals) {
  const std::string stream = StreamWithoutLength("stream.wav", 0.5);
  WriteBytes(Path("old.wav"), "the old output");
  const std::vector<std::string> before = FolderEntries();
  auto hiddenParts = [] { return HiddenParts(); };
  for (int sig : vorn::test::EndingSignalRows()) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = ForkToBeSignalled();
    if (child == 0) {
      close(pipeFds[1]);
      dup2(pipeFds[0], 0);
      OutputFile::UseNamedTemporaries(true);
      RenderOptions o = Options("/dev/stdin", Path("old.wav"));
      o.saveState = Path("new.chunk");
      std::string error;
      _exit(Render(o, &error) == 0 ? 0 : 3);
    }
    close(pipeFds[0]);
    ASSERT_EQ(write(pipeFds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (hiddenParts() < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(hiddenParts(), 2) << strsignal(sig);
    kill(child, sig);
    // The signal is pending before the pipe ends, so it is taken first; closing the pipe also
    // wakes a render whose handler a sanitizer holds back until its blocked read returns.
    close(pipeFds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(FolderEntries(), before) << strsignal(sig);
    EXPECT_EQ(Bytes(Path("old.wav")), "the old output") << strsignal(sig);
    for (const std::string& name : FolderEntries())  // what a failed row left, so that the next starts clean
      if (name[0] == '.' && name.find(".part") != std::string::npos) unlink(Path(name).c_str());
  }
}

// A target with another name (a hard link) is written in place, by copying the finished bytes into
// it; the other outputs get their hidden names before that copy (nothing may fail once a target has
// changed), so that a SIGKILL in the middle of it leaves those names behind, and nothing else: their
// targets stay as they were. The render runs in a child process that kills itself in the copy.
TEST_F(RenderCommand, AKillWhileATargetIsWrittenInPlaceLeavesTheOtherTargetsAsTheyWere) {
  const int unnamed = open(dir_.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (unnamed < 0) GTEST_SKIP() << "the test folder's file system has no unnamed files";
  close(unnamed);
  const std::string in = MakeAudio("in.wav", 44100, 2, 0.5);
  const std::string out = Path("killed.wav"), state = Path("killed.chunk");
  struct Case {
    const char* what;
    std::string linked, other;  // the target with two names, written in place; another output
    bool otherExists;
  } cases[] = {
      {"the audio in place, a new state", out, state, false},
      {"the audio in place, a state replaced", out, state, true},
      {"the state in place, the audio replaced", state, out, true},
  };
  for (const Case& c : cases) {
    unlink(c.other.c_str());
    WriteBytes(c.linked, "the old bytes");
    if (c.otherExists) WriteBytes(c.other, "the other's old bytes");
    ASSERT_EQ(link(c.linked.c_str(), Path("second_name").c_str()), 0) << c.what;
    const std::vector<std::string> before = FolderEntries();
    const pid_t child = ForkToBeSignalled();
    if (child == 0) {
      OutputFile::WhileCopyingInPlace([](off_t) { return raise(SIGKILL); });
      RenderOptions o = Options(in, out);
      o.saveState = state;
      std::string error;
      _exit(Render(o, &error) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what << ": status " << status;
    EXPECT_EQ(HiddenParts(), 1) << c.what;
    std::vector<std::string> after;
    for (const std::string& name : FolderEntries()) {
      if (name[0] == '.' && name.find(".part") != std::string::npos)
        unlink(Path(name).c_str());
      else
        after.push_back(name);
    }
    EXPECT_EQ(after, before) << c.what;
    EXPECT_EQ(Exists(c.other), c.otherExists) << c.what;
    if (c.otherExists) {
      EXPECT_TRUE(Bytes(c.other) == "the other's old bytes") << c.what;
    }
    unlink(Path("second_name").c_str());
  }
}

// On a file system without unnamed files a hidden file lies in its target's folder from the start.
// Should that folder be moved away while the render runs (and a new one made at its path), the
// hidden file went with it and can no longer be renamed onto its target, nor is a target to be
// written in place still at its path: the job fails before any target is replaced or written, and
// removes the hidden file from where the folder went; and so does an ending signal meanwhile. So
// does a target to be written in place that another file replaced (moved onto its name), while its
// second name still leads to the file opened at the start. Each render runs in a child process that
// reads its input from a pipe the test keeps open until the folder has moved.
TEST_F(RenderCommand, AFolderMovedAwayWithItsHiddenFileStopsTheJobBeforeAnyTargetIsReplaced) {
  const std::string stream = StreamWithoutLength("moved_stream.wav", 0.2);
  struct Case {
    const char* what;
    const char* moved;  // "audio" or "state": the folder moved away; "target": the audio's target replaced
    bool inPlace;       // the audio's target has a second name
    int signal;         // 0: the input ends and the job fails; else the signal ends it
  } cases[] = {
      {"the state's folder moved", "state", false, 0},
      {"the audio's folder moved", "audio", false, 0},
      {"the state's folder moved, the audio written in place", "state", true, 0},
      {"the audio's folder moved, the audio written in place", "audio", true, 0},
      {"the state's folder moved, then SIGTERM", "state", false, SIGTERM},
      {"the audio's target written in place replaced by another file", "target", true, 0},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string root = Path("moved_" + std::to_string(round++)), audio = root + "/audio",
                      states = root + "/state";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(audio.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(states.c_str(), 0755), 0);
    WriteBytes(audio + "/out.wav", "the old bytes");
    WriteBytes(states + "/s.chunk", "the old state");
    if (c.inPlace) {
      ASSERT_EQ(link((audio + "/out.wav").c_str(), (audio + "/out_link.wav").c_str()), 0);
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = ForkToBeSignalled();
    if (child == 0) {
      close(pipeFds[1]);
      dup2(pipeFds[0], 0);
      OutputFile::UseNamedTemporaries(true);
      RenderOptions o = Options("-", audio + "/out.wav");
      o.saveState = states + "/s.chunk";
      std::string error;
      const int status = Render(o, &error);
      const bool told = error.find(" is no longer there (") != std::string::npos;
      _exit(status == 0 ? 0 : told ? 3 : 4);
    }
    close(pipeFds[0]);
    ASSERT_EQ(write(pipeFds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size())) << c.what;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((HiddenParts(audio) < 1 || HiddenParts(states) < 1) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(HiddenParts(audio) + HiddenParts(states), 2) << c.what;
    const bool replaced = std::string(c.moved) == "target";
    const std::string folder = std::string(c.moved) == "state" ? states : audio, away = folder + "_away";
    if (replaced) {
      WriteBytes(audio + "/another.wav", "another file");
      ASSERT_EQ(rename((audio + "/another.wav").c_str(), (audio + "/out.wav").c_str()), 0) << c.what;
    } else {
      ASSERT_EQ(rename(folder.c_str(), away.c_str()), 0) << c.what;
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << c.what;
    }
    if (c.signal) kill(child, c.signal);
    close(pipeFds[1]);  // the input ends: the render finishes
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << c.what;
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << ": status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.what << ": status " << status;
    }
    // Every target as it was, wherever its folder is now, and no hidden file anywhere.
    const std::string audioNow = folder == audio && !replaced ? away : audio,
                      statesNow = folder == states ? away : states;
    EXPECT_TRUE(Bytes(audioNow + "/out.wav") == (replaced ? "another file" : "the old bytes")) << c.what;
    if (c.inPlace) {
      EXPECT_TRUE(Bytes(audioNow + "/out_link.wav") == "the old bytes") << c.what;
    }
    EXPECT_TRUE(Bytes(statesNow + "/s.chunk") == "the old state") << c.what;
    const std::vector<std::string> audioNames =
        c.inPlace ? std::vector<std::string>{"out.wav", "out_link.wav"} : std::vector<std::string>{"out.wav"};
    EXPECT_EQ(FolderEntries(audioNow), audioNames) << c.what;
    EXPECT_EQ(FolderEntries(statesNow), std::vector<std::string>{"s.chunk"}) << c.what;
    if (!replaced) {
      EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{}) << c.what;
    }
  }
}

// A replaced file keeps its extended attributes, an ACL among them, as cp and sox, writing into the
// file, keep them: the new file gets the target's (and loses one the folder's default ACL gave it);
// where this user may not read one of them, the target is written in place. Set as the bytes the
// system stores for an ACL: a header and entries of tag, permissions and id.
TEST_F(RenderCommand, AReplacedFileKeepsItsExtendedAttributesAndACL) {
  VORN_NEEDS_OTHER_USERS(othersCannotEnter_);
  auto acl = [](std::vector<std::array<uint32_t, 3>> entries) {
    std::string bytes;
    auto put = [&](uint32_t v, int size) {
      for (int i = 0; i < size; ++i) bytes += static_cast<char>(v >> (8 * i));
    };
    put(2, 4);  // the version
    for (const auto& e : entries) {
      put(e[0], 2);
      put(e[1], 2);
      put(e[2], 4);
    }
    return bytes;
  };
  constexpr uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOthers = 0x20,
                     kNone = ~0u;
  constexpr uid_t kReader = vorn::test::kThirdUser;  // the user the ACL lets read
  const std::string readable = acl({{kUserObj, 6, kNone},
                                    {kUser, 4, kReader},
                                    {kGroupObj, 0, kNone},
                                    {kMask, 4, kNone},
                                    {kOthers, 0, kNone}});
  const std::string probe = Path("xattr_probe");
  WriteBytes(probe, "");
  const bool supported =
      setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0 &&
      setxattr(probe.c_str(), "system.posix_acl_access", readable.data(), readable.size(), 0) == 0;
  unlink(probe.c_str());
  if (!supported) GTEST_SKIP() << "the test folder's file system keeps no user attributes or no ACLs";
  auto attribute = [](const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? std::string("(none)") : value.substr(0, static_cast<size_t>(n));
  };
  auto inode = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  auto mode = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  // Whether a user may open a file for reading (root may open anything).
  auto readableBy = [](const std::string& path, uid_t user) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
        _exit(2);
      _exit(open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  const bool root = geteuid() == 0;
  constexpr uid_t kOther = vorn::test::kOtherUser;
  const std::string in = MakeAudio("xattr_in.wav", 44100, 1, 0.1), plugIn = OtherUsersPlugIn();
  std::string error;
  ASSERT_EQ(Render(Options(in, Path("xattr_reference.wav")), &error), 0) << error;
  const std::string reference = Bytes(Path("xattr_reference.wav"));
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);  // the other user passes through the test's folder

  // An ACL that lets one more user read a 0600 file (its group bits show the ACL's mask), and a
  // user attribute.
  const std::string acled = Path("xattr_acl.wav");
  WriteBytes(acled, "the old bytes");
  ASSERT_EQ(chmod(acled.c_str(), 0600), 0);
  ASSERT_EQ(setxattr(acled.c_str(), "system.posix_acl_access", readable.data(), readable.size(), 0), 0);
  ASSERT_EQ(setxattr(acled.c_str(), "user.note", "kept", 4, 0), 0);
  const ino_t before = inode(acled);
  ASSERT_EQ(Render(Options(in, acled), &error), 0) << error;
  EXPECT_TRUE(Bytes(acled) == reference);
  EXPECT_NE(inode(acled), before) << "replaced by a new file: a reader of the old one keeps it whole";
  EXPECT_TRUE(attribute(acled, "system.posix_acl_access") == readable);
  EXPECT_EQ(attribute(acled, "user.note"), "kept");
  EXPECT_EQ(mode(acled), 0640u);
  if (root) {
    EXPECT_TRUE(readableBy(acled, kReader));
    EXPECT_FALSE(readableBy(acled, kOther));
  }

  // A folder whose default ACL gives that user a right the target, which has no ACL, withholds.
  const std::string shared = Path("xattr_shared"), plain = shared + "/plain.wav";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(setxattr(shared.c_str(), "system.posix_acl_default", readable.data(), readable.size(), 0), 0);
  WriteBytes(plain, "the old bytes");
  ASSERT_EQ(removexattr(plain.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(chmod(plain.c_str(), 0600), 0);
  ASSERT_EQ(Render(Options(in, plain), &error), 0) << error;
  EXPECT_TRUE(Bytes(plain) == reference);
  EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(mode(plain), 0600u);
  if (root) {
    EXPECT_FALSE(readableBy(plain, kReader));
  }

  // A target the render's user may write but not read: its user attribute cannot be read to be
  // copied, so the bytes go into the target itself, which keeps it (on a file system that reserves
  // no room for the copy, where its old bytes could not be kept either, it is refused untouched).
  // Root reads anything: the render then runs as another user, in a folder of theirs.
  const std::string theirs = Path("xattr_theirs"), writeOnly = theirs + "/write_only.wav";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  WriteBytes(writeOnly, "the old bytes");
  ASSERT_EQ(setxattr(writeOnly.c_str(), "user.note", "kept", 4, 0), 0);
  ASSERT_EQ(chmod(writeOnly.c_str(), 0200), 0);
  if (root) {
    for (const std::string& path : {theirs, writeOnly}) ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
  }
  const ino_t writeOnlyBefore = inode(writeOnly);

  // The system's labels (security.*) and root's own attributes (trusted.*), which only root may set:
  // a file root renders over is replaced by one that has them all, a file capability among them
  // (which a write takes away: it is given after the last byte); a file of that other user's that
  // root labelled is written in place by them, which keeps its label.
  const std::string labelled = Path("xattr_labelled.wav"), theirsLabelled = theirs + "/labelled.wav";
  // CAP_NET_RAW permitted, as `setcap cap_net_raw+p` sets it: the revision-2 header, then the
  // permitted and inheritable sets, in two 32-bit halves each.
  const std::string capability = std::string("\x00\x00\x00\x02\x00\x20\x00\x00", 8) + std::string(12, '\0');
  WriteBytes(labelled, "the old bytes");
  WriteBytes(theirsLabelled, "the old bytes");
  const bool labels =
      root && setxattr(labelled.c_str(), "security.vorn_label", "label", 5, 0) == 0 &&
      setxattr(labelled.c_str(), "trusted.vorn_note", "root's", 6, 0) == 0 &&
      setxattr(labelled.c_str(), "security.capability", capability.data(), capability.size(), 0) == 0 &&
      setxattr(theirsLabelled.c_str(), "security.vorn_label", "label", 5, 0) == 0 &&
      chown(theirsLabelled.c_str(), kOther, kOther) == 0;
  if (labels) {
    const ino_t labelledBefore = inode(labelled);
    ASSERT_EQ(Render(Options(in, labelled), &error), 0) << error;
    EXPECT_TRUE(Bytes(labelled) == reference);
    EXPECT_NE(inode(labelled), labelledBefore);
    EXPECT_EQ(attribute(labelled, "security.vorn_label"), "label");
    EXPECT_EQ(attribute(labelled, "trusted.vorn_note"), "root's");
    EXPECT_TRUE(attribute(labelled, "security.capability") == capability);
  } else {
    std::fprintf(stderr, "skipped security.* and trusted.* attributes: %s\n",
                 root ? "the test folder's file system does not keep them" : "only root may set them");
  }
  const ino_t theirsLabelledBefore = inode(theirsLabelled);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    vorn::test::EndWithParent(parent);
    if (root && (setgroups(0, nullptr) != 0 || setresgid(kOther, kOther, kOther) != 0 ||
                 setresuid(kOther, kOther, kOther) != 0))
      _exit(4);
    vorn::test::EndWithParent(parent);  // a change of user clears it
    // Its old bytes cannot be kept: where no room can be reserved either, it is refused untouched.
    std::string e;
    OutputFile::ReserveNoRoom(true);
    struct stat st;
    if (Render(Options(in, writeOnly), &e, plugIn) != 1 ||
        e.find("it may not be read") == std::string::npos || stat(writeOnly.c_str(), &st) != 0 ||
        st.st_size != 13)
      _exit(6);
    OutputFile::ReserveNoRoom(false);
    _exit(Render(Options(in, writeOnly), &e, plugIn) != 0                  ? 3
          : labels && Render(Options(in, theirsLabelled), &e, plugIn) != 0 ? 5
                                                                           : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(chmod(writeOnly.c_str(), 0600), 0);  // for the test to read, also when it is not root
  EXPECT_TRUE(Bytes(writeOnly) == reference);
  EXPECT_EQ(inode(writeOnly), writeOnlyBefore);
  EXPECT_EQ(attribute(writeOnly, "user.note"), "kept");
  EXPECT_EQ(FolderEntries(theirs), (std::vector<std::string>{"labelled.wav", "write_only.wav"}));
  if (labels) {
    EXPECT_TRUE(Bytes(theirsLabelled) == reference);
    EXPECT_EQ(inode(theirsLabelled), theirsLabelledBefore);
    EXPECT_EQ(attribute(theirsLabelled, "security.vorn_label"), "label");
  }
}

// A target with a second name gets every byte of an output longer than the pieces it is copied in
// (1 MiB), at its place, whether the old file was shorter or longer: both names hold what a render
// into a new file holds.
TEST_F(RenderCommand, ALongOutputIsCopiedWholeIntoATargetWithASecondName) {
  const std::string in = MakeAudio("long_in.wav", 44100, 2, 4.0);  // about 1.4 MB of float samples
  std::string error;
  ASSERT_EQ(Render(Options(in, Path("long_reference.wav")), &error), 0) << error;
  const std::string reference = Bytes(Path("long_reference.wav"));
  ASSERT_GT(reference.size(), size_t{1} << 20);
  for (const size_t old : {size_t{0}, size_t{3} << 20}) {
    const std::string out = Path("long_linked.wav"), other = Path("long_linked_too.wav");
    WriteBytes(out, std::string(old, 'x'));
    unlink(other.c_str());
    ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
    ASSERT_EQ(Render(Options(in, out), &error), 0) << error;
    EXPECT_TRUE(Bytes(out) == reference) << "over " << old << " bytes: " << Bytes(out).size() << " bytes";
    EXPECT_TRUE(Bytes(other) == reference) << "over " << old << " bytes";
  }
}

// An ending signal that comes while the outputs are put in place waits until the last is there:
// every signal another process may send that ends a program (SIGTERM, SIGUSR1, SIGALRM, SIGXCPU as a
// CPU-time limit sends it, a real-time one ...), coming in the middle of the copy into a target with
// a second name, ends the render by that signal only once that target holds the whole output and
// the state has replaced its own. The render runs in a child process that signals itself after the
// first piece of the copy.
TEST_F(RenderCommand, AnEndingSignalWhileTheOutputsArePutInPlaceWaitsForTheLast) {
  const std::string in = MakeAudio("placing_in.wav", 44100, 2, 4.0);
  RenderOptions fresh = Options(in, Path("placing_reference.wav"));
  fresh.saveState = Path("placing_reference.chunk");
  std::string error;
  ASSERT_EQ(Render(fresh, &error), 0) << error;
  const std::string audio = Bytes(fresh.output), state = Bytes(fresh.saveState);
  const std::string out = Path("placing.wav"), other = Path("placing_too.wav"), chunk = Path("placing.chunk");
  WriteBytes(out, "");
  ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
  static int signalled = 0;
  for (int sig : vorn::test::EndingSignalRows()) {
    WriteBytes(out, "the old bytes");  // through both names
    WriteBytes(chunk, "the old state");
    const std::vector<std::string> before = FolderEntries();
    signalled = sig;
    const pid_t child = ForkToBeSignalled();
    if (child == 0) {
      OutputFile::WhileCopyingInPlace([](off_t) {
        static bool sent = false;
        if (!sent) raise(signalled);
        sent = true;
        return 0;
      });
      RenderOptions o = Options(in, out);
      o.saveState = chunk;
      std::string e;
      _exit(Render(o, &e) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": status " << status;
    EXPECT_TRUE(Bytes(out) == audio) << strsignal(sig) << ": " << Bytes(out).size() << " bytes of "
                                     << audio.size();
    EXPECT_TRUE(Bytes(other) == audio) << strsignal(sig);
    EXPECT_TRUE(Bytes(chunk) == state) << strsignal(sig);
    EXPECT_EQ(FolderEntries(), before) << strsignal(sig);
  }
}

// A copy into a target written in place that fails at any point (a disk error after any piece of
// it, a full disk, a file-size limit halfway through a piece), whether its room was reserved first
// or its file system reserves none, into a target shorter or longer than the output, one with holes
// (between pieces of data, or from its data to its end) or one with room allocated ahead (past its
// end, or inside its holes), fails the job with the system's reason alone and leaves both of the
// target's names byte for byte as they were, with the modification time they had; where the room
// was reserved, the target holds the blocks it did (its holes are holes again, the room it had
// allocated ahead is its own again). Where the disk fails again while the old bytes are put back,
// the target is left changed and the message says so, naming it. A target open at a descriptor the
// output is named by (/dev/fd/N) is copied into at the descriptor's offset, or at its end where the
// descriptor appends: it is left as it was too, the descriptor's offset with it; appended to, it
// loses only what was appended, whatever fails then.
void RenderCommand::CheckCopiesInPlaceThatFail(Through through) {
  const std::string in = MakeAudio("failing_in.wav", 44100, 2, 6.0);  // about 2.1 MB of float samples
  std::string error;
  ASSERT_EQ(Render(Options(in, Path("failing_reference.wav")), &error), 0) << error;
  const off_t size = static_cast<off_t>(Bytes(Path("failing_reference.wav")).size());
  constexpr off_t kPiece = 1 << 20;
  ASSERT_GT(size, 2 * kPiece);
  struct Old {
    const char* what;
    off_t size;
    std::vector<std::pair<off_t, off_t>> data;  // where it holds data, [begin, end); holes elsewhere
    std::vector<std::pair<off_t, off_t>> room;  // room allocated ahead, [begin, end), its length kept
  } olds[] = {{"shorter", 100000, {{0, 100000}}, {}},
              {"longer", 4 << 20, {{0, 4 << 20}}, {}},
              {"with holes", 4 << 20, {{0, 4096}, {3 << 20, (3 << 20) + 4096}}, {}},
              {"with a hole to its end", 5 << 20, {{0, 100 << 10}}, {}},
              {"shorter, with room past its end", 600000, {{0, 600000}}, {{600000, 2600000}}},
              {"with room inside its holes", 4 << 20, {{0, 4096}}, {{1 << 20, 3 << 20}}}};
  struct Failure {
    const char* what;
    off_t after;  // the bytes copied when it comes
    int error;    // the error the write gives, or 0 for a file-size limit set then
    rlim_t limit;
    int puttingBack = 0;  // the error each write of the old bytes back gives, or 0
  };
  const Failure failures[] = {
      {"a disk error after the first piece", kPiece, EIO, 0},
      {"a full disk after the second piece", 2 * kPiece, ENOSPC, 0},
      {"a disk error after the last piece", size, EIO, 0},
      {"a file-size limit halfway through the second piece", kPiece, 0, kPiece + kPiece / 2},
      {"a disk error after the first piece and while the old bytes are put back", kPiece, EIO, 0, EIO},
  };
  static const Failure* failing = nullptr;
  static const Limited* limited = nullptr;
  OutputFile::WhileCopyingInPlace([](off_t copied) {
    if (copied != failing->after) return 0;
    if (failing->limit) limited->Set(failing->limit);
    return failing->error;
  });
  OutputFile::WhilePuttingBack([](off_t) { return failing->puttingBack; });
  const std::string out = Path("failing.wav"), other = Path("failing_too.wav");
  // At an offset inside the data every old target begins with, away from a block's start.
  constexpr int kDescriptor = 50;
  constexpr off_t kOffset = 1000;
  const std::string byDescriptor = "/dev/fd/" + std::to_string(kDescriptor);
  for (const bool reserved : {true, false}) {
    OutputFile::ReserveNoRoom(!reserved);
    for (const Old& old : olds)
      for (const Failure& f : failures) {
        const char* how = through == Through::kName         ? ""
                          : through == Through::kDescriptor ? ", at a descriptor's offset"
                                                            : ", at a descriptor that appends";
        const std::string what =
            std::string(old.what) + ", " + f.what + (reserved ? "" : ", no room reserved") + how;
        unlink(out.c_str());
        unlink(other.c_str());
        std::string bytes(static_cast<size_t>(old.size), '\0');
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, old.size), 0);
        for (const auto& [begin, end] : old.data) {
          for (off_t i = begin; i < end; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>('a' + i % 23);
          ASSERT_EQ(pwrite(fd, bytes.data() + begin, static_cast<size_t>(end - begin), begin), end - begin);
        }
        for (const auto& [begin, end] : old.room)
          ASSERT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, begin, end - begin), 0) << what;
        const struct timespec times[2] = {{1000000000, 0},
                                          {1000000000, 0}};  // a time a change would not give
        ASSERT_EQ(futimens(fd, times), 0);
        ASSERT_EQ(fsync(fd), 0);
        close(fd);
        ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
        off_t offset = 0;
        if (through != Through::kName) {
          const int held =
              open(out.c_str(), through == Through::kDescriptor ? O_WRONLY : O_WRONLY | O_APPEND);
          ASSERT_GE(held, 0);
          ASSERT_EQ(dup2(held, kDescriptor), kDescriptor);
          close(held);
          if (through == Through::kDescriptor) offset = lseek(kDescriptor, kOffset, SEEK_SET);
        }
        struct stat before, after;
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        failing = &f;
        int status;
        {
          Limited limit(RLIM_INFINITY);
          limited = &limit;
          status = Render(Options(in, through == Through::kName ? out : byDescriptor), &error);
        }
        EXPECT_EQ(status, 1) << what;
        // Appended to, the target's old bytes are not written over: its old length alone puts it back.
        const bool putBackFails = f.puttingBack && through != Through::kAppendingDescriptor;
        const std::string named = "output \"" + (through == Through::kName ? out : byDescriptor) + "\"",
                          why = std::strerror(f.error ? f.error : EFBIG);
        EXPECT_EQ(error, "cannot write " + named + ": " + why +
                             (putBackFails ? "; the old bytes of " + named +
                                                 " could not all be put back: " + std::strerror(f.puttingBack)
                                           : ""))
            << what;
        if (through != Through::kName) {
          EXPECT_EQ(lseek(kDescriptor, 0, SEEK_CUR), offset) << what << ": the descriptor's offset";
          close(kDescriptor);
        }
        EXPECT_EQ(Bytes(out) == bytes, !putBackFails) << what;
        EXPECT_TRUE(Bytes(other) == Bytes(out)) << what;
        EXPECT_EQ(HiddenParts(), 0) << what;
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        if (reserved && !putBackFails) {
          EXPECT_EQ(after.st_blocks, before.st_blocks) << what << ": blocks of 512 bytes";
        }
        if (!putBackFails) {
          EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << what << ": the modification time";
          EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << what << ": the modification time";
        }
      }
  }
  OutputFile::WhileCopyingInPlace(nullptr);
  OutputFile::WhilePuttingBack(nullptr);
  OutputFile::ReserveNoRoom(false);
}

TEST_F(RenderCommand, ACopyInPlaceThatFailsAnywhereLeavesTheTargetAsItWas) {
  CheckCopiesInPlaceThatFail(Through::kName);
}
TEST_F(RenderCommand, ACopyAtADescriptorsOffsetThatFailsAnywhereLeavesTheTargetAsItWas) {
  CheckCopiesInPlaceThatFail(Through::kDescriptor);
}
TEST_F(RenderCommand, ACopyAppendedThroughADescriptorThatFailsAnywhereLeavesTheTargetAsItWas) {
  CheckCopiesInPlaceThatFail(Through::kAppendingDescriptor);
}

// Once a target has changed nothing may fail but what is undone then. The outputs: a target written
// in place (copied first), a new picture (renamed onto its new name next) and an old state (renamed
// over last), each in a folder of its own; the picture's or the state's folder goes away during the
// copy, so that its rename fails. The job fails, the target has its old bytes back under both names,
// a picture renamed already is gone again, and the old state stays.
TEST_F(RenderCommand, AFailureOnceATargetHasChangedPutsEveryTargetBack) {
  setenv("VORN_FIXTURE_PLATFORM_EDITOR", "1", 1);
  const std::string in = MakeAudio("undo_in.wav", 44100, 2, 1.0);
  const std::string audio = Path("undo"), pictures = Path("undo_pictures"), states = Path("undo_states");
  for (const std::string& folder : {audio, pictures, states}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteBytes(audio + "/out.wav", "the old bytes");
  ASSERT_EQ(link((audio + "/out.wav").c_str(), (audio + "/out_link.wav").c_str()), 0);
  WriteBytes(states + "/s.chunk", "the old state");
  static std::string moving, away;
  OutputFile::WhileCopyingInPlace(
      [](off_t) { return rename(moving.c_str(), away.c_str()) == 0 ? 0 : errno; });
  for (const std::string& moved : {states, pictures})
    for (const bool named : {false, true}) {
      const std::string what = moved + " moved away, named temporaries " + (named ? "yes" : "no");
      OutputFile::UseNamedTemporaries(named);
      moving = moved;
      away = moved + "_away";
      RenderOptions o = Options(in, audio + "/out.wav");
      o.png = pictures + "/pic.png";
      o.saveState = states + "/s.chunk";
      std::string error;
      EXPECT_EQ(Render(o, &error), 1) << what;
      EXPECT_NE(error.find(moved == states ? "cannot write state file" : "cannot write picture"),
                std::string::npos)
          << what << ": " << error;
      EXPECT_TRUE(Bytes(audio + "/out.wav") == "the old bytes") << what;
      EXPECT_TRUE(Bytes(audio + "/out_link.wav") == "the old bytes") << what;
      EXPECT_EQ(FolderEntries(audio), (std::vector<std::string>{"out.wav", "out_link.wav"})) << what;
      EXPECT_EQ(FolderEntries(away),
                (moved == states ? std::vector<std::string>{"s.chunk"} : std::vector<std::string>{}))
          << what;
      EXPECT_EQ(FolderEntries(moved == states ? pictures : states),
                (moved == states ? std::vector<std::string>{} : std::vector<std::string>{"s.chunk"}))
          << what;
      EXPECT_EQ(Bytes((moved == states ? away : states) + "/s.chunk"), "the old state") << what;
      ASSERT_EQ(rename(away.c_str(), moved.c_str()), 0);
    }
  OutputFile::WhileCopyingInPlace(nullptr);
  OutputFile::UseNamedTemporaries(false);
  unsetenv("VORN_FIXTURE_PLATFORM_EDITOR");
}

// A target that is a mount point (a file bind-mounted onto its path, as containers mount single
// files) cannot be replaced by a rename: it is written in place, through the mount, into the file
// mounted there, as a target with a second name is. Whichever of the outputs is mounted, the job
// succeeds and every target holds its new bytes; a disk error in the copy into the mounted one fails
// the job with that alone and leaves every target as it was. The mounts need root: they are made in
// a child process, in a mount namespace of its own.
TEST_F(RenderCommand, AMountedTargetIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
  setenv("VORN_FIXTURE_PLATFORM_EDITOR", "1", 1);
  const std::string in = MakeAudio("mounted_in.wav", 44100, 2, 1.0);
  RenderOptions fresh = Options(in, Path("mounted_reference.wav"));
  fresh.saveState = Path("mounted_reference.chunk");
  fresh.png = Path("mounted_reference.png");
  std::string error;
  ASSERT_EQ(Render(fresh, &error), 0) << error;
  const std::string folder = Path("mounted");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Target {
    const char* what;
    std::string path, mounted;  // the target, and the file mounted onto it
    std::string reference;      // the new bytes
  } targets[] = {{"output", folder + "/out.wav", folder + "/mounted.wav", Bytes(fresh.output)},
                 {"state file", folder + "/s.chunk", folder + "/mounted.chunk", Bytes(fresh.saveState)},
                 {"picture", folder + "/p.png", folder + "/mounted.png", Bytes(fresh.png)}};
  static bool failing = false;
  OutputFile::WhileCopyingInPlace([](off_t) { return failing ? EIO : 0; });
  int mounts = 0;
  for (const Target& m : targets)
    for (const bool fails : {false, true}) {
      const std::string what = std::string(m.what) + " mounted" + (fails ? ", its copy failing" : "");
      for (const Target& t : targets) {
        WriteBytes(t.path, "the old bytes");
        WriteBytes(t.mounted, "the mounted file's old bytes");
      }
      failing = fails;
      RenderOptions o = Options(in, targets[0].path);
      o.saveState = targets[1].path;
      o.png = targets[2].path;
      const ChildRender r = RenderInAChild(o, [&] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(m.mounted.c_str(), m.path.c_str(), nullptr, MS_BIND, nullptr) == 0;
      });
      const std::string& message = r.message;
      ASSERT_NE(r.status, -1) << what;
      if (r.status == kSetUpFailed) {
        std::fprintf(stderr, "skipped %s: no bind mount can be made here\n", what.c_str());
        continue;
      }
      ++mounts;
      EXPECT_EQ(r.status, fails ? 1 : 0) << what << ": " << message;
      EXPECT_EQ(message,
                fails ? "cannot write " + std::string(m.what) + " \"" + m.path + "\": " + std::strerror(EIO)
                      : std::string())
          << what;
      for (const Target& t : targets) {
        const bool isMounted = &t == &m;
        const std::string& written = isMounted ? t.mounted : t.path;
        const std::string old = isMounted ? "the mounted file's old bytes" : "the old bytes";
        EXPECT_TRUE(Bytes(written) == (fails ? old : t.reference)) << what << ": " << written;
        if (isMounted) {
          EXPECT_EQ(Bytes(t.path), "the old bytes") << what << ": the file under the mount";
        }
      }
      EXPECT_EQ(FolderEntries(folder),
                (std::vector<std::string>{"mounted.chunk", "mounted.png", "mounted.wav", "out.wav", "p.png",
                                          "s.chunk"}))
          << what;
    }
  OutputFile::WhileCopyingInPlace(nullptr);
  unsetenv("VORN_FIXTURE_PLATFORM_EDITOR");
  if (mounts == 0) GTEST_SKIP() << "no bind mount can be made here";
}

// A target this user may write but not read (another user's file, mode 0622) is written in place
// without its old bytes kept: nothing that can fail comes after its copy. A disk error in the copy
// into another target (a picture with a second name) leaves it untouched and says only that; one
// in its own copy leaves it holding part of the new bytes and says so, naming it, while the picture
// gets its old bytes back. A job with a second such target, or with a file to be replaced by a
// rename (which cannot be undone either), is refused before any target changes. Root reads
// anything: the renders run as another user, in a folder of theirs.
TEST_F(RenderCommand, ATargetThatMayNotBeReadIsCopiedIntoLast) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to set up";
  VORN_NEEDS_OTHER_USERS(othersCannotEnter_);
  constexpr uid_t kOther = vorn::test::kOtherUser;
  setenv("VORN_FIXTURE_PLATFORM_EDITOR", "1", 1);
  const std::string in = MakeAudio("unread_in.wav", 44100, 2, 6.0);  // about 2.1 MB of float samples
  RenderOptions fresh = Options(in, Path("unread_reference.wav"));
  fresh.png = Path("unread_reference.png");
  std::string error;
  ASSERT_EQ(Render(fresh, &error), 0) << error;
  const std::string audio = Bytes(fresh.output);
  ASSERT_GT(audio.size(), size_t{2} << 20);
  ASSERT_LT(Bytes(fresh.png).size(), size_t{1} << 20);  // copied in one piece
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);              // the other user passes through the test's folder
  const std::string folder = Path("unread");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chown(folder.c_str(), kOther, kOther), 0);
  const std::string out = folder + "/out.wav", second = folder + "/second.wav", picture = folder + "/p.png",
                    pictureToo = folder + "/p_too.png", state = folder + "/s.chunk";
  std::string oldAudio(2 << 20, '\0');
  for (size_t i = 0; i < oldAudio.size(); ++i) oldAudio[i] = static_cast<char>('a' + i % 23);
  // A disk error in the copy of the picture (its only piece, under 1 MiB) or of the output (its first).
  enum class Failing { kNone, kPicture, kOutput };
  struct Case {
    const char* what;
    std::string state;  // --save-state, or none
    Failing failing;
    int status;
    std::string message;  // what the message begins with
  } cases[] = {
      {"a disk error in the picture's copy", "", Failing::kPicture, 1,
       "cannot write picture \"" + picture + "\": Input/output error"},
      {"a disk error in the output's own copy", "", Failing::kOutput, 1,
       "cannot write output \"" + out + "\": Input/output error; output \"" + out +
           "\" may be left with new bytes and old ones mixed: this user may not read it, so its old ones "
           "were not kept"},
      {"no failure", "", Failing::kNone, 0, ""},
      {"a state file to be replaced by a rename", state, Failing::kNone, 1,
       "cannot write output \"" + out +
           "\": it may not be read, so its old bytes cannot be kept, and the state "
           "file \"" +
           state + "\" would replace its file after it"},
      {"a second target that may not be read", second, Failing::kNone, 1,
       "cannot write state file \"" + second + "\": neither it nor the output \"" + out + "\" may be read"},
  };
  static Failing failing = Failing::kNone;
  OutputFile::WhileCopyingInPlace([](off_t copied) {
    return (failing == Failing::kPicture && copied < (1 << 20)) ||
                   (failing == Failing::kOutput && copied == (1 << 20))
               ? EIO
               : 0;
  });
  for (const Case& c : cases) {
    WriteBytes(out, oldAudio);
    WriteBytes(second, "the second's old bytes");
    for (const std::string& path : {out, second}) ASSERT_EQ(chmod(path.c_str(), 0622), 0);
    WriteBytes(picture, "the old picture");
    unlink(pictureToo.c_str());
    ASSERT_EQ(link(picture.c_str(), pictureToo.c_str()), 0);
    WriteBytes(state, "the old state");
    for (const std::string& path : {picture, state}) ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
    failing = c.failing;
    RenderOptions o = Options(in, out);
    o.png = picture;
    o.saveState = c.state;
    const ChildRender r = RenderInAChild(o, [] {
      return setgroups(0, nullptr) == 0 && setresgid(kOther, kOther, kOther) == 0 &&
             setresuid(kOther, kOther, kOther) == 0;
    });
    const std::string& message = r.message;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
    if (!c.message.empty() && c.failing != Failing::kOutput) {
      EXPECT_EQ(message.find(';'), std::string::npos) << c.what << ": " << message;
    }
    const bool done = c.status == 0;
    if (c.failing != Failing::kOutput) {
      EXPECT_TRUE(Bytes(out) == (done ? audio : oldAudio)) << c.what;
    }
    for (const std::string& path : {picture, pictureToo})
      EXPECT_EQ(Bytes(path) == "the old picture", !done) << c.what << ": " << path;
    EXPECT_EQ(Bytes(second), "the second's old bytes") << c.what;
    EXPECT_EQ(Bytes(state), "the old state") << c.what;
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{"out.wav", "p.png", "p_too.png", "s.chunk", "second.wav"}))
        << c.what;
  }
  OutputFile::WhileCopyingInPlace(nullptr);
  unsetenv("VORN_FIXTURE_PLATFORM_EDITOR");
}

// Without /proc (an empty tmpfs over it, in a mount namespace of the child's own, as a chroot or a
// small container has it) a standard stream closed at the start is held all the same: its number
// reads and writes as a closed descriptor's, no file the job opens takes it, and the render writes
// what it writes with every stream open. Mounts need root.
TEST_F(RenderCommand, AClosedStandardStreamIsHeldWithoutProc) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts need root";
  const std::string in = MakeAudio("no_proc_in.wav", 44100, 1, 0.5),
                    reference = Path("no_proc_reference.wav");
  std::string error;
  ASSERT_EQ(Render(Options(in, reference), &error), 0) << error;
  enum : int { kNotHeld = 1, kRead = 2, kWritten = 4, kNumberTaken = 8, kRenderFailed = 16, kNoMount = 100 };
  for (const int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    const std::string out = Path("no_proc_" + std::to_string(closed) + ".wav");
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      vorn::test::EndWithParent(parent);
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0 || access("/proc/self", F_OK) == 0)
        _exit(kNoMount);
      close(closed);
      std::string e;
      if (!HoldClosedStandardStreams(&e)) _exit(kNotHeld);
      char byte = 0;
      int found = read(closed, &byte, 1) == -1 && errno == EBADF ? 0 : kRead;
      found |= write(closed, &byte, 1) == -1 && errno == EBADF ? 0 : kWritten;
      const int next = open(in.c_str(), O_RDONLY | O_CLOEXEC);
      found |= next > STDERR_FILENO ? 0 : kNumberTaken;
      close(next);
      found |= Render(Options(in, out), &e) == 0 ? 0 : kRenderFailed;
      _exit(found);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int found = WEXITSTATUS(status);
    if (found == kNoMount) GTEST_SKIP() << "no tmpfs can be mounted over /proc here";
    EXPECT_FALSE(found & kNotHeld) << "not held";
    EXPECT_FALSE(found & kRead) << "the held number reads otherwise than a closed one";
    EXPECT_FALSE(found & kWritten) << "the held number writes otherwise than a closed one";
    EXPECT_FALSE(found & kNumberTaken) << "a file took the stream's number";
    EXPECT_FALSE(found & kRenderFailed) << "the render failed";
    EXPECT_TRUE(Bytes(out) == Bytes(reference));
  }
}

// A standard stream is what its descriptor holds, with /proc as without it (an empty tmpfs over it,
// in a mount namespace of the child's own, as a chroot or a small container has it): standard input
// or output that is a file of the job (`<IN` with IN an output, `1<>IN`, `>>IN`, a side chain's file)
// is refused before anything is written, and so is standard output into the regular file standard
// error goes to (`>OUT 2>&1`); a stream into a regular file (`1<>OUT`, `>>OUT`) gets its true sizes
// at the end, after what an appended file held, and the descriptor it was given keeps appending.
// The streams are opened here, as a shell opens them, and given to a child that renders. Mounts
// need root.
TEST_F(RenderCommand, AStandardStreamIsWhatItsDescriptorHoldsWithoutProcToo) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts need root";
  const std::string in = MakeAudio("streams_in.wav", 44100, 1, 0.5),
                    sc = MakeAudio("streams_sc.wav", 44100, 1, 0.5),
                    reference = Path("streams_reference.wav"), out = Path("streams_out.wav");
  std::string error;
  ASSERT_EQ(Render(Options(in, reference), &error), 0) << error;
  const std::string inBytes = Bytes(in), scBytes = Bytes(sc), audio = Bytes(reference);
  constexpr int kAppends = O_WRONLY | O_APPEND, kNew = O_WRONLY | O_TRUNC;
  struct Stream {
    int fd;            // 0, 1 or 2
    std::string file;  // opened with `flags`; "" for what standard output holds (2>&1)
    int flags;
  };
  // The files a render names: none but the input and the output unless given.
  struct Names {
    std::string input, output, sideChain = "", png = "", saveState = "";
  };
  struct Case {
    const char* what;
    std::vector<Stream> streams;
    Names names;
    std::string message;                     // "" for a render that succeeds
    std::string outHolds = "the old bytes";  // what OUT then holds
  } cases[] = {
      {"<IN, IN the output", {{0, in, O_RDONLY}}, {"-", in}, "output \"" + in + "\" is the input \"-\""},
      {"1<>IN", {{1, in, O_RDWR}}, {in, "-"}, "output \"-\" is the input \"" + in + "\""},
      {"1<>IN, the picture to standard output",
       {{1, in, O_RDWR}},
       {in, out, "", "-"},
       "picture \"-\" is the input \"" + in + "\""},
      {"1<>IN, the state to standard output",
       {{1, in, O_RDWR}},
       {in, out, "", "", "-"},
       "state file \"-\" is the input \"" + in + "\""},
      {"1<>SC", {{1, sc, O_RDWR}}, {in, "-", sc}, "output \"-\" is the side-chain input \"" + sc + "\""},
      {">>IN", {{1, in, kAppends}}, {in, "-"}, "output \"-\" is the input \"" + in + "\""},
      {">OUT 2>&1",
       {{1, out, kNew}, {2, "", 0}},
       {in, "-"},
       "output \"-\" is the file standard error goes to, which takes the messages",
       ""},
      {"1<>OUT", {{1, out, O_RDWR}}, {in, "-"}, "", audio},
      {">>OUT", {{1, out, kAppends}}, {in, "-"}, "", "the old bytes" + audio},
  };
  bool mounted = false;
  for (const Case& c : cases)
    for (const bool proc : {true, false}) {
      const std::string what = std::string(c.what) + (proc ? "" : ", without /proc");
      WriteBytes(in, inBytes);
      WriteBytes(sc, scBytes);
      WriteBytes(out, "the old bytes");
      // Opened before the child starts, so that what it does to the descriptors is seen here.
      std::vector<std::pair<int, int>> given;  // the stream, and where it is open here
      for (const Stream& s : c.streams) {
        const int fd = s.file.empty() ? fcntl(given.back().second, F_DUPFD_CLOEXEC, 0)
                                      : open(s.file.c_str(), s.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << what;
        given.emplace_back(s.fd, fd);
      }
      RenderOptions o = Options(c.names.input, c.names.output);
      o.sideChain = c.names.sideChain;
      o.png = c.names.png;
      o.saveState = c.names.saveState;
      const ChildRender r = RenderInAChild(o, [&] {
        for (const auto& [stream, fd] : given)
          if (dup2(fd, stream) != stream) return false;
        return proc ||
               (unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") == 0 && access("/proc/self", F_OK) != 0);
      });
      const bool appends = !given.empty() && (fcntl(given.front().second, F_GETFL) & O_APPEND);
      for (const auto& [stream, fd] : given) close(fd);
      if (r.status == kSetUpFailed && !proc) {
        std::fprintf(stderr, "skipped %s: no tmpfs can be mounted over /proc here\n", what.c_str());
        continue;
      }
      mounted = mounted || !proc;
      EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << what << ": " << r.message;
      EXPECT_EQ(r.message, c.message.empty() ? "" : c.message + ": give another file") << what;
      EXPECT_TRUE(Bytes(in) == inBytes) << what << ": the input changed";
      EXPECT_TRUE(Bytes(sc) == scBytes) << what << ": the side chain changed";
      EXPECT_TRUE(Bytes(out) == c.outHolds) << what << ": OUT holds " << Bytes(out).size() << " bytes";
      if (!c.streams.empty()) {
        EXPECT_EQ(appends, (c.streams.front().flags & O_APPEND) != 0) << what << ": the shell's descriptor";
      }
    }
  if (!mounted) GTEST_SKIP() << "no tmpfs can be mounted over /proc here";
}

// The cuts of the targets written in place to their new length come after every copy: a cut that
// fails (a disk error) fails the job with that alone, and every such target, one cut before among
// them, has its old bytes back whole under both its names, the tail beyond its new length included.
TEST_F(RenderCommand, ACutThatFailsPutsEveryTargetBackWhole) {
  const std::string in = MakeAudio("cut_in.wav", 44100, 2, 1.0);  // about 350 kB of float samples
  const std::string out = Path("cut.wav"), state = Path("cut.chunk");
  static std::string failing;
  OutputFile::WhenCuttingToSize([](const std::string& path) { return path == failing ? EIO : 0; });
  for (const auto& [what, path] : {std::pair{"output", out}, std::pair{"state file", state}}) {
    auto old = [](size_t size, char from) {
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(from + i % 23);
      return bytes;
    };
    const std::string oldAudio = old(1 << 20, 'a'), oldState = old(200000, 'A');
    for (const auto& [target, bytes] : {std::pair{out, oldAudio}, std::pair{state, oldState}}) {
      WriteBytes(target, bytes);
      unlink((target + "_too").c_str());
      ASSERT_EQ(link(target.c_str(), (target + "_too").c_str()), 0);
    }
    failing = path;
    RenderOptions o = Options(in, out);
    o.saveState = state;
    std::string error;
    EXPECT_EQ(Render(o, &error), 1) << what;
    EXPECT_EQ(error, std::string("cannot write ") + what + " \"" + path + "\": " + std::strerror(EIO));
    for (const std::string& name : {out, out + "_too"})
      EXPECT_TRUE(Bytes(name) == oldAudio) << what << ": " << name;
    for (const std::string& name : {state, state + "_too"})
      EXPECT_TRUE(Bytes(name) == oldState) << what << ": " << name;
  }
  OutputFile::WhenCuttingToSize(nullptr);
}

// A copy in place holds its target to itself: a second render into the same target (by its other
// name) waits until the first has copied, and the target ends with the second's whole output, not
// pieces of both. The first render runs in a child process held after the first piece of its copy
// until the second is seen waiting for the target (or has ended, as it would without the hold).
TEST_F(RenderCommand, TwoRendersIntoOneTargetWrittenInPlaceLeaveOneWholeOutput) {
  const std::string first = MakeAudio("held_first.wav", 44100, 2, 4.0);
  const std::string second = MakeAudio("held_second.wav", 44100, 2, 3.5);  // both longer than a piece
  std::string error;
  ASSERT_EQ(Render(Options(second, Path("held_reference.wav")), &error), 0) << error;
  const std::string reference = Bytes(Path("held_reference.wav"));
  const std::string out = Path("held.wav"), other = Path("held_too.wav");
  WriteBytes(out, "the old bytes");
  ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
  struct stat target;
  ASSERT_EQ(stat(out.c_str(), &target), 0);
  static int held[2], go[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t parent = getpid();
  const pid_t holder = fork();
  if (holder == 0) {
    vorn::test::EndWithParent(parent);
    OutputFile::WhileCopyingInPlace([](off_t) {
      static bool once = false;
      char c = 'h';
      if (!once && write(held[1], &c, 1) == 1) static_cast<void>(read(go[0], &c, 1));
      once = true;
      return 0;
    });
    std::string e;
    _exit(Render(Options(first, out), &e) == 0 ? 0 : 3);
  }
  close(held[1]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1) << "the first render ended before its copy";
  const pid_t waiter = fork();
  if (waiter == 0) {
    vorn::test::EndWithParent(parent);
    std::string e;
    _exit(Render(Options(second, other), &e) == 0 ? 0 : 3);
  }
  // The kernel lists a lock a process waits for with "->", and the file by device and inode.
  auto waiting = [&] {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
      if (line.find("->") != std::string::npos &&
          line.find(":" + std::to_string(target.st_ino) + " ") != std::string::npos)
        return true;
    return false;
  };
  int waiterStatus = 0;
  pid_t waiterEnded = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!waiting() && (waiterEnded = waitpid(waiter, &waiterStatus, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(waiterEnded, 0) << "the second render did not wait for the first";
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int holderStatus = 0;
  ASSERT_EQ(waitpid(holder, &holderStatus, 0), holder);
  if (waiterEnded == 0) {
    ASSERT_EQ(waitpid(waiter, &waiterStatus, 0), waiter);
  }
  for (int fd : {held[0], go[0], go[1]}) close(fd);
  EXPECT_TRUE(WIFEXITED(holderStatus) && WEXITSTATUS(holderStatus) == 0) << "status " << holderStatus;
  EXPECT_TRUE(WIFEXITED(waiterStatus) && WEXITSTATUS(waiterStatus) == 0) << "status " << waiterStatus;
  EXPECT_TRUE(Bytes(out) == reference) << Bytes(out).size() << " bytes of " << reference.size();
  EXPECT_TRUE(Bytes(other) == reference);
}

// A full disk during a copy in place: a target with a second name, with holes (4 MiB long, 16 KiB of
// data), shorter than the output (256 KiB of data), or with room of its own allocated ahead
// (fallocate, keeping its length: past its end, or inside it where it reads as a hole), on a small
// disk (tmpfs, and ext2, ext3 and ext4 images), filled until the render's own file fits but the copy
// does not. Where the room can be reserved (tmpfs, ext4) the job fails before the copy begins; on a
// file system that reserves none (ext2, ext3, or any with the reservation left out) the copy fails
// halfway. Either way the job fails with status 1 and the system's reason alone and the target is
// byte for byte as it was, with the modification time it had; where the file system can make holes
// (fallocate, which the seam leaves out too) the target holds the blocks it did, no more and no
// fewer (its holes are holes again, room reserved past its end, which ext4 keeps until the file is
// cut, is given back, and the room it had allocated ahead is its own again) and the disk has the
// free room it had (a reservation that failed halfway gives back what it took), but for a block or
// two of the file system's own records. The disks need root: they are mounted in a child process,
// in a mount namespace of its own.
TEST_F(RenderCommand, AFullDiskLeavesATargetWithHolesAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting small disks needs root";
  const std::string in = MakeAudio("full_in.wav", 44100, 2, 6.0);  // about 2.1 MB of float samples
  std::string error;
  ASSERT_EQ(Render(Options(in, Path("full_reference.wav")), &error), 0) << error;
  const off_t size = static_cast<off_t>(Bytes(Path("full_reference.wav")).size());
  const std::string disk = Path("full_disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  // What the child found, one bit each; kNoDisk is none of their sums (no run both copies too early
  // and makes no copy).
  constexpr int kWrongStatus = 1, kWrongMessage = 2, kTargetChanged = 4, kCopyBegan = 8, kNoCopy = 16,
                kOtherBlocks = 32, kLessRoom = 64, kTimeChanged = 128, kNoDisk = 255;
  struct Disk {
    const char* type;
    bool reserves;  // whether its file system reserves room (fallocate)
  } disks[] = {{"tmpfs", true}, {"ext2", false}, {"ext3", false}, {"ext4", true}};
  struct Target {
    const char* what;
    size_t size;
    std::vector<std::pair<size_t, size_t>> data;  // where it holds data, [begin, end); holes elsewhere
    std::vector<std::pair<size_t, size_t>> room;  // room allocated ahead, [begin, end), its length kept
  } targets[] = {{"with holes", 4 << 20, {{0, 8192}, {3 << 20, (3 << 20) + 8192}}, {}},
                 {"shorter than the output", 256 << 10, {{0, 256 << 10}}, {}},
                 {"with room past its end", 256 << 10, {{0, 256 << 10}}, {{256 << 10, 512 << 10}}},
                 {"with room inside its holes",
                  4 << 20,
                  {{0, 8192}, {3 << 20, (3 << 20) + 8192}},
                  {{1 << 20, (1 << 20) + (256 << 10)}}}};
  // A file system's records (an ext4 file's extent tree, once split) may keep a block it took.
  constexpr off_t kRecords = 8192;
  int mounted = 0, run = 0;
  for (const Disk& d : disks)
    for (const bool seamReserves : {true, false})
      for (const Target& t : targets) {
        if (!d.reserves && !seamReserves) continue;    // the same as with the seam
        if (!d.reserves && !t.room.empty()) continue;  // no room can be allocated ahead there
        const bool reserves = d.reserves && seamReserves;
        const std::string type = d.type,
                          what = type + (reserves ? ", room reserved, " : ", no room reserved, ") + t.what;
        // A disk image of its own for each run (one just let go may still be attached to its loop
        // device), without blocks kept for root, who could fill those too.
        const bool isImage = type != "tmpfs";
        const std::string image = Path("full_disk_" + std::to_string(run++) + ".img");
        if (isImage && vorn::test::RunShell("truncate -s 16M " + image + " && mkfs." + type + " -q -F -m 0 " +
                                            image + " >/dev/null 2>&1") != 0) {
          std::fprintf(stderr, "skipped %s: no mkfs.%s\n", what.c_str(), d.type);
          continue;
        }
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
          vorn::test::EndWithParent(parent);
          if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              (isImage ? vorn::test::RunShell("mount -o loop " + image + " " + disk) != 0
                       : mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0))
            _exit(kNoDisk);
          const std::string out = disk + "/out.wav", other = disk + "/out_too.wav";
          std::string old(t.size, '\0');
          const int fd = open(out.c_str(), O_WRONLY | O_CREAT, 0644);
          bool made = fd >= 0 && ftruncate(fd, static_cast<off_t>(t.size)) == 0;
          for (const auto& [begin, end] : t.data) {
            for (size_t i = begin; i < end; ++i) old[i] = static_cast<char>('a' + i % 23);
            made = made && pwrite(fd, old.data() + begin, end - begin, static_cast<off_t>(begin)) ==
                               static_cast<ssize_t>(end - begin);
          }
          for (const auto& [begin, end] : t.room)
            made = made && fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(begin),
                                     static_cast<off_t>(end - begin)) == 0;
          // A modification time of its own, whole seconds back, that a change would not give it.
          const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
          made = made && futimens(fd, times) == 0;
          if (!made || close(fd) != 0 || link(out.c_str(), other.c_str()) != 0) _exit(kNoDisk);
          struct statvfs room;
          if (statvfs(disk.c_str(), &room) != 0) _exit(kNoDisk);
          const off_t filler = static_cast<off_t>(room.f_bavail * room.f_frsize) - size - (3 << 19);
          WriteBytes(disk + "/filler", std::string(static_cast<size_t>(filler), 'f'));
          // The free room and the target's blocks, as the disk holds them.
          auto measure = [&](struct stat* st) {
            const int folder = open(disk.c_str(), O_RDONLY | O_DIRECTORY);
            syncfs(folder);
            close(folder);
            stat(out.c_str(), st);
            return statvfs(disk.c_str(), &room) == 0 ? room.f_bfree * room.f_frsize : 0;
          };
          struct stat before, after;
          const unsigned long long freeBefore = measure(&before);
          static int pieces = 0;
          OutputFile::WhileCopyingInPlace([](off_t) { return ++pieces, 0; });
          OutputFile::ReserveNoRoom(!seamReserves);
          std::string e;
          const int status = Render(Options(in, out), &e);
          const unsigned long long freeAfter = measure(&after);
          const bool otherBlocks = std::abs(after.st_blocks * 512 - before.st_blocks * 512) > kRecords;
          const bool lessRoom = freeAfter + kRecords < freeBefore;
          if (seamReserves && (otherBlocks || lessRoom))
            std::fprintf(
                stderr,
                "%s: %llu bytes free before, %llu after; the target's blocks %lld before, %lld after\n",
                what.c_str(), freeBefore, freeAfter, static_cast<long long>(before.st_blocks),
                static_cast<long long>(after.st_blocks));
          if (e != "cannot write output \"" + out + "\": No space left on device")
            std::fprintf(stderr, "%s: %s\n", what.c_str(), e.c_str());
          _exit((status == 1 ? 0 : kWrongStatus) |
                (e == "cannot write output \"" + out + "\": No space left on device" ? 0 : kWrongMessage) |
                (Bytes(out) == old && Bytes(other) == old ? 0 : kTargetChanged) |
                (reserves && pieces > 0 ? kCopyBegan : 0) | (!reserves && pieces == 0 ? kNoCopy : 0) |
                (seamReserves && otherBlocks ? kOtherBlocks : 0) |
                (seamReserves && lessRoom ? kLessRoom : 0) |
                (after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                         after.st_mtim.tv_nsec == before.st_mtim.tv_nsec
                     ? 0
                     : kTimeChanged));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << what << ": status " << status;
        if (WEXITSTATUS(status) == kNoDisk) {
          std::fprintf(stderr, "skipped %s: it cannot be mounted here\n", what.c_str());
          continue;
        }
        ++mounted;
        const int found = WEXITSTATUS(status);
        EXPECT_FALSE(found & kWrongStatus) << what << ": not status 1";
        EXPECT_FALSE(found & kWrongMessage) << what << ": not \"No space left on device\" alone";
        EXPECT_FALSE(found & kTargetChanged) << what << ": the target changed";
        EXPECT_FALSE(found & kCopyBegan) << what << ": the copy began before the room was reserved";
        EXPECT_FALSE(found & kNoCopy) << what << ": the disk was too full for the render's own file";
        EXPECT_FALSE(found & kOtherBlocks) << what << ": the target holds more or fewer blocks than before";
        EXPECT_FALSE(found & kLessRoom) << what << ": the disk has less free room than before";
        EXPECT_FALSE(found & kTimeChanged) << what << ": the target's modification time changed";
        if (isImage) unlink(image.c_str());
      }
  if (mounted == 0) GTEST_SKIP() << "no small disk can be mounted here";
}

}  // namespace
