// The custom threshold's outside forms: the hex record of preset files and the ".cth" file, their
// round trips, and hostile input, which must be refused without reading past the data and without
// changing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "fakes/ScriptedGraphics.h"
#include "plugin/EditorFactory.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"

namespace {

using vorn::test::ScopedDataHome;
using Bytes = std::vector<unsigned char>;

// Reads the whole file as raw bytes through stream iterators; an empty file gives an empty vector.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stores v least significant byte first at b[at..at+3], without bounds checks, so b must already
// hold at+4 bytes. For example, 134 (0x86) becomes 86 00 00 00, as in the header the first test
// expects.
void PutU32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
// Copies the double's bit pattern into an integer and stores it least significant byte first, the
// same byte order PutU32 uses.
void PutDouble(Bytes& b, std::size_t at, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(bits >> (8 * i));
}
// Reverses PutDouble: the loop starts at the last byte, so b[at+7] ends up as the most significant
// byte of the bit pattern.
double GetDouble(const Bytes& b, std::size_t at) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + i];
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Uppercase hex, high nibble first, two characters per byte: 0x2D gives "2D". This is the form
// WriteCustomThresholdHex produces, so spoilt bytes can be re-encoded for the reader.
std::string HexOf(const Bytes& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}
// Decodes two characters at a time; the loop condition drops a trailing odd character. Only the
// writer's own output is passed in here.
Bytes BytesOfHex(const std::string& s) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Editor maker installed by ScriptedEditors; every editor it makes is a ScriptedGraphics, which is
// what Dialogs() casts to.
IGraphics* MakeScripted(IPlugBase* plug, int w, int h, int fps) { return new ScriptedGraphics(plug, w, h, fps); }

// Instances made while this lives get an editor that records its message dialogs.
struct ScriptedEditors {
  ScriptedEditors() { SetPluginEditorMaker(&MakeScripted); }
  ~ScriptedEditors() { SetPluginEditorMaker(nullptr); }
};

class ThresholdFiles : public ::testing::Test {
 protected:

  // The static_cast holds only because the maker was installed before plug was created.
  ScriptedGraphics& Dialogs() { return *static_cast<ScriptedGraphics*>(plug->GetGraphics()); }
  // Every test file lives under the scoped data home's root.
  std::string Path(const char* name) const { return home.Root() + "/" + name; }

  ScopedDataHome home;
  // Declared before plug, so the maker is in place when the instance is built, and plug is
  // destroyed before the maker is cleared (members are destroyed in reverse order).
  ScriptedEditors editors;
  std::unique_ptr<VORNMono> plug{CreateVORNMonoInstance()};
};

TEST_F(ThresholdFiles, FlatDefaultExportsAndImportsExactly) {
  const std::string path = Path("flat.cth");
  ASSERT_TRUE(plug->WriteCthFile(path.c_str()));
  const Bytes bytes = ReadFile(path);
  // 12 header bytes (magic, version 1, count 134) plus 134 frequencies and 134 levels of 8 bytes
  // each: 12 + 2144 = 2156.
  ASSERT_EQ(bytes.size(), 2156u);
  const Bytes header = {0x20, 0x48, 0x54, 0x43, 0x01, 0x00, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
  // Frequencies start at byte 12 and levels start after all 134 frequencies; every level of the
  // flat default holds the same value.
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    EXPECT_EQ(GetDouble(bytes, 12 + 8 * i), plug->mCurrentThreshold.frequencies[i]);
    EXPECT_EQ(GetDouble(bytes, 12 + 8 * (kCustomThresholdBands + i)), 0.1258925411794219);
  }

  const CustomThresholdSpectrum before = plug->mCurrentThreshold;
  // Spoils the levels so the read must restore every one of them.
  std::fill(std::begin(plug->mCurrentThreshold.levels), std::end(plug->mCurrentThreshold.levels), 0.5);
  ASSERT_TRUE(plug->ReadCthFile(path.c_str()));
  // memcmp compares bit patterns, which is stricter than == on doubles.
  EXPECT_EQ(std::memcmp(before.frequencies, plug->mCurrentThreshold.frequencies, sizeof before.frequencies), 0);
  EXPECT_EQ(std::memcmp(before.levels, plug->mCurrentThreshold.levels, sizeof before.levels), 0);
  // A second export must give byte-identical output, so read and write lose nothing.
  ASSERT_TRUE(plug->WriteCthFile(Path("again.cth").c_str()));
  EXPECT_EQ(ReadFile(Path("again.cth")), bytes);
  // A successful read shows no message.
  EXPECT_TRUE(Dialogs().dialogs.empty());
}

