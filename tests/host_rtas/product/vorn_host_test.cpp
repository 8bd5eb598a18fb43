// vorn-host on the product library, run as a user runs it: the render never harms a file (refuses
// what may not be written, keeps owners and links, leaves nothing behind when interrupted, puts its
// outputs in place together), reads what libsndfile reads and writes the format its output's name
// asks for, with headers sox reads without a complaint, goes through pipes and the standard streams,
// bypasses to the input, streams with a progress line on a terminal, takes the command line's
// settings in order, tells the truth in its messages, and draws the editor without a display.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/PlugInBundle.h"
#include "support/TempDir.h"
#include "tests/host_rtas/product/HostProgram.h"
#include "tests/host_rtas/product/PrivateXServer.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestData.h"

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
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    p.rgb.push_back(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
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

// A user preset of this plug-in as the editor saves one ("Save as Default" writes the start-up
// preset so): `params` are its <Param> lines; `before` goes between its header and the preset.
constexpr const char* kGainParam = "            <Param name=\"Output Gain\" val=\"5.000000\" />\n";
std::string UserPresetXml(const std::string& params, const std::string& before = "") {
  return "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
         "    <PluginVendor>Quendrasyn</PluginVendor>\n    <PluginName>VORNMono</PluginName>\n"
         "    <PluginVersion>2.2.5</PluginVersion>\n" +
         before + "    <Preset name=\"Mine\">\n        <Parameter>\n" + params +
         "        </Parameter>\n    </Preset>\n</PresetXMLTree>\n";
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

// A WAV, W64 or AIFF file's bytes split into what comes before its first chunk and its chunks (each
// with its pad), and joined again with the outer chunk's size counting what it holds.
struct ChunkedFile {
  bool big = false, w64 = false;
  std::string head;
  std::vector<std::string> chunks;

  // The unsigned number of n bytes at `at`, those past the end read as 0.
  static uint64_t Number(const std::string& b, size_t at, int n, bool big) {
    uint64_t v = 0;
    for (int i = 0; i < n && at + static_cast<size_t>(i) < b.size(); ++i)
      v |= static_cast<uint64_t>(static_cast<unsigned char>(b[at + static_cast<size_t>(i)]))
           << (8 * (big ? n - 1 - i : i));
    return v;
  }
  static std::string Bytes(uint64_t v, int n, bool big) {
    std::string b(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i)
      b[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (big ? n - 1 - i : i)));
    return b;
  }
  static ChunkedFile Split(const std::string& bytes) {
    ChunkedFile f;
    f.big = bytes.compare(0, 4, "FORM") == 0;
    f.w64 = bytes.compare(0, 4, "riff") == 0;
    const size_t first = f.w64 ? 40 : 12;
    f.head = bytes.substr(0, first);
    for (size_t at = first; at + (f.w64 ? 24 : 8) <= bytes.size();) {
      const uint64_t size = f.w64 ? Number(bytes, at + 16, 8, false) : 8 + Number(bytes, at + 4, 4, f.big);
      const uint64_t padded = f.w64 ? (size + 7) / 8 * 8 : size + (size & 1);
      f.chunks.push_back(bytes.substr(at, padded));
      at += padded;
    }
    return f;
  }
  std::string Join() const {
    std::string b = head;
    for (const std::string& c : chunks) b += c;
    return b.substr(0, w64 ? 16 : 4) + Bytes(w64 ? b.size() : b.size() - 8, w64 ? 8 : 4, big) +
           b.substr(w64 ? 24 : 8);
  }
  bool IsAudio(size_t i) const { return chunks[i].compare(0, 4, big ? "SSND" : "data") == 0; }
  size_t Audio() const {
    for (size_t i = 0; i < chunks.size(); ++i)
      if (IsAudio(i)) return i;
    return chunks.size();
  }
  // An audio chunk of no samples.
  std::string EmptyAudio() const {
    const std::string& audio = chunks[Audio()];
    return w64 ? audio.substr(0, 16) + Bytes(24, 8, false)
               : audio.substr(0, 4) + Bytes(big ? 8 : 0, 4, big) + std::string(big ? 8 : 0, '\0');
  }
};

class VornHost : public ::testing::Test {
 protected:
  // In a folder the other users can enter: some cases run as one of them.
  static void SetUpTestSuite() {
    dir_ = vorn::test::MakeFolderOthersCanEnter("vorn_host", &othersCannotEnter_);
    ASSERT_FALSE(dir_.empty());
    // Noise with a tone: the plug-in has something to reduce; 24-bit, so float output is exact.
    ASSERT_EQ(Sox("-n -r 48000 -c 2 -b 24 " + Path("in.wav") + " synth 0.4 whitenoise sine 3000 gain -6"), 0);
  }
  static void TearDownTestSuite() { ASSERT_EQ(vorn::test::RunShell("rm -rf " + dir_), 0); }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  static int Sox(const std::string& args) {
    return vorn::test::RunShell("sox -q -R " + args + " 2>/dev/null");
  }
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

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Every name in a folder, hidden ones too.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The permission cases run as another user when the tests run as root (HostRunOptions::otherUser);
  // what that user is to own is given to them.
  static void GiveToRunner(const std::string& path) {
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherGroup), 0) << path;
    }
  }
  // How that user runs the host: a copy of it and of the plug-in beside it in the test's folder,
  // since the build tree may lie where only root may go.
  static HostRunOptions AsRunner() {
    HostRunOptions user;
    user.otherUser = true;
    if (geteuid() != 0) return user;
    const std::string bin = dir_ + "/bin", host = VORN_HOST_PROGRAM;
    user.program = bin + "/vorn-host";
    if (mkdir(bin.c_str(), 0755) == 0) {
      EXPECT_EQ(chmod(dir_.c_str(), 0711), 0);
      const std::string copy =
          "cp " + host + " " + host.substr(0, host.rfind('/')) + "/libVORNMono.so " + bin;
      EXPECT_EQ(vorn::test::RunShell(copy.c_str()), 0);
    }
    return user;
  }
  // A folder of that user's, with a copy of the input they can read.
  static std::string RunnersFolder(const std::string& name) {
    const std::string folder = Path(name), in = folder + "/in.wav";
    EXPECT_EQ(chmod(dir_.c_str(), 0711), 0);  // the other user passes through the test's folder
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(in, ReadWholeFile(Path("in.wav")));
    EXPECT_EQ(chmod(in.c_str(), 0644), 0);
    GiveToRunner(folder);
    GiveToRunner(in);
    return folder;
  }
  // The input as pipes carry a WAV stream: 16-bit, its RIFF and data lengths "unknown" (all ones),
  // split into the header and the samples; and the render of the same samples from a file.
  static void SizelessStream(std::string* header, std::string* samples, std::string* rendered = nullptr) {
    ASSERT_EQ(Sox(Path("in.wav") + " -b 16 " + Path("in16.wav")), 0);
    std::string bytes = ReadWholeFile(Path("in16.wav"));
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    bytes.replace(4, 4, std::string(4, '\xff'));
    bytes.replace(data + 4, 4, std::string(4, '\xff'));
    *header = bytes.substr(0, data + 8);
    *samples = bytes.substr(data + 8);
    if (rendered) {
      ASSERT_EQ(Render({Path("in16.wav"), Path("in16_rendered.wav")}).code, 0);
      *rendered = ReadWholeFile(Path("in16_rendered.wav"));
    }
  }

  // A render of the stream without sizes into FOLDER/out.wav, s.state and p.png, started with its
  // input fed but not ended, so that it surely runs: back once its progress shows (null if it
  // never does). The folder is made with "the old audio" and "the old state" in the first two, and
  // "the old picture" in the third if asked.
  struct Outputs {
    std::string out, state, picture;
  };
  static std::unique_ptr<HostProcess> RunningRender(const std::string& folder, bool oldPicture, Outputs* o) {
    std::string header, samples;
    SizelessStream(&header, &samples);
    *o = {folder + "/out.wav", folder + "/s.state", folder + "/p.png"};
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(o->out, "the old audio");
    WriteFile(o->state, "the old state");
    if (oldPicture) WriteFile(o->picture, "the old picture");
    HostRunOptions terminal;
    terminal.stderrOnTerminal = true;
    auto render =
        std::make_unique<HostProcess>(std::vector<std::string>{"render", "/dev/stdin", o->out, "--save-state",
                                                               o->state, "--png", o->picture},
                                      terminal);
    render->Feed(header + samples);
    if (render->WaitForError("real time")) return render;
    ADD_FAILURE() << "no progress: " << render->SoFar().err;
    return nullptr;
  }

  // Runs a command line in bash, in the test's folder, as a user types it with the shell's
  // redirections and pipes (a pipeline fails when any of its commands fails); "vorn-host" is the
  // program under test, or the one given; bash is started by `shell` (e.g. "unshare -m bash": in a
  // mount namespace of its own). The exit code, and what the line printed on standard error.
  static HostRun Shell(const std::string& line, const std::string& program = VORN_HOST_PROGRAM,
                       const std::string& shell = "bash") {
    const std::string script = Path("line.sh"), err = Path("line.err");
    WriteFile(script, "set -o pipefail\nunset DISPLAY\ncd '" + dir_ + "'\nvorn-host() { '" + program +
                          "' \"$@\"; }\n{ " + line + "\n} 2>'" + err + "'\n");
    const int status = vorn::test::RunShell(shell + " '" + script + "'");
    HostRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadWholeFile(err);
    return r;
  }

  // Renders inputs of 0 and 1 frames into every format (the test below).
  static void CheckInputsOfNoFramesOrOne(bool onStandardInput);

  // A file of `frames` frames of a signal; false where libsndfile does not write it (an encoder it
  // lists but was built without).
  static bool WriteSignal(const std::string& path, SF_INFO info, sf_count_t frames) {
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> signal(static_cast<size_t>(frames * info.channels));
    for (size_t i = 0; i < signal.size(); ++i)
      signal[i] = 0.4f * std::sin(0.07f * static_cast<float>(i)) +
                  0.1f * std::sin(0.9f * static_cast<float>(i * i % 977));
    const bool written = sf_writef_float(f, signal.data(), frames) == frames;
    sf_close(f);
    return written;
  }
  // Every format libsndfile writes here, each container with each encoding it takes, as a quarter
  // second in `folder`: stereo at 16 kHz where the format takes it, else mono, else the one rate it
  // takes.
  static std::vector<std::string> EveryFormatWritten(const std::string& folder) {
    std::vector<std::string> files;
    int majors = 0, subtypes = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof majors);
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof subtypes);
    for (int m = 0; m < majors; ++m) {
      SF_FORMAT_INFO major{};
      major.format = m;
      sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major);
      if ((major.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) continue;  // no header to read
      for (int s = 0; s < subtypes; ++s) {
        SF_FORMAT_INFO subtype{};
        subtype.format = s;
        sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype);
        for (const auto& [channels, rate] : {std::pair{2, 16000}, {1, 16000}, {1, 8000}, {1, 44100}}) {
          SF_INFO info{};
          info.channels = channels;
          info.samplerate = rate;
          info.format = major.format | subtype.format;
          if (!sf_format_check(&info)) continue;
          char name[64];
          std::snprintf(name, sizeof name, "/%08x.%s", info.format, major.extension);
          if (WriteSignal(folder + name, info, rate / 4)) files.push_back(folder + name);
          break;
        }
      }
    }
    return files;
  }
  // Whether a format's samples are coded in blocks, groups of codes or a stream of bits (or packets,
  // in a MIDI sample dump), whose decoders may make up frames past the audio data.
  static bool CodedSamples(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
      case SF_FORMAT_IMA_ADPCM:
      case SF_FORMAT_MS_ADPCM:
      case SF_FORMAT_GSM610:
      case SF_FORMAT_G721_32:
      case SF_FORMAT_G723_24:
      case SF_FORMAT_G723_40:
      case SF_FORMAT_NMS_ADPCM_16:
      case SF_FORMAT_NMS_ADPCM_24:
      case SF_FORMAT_NMS_ADPCM_32:
      case SF_FORMAT_DWVW_12:
      case SF_FORMAT_DWVW_16:
      case SF_FORMAT_DWVW_24:
      case SF_FORMAT_DWVW_N:
        return true;
      default:
        return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_SDS ||
               (format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK)) == (SF_FORMAT_PAF | SF_FORMAT_PCM_24);
    }
  }
  // A WAV, W64, AIFF or AU file's bytes with its audio data `shorter` bytes shorter (the sizes
  // saying so) and followed by a chunk of 28 bytes of metadata (in an AU file, the bytes after its
  // data); empty for another container, or where the audio data cannot be found.
  static std::string WithAChunkAfterTheAudio(const std::string& bytes, int major, uint64_t shorter) {
    auto get = [&](size_t at, int n, bool big) {
      uint64_t v = 0;
      for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]))
             << (8 * (big ? n - 1 - i : i));
      return v;
    };
    auto put = [](uint64_t v, int n, bool big) {
      std::string b(static_cast<size_t>(n), '\0');
      for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (big ? n - 1 - i : i)));
      return b;
    };
    const std::string metadata =
        std::string("INFOISFT") + put(16, 4, false) + std::string("made by a test.", 16);
    const bool w64 = major == SF_FORMAT_W64, big = major == SF_FORMAT_AIFF || major == SF_FORMAT_AU;
    if (major == SF_FORMAT_AU) {
      const uint64_t start = get(4, 4, true), size = get(8, 4, true) - shorter;
      return bytes.substr(0, 8) + put(size, 4, true) + bytes.substr(12, start + size - 12) + metadata;
    }
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_AIFF && !w64) return "";
    // The chunks: an id (a GUID in W64), then a size, which in W64 counts the id and itself.
    const char* audio = major == SF_FORMAT_AIFF ? "SSND" : "data";
    const size_t idBytes = w64 ? 16 : 4, sizeBytes = w64 ? 8 : 4, align = w64 ? 8 : 2;
    for (size_t at = w64 ? 40 : 12; at + idBytes + sizeBytes <= bytes.size();) {
      const uint64_t size = get(at + idBytes, static_cast<int>(sizeBytes), big);
      const uint64_t contents = w64 ? size - idBytes - sizeBytes : size;
      if (bytes.compare(at, 4, audio) == 0) {
        std::string b = bytes.substr(0, at + idBytes) +
                        put(size - shorter, static_cast<int>(sizeBytes), big) +
                        bytes.substr(at + idBytes + sizeBytes, contents - shorter);
        b += std::string((align - b.size() % align) % align, '\0');
        b += (w64 ? std::string("junkjunkjunkjunk") + put(24 + metadata.size(), 8, false)
                  : std::string(major == SF_FORMAT_AIFF ? "ANNO" : "LIST") + put(metadata.size(), 4, big)) +
             metadata;
        b += std::string((align - b.size() % align) % align, '\0');
        // The size of the file's outer chunk: all that follows it, in W64 the whole file.
        return b.substr(0, w64 ? 16 : 4) +
               put(w64 ? b.size() : b.size() - 8, static_cast<int>(sizeBytes), big) + b.substr(w64 ? 24 : 8);
      }
      at += idBytes + sizeBytes + contents;
      at += (align - at % align) % align;
    }
    return "";
  }
  // The format libsndfile reads a file as; 0 where it reads none.
  static int FormatOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f) sf_close(f);
    return f ? info.format : 0;
  }
  // The frames whose codes lie wholly within the audio data that a file of coded samples (`bytes`,
  // of `format` and `channels`) holds, to its audio chunk's end or the file's, whichever comes first:
  // by where the codes of each frame end in the layout its format defines. -1 where the test knows
  // no layout (DWVW, whose codes have no fixed length; MIDI sample dumps, read by packets).
  static sf_count_t FramesItsWholeCodesHold(const std::string& bytes, int format, int channels);

  static std::string dir_;
  static vorn::test::OthersCannotEnter othersCannotEnter_;  // why other users' cases cannot run, if so
};
std::string VornHost::dir_;
vorn::test::OthersCannotEnter VornHost::othersCannotEnter_;

sf_count_t VornHost::FramesItsWholeCodesHold(const std::string& bytes, int format, int channels) {
  auto number = [&](size_t at, int n, bool big) {
    return static_cast<sf_count_t>(ChunkedFile::Number(bytes, at, n, big));
  };
  const int major = format & SF_FORMAT_TYPEMASK;
  const bool riff = major == SF_FORMAT_WAV || major == SF_FORMAT_W64;
  const sf_count_t size = static_cast<sf_count_t>(bytes.size()), c = channels;
  // Where the audio data starts and ends, and a WAV's or W64's block length, from the header.
  sf_count_t start = -1, end = -1, blockAlign = 0;
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF) {
    const ChunkedFile file = ChunkedFile::Split(bytes);
    const size_t head = file.w64 ? 24 : 8;  // a chunk's name and size
    sf_count_t at = static_cast<sf_count_t>(file.head.size());
    for (size_t i = 0; i < file.chunks.size(); at += static_cast<sf_count_t>(file.chunks[i++].size())) {
      const std::string& chunk = file.chunks[i];
      if (chunk.compare(0, 4, "fmt ") == 0)
        blockAlign = static_cast<sf_count_t>(ChunkedFile::Number(chunk, head + 12, 2, false));
      if (file.IsAudio(i)) {
        const sf_count_t contents = at + static_cast<sf_count_t>(head);
        start = contents +
                (file.big ? 8 + static_cast<sf_count_t>(ChunkedFile::Number(chunk, head, 4, true)) : 0);
        end = at + static_cast<sf_count_t>(file.w64 ? ChunkedFile::Number(chunk, 16, 8, false)
                                                    : 8 + ChunkedFile::Number(chunk, 4, 4, file.big));
        break;
      }
    }
  } else if (major == SF_FORMAT_AU) {
    start = number(4, 4, true);
    end = number(8, 4, true) == 0xFFFFFFFF ? size : start + number(8, 4, true);
  } else if (major == SF_FORMAT_PAF) {
    start = 2048;
    end = size;
  }
  if (start < 0) return -1;
  const sf_count_t data = std::max<sf_count_t>(0, std::min(end, size) - start);
  // Where the codes of frame f end, counted from the start of the audio data; -1 for no layout.
  std::function<sf_count_t(sf_count_t)> codesEnd;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM:
      if (riff) {
        if (blockAlign <= 4 * c) return -1;
        // Blocks of a header of 4 bytes a channel (a frame's samples), then groups of 4 bytes of each
        // channel in turn, 8 samples of 4 bits in a group.
        const sf_count_t perBlock = (blockAlign - 4 * c) * 2 / c + 1;
        codesEnd = [=](sf_count_t f) {
          const sf_count_t i = f % perBlock, block = f / perBlock * blockAlign;
          if (i == 0) return block + 4 * c;
          return block + 4 * c + (i - 1) / 8 * 4 * c + 4 * (c - 1) + (i - 1) % 8 / 2 + 1;
        };
      } else {
        // Packets of 34 bytes, one a channel in turn: a header of 2 bytes, then 64 samples of 4 bits.
        codesEnd = [=](sf_count_t f) { return f / 64 * 34 * c + 34 * (c - 1) + 2 + f % 64 / 2 + 1; };
      }
      break;
    case SF_FORMAT_MS_ADPCM: {
      if (blockAlign <= 7 * c) return -1;
      // Blocks of a header of 7 bytes a channel (two frames' samples), then samples of 4 bits: a
      // block is decoded whole.
      const sf_count_t perBlock = (blockAlign - 7 * c) * 2 / c + 2;
      codesEnd = [=](sf_count_t f) { return (f / perBlock + 1) * blockAlign; };
      break;
    }
    case SF_FORMAT_GSM610:
      // 160 samples in 260 bits: in 33 bytes, or two in 65 in a WAV or W64.
      codesEnd = riff ? std::function<sf_count_t(sf_count_t)>(
                            [](sf_count_t f) { return f / 320 * 65 + (f % 320 < 160 ? 33 : 65); })
                      : [](sf_count_t f) { return (f / 160 + 1) * 33; };
      break;
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40: {
      // Groups of 8 codes in as many bytes as a code's bits.
      const sf_count_t bits = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_G721_32   ? 4
                              : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_G723_24 ? 3
                                                                                  : 5;
      codesEnd = [=](sf_count_t f) { return (f / 8 + 1) * bits; };
      break;
    }
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32: {
      // Blocks of 160 samples: their codes in words of 16 bits (8 of 2 bits in a word, 16 of 3 bits in
      // 3 words, 4 of 4 bits in a word), then a word of their own.
      if (blockAlign <= 0) return -1;
      const int sub = format & SF_FORMAT_SUBMASK;
      const sf_count_t groupBytes = sub == SF_FORMAT_NMS_ADPCM_24 ? 6 : 2;
      const sf_count_t groupFrames = sub == SF_FORMAT_NMS_ADPCM_16   ? 8
                                     : sub == SF_FORMAT_NMS_ADPCM_24 ? 16
                                                                     : 4;
      codesEnd = [=](sf_count_t f) {
        return f / 160 * blockAlign + (f % 160 / groupFrames + 1) * groupBytes;
      };
      break;
    }
    case SF_FORMAT_PCM_24:
      // In PAF, blocks of 10 frames in 32 bytes a channel.
      if (major != SF_FORMAT_PAF) return -1;
      codesEnd = [=](sf_count_t f) { return (f / 10 + 1) * 32 * c; };
      break;
    default:
      return -1;
  }
  sf_count_t frames = 0;
  while (codesEnd(frames) <= data) ++frames;
  return frames;
}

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
    EXPECT_TRUE(ReadAudio(Path("bypassed.wav")) == in)
        << (c.extra.empty() ? "" : c.extra[0] + " " + c.extra[1]);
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
    const HostRun sox = {vorn::test::RunShell("sox " + Path(name) + " -n 2>" + Path("sox.txt")), 0, "", ""};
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
  } formats[] = {{"u8.wav", "-b 8 -c 1"},       {"s16.wav", "-b 16 -c 1"},
                 {"ulaw.wav", "-e u-law -c 1"}, {"f32.wav", "-e floating-point -b 32 -c 1"},
                 {"s24.aiff", "-b 24 -c 1"},    {"s16.flac", "-b 16 -c 1"},
                 {"three.wav", "-b 24 -c 3"}};
  for (const Format& f : formats) {
    ASSERT_EQ(Sox(Path("in.wav") + " " + f.soxArgs + " " + Path(f.name)), 0) << f.name;
    const HostRun r = Render({Path(f.name), Path("read.wav"), "--bypass"});
    ASSERT_EQ(r.code, 0) << f.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << f.name;
    EXPECT_TRUE(ReadAudio(Path("read.wav")) == ReadAudio(Path(f.name))) << f.name;
  }

  // The data length patched as streams leave it (all ones: no length, read to where the file ends,
  // as on a pipe; 0: the samples that follow are read, with a warning), and the file cut in the
  // middle of a frame. A pipe gives the same words and audio.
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
       expected.samples.size(), nullptr},
      {"zero.wav", whole.substr(0, data + 4) + std::string(4, '\0') + whole.substr(data + 8),
       expected.samples.size(), "holds no audio"},
      {"cut.wav", whole.substr(0, data + 8 + 2 * 1000 + 1), 1000,
       "it ends before the 19200 frames its header gives"},
  };
  for (const Damage& d : damaged) {
    { std::ofstream(Path(d.name), std::ios::binary) << d.bytes; }
    const HostRun r = Render({Path(d.name), Path("read.wav"), "--bypass"});
    ASSERT_EQ(r.code, 0) << d.name << ": " << r.err;
    if (d.warning) {
      EXPECT_NE(r.err.find("warning"), std::string::npos) << d.name;
      EXPECT_NE(r.err.find(d.warning), std::string::npos) << d.name << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << d.name;
    }
    const HostRun piped = RunHost({"render", "-", Path("read_piped.wav"), "--bypass"}, {}, d.bytes);
    std::string err = r.err;
    for (size_t at; (at = err.find("\"" + Path(d.name) + "\"")) != std::string::npos;)
      err.replace(at, Path(d.name).size() + 2, "\"-\"");
    EXPECT_EQ(piped.err, err) << d.name;
    EXPECT_TRUE(ReadWholeFile(Path("read_piped.wav")) == ReadWholeFile(Path("read.wav"))) << d.name;
    const Audio got = ReadAudio(Path("read.wav"));
    ASSERT_EQ(got.samples.size(), d.frames) << d.name;
    EXPECT_TRUE(std::equal(got.samples.begin(), got.samples.end(), expected.samples.begin())) << d.name;
  }

  // A file libsndfile refuses after trying it as MPEG (a frame header, then nothing): what the
  // decoder notes on standard error comes once, before the refusal.
  WriteFile(Path("not_mpeg.bin"), std::string("\xff\xfb\x90\x64") + std::string(3000, '\0'));
  const HostRun refused = Render({Path("not_mpeg.bin"), Path("read.wav")});
  EXPECT_EQ(refused.code, 1);
  const std::string refusal = "vorn-host: input \"" + Path("not_mpeg.bin") + "\" is not an audio file";
  ASSERT_NE(refused.err.find(refusal), std::string::npos) << refused.err;
  const std::string notes = refused.err.substr(0, refused.err.find(refusal));
  EXPECT_NE(notes.find("MPEG"), std::string::npos) << refused.err;
  EXPECT_EQ(notes.find(notes.substr(0, notes.find('\n') + 1), 1), std::string::npos) << refused.err;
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
  const HostRun early =
      Render({Path("in.wav"), Path("p2.wav"), "--save-state", Path("none/s.state")}, terminal);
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
  EXPECT_EQ(bypass.code, 2);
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
  const HostRun saved = Render({in, Path("o1.wav"), "--set", "Output Gain=6", "--set", "SC Toggle=On",
                                "--save-state", Path("user.state")});
  ASSERT_EQ(saved.code, 0) << saved.err;
  EXPECT_NE(saved.err.find("\"SC Toggle\" is On but no --sidechain"), std::string::npos) << saved.err;
  const HostRun thenPreset = Render({in, Path("o2.wav"), "--state", Path("user.state"), "--preset",
                                     "Master - flat", "--save-state", Path("flat.state")});
  ASSERT_EQ(thenPreset.code, 0) << thenPreset.err;
  EXPECT_NE(thenPreset.out.find("preset 33 \"Master - flat\""), std::string::npos) << thenPreset.out;
  const HostRun thenState = Render({in, Path("o3.wav"), "--preset", "Master - flat", "--state",
                                    Path("user.state"), "--save-state", Path("state_last.state")});
  ASSERT_EQ(thenState.code, 0) << thenState.err;
  const HostRun unknown = Render({in, Path("o4.wav"), "--preset", "53"});
  EXPECT_EQ(unknown.code, 2);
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
    if (auto* list = dynamic_cast<const CPluginControl_List*>(c))
      return static_cast<double>(list->HostValueToInt(c->GetValue()));
    auto* k = dynamic_cast<const CPluginControl_Continuous*>(c);
    return k ? k->HostValueToDouble(c->GetValue()) : -999.0;
  };
  EXPECT_NEAR(value(Path("flat.state"), "Output Gain"), 6.0, 1e-6);
  EXPECT_EQ(value(Path("flat.state"), "SC Toggle"), 1.0);
  EXPECT_NEAR(value(Path("flat.state"), "dEQ Threshold"), -5.0, 1e-6);       // the preset's
  EXPECT_NEAR(value(Path("state_last.state"), "dEQ Threshold"), 0.0, 1e-6);  // the state's, set last
  EXPECT_NEAR(value(Path("state_last.state"), "Output Gain"), 6.0, 1e-6);
}

