// vorn-host renders, run as a user runs them, that must sound right from the first sample to the
// last: the same output at every host block length (also oversampled, where the converters start up
// inside the first block), and a NaN or infinite input sample taken as silence instead of poisoning
// the chain for the rest of the file, and a longer side chain kept aligned to the last sample.
// Signals made by sox, read and patched with libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/host_rtas/product/HostProgram.h"

namespace {

std::vector<float> ReadMono(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return {};
  EXPECT_EQ(info.channels, 1) << path;
  std::vector<float> v(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_readf_float(f, v.data(), info.frames), info.frames) << path;
  sf_close(f);
  return v;
}

// 32-bit float WAV: the samples as they are, NaN and infinities included.
void WriteFloatWav(const std::string& path, const std::vector<float>& v, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  ASSERT_EQ(sf_writef_float(f, v.data(), static_cast<sf_count_t>(v.size())), static_cast<sf_count_t>(v.size()));
  sf_close(f);
}

// Where two renders first differ (bit for bit, so NaN never equals), or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  return -1;
}

class RenderSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vorn_render_sound_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  static void TearDownTestSuite() { ASSERT_EQ(vorn::test::RunShell(("rm -rf " + dir_).c_str()), 0); }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static void Sox(const std::string& args) {
    ASSERT_EQ(vorn::test::RunShell(("sox -q -R " + args + " 2>/dev/null").c_str()), 0) << args;
  }
  // Renders and reads the output back; the run's report is kept for the caller.
  static std::vector<float> Render(std::vector<std::string> args, HostRun* run = nullptr) {
    args.insert(args.begin(), "render");
    const HostRun r = RunHost(args);
    EXPECT_EQ(r.code, 0) << r.err;
    if (run) *run = r;
    return r.code == 0 ? ReadMono(args[2]) : std::vector<float>();
  }

  static std::string dir_;
};
std::string RenderSound::dir_;

// A block of 65536 frames holds the whole start-up of every converter; one of 1 frame spreads it over
// hundreds of blocks. Every render must be the block-1 render bit for bit, from the first sample (the
// host drops the reported latency; no frame of the signal may be lost to silence). At 96 kHz and 4x
// even the default block of 1024 frames is longer than the latency.
TEST_F(RenderSound, EveryBlockLengthGivesTheSameOutputFromTheFirstSample) {
  struct Case {
    int rate;
    const char* osMode;
    const char* seconds;  // longer than the largest block plus the latency
  } cases[] = {{44100, "Off", "1.8"}, {44100, "2x", "1.8"}, {44100, "4x", "1.8"}, {96000, "4x", "0.9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, OS Mode " << c.osMode);
    const std::string in = Path("noise_" + std::to_string(c.rate) + ".wav");
    Sox("-n -r " + std::to_string(c.rate) + " -b 24 " + in + " synth " + c.seconds + " whitenoise vol 0.3");
    const std::string mode = std::string("OS Mode=") + c.osMode;
    const std::vector<float> reference = Render({in, Path("block1.wav"), "--set", mode, "--block", "1"});
    ASSERT_FALSE(reference.empty());
    for (const char* block : {"64", "1024", "4096", "65536"}) {
      const std::vector<float> out = Render({in, Path("out.wav"), "--set", mode, "--block", block});
      EXPECT_EQ(FirstDifference(out, reference), -1) << "block " << block;
    }
  }
  // The factor taken from a saved state starts up the same way.
  const std::string in = Path("noise_44100.wav");
  const std::vector<float> set = Render({in, Path("set.wav"), "--set", "OS Mode=2x", "--block", "1", "--save-state",
                                         Path("os2.state")});
  const std::vector<float> fromState = Render({in, Path("state.wav"), "--state", Path("os2.state"), "--block", "65536"});
  EXPECT_EQ(FirstDifference(fromState, set), -1);
}