TEST_F(ThresholdFiles, HostileFilesAreRefusedWithTheirMessageAndChangeNothing) {
  const std::string good = Path("good.cth");
  ASSERT_TRUE(plug->WriteCthFile(good.c_str()));
  const Bytes valid = ReadFile(good);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Byte offset of the first level: 12 + 8·134 = 1084.
  const std::size_t levels = 12 + 8 * kCustomThresholdBands;
  // The cases pin down which check fails first. A file too short to hold the magic (empty, 3
  // bytes) gets "Wrong File Type", while one that stops after the version gets "Wrong File Len".
  // Non-finite, negative, zero or unordered values also get "Wrong File Type".
  const Case cases[] = {
      {"count 133", [](Bytes& b) { PutU32(b, 8, 133); }, "Wrong File Len"},
      {"count -1", [](Bytes& b) { PutU32(b, 8, 0xFFFFFFFFu); }, "Wrong File Len"},
      {"huge count", [](Bytes& b) { PutU32(b, 8, 0x7FFFFFFFu); }, "Wrong File Len"},
      {"CTH in file order", [](Bytes& b) { b[0] = 0x43; b[1] = 0x54; b[2] = 0x48; b[3] = 0x20; }, "Wrong File Type"},
      {"3 bytes", [](Bytes& b) { b.resize(3); }, "Wrong File Type"},
      {"empty", [](Bytes& b) { b.clear(); }, "Wrong File Type"},
      {"version 2", [](Bytes& b) { PutU32(b, 4, 2); }, "Wrong File Version"},
      {"ends after the version", [](Bytes& b) { b.resize(8); }, "Wrong File Len"},
      {"cut inside the frequencies", [](Bytes& b) { b.resize(100); }, "Wrong File Len"},
      {"cut inside the levels", [](Bytes& b) { b.resize(2155); }, "Wrong File Len"},
      {"NaN level", [=](Bytes& b) { PutDouble(b, levels + 8 * 5, nan); }, "Wrong File Type"},
      {"infinite frequency", [](Bytes& b) { PutDouble(b, 12 + 8 * 9, HUGE_VAL); }, "Wrong File Type"},
      {"negative level", [=](Bytes& b) { PutDouble(b, levels, -1.0); }, "Wrong File Type"},
      {"frequency zero", [](Bytes& b) { PutDouble(b, 12, 0.0); }, "Wrong File Type"},
      {"unordered frequencies", [](Bytes& b) { PutDouble(b, 12 + 8 * 50, 5.0); }, "Wrong File Type"},
  };
  for (double& l : plug->mCurrentThreshold.levels) l = 0.75;  // something the files do not hold
  const CustomThresholdSpectrum before = plug->mCurrentThreshold;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of the valid file, so only its own spoil applies.
    Bytes bytes = valid;
    c.spoil(bytes);
    const std::string path = Path("hostile.cth");
    WriteFile(path, bytes);
    // Cleared first so exactly one dialog is expected per refused file.
    Dialogs().dialogs.clear();
    EXPECT_FALSE(plug->ReadCthFile(path.c_str()));
    ASSERT_EQ(Dialogs().dialogs.size(), 1u);
    EXPECT_EQ(Dialogs().dialogs[0].text, c.message);
    EXPECT_EQ(Dialogs().dialogs[0].caption, "Error");
    EXPECT_EQ(Dialogs().dialogs[0].type, 0);
    // Compares the whole struct, count included, so a refused read must leave even a partly
    // written band untouched.
    EXPECT_EQ(std::memcmp(&before, &plug->mCurrentThreshold, sizeof before), 0);
  }
  Dialogs().dialogs.clear();
  EXPECT_FALSE(plug->ReadCthFile(Path("missing.cth").c_str()));  // the caller shows the path
  EXPECT_TRUE(Dialogs().dialogs.empty());
}