// A state is read once, whatever the input's channels, and every channel's instance loads the same
// bytes: given on a pipe, through <(...) or from a FIFO, it renders what the same file renders, for
// one, two or eight channels, also where two states are given so; a pipe read once per instance gave
// the second nothing ("corrupt state file"), and a FIFO waited for ever for a writer.
TEST_F(VornHost, AStateOnAPipeOrAFifoReachesEveryChannel) {
  ASSERT_EQ(Render({Path("in.wav"), Path("piped_state.wav"), "--set", "dEQ Threshold=-30", "--set",
                    "Output Gain=4", "--save-state", Path("a.state")})
                .code,
            0);
  ASSERT_EQ(Render({Path("in.wav"), Path("piped_state.wav"), "--set", "dEQ Threshold=-12", "--save-state",
                    Path("b.state")})
                .code,
            0);
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 24 " + Path("in1.wav") + " synth 0.2 whitenoise gain -6"), 0);
  ASSERT_EQ(Sox("-n -r 48000 -c 8 -b 24 " + Path("in8.wav") + " synth 0.2 whitenoise gain -6"), 0);
  // The FIFO's writer ends with the line, whether or not the host opened the FIFO.
  const std::string fifo = "rm -f f && mkfifo f && { timeout -s KILL 60 sh -c 'cat a.state >f' & } && ";
  const std::string host = "timeout -s KILL 60 '" VORN_HOST_PROGRAM "' render ";
  const struct {
    const char* named;   // the states as files
    std::string given;   // the states as the line gives them
    std::string before;  // what the line runs first
  } ways[] = {
      {"--state a.state", "--state /dev/stdin <a.state", ""},
      {"--state a.state", "--state /dev/stdin", "cat a.state | "},
      {"--state a.state", "--state <(cat a.state)", ""},
      {"--state a.state", "--state f", fifo},
      {"--state a.state --state b.state", "--state <(cat a.state) --state <(cat b.state)", ""},
      {"--state b.state --set 'Output Gain=2' --state a.state",
       "--state <(cat b.state) --set 'Output Gain=2' --state /dev/stdin", "cat a.state | "},
  };
  for (const char* in : {"in1.wav", "in.wav", "in8.wav"}) {
    std::map<std::string, std::string> byFile;  // the render with the states as files, once each
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(in) + ": " + way.given);
      if (byFile.count(way.named) == 0) {
        ASSERT_EQ(Shell(host + in + " state_file.wav " + way.named + " >/dev/null").code, 0);
        byFile[way.named] = ReadWholeFile(Path("state_file.wav"));
      }
      std::remove(Path("state_given.wav").c_str());
      const HostRun r = Shell(way.before + host + in + " state_given.wav " + way.given + " >/dev/null");
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(ReadWholeFile(Path("state_given.wav")) == byFile[way.named]);
    }
  }
}

// A user whose locale writes a decimal comma runs the host as anyone does: the settings it reads,
// the state it saves and what info prints keep the full stop, byte for byte what a user of the C
// locale gets. Only the editor's value fields follow the locale.
TEST_F(VornHost, ADecimalCommaLocaleChangesNoNumberTheHostReadsOrWrites) {
  if (!vorn::test::ScopedLocaleEnvironment::Installed("de_DE.UTF-8"))
    GTEST_SKIP() << vorn::test::ScopedDecimalCommaLocale::SkipReason();
  const struct {
    const char* name;
    std::vector<std::string> environment;
  } users[] = {{"c", {"LC_ALL=C"}},
               {"de", {"LANG=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"}}};
  std::string states[2], infos[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(users[i].name);
    HostRunOptions options;
    options.environment = users[i].environment;
    const std::string state = Path(std::string("locale_") + users[i].name + ".state");
    const HostRun saved = RunHost({"editor", "--set", "Gain 1=12.5", "--set", "Q 1=0.7", "--set",
                                   "Freq 1=2500.5", "--png", Path("locale.png"), "--save-state", state},
                                  options);
    ASSERT_EQ(saved.code, 0) << saved.err;
    states[i] = ReadWholeFile(state);
    const HostRun info = RunHost({"info"}, options);
    ASSERT_EQ(info.code, 0) << info.err;
    infos[i] = info.out;
  }
  ASSERT_FALSE(states[0].empty());
  EXPECT_TRUE(states[1] == states[0]) << "the state saved under de_DE.UTF-8 differs";
  EXPECT_NE(infos[0].find("Q 1: 0.010 .. 30.000"), std::string::npos) << infos[0];
  EXPECT_TRUE(infos[1] == infos[0]) << "info under de_DE.UTF-8 says "
                                    << infos[1].substr(infos[1].find("Q 1:"), 40);
}

// The editor is drawn in memory without a display, at any GUI scale, with the settings given; the
// render's picture shows what the render left in the editor; a file that is no state is refused.
TEST_F(VornHost, PicturesWithoutADisplay) {
  struct Scale {
    const char* text;
    int width, height;
  } scales[] = {{"50%", 436, 249}, {"150%", 1308, 747}, {"300%", 2616, 1494}};
  for (const Scale& s : scales) {
    const HostRun r =
        RunHost({"editor", "--set", std::string("GUI Scale=") + s.text, "--png", Path("scale.png")});
    ASSERT_EQ(r.code, 0) << s.text << ": " << r.err;
    EXPECT_EQ(PngSize(Path("scale.png")), std::make_pair(s.width, s.height)) << s.text;
  }
  ASSERT_EQ(RunHost({"editor", "--png", Path("default.png")}).code, 0);
  ASSERT_EQ(Render({Path("in.wav"), Path("r.wav"), "--set", "dEQ Threshold=-30", "--save-state",
                    Path("t.state"), "--png", Path("render.png")})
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
  // A user preset taken for a state: the message says what it is and where presets are loaded.
  WriteFile(Path("mine.vrx"), UserPresetXml(kGainParam));
  for (const char* command : {"editor", "render"}) {
    std::vector<std::string> args = {command, "--state", Path("mine.vrx"), "--png", Path("never.png")};
    if (args[0] == "render") args.insert(args.begin() + 1, {Path("in.wav"), Path("never.wav")});
    const HostRun refused = RunHost(args);
    EXPECT_EQ(refused.code, 1) << command;
    EXPECT_NE(refused.err.find("\"" + Path("mine.vrx") + "\" is a preset file (.vrx), not a saved state"),
              std::string::npos)
        << command << ": " << refused.err;
    EXPECT_NE(refused.err.find("the editor's preset menu"), std::string::npos)
        << command << ": " << refused.err;
    EXPECT_EQ(ReadWholeFile(Path("never.png")), "") << command;
  }
}

// The README's line that draws the editor into a PNG at a GUI scale, run as a user fills it in, with
// every option it shows (a factory preset's number for N, a state saved at the default scale for f),
// draws the editor at the scale it sets: the settings apply in the order given, and a state given
// after the scale would set it back.
TEST_F(VornHost, TheReadmesPictureLineDrawsAtTheScaleItSets) {
  std::ifstream readme(vorn::test::SourcePath("README.md"));
  std::string command;
  for (std::string line; std::getline(readme, line);)
    if (line.find("vorn-host editor --png out/editor.png") != std::string::npos) {
      const size_t end = line.rfind('`'), start = line.rfind('`', end - 1);  // the command's backticks
      command = line.substr(start + 1, end - start - 1);
    }
  ASSERT_NE(command, "") << "the README has no line that draws the editor into out/editor.png";
  const std::string kScale = "--set \"GUI Scale=";
  const size_t at = command.find(kScale);
  ASSERT_NE(at, std::string::npos) << command;
  const std::string scale =
      command.substr(at + kScale.size(), command.find('"', at + kScale.size()) - at - kScale.size());
  ASSERT_NE(scale, "100%") << "the line draws at the default scale";
  const std::pair<const char*, const char*> fillIn[] = {
      {"build-release/bin/vorn-host", "vorn-host"}, {" N]", " 3]"}, {" f]", " readme.state]"}, {"[", ""},
      {"]", ""}};
  for (const auto& [from, to] : fillIn)
    for (size_t k; (k = command.find(from)) != std::string::npos;) command.replace(k, std::strlen(from), to);
  ASSERT_EQ(
      RunHost({"editor", "--png", Path("readme_default.png"), "--save-state", Path("readme.state")}).code, 0);
  ASSERT_EQ(RunHost({"editor", "--set", "GUI Scale=" + scale, "--png", Path("readme_scaled.png")}).code, 0);
  const HostRun r = Shell(command);
  ASSERT_EQ(r.code, 0) << command << ": " << r.err;
  EXPECT_EQ(PngSize(Path("out/editor.png")), PngSize(Path("readme_scaled.png"))) << command;
  EXPECT_NE(PngSize(Path("readme_scaled.png")), PngSize(Path("readme_default.png")));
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

namespace {

// An existing target this user may not write (sox and cp refuse it), an empty name and a name that
// names no format this host writes are refused before any audio is processed: no progress, every
// file as it was, nothing new in the folder. Run as a user other than root, who ignores modes.
TEST_F(VornHost, TargetsThatMayNotBeWrittenAndNamesWithoutAFormatAreRefusedBeforeAnyWork) {
  VORN_NEEDS_OTHER_USERS(othersCannotEnter_);
  const std::string folder = RunnersFolder("refused"), in = folder + "/in.wav", out = folder + "/new.wav";
  for (const char* name : {"ro.wav", "ro.state", "ro.png"}) {
    const std::string path = folder + "/" + name;
    WriteFile(path, "precious\n");
    GiveToRunner(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int code = 1;  // 2: what was typed names no file or no format
  } cases[] = {
      {{in, folder + "/ro.wav"}, "cannot write output \"" + folder + "/ro.wav\": Permission denied"},
      {{in, out, "--save-state", folder + "/ro.state"},
       "cannot write state file \"" + folder + "/ro.state\": Permission denied"},
      {{in, out, "--png", folder + "/ro.png"},
       "cannot write picture \"" + folder + "/ro.png\": Permission denied"},
      {{in, ""}, "the output's name is empty", 2},
      {{in, folder + "/new.mp3"}, "names a format this host does not write (\".mp3\")", 2},
      {{in, folder + "/new"}, "has no extension to name its format", 2},
  };
  HostRunOptions user = AsRunner();
  user.stderrOnTerminal = true;
  const std::vector<std::string> before = Entries(folder);
  for (const Case& c : cases) {
    const HostRun r = Render(c.args, user);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('%'), std::string::npos) << "rendered before refusing: " << r.err;
    EXPECT_EQ(Entries(folder), before) << c.message;
    for (const char* name : {"ro.wav", "ro.state", "ro.png"}) {
      EXPECT_EQ(ReadWholeFile(folder + "/" + name), "precious\n") << c.message;
      EXPECT_EQ(Mode(folder + "/" + name), 0444u) << c.message;
    }
  }
}

// A replaced file keeps its owner, group and mode, and every name of it sees the new audio, as sox
// writes through: a file with two names, and another user's files (which need root to set up).
TEST_F(VornHost, ReplacedFilesKeepTheirOwnerModeAndOtherNames) {
  VORN_NEEDS_OTHER_USERS(othersCannotEnter_);
  const std::string folder = RunnersFolder("owners"), in = folder + "/in.wav";
  ASSERT_EQ(Render({Path("in.wav"), Path("owners_reference.wav")}).code, 0);
  const std::string reference = ReadWholeFile(Path("owners_reference.wav"));
  const HostRunOptions user = AsRunner();

  const std::string a = folder + "/a.wav", b = folder + "/b.wav";
  WriteFile(a, "the old audio");
  GiveToRunner(a);
  ASSERT_EQ(chmod(a.c_str(), 0640), 0);
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  const HostRun linked = Render({in, a}, user);
  ASSERT_EQ(linked.code, 0) << linked.err;
  EXPECT_TRUE(ReadWholeFile(b) == reference) << "the other name keeps the old audio";
  EXPECT_EQ(Inode(a), Inode(b));
  EXPECT_EQ(Mode(a), 0640u);

  if (geteuid() != 0) {
    std::fprintf(stderr, "skipped: another user's files need root to set up\n");
    return;
  }
  // Root renders over a user's file: it stays the user's.
  const std::string mine = folder + "/mine.wav";
  WriteFile(mine, "the old audio");
  GiveToRunner(mine);
  ASSERT_EQ(chmod(mine.c_str(), 0640), 0);
  const HostRun byRoot = Render({in, mine});
  ASSERT_EQ(byRoot.code, 0) << byRoot.err;
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUser);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(ReadWholeFile(mine) == reference);

  // A user renders over another's writable file in a sticky folder (as /tmp is), where no rename
  // over it is allowed: it is written in place and stays its owner's.
  const std::string sticky = Path("sticky"), shared = sticky + "/shared.wav";
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  WriteFile(shared, "the old audio");
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  const HostRun inSticky = Render({in, shared}, user);
  ASSERT_EQ(inSticky.code, 0) << inSticky.err;
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_TRUE(ReadWholeFile(shared) == reference);
  EXPECT_EQ(Entries(sticky), std::vector<std::string>{"shared.wav"});
}

// A render interrupted by a signal that ends a program (any another process may send: SIGINT,
// SIGTERM, SIGUSR1, SIGALRM, SIGXCPU, a real-time one ...), or killed, leaves every output as it was
// and nothing beside them, and its exit status says which signal ended it. The input comes through a pipe
// that the test keeps open, so the render is surely running when the signal comes.
TEST_F(VornHost, InterruptedRendersLeaveNothingBehind) {
  // Only a file without a name outlives nothing when the program is killed outright.
  const int unnamed = open(dir_.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (unnamed >= 0) close(unnamed);
  const rlimit noCore{0, 0};  // the default action of SIGQUIT, SIGXCPU and SIGXFSZ dumps core
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  std::vector<int> signals = vorn::test::EndingSignalRows();
  signals.push_back(SIGKILL);
  for (int sig : signals) {
    if (sig == SIGKILL && unnamed < 0) {
      std::fprintf(stderr, "skipped SIGKILL: the test folder's file system has no unnamed files\n");
      continue;
    }
    const std::string folder = Path("interrupted_" + std::to_string(sig));
    Outputs o;
    std::unique_ptr<HostProcess> render = RunningRender(folder, true, &o);
    ASSERT_TRUE(render) << strsignal(sig);
    const std::vector<std::string> before = Entries(folder);
    render->Signal(sig);
    const HostRun r = render->Finish();
    EXPECT_EQ(r.signal, sig) << strsignal(sig) << ": " << r.err;
    EXPECT_EQ(Entries(folder), before) << strsignal(sig);
    EXPECT_EQ(ReadWholeFile(o.out), "the old audio") << strsignal(sig);
    EXPECT_EQ(ReadWholeFile(o.state), "the old state") << strsignal(sig);
    EXPECT_EQ(ReadWholeFile(o.picture), "the old picture") << strsignal(sig);
  }
}

// What can stop an output from taking its place is found before the first one is replaced: a folder
// made at the picture's path while the render runs leaves the audio and the state as they were.
TEST_F(VornHost, OutputsArePutInPlaceTogether) {
  Outputs o;
  std::unique_ptr<HostProcess> render = RunningRender(Path("together"), false, &o);
  ASSERT_TRUE(render);
  ASSERT_EQ(mkdir(o.picture.c_str(), 0755), 0);
  const HostRun r = render->Finish();  // the input ends: the render finishes
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write picture \"" + o.picture + "\": it is a folder"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadWholeFile(o.out), "the old audio");
  EXPECT_EQ(ReadWholeFile(o.state), "the old state");
  EXPECT_EQ(Entries(Path("together")), (std::vector<std::string>{"out.wav", "p.png", "s.state"}));
}

// Audio goes to a pipe through each name of standard output (the summary then goes to standard
// error), and comes from a pipe through each name of standard input, as a WAV stream without sizes.
// Standard error on that pipe, or on /dev/null with the output, is no file of the job's: it takes
// the messages as it would elsewhere. A FIFO output does not keep a job whose input is missing
// waiting for a reader.
TEST_F(VornHost, PipesAndTheStandardStreams) {
  std::string header, samples, reference;
  SizelessStream(&header, &samples, &reference);
  for (const char* out : {"-", "/dev/stdout", "/dev/fd/1"}) {
    const HostRun r = Render({Path("in16.wav"), out});
    ASSERT_EQ(r.code, 0) << out << ": " << r.err;
    EXPECT_TRUE(r.out == reference) << out << ": " << r.out.size() << " bytes";
    EXPECT_NE(r.err.find("latency: "), std::string::npos) << out << ": " << r.err;
  }
  const HostRun mixed = Shell("vorn-host render in16.wav - 2>&1 | cat >mixed.out");
  EXPECT_EQ(mixed.code, 0) << mixed.err;
  const std::string mixedBytes = ReadWholeFile(Path("mixed.out"));
  EXPECT_TRUE(mixedBytes.compare(0, reference.size(), reference) == 0) << mixedBytes.size() << " bytes";
  EXPECT_EQ(mixedBytes.find("latency: ", reference.size()), reference.size());
  const HostRun quiet = Shell("vorn-host render in16.wav /dev/null 2>/dev/null");
  EXPECT_EQ(quiet.code, 0);
  for (const char* in : {"-", "/dev/stdin"}) {
    const HostRun r = RunHost({"render", in, Path("from_pipe.wav")}, {}, header + samples);
    ASSERT_EQ(r.code, 0) << in << ": " << r.err;
    EXPECT_EQ(r.err, "") << in;  // a stream without sizes is whole where it ends
    EXPECT_TRUE(ReadAudio(Path("from_pipe.wav")) == ReadAudio(Path("in16_rendered.wav"))) << in;
  }
  const HostRun both = RunHost({"render", "-", "-"}, {}, header + samples);
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_TRUE(both.out.substr(header.size() + 14) ==
              reference.substr(header.size() + 14));  // past the lengths

  ASSERT_EQ(mkfifo(Path("unread.wav").c_str(), 0600), 0);
  HostProcess waiting({"render", Path("missing.wav"), Path("unread.wav")});
  ASSERT_TRUE(waiting.WaitForEnd(60000)) << "waits for a reader of the FIFO";
  const HostRun r = waiting.Finish();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("input \"" + Path("missing.wav") + "\" cannot be opened"), std::string::npos) << r.err;
}

// A standard stream closed when the program starts (as `<&-`, `>&-` or `2>&-` leave it) lends its
// number to no file of the job: every output holds what it holds with the streams open, and nothing
// meant for the stream lands in a file (a warning, the summary, an output sent to "-"). Messages for
// a closed standard error are lost, and nothing else. An output that reaches a closed standard
// stream, by any of its names or through a link to one (/dev/stderr, /dev/fd/0, a link to
// /dev/stdout ...), fails before anything is written, and so does an input of any kind (IN, the side
// chain, a state, the plug-in) from a closed standard input by any of its names, naming the stream
// (it is no empty file); /dev/null stays an output like any other. A summary, info or the help
// for a closed standard output cannot be written, which fails the command once its work is done
// (status 1), as on a full disk.
TEST_F(VornHost, AStandardStreamClosedAtTheStartTakesNoFileOfTheJob) {
  // A FLAC cut in half on standard input: the render warns that it ends early.
  ASSERT_EQ(Render({Path("in.wav"), Path("closed_streams.flac")}).code, 0);
  const std::string flac = ReadWholeFile(Path("closed_streams.flac")), cut = flac.substr(0, flac.size() / 2);
  const std::string in = Path("in.wav"), wav = ReadWholeFile(in);
  const std::string kEarly = "vorn-host: warning: input \"-\": it ends before";
  const std::string kUnwritten = "cannot write standard output: " + std::string(std::strerror(EBADF));
  // The reasons an output to standard output, an input from standard input and an output onto
  // standard input fail with.
  const std::string kOut = ": standard output is closed", kIn = " cannot be opened: standard input is closed",
                    kOntoIn = ": standard input is closed";
  struct Case {
    std::vector<int> closed;
    const std::string& input;
    int code;
    bool made;  // the outputs are there, as with every stream open; else the folder stays empty
    std::vector<std::string> args;  // "@" at the start of one stands for the case's folder
    std::string message;            // on standard error, where that is open
    std::pair<std::string, std::string> link = {};  // a link made in the folder first: name, target
  } cases[] = {
      {{2}, cut, 0, true, {"render", "-", "@/new.wav", "--save-state", "@/s.state"}, ""},
      {{2}, cut, 0, true, {"render", "-", "@/new.flac"}, ""},
      {{2}, wav, 1, false, {"render", "@/missing.wav", "@/new.wav"}, ""},
      {{1}, flac, 1, false, {"render", "-", "-", "--png", "@/side.png"}, "output \"-\"" + kOut},
      {{1}, wav, 1, false, {"render", "-", "@/o.wav", "--save-state", "/dev/stdout"}, "/dev/stdout\"" + kOut},
      {{1}, wav, 1, false, {"render", "-", "@/o.wav", "--png", "/dev/fd/1"}, "picture \"/dev/fd/1\"" + kOut},
      {{1}, wav, 1, false, {"render", "-", "/proc/self/fd/1", "--save-state", "@/s.state"}, "fd/1\"" + kOut},
      {{1}, wav, 1, false, {"editor", "--png", "-"}, "picture \"-\"" + kOut},
      {{1}, wav, 1, false, {"editor", "--png", "@/p.png", "--save-state", "-"}, "state file \"-\"" + kOut},
      {{1}, cut, 1, true, {"render", "-", "@/new.wav", "--save-state", "@/s.state"}, kUnwritten},
      {{1}, wav, 1, false, {"render", "-", "/dev/null"}, kUnwritten},
      {{1}, wav, 1, false, {"info"}, kUnwritten},
      {{1}, wav, 1, false, {"--help"}, kUnwritten},
      {{0}, wav, 1, false, {"render", "-", "@/new.wav"}, "input \"-\"" + kIn},
      {{0}, wav, 1, false, {"render", "/dev/stdin", "@/new.wav"}, "input \"/dev/stdin\"" + kIn},
      {{0}, wav, 1, false, {"render", in, "@/o.wav", "--sidechain", "-"}, "side-chain input \"-\"" + kIn},
      {{0}, wav, 0, true, {"render", in, "@/new.wav", "--save-state", "@/s.state"}, ""},
      {{0, 1, 2}, wav, 1, true, {"render", in, "@/new.wav", "--save-state", "@/s.state"}, ""},
      {{1, 2}, cut, 1, false, {"render", "-", "-", "--save-state", "@/s.state"}, ""},
      // The stream's other names, and links to them, reach the stream itself.
      {{2}, wav, 1, false, {"render", in, "/dev/stderr", "--save-state", "@/s.state"}, ""},
      {{2}, wav, 1, false, {"render", in, "/dev/fd/2", "--save-state", "@/s.state"}, ""},
      {{2}, wav, 1, false, {"render", in, "/proc/self/fd/2", "--png", "@/p.png"}, ""},
      {{2}, wav, 1, false, {"render", in, "@/e.wav", "--png", "@/p.png"}, "", {"e.wav", "/dev/stderr"}},
      {{2}, wav, 1, false, {"render", in, "@/o.wav", "--png", "/dev/fd/2"}, ""},
      {{2}, wav, 1, false, {"render", in, "@/o.wav", "--save-state", "/dev/stderr"}, ""},
      {{2}, wav, 1, false, {"editor", "--png", "/dev/fd/2"}, ""},
      {{0}, wav, 1, false, {"render", in, "/dev/fd/0", "--png", "@/p.png"}, "output \"/dev/fd/0\"" + kOntoIn},
      {{0}, wav, 1, false, {"render", in, "@/o.wav", "--png", "/proc/self/fd/0"}, "fd/0\"" + kOntoIn},
      {{1}, wav, 1, false, {"render", in, "@/o", "--png", "@/p"}, "o\"" + kOut, {"o", "/dev/stdout"}},
      // So do an input of any kind by another name of a closed standard input, or a link to it.
      {{0}, wav, 1, false, {"render", "/proc/thread-self/fd/0", "@/o.wav"}, "self/fd/0\"" + kIn},
      {{0}, wav, 1, false, {"render", in, "@/o.wav", "--sidechain", "/dev/./stdin"}, "/dev/./stdin\"" + kIn},
      {{0}, wav, 1, false, {"render", "@/i.wav", "@/o.wav"}, "i.wav\"" + kIn, {"i.wav", "/dev/stdin"}},
      {{0}, wav, 1, false, {"render", in, "@/o.wav", "--state", "/dev/stdin"}, "/dev/stdin\"" + kOntoIn},
      {{0}, wav, 1, false, {"editor", "--png", "@/p", "--state", "/dev/fd/0"}, "/dev/fd/0\"" + kOntoIn},
      {{0}, wav, 1, false, {"render", in, "@/o.wav", "--plugin", "/proc/self/fd/0"}, "fd/0\"" + kOntoIn},
      {{0, 2}, wav, 0, true, {"render", in, "/dev/null", "--save-state", "@/s.state"}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string what;
    for (int fd : c.closed) what += std::to_string(fd) + (fd == 0 ? "<&- " : ">&- ");
    for (const std::string& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    // Run with every stream open into one folder, where the outputs are made (an output onto a
    // stream, open, would write into it), and with the chosen ones closed into another.
    const std::string reference = Path("closed_reference_" + std::to_string(n)),
                      folder = Path("closed_" + std::to_string(n++));
    ASSERT_EQ(mkdir(reference.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> linked;
    if (!c.link.first.empty()) {
      linked.push_back(c.link.first);
      for (const std::string& where : {reference, folder})
        ASSERT_EQ(symlink(c.link.second.c_str(), (where + "/" + c.link.first).c_str()), 0);
    }
    auto argsIn = [&](const std::string& where) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a[0] == '@') a = where + a.substr(1);
      return args;
    };
    const HostRun open = c.made ? RunHost(argsIn(reference), {}, c.input) : HostRun{};
    HostRunOptions options;
    options.closedStreams = c.closed;
    const HostRun r = RunHost(argsIn(folder), options, c.input);
    EXPECT_EQ(r.code, c.code) << r.err;
    const bool stderrClosed = std::find(c.closed.begin(), c.closed.end(), 2) != c.closed.end();
    if (stderrClosed) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    if (&c.input == &cut && c.made) {
      EXPECT_NE(open.err.find(kEarly), std::string::npos) << "no warning to lose: " << open.err;
    }
    if (!c.made) {
      EXPECT_EQ(Entries(folder), linked);
      continue;
    }
    EXPECT_EQ(open.code, 0) << open.err;
    ASSERT_EQ(Entries(folder), Entries(reference));
    for (const std::string& name : Entries(folder))
      EXPECT_TRUE(ReadWholeFile(folder + "/" + name) == ReadWholeFile(reference + "/" + name))
          << name << ": " << ReadWholeFile(folder + "/" + name).size() << " bytes, with the streams open "
          << ReadWholeFile(reference + "/" + name).size();
  }
}

// A pipe gives what the same bytes give as a file, read by name: every format the host writes, and
// others sox writes, piped back in render bit for bit the same, with the same warnings (none);
// damaged ones (a header cut short, a WAV whose header says it holds no audio) give the same status
// and warnings. Formats libsndfile does not read rightly from a stream are copied into a file first:
// an AIFF whose samples start after an offset, a WAV whose header is longer than a pipe holds (read
// directly, it would be waited for forever). Every written format cut short (by a byte, or in
// half) is read to where it ends and says so, in the same words either way; only a CAF cut in half
// is refused, as libsndfile opens none ("malformed").
TEST_F(VornHost, EveryFormatReadsTheSameOnAPipeAsByName) {
  std::vector<std::string> files;
  const char* written[] = {".wav", ".aif", ".caf", ".w64", ".rf64", ".au", ".flac", ".ogg"};
  for (const char* ext : written) {
    files.push_back(Path(std::string("piped") + ext));
    ASSERT_EQ(Render({Path("in.wav"), files.back()}).code, 0) << files.back();
  }
  for (const char* ext : {".caf", ".w64", ".au", ".aifc", ".wav"}) {
    files.push_back(Path(std::string("piped_sox") + ext));
    ASSERT_EQ(Sox(Path("in.wav") + " -b 16 " + files.back()), 0) << files.back();
  }
  const std::string wav = ReadWholeFile(Path("piped.wav")), aif = ReadWholeFile(Path("piped.aif"));
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  struct Damaged {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"cut_in_fmt.wav", wav.substr(0, 30)},
      {"cut_in_data_size.wav", wav.substr(0, data + 4)},
      {"cut_after_header.wav", wav.substr(0, data + 8)},
      {"cut_in_comm.aif", aif.substr(0, 40)},
      {"cut_in_ssnd.aif", aif.substr(0, aif.find("SSND") + 10)},
      {"says_no_audio.wav", wav.substr(0, data + 4) + std::string(4, '\0') + wav.substr(data + 8)},
      {"cut_in_audio.caf", ReadWholeFile(Path("piped.caf")).substr(0, 5000)},
      {"cut_in_header.rf64", ReadWholeFile(Path("piped.rf64")).substr(0, 60)},
      {"empty.wav", ""},
  };
  for (const Damaged& d : damaged) {
    WriteFile(Path(d.name), d.bytes);
    files.push_back(Path(d.name));
  }
  // The AIFF-C's samples 4 bytes after the start of its sound chunk, as its offset says.
  const size_t ssnd = aif.find("SSND");
  ASSERT_NE(ssnd, std::string::npos);
  std::string offset = aif.substr(0, ssnd + 16) + "skip" + aif.substr(ssnd + 16);
  auto addBE = [&](size_t at, uint32_t n) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(offset[at + i]);
    for (int i = 0; i < 4; ++i) offset[at + i] = static_cast<char>((v + n) >> (8 * (3 - i)));
  };
  addBE(4, 4);         // FORM
  addBE(ssnd + 4, 4);  // SSND
  addBE(ssnd + 8, 4);  // its offset
  files.push_back(Path("offset_4.aif"));
  WriteFile(files.back(), offset);
  // 100,000 bytes of JUNK chunk before the format and the audio.
  std::string junk = "JUNK";
  for (int i = 0; i < 4; ++i) junk += static_cast<char>(100000 >> (8 * i));
  junk += std::string(100000, '\0');
  std::string longHeader = wav.substr(0, 12) + junk + wav.substr(12);
  const uint32_t riff = static_cast<uint32_t>(longHeader.size() - 8);
  for (int i = 0; i < 4; ++i) longHeader[4 + i] = static_cast<char>(riff >> (8 * i));
  files.push_back(Path("long_header.wav"));
  WriteFile(files.back(), longHeader);
  // The AIFF-C's sound chunk before its COMM chunk: a stream would meet the audio before it knows
  // the format.
  const size_t comm = aif.find("COMM");
  ASSERT_LT(comm, ssnd);
  files.push_back(Path("sound_before_format.aif"));
  WriteFile(files.back(), aif.substr(0, comm) + aif.substr(ssnd) + aif.substr(comm, ssnd - comm));
  const size_t cutFrom = files.size();
  for (const char* ext : written) {
    const std::string whole = ReadWholeFile(Path(std::string("piped") + ext));
    for (const std::string& cut : {std::string("cut_by_a_byte"), std::string("cut_in_half")}) {
      files.push_back(Path(cut + ext));
      WriteFile(files.back(), whole.substr(0, cut == "cut_in_half" ? whole.size() / 2 : whole.size() - 1));
    }
  }
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string& file = files[k];
    const HostRun byName = Render({file, Path("by_name.wav"), "--bypass"});
    // Fed by another program, which a host that waits for more than a pipe holds would never end.
    const HostRun piped = Shell("cat '" + file + "' | timeout -s KILL 120 '" VORN_HOST_PROGRAM "' render - " +
                                Path("by_pipe.wav") + " --bypass >/dev/null");
    EXPECT_EQ(piped.code, byName.code) << file << ": " << byName.err << " / " << piped.err;
    std::string err = byName.err;
    for (size_t at; (at = err.find("\"" + file + "\"")) != std::string::npos;)
      err.replace(at, file.size() + 2, "\"-\"");
    EXPECT_EQ(piped.err, err) << file;
    if (byName.code == 0 && piped.code == 0) {
      EXPECT_TRUE(ReadWholeFile(Path("by_pipe.wav")) == ReadWholeFile(Path("by_name.wav"))) << file;
    }
    // A file cut short says how much its header promised (an Ogg file gives no length).
    if (k >= cutFrom && file.find("cut_in_half.caf") == std::string::npos) {
      EXPECT_EQ(byName.code, 0) << file << ": " << byName.err;
      const bool ogg = file.find(".ogg") != std::string::npos;
      EXPECT_NE(byName.err.find(ogg ? "its length cannot be found (cut short?)"
                                    : "it ends before the 19200 frames its header gives (cut short?)"),
                std::string::npos)
          << file << ": " << byName.err;
    }
  }
}

