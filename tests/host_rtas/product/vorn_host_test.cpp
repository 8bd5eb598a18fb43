// vorn-host on the product library, run as a user runs it: the render never harms a file, reads what
// libsndfile reads and writes headers sox reads without a complaint, bypasses to the input, streams
// with a progress line on a terminal, takes the command line's settings in order, and draws the
// editor without a display.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/PlugInBundle.h"
#include "tests/host_rtas/product/HostProgram.h"

namespace {

struct Audio {
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
  bool operator==(const Audio& o) const {
    return rate == o.rate && channels == o.channels && samples == o.samples;
  }
};

// A PNG's pixels, 0xRRGGBB row by row; empty when the file is not a readable PNG.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Picture ReadPicture(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) p.rgb.push_back(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
  return p;
}

// Editor pixels {left, top, right, bottom}, right and bottom outside.
struct Area {
  int l, t, r, b;
  bool Contains(int x, int y) const { return x >= l && x < r && y >= t && y < b; }
};

// Pixels in which two pictures of one size differ, counted inside any of the areas and outside all.
struct Differences {
  int inside = 0, outside = 0;
};
Differences Compare(const Picture& a, const Picture& b, const std::vector<Area>& areas) {
  Differences d;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height) return d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      bool in = false;
      for (const Area& area : areas) in = in || area.Contains(x, y);
      ++(in ? d.inside : d.outside);
    }
  }
  return d;
}

Audio ReadAudio(const std::string& path) {
  Audio a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return a;
  a.rate = info.samplerate;
  a.channels = info.channels;
  a.samples.resize(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(f, a.samples.data(), info.frames), info.frames);
  sf_close(f);
  return a;
}

class VornHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vorn_host_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Noise with a tone: the plug-in has something to reduce; 24-bit, so float output is exact.
    ASSERT_EQ(Sox("-n -r 48000 -c 2 -b 24 " + Path("in.wav") + " synth 0.4 whitenoise sine 3000 gain -6"), 0);
  }
  static void TearDownTestSuite() { ASSERT_EQ(std::system(("rm -rf " + dir_).c_str()), 0); }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static int Sox(const std::string& args) { return std::system(("sox -q -R " + args + " 2>/dev/null").c_str()); }
  static HostRun Render(std::vector<std::string> args, const HostRunOptions& options = {}) {
    args.insert(args.begin(), "render");
    return RunHost(args, options);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  // Width and height from a PNG's header.
  static std::pair<int, int> PngSize(const std::string& path) {
    const std::string b = ReadWholeFile(path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](size_t i) {
      return (static_cast<unsigned char>(b[i]) << 24) | (static_cast<unsigned char>(b[i + 1]) << 16) |
             (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
    };
    return {be(16), be(20)};
  }

  static std::string dir_;
};
std::string VornHost::dir_;

// A bypassed render is the input, sample for sample, whatever the block length or the preset.
TEST_F(VornHost, BypassedRenderIsTheInputAligned) {
  const Audio in = ReadAudio(Path("in.wav"));
  struct Case {
    std::vector<std::string> extra;
  } cases[] = {{{}}, {{"--block", "64"}}, {{"--preset", "25"}}, {{"--set", "OS Mode=4x", "--block", "1000"}}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {Path("in.wav"), Path("bypassed.wav"), "--bypass"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const HostRun r = Render(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(", bypassed"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadAudio(Path("bypassed.wav")) == in) << (c.extra.empty() ? "" : c.extra[0] + " " + c.extra[1]);
  }
}

// An output that is an input, by any path, is refused before any work and the input stays whole.
TEST_F(VornHost, AnOutputThatIsAnInputIsRefused) {
  const std::string in = Path("in.wav"), bytes = ReadWholeFile(in);
  ASSERT_EQ(symlink(in.c_str(), Path("link.wav").c_str()), 0);
  ASSERT_EQ(link(in.c_str(), Path("hard.wav").c_str()), 0);
  const std::string folder = dir_.substr(dir_.rfind('/') + 1);
  const std::vector<std::vector<std::string>> cases = {
      {in, in},
      {in, dir_ + "/./in.wav"},
      {in, dir_ + "/../" + folder + "/in.wav"},
      {in, Path("link.wav")},
      {in, Path("hard.wav")},
      {Path("link.wav"), in},
      {in, Path("out.wav"), "--sidechain", Path("out2.wav"), "--save-state", Path("out2.wav")},
      {in, Path("out.wav"), "--save-state", in},
      {in, Path("out.wav"), "--png", Path("hard.wav")},
  };
  for (const auto& args : cases) {
    const HostRun r = Render(args);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_NE(r.err.find("is the"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(in), bytes) << args[1];
  }
  EXPECT_TRUE(IsLink(Path("link.wav")));
  unlink(Path("link.wav").c_str());
  unlink(Path("hard.wav").c_str());
}

// Outputs: a new file gets 0666 less the umask, a replaced one keeps its mode, a link writes the file
// it names, a FIFO and a terminal get the same bytes written directly. sox reads the WAV and AIFF
// headers without a warning, and libsndfile reads the same samples from each.
TEST_F(VornHost, OutputsKeepModesFollowLinksAndReachFifosAndTerminals) {
  const std::string in = Path("in.wav");
  HostRunOptions umask027;
  umask027.umask = 027;
  ASSERT_EQ(Render({in, Path("new.wav"), "--save-state", Path("new.state")}, umask027).code, 0);
  EXPECT_EQ(Mode(Path("new.wav")), 0640u);
  EXPECT_EQ(Mode(Path("new.state")), 0640u);
  const std::string reference = ReadWholeFile(Path("new.wav"));
  ASSERT_EQ(chmod(Path("new.wav").c_str(), 0604), 0);
  ASSERT_EQ(Render({in, Path("new.wav")}, umask027).code, 0);
  EXPECT_EQ(Mode(Path("new.wav")), 0604u);
  EXPECT_EQ(ReadWholeFile(Path("new.wav")), reference);

  ASSERT_EQ(symlink("target.wav", Path("to_target.wav").c_str()), 0);  // dangling until written
  ASSERT_EQ(Render({in, Path("to_target.wav")}).code, 0);
  EXPECT_TRUE(IsLink(Path("to_target.wav")));
  EXPECT_EQ(ReadWholeFile(Path("target.wav")), reference);

  // A FIFO and a terminal: a reader drains each while the render writes. The FIFO is open for
  // reading before the render starts, so no one waits on the other.
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
  const int fifo = open(Path("fifo.wav").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  std::string fromFifo;
  std::atomic<bool> fifoDone{false};
  std::thread fifoReader([&] {
    char buf[65536];
    for (;;) {
      pollfd p{fifo, POLLIN, 0};
      poll(&p, 1, 20);
      const ssize_t n = read(fifo, buf, sizeof buf);
      if (n > 0) {
        fromFifo.append(buf, static_cast<size_t>(n));
      } else if (fifoDone.load()) {
        break;  // no writer any more, and the program has ended
      }
    }
  });
  const HostRun toFifo = Render({in, Path("fifo.wav")});
  fifoDone = true;
  fifoReader.join();
  close(fifo);
  EXPECT_EQ(toFifo.code, 0) << toFifo.err;
  EXPECT_EQ(fromFifo, reference);
  struct stat st;
  EXPECT_TRUE(lstat(Path("fifo.wav").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  const std::string terminal = ttyname(slave);
  std::string fromTerminal;
  std::atomic<bool> done{false};
  std::thread terminalReader([&] {
    char buf[65536];
    while (!done.load() || fromTerminal.size() < reference.size()) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        if (done.load()) break;
        continue;
      }
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      fromTerminal.append(buf, static_cast<size_t>(n));
    }
  });
  const HostRun toTerminal = Render({in, terminal});
  done = true;
  terminalReader.join();
  close(slave);
  close(master);
  EXPECT_EQ(toTerminal.code, 0) << toTerminal.err;
  EXPECT_EQ(fromTerminal, reference);

  ASSERT_EQ(Render({in, Path("new.aif")}).code, 0);
  for (const char* name : {"new.wav", "new.aif"}) {
    const HostRun sox = {std::system(("sox " + Path(name) + " -n 2>" + Path("sox.txt")).c_str()), "", ""};
    EXPECT_EQ(sox.code, 0) << name;
    EXPECT_EQ(ReadWholeFile(Path("sox.txt")), "") << name;
  }
  EXPECT_TRUE(ReadAudio(Path("new.aif")) == ReadAudio(Path("new.wav")));
}

// Every format libsndfile reads is an input; a WAV whose header gives no length (as a stream writes
// it) or a file cut short is read to its end with a warning. The bypassed output is what libsndfile
// reads from the file.
TEST_F(VornHost, ReadsWhatLibsndfileReadsAndWarnsOnStreamedOrCutFiles) {
  struct Format {
    const char* name;
    const char* soxArgs;
  } formats[] = {{"u8.wav", "-b 8 -c 1"},   {"s16.wav", "-b 16 -c 1"},  {"ulaw.wav", "-e u-law -c 1"},
                 {"f32.wav", "-e floating-point -b 32 -c 1"}, {"s24.aiff", "-b 24 -c 1"},
                 {"s16.flac", "-b 16 -c 1"}, {"three.wav", "-b 24 -c 3"}};
  for (const Format& f : formats) {
    ASSERT_EQ(Sox(Path("in.wav") + " " + f.soxArgs + " " + Path(f.name)), 0) << f.name;
    const HostRun r = Render({Path(f.name), Path("read.wav"), "--bypass"});
    ASSERT_EQ(r.code, 0) << f.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << f.name;
    EXPECT_TRUE(ReadAudio(Path("read.wav")) == ReadAudio(Path(f.name))) << f.name;
  }

  // The data length patched as streams leave it, and the file cut in the middle of a frame.
  const std::string whole = ReadWholeFile(Path("s16.wav"));
  const size_t data = whole.find("data");
  ASSERT_NE(data, std::string::npos);
  const Audio expected = ReadAudio(Path("s16.wav"));
  struct Damage {
    const char* name;
    std::string bytes;
    size_t frames;
    const char* warning;
  } damaged[] = {
      {"ffff.wav", whole.substr(0, data + 4) + std::string(4, '\xff') + whole.substr(data + 8),
       expected.samples.size(), "read to its end"},
      {"zero.wav", whole.substr(0, data + 4) + std::string(4, '\0') + whole.substr(data + 8),
       expected.samples.size(), "holds no audio"},
      {"cut.wav", whole.substr(0, data + 8 + 2 * 1000 + 1), 1000, "read to its end"},
  };
  for (const Damage& d : damaged) {
    { std::ofstream(Path(d.name), std::ios::binary) << d.bytes; }
    const HostRun r = Render({Path(d.name), Path("read.wav"), "--bypass"});
    ASSERT_EQ(r.code, 0) << d.name << ": " << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << d.name;
    EXPECT_NE(r.err.find(d.warning), std::string::npos) << d.name << ": " << r.err;
    const Audio got = ReadAudio(Path("read.wav"));
    ASSERT_EQ(got.samples.size(), d.frames) << d.name;
    EXPECT_TRUE(std::equal(got.samples.begin(), got.samples.end(), expected.samples.begin())) << d.name;
  }
}

// A progress line (how far, how fast) on a terminal, nothing on a file.
TEST_F(VornHost, ProgressOnlyOnATerminal) {
  HostRunOptions terminal;
  terminal.stderrOnTerminal = true;
  const HostRun shown = Render({Path("in.wav"), Path("p.wav")}, terminal);
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.err.find("\r100%"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("x real time"), std::string::npos) << shown.err;
  // An output that cannot be written is found before any audio is processed: no progress at all.
  const HostRun early = Render({Path("in.wav"), Path("p2.wav"), "--save-state", Path("none/s.state")}, terminal);
  EXPECT_EQ(early.code, 1);
  EXPECT_NE(early.err.find("cannot write state file"), std::string::npos) << early.err;
  EXPECT_EQ(early.err.find('%'), std::string::npos) << early.err;
  EXPECT_EQ(ReadWholeFile(Path("p2.wav")), "");
  const HostRun quiet = Render({Path("in.wav"), Path("p.wav")});
  ASSERT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(quiet.out.find("latency: "), std::string::npos);
}

// A list takes its value text in any case or its number; info shows both, lists the host's bypass
// apart, prints defaults on each parameter's own grid and the presets as the preset menu numbers them.
TEST_F(VornHost, SettingsByTextOrNumberAndInfoThatAgreesWithThem) {
  for (const char* value : {"4x", "4X", "2"}) {
    const HostRun r = Render({Path("in.wav"), Path(std::string("os_") + value + ".wav"), "--set",
                              std::string("os mode=") + value, "--save-state", Path("os.state")});
    ASSERT_EQ(r.code, 0) << value << ": " << r.err;
  }
  EXPECT_TRUE(ReadAudio(Path("os_4X.wav")) == ReadAudio(Path("os_4x.wav")));
  EXPECT_TRUE(ReadAudio(Path("os_2.wav")) == ReadAudio(Path("os_4x.wav")));
  const HostRun bypass = Render({Path("in.wav"), Path("x.wav"), "--set", "Master Bypass=on"});
  EXPECT_EQ(bypass.code, 1);
  EXPECT_NE(bypass.err.find("use --bypass"), std::string::npos) << bypass.err;

  const HostRun info = RunHost({"info"});
  ASSERT_EQ(info.code, 0) << info.err;
  for (const char* line :
       {"mono in, mono out", "OS Mode: Off (0) | 2x (1) | 4x (2), default Off\n",
        "dEQ Threshold: -60.0 .. 30.0, default 0.0\n", "dEQ Slope: -9.0 .. 9.0, default 3.0\n",
        "Q 1: 0.010 .. 30.000, default 0.700\n", "Freq 2: 50.000 .. 20000.000, default 80.000\n",
        "Slope 1: 6 dB (0) | 12 dB (1)", "host control 1 is the host's master bypass: use --bypass",
        "  Init  ", "    1  AI - Instr Normal\n", "   52  General - custom threshold\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line;
  EXPECT_EQ(info.out.find("Master Bypass:"), std::string::npos);
  EXPECT_EQ(info.out.find("   53  ", info.out.find("presets")), std::string::npos);
}

// --state, --preset and --set apply in the order given; a preset, as a pick in the editor's preset
// menu, changes only what presets hold.
TEST_F(VornHost, StatePresetAndSetApplyInOrder) {
  const std::string in = Path("in.wav");
  const HostRun saved =
      Render({in, Path("o1.wav"), "--set", "Output Gain=6", "--set", "SC Toggle=On", "--save-state", Path("user.state")});
  ASSERT_EQ(saved.code, 0) << saved.err;
  EXPECT_NE(saved.err.find("\"SC Toggle\" is On but no --sidechain"), std::string::npos) << saved.err;
  const HostRun thenPreset = Render({in, Path("o2.wav"), "--state", Path("user.state"), "--preset", "Master - flat",
                                     "--save-state", Path("flat.state")});
  ASSERT_EQ(thenPreset.code, 0) << thenPreset.err;
  EXPECT_NE(thenPreset.out.find("preset 33 \"Master - flat\""), std::string::npos) << thenPreset.out;
  const HostRun thenState = Render({in, Path("o3.wav"), "--preset", "Master - flat", "--state", Path("user.state"),
                                    "--save-state", Path("state_last.state")});
  ASSERT_EQ(thenState.code, 0) << thenState.err;
  const HostRun unknown = Render({in, Path("o4.wav"), "--preset", "53"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("unknown preset \"53\""), std::string::npos) << unknown.err;

  // Read the saved states back into an instance, as the host reads any state.
  PlugInBundle bundle;
  std::string error;
  ASSERT_TRUE(bundle.Open(VORN_PRODUCT_BUNDLE, &error)) << error;
  auto value = [&](const std::string& state, const char* name) {
    HostInstance h(bundle.Group()->EffectTypeAt(0), HostInstance::Setup());
    std::vector<unsigned char> chunk;
    EXPECT_TRUE(ReadStateFile(state, h.ChunkID(), &chunk, &error)) << error;
    EXPECT_EQ(h.LoadChunk(chunk), 0);
    const CPluginControl* c = h.Process()->ControlAt(h.FindControl(name));
    if (auto* list = dynamic_cast<const CPluginControl_List*>(c)) return static_cast<double>(list->HostValueToInt(c->GetValue()));
    auto* k = dynamic_cast<const CPluginControl_Continuous*>(c);
    return k ? k->HostValueToDouble(c->GetValue()) : -999.0;
  };
  EXPECT_NEAR(value(Path("flat.state"), "Output Gain"), 6.0, 1e-6);
  EXPECT_EQ(value(Path("flat.state"), "SC Toggle"), 1.0);
  EXPECT_NEAR(value(Path("flat.state"), "dEQ Threshold"), -5.0, 1e-6);  // the preset's
  EXPECT_NEAR(value(Path("state_last.state"), "dEQ Threshold"), 0.0, 1e-6);  // the state's, set last
  EXPECT_NEAR(value(Path("state_last.state"), "Output Gain"), 6.0, 1e-6);
}

// The editor is drawn in memory without a display, at any GUI scale, with the settings given; the
// render's picture shows what the render left in the editor; a file that is no state is refused.
TEST_F(VornHost, PicturesWithoutADisplay) {
  struct Scale {
    const char* text;
    int width, height;
  } scales[] = {{"50%", 436, 249}, {"150%", 1308, 747}, {"300%", 2616, 1494}};
  for (const Scale& s : scales) {
    const HostRun r = RunHost({"editor", "--set", std::string("GUI Scale=") + s.text, "--png", Path("scale.png")});
    ASSERT_EQ(r.code, 0) << s.text << ": " << r.err;
    EXPECT_EQ(PngSize(Path("scale.png")), std::make_pair(s.width, s.height)) << s.text;
  }
  ASSERT_EQ(RunHost({"editor", "--png", Path("default.png")}).code, 0);
  ASSERT_EQ(Render({Path("in.wav"), Path("r.wav"), "--set", "dEQ Threshold=-30", "--save-state", Path("t.state"),
                    "--png", Path("render.png")})
                .code,
            0);
  ASSERT_EQ(RunHost({"editor", "--state", Path("t.state"), "--png", Path("state.png")}).code, 0);
  ASSERT_EQ(RunHost({"editor", "--set", "dEQ Threshold=-30", "--png", Path("direct.png")}).code, 0);
  EXPECT_EQ(PngSize(Path("render.png")), std::make_pair(872, 498));
  const Picture byDefault = ReadPicture(Path("default.png")), fromState = ReadPicture(Path("state.png")),
                afterRender = ReadPicture(Path("render.png"));
  // The state draws what its settings draw when given directly; from the default it differs in
  // the threshold it holds, shown by the threshold knob, and nowhere else.
  EXPECT_TRUE(ReadWholeFile(Path("state.png")) == ReadWholeFile(Path("direct.png")));
  const Differences threshold = Compare(byDefault, fromState, {{4, 326, 84, 406}});
  EXPECT_GT(threshold.inside, 0);
  EXPECT_EQ(threshold.outside, 0);
  // The render's picture: the same settings, with the render's spectra in the analyser display and
  // its levels in the meters; nothing else differs.
  const Area display{93, 85, 780, 429}, meters{790, 0, 872, 498};
  EXPECT_GT(Compare(fromState, afterRender, {display}).inside, 0);
  EXPECT_GT(Compare(fromState, afterRender, {meters}).inside, 0);
  EXPECT_EQ(Compare(fromState, afterRender, {display, meters}).outside, 0);

  // Not a state at all, and a state's header around bytes the plug-in cannot read.
  const std::string header = ReadWholeFile(Path("t.state")).substr(0, 56);
  { std::ofstream(Path("garbage.state"), std::ios::binary) << std::string(200, 'x'); }
  { std::ofstream(Path("payload.state"), std::ios::binary) << header.substr(0, 56) + std::string(144, 'x'); }
  std::string payload = ReadWholeFile(Path("payload.state"));
  for (int i = 0; i < 4; ++i) payload[static_cast<size_t>(i)] = static_cast<char>(payload.size() >> (8 * i));
  { std::ofstream(Path("payload.state"), std::ios::binary) << payload; }
  for (const char* bad : {"garbage.state", "payload.state"}) {
    const HostRun refused = RunHost({"editor", "--state", Path(bad), "--png", Path("never.png")});
    EXPECT_EQ(refused.code, 1) << bad;
    EXPECT_NE(refused.err.find("corrupt state file"), std::string::npos) << bad << ": " << refused.err;
    EXPECT_EQ(ReadWholeFile(Path("never.png")), "") << bad;
  }
}

// An instance in its default state draws one picture, however it came there: untouched, or with
// settings that give it its defaults again. Without audio its meters rest: each peak hold is a
// row of the marker's gray at the meter's bottom (row 360) beside the "-inf" readouts, none at its
// top (row 150).
TEST_F(VornHost, TheSameDefaultStateDrawsOnePicture) {
  ASSERT_EQ(RunHost({"editor", "--png", Path("bare.png")}).code, 0);
  ASSERT_EQ(RunHost({"editor", "--set", "Toggle Tooltips=On", "--png", Path("tooltips.png")}).code, 0);
  ASSERT_EQ(RunHost({"editor", "--set", "dEQ Threshold=0", "--png", Path("threshold.png")}).code, 0);
  const std::string bare = ReadWholeFile(Path("bare.png"));
  EXPECT_TRUE(ReadWholeFile(Path("tooltips.png")) == bare);
  EXPECT_TRUE(ReadWholeFile(Path("threshold.png")) == bare);
  const Picture picture = ReadPicture(Path("bare.png"));
  ASSERT_EQ(picture.width, 872);
  constexpr uint32_t kMarkerGray = 0x7F7F7F;
  for (int meterX : {812, 847}) {
    EXPECT_EQ(picture.At(meterX, 360), kMarkerGray) << meterX;
    EXPECT_NE(picture.At(meterX, 150), kMarkerGray) << meterX;
  }
}

// A state a later version may write (a section this version does not know after the last one, or
// where the A/B store's belongs) loads what this version knows: here all of it, since the state's
// other sections hold what a fresh instance holds, so the state saved again is the one edited. A
// state cut short is refused as corrupt, for the editor and the render alike.
TEST_F(VornHost, LaterStatesLoadAndCutOnesAreRefused) {
  const HostRun saved = RunHost({"editor", "--set", "dEQ Threshold=-30", "--set", "Output Gain=4", "--png",
                                 Path("base.png"), "--save-state", Path("base.state")});
  ASSERT_EQ(saved.code, 0) << saved.err;
  const std::string base = ReadWholeFile(Path("base.state"));
  ASSERT_GT(base.size(), 80u);
  auto word = [](const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
  };
  auto write = [&](const std::string& name, std::string bytes) {
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(bytes.size() >> (8 * i));
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  };
  const std::string later("\xC8\xD2\xE1\xF0\x04\0\0\0next", 12);
  const size_t ab = 56 + 16 + word(base, 56 + 12);  // after the parameters section
  const std::string trailing = write("trailing.state", base + later);
  const std::string foreign = write("foreign.state", base.substr(0, ab) + later + base.substr(ab));
  const std::string cut = write("cut.state", base.substr(0, base.size() - 100));

  for (const std::string& state : {trailing, foreign}) {
    std::remove(Path("again.state").c_str());
    const HostRun r = RunHost(
        {"editor", "--state", state, "--png", Path("later.png"), "--save-state", Path("again.state")});
    EXPECT_EQ(r.code, 0) << state << ": " << r.err;
    EXPECT_EQ(ReadWholeFile(Path("again.state")), base) << state;
  }
  const HostRun rendered = Render({Path("in.wav"), Path("later.wav"), "--state", foreign});
  EXPECT_EQ(rendered.code, 0) << rendered.err;

  for (const char* command : {"editor", "render"}) {
    std::vector<std::string> args = {command, "--state", cut, "--png", Path("never.png")};
    if (args[0] == "render") args.insert(args.begin() + 1, {Path("in.wav"), Path("never.wav")});
    const HostRun refused = RunHost(args);
    EXPECT_EQ(refused.code, 1) << command;
    EXPECT_NE(refused.err.find("corrupt state file"), std::string::npos) << command << ": " << refused.err;
    EXPECT_EQ(ReadWholeFile(Path("never.png")), "") << command;
  }
}

}  // namespace