TEST_F(ThresholdFiles, FailedExportKeepsTheOldFileAndLeavesNoTemporary) {
  // The folder does not exist, so opening the output fails at once.
  EXPECT_FALSE(plug->WriteCthFile(Path("no-such-folder/x.cth").c_str()));

  const std::string path = Path("kept.cth");
  WriteFile(path, Bytes{1, 2, 3});
  // A file-size limit below the file's size: the write fails part-way, as on a full disk.
  struct sigaction ignore {}, old {};
  // With SIGXFSZ ignored, exceeding the size limit makes the write fail with an error instead of
  // ending the process.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit limit{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  // 1000 bytes is below the 2156-byte export, so the write stops part-way.
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool ok = plug->WriteCthFile(path.c_str());
  // The limit and the handler are restored before any check, so a failing expectation cannot leave
  // them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(path), (Bytes{1, 2, 3}));
  int entries = 0;
  // Counts entries whose names begin with "kept.cth"; a leftover temporary named from the target
  // would make the count exceed one.
  for (const auto& e : std::filesystem::directory_iterator(home.Root()))
    if (e.path().filename().string().rfind("kept.cth", 0) == 0) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(ThresholdFiles, PushHandsTheCurrentSpectrumToTheEngineAndTheDisplay) {
  CustomThresholdSpectrum& t = plug->mCurrentThreshold;
  // Only band 40 is raised to 0.5, and the expected reference is that level in dB, 20·log10(0.5) ≈
  // −6.02.
  for (int i = 0; i < kCustomThresholdBands; ++i) t.levels[i] = (i == 40) ? 0.5 : 0.25;
  plug->PushCustomThreshold();
  EXPECT_NEAR(plug->mDynamics->GetCustomThresholdReferenceDb(), 20.0 * std::log10(0.5), 1e-9);
  ASSERT_NE(plug->GetEditorLinks().scope, nullptr);  // the layout made the analyser display
  const ScopeDataLinks& l = plug->GetScopeLinks();
  EXPECT_EQ(l.thresholdReferenceDb, plug->mDynamics->GetCustomThresholdReferenceDb());
  EXPECT_EQ(l.thresholdSlope, plug->mDynamics->GetCustomThresholdSlope());
  EXPECT_EQ(l.thresholdCount, kCustomThresholdBands);
  // The display's own copy, which the editor tick brings up to date.
  EXPECT_EQ(l.thresholdLevels, plug->mThresholdShown.levels);
  EXPECT_EQ(l.thresholdFrequencies, plug->mThresholdShown.frequencies);
  // After one tick the shown copy holds every current frequency and level.
  plug->HandleEditorTimer();
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    ASSERT_EQ(l.thresholdLevels.Load()[i], t.levels[i]) << i;
    ASSERT_EQ(l.thresholdFrequencies.Load()[i], t.frequencies[i]) << i;
  }
  EXPECT_EQ(l.thresholdLink0, 0);
  EXPECT_EQ(l.thresholdLink1, 0);
}

// The flat default's record begins with magic, version, name length 10, ten "-", the count twice
// and the first frequency 10.0.
constexpr const char* kFlatRecordStart =
    "20485443010000000A0000002D2D2D2D2D2D2D2D2D2D86000000860000000000000000002440";

TEST_F(ThresholdFiles, HexRecordRoundTrip) {
  std::string text = "prefix";
  const CustomThresholdSpectrum& t = plug->mCurrentThreshold;
  // 2182 bytes are returned: magic 4, version 4, name length 4, name 10, band count 4, frequency
  // count 4, frequencies 1072, level count 4, levels 1072, trailing magic 4. The hex, twice as
  // long, is appended after the existing text.
  EXPECT_EQ(WriteCustomThresholdHex(&text, "----------", t.count, t.frequencies, t.levels), 2182);
  ASSERT_EQ(text.size(), 6u + 4364u);
  EXPECT_EQ(text.substr(0, 6), "prefix");
  text.erase(0, 6);
  // 76 characters are 38 bytes, running from the magic through the first frequency.
  EXPECT_EQ(text.substr(0, 76), kFlatRecordStart);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); }));

  std::string name;
  int n = 0;
  double f[kCustomThresholdBands], l[kCustomThresholdBands];
  ASSERT_TRUE(ReadCustomThresholdHex(text, &name, &n, f, l));
  EXPECT_EQ(name, "----------");
  EXPECT_EQ(n, kCustomThresholdBands);
  EXPECT_EQ(std::memcmp(f, t.frequencies, sizeof f), 0);
  EXPECT_EQ(std::memcmp(l, t.levels, sizeof l), 0);
  std::string again;
  WriteCustomThresholdHex(&again, name, n, f, l);
  EXPECT_EQ(again, text);

  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
  // The reader accepts lowercase digits as well.
  EXPECT_TRUE(ReadCustomThresholdHex(lower, &name, &n, f, l));
  // An odd number of characters is refused.
  EXPECT_FALSE(ReadCustomThresholdHex(text.substr(0, text.size() - 1), &name, &n, f, l));
  EXPECT_FALSE(ReadCustomThresholdHex("", &name, &n, f, l));

  std::string unnamed;
  // An empty name still makes a valid record, and reading it replaces the old name with "".
  WriteCustomThresholdHex(&unnamed, "", t.count, t.frequencies, t.levels);
  name = "x";
  ASSERT_TRUE(ReadCustomThresholdHex(unnamed, &name, &n, f, l));
  EXPECT_EQ(name, "");
}