// Every format libsndfile writes here (each container with each encoding it takes) and the formats
// sox writes with writers of its own, each made once as a small file, whole and cut in half: read
// by name at several block lengths and on a pipe, each render ends within a bound (a reader that
// walks the file must not make the look for the length a header gives endless), and a pipe gives
// what the same bytes give by name: the status, the messages, the audio (a block-coded WAV or AIFF
// cut short included, which a stream would read to its header's length). Every block length gives
// the same status, messages and bytes. A whole file renders without a warning into what libsndfile
// reads from it, where libsndfile reads it from a descriptor at all; a file cut short renders the
// whole file's frames up to where it ends and no others: the renders go through the host's bypass,
// which gives the input aligned whatever the plug-in's latency, so its render is a prefix of the
// whole file's.
TEST_F(VornHost, EveryFormatRendersInBoundedTimeAndTheSameOnAPipeAsByName) {
  const std::string folder = Path("every_format");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::vector<std::string> files = EveryFormatWritten(folder);
  // sox's own writers: block-coded WAV, AIFF-C, and formats whose readers walk the file.
  for (const auto& [name, soxArgs] :
       std::vector<std::pair<const char*, const char*>>{{"sox_ima.wav", "-c 2 -e ima-adpcm"},
                                                        {"sox_ms.wav", "-c 2 -e ms-adpcm"},
                                                        {"sox_gsm.wav", "-c 1 -e gsm-full-rate"},
                                                        {"sox.aifc", "-c 2 -e floating-point"},
                                                        {"sox.au", "-c 2 -e u-law"},
                                                        {"sox.voc", "-c 1 -b 8"},
                                                        {"sox.8svx", "-c 2 -b 8"},
                                                        {"sox.avr", "-c 1 -b 8"},
                                                        {"sox.nist", "-c 2 -b 16"},
                                                        {"sox.sf", "-c 2 -e a-law"},
                                                        {"sox.sds", "-c 1 -b 16"}}) {
    files.push_back(folder + "/" + name);
    ASSERT_EQ(
        Sox("-n -r 16000 " + std::string(soxArgs) + " " + files.back() + " synth 0.25 sine 440 gain -6"), 0)
        << name;
  }
  // A MIDI sample dump whose last packet (of 40 frames) a read of 1024 frames ends inside: libsndfile
  // gives the rest of that packet to no later read.
  SF_INFO sds{};
  sds.channels = 1;
  sds.samplerate = 16000;
  sds.format = SF_FORMAT_SDS | SF_FORMAT_PCM_16;
  files.push_back(folder + "/1030_frames.sds");
  ASSERT_TRUE(WriteSignal(files.back(), sds, 1030));
  // Mono, where the loop above took stereo, of the encodings whose blocks hold the channels in turn.
  for (const int format : {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM,
                           SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM,
                           SF_FORMAT_PAF | SF_FORMAT_PCM_24}) {
    SF_INFO mono{};
    mono.channels = 1;
    mono.samplerate = 16000;
    mono.format = format;
    char name[32];
    std::snprintf(name, sizeof name, "/%08x_mono.bin", format);
    files.push_back(folder + name);
    ASSERT_TRUE(WriteSignal(files.back(), mono, 4000)) << name;
  }
  // The mono IMA ADPCM AIFF with its samples 8 bytes into its sound chunk, as its offset says; the
  // GSM 6.10 WAV with a chunk of an odd size (and its pad byte) before its audio.
  ChunkedFile offset = ChunkedFile::Split(ReadWholeFile(folder + "/00020012_mono.bin"));
  std::string& sound = offset.chunks[offset.Audio()];
  sound = sound.substr(0, 4) + ChunkedFile::Bytes(ChunkedFile::Number(sound, 4, 4, true) + 8, 4, true) +
          ChunkedFile::Bytes(8, 4, true) + sound.substr(12, 4) + "offset 8" + sound.substr(16);
  files.push_back(folder + "/ima_offset_8.aiff");
  WriteFile(files.back(), offset.Join());
  ChunkedFile odd = ChunkedFile::Split(ReadWholeFile(folder + "/00010020.wav"));
  odd.chunks.insert(odd.chunks.begin() + static_cast<std::ptrdiff_t>(odd.Audio()),
                    std::string("note") + ChunkedFile::Bytes(3, 4, false) + std::string("odd", 4));
  files.push_back(folder + "/gsm_odd_chunk_before.wav");
  WriteFile(files.back(), odd.Join());
  // Files made of the whole ones: each cut in half; a file of coded samples also cut inside its
  // last block or packet, and followed by a chunk after its audio, whole or with its audio data 29
  // bytes shorter. Each renders what its whole file holds: the same audio and messages where all of
  // its audio data is there, a prefix where less is (but for a chunk that follows, the same bytes
  // as a file cut there); a MIDI sample dump or an IMA ADPCM AIFF cut in half says how many frames
  // its header gives, and a MIDI sample dump cut anywhere.
  struct Made {
    size_t whole;
    bool same;
    std::string warning;
    sf_count_t wholeCodes;  // the frames its whole codes hold, -1 where the test knows no layout
  };
  std::vector<Made> made;
  const size_t whole = files.size();
  for (size_t k = 0; k < whole; ++k) {
    const std::string bytes = ReadWholeFile(files[k]);
    SF_INFO info{};
    SNDFILE* f = sf_open(files[k].c_str(), SFM_READ, &info);
    if (f) sf_close(f);
    const int major = info.format & SF_FORMAT_TYPEMASK, encoding = info.format & SF_FORMAT_SUBMASK;
    const std::string cutShort =
        "it ends before the " + std::to_string(info.frames) + " frames its header gives";
    const bool sdsFile = f && major == SF_FORMAT_SDS;
    auto make = [&](const std::string& suffix, const std::string& madeBytes, bool same, bool warns) {
      files.push_back(files[k] + suffix);
      WriteFile(files.back(), madeBytes);
      made.push_back(
          {k, same, warns ? cutShort : "", FramesItsWholeCodesHold(madeBytes, info.format, info.channels)});
    };
    make(".half", bytes.substr(0, bytes.size() / 2), false,
         sdsFile || (f && major == SF_FORMAT_AIFF && encoding == SF_FORMAT_IMA_ADPCM));
    if (!f || !CodedSamples(info.format)) continue;
    for (const size_t cut : {1, 13})
      make(".cut" + std::to_string(cut), bytes.substr(0, bytes.size() - cut), false, sdsFile);
    for (const uint32_t shorter : {0u, 29u}) {
      const std::string followed = WithAChunkAfterTheAudio(bytes, major, shorter);
      if (!followed.empty())
        make(shorter == 0 ? ".then_chunk" : ".short_then_chunk", followed, shorter == 0, false);
    }
  }
  // The cases that once hung or differed on a pipe are among them.
  for (const int format : {SF_FORMAT_SDS | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                           SF_FORMAT_WAV | SF_FORMAT_GSM610, SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM}) {
    char name[16];
    std::snprintf(name, sizeof name, "/%08x.", format);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) {
      return f.find(name) != std::string::npos;
    })) << name;
  }

  // Several renders at once, each within its bound. What is tested is the reading, so each goes
  // through the fixture plug-in bypassed, which loads in a fraction of the product's time. Six at
  // once on any number of cores: a render that hangs holds its place for the whole bound, and the
  // renders that hang (a format's every file, whole and cut, by name and on a pipe) must end the
  // test within its time-out on two cores too.
  struct Job {
    std::string file;
    bool piped;
    const char* block;
    std::unique_ptr<HostProcess> process;
    std::chrono::steady_clock::time_point start;
    HostRun run;
    bool ended = false;
    std::string Output() const {
      return file + (piped ? ".pipe.wav" : std::string(".name") + block + ".wav");
    }
  };
  // Each file's jobs: on a pipe, then by name at each block length, the default's first.
  const char* const kBlocks[] = {"1024", "1", "64", "4096"};
  constexpr size_t kJobsAFile = 1 + std::size(kBlocks);
  std::vector<Job> jobs;
  for (const std::string& file : files) {
    jobs.push_back({file, true, kBlocks[0], nullptr, {}, {}, false});
    for (const char* block : kBlocks) jobs.push_back({file, false, block, nullptr, {}, {}, false});
  }
  constexpr size_t kAtOnce = 6;
  // A render of a quarter second takes about a second of the machine's time.
  const auto kBound = std::chrono::seconds(60);
  for (size_t next = 0, running = 0; next < jobs.size() || running > 0;) {
    for (; running < kAtOnce && next < jobs.size(); ++next, ++running) {
      Job& j = jobs[next];
      j.process = std::make_unique<HostProcess>(
          std::vector<std::string>{"render", j.piped ? "-" : j.file, j.Output(), "--bypass", "--block",
                                   j.block, "--plugin", VORN_FIXTURE_BUNDLE});
      j.start = std::chrono::steady_clock::now();
      if (j.piped) j.process->Feed(ReadWholeFile(j.file));
      j.process->EndInputWhenFed();
    }
    for (Job& j : jobs) {
      if (!j.process) continue;
      j.ended = j.process->WaitForEnd(1);
      if (j.ended) j.run = j.process->Finish();
      if (j.ended || std::chrono::steady_clock::now() - j.start > kBound) {
        j.process.reset();  // one still running is killed
        --running;
      }
    }
  }

  // A sanitizer's report after the messages (libvorbis leaks on a malformed Ogg file) names
  // addresses of its own each run.
  auto messages = [](const std::string& text) { return text.substr(0, text.find("\n=====")); };
  for (size_t k = 0; k < jobs.size(); k += kJobsAFile) {
    const Job &piped = jobs[k], &byName = jobs[k + 1];
    const std::string& file = byName.file;
    SCOPED_TRACE(file);
    bool ended = true;
    for (size_t b = k; b < k + kJobsAFile; ++b) {
      EXPECT_TRUE(jobs[b].ended) << (jobs[b].piped ? "on a pipe" : "by name, --block ")
                                 << (jobs[b].piped ? "" : jobs[b].block) << ": not ended within the bound";
      ended = ended && jobs[b].ended;
    }
    if (!ended) continue;
    EXPECT_EQ(piped.run.code, byName.run.code) << byName.run.err << " / " << piped.run.err;
    std::string err = byName.run.err;
    for (size_t at; (at = err.find("\"" + file + "\"")) != std::string::npos;)
      err.replace(at, file.size() + 2, "\"-\"");
    EXPECT_EQ(messages(piped.run.err), messages(err));
    if (byName.run.code == 0 && piped.run.code == 0) {
      EXPECT_TRUE(ReadWholeFile(piped.Output()) == ReadWholeFile(byName.Output()));
    }
    for (size_t b = k + 2; b < k + kJobsAFile; ++b) {
      const Job& other = jobs[b];
      EXPECT_EQ(other.run.code, byName.run.code) << "--block " << other.block << ": " << other.run.err;
      EXPECT_EQ(messages(other.run.err), messages(byName.run.err)) << "--block " << other.block;
      if (other.run.code == 0 && byName.run.code == 0) {
        EXPECT_TRUE(ReadWholeFile(other.Output()) == ReadWholeFile(byName.Output()))
            << "--block " << other.block;
      }
    }
    if (k / kJobsAFile >= whole) {
      const Made& m = made[k / kJobsAFile - whole];
      if (!m.warning.empty()) {
        EXPECT_NE(byName.run.err.find(m.warning), std::string::npos)
            << "no warning that " << m.warning << ": \"" << byName.run.err << "\"";
      }
      if (m.same) {
        EXPECT_EQ(byName.run.err, jobs[m.whole * kJobsAFile + 1].run.err);
      }
      // The whole file's frames, up to where its audio data ends.
      const Job& wholeFile = jobs[m.whole * kJobsAFile + 1];
      if (byName.run.code != 0 || wholeFile.run.code != 0) continue;
      const Audio cut = ReadAudio(byName.Output()), all = ReadAudio(wholeFile.Output());
      if (m.same) {
        EXPECT_TRUE(cut == all) << "frames: " << cut.samples.size() / std::max(cut.channels, 1) << " of "
                                << all.samples.size() / std::max(all.channels, 1);
        continue;
      }
      EXPECT_LE(cut.samples.size(), all.samples.size());
      EXPECT_TRUE(cut.samples.size() <= all.samples.size() &&
                  std::equal(cut.samples.begin(), cut.samples.end(), all.samples.begin()))
          << "frames the whole file does not give: " << cut.samples.size() / std::max(cut.channels, 1);
      // As many as its whole codes hold.
      if (m.wholeCodes >= 0 && all.channels > 0) {
        const size_t allFrames = all.samples.size() / static_cast<size_t>(all.channels);
        EXPECT_EQ(cut.samples.size() / static_cast<size_t>(std::max(cut.channels, 1)),
                  std::min(allFrames, static_cast<size_t>(m.wholeCodes)))
            << "frames given, against those its whole codes hold";
      }
      continue;
    }
    // Whole: what libsndfile reads from it through a descriptor, as the host reads it.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SF_INFO info{};
    SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
      EXPECT_EQ(byName.run.code, 1) << byName.run.err;
      continue;
    }
    Audio expected;
    expected.rate = info.samplerate;
    expected.channels = info.channels;
    expected.samples.resize(static_cast<size_t>(info.frames * info.channels));
    expected.samples.resize(
        static_cast<size_t>(sf_readf_float(f, expected.samples.data(), info.frames) * info.channels));
    sf_close(f);
    if (info.format == (SF_FORMAT_WAV | SF_FORMAT_GSM610)) {
      // libsndfile counts the pad byte after a GSM 6.10 WAV's last block of 65 bytes as one more
      // block of 320 frames, decoded from what follows: not the file's frames.
      const std::string bytes = ReadWholeFile(file);
      const size_t data = bytes.find("data");
      ASSERT_NE(data, std::string::npos);
      const uint32_t size = static_cast<unsigned char>(bytes[data + 4]) |
                            static_cast<unsigned char>(bytes[data + 5]) << 8 |
                            static_cast<unsigned char>(bytes[data + 6]) << 16 |
                            static_cast<uint32_t>(static_cast<unsigned char>(bytes[data + 7])) << 24;
      expected.samples.resize(std::min<size_t>(expected.samples.size(), size / 65 * 320));
    }
    ASSERT_EQ(byName.run.code, 0) << byName.run.err;
    EXPECT_EQ(byName.run.err, "");
    EXPECT_TRUE(ReadAudio(byName.Output()) == expected);
  }
}

