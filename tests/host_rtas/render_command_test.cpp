// The render command end to end on files made by sox, through the fixture loaded as a bundle:
// alignment to the sample at several rates and channel counts, side chain, bypass, saved states,
// and each kind of bad input refused with its message and no output file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtas_host/RenderJob.h"

namespace {

class RenderCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vorn_render_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  static void TearDownTestSuite() { ASSERT_EQ(std::system(("rm -rf " + dir_).c_str()), 0); }
  void TearDown() override { unsetenv("VORN_FIXTURE_LATENCY"); }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // A noise-and-tone file made by sox.
  static std::string MakeAudio(const std::string& name, int rate, int channels, double seconds) {
    const std::string path = Path(name);
    const std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " -b 24 " + path + " synth " + std::to_string(seconds) +
                            " whitenoise sine 997 gain -9 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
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
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  int Render(RenderOptions o, std::string* error) {
    PlugInBundle bundle;
    std::string e;
    EXPECT_TRUE(bundle.Open(VORN_FIXTURE_BUNDLE, &e)) << e;
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int r = RunRender(bundle, o, sink, error);
    std::fclose(sink);
    return r;
  }

  static std::string dir_;
};
std::string RenderCommand::dir_;

TEST_F(RenderCommand, OutputLinesUpWithTheInputToTheSample) {
  struct Case {
    int rate, channels, latency, block;
  } cases[] = {{44100, 1, 0, 1024}, {48000, 2, 300, 64}, {96000, 1, 4097, 1000}, {48000, 2, 7, 1}};
  for (const Case& c : cases) {
    setenv("VORN_FIXTURE_LATENCY", std::to_string(c.latency).c_str(), 1);
    const std::string in = MakeAudio("in.wav", c.rate, c.channels, c.block == 1 ? 0.05 : 0.5);
    RenderOptions o;
    o.input = in;
    o.output = Path("out.wav");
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
  RenderOptions o;
  o.input = in;
  o.output = Path("sc_out.wav");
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
  o.settings.assignments = {"Gain=-20"};
  o.output = Path("bypass.wav");
  ASSERT_EQ(Render(o, &error), 0) << error;
  EXPECT_EQ(Read(o.output), a);

  // Settings saved by one render and given to another give the same output.
  o.bypass = false;
  o.settings.preset = "Quiet";
  o.settings.assignments = {"mode=C", "Count=10"};
  o.output = Path("set.wav");
  o.saveState = Path("state.chunk");
  ASSERT_EQ(Render(o, &error), 0) << error;
  RenderOptions again;
  again.input = in;
  again.output = Path("state.wav");
  again.settings.stateFile = Path("state.chunk");
  ASSERT_EQ(Render(again, &error), 0) << error;
  EXPECT_EQ(Read(again.output), Read(o.output));
  EXPECT_NE(Read(again.output), a);  // -12 dB
}

TEST_F(RenderCommand, BadInputsGiveAMessageAndNoOutput) {
  const std::string in = MakeAudio("in.wav", 44100, 1, 0.1);
  const std::string sc = MakeAudio("sc96.wav", 96000, 1, 0.1);
  const std::string text = Path("notes.txt");
  std::FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("not audio at all, just some words in a file\n", f);
  std::fclose(f);
  const std::string truncatedState = Path("bad.chunk");
  f = std::fopen(truncatedState.c_str(), "wb");
  std::fputs("QN35 but far too short", f);
  std::fclose(f);

  struct Case {
    const char* what;
    std::string input, sideChain, preset, set, state;
    const char* message;
  } cases[] = {
      {"missing input", Path("nope.wav"), "", "", "", "", "cannot be opened"},
      {"not audio", text, "", "", "", "", "is not a WAV or AIFF file"},
      {"unknown parameter", in, "", "", "Volume=3", "", "unknown parameter \"Volume\""},
      {"no value", in, "", "", "Gain", "", "needs \"Parameter Name=value\""},
      {"not a number", in, "", "", "Gain=loud", "", "is not a number"},
      {"out of range", in, "", "", "Gain=31", "", "out of range -48 .. 30"},
      {"out of whole range", in, "", "", "Count=11", "", "0 .. 10"},
      {"unknown list text", in, "", "", "Mode=D", "", "A | B | C"},
      {"unknown preset", in, "", "Medium", "", "", "unknown preset \"Medium\""},
      {"preset number", in, "", "3", "", "", "unknown preset \"3\""},
      {"corrupt state", in, "", "", "", truncatedState, "corrupt state file"},
      {"missing state", in, "", "", "", Path("none.chunk"), "cannot read state file"},
      {"side-chain rate", in, sc, "", "", "", "runs at 96000 Hz"},
      {"missing side chain", in, Path("nosc.wav"), "", "", "", "side-chain input"},
  };
  for (const Case& c : cases) {
    RenderOptions o;
    o.input = c.input;
    o.output = Path("never.wav");
    o.sideChain = c.sideChain;
    o.settings.preset = c.preset;
    if (!c.set.empty()) o.settings.assignments = {c.set};
    o.settings.stateFile = c.state;
    std::string error;
    EXPECT_EQ(Render(o, &error), 1) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(Exists(o.output)) << c.what;
  }
  // An output folder that does not exist: a message, nothing left behind.
  RenderOptions o;
  o.input = in;
  o.output = Path("no/such/folder/out.wav");
  std::string error;
  EXPECT_EQ(Render(o, &error), 1);
  EXPECT_NE(error.find("cannot write output"), std::string::npos) << error;
}

}  // namespace