TEST_F(ThresholdFiles, HostileRecordsAreRefusedAndWriteNothing) {
  const CustomThresholdSpectrum& t = plug->mCurrentThreshold;
  std::string text;
  WriteCustomThresholdHex(&text, "----------", t.count, t.frequencies, t.levels);
  const Bytes valid = BytesOfHex(text);
  // Name length; the offsets below follow from it: counts at 22, 26 and 1102, frequencies at 30,
  // levels at 1106, trailing magic at 2178.
  const std::size_t a = 10;
  const std::size_t freqCount = 16 + a, freqs = 20 + a, levelCount = 20 + a + 8 * 134, lvls = levelCount + 4,
                    magic = lvls + 8 * 134;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  // Band counts are changed in all three places together where the test needs them consistent, so
  // 133 and 135 are refused for the value itself, not for a mismatch.
  const Case cases[] = {
      {"frequency count 200", [=](Bytes& b) { PutU32(b, freqCount, 200); }},
      {"band count -1", [=](Bytes& b) { PutU32(b, 12 + a, 0xFFFFFFFFu); PutU32(b, freqCount, 0xFFFFFFFFu); PutU32(b, levelCount, 0xFFFFFFFFu); }},
      {"band count 135", [=](Bytes& b) { PutU32(b, 12 + a, 135); PutU32(b, freqCount, 135); PutU32(b, levelCount, 135); }},
      {"band count 133", [=](Bytes& b) { PutU32(b, 12 + a, 133); PutU32(b, freqCount, 133); PutU32(b, levelCount, 133); }},
      {"name length 0x7FFFFFFF", [](Bytes& b) { PutU32(b, 8, 0x7FFFFFFFu); }},
      {"name length 0xFFFFFFF0", [](Bytes& b) { PutU32(b, 8, 0xFFFFFFF0u); }},
      {"name length past the end", [&](Bytes& b) { PutU32(b, 8, static_cast<uint32_t>(valid.size())); }},
      {"level count unequal", [=](Bytes& b) { PutU32(b, levelCount, 133); }},
      {"level count out of the record", [=](Bytes& b) { b.resize(levelCount + 2); }},
      {"missing trailing magic", [=](Bytes& b) { b.resize(magic); }},
      {"wrong trailing magic", [=](Bytes& b) { PutU32(b, magic, 0x20485443); }},
      {"wrong magic", [](Bytes& b) { PutU32(b, 0, 0x20485443); }},
      {"version 2", [](Bytes& b) { PutU32(b, 4, 2); }},
      {"11 bytes", [](Bytes& b) { b.resize(11); }},
      {"NaN level", [=](Bytes& b) { PutDouble(b, lvls + 8, std::numeric_limits<double>::quiet_NaN()); }},
      {"unordered frequencies", [=](Bytes& b) { PutDouble(b, freqs + 8 * 3, 1.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = valid;
    c.spoil(bytes);
    // Sentinels in every output show that a refused record writes nothing at all.
    std::string name = "untouched";
    int n = -7;
    double f[kCustomThresholdBands], l[kCustomThresholdBands];
    std::fill(std::begin(f), std::end(f), -3.0);
    std::fill(std::begin(l), std::end(l), -3.0);
    EXPECT_FALSE(ReadCustomThresholdHex(HexOf(bytes), &name, &n, f, l));
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(std::all_of(std::begin(f), std::end(f), [](double v) { return v == -3.0; }));
    EXPECT_TRUE(std::all_of(std::begin(l), std::end(l), [](double v) { return v == -3.0; }));
  }
  // Characters that are not hexadecimal digits drop their pair; the record then no longer adds up.
  std::string spoilt = text;
  // Hex position 100 is inside the frequency data.
  spoilt[100] = 'G';
  std::string name;
  int n = 0;
  double f[kCustomThresholdBands], l[kCustomThresholdBands];
  EXPECT_FALSE(ReadCustomThresholdHex(spoilt, &name, &n, f, l));
}

}  // namespace
