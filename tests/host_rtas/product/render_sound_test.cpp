// vorn-host renders, run as a user runs them, that must sound right from the first sample to the
// last: the same output at every host block length (also oversampled, where the converters start up
// inside the first block), and a NaN or infinite input sample taken as silence instead of poisoning
// the chain for the rest of the file, and a longer side chain kept aligned to the last sample.
// Signals made by sox, read and patched with libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/host_rtas/product/HostProgram.h"
#include "support/TempDir.h"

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

// Every channel of a file, one after another.
std::vector<std::vector<float>> ReadChannels(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return {};
  std::vector<float> inter(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(f, inter.data(), info.frames), info.frames) << path;
  sf_close(f);
  std::vector<std::vector<float>> channels(static_cast<size_t>(info.channels));
  for (size_t i = 0; i < inter.size(); ++i) channels[i % channels.size()].push_back(inter[i]);
  return channels;
}

// "peak in X dBFS" from a render's summary.
std::string InputPeak(const std::string& summary) {
  const size_t at = summary.find("peak in ");
  return at == std::string::npos ? "" : summary.substr(at, summary.find(',', at) - at);
}

class RenderSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = vorn::test::TempPattern("vorn_render_sound_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  static void TearDownTestSuite() { ASSERT_EQ(vorn::test::RunShell("rm -rf " + dir_), 0); }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static void Sox(const std::string& args) {
    ASSERT_EQ(vorn::test::RunShell("sox -q -R " + args + " 2>/dev/null"), 0) << args;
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
// for bit, and the summary counts the sample where it was, the main input's and the side chain's
// apart, also for a side chain that is not used ("SC Toggle" Off).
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
  const std::string cleanPeak = InputPeak(run.out);
  ASSERT_NE(cleanPeak.find(" dBFS"), std::string::npos) << run.out;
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
    EXPECT_NE(run.out.find("\ninput: 1 sample not finite (NaN or infinite), taken as silence\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("side-chain input:"), std::string::npos) << run.out;
    // The input's peak is the finite samples' (the clean file has 0.0 where this one has v).
    EXPECT_EQ(InputPeak(run.out), cleanPeak);
    EXPECT_EQ(FirstDifference(Render(args("main_clean.wav", "side_x.wav"), &run), cleanSide), -1) << "side chain";
    EXPECT_NE(run.out.find("\nside-chain input: 1 sample not finite (NaN or infinite), taken as silence\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\ninput:"), std::string::npos) << run.out;
    // A side chain that is not used: counted and named all the same.
    std::vector<std::string> unused = {Path("main_clean.wav"), Path("out.wav"), "--sidechain", Path("side_x.wav")};
    unused.insert(unused.end(), preset.begin(), preset.end());
    EXPECT_EQ(FirstDifference(Render(unused, &run), cleanMain), -1) << "side chain not used";
    EXPECT_NE(run.out.find("\nside-chain input: 1 sample not finite (NaN or infinite), not used (\"SC Toggle\" is "
                           "Off)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\ninput:"), std::string::npos) << run.out;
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

// Each instance (one per channel) is fed its own side-chain channel, and the last one when the side
// chain has fewer: every output channel is, bit for bit, the mono render of that input channel
// with that side-chain channel. Side-chain channels differ (separate noises and sweeps), so feeding
// any other channel shows.
TEST_F(RenderSound, EachChannelHasItsOwnSideChain) {
  struct Case {
    int channels, sideChannels;
  } cases[] = {{2, 2}, {3, 2}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, side chain of " << c.sideChannels);
    const std::string in = Path("multi.wav"), side = Path("multi_side.wav");
    Sox("-n -r 44100 -b 24 -c " + std::to_string(c.channels) + " " + in + " synth 0.6 whitenoise vol 0.3");
    std::string sweeps;
    for (int k = 0; k < c.sideChannels; ++k)
      sweeps += " sine " + std::to_string(150 * (k + 1)) + "-" + std::to_string(4000 + 3000 * k);
    Sox("-n -r 44100 -b 24 -c " + std::to_string(c.sideChannels) + " " + side + " synth 0.6" + sweeps +
        " vol 0.9");
    const std::vector<std::string> settings = {"--set", "SC Toggle=On", "--preset", "Master - electronic"};
    auto args = [&](const std::string& input, const std::string& sc, const std::string& out) {
      std::vector<std::string> a = {input, out, "--sidechain", sc};
      a.insert(a.end(), settings.begin(), settings.end());
      return a;
    };
    const HostRun all = RunHost([&] {
      std::vector<std::string> a = args(in, side, Path("multi_out.wav"));
      a.insert(a.begin(), "render");
      return a;
    }());
    ASSERT_EQ(all.code, 0) << all.err;
    const std::vector<std::vector<float>> out = ReadChannels(Path("multi_out.wav"));
    ASSERT_EQ(out.size(), static_cast<size_t>(c.channels));
    for (int ch = 0; ch < c.channels; ++ch) {
      const int sc = std::min(ch, c.sideChannels - 1);
      Sox(in + " " + Path("one.wav") + " remix " + std::to_string(ch + 1));
      Sox(side + " " + Path("one_side.wav") + " remix " + std::to_string(sc + 1));
      const std::vector<float> alone =
          Render(args(Path("one.wav"), Path("one_side.wav"), Path("one_out.wav")));
      EXPECT_EQ(FirstDifference(out[static_cast<size_t>(ch)], alone), -1)
          << "channel " << ch << ", side chain " << sc;
    }
  }
}

}  // namespace

namespace {

// Oversampled, the product is one time-invariant system from the first sample, as it is without
// oversampling: a render equals the render of the same file behind 4096 samples of silence, those cut
// off, from the first sample on. Signals whose start shows it: a DC step, an impulse on the first
// sample, noise that starts abruptly and stops.
TEST_F(RenderSound, AnOversampledRenderStartsAsIfSilenceHadPrecededTheFile) {
  const size_t pad = 4096;
  for (int rate : {44100, 48000}) {
    const size_t length = static_cast<size_t>(rate) / 4;
    std::vector<float> dc(length, 0.5f), impulse(length, 0.0f), burst(length, 0.0f);
    impulse[0] = 0.5f;
    unsigned seed = 12345;
    for (size_t i = 0; i < length / 3; ++i) {
      seed = seed * 1664525u + 1013904223u;
      burst[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    const struct {
      const char* name;
      const std::vector<float>& samples;
    } signals[] = {{"dc", dc}, {"impulse", impulse}, {"burst", burst}};
    for (const auto& s : signals) {
      const std::string plain = Path(std::string(s.name) + ".wav");
      const std::string behind = Path(std::string(s.name) + "_pad.wav");
      WriteFloatWav(plain, s.samples, rate);
      std::vector<float> padded(pad, 0.0f);
      padded.insert(padded.end(), s.samples.begin(), s.samples.end());
      WriteFloatWav(behind, padded, rate);
      for (const char* mode : {"Off", "2x", "4x"}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, " << s.name << ", OS Mode " << mode);
        const std::string set = std::string("OS Mode=") + mode;
        const std::vector<float> out = Render({plain, Path("start.wav"), "--set", set});
        const std::vector<float> late = Render({behind, Path("start_pad.wav"), "--set", set});
        ASSERT_EQ(out.size(), length);
        ASSERT_EQ(late.size(), length + pad);
        double worst = 0.0;
        size_t at = 0;
        for (size_t i = 0; i < length; ++i) {
          const double d = std::fabs(static_cast<double>(out[i]) - late[pad + i]);
          if (d > worst) worst = d, at = i;
        }
        EXPECT_LT(worst, 1e-6) << "at sample " << at << ": " << out[at] << " instead of " << late[pad + at];
      }
    }
  }
}

}  // namespace