// A warning that a file was cut short names a length its header gives, and comes only where frames
// are missing: a W64 whose riff chunk gives more than the file holds but whose data chunk is whole
// (the riff size a few bytes or twice too large, a chunk after the audio cut short) renders all its
// frames without one; a W64 cut inside its audio says how many frames its data chunk gives. An
// AIFF or AIFF-C whose sound chunk gives twice the audio it holds, with every frame its COMM chunk
// gives, is whole, by name and on a pipe; a Matlab 4 file cut short says so; an AU stream, whose
// header gives no length, says nothing on a pipe.
TEST_F(VornHost, AWarningNamesALengthTheHeaderGivesAndOnlyWhereFramesAreMissing) {
  ASSERT_EQ(Sox(Path("in.wav") + " -b 16 " + Path("whole.w64")), 0);
  ASSERT_EQ(Sox(Path("in.wav") + " -b 16 " + Path("whole.aiff")), 0);
  ASSERT_EQ(Sox(Path("in.wav") + " -b 16 " + Path("whole.aifc")), 0);
  ASSERT_EQ(Sox(Path("in.wav") + " -b 16 -t mat4 " + Path("whole.mat")), 0);
  // Made from nothing, its length is unknown to sox until it ends.
  ASSERT_EQ(vorn::test::RunShell(
                "sox -q -R -n -r 48000 -c 2 -b 16 -t au - synth 0.4 sine 440 2>/dev/null | cat > " +
                Path("stream.au")),
            0);
  const std::string w64 = ReadWholeFile(Path("whole.w64"));
  auto le64 = [](std::string bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // The sound chunk's size doubled.
  auto doubledSound = [](std::string bytes) {
    const size_t at = bytes.find("SSND") + 4;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
      size = size << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<size_t>(i)] = static_cast<char>((2 * size) >> (8 * (3 - i)));
    return bytes;
  };
  const std::string mat = ReadWholeFile(Path("whole.mat"));
  const uint64_t riff = w64.size();  // the riff chunk's size counts the whole file
  // A chunk of 1,000 bytes after the audio, its GUID one libsndfile does not know.
  const std::string after =
      std::string("junkjunkjunkjunk") + le64(std::string(8, '\0'), 0, 1024) + std::string(1000, '\0');
  const struct {
    const char* what;
    const char* whole;  // the file whose frames are read
    std::string bytes;
    size_t frames;  // read
    bool warned, piped;
  } cases[] = {
      {"riff size 8 bytes more", "whole.w64", le64(w64, 16, riff + 8), 19200, false, false},
      {"riff size doubled", "whole.w64", le64(w64, 16, 2 * riff), 19200, false, false},
      // The audio ends where its data chunk does, not at the file's end.
      {"chunk after the audio cut", "whole.w64",
       le64(w64 + after, 16, riff + after.size()).substr(0, w64.size() + 500), 19200, false, false},
      {"cut inside the audio", "whole.w64", w64.substr(0, w64.size() - 4000), 18200, true, false},
      {"cut by a byte", "whole.w64", w64.substr(0, w64.size() - 1), 19199, true, false},
      {"AIFF sound chunk doubled", "whole.aiff", doubledSound(ReadWholeFile(Path("whole.aiff"))), 19200,
       false, false},
      {"AIFF sound chunk doubled, on a pipe", "whole.aiff", doubledSound(ReadWholeFile(Path("whole.aiff"))),
       19200, false, true},
      {"AIFF-C sound chunk doubled", "whole.aifc", doubledSound(ReadWholeFile(Path("whole.aifc"))), 19200,
       false, false},
      {"AIFF-C sound chunk doubled, on a pipe", "whole.aifc", doubledSound(ReadWholeFile(Path("whole.aifc"))),
       19200, false, true},
      {"Matlab 4 cut in half", "whole.mat", mat.substr(0, mat.size() / 2),
       (mat.size() / 2 - (mat.size() - 4 * 19200)) / 4, true, false},
      {"AU stream without a length, on a pipe", "stream.au", ReadWholeFile(Path("stream.au")), 19200, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Audio expected = ReadAudio(Path(c.whole));
    ASSERT_EQ(expected.samples.size(), 2u * 19200);
    WriteFile(Path("damaged.bin"), c.bytes);
    const HostRun r = c.piped ? RunHost({"render", "-", Path("damaged_out.wav"), "--bypass"}, {}, c.bytes)
                              : Render({Path("damaged.bin"), Path("damaged_out.wav"), "--bypass"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.warned ? "vorn-host: warning: input \"" + (c.piped ? "-" : Path("damaged.bin")) +
                                    "\": it ends before the 19200 frames its header gives (cut short?); read "
                                    "to where it ends\n"
                              : "");
    const Audio got = ReadAudio(Path("damaged_out.wav"));
    ASSERT_EQ(got.samples.size(), 2 * c.frames);
    const size_t same = std::min(got.samples.size(), expected.samples.size());
    EXPECT_TRUE(std::equal(got.samples.begin(), got.samples.begin() + same, expected.samples.begin()));
  }
}

// sox writing WAV, AIFF or AIFF-C to a pipe cannot know the length and gives placeholder sizes: the
// most whole frames in 0x7FFFF000 bytes of WAV audio, or in 0x7F000000 of AIFF audio. A stream with
// them that ends is whole, without a warning, on a pipe as saved into a file; a stream with its true
// sizes that ends early, or with sizes one frame off sox's, still warns that it was cut short.
TEST_F(VornHost, CompleteSoxStreamsGiveNoWarningAndCutOnesDo) {
  const size_t frames = 19200;  // 0.4 s at 48 kHz
  struct Stream {
    const char* soxArgs;
    int channels;
  } streams[] = {{"-t wav -b 8 -c 1", 1},
                 {"-t wav -b 16 -c 2", 2},
                 {"-t wav -b 24 -c 3", 3},
                 {"-t wav -b 32 -c 2", 2},
                 {"-t wav -e floating-point -b 32 -c 1", 1},
                 {"-t wav -e floating-point -b 64 -c 3", 3},
                 {"-t wav -e u-law -c 2", 2},
                 {"-t aiff -b 8 -c 1", 1},
                 {"-t aiff -b 16 -c 1", 1},
                 {"-t aiff -b 24 -c 3", 3},
                 {"-t aiff -b 32 -c 1", 1},
                 {"-t aifc -b 16 -c 2", 2},
                 {"-t aifc -e floating-point -b 32 -c 2", 2},
                 {"-t aifc -e floating-point -b 64 -c 3", 3}};
  auto renderPiped = [&](const std::string& bytes) {
    return RunHost({"render", "-", Path("sox_stream.wav"), "--bypass"}, {}, bytes);
  };
  // Made from nothing, the length is unknown to sox until it ends.
  const std::string made = " synth 0.4 whitenoise sine 3000 gain -6";
  for (const Stream& st : streams) {
    ASSERT_EQ(vorn::test::RunShell("sox -q -R -n -r 48000 " + std::string(st.soxArgs) + " -" + made +
                                   " 2>/dev/null | cat > " + Path("sox_stream.bin")),
              0)
        << st.soxArgs;
    const std::string bytes = ReadWholeFile(Path("sox_stream.bin"));
    const bool wav = bytes.compare(0, 4, "RIFF") == 0;
    const size_t sizeAt = bytes.find(wav ? "data" : "SSND") + 4, commAt = bytes.find("COMM") + 10;
    ASSERT_NE(sizeAt, std::string::npos + 4) << st.soxArgs;
    auto shift = [&](int byte) { return wav ? 8 * byte : 8 * (3 - byte); };  // little- or big-endian
    auto number = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << shift(i);
      return v;
    };
    auto patched = [&](size_t at, uint32_t v) {
      std::string b = bytes;
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> shift(i));
      return b;
    };
    // What this test knows of sox's sizes, so that a change in sox shows here first.
    EXPECT_GE(number(sizeAt), wav ? 0x7FFFF000u - 24 : 0x7F000008u - 24) << st.soxArgs;

    // On a pipe, and saved into a file, read by name.
    for (const bool piped : {true, false}) {
      const HostRun whole = piped ? renderPiped(bytes)
                                  : Render({Path("sox_stream.bin"), Path("sox_stream.wav"), "--bypass",
                                            "--plugin", VORN_FIXTURE_BUNDLE});
      ASSERT_EQ(whole.code, 0) << st.soxArgs << ": " << whole.err;
      EXPECT_EQ(whole.err, "") << st.soxArgs << (piped ? " on a pipe" : " by name");
      EXPECT_EQ(ReadAudio(Path("sox_stream.wav")).samples.size(), frames * static_cast<size_t>(st.channels))
          << st.soxArgs;
    }

    // One frame fewer than sox's sizes is a length the stream does not reach.
    const HostRun nearly =
        renderPiped(wav ? patched(sizeAt, number(sizeAt) - static_cast<uint32_t>(number(32) & 0xFFFF))
                        : patched(commAt, number(commAt) - 1));
    ASSERT_EQ(nearly.code, 0) << st.soxArgs << ": " << nearly.err;
    EXPECT_NE(nearly.err.find("(cut short?)"), std::string::npos) << st.soxArgs << ": " << nearly.err;

    // The same stream written to a file has its true sizes; cut short on a pipe, it warns.
    ASSERT_EQ(Sox("-n -r 48000 " + std::string(st.soxArgs) + " " + Path("sox_file.bin") + made), 0)
        << st.soxArgs;
    const std::string file = ReadWholeFile(Path("sox_file.bin"));
    const HostRun cut = renderPiped(file.substr(0, file.size() * 2 / 3));
    ASSERT_EQ(cut.code, 0) << st.soxArgs << ": " << cut.err;
    EXPECT_NE(cut.err.find("(cut short?)"), std::string::npos) << st.soxArgs << ": " << cut.err;
  }
}