// One NaN or infinite sample at 1 s of a 6 s signal, in the main input (which is also the detection
// signal) or in the side chain (the detection signal with "SC Toggle" on), with a preset whose bands
// filter the detection path: the render is the one of the same signal with 0.0 at that sample, bit
// for bit, and the summary counts the sample.
TEST_F(RenderSound, ANonFiniteInputSampleIsRenderedAsSilence) {
  const int rate = 44100;
  const size_t at = static_cast<size_t>(rate);
  Sox("-n -r 44100 -b 24 " + Path("main.wav") + " synth 6 whitenoise vol 0.3");
  Sox("-n -r 44100 -b 24 " + Path("side.wav") + " synth 6 pinknoise vol 0.5");
  std::vector<float> main = ReadMono(Path("main.wav")), side = ReadMono(Path("side.wav"));
  ASSERT_GT(main.size(), at);
  ASSERT_GT(side.size(), at);
  main[at] = side[at] = 0.0f;
  WriteFloatWav(Path("main_clean.wav"), main, rate);
  WriteFloatWav(Path("side_clean.wav"), side, rate);
  const std::vector<std::string> preset = {"--preset", "Master - electronic"};
  auto args = [&](const std::string& mainFile, const std::string& sideFile) {
    std::vector<std::string> a = {Path(mainFile), Path("out.wav")};
    a.insert(a.end(), preset.begin(), preset.end());
    if (!sideFile.empty()) a.insert(a.end(), {"--sidechain", Path(sideFile), "--set", "SC Toggle=On"});
    return a;
  };
  HostRun run;
  const std::vector<float> cleanMain = Render(args("main_clean.wav", ""), &run);
  EXPECT_EQ(run.out.find("not finite"), std::string::npos) << run.out;
  const std::vector<float> cleanSide = Render(args("main_clean.wav", "side_clean.wav"));
  ASSERT_FALSE(cleanMain.empty());
  ASSERT_FALSE(cleanSide.empty());

  const struct {
    const char* name;
    float value;
  } values[] = {{"nan", std::numeric_limits<float>::quiet_NaN()},
                {"inf", std::numeric_limits<float>::infinity()},
                {"-inf", -std::numeric_limits<float>::infinity()}};
  for (const auto& v : values) {
    SCOPED_TRACE(v.name);
    std::vector<float> patched = main;
    patched[at] = v.value;
    WriteFloatWav(Path("main_x.wav"), patched, rate);
    patched = side;
    patched[at] = v.value;
    WriteFloatWav(Path("side_x.wav"), patched, rate);

    EXPECT_EQ(FirstDifference(Render(args("main_x.wav", ""), &run), cleanMain), -1) << "main input";
    EXPECT_NE(run.out.find("input: 1 sample not finite"), std::string::npos) << run.out;
    EXPECT_EQ(FirstDifference(Render(args("main_clean.wav", "side_x.wav"), &run), cleanSide), -1) << "side chain";
    EXPECT_NE(run.out.find("input: 1 sample not finite"), std::string::npos) << run.out;
  }
}

// A side chain longer than the input drives detection to the last output sample as it does at any
// block length: when the input's last block is short, the frames that carry the latency out go on
// with the side chain from where that block left it, not from a block further on.
TEST_F(RenderSound, ALongerSideChainStaysAlignedThroughTheLastShortBlock) {
  // 1.3 s is 57330 frames: the last block of 1024 holds 1010 of them.
  Sox("-n -r 44100 -b 24 " + Path("short_main.wav") + " synth 1.3 whitenoise vol 0.3");
  Sox("-n -r 44100 -b 24 " + Path("long_side.wav") + " synth 3 sine 200-9000 vol 0.8");
  auto args = [&](const char* out, const char* block) {
    return std::vector<std::string>{Path("short_main.wav"), Path(out), "--sidechain", Path("long_side.wav"), "--set",
                                    "SC Toggle=On", "--preset", "Master - electronic", "--block", block};
  };
  const std::vector<float> reference = Render(args("sc_block1.wav", "1"));
  ASSERT_EQ(reference.size(), 57330u);
  for (const char* block : {"1024", "4096"})
    EXPECT_EQ(FirstDifference(Render(args("sc_out.wav", block)), reference), -1) << "block " << block;
}

}  // namespace