// The output's extension names its format: float where the format holds it, 24-bit FLAC, Ogg
// Vorbis; the samples are the WAV output's (FLAC to its 24 bits).
TEST_F(VornHost, WritesTheFormatItsNameAsksFor) {
  ASSERT_EQ(Render({Path("in.wav"), Path("formats.wav")}).code, 0);
  const Audio wav = ReadAudio(Path("formats.wav"));
  struct Case {
    const char* name;
    int format;
    double tolerance;  // < 0: lossy, only the length is compared
  } cases[] = {
      {"f.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
      {"f.AIFF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
      {"f.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
      {"f.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0.0},
      {"f.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 0.0},
      {"f.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 0.0},
      {"f.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 0.0},
      {"f.snd", SF_FORMAT_AU | SF_FORMAT_FLOAT, 0.0},
      {"f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / (1 << 22)},
      {"f.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1.0},
      {"f.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1.0},
  };
  // --help names every extension written, as the README does.
  const HostRun help = RunHost({"--help"});
  ASSERT_EQ(help.code, 0);
  auto named = [&](const std::string& ext) {  // as a whole word: ".aif" is not ".aiff"
    for (size_t at = help.out.find(ext); at != std::string::npos; at = help.out.find(ext, at + 1))
      if (!std::isalnum(static_cast<unsigned char>(help.out[at + ext.size()]))) return true;
    return false;
  };
  for (const Case& c : cases) {
    std::string ext = std::string(c.name).substr(1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_TRUE(named(ext)) << ext << " missing in\n" << help.out;
  }
  for (const Case& c : cases) {
    const HostRun r = Render({Path("in.wav"), Path(c.name)});
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(Path(c.name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << c.name;
    sf_close(f);
    EXPECT_EQ(info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format) << c.name;
    const Audio got = ReadAudio(Path(c.name));
    EXPECT_EQ(got.rate, wav.rate) << c.name;
    ASSERT_EQ(got.samples.size(), wav.samples.size()) << c.name;
    if (c.tolerance < 0) continue;
    double worst = 0.0;
    for (size_t i = 0; i < wav.samples.size(); ++i)
      worst = std::max(worst, static_cast<double>(std::fabs(got.samples[i] - wav.samples[i])));
    EXPECT_LE(worst, c.tolerance) << c.name;
  }
}

// An input of no frames or of one, from a file or on standard input, gives a file of each format
// of that many frames in place of a whole one: vorn-host reads it back without a warning, and so
// does sox wherever it reads its own file of the kind (not an AIFF-C of no frames). The summary
// gives the plug-in's latency, for no frames as for one.
void VornHost::CheckInputsOfNoFramesOrOne(bool onStandardInput) {
  SCOPED_TRACE(onStandardInput ? "on standard input" : "from a file");
  ASSERT_EQ(Sox("-n -r 48000 -c 2 -b 24 " + Path("frames0.wav") + " trim 0 0"), 0);
  ASSERT_EQ(Sox(Path("in.wav") + " " + Path("frames1.wav") + " trim 0 1s"), 0);
  // The plug-in's latency at the input's rate, as a render of some length reports it.
  const HostRun whole = Render({Path("in.wav"), Path("short_latency.wav")});
  const size_t at = whole.out.find("latency: ");
  ASSERT_NE(at, std::string::npos) << whole.out;
  const std::string latency = whole.out.substr(at, whole.out.find('\n', at) - at);
  ASSERT_EQ(latency.find("latency: 0 "), std::string::npos) << latency;
  for (const char* extension : {".wav", ".aif", ".caf", ".w64", ".rf64", ".au", ".flac", ".ogg"}) {
    const std::string out = Path(std::string("short") + extension);
    ASSERT_EQ(Render({Path("in.wav"), out}).code, 0) << out;
    const std::string whole = ReadWholeFile(out);
    for (int frames : {0, 1}) {
      const std::string input = Path("frames" + std::to_string(frames) + ".wav");
      const std::string what = out + ", " + std::to_string(frames) + " frames";
      WriteFile(out, whole);  // a whole file to replace
      const HostRun r =
          onStandardInput ? RunHost({"render", "-", out}, {}, ReadWholeFile(input)) : Render({input, out});
      ASSERT_EQ(r.code, 0) << what << ": " << r.err;
      EXPECT_NE(r.out.find(latency), std::string::npos) << what << ": " << r.out;
      const HostRun back = Render({out, Path("short_copy.wav")});
      ASSERT_EQ(back.code, 0) << what << ": " << back.err;
      EXPECT_EQ(back.err, "") << what;
      EXPECT_EQ(ReadAudio(Path("short_copy.wav")).samples.size(), 2u * frames) << what;
      if (frames == 0 && std::string(extension) == ".aif") continue;
      ASSERT_EQ(Sox(out + " -t f32 " + Path("short.f32")), 0) << what;
      EXPECT_EQ(ReadWholeFile(Path("short.f32")).size(), 2u * 4u * frames) << what;
    }
  }
}
TEST_F(VornHost, EveryFormatHoldsAnInputOfNoFramesOrOneFromAFile) {
  CheckInputsOfNoFramesOrOne(false);
}
TEST_F(VornHost, EveryFormatHoldsAnInputOfNoFramesOrOneOnStandardInput) {
  CheckInputsOfNoFramesOrOne(true);
}

// A rate or a channel count that the output's encoder cannot write is refused before anything is
// written, with a message that names them, whether the input holds no frames or a few: the target
// stays, and nothing is left beside it. The encoders' and headers' limits, not a table of ours:
// Vorbis takes up to 200 kHz, libsndfile's FLAC writer up to 65535 Hz and multiples of 10 up to
// 655350 Hz, an AIFF-C header rates below 2^30 Hz as libsndfile reads it, WAV, CAF and AU any rate
// (a WAV's bytes per second may wrap, as in W64 and RF64; readers take the rate). What is written
// reads back as the format, rate and channels promised, also when it holds no frames.
TEST_F(VornHost, AnInputTheOutputsFormatCannotHoldIsRefusedBeforeAnythingIsWritten) {
  const std::string folder = Path("encoders");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const struct {
    const char* extension;
    int rate, channels;
    bool written;
    int format;
  } cases[] = {
      {".ogg", 200000, 2, true, SF_FORMAT_OGG},
      {".ogg", 200001, 1, false, 0},
      {".ogg", 250000, 1, false, 0},
      {".ogg", 384000, 3, false, 0},
      {".ogg", 655350, 5, false, 0},
      {".ogg", 700000, 7, false, 0},
      {".ogg", 1000000, 2, false, 0},
      {".flac", 655350, 3, true, SF_FORMAT_FLAC},
      {".flac", 655351, 1, false, 0},
      {".flac", 1000000, 8, false, 0},
      {".flac", 65535, 1, true, SF_FORMAT_FLAC},
      {".flac", 65536, 1, false, 0},
      {".flac", 96000, 2, true, SF_FORMAT_FLAC},
      {".flac", 96001, 2, false, 0},
      {".flac", 176401, 1, false, 0},
      {".flac", 655349, 1, false, 0},
      {".caf", 1000000, 7, true, SF_FORMAT_CAF},
      {".caf", 2147483647, 1, true, SF_FORMAT_CAF},
      {".au", 2147483647, 2, true, SF_FORMAT_AU},
      {".aif", 2147483647, 1, false, 0},
      {".aif", 1073741824, 2, false, 0},
      {".aif", 1073741823, 1, true, SF_FORMAT_AIFF},
      {".wav", 2147483647, 1, true, SF_FORMAT_WAV},
      {".wav", 1073741823, 1, true, SF_FORMAT_WAV},
      {".wav", 536870912, 2, true, SF_FORMAT_WAV},
      {".w64", 700000, 3, true, SF_FORMAT_W64},
      {".rf64", 384000, 1, true, SF_FORMAT_RF64},
      {".au", 1000000, 5, true, SF_FORMAT_AU},
      {".wav", 1000000, 3, true, SF_FORMAT_WAV},
      {".aif", 1000000, 1, true, SF_FORMAT_AIFF},
  };
  for (const auto& c : cases) {
    for (int frames : {0, 1}) {
      const std::string what = std::string(c.extension) + " at " + std::to_string(c.rate) + " Hz, " +
                               std::to_string(c.channels) + " ch, " + std::to_string(frames) + " frames";
      const std::string in = folder + "/in.wav", out = folder + "/out" + c.extension;
      ASSERT_EQ(Sox("-n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 " + in +
                    (frames == 0 ? " trim 0 0"
                                 : " synth 0.001 sine 100 trim 0 1s")),  // a few frames at these rates
                0)
          << what;
      WriteFile(out, "the old file");
      // What a format holds is the host's to know: the fixture plug-in renders these rates at a
      // fraction of the product's cost.
      const HostRun r = Render({in, out, "--plugin", VORN_FIXTURE_BUNDLE});
      if (!c.written) {
        EXPECT_EQ(r.code, 1) << what << ": " << r.err;
        EXPECT_NE(
            r.err.find(std::to_string(c.channels) + (c.channels == 1 ? " channel at " : " channels at ") +
                       std::to_string(c.rate) + " Hz"),
            std::string::npos)
            << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(ReadWholeFile(out), "the old file") << what;
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"in.wav", std::string("out") + c.extension}))
            << what;
      } else {
        ASSERT_EQ(r.code, 0) << what << ": " << r.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << what << ": " << sf_strerror(nullptr);
        // Counted as read: a FLAC header of no frames leaves the length out.
        std::vector<float> samples(16 * static_cast<size_t>(c.channels));
        sf_count_t got = 0;
        for (sf_count_t n; (n = sf_readf_float(f, samples.data(), 16)) > 0;) got += n;
        sf_close(f);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.format) << what;
        EXPECT_EQ(info.samplerate, c.rate) << what;
        EXPECT_EQ(info.channels, c.channels) << what;
        SF_INFO input{};
        sf_close(sf_open(in.c_str(), SFM_READ, &input));
        EXPECT_EQ(got, input.frames) << what;
        EXPECT_EQ(got > 0, frames > 0) << what;
      }
      ASSERT_EQ(unlink(out.c_str()), 0) << what;
    }
  }
}

// A failed write of standard output fails the command, as it fails cp and sox: the summary, info or
// the help on a full device or a closed standard output, and an output sent there. A closed standard
// output that nothing is written to is no failure.
TEST_F(VornHost, AFailedWriteOfStandardOutputEndsWithStatusOne) {
  const struct {
    const char* line;
    int code;
    const char* message;
  } lines[] = {
      {"vorn-host render in.wav full.wav > /dev/full", 1,
       "cannot write standard output: No space left on device"},
      {"vorn-host render in.wav - > /dev/full", 1, "cannot write output \"-\": No space left on device"},
      {"vorn-host info > /dev/full", 1, "cannot write standard output: No space left on device"},
      {"vorn-host --help > /dev/full", 1, "cannot write standard output: No space left on device"},
      {"vorn-host render in.wav closed.wav >&-", 1, "cannot write standard output: Bad file descriptor"},
      {"vorn-host render in.wav null.wav > /dev/null", 0, ""},
      {"vorn-host editor --png closed.png >&-", 0, ""},
  };
  for (const auto& l : lines) {
    const HostRun r = Shell(l.line);
    EXPECT_EQ(r.code, l.code) << l.line << ": " << r.err;
    if (*l.message) {
      EXPECT_NE(r.err.find(l.message), std::string::npos) << l.line << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << l.line;
    }
  }
}

// The side-chain messages say what the plug-in does; every failed write names its path and the
// system's reason, whichever format is written; help, the version and a stray argument answer as
// command-line tools do.
TEST_F(VornHost, MessagesTellTheTruth) {
  const std::string in = Path("in.wav");
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 24 " + Path("sc.wav") + " synth 0.4 pinknoise gain -3"), 0);
  const HostRun off = Render({in, Path("sc_off.wav")});
  ASSERT_EQ(off.code, 0) << off.err;
  const HostRun onAlone = Render({in, Path("sc_on_alone.wav"), "--set", "SC Toggle=On"});
  ASSERT_EQ(onAlone.code, 0) << onAlone.err;
  EXPECT_NE(onAlone.err.find("the main input drives detection"), std::string::npos) << onAlone.err;
  EXPECT_TRUE(ReadAudio(Path("sc_on_alone.wav")) == ReadAudio(Path("sc_off.wav")));
  const HostRun unused = Render({in, Path("sc_unused.wav"), "--sidechain", Path("sc.wav")});
  ASSERT_EQ(unused.code, 0) << unused.err;
  EXPECT_NE(unused.err.find("is not used: \"SC Toggle\" is Off"), std::string::npos) << unused.err;
  EXPECT_EQ(unused.out.find("side chain"), std::string::npos) << unused.out;
  EXPECT_TRUE(ReadAudio(Path("sc_unused.wav")) == ReadAudio(Path("sc_off.wav")));
  const HostRun used =
      Render({in, Path("sc_used.wav"), "--sidechain", Path("sc.wav"), "--set", "SC Toggle=On"});
  ASSERT_EQ(used.code, 0) << used.err;
  EXPECT_EQ(used.err, "");
  EXPECT_NE(used.out.find(", side chain"), std::string::npos) << used.out;

  struct Failed {
    std::vector<std::string> args;
    const char* message;
  } failed[] = {
      {{in, "/dev/full"}, "cannot write output \"/dev/full\": No space left on device"},
      {{in, Path("full.wav"), "--save-state", "/dev/full"},
       "cannot write state file \"/dev/full\": No space left on device"},
      {{in, Path("full.wav"), "--png", "/dev/full"},
       "cannot write picture \"/dev/full\": No space left on device"},
  };
  for (const Failed& f : failed) {
    const HostRun r = Render(f.args);
    EXPECT_EQ(r.code, 1) << f.message;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
  }
  // A file that can grow no further (a limit on the size of files, whose signal is ignored, as a
  // full disk refuses the write) in each kind of writer: ours, and libsndfile's for FLAC and Ogg;
  // and, with the signal as a shell leaves it, a target with a second name, longer than the limit and
  // the output shorter, whose old bytes cross the limit as they are kept while it is written in place
  // (the signal then waits, and the job fails as on any failed write, the target as it was).
  const std::string linkedOld(400 << 10, 'o');  // the output is some 150 KiB
  WriteFile(Path("limited_linked.wav"), linkedOld);
  ASSERT_EQ(link(Path("limited_linked.wav").c_str(), Path("limited_linked_too.wav").c_str()), 0);
  struct Limit {
    const char* name;
    const char* limit;
    std::string why;
  } limits[] = {{"limited.wav", "trap '' XFSZ; ulimit -f 4", std::strerror(EFBIG)},
                {"limited.flac", "trap '' XFSZ; ulimit -f 4", std::strerror(EFBIG)},
                {"limited.ogg", "trap '' XFSZ; ulimit -f 4", std::strerror(EFBIG)},
                {"limited_linked.wav", "ulimit -f 300", "its old bytes cannot be kept"}};
  for (const Limit& l : limits) {
    const HostRun r = Shell(std::string(l.limit) + "; vorn-host render in.wav " + l.name);
    EXPECT_EQ(r.code, 1) << l.name << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write output \"" + std::string(l.name) + "\": " + l.why), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
  }
  for (const char* name : {"limited.wav", "limited.flac", "limited.ogg"})
    EXPECT_NE(access(Path(name).c_str(), F_OK), 0) << name;
  EXPECT_TRUE(ReadWholeFile(Path("limited_linked.wav")) == linkedOld);
  EXPECT_TRUE(ReadWholeFile(Path("limited_linked_too.wav")) == linkedOld);

  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--help"}, {"render", "--help"}, {"render", in, Path("o.wav"), "-h"}}) {
    const HostRun help = RunHost(asked);
    EXPECT_EQ(help.code, 0) << asked.back();
    EXPECT_NE(help.out.find("vorn-host render IN OUT"), std::string::npos) << help.out;
  }
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--version"}, {"render", "--version"}}) {
    const HostRun version = RunHost(asked);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("vorn-host ", 0), 0u) << version.out;
  }
  const HostRun extra = Render({in, Path("o.wav"), "more.wav"});
  EXPECT_EQ(extra.code, 2);
  EXPECT_NE(extra.err.find("unexpected argument \"more.wav\""), std::string::npos) << extra.err;
}

// A user's start-up preset ("Save as Default") that turns "SC Toggle" on, raises the output gain and
// moves a whole-number parameter: every instance starts from it, and the host's controls, its
// warnings, its summary and info say so; the numbers' host defaults are the preset's values, the
// list's its factory one. Another data folder for one command renders from the factory settings.
TEST_F(VornHost, TheHostFollowsTheStartupPreset) {
  // "Save as Default" into the data folder `data`: the file's path.
  auto saveAsDefault = [](const std::string& data, const std::string& params) {
    const std::string path = data + "/VORNMono/RTAS/default.vrx";
    EXPECT_EQ(vorn::test::RunShell("mkdir -p " + data + "/VORNMono/RTAS"), 0);
    WriteFile(path, UserPresetXml(params));
    return path;
  };
  const std::string data = Path("startup_data");
  const std::string preset =
      saveAsDefault(data,
                    "            <Param name=\"SC Toggle\" val=\"1.000000\" />\n"
                    "            <Param name=\"Output Gain\" val=\"5.000000\" />\n"
                    "            <Param name=\"dEQ Selectivity\" val=\"40.000000\" />\n");
  ASSERT_EQ(mkdir(Path("factory_data").c_str(), 0755), 0);
  HostRunOptions startup, factory;
  startup.environment = {"XDG_DATA_HOME=" + data};
  factory.environment = {"XDG_DATA_HOME=" + Path("factory_data")};
  const std::string in = Path("in.wav"), sc = Path("startup_side_chain.wav");
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 24 " + sc + " synth 0.4 pinknoise gain -3"), 0);
  const std::string named = "start-up preset \"" + preset + "\"";

  const HostRun used = Render({in, Path("startup_sc.wav"), "--sidechain", sc}, startup);
  ASSERT_EQ(used.code, 0) << used.err;
  EXPECT_EQ(used.err, "");
  EXPECT_NE(used.out.find(", side chain, " + named), std::string::npos) << used.out;
  const HostRun asked = Render({in, Path("asked_sc.wav"), "--sidechain", sc, "--set", "SC Toggle=On", "--set",
                                "Output Gain=5", "--set", "dEQ Selectivity=40"},
                               factory);
  ASSERT_EQ(asked.code, 0) << asked.err;
  EXPECT_EQ(asked.out.find("start-up preset"), std::string::npos) << asked.out;
  EXPECT_TRUE(ReadAudio(Path("startup_sc.wav")) == ReadAudio(Path("asked_sc.wav")));

  const HostRun alone = Render({in, Path("startup_alone.wav"), "--preset", "Init"}, startup);
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_NE(alone.err.find("\"SC Toggle\" is On but no --sidechain"), std::string::npos) << alone.err;
  EXPECT_NE(alone.out.find(named + ", preset \"Init\""), std::string::npos) << alone.out;
  // What the user asks for still comes after it.
  const HostRun off =
      Render({in, Path("startup_off.wav"), "--sidechain", sc, "--set", "SC Toggle=Off"}, startup);
  ASSERT_EQ(off.code, 0) << off.err;
  EXPECT_NE(off.err.find("is not used: \"SC Toggle\" is Off"), std::string::npos) << off.err;
  EXPECT_EQ(off.out.find("side chain"), std::string::npos) << off.out;
  // One that moves only numbers leaves every control at its default, and is named all the same.
  const std::string numbers = Path("numbers_data");
  const std::string gainOnly =
      saveAsDefault(numbers, "            <Param name=\"Output Gain\" val=\"5.000000\" />\n");
  HostRunOptions louder;
  louder.environment = {"XDG_DATA_HOME=" + numbers};
  const HostRun gain = Render({in, Path("startup_gain.wav")}, louder);
  ASSERT_EQ(gain.code, 0) << gain.err;
  EXPECT_NE(gain.out.find("start-up preset \"" + gainOnly + "\""), std::string::npos) << gain.out;

  const HostRun info = RunHost({"info"}, startup);
  ASSERT_EQ(info.code, 0) << info.err;
  for (const std::string& line : {named + ": every new instance starts from it",
                                  std::string("SC Toggle: Off (0) | On (1), default Off, starts at On\n"),
                                  std::string("Output Gain: -48.0 .. 48.0, default 5.0\n"),
                                  std::string("dEQ Selectivity: 0 .. 100, default 40\n")})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " missing in\n" << info.out;
  const HostRun factoryInfo = RunHost({"info"}, factory);
  ASSERT_EQ(factoryInfo.code, 0) << factoryInfo.err;
  for (const char* word : {"start-up preset \"", ", starts at "})
    EXPECT_EQ(factoryInfo.out.find(word), std::string::npos) << factoryInfo.out;
  for (const char* line :
       {"SC Toggle: Off (0) | On (1), default Off\n", "Output Gain: -48.0 .. 48.0, default 0.0\n",
        "dEQ Selectivity: 0 .. 100, default 85\n"})
    EXPECT_NE(factoryInfo.out.find(line), std::string::npos) << line << " missing in\n" << factoryInfo.out;
}

// What was typed names nothing the tool has (a parameter, a value, a preset, an output format), or
// is no command line it takes (an unknown option, an option without its value, an empty name):
// status 2, as for any wrong command line, before any output is made, and before any input is
// opened: a missing input or state file does not hide the mistake.
TEST_F(VornHost, MistakesInWhatWasTypedEndWithStatusTwo) {
  const std::string in = Path("in.wav"), out = Path("never_typed.wav");
  const std::string missing = Path("missing_typed.wav"), missingState = Path("missing_typed.state");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--set", "Output Gain"}, "--set needs \"Parameter Name=value\""},
      {{"--set", "Outptu Gain=1"}, "unknown parameter \"Outptu Gain\""},
      {{"--set", "=1"}, "unknown parameter \"\""},
      {{"--set", "Output Gain=loud"}, "is not a number"},
      {{"--set", "Output Gain=1e9"}, "is out of range"},
      {{"--set", "OS Mode=8x"}, "is none of its values"},
      {{"--set", "OS Mode=3"}, "is none of its values"},
      {{"--set", "Master Bypass=on"}, "use --bypass"},
      {{"--preset", "53"}, "unknown preset \"53\""},
      {{"--preset", "No Such Preset"}, "unknown preset"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> render = {missing, out};
    render.insert(render.end(), c.args.begin(), c.args.end());
    const HostRun r = Render(render);
    EXPECT_EQ(r.code, 2) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << c.message;
    std::vector<std::string> editor = {"editor", "--png", Path("never_typed.png"), "--state", missingState};
    editor.insert(editor.end(), c.args.begin(), c.args.end());
    const HostRun e = RunHost(editor);
    EXPECT_EQ(e.code, 2) << c.message << ": " << e.err;
    EXPECT_NE(e.err.find(c.message), std::string::npos) << e.err;
    EXPECT_NE(access(Path("never_typed.png").c_str(), F_OK), 0) << c.message;
  }
  // The command line itself, and the output's name.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } lines[] = {
      {{"render", in, out, "--bogus"}, "unknown option \"--bogus\""},
      {{"render", missing, out, "-x"}, "unknown option \"-x\""},
      {{"render", in, out, "--set"}, "option --set needs a value"},
      {{"render", missing, out, "--preset"}, "option --preset needs a value"},
      {{"render", in, out, "--png", ""}, "option --png needs a file name"},
      {{"render", missing, out, "--state", ""}, "option --state needs a file name"},
      {{"render", in, ""}, "the output's name is empty"},
      {{"render", missing, ""}, "the output's name is empty"},
      {{"render", "", out}, "the input's name is empty"},
      {{"render", missing, Path("never.mp3")}, "names a format this host does not write"},
      {{"render", missing, Path("never")}, "has no extension to name its format"},
      {{"render", in, Path("never.wave")}, "names a format this host does not write"},
      {{"render", "-", out, "--sidechain", "-"}, "are both standard input, which can be read only once"},
      {{"render", "/dev/stdin", out, "--sidechain", "/dev/fd/0"}, "are both standard input"},
      {{"render", "/proc/self/fd/0", out, "--sidechain", "-"}, "are both standard input"},
      {{"render", "/dev/./stdin", out, "--sidechain", "/proc/thread-self/fd/0"}, "are both standard input"},
      {{"editor", "--png"}, "option --png needs a value"},
  };
  for (const auto& line : lines) {
    const HostRun r = RunHost(line.args);
    EXPECT_EQ(r.code, 2) << line.message << ": " << r.err;
    EXPECT_NE(r.err.find(line.message), std::string::npos) << r.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << line.message;
    for (const char* name : {"never.mp3", "never", "never.wave"})
      EXPECT_NE(access(Path(name).c_str(), F_OK), 0) << line.message;
  }
  // Standard input that holds audio is no less read once by another of its names.
  const HostRun twice = Shell("cat in.wav | vorn-host render /dev/./stdin never_typed.wav --sidechain -");
  EXPECT_EQ(twice.code, 2) << twice.err;
  EXPECT_NE(twice.err.find("are both standard input"), std::string::npos) << twice.err;
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// vorn-host editor with a state to save on closing leaves no part of it behind when it is ended by a
// signal, killed, or loses its X server; its own X server each time, on which the test waits for the
// editor's window.
TEST_F(VornHost, TheEditorLeavesNoPartOfItsStateWhenEndedOrItsDisplayGoes) {
  const std::string folder = Path("editor_state");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (unnamed >= 0) close(unnamed);
  constexpr int kServerGoes = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGKILL, kServerGoes}) {
    if (sig == SIGKILL && unnamed < 0) continue;
    PrivateXServer server;
    if (!server.Ok()) {
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    }
    HostRunOptions options;
    options.display = server.Display();
    HostProcess editor({"editor", "--save-state", folder + "/s.state"}, options);
    bool shown = false;
    for (int tries = 0; tries < 1200 && !shown && !editor.WaitForEnd(100); ++tries)
      shown = server.HasWindowNamed("VORNMono");
    ASSERT_TRUE(shown) << editor.SoFar().err;
    if (sig == kServerGoes)
      server.Kill();
    else
      editor.Signal(sig);
    const HostRun r = editor.Finish();
    if (sig != kServerGoes) {
      EXPECT_EQ(r.signal, sig) << r.err;
    }
    for (const std::string& name : Entries(folder)) EXPECT_NE(name[0], '.') << name << " after " << sig;
  }
}

// Standard output is one output by whichever of its names it is given ("-", /dev/stdout, /dev/fd/1,
// /proc/self/fd/1), and it is what it was redirected to: two outputs sent there, an output that is
// redirected onto an input, and an output that is the plug-in being loaded are refused before any
// work, and every file stays as it was (the shell has emptied what it redirected with ">").
TEST_F(VornHost, StandardOutputIsOneOutputByAnyOfItsNamesAndNoOutputIsAnInput) {
  ASSERT_EQ(Sox(Path("in.wav") + " " + Path("same.wav")), 0);
  const std::string same = ReadWholeFile(Path("same.wav"));
  // A copy of the program and the plug-in beside it, so that a fault cannot harm the build's.
  const std::string own = Path("own_plugin"), host = VORN_HOST_PROGRAM;
  ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
  ASSERT_EQ(
      vorn::test::RunShell("cp " + host + " " + host.substr(0, host.rfind('/')) + "/libVORNMono.so " + own),
      0);
  const std::string plugin = own + "/libVORNMono.so";
  const std::string pluginUnchanged =
      "cmp -s " + plugin + " " + host.substr(0, host.rfind('/')) + "/libVORNMono.so";
  ASSERT_EQ(symlink(plugin.c_str(), Path("plugin_link.so").c_str()), 0);
  struct Case {
    std::string line, message, emptied;
  } cases[] = {
      {"vorn-host render in.wav - --save-state /dev/stdout > both.wav",
       "state file \"/dev/stdout\" is the output \"-\" too", "both.wav"},
      {"vorn-host render - - --png /dev/stdout < in.wav | cat > piped.wav",
       "picture \"/dev/stdout\" is the output \"-\" too", "piped.wav"},
      {"vorn-host render in.wav /dev/fd/1 --png /proc/self/fd/1 > fds.wav",
       "picture \"/proc/self/fd/1\" is the output \"/dev/fd/1\" too", "fds.wav"},
      {"vorn-host render in.wav o.wav --save-state - --png - > states.wav",
       "picture \"-\" is the state file \"-\" too", "states.wav"},
      {"vorn-host render same.wav o.wav --save-state - >> same.wav",
       "state file \"-\" is the input \"same.wav\"", ""},
      {"vorn-host render in.wav /dev/stdout --sidechain - < same.wav >> same.wav",
       "output \"/dev/stdout\" is the side-chain input \"-\"", ""},
      {"vorn-host render in.wav o.wav --png " + plugin, "is the plug-in being loaded", ""},
      {"vorn-host render in.wav o.wav --plugin " + plugin + " --save-state plugin_link.so",
       "is the plug-in being loaded", ""},
      {"vorn-host render in.wav - --plugin ./plugin_link.so >> " + plugin,
       "output \"-\" is the plug-in being loaded", ""},
      // The editor's picture and state are outputs too.
      {"vorn-host editor --png " + plugin, "picture \"" + plugin + "\" is the plug-in being loaded", ""},
      {"vorn-host editor --png plugin_link.so --plugin " + plugin, "is the plug-in being loaded", ""},
      {"vorn-host editor --png - --save-state /dev/stdout > both.bin",
       "picture \"-\" is the state file \"/dev/stdout\" too", "both.bin"},
      {"vorn-host editor --state same.wav --png same.wav", "picture \"same.wav\" is a state file read", ""},
  };
  for (const Case& c : cases) {
    const HostRun r = Shell(c.line, own + "/vorn-host");
    EXPECT_EQ(r.code, 1) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << ": " << r.err;
    EXPECT_EQ(r.err.find("latency"), std::string::npos) << c.line << ": rendered before refusing";
    if (!c.emptied.empty()) {
      EXPECT_EQ(ReadWholeFile(Path(c.emptied)).size(), 0u) << c.line;
    }
    EXPECT_TRUE(ReadWholeFile(Path("same.wav")) == same) << c.line;
    EXPECT_EQ(vorn::test::RunShell(pluginUnchanged.c_str()), 0) << c.line;
    EXPECT_NE(access(Path("o.wav").c_str(), F_OK), 0) << c.line;
  }
  // Saving the editor's state over the state it was loaded from is an edit, not a clash.
  ASSERT_EQ(Shell("vorn-host editor --png p.png --set \"Output Gain=2\" --save-state st.bin").code, 0);
  const HostRun edit =
      Shell("vorn-host editor --state st.bin --set \"Output Gain=4\" --save-state st.bin --png p.png");
  EXPECT_EQ(edit.code, 0) << edit.err;
  ASSERT_EQ(Shell("vorn-host editor --png p.png --set \"Output Gain=4\" --save-state direct.bin").code, 0);
  EXPECT_TRUE(ReadWholeFile(Path("st.bin")) == ReadWholeFile(Path("direct.bin")));
}

// A name that leads to a descriptor (/dev/fd/N, /proc/self/fd/N, /dev/stderr, any spelling of them, a
// link to one, any number) is the file open there when the program started, for an input as for an
// output. Where nothing was open, the job is refused before any file is opened, naming the
// descriptor: the program's own files (its input, the side chain) come to such numbers later. An
// output into a descriptor goes into the file open there, also a file deleted since: never into the
// file its link's text names ("NAME (deleted)", which may be a user's file). A regular file there
// changes only when the whole job has succeeded, and then as writes through the descriptor would
// have changed it (at its offset, or appended, what lay beyond kept, the offset after the bytes): a
// job that fails (another output's disk full, the input's reads failing midway) leaves it as it was,
// by any name of the descriptor. An output that is the regular file standard error goes to is
// refused (the messages would be mixed into it), the editor's too, and so are a descriptor open for
// reading only and another process's descriptor of a regular file. Every file but those written
// stays as it was, its modification time too; each line runs in a folder of its own holding the
// input, a side chain, a hard-linked target, a file of the user's (st.bin) and the user's files the
// links' text names; a line marked so runs with a full disk at small/ (a tmpfs in a mount namespace
// of its own, which needs root).
TEST_F(VornHost, ANameOfADescriptorIsWhatWasOpenThereAtTheStart) {
  ASSERT_EQ(mkdir(Path("descriptor_reference").c_str(), 0755), 0);
  ASSERT_EQ(
      Shell("cd descriptor_reference && vorn-host render ../in.wav o.wav --png p.png --save-state s.state "
            "&& vorn-host editor --png e.png --save-state e.state")
          .code,
      0);
  const std::string state = ReadWholeFile(Path("descriptor_reference/s.state")),
                    audio = ReadWholeFile(Path("descriptor_reference/o.wav"));
  // The user's bytes in st.bin: more than the state, fewer than the audio.
  std::string user(30000, '\0');
  for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<char>('a' + i % 23);
  ASSERT_LT(state.size() + 16, user.size());
  ASSERT_GT(audio.size(), user.size());
  // What a folder holds: each name with its bytes, a link's text, or that it is a folder.
  auto held = [](const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : Entries(folder)) {
      char text[PATH_MAX];
      const ssize_t n = readlink((folder + "/" + name).c_str(), text, sizeof text);
      struct stat st {};
      lstat((folder + "/" + name).c_str(), &st);
      files.emplace_back(name, n >= 0                ? "-> " + std::string(text, static_cast<size_t>(n))
                               : S_ISDIR(st.st_mode) ? "(a folder)"
                                                     : ReadWholeFile(folder + "/" + name));
    }
    return files;
  };
  const std::string kClosed = "descriptor 3 is closed",
                    kIntoTarget = "output \"o.wav\" is the file standard error goes to",
                    kRefusal =
                        "vorn-host: " + kIntoTarget + ", which takes the messages: give another file\n",
                    kPictureIntoError = "picture \"o.wav\" is the file standard error goes to",
                    kFull = "cannot write picture \"small/p.png\": " + std::string(std::strerror(ENOSPC)),
                    kFailingReads =
                        std::string("VORN_FAIL_READS_OF=\"$(realpath in.wav)\" VORN_FAIL_READS_FROM=60000 ") +
                        "LD_PRELOAD=" VORN_FAILING_READS
                        " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ";
  struct Case {
    std::string line;
    int code;
    std::string message;
    // The files the line writes or makes, with what they then hold: "@NAME" the reference's file NAME.
    std::vector<std::pair<std::string, std::string>> written;
    bool fullDisk = false;  // with a full disk at small/
  } cases[] = {
      // Nothing open there: the input, the side chain or the plug-in would have been written.
      {"vorn-host render in.wav o.wav --png /dev/fd/3", 1, "picture \"/dev/fd/3\": " + kClosed, {}},
      {"vorn-host render in.wav o.wav --save-state /proc/self/fd/3", 1, "fd/3\": " + kClosed, {}},
      {"ln -s /dev/fd/3 x.wav && vorn-host render in.wav x.wav",
       1,
       "output \"x.wav\": " + kClosed,
       {{"x.wav", "-> /dev/fd/3"}}},
      {"vorn-host render in.wav o.wav --sidechain sc.wav --png /dev/fd/4", 1, "descriptor 4 is closed", {}},
      {"vorn-host render in.wav o.wav --png /dev/fd/13",
       1,
       "picture \"/dev/fd/13\": descriptor 13 is closed",
       {}},
      {"vorn-host render in.wav o.wav --png /dev/fd/4 3>p.png", 1, "descriptor 4 is closed", {{"p.png", ""}}},
      {"vorn-host editor --png /dev/fd/3", 1, "picture \"/dev/fd/3\": " + kClosed, {}},
      {"vorn-host render in.wav o.wav --sidechain /dev/fd/3",
       1,
       "side-chain input \"/dev/fd/3\" cannot be opened: " + kClosed,
       {}},
      {"vorn-host render in.wav o.wav --state /proc/thread-self/fd/3",
       1,
       "state file \"/proc/thread-self/fd/3\": " + kClosed,
       {}},
      {"vorn-host render in.wav o.wav --plugin /dev/fd/3", 1, "plug-in \"/dev/fd/3\": " + kClosed, {}},
      // The file open there, by any spelling, also one deleted since, which has no name.
      {"vorn-host render in.wav o.wav --png /dev/./fd/3 3>p.png",
       0,
       "",
       {{"p.png", "@p.png"}, {"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      {"vorn-host render /dev/fd/3 o.wav 3<in.wav", 0, "", {{"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      {"exec 5>>st.state && rm st.state && vorn-host render in.wav o.wav --save-state /dev/fd/5 && "
       "cat /proc/$$/fd/5 >got.state",
       0,
       "",
       {{"got.state", "@s.state"}, {"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      {"exec 6>p.png && rm p.png && vorn-host render in.wav o.wav --png /dev/fd/6 && "
       "cat /proc/$$/fd/6 >got.png",
       0,
       "",
       {{"got.png", "@p.png"}, {"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      {"exec 5>p.png && rm p.png && vorn-host editor --png /dev/fd/5 --save-state /proc/self/fd/6 "
       "6>s.state && cat /proc/$$/fd/5 >got.png",
       0,
       "",
       {{"got.png", "@e.png"}, {"s.state", "@e.state"}}},
      {"exec 12<>st.state && rm st.state && vorn-host render in.wav o.wav --save-state /dev/fd/12 && "
       "cat /proc/$$/fd/12 >got.state",
       0,
       "",
       {{"got.state", "@s.state"}, {"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      // A regular file there takes the bytes where writes through the descriptor would have put them:
      // at its offset, over what lies there and leaving what lies beyond, the offset after them; or
      // appended.
      {"{ head -c 5 <&3 >/dev/null && vorn-host render in.wav o.wav --save-state /dev/fd/3 && "
       "echo ' and after' >&3; } 3<>st.bin",
       0,
       "",
       {{"st.bin", user.substr(0, 5) + state + " and after\n" + user.substr(5 + state.size() + 11)},
        {"o.wav", "@o.wav"},
        {"o2.wav", "@o.wav"}}},
      {"{ head -c 5 <&3 >/dev/null && vorn-host render in.wav /dev/fd/3 && echo ' and after' >&3; } "
       "3<>st.bin",
       0,
       "",
       {{"st.bin", user.substr(0, 5) + audio + " and after\n"}}},
      {"vorn-host render in.wav o.wav --save-state /dev/fd/3 3>>st.bin && echo ' and after' >>st.bin",
       0,
       "",
       {{"st.bin", user + state + " and after\n"}, {"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      // ... and only once the whole job has succeeded: by any name of the descriptor, appended to or
      // not, for the editor too.
      {"vorn-host render in.wav o.wav --save-state /dev/fd/3 --png small/p.png 3<>st.bin",
       1,
       kFull,
       {},
       true},
      {"ln -s /dev/fd/3 st.link && vorn-host render in.wav o.wav --save-state st.link --png small/p.png "
       "3<>st.bin",
       1,
       kFull,
       {{"st.link", "-> /dev/fd/3"}},
       true},
      {"vorn-host render in.wav o.wav --save-state /dev/fd/3 --png small/p.png 3>>st.bin",
       1,
       kFull,
       {},
       true},
      {"vorn-host editor --png /dev/fd/3 --save-state small/s.bin 3<>st.bin",
       1,
       "cannot write state file \"small/s.bin\": " + std::string(std::strerror(ENOSPC)),
       {},
       true},
      // Meanwhile its bytes wait in $TMPDIR: where that has no room for them, or is not there, the
      // message names it, not the target's disk.
      {"TMPDIR=small vorn-host render in.wav /dev/fd/3 3<>st.bin",
       1,
       "cannot write output \"/dev/fd/3\": its bytes cannot be kept in a temporary file in small: " +
           std::string(std::strerror(ENOSPC)),
       {},
       true},
      {"TMPDIR=small vorn-host render in.wav o.wav --save-state /dev/fd/3 3>>st.bin",
       1,
       "cannot write state file \"/dev/fd/3\": its bytes cannot be kept in a temporary file in small: " +
           std::string(std::strerror(ENOSPC)),
       {},
       true},
      {"TMPDIR=missing vorn-host render in.wav /dev/fd/3 3<>st.bin",
       1,
       "cannot write output \"/dev/fd/3\": no file for its bytes in missing: " +
           std::string(std::strerror(ENOENT)),
       {}},
      {kFailingReads + "vorn-host render in.wav /dev/fd/3 3<>st.bin",
       1,
       "cannot read input \"in.wav\": " + std::string(std::strerror(EIO)),
       {}},
      // Standard output at another number takes the summary away, as standard output does.
      {"vorn-host render in.wav o.wav --png /dev/fd/3 3>&1 | cat >p.png",
       0,
       "latency: ",
       {{"p.png", "@p.png"}, {"o.wav", "@o.wav"}, {"o2.wav", "@o.wav"}}},
      // Refused: standard error's file, a descriptor open for reading only, another process's file.
      {"exec 7>>st.state && rm st.state && "
       "{ vorn-host render in.wav o.wav --save-state /dev/stderr 2>&7; s=$?; "
       "cat /proc/$$/fd/7 >&2; exit $s; }",
       1,
       "state file \"/dev/stderr\" is the file standard error goes to",
       {}},
      {"vorn-host render in.wav o.wav --png - >p.png 2>o.wav; s=$?; cat o.wav >&2; exit $s",
       1,
       kIntoTarget,
       {{"p.png", ""}, {"o.wav", kRefusal}, {"o2.wav", kRefusal}}},
      {"vorn-host editor --png o.wav 2>o2.wav; s=$?; cat o.wav >&2; exit $s",
       1,
       kPictureIntoError,
       {{"o.wav", "vorn-host: " + kPictureIntoError + ", which takes the messages: give another file\n"},
        {"o2.wav", "vorn-host: " + kPictureIntoError + ", which takes the messages: give another file\n"}}},
      {"vorn-host render in.wav o.wav --png /dev/fd/3 3<\"p.png (deleted)\"",
       1,
       "picture \"/dev/fd/3\": " + std::string(std::strerror(EBADF)),
       {}},
      {"exec 3>p.png && vorn-host render in.wav o.wav --png /proc/$$/fd/3",
       1,
       "another process has open",
       {{"p.png", ""}}},
  };
  // When each file was last modified.
  auto times = [](const std::string& folder) {
    std::vector<std::pair<std::string, struct timespec>> modified;
    for (const std::string& name : Entries(folder)) {
      struct stat st {};
      lstat((folder + "/" + name).c_str(), &st);
      modified.emplace_back(name, st.st_mtim);
    }
    return modified;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.fullDisk && geteuid() != 0) {
      std::fprintf(stderr, "skipped, a full disk needs root: %s\n", c.line.c_str());
      continue;
    }
    const std::string name = "descriptor_" + std::to_string(n++), folder = Path(name);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(folder + "/in.wav", ReadWholeFile(Path("in.wav")));
    WriteFile(folder + "/sc.wav", ReadWholeFile(Path("in.wav")));
    WriteFile(folder + "/o.wav", "the old audio");
    ASSERT_EQ(link((folder + "/o.wav").c_str(), (folder + "/o2.wav").c_str()), 0);
    WriteFile(folder + "/p.png (deleted)", "a user's picture");
    WriteFile(folder + "/st.state (deleted)", "a user's state");
    WriteFile(folder + "/st.bin", user);
    if (c.fullDisk) {
      ASSERT_EQ(mkdir((folder + "/small").c_str(), 0755), 0);
    }
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& file : Entries(folder))
      ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/" + file).c_str(), longAgo, 0), 0) << file;
    auto expected = held(folder);
    const auto timesBefore = times(folder);
    const HostRun r = c.fullDisk ? Shell("cd " + name +
                                             " && { mount -t tmpfs -o size=16k tmpfs small || exit 99; } && "
                                             "{ cat /dev/zero >small/filler; } 2>/dev/null; " +
                                             c.line,
                                         VORN_HOST_PROGRAM, "unshare -m bash")
                                 : Shell("cd " + name + " && " + c.line);
    if (c.fullDisk && r.code == 99) {
      std::fprintf(stderr, "skipped, no tmpfs can be mounted here: %s\n", c.line.c_str());
      continue;
    }
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    for (const auto& [file, bytes] : c.written) {
      const std::string wanted =
          bytes.rfind("@", 0) == 0 ? ReadWholeFile(Path("descriptor_reference/" + bytes.substr(1))) : bytes;
      const auto at =
          std::find_if(expected.begin(), expected.end(), [&](const auto& f) { return f.first == file; });
      if (at != expected.end()) {
        at->second = wanted;
      } else {
        expected.emplace_back(file, wanted);
      }
    }
    std::sort(expected.begin(), expected.end());
    const auto found = held(folder);
    ASSERT_EQ(found.size(), expected.size()) << r.err;
    for (size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].first, expected[k].first);
      EXPECT_TRUE(found[k].second == expected[k].second)
          << found[k].first << ": " << found[k].second.size() << " bytes, " << expected[k].second.size()
          << " wanted";
    }
    const auto timesAfter = times(folder);
    for (const auto& [file, before] : timesBefore) {
      const bool written =
          std::any_of(c.written.begin(), c.written.end(), [&](const auto& w) { return w.first == file; });
      const auto at =
          std::find_if(timesAfter.begin(), timesAfter.end(), [&](const auto& t) { return t.first == file; });
      if (!written && at != timesAfter.end()) {
        EXPECT_TRUE(at->second.tv_sec == before.tv_sec && at->second.tv_nsec == before.tv_nsec)
            << file << ": its modification time changed";
      }
    }
  }
}

// Two paths to one new file are refused as two paths to one existing file are: a new file's folder is
// compared by its device and inode, so a folder reached through a symbolic link or through a bind
// mount (as root, in a mount namespace of the command's own) is one folder, and one name in it one
// file. Nothing is written.
TEST_F(VornHost, TwoPathsToOneNewFileAreRefused) {
  ASSERT_EQ(mkdir(Path("bind_a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("bind_b").c_str(), 0755), 0);
  ASSERT_EQ(symlink("bind_a", Path("link_a").c_str()), 0);
  struct Case {
    std::string line, message;
    bool bound;  // run with bind_a mounted on bind_b
  } cases[] = {
      {"vorn-host render in.wav link_a/new.wav --png bind_a/new.wav",
       "picture \"bind_a/new.wav\" is the output \"link_a/new.wav\" too", false},
      {"vorn-host render in.wav bind_b/new.wav --png bind_a/new.wav",
       "picture \"bind_a/new.wav\" is the output \"bind_b/new.wav\" too", true},
      {"vorn-host render in.wav bind_b/new.wav --save-state bind_a/new.wav",
       "state file \"bind_a/new.wav\" is the output \"bind_b/new.wav\" too", true},
      {"vorn-host render in.wav o.wav --save-state bind_a/s.bin --png bind_b/s.bin",
       "picture \"bind_b/s.bin\" is the state file \"bind_a/s.bin\" too", true},
      {"vorn-host editor --png bind_b/e.out --save-state bind_a/e.out",
       "picture \"bind_b/e.out\" is the state file \"bind_a/e.out\" too", true},
  };
  const bool canBind = geteuid() == 0 && Shell("unshare -m mount --bind bind_a bind_b").code == 0;
  if (!canBind) std::fprintf(stderr, "skipped the bind mounts: they need root and unshare(1)\n");
  for (const Case& c : cases) {
    if (c.bound && !canBind) continue;
    const HostRun r =
        Shell(c.bound ? "unshare -m bash -c \"$(declare -f vorn-host); mount --bind bind_a bind_b && " +
                            c.line + "\""
                      : c.line);
    EXPECT_EQ(r.code, 1) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << ": " << r.err;
    EXPECT_EQ(Entries(Path("bind_a")), std::vector<std::string>{}) << c.line;
    EXPECT_EQ(Entries(Path("bind_b")), std::vector<std::string>{}) << c.line;
    EXPECT_NE(access(Path("o.wav").c_str(), F_OK), 0) << c.line;
  }
}

// A target that is a mount point (a file bind-mounted onto its path, as containers mount single
// files) is written in place, through the mount, by the render and by the editor alike: the job
// succeeds, every output holds what the same command writes into new files, the mounted file holds
// its output, and the file under the mount stays as it was. Mounts need root and unshare(1).
TEST_F(VornHost, MountedTargetsAreWrittenInPlace) {
  const bool canBind =
      geteuid() == 0 && Shell("touch bind_probe && unshare -m mount --bind in.wav bind_probe").code == 0;
  if (!canBind) GTEST_SKIP() << "bind mounts need root and unshare(1)";
  struct Case {
    std::string line;  // with D for the folder of the outputs
    std::vector<std::string> outputs;
    std::string mounted;  // the output that is a mount point
  } cases[] = {
      {"vorn-host render in.wav D/out.wav --save-state D/st.bin --png D/pic.png",
       {"out.wav", "st.bin", "pic.png"},
       "pic.png"},
      {"vorn-host render in.wav D/out.wav", {"out.wav"}, "out.wav"},
      {"vorn-host editor --png D/p.png --save-state D/s.bin", {"p.png", "s.bin"}, "s.bin"},
  };
  auto in = [](std::string line, const std::string& folder) {
    for (size_t at; (at = line.find("D/")) != std::string::npos;) line.replace(at, 1, folder);
    return line;
  };
  for (const char* folder : {"mount_ref", "mount_in"}) ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
  for (const Case& c : cases) {
    for (const std::string& name : c.outputs) unlink(Path("mount_ref/" + name).c_str());
    const HostRun reference = Shell(in(c.line, "mount_ref") + " >/dev/null");
    ASSERT_EQ(reference.code, 0) << c.line << ": " << reference.err;
    for (const std::string& name : c.outputs) WriteFile(Path("mount_in/" + name), "the old bytes");
    WriteFile(Path("mount_in/mounted"), "the mounted file's old bytes");
    const HostRun r =
        Shell("unshare -m bash -c \"$(declare -f vorn-host); mount --bind mount_in/mounted mount_in/" +
              c.mounted + " && " + in(c.line, "mount_in") + " >/dev/null\"");
    EXPECT_EQ(r.code, 0) << c.line << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.line;
    for (const std::string& name : c.outputs) {
      const std::string written = Path(name == c.mounted ? "mount_in/mounted" : "mount_in/" + name);
      EXPECT_TRUE(ReadWholeFile(written) == ReadWholeFile(Path("mount_ref/" + name)))
          << c.line << ": " << name;
    }
    EXPECT_EQ(ReadWholeFile(Path("mount_in/" + c.mounted)), "the old bytes") << c.line << ": under the mount";
  }
}

// A job that must wait for a target it writes in place, which another process holds (flock(2), as
// `flock FILE command` takes it), says so on standard error once and goes on when it is let go. Jobs
// take such targets in one order: two jobs into the same two files with a second name each, the
// output of the one being the state of the other and the other way round, both end once the holder
// lets go, whichever of them got which first; each file then holds one job's whole output. Run a
// few times, since without that order the two would wait for each other only when the first one
// freed takes the held file first.
TEST_F(VornHost, JobsWaitingForATargetSaySoAndTakeTheirTargetsInOneOrder) {
  const std::string in = Path("in.wav"), x = Path("lock_x.wav"), y = Path("lock_y.wav");
  ASSERT_EQ(Render({in, Path("lock_reference.wav"), "--save-state", Path("lock_reference.state")}).code, 0);
  const std::string audio = ReadWholeFile(Path("lock_reference.wav")),
                    state = ReadWholeFile(Path("lock_reference.state"));
  const std::string waiting = "vorn-host: waiting for \"" + x + "\", held by another process\n";
  for (int round = 0; round < 3; ++round) {
    for (const std::string& path : {x, y}) {
      WriteFile(path, "the old bytes");
      unlink((path + "_too").c_str());
      ASSERT_EQ(link(path.c_str(), (path + "_too").c_str()), 0);
    }
    const int holder = open(x.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    HostProcess first({"render", in, x, "--save-state", y});
    EXPECT_TRUE(first.WaitForError("waiting for", 60000)) << "round " << round << ": " << first.SoFar().err;
    HostProcess second({"render", in, y, "--save-state", x});
    EXPECT_TRUE(second.WaitForError("waiting for", 60000)) << "round " << round << ": " << second.SoFar().err;
    close(holder);
    const bool ended = first.WaitForEnd(30000) && second.WaitForEnd(30000);
    ASSERT_TRUE(ended) << "round " << round << ": the jobs wait for each other";
    const HostRun one = first.Finish(), two = second.Finish();
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(one.err, waiting) << "round " << round;
    EXPECT_EQ(two.err.find("waiting for"), two.err.rfind("waiting for")) << two.err;
    const std::string nowX = ReadWholeFile(x), nowY = ReadWholeFile(y);
    EXPECT_TRUE((nowX == audio && nowY == state) || (nowX == state && nowY == audio)) << "round " << round;
    EXPECT_TRUE(ReadWholeFile(x + "_too") == nowX && ReadWholeFile(y + "_too") == nowY) << "round " << round;
  }
}

// What goes to standard output goes there alone, whatever standard output is and by whichever of
// its names: the audio, a state or a picture has the bytes the same render writes into a file (the
// summary goes to standard error), and a WAV stream that lands in a file gets its true sizes at
// the end, as sox writes one, whether its length was known in advance or not.
TEST_F(VornHost, AnOutputOnStandardOutputGetsItAlone) {
  std::string header, samples, rendered;
  SizelessStream(&header, &samples, &rendered);
  WriteFile(Path("sizeless.wav"), header + samples);
  ASSERT_EQ(
      Render({Path("in16.wav"), Path("ref.wav"), "--save-state", Path("ref.state"), "--png", Path("ref.png")})
          .code,
      0);
  const std::string wav = ReadWholeFile(Path("ref.wav")), state = ReadWholeFile(Path("ref.state")),
                    png = ReadWholeFile(Path("ref.png"));
  ASSERT_TRUE(wav == rendered);
  struct Case {
    std::string line, file;
    const std::string& expected;
  } cases[] = {
      {"vorn-host render in16.wav - > dash.wav", "dash.wav", wav},
      {"vorn-host render in16.wav /dev/stdout > stdout.wav", "stdout.wav", wav},
      {"vorn-host render in16.wav /dev/fd/1 > fd.wav", "fd.wav", wav},
      {"vorn-host render in16.wav /proc/self/fd/1 > proc.wav", "proc.wav", wav},
      {"vorn-host render in16.wav - | cat > piped.wav", "piped.wav", wav},
      {"cat sizeless.wav | vorn-host render - - > stream.wav", "stream.wav", wav},
      {"cat sizeless.wav | vorn-host render /dev/stdin /dev/stdout >> appended.wav", "appended.wav", wav},
      {"vorn-host render in16.wav o.wav --save-state /dev/stdout > state.bin", "state.bin", state},
      {"vorn-host render in16.wav o.wav --png - > picture.png", "picture.png", png},
  };
  for (const Case& c : cases) {
    const HostRun r = Shell(c.line);
    ASSERT_EQ(r.code, 0) << c.line << ": " << r.err;
    EXPECT_TRUE(ReadWholeFile(Path(c.file)) == c.expected)
        << c.line << ": " << ReadWholeFile(Path(c.file)).size() << " bytes, " << c.expected.size()
        << " expected";
    EXPECT_NE(r.err.find("latency: "), std::string::npos) << c.line << ": " << r.err;
  }
  // sox reads the stream that landed in a file to its end without a complaint.
  EXPECT_EQ(vorn::test::RunShell("sox " + Path("stream.wav") + " -n 2>" + Path("sox.txt")), 0);
  EXPECT_EQ(ReadWholeFile(Path("sox.txt")), "");
}

// A name as long as the file system allows is written, every output's (its hidden temporary is
// named to fit beside it; a name of several bytes a character is cut between characters), and
// one longer than that is refused before any work.
TEST_F(VornHost, NamesAsLongAsTheFileSystemAllowsAreWritten) {
  const std::string folder = Path("long");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(Render({Path("in.wav"), Path("long_ref.wav"), "--save-state", Path("long_ref.state")}).code, 0);
  const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GE(nameMax, 255);
  auto named = [&](size_t bytes, const std::string& fill, const std::string& extension) {
    std::string name;
    while (name.size() + fill.size() + extension.size() <= bytes) name += fill;
    name += std::string(bytes - name.size() - extension.size(), 'x');
    return name + extension;
  };
  const std::string utf8 = "\xC3\xA9";  // two bytes a character
  struct Case {
    std::string out, state;
  } cases[] = {
      {named(242, "a", ".wav"), named(243, "s", ".state")},
      {named(static_cast<size_t>(nameMax), "b", ".wav"),
       named(static_cast<size_t>(nameMax) - 1, utf8, ".state")},
      {named(static_cast<size_t>(nameMax) - 2, utf8, ".wav"),
       named(static_cast<size_t>(nameMax), utf8, ".st")},
  };
  for (const Case& c : cases) {
    const HostRun r = Render({Path("in.wav"), folder + "/" + c.out, "--save-state", folder + "/" + c.state});
    ASSERT_EQ(r.code, 0) << c.out.size() << " bytes: " << r.err;
    EXPECT_TRUE(ReadWholeFile(folder + "/" + c.out) == ReadWholeFile(Path("long_ref.wav"))) << c.out.size();
    EXPECT_TRUE(ReadWholeFile(folder + "/" + c.state) == ReadWholeFile(Path("long_ref.state")))
        << c.state.size();
    std::vector<std::string> expected = {c.out, c.state};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(folder), expected) << c.out.size();
    for (const std::string& name : Entries(folder)) unlink((folder + "/" + name).c_str());
  }
  HostRunOptions terminal;
  terminal.stderrOnTerminal = true;
  for (const char* option : {"--png", "--save-state", ""}) {
    std::vector<std::string> args = {Path("in.wav"), folder + "/o.wav"};
    const std::string tooLong = folder + "/" + named(static_cast<size_t>(nameMax) + 1, "c", ".wav");
    if (*option)
      args.insert(args.end(), {option, tooLong});
    else
      args[1] = tooLong;
    const HostRun r = Render(args, terminal);
    EXPECT_EQ(r.code, 1) << option;
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << option << ": " << r.err;
    EXPECT_EQ(r.err.find('%'), std::string::npos) << option << ": rendered before refusing: " << r.err;
    EXPECT_TRUE(Entries(folder).empty()) << option;
  }
}

// A FLAC file cut short, an intact FLAC stream through a pipe, the same cut short, an Ogg file cut
// short (whose length libsndfile cannot find), an intact Ogg stream and the same cut short, and a
// WAV stream that ends before the length its header gives are read to where they end, with a
// warning for the cut ones, on a pipe as from a file: the bypassed output holds what sox decodes
// from the same bytes.
TEST_F(VornHost, CutFlacAndOggFilesAndFlacStreamsAreReadToWhereTheyEnd) {
  // Long enough that the first 60 % of the Ogg file hold several pages of audio.
  ASSERT_EQ(Sox("-n -r 44100 -c 2 -b 16 " + Path("source.wav") + " synth 1 whitenoise sine 3000 gain -6"), 0);
  ASSERT_EQ(Sox(Path("source.wav") + " " + Path("whole.flac")), 0);
  ASSERT_EQ(Sox(Path("source.wav") + " " + Path("whole.ogg")), 0);
  const std::string flac = ReadWholeFile(Path("whole.flac")), ogg = ReadWholeFile(Path("whole.ogg"));
  WriteFile(Path("cut.flac"), flac.substr(0, flac.size() * 6 / 10));
  WriteFile(Path("cut.ogg"), ogg.substr(0, ogg.size() * 6 / 10));
  for (const char* name : {"whole.flac", "cut.flac", "cut.ogg"}) {
    // sox says the cut FLAC fails, but writes what it decoded up to there.
    const int failed =
        Sox(Path(name) + " -e floating-point -b 32 " + Path(std::string("sox_") + name + ".wav"));
    EXPECT_TRUE(failed == 0 || std::string(name) == "cut.flac") << name;
  }
  ASSERT_EQ(Sox(Path("whole.ogg") + " -e floating-point -b 32 " + Path("sox_whole.ogg.wav")), 0);
  const Audio whole = ReadAudio(Path("sox_whole.flac.wav")), cutFlac = ReadAudio(Path("sox_cut.flac.wav")),
              cutOgg = ReadAudio(Path("sox_cut.ogg.wav")), wholeOgg = ReadAudio(Path("sox_whole.ogg.wav"));
  // A WAV stream whose header gives the whole length, cut after 1000 of its frames.
  const std::string wav = ReadWholeFile(Path("source.wav"));
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  Audio cutWav = ReadAudio(Path("source.wav"));
  cutWav.samples.resize(2 * 1000);
  ASSERT_TRUE(whole == ReadAudio(Path("source.wav")));
  ASSERT_GT(cutFlac.samples.size(), 0u);
  ASSERT_LT(cutFlac.samples.size(), whole.samples.size());
  ASSERT_GT(cutOgg.samples.size(), 0u);
  ASSERT_LT(cutOgg.samples.size(), whole.samples.size());
  struct Case {
    const char* what;
    std::string input, fed;
    const Audio& expected;
    double tolerance;
    bool warned;
  } cases[] = {
      {"cut FLAC file", Path("cut.flac"), "", cutFlac, 0.0, true},
      {"FLAC stream", "-", flac, whole, 0.0, false},
      {"cut FLAC stream", "-", flac.substr(0, flac.size() * 6 / 10), cutFlac, 0.0, true},
      {"cut Ogg file", Path("cut.ogg"), "", cutOgg, 1.0 / 32768, true},  // sox decodes Vorbis to 16 bits
      {"Ogg stream", "-", ogg, wholeOgg, 1.0 / 32768, false},
      {"cut Ogg stream", "-", ogg.substr(0, ogg.size() * 6 / 10), cutOgg, 1.0 / 32768, true},
      {"cut WAV stream", "-", wav.substr(0, data + 8 + 2 * 2 * 1000), cutWav, 0.0, true},
  };
  for (const Case& c : cases) {
    for (const char* out : {"read.wav", "-"}) {
      SCOPED_TRACE(std::string(c.what) + " to " + out);
      const std::string target = *out == '-' ? out : Path(out);
      const HostRun r = RunHost({"render", c.input, target, "--bypass"}, {}, c.fed);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err.find("warning") != std::string::npos, c.warned) << r.err;
      if (c.warned) {
        EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
      }
      if (*out == '-') {
        // A stream's header promises no more than follows it: the length read, or open-ended.
        const size_t data = r.out.find("data");
        ASSERT_NE(data, std::string::npos);
        uint32_t promised = 0;
        for (int i = 3; i >= 0; --i)
          promised = (promised << 8) | static_cast<unsigned char>(r.out[data + 4 + i]);
        EXPECT_TRUE(promised == 0xFFFFFFFFu || promised == r.out.size() - data - 8) << promised;
        WriteFile(Path("read.wav"), r.out);
      }
      const Audio got = ReadAudio(Path("read.wav"));
      EXPECT_EQ(got.channels, c.expected.channels);
      ASSERT_EQ(got.samples.size(), c.expected.samples.size());
      double worst = 0.0;
      for (size_t i = 0; i < got.samples.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(got.samples[i] - c.expected.samples[i])));
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

// An input whose reads fail (a damaged disk: EIO from the middle of the file on) ends the job with
// the read error alone, and changes no target: no warning first that the file seems cut short, in a
// format whose length libsndfile looks for at the end (Ogg) or one whose header gives it (a WAV cut
// short); no audio that the decoder of coded samples made up where its reads failed, in every
// format of them (whose decoders take a failed read for the end of the data, or for zeros), as
// input or as side chain; and reads that fail in the header are named as what they are, not as a
// fault of the format.
TEST_F(VornHost, AnInputWhoseReadsFailSaysOnlyThat) {
  ASSERT_EQ(Sox("-n -r 44100 -c 2 -b 16 " + Path("failing.wav") + " synth 1 whitenoise gain -6"), 0);
  ASSERT_EQ(Sox(Path("failing.wav") + " " + Path("failing.ogg")), 0);
  const std::string wav = ReadWholeFile(Path("failing.wav"));
  WriteFile(Path("failing_cut.wav"), wav.substr(0, wav.size() * 2 / 3));
  // Reads that fail in the header, before libsndfile knows the format: a read error all the same.
  for (const char* name : {"failing.aiff", "failing.caf", "failing.w64", "failing.au", "failing.flac"})
    ASSERT_EQ(Sox(Path("failing.wav") + " " + Path(name)), 0) << name;
  // In the audio as in the header, the system's reason alone.
  struct Case {
    std::string file;
    long from;  // the first byte that cannot be read; -1: from the middle on
    bool sideChain;
  };
  std::vector<Case> cases;
  for (const auto& [name, from] : std::vector<std::pair<const char*, long>>{{"failing.ogg", -1},
                                                                            {"failing_cut.wav", -1},
                                                                            {"failing.wav", -1},
                                                                            {"failing.wav", 20},
                                                                            {"failing.aiff", 20},
                                                                            {"failing.caf", 20},
                                                                            {"failing.w64", 50},
                                                                            {"failing.au", 10},
                                                                            {"failing.flac", 10},
                                                                            {"failing.ogg", 10}})
    cases.push_back({Path(name), from, false});
  const std::string folder = Path("failing_coded");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  size_t coded = 0;
  std::string imaWav;
  for (const std::string& file : EveryFormatWritten(folder)) {
    if (!CodedSamples(FormatOf(file))) continue;
    cases.push_back({file, -1, false});
    ++coded;
    if (FormatOf(file) == (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM)) imaWav = file;
  }
  EXPECT_GE(coded, 15u);
  // As the side chain of an input at its rate.
  ASSERT_FALSE(imaWav.empty());
  ASSERT_EQ(Sox("-n -r 16000 -c 2 -b 16 " + Path("failing_16k.wav") + " synth 0.3 whitenoise gain -6"), 0);
  cases.push_back({imaWav, -1, true});
  WriteFile(Path("failing_out.wav"), "the old audio");
  for (const Case& c : cases) {
    char real[PATH_MAX];
    ASSERT_NE(realpath(c.file.c_str(), real), nullptr) << c.file;
    const std::string bytes = ReadWholeFile(real);
    HostRunOptions failing;
    const char* asan = std::getenv("ASAN_OPTIONS");
    failing.environment = {"LD_PRELOAD=" VORN_FAILING_READS, std::string("VORN_FAIL_READS_OF=") + real,
                           "VORN_FAIL_READS_FROM=" + std::to_string(c.from < 0 ? bytes.size() / 2 : c.from),
                           std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    // What is tested is the reading: the fixture plug-in loads in a fraction of the product's time.
    std::vector<std::string> args = {real, Path("failing_out.wav"), "--bypass", "--plugin",
                                     VORN_FIXTURE_BUNDLE};
    if (c.sideChain)
      args = {Path("failing_16k.wav"), Path("failing_out.wav"), "--bypass", "--sidechain", real, "--set",
              "SC Toggle=On"};
    const HostRun r = Render(args, failing);
    EXPECT_EQ(r.code, 1) << c.file << ": " << r.err;
    EXPECT_EQ(r.err, std::string("vorn-host: cannot read ") + (c.sideChain ? "side-chain input" : "input") +
                         " \"" + real + "\": Input/output error\n")
        << c.file << " from " << c.from;
    EXPECT_EQ(ReadWholeFile(Path("failing_out.wav")), "the old audio") << c.file;
    // Read whole, the same file renders; cut short, it says so.
    const HostRun whole =
        Render({real, Path("failing_whole.wav"), "--bypass", "--plugin", VORN_FIXTURE_BUNDLE});
    EXPECT_EQ(whole.code, 0) << c.file << ": " << whole.err;
    EXPECT_EQ(whole.err.find("cut short") != std::string::npos, c.file == Path("failing_cut.wav"))
        << whole.err;
  }
}

// Opening a file costs a small part of rendering it: a file of coded samples, whose decoder can
// seek (IMA ADPCM) or not (DWVW, NMS ADPCM, GSM 6.10), is not decoded from its start to find the
// frames it holds. Its bytes are read about once, but that libsndfile reads the whole of a DWVW
// AIFF each time it opens one (three times here: the file, and the length its header gives looked
// for twice), and that a stream of bits cut short is read through once more before.
TEST_F(VornHost, AFileOfCodedSamplesIsReadAboutOnce) {
  const struct {
    int format;
    bool cut;
    double most;  // bytes read, in the file's lengths
  } cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_32, false, 1.2}, {SF_FORMAT_WAV | SF_FORMAT_GSM610, false, 1.2},
      {SF_FORMAT_AIFF | SF_FORMAT_GSM610, false, 1.2},      {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, false, 1.2},
      {SF_FORMAT_AIFF | SF_FORMAT_DWVW_16, false, 4.2},     {SF_FORMAT_AIFF | SF_FORMAT_DWVW_16, true, 6.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 16000;
    info.format = c.format;
    const std::string file = Path("read_once.bin"), counted = Path("read_once.count");
    ASSERT_TRUE(WriteSignal(file, info, 20 * 16000));
    if (c.cut) WriteFile(file, ReadWholeFile(file).substr(0, ReadWholeFile(file).size() - 100));
    char real[PATH_MAX];
    ASSERT_NE(realpath(file.c_str(), real), nullptr);
    HostRunOptions counting;
    const char* asan = std::getenv("ASAN_OPTIONS");
    counting.environment = {"LD_PRELOAD=" VORN_FAILING_READS, std::string("VORN_FAIL_READS_OF=") + real,
                            "VORN_COUNT_READS_INTO=" + counted,
                            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    const HostRun r =
        Render({real, Path("read_once.wav"), "--bypass", "--plugin", VORN_FIXTURE_BUNDLE}, counting);
    ASSERT_EQ(r.code, 0) << r.err;
    const double size = static_cast<double>(ReadWholeFile(file).size());
    const double read = std::atof(ReadWholeFile(counted).c_str());
    EXPECT_GE(read, size);
    EXPECT_LE(read, c.most * size);
  }
}

// A file with more than one audio chunk (another after its audio, a copy of it, an empty one after
// or before it) gives the audio of one of them, its frames counted from that chunk, as libsndfile
// reads a file that holds only that chunk: of coded samples in WAV or AIFF the last, as libsndfile
// reads such a file; in W64, and of samples of a fixed size, which a pipe streams from the first,
// the first. Where the chunk read holds no audio, or libsndfile cannot read the file, the job fails
// saying that the file holds more than one audio chunk. By name and on a pipe alike.
TEST_F(VornHost, AFileWithMoreThanOneAudioChunkGivesTheAudioOfOneOrSaysSo) {
  enum Read { kFirst, kLast, kNone };
  const struct {
    int format;
    Read read;
  } formats[] = {
      {SF_FORMAT_WAV | SF_FORMAT_GSM610, kLast},   {SF_FORMAT_AIFF | SF_FORMAT_GSM610, kLast},
      {SF_FORMAT_AIFF | SF_FORMAT_DWVW_16, kLast}, {SF_FORMAT_AIFF | SF_FORMAT_DWVW_24, kLast},
      {SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, kLast}, {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, kNone},
      {SF_FORMAT_W64 | SF_FORMAT_GSM610, kFirst},  {SF_FORMAT_WAV | SF_FORMAT_PCM_16, kFirst},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kFirst}, {SF_FORMAT_W64 | SF_FORMAT_PCM_16, kFirst},
  };
  enum Layout { kCopyAfter, kOtherAfter, kEmptyAfter, kEmptyBefore };
  const char* const kLayouts[] = {"a copy after", "another after", "an empty one after",
                                  "an empty one before"};
  // 6400 frames: whole pairs of GSM 6.10 blocks in a WAV, which libsndfile reads without a pad byte.
  constexpr sf_count_t kFrames = 6400;
  for (const auto& f : formats) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 8000;
    info.format = f.format;
    ASSERT_TRUE(WriteSignal(Path("chunks_one.bin"), info, kFrames)) << std::hex << f.format;
    // The other: a tone.
    SNDFILE* other = sf_open(Path("chunks_other.bin").c_str(), SFM_WRITE, &info);
    ASSERT_NE(other, nullptr);
    std::vector<float> tone(kFrames);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
    ASSERT_EQ(sf_writef_float(other, tone.data(), kFrames), kFrames);
    sf_close(other);
    const ChunkedFile one = ChunkedFile::Split(ReadWholeFile(Path("chunks_one.bin")));
    const ChunkedFile two = ChunkedFile::Split(ReadWholeFile(Path("chunks_other.bin")));
    const size_t audio = one.Audio();
    ASSERT_LT(audio, one.chunks.size());
    for (const Layout layout : {kCopyAfter, kOtherAfter, kEmptyAfter, kEmptyBefore}) {
      char what[64];
      std::snprintf(what, sizeof what, "format %08x, %s", f.format, kLayouts[layout]);
      SCOPED_TRACE(what);
      const std::string added = layout == kCopyAfter    ? one.chunks[audio]
                                : layout == kOtherAfter ? two.chunks[two.Audio()]
                                                        : one.EmptyAudio();
      ChunkedFile both = one;
      both.chunks.insert(both.chunks.begin() + static_cast<std::ptrdiff_t>(audio + (layout != kEmptyBefore)),
                         added);
      const std::string file = Path("chunks_two.bin");
      WriteFile(file, both.Join());
      // The file that holds only the chunk read.
      const size_t read = f.read == kFirst ? audio : audio + 1;
      ChunkedFile only = both;
      only.chunks.erase(only.chunks.begin() + static_cast<std::ptrdiff_t>(read == audio ? audio + 1 : audio));
      WriteFile(Path("chunks_only.bin"), only.Join());
      const bool readsNone = f.read == kNone || both.chunks[read] == one.EmptyAudio();

      const HostRun named =
          Render({file, Path("chunks_name.wav"), "--bypass", "--plugin", VORN_FIXTURE_BUNDLE});
      const HostRun piped =
          RunHost({"render", "-", Path("chunks_pipe.wav"), "--bypass", "--plugin", VORN_FIXTURE_BUNDLE}, {},
                  both.Join());
      const std::string byName = named.err;
      std::string onAPipe = byName;
      for (size_t at; (at = onAPipe.find("\"" + file + "\"")) != std::string::npos;)
        onAPipe.replace(at, file.size() + 2, "\"-\"");
      EXPECT_EQ(piped.code, named.code);
      EXPECT_EQ(piped.err, onAPipe);
      if (readsNone) {
        EXPECT_EQ(named.code, 1);
        EXPECT_NE(byName.find("input \"" + file + "\" holds more than one audio chunk"), std::string::npos)
            << byName;
        continue;
      }
      EXPECT_EQ(named.code, 0) << byName;
      if (named.code != 0) continue;
      EXPECT_EQ(byName, "");
      const Audio expected = ReadAudio(Path("chunks_only.bin"));
      EXPECT_GE(expected.samples.size(), static_cast<size_t>(kFrames));
      for (const char* out : {"chunks_name.wav", "chunks_pipe.wav"}) {
        const Audio got = ReadAudio(Path(out));
        EXPECT_TRUE(got == expected) << out << ": " << got.samples.size() << " frames of "
                                     << expected.samples.size();
      }
    }
  }
}

// libsndfile measures a W64's samples of a fixed size by the file's length: what follows its data
// chunk (markers, a summary list, another chunk before a second data chunk) would be read as
// audio, full-scale clicks or floats of 1e36. Of every kind, the audio ends where the data chunk
// ends (its pad left out), by name and on a pipe, as libsndfile reads the same file with nothing
// after its audio; a data chunk that gives no length, as libsndfile leaves it until the file is
// closed (a recording cut off), is still read to the file's end.
TEST_F(VornHost, AW64sAudioEndsWhereItsDataChunkEnds) {
  const int encodings[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32,
                           SF_FORMAT_FLOAT,  SF_FORMAT_DOUBLE, SF_FORMAT_ULAW,   SF_FORMAT_ALAW};
  // 4001 frames: a mono data chunk of 1-, 2- or 3-byte samples is followed by a pad.
  constexpr sf_count_t kFrames = 4001;
  // A chunk of markers whose bytes, taken for samples, are loud in every encoding.
  const std::string marker = std::string("mark\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16) +
                             ChunkedFile::Bytes(24 + 64, 8, false) + std::string(64, '\x7F');
  enum Layout { kChunkAfter, kChunkAfterCut, kChunkBetweenTwoDataChunks, kNoLength };
  const char* const kLayouts[] = {"a chunk after", "a chunk after, cut in it",
                                  "a chunk between two data chunks", "a data chunk that gives no length"};
  int channels = 1;
  for (const int encoding : encodings) {
    channels = 3 - channels;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_W64 | encoding;
    ASSERT_TRUE(WriteSignal(Path("w64_whole.w64"), info, kFrames)) << std::hex << encoding;
    const std::string whole = ReadWholeFile(Path("w64_whole.w64"));
    const Audio expected = ReadAudio(Path("w64_whole.w64"));
    ASSERT_EQ(expected.samples.size(), static_cast<size_t>(kFrames * channels));
    const ChunkedFile one = ChunkedFile::Split(whole);
    const size_t audio = one.Audio();
    ASSERT_EQ(audio + 1, one.chunks.size()) << "the data chunk is not the last";
    std::string padded = one.chunks[audio];
    padded.resize((padded.size() + 7) / 8 * 8, '\0');
    for (const Layout layout : {kChunkAfter, kChunkAfterCut, kChunkBetweenTwoDataChunks, kNoLength}) {
      char what[96];
      std::snprintf(what, sizeof what, "encoding %04x, %d channels, %s", encoding, channels,
                    kLayouts[layout]);
      SCOPED_TRACE(what);
      ChunkedFile file = one;
      if (layout == kNoLength) {
        const std::string& data = one.chunks[audio];
        file.chunks[audio] = data.substr(0, 16) + ChunkedFile::Bytes(24, 8, false) + data.substr(24);
      } else {
        file.chunks[audio] = padded;
        file.chunks.push_back(marker);
      }
      if (layout == kChunkBetweenTwoDataChunks) file.chunks.push_back(one.chunks[audio]);
      std::string bytes = file.Join();
      if (layout == kChunkAfterCut) bytes.resize(bytes.size() - 40);
      WriteFile(Path("w64_after.w64"), bytes);
      const HostRun named =
          Render({Path("w64_after.w64"), Path("w64_name.wav"), "--bypass", "--plugin", VORN_FIXTURE_BUNDLE});
      const HostRun piped = RunHost(
          {"render", "-", Path("w64_pipe.wav"), "--bypass", "--plugin", VORN_FIXTURE_BUNDLE}, {}, bytes);
      for (const HostRun* r : {&named, &piped}) {
        EXPECT_EQ(r->code, 0) << r->err;
        EXPECT_EQ(r->err, "");
      }
      for (const char* out : {"w64_name.wav", "w64_pipe.wav"}) {
        const Audio got = ReadAudio(Path(out));
        EXPECT_TRUE(got == expected) << out << ": " << got.samples.size() / static_cast<size_t>(channels)
                                     << " frames of " << kFrames;
      }
    }
  }
}

// A render into 24-bit FLAC, which holds nothing beyond full scale, says how many samples it
// clipped: as many as sox clips reading the float render of the same settings. A float format and a
// render within full scale clip nothing.
TEST_F(VornHost, TheSummaryCountsTheSamplesAFormatClipped) {
  const std::vector<std::string> loud = {"--set", "Output Gain=12"};
  auto render = [&](const char* name, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {Path("in.wav"), Path(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    const HostRun r = Render(args);
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    return r.out;
  };
  const std::string wav = render("loud.wav", loud), flac = render("loud.flac", loud),
                    quiet = render("quiet.flac", {});
  ASSERT_EQ(vorn::test::RunShell("sox " + Path("loud.wav") + " -n 2>" + Path("sox.txt")), 0);
  const std::string sox = ReadWholeFile(Path("sox.txt"));
  const size_t at = sox.find("input clipped ");
  ASSERT_NE(at, std::string::npos) << sox;
  const long soxClipped = std::strtol(sox.c_str() + at + 14, nullptr, 10);
  ASSERT_GT(soxClipped, 0);
  EXPECT_NE(flac.find("(" + std::to_string(soxClipped) + " samples clipped at 0 dBFS in 24-bit FLAC) -> "),
            std::string::npos)
      << flac;
  EXPECT_EQ(wav.find("clipped"), std::string::npos) << wav;
  EXPECT_EQ(quiet.find("clipped"), std::string::npos) << quiet;
}

// Every field of the WAV and AIFF-C headers as the formats define them, for 1, 2 and 8 channels,
// in a file and in a stream on standard output (whose length is known in advance here).
TEST_F(VornHost, HeadersHoldWhatTheirFormatsDefine) {
  auto le = [](const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
  };
  auto be = [](const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
  };
  constexpr uint32_t kRate = 44100;
  for (uint32_t channels : {1u, 2u, 8u}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    const std::string in = Path("ch" + std::to_string(channels) + ".wav");
    ASSERT_EQ(
        Sox("-n -r 44100 -b 16 -c " + std::to_string(channels) + " " + in + " synth 0.1 whitenoise gain -6"),
        0);
    const uint32_t frames = 4410, data = frames * channels * 4;
    const HostRun toPipe = Render({in, "-"});
    ASSERT_EQ(toPipe.code, 0) << toPipe.err;
    ASSERT_EQ(Render({in, Path("h.wav")}).code, 0);
    ASSERT_EQ(Render({in, Path("h.aif")}).code, 0);
    for (const std::string& w : {ReadWholeFile(Path("h.wav")), toPipe.out}) {
      ASSERT_EQ(w.size(), 58u + data);
      EXPECT_EQ(w.substr(0, 4), "RIFF");
      EXPECT_EQ(le(w, 4, 4), w.size() - 8);
      EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
      EXPECT_EQ(le(w, 16, 4), 18u);                   // the format chunk's size
      EXPECT_EQ(le(w, 20, 2), 3u);                    // IEEE float
      EXPECT_EQ(le(w, 22, 2), channels);              // channels
      EXPECT_EQ(le(w, 24, 4), kRate);                 // frames a second
      EXPECT_EQ(le(w, 28, 4), kRate * channels * 4);  // bytes a second
      EXPECT_EQ(le(w, 32, 2), channels * 4);          // bytes a frame
      EXPECT_EQ(le(w, 34, 2), 32u);                   // bits a sample
      EXPECT_EQ(le(w, 36, 2), 0u);                    // no extension
      EXPECT_EQ(w.substr(38, 4), "fact");
      EXPECT_EQ(le(w, 42, 4), 4u);
      EXPECT_EQ(le(w, 46, 4), frames);
      EXPECT_EQ(w.substr(50, 4), "data");
      EXPECT_EQ(le(w, 54, 4), data);
    }
    const std::string a = ReadWholeFile(Path("h.aif"));
    ASSERT_EQ(a.size(), 92u + data);
    EXPECT_EQ(a.substr(0, 4), "FORM");
    EXPECT_EQ(be(a, 4, 4), a.size() - 8);
    EXPECT_EQ(a.substr(8, 8), "AIFCFVER");
    EXPECT_EQ(be(a, 16, 4), 4u);
    EXPECT_EQ(be(a, 20, 4), 0xA2805140u);  // AIFF-C version 1
    EXPECT_EQ(a.substr(24, 4), "COMM");
    EXPECT_EQ(be(a, 28, 4), 44u);
    EXPECT_EQ(be(a, 32, 2), channels);
    EXPECT_EQ(be(a, 34, 4), frames);
    EXPECT_EQ(be(a, 38, 2), 32u);
    // The rate as an 80-bit extended float: 44100 = 0xAC44 x 2^0, the mantissa's top bit set.
    EXPECT_EQ(be(a, 40, 2), 16383u + 15u);
    EXPECT_EQ(be(a, 42, 4), 0xAC440000u);
    EXPECT_EQ(be(a, 46, 4), 0u);
    EXPECT_EQ(a.substr(50, 4), "fl32");
    EXPECT_EQ(a.substr(54, 22), std::string("\x15") + "32-bit floating point");  // a Pascal string
    EXPECT_EQ(a.substr(76, 4), "SSND");  // the string and its length byte are of even length: no pad
    EXPECT_EQ(be(a, 80, 4), 8u + data);
    EXPECT_EQ(be(a, 84, 4), 0u);  // offset
    EXPECT_EQ(be(a, 88, 4), 0u);  // block size
  }
}

// --block takes a whole number in 1 .. 65536, checked with the command line (status 2) before any
// file is touched.
TEST_F(VornHost, ABadBlockLengthIsAWrongCommandLine) {
  for (const char* block : {"0", "-1", "65537", "", "x", "64k", "1.5", "99999999999999999999"}) {
    const HostRun r = Render({Path("in.wav"), Path("never_block.wav"), "--block", block});
    EXPECT_EQ(r.code, 2) << "\"" << block << "\": " << r.err;
    EXPECT_NE(r.err.find("--block needs a whole number in 1 .. 65536"), std::string::npos) << r.err;
    EXPECT_NE(access(Path("never_block.wav").c_str(), F_OK), 0) << block;
  }
  ASSERT_EQ(Sox("-n -r 44100 -c 1 " + Path("short.wav") + " synth 0.05 whitenoise"), 0);
  for (const char* block : {"1", "65536"})
    EXPECT_EQ(Render({Path("short.wav"), Path("block_ok.wav"), "--block", block}).code, 0) << block;
}

// A render shorter than a frame of the editor (its timer first draws after 1/60 s), down to no
// frames at all, writes its audio and its picture: the editor as it stands when the render ends.
TEST_F(VornHost, ARenderShorterThanAFrameOfTheEditorStillDrawsIt) {
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 16 " + Path("frames700.wav") + " synth 700s sine 300"), 0);
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 16 " + Path("frames1_mono.wav") + " synth 1s sine 300"), 0);
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 16 " + Path("frames0_mono.wav") + " trim 0 0"), 0);
  for (int frames : {700, 1, 0}) {
    const std::string in = Path(frames == 700 ? "frames700.wav"
                                : frames == 1 ? "frames1_mono.wav"
                                              : "frames0_mono.wav");
    const std::string out = Path("short_drawn.wav"), png = Path("short_drawn.png");
    std::remove(out.c_str());
    std::remove(png.c_str());
    const HostRun r = Render({in, out, "--png", png});
    ASSERT_EQ(r.code, 0) << frames << " frames: " << r.err;
    EXPECT_EQ(ReadAudio(out).samples.size(), static_cast<size_t>(frames));
    const Picture picture = ReadPicture(png);
    EXPECT_EQ(picture.width, 872) << frames << " frames";
    EXPECT_EQ(picture.height, 498) << frames << " frames";
  }
}

// A start-up preset the plug-in does not apply (it cannot read it, or it is not a preset of this
// plug-in) leaves every instance at the factory values: the summary names it as not applied, with
// why, and the render is the factory render, bit for bit; so does info, asked for a few of them (each
// run loads the plug-in anew, slow under the sanitizers). The file stays as it was. One the plug-in
// applies is named as before.
TEST_F(VornHost, AStartupPresetThePlugInDoesNotApplyIsNotNamedAsApplied) {
  const std::string valid = UserPresetXml(kGainParam);
  std::string deep = "    <Data>";
  for (int i = 0; i < 70; ++i) deep += "<a>";
  for (int i = 0; i < 70; ++i) deep += "</a>";
  deep += "</Data>\n";
  std::string other = valid;
  other.replace(other.find("VORNMono"), 8, "OtherPlug");
  const struct {
    const char* name;
    std::string bytes;
    const char* why;  // empty for the one applied
    bool info;
  } files[] = {
      {"empty", "", "it is empty", true},
      {"garbage", std::string("\x01\x02\xff not a preset <<<", 20), "it is no XML document", false},
      {"cut", valid.substr(0, valid.size() / 2), "it is no XML document", false},
      {"other", other, "it is not a preset of VORNMono", true},
      {"huge", std::string(5 << 20, 'j'), "it is larger than any preset", false},
      {"deep", UserPresetXml(kGainParam, deep), "it is no XML document", false},
      {"valid", valid, "", true},
  };
  ASSERT_EQ(mkdir(Path("no_startup").c_str(), 0755), 0);
  HostRunOptions factory;
  factory.environment = {"XDG_DATA_HOME=" + Path("no_startup")};
  const HostRun reference = Render({Path("in.wav"), Path("factory_startup.wav")}, factory);
  ASSERT_EQ(reference.code, 0) << reference.err;
  const std::string factoryAudio = ReadWholeFile(Path("factory_startup.wav"));
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string data = Path(std::string("startup_") + f.name),
                      preset = data + "/VORNMono/RTAS/default.vrx";
    ASSERT_EQ(vorn::test::RunShell("mkdir -p " + data + "/VORNMono/RTAS"), 0);
    WriteFile(preset, f.bytes);
    HostRunOptions user;
    user.environment = {"XDG_DATA_HOME=" + data};
    const HostRun r = Render({Path("in.wav"), Path("startup_out.wav")}, user);
    ASSERT_EQ(r.code, 0) << r.err;
    const HostRun info = f.info ? RunHost({"info"}, user) : HostRun{0, 0, "", ""};
    ASSERT_EQ(info.code, 0) << info.err;
    const std::string named = "start-up preset \"" + preset + "\"";
    if (*f.why) {
      EXPECT_NE(r.out.find(named + " not applied: " + f.why), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find(", " + named), std::string::npos) << r.out;
      if (f.info) {
        EXPECT_NE(info.out.find(named + " not applied: " + f.why), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("every new instance starts from it"), std::string::npos) << info.out;
      }
      EXPECT_TRUE(ReadWholeFile(Path("startup_out.wav")) == factoryAudio);
    } else {
      EXPECT_NE(r.out.find(", " + named), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("not applied"), std::string::npos) << r.out;
      EXPECT_NE(info.out.find(named + ": every new instance starts from it"), std::string::npos) << info.out;
      EXPECT_FALSE(ReadWholeFile(Path("startup_out.wav")) == factoryAudio);
    }
    EXPECT_TRUE(ReadWholeFile(preset) == f.bytes);
  }
}

// Standard output redirected into the file named as the output (by the shell, so that the target
// is emptied first; with a second name, so that it is written in place) gets no summary: the
// summary goes to standard error, and the file holds the audio alone.
TEST_F(VornHost, AnOutputThatStandardOutputIsRedirectedIntoGetsNoSummary) {
  ASSERT_EQ(Render({Path("in.wav"), Path("redirect_reference.wav")}).code, 0);
  const std::string reference = ReadWholeFile(Path("redirect_reference.wav"));
  const struct {
    std::string line, file, otherName;
  } cases[] = {
      {"vorn-host render in.wav redirected.wav > redirected.wav", "redirected.wav", ""},
      {": > linked.wav; ln -f linked.wav linked_too.wav; vorn-host render in.wav linked.wav > linked.wav",
       "linked.wav", "linked_too.wav"},
  };
  for (const auto& c : cases) {
    const HostRun r = Shell(c.line);
    ASSERT_EQ(r.code, 0) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find("latency: "), std::string::npos) << c.line << ": " << r.err;
    EXPECT_TRUE(ReadWholeFile(Path(c.file)) == reference) << c.line;
    if (!c.otherName.empty()) {
      EXPECT_EQ(Inode(Path(c.file)), Inode(Path(c.otherName))) << c.line;
    }
  }
}

// A folder that can no longer take a name when the outputs are put in place (made read-only while
// the render runs) stops the job before any target is replaced, also one written in place, which
// needs no name. Run as a user other than root, who ignores modes.
TEST_F(VornHost, AFolderMadeReadOnlyDuringTheRenderStopsItBeforeAnyTargetIsReplaced) {
  VORN_NEEDS_OTHER_USERS(othersCannotEnter_);
  const std::string folder = RunnersFolder("read_only_later"), states = folder + "/states";
  const std::string out = folder + "/out.wav", outLink = folder + "/out_link.wav",
                    state = states + "/s.state";
  ASSERT_EQ(mkdir(states.c_str(), 0755), 0);
  GiveToRunner(states);
  WriteFile(out, "the old audio");
  GiveToRunner(out);
  ASSERT_EQ(link(out.c_str(), outLink.c_str()), 0);  // written in place
  WriteFile(state, "the old state");
  GiveToRunner(state);
  std::string header, samples;
  SizelessStream(&header, &samples);
  HostRunOptions user = AsRunner();
  user.stderrOnTerminal = true;
  HostProcess render({"render", "-", out, "--save-state", state}, user);
  render.Feed(header + samples);
  ASSERT_TRUE(render.WaitForError("real time")) << render.SoFar().err;
  const std::vector<std::string> before = Entries(folder);
  ASSERT_EQ(chmod(states.c_str(), 0555), 0);
  const HostRun r = render.Finish();  // the input ends: the render finishes
  EXPECT_EQ(chmod(states.c_str(), 0755), 0);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write state file \"" + state + "\": " + std::strerror(EACCES)),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadWholeFile(out), "the old audio");
  EXPECT_EQ(ReadWholeFile(outLink), "the old audio");
  EXPECT_EQ(ReadWholeFile(state), "the old state");
  EXPECT_EQ(Entries(folder), before);
  EXPECT_EQ(Entries(states), std::vector<std::string>{"s.state"});
}

// The XDG rules make a relative XDG_DATA_HOME invalid: the plug-in then keeps its folders under the
// home folder, and the host looks for the start-up preset there too. A start-up preset under the
// relative folder (seen from the current folder) is neither applied nor named; the same folder given
// absolutely is both.
TEST_F(VornHost, ARelativeDataFolderIsIgnored) {
  ASSERT_EQ(vorn::test::RunShell("mkdir -p " + Path("relative_data/VORNMono/RTAS")), 0);
  WriteFile(Path("relative_data/VORNMono/RTAS/default.vrx"), UserPresetXml(kGainParam));
  ASSERT_EQ(vorn::test::RunShell("mkdir -p " + Path("relative_home")), 0);
  // Each line in a shell of its own, with a home whose data folder is empty.
  auto run = [&](const std::string& data, const std::string& line) {
    return Shell("(export HOME='" + Path("relative_home") + "'; " +
                 (data.empty() ? "unset XDG_DATA_HOME" : "export XDG_DATA_HOME=" + data) + "; " + line + ")");
  };
  ASSERT_EQ(run("relative_data", "vorn-host render in.wav relative.wav > relative.txt").code, 0);
  ASSERT_EQ(run("relative_data", "vorn-host info > relative_info.txt").code, 0);
  ASSERT_EQ(run("\"$PWD/relative_data\"", "vorn-host render in.wav absolute.wav > absolute.txt").code, 0);
  ASSERT_EQ(run("", "vorn-host render in.wav home.wav > home.txt").code, 0);
  EXPECT_TRUE(ReadWholeFile(Path("relative.wav")) == ReadWholeFile(Path("home.wav")));
  EXPECT_FALSE(ReadWholeFile(Path("absolute.wav")) == ReadWholeFile(Path("home.wav")));
  EXPECT_EQ(ReadWholeFile(Path("relative.txt")).find("start-up preset \""), std::string::npos)
      << ReadWholeFile(Path("relative.txt"));
  EXPECT_EQ(ReadWholeFile(Path("relative_info.txt")).find("start-up preset \""), std::string::npos)
      << ReadWholeFile(Path("relative_info.txt"));
  EXPECT_NE(ReadWholeFile(Path("absolute.txt")).find(", start-up preset \"" + Path("relative_data")),
            std::string::npos)
      << ReadWholeFile(Path("absolute.txt"));
}

// A render appended to standard output (">>") leaves what the file held before it as it was: its
// stream follows those bytes, and its header, put right at the end where the length was not known
// in advance, is the stream's own, at its own start.
TEST_F(VornHost, ARenderAppendedToStandardOutputLeavesWhatWasThere) {
  std::string header, samples, rendered;
  SizelessStream(&header, &samples, &rendered);
  WriteFile(Path("appended_sizeless.wav"), header + samples);
  const std::string earlier = "the bytes that were there before\n";
  for (const char* line : {"vorn-host render in16.wav - >> after.wav",
                           "cat appended_sizeless.wav | vorn-host render - /dev/stdout >> after.wav"}) {
    WriteFile(Path("after.wav"), earlier);
    const HostRun r = Shell(line);
    ASSERT_EQ(r.code, 0) << line << ": " << r.err;
    const std::string after = ReadWholeFile(Path("after.wav"));
    EXPECT_TRUE(after == earlier + rendered)
        << line << ": " << after.size() << " bytes, " << earlier.size() + rendered.size()
        << " expected; begins " << after.substr(0, 8);
  }
}

// The start-up preset the instances read is an input of the render or the editor: a state or a
// picture to be saved over it, by its path or through a link, is refused before any work, applied
// or not, and the file stays as it was.
TEST_F(VornHost, NoOutputWritesTheStartupPresetTheInstancesRead) {
  const std::string data = Path("startup_input"), folder = data + "/VORNMono/RTAS",
                    preset = folder + "/default.vrx";
  ASSERT_EQ(vorn::test::RunShell("mkdir -p " + folder), 0);
  ASSERT_EQ(symlink(preset.c_str(), Path("to_startup.vrx").c_str()), 0);
  HostRunOptions user;
  user.environment = {"XDG_DATA_HOME=" + data};
  for (const std::string& bytes : {UserPresetXml(kGainParam), std::string("not a preset")}) {
    WriteFile(preset, bytes);
    for (const std::vector<std::string>& output : {std::vector<std::string>{"--save-state", preset},
                                                   {"--png", preset},
                                                   {"--save-state", Path("to_startup.vrx")}}) {
      const HostRun r = Render({Path("in.wav"), Path("never_startup.wav"), output[0], output[1]}, user);
      EXPECT_EQ(r.code, 1) << output[0] << " " << output[1] << ": " << r.err;
      EXPECT_NE(r.err.find("is the start-up preset \"" + preset + "\""), std::string::npos) << r.err;
      EXPECT_TRUE(ReadWholeFile(preset) == bytes) << output[0] << " " << output[1];
      EXPECT_NE(access(Path("never_startup.wav").c_str(), F_OK), 0);
    }
    // The editor's instance starts from it too: its state and picture may not write it either.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"editor", "--png", Path("never_startup.png"), "--save-state", preset},
          {"editor", "--png", Path("to_startup.vrx")}}) {
      const HostRun r = RunHost(args, user);
      EXPECT_EQ(r.code, 1) << args.back() << ": " << r.err;
      EXPECT_NE(r.err.find("is the start-up preset \"" + preset + "\""), std::string::npos) << r.err;
      EXPECT_TRUE(ReadWholeFile(preset) == bytes) << args.back();
      EXPECT_NE(access(Path("never_startup.png").c_str(), F_OK), 0);
    }
  }
}

// Standard output redirected into one of the render's inputs (the input, the side chain, a state
// read, the start-up preset, standard input's own file) is not written: the summary goes to standard
// error, as when standard output is the output, and every input stays as it was.
TEST_F(VornHost, StandardOutputRedirectedIntoAnInputGetsNoSummary) {
  const std::string data = Path("summary_data");
  ASSERT_EQ(vorn::test::RunShell("mkdir -p " + data + "/VORNMono/RTAS"), 0);
  WriteFile(data + "/VORNMono/RTAS/default.vrx", UserPresetXml(kGainParam));
  ASSERT_EQ(Sox("-n -r 48000 -c 1 -b 24 " + Path("summary_sc.wav") + " synth 0.4 pinknoise gain -3"), 0);
  ASSERT_EQ(Sox(Path("in.wav") + " " + Path("summary_in.wav")), 0);
  ASSERT_EQ(Render({Path("in.wav"), Path("summary_o.wav"), "--save-state", Path("summary.state")}).code, 0);
  const struct {
    std::string line, input;
  } cases[] = {
      {"vorn-host render summary_in.wav o.wav >> summary_in.wav", "summary_in.wav"},
      {"vorn-host render - o.wav < summary_in.wav >> summary_in.wav", "summary_in.wav"},
      {"vorn-host render in.wav o.wav --sidechain summary_sc.wav >> summary_sc.wav", "summary_sc.wav"},
      {"vorn-host render in.wav o.wav --state summary.state >> summary.state", "summary.state"},
      {"XDG_DATA_HOME=\"$PWD/summary_data\" vorn-host render in.wav o.wav >> "
       "summary_data/VORNMono/RTAS/default.vrx",
       "summary_data/VORNMono/RTAS/default.vrx"},
  };
  for (const auto& c : cases) {
    const std::string before = ReadWholeFile(Path(c.input));
    const HostRun r = Shell(c.line);
    ASSERT_EQ(r.code, 0) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find("latency: "), std::string::npos) << c.line << ": " << r.err;
    EXPECT_TRUE(ReadWholeFile(Path(c.input)) == before) << c.line;
  }
}

// Something at the start-up preset's path that is no file the plug-in reads (a folder, a FIFO, a
// link to nothing, a loop of links), or a folder this user may not look into, leaves every instance
// at the factory values, and the summary and info say so in the "not applied" line, with why. A
// FIFO is not waited on. The locked folder's case runs as another user when the tests run as root.
TEST_F(VornHost, AStartupPresetThatIsNoFileIsNamedAsNotApplied) {
  ASSERT_EQ(mkdir(Path("no_file_factory").c_str(), 0755), 0);
  HostRunOptions factory;
  factory.environment = {"XDG_DATA_HOME=" + Path("no_file_factory")};
  ASSERT_EQ(Render({Path("in.wav"), Path("no_file_factory.wav")}, factory).code, 0);
  const std::string factoryAudio = ReadWholeFile(Path("no_file_factory.wav"));
  const HostRunOptions runner = AsRunner();
  const std::string runners = RunnersFolder("no_file_runner");
  enum class Kind { kFolder, kFifo, kDangling, kLoop, kLocked };
  const struct {
    const char* name;
    Kind kind;
    const char* why;
  } cases[] = {
      {"folder", Kind::kFolder, "it is a folder"},
      {"fifo", Kind::kFifo, "it is a FIFO"},
      {"dangling", Kind::kDangling, "it is a symbolic link to a file that is not there"},
      {"loop", Kind::kLoop, "it is a loop of symbolic links"},
      {"locked", Kind::kLocked, "this user may not look into its folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == Kind::kLocked && !othersCannotEnter_.failure.empty()) {
      ADD_FAILURE() << othersCannotEnter_.failure;
      continue;
    }
    if (c.kind == Kind::kLocked && !othersCannotEnter_.why.empty()) {
      std::fprintf(stderr, "skipped the locked folder: %s\n", othersCannotEnter_.why.c_str());
      continue;
    }
    const std::string data = Path(std::string("no_file_") + c.name), folder = data + "/VORNMono/RTAS",
                      preset = folder + "/default.vrx";
    ASSERT_EQ(vorn::test::RunShell("mkdir -p " + folder), 0);
    switch (c.kind) {
      case Kind::kFolder:
        ASSERT_EQ(mkdir(preset.c_str(), 0755), 0);
        break;
      case Kind::kFifo:
        ASSERT_EQ(mkfifo(preset.c_str(), 0644), 0);
        break;
      case Kind::kDangling:
        ASSERT_EQ(symlink("nothing.vrx", preset.c_str()), 0);
        break;
      case Kind::kLoop:
        ASSERT_EQ(symlink("default.vrx", preset.c_str()), 0);
        break;
      case Kind::kLocked:
        WriteFile(preset, UserPresetXml(kGainParam));
        ASSERT_EQ(chmod(folder.c_str(), 0), 0);
        break;
    }
    HostRunOptions user = c.kind == Kind::kLocked ? runner : HostRunOptions{};
    user.environment = {"XDG_DATA_HOME=" + data};
    const std::string out = (c.kind == Kind::kLocked ? runners : dir_) + "/no_file_out.wav";
    // Each ends on its own (no reader or writer is waited for), or fails here.
    HostProcess render({"render", Path("in.wav"), out}, user);
    ASSERT_TRUE(render.WaitForEnd(120000)) << "still running: " << render.SoFar().err;
    const HostRun r = render.Finish();
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string line = "start-up preset \"" + preset + "\" not applied: " + c.why;
    EXPECT_NE(r.out.find(line + "; the instances started from the factory values"), std::string::npos)
        << r.out;
    EXPECT_TRUE(ReadWholeFile(out) == factoryAudio);
    if (c.kind == Kind::kFifo || c.kind == Kind::kLocked) {  // info finds it as the render does
      HostProcess info({"info"}, user);
      ASSERT_TRUE(info.WaitForEnd(120000)) << "still running: " << info.SoFar().err;
      const HostRun i = info.Finish();
      ASSERT_EQ(i.code, 0) << i.err;
      EXPECT_NE(i.out.find(line + "; every new instance starts from the factory values"), std::string::npos)
          << i.out;
    }
    if (c.kind == Kind::kLocked) {
      EXPECT_EQ(chmod(folder.c_str(), 0755), 0);
    }
  }
}

// --plugin names a file as every other name on the command line does: a name without a slash is a
// file in the current folder, not a library the loader looks for along its path (where the system's
// libm lies).
TEST_F(VornHost, APluginNamedWithoutASlashIsAFileInTheCurrentFolder) {
  const std::string folder = Path("bare_plugin"), host = VORN_HOST_PROGRAM;
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(vorn::test::RunShell("cp " + host.substr(0, host.rfind('/')) + "/libVORNMono.so " + folder), 0);
  const HostRun here =
      Shell("cd bare_plugin && vorn-host render ../in.wav ../bare.wav --plugin libVORNMono.so > ../bare.txt");
  EXPECT_EQ(here.code, 0) << here.err;
  const HostRun system = Shell("vorn-host render in.wav bare_libm.wav --plugin libm.so.6");
  EXPECT_EQ(system.code, 1) << system.err;
  EXPECT_NE(system.err.find("cannot load plug-in \"libm.so.6\": ./libm.so.6: "), std::string::npos)
      << system.err;
  EXPECT_NE(access(Path("bare_libm.wav").c_str(), F_OK), 0);
}

}  // namespace
