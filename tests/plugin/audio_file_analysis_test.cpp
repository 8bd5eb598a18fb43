// The audio-file analysis on its own: reference levels of sox-made files against numpy, step and
// label sequence, and the files it refuses, each with its message and nothing handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/AnalysisTestFiles.h"
#include "plugin/AudioFileAnalysis.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using vorn::test::MakeWav;
using vorn::test::WriteBytes;

// Records every label, alert and commit the analyzer sends, in order, so a test can check the
// whole sequence; a commit is always accepted.
struct FakeSink : AudioFileAnalysisSink {
  std::vector<std::string> labels;
  std::vector<std::pair<std::string, std::string>> alerts;  // text, title
  int commits = 0;
  std::string name;
  std::vector<double> frequencies, levels;

  // Pushed in place of a text when the analyzer hands the label back, so a restore can be told
  // apart from a shown label.
  static constexpr const char* kRestored = "(the threshold's name)";
  void ShowAnalysisLabel(const char* text) override { labels.emplace_back(text); }
  void RestoreThresholdLabel() override { labels.emplace_back(kRestored); }
  void ShowAnalysisAlert(const char* text, const char* title) override { alerts.emplace_back(text, title); }
  // Copies exactly kCustomThresholdBands values from each array, so the analyzer must pass
  // full-length arrays.
  bool CommitAnalysedThreshold(const std::string& n, const double* f, const double* l) override {
    ++commits;
    name = n;
    frequencies.assign(f, f + kCustomThresholdBands);
    levels.assign(l, l + kCustomThresholdBands);
    return true;
  }
  // The current threshold seen by the analyzer is the flat default in every band.
  void CopyCurrentLevels(double* l) override { std::fill(l, l + kCustomThresholdBands, kFlatThresholdLevel); }
};

// Runs the analysis to its end; returns how many calls returned true.
int RunToEnd(CAudioFileAnalyzer& a, int limit = 100000) {
  // Process is called before the limit is checked, so at the limit it runs once more before the
  // loop stops; the limit keeps an analysis that never ends from hanging the test.
  int trues = 0;
  while (a.Process() && trues < limit) ++trues;
  return trues;
}

// Each line that is neither empty nor starts with '#' is a file name followed by its expected band
// levels; a repeated name appends to the same list.
std::map<std::string, std::vector<double>> ReadReference() {
  std::map<std::string, std::vector<double>> out;
  std::ifstream in(vorn::test::SourcePath("tests/plugin/data/analysis/reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name;
    s >> name;
    std::vector<double>& v = out[name];
    for (double x; s >> x;) v.push_back(x);
  }
  return out;
}

// The expected levels come from the reference file; a success alert carries the name given to
// Start as its text and "Success!" as its title, and the label ends on that name.
TEST(AudioFileAnalysis, SoxFilesMatchTheNumpyReference) {
  const auto reference = ReadReference();
  ASSERT_EQ(reference.size(), 5u);
  for (const auto& [file, expected] : reference) {
    SCOPED_TRACE(file);
    ASSERT_EQ(expected.size(), size_t(kCustomThresholdBands));
    FakeSink sink;
    CAudioFileAnalyzer a;
    a.Start(&sink, vorn::test::SourcePath("tests/plugin/data/analysis/" + file), "stem");
    RunToEnd(a);
    ASSERT_EQ(sink.commits, 1) << a.Message();
    for (int i = 0; i < kCustomThresholdBands; ++i)
      EXPECT_NEAR(sink.levels[i], expected[i], 1e-6 * expected[i] + 1e-12) << "band " << i;
    EXPECT_EQ(sink.frequencies.back(), 22050.0);
    ASSERT_EQ(sink.alerts.size(), 1u);
    EXPECT_EQ(sink.alerts[0], std::make_pair(std::string("stem"), std::string("Success!")));
    EXPECT_EQ(sink.labels.back(), "stem");
  }
}

TEST(AudioFileAnalysis, SineAndStereoSumShapes) {
  auto analyse = [](const std::string& file) {
    FakeSink sink;
    CAudioFileAnalyzer a;
    a.Start(&sink, vorn::test::SourcePath("tests/plugin/data/analysis/" + file), "x");
    RunToEnd(a);
    return sink;
  };
  const FakeSink mono = analyse("sine1k_mono_s16_44k.wav");
  const FakeSink stereo = analyse("sine1k_stereo_f32_44k.wav");
  ASSERT_EQ(mono.commits, 1);
  ASSERT_EQ(stereo.commits, 1);
  // The band found in the mono result also indexes the stereo result, since both files share the
  // same rate and bands.
  const int peak = int(std::max_element(mono.levels.begin(), mono.levels.end()) - mono.levels.begin());
  EXPECT_NEAR(mono.frequencies[peak], 1000.0, 30.0);
  // The channels are summed: L = R measures twice the mono level (+6 dB) at the tone.
  EXPECT_NEAR(stereo.levels[peak] / mono.levels[peak], 2.0, 2e-3);
}

// The expected labels fit steps of 16384 frames over 49252 frames with percents rounded down:
// 16384/49252 is 33.3 %, 32768/49252 is 66.5 %, 49152/49252 is 99.8 %, then 100 % and the name.
TEST(AudioFileAnalysis, StepsAndProgressLabels) {
  vorn::test::TempDir dir;
  const std::string path = dir.Path() + "steps.wav";
  ASSERT_TRUE(WriteBytes(path, MakeWav(44100, 1, 16, 3 * 16384 + 100, vorn::test::TestTone)));
  FakeSink sink;
  CAudioFileAnalyzer a;
  a.Start(&sink, path, "steps");
  EXPECT_EQ(RunToEnd(a), 6);
  EXPECT_EQ(sink.labels, (std::vector<std::string>{"Analyzing: 0 %", "Analyzing: 33 %", "Analyzing: 66 %",
                                                   "Analyzing: 99 %", "Analyzing: 100 %", "steps"}));
  EXPECT_EQ(sink.commits, 1);
}

TEST(AudioFileAnalysis, RefusedFilesKeepTheThreshold) {
  vorn::test::TempDir dir;
  auto tone = vorn::test::TestTone;
  std::vector<uint8_t> rate0 = MakeWav(44100, 1, 16, 20000, tone);
  // In the header MakeWav writes, bytes 24 to 27 hold the sample rate, so this makes a rate of 0.
  rate0[24] = rate0[25] = rate0[26] = rate0[27] = 0;
  std::vector<uint8_t> truncated = MakeWav(44100, 1, 16, 40000, tone);
  // 44 + 80000 bytes are cut to 40022, so the data chunk claims more bytes than the file holds.
  truncated.resize(truncated.size() / 2);
  const std::string text = "just some text, not audio at all\n";

  // message is null only for a case that passes.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
    bool passes;
  };
  // The 8-bit, 1 kHz limit files stay near 600 kB while reaching the ten-minute limit; 800 Hz is
  // refused as corrupt rather than as too short.
  const std::vector<Case> cases = {
      {"empty.wav", {}, CAudioFileAnalyzer::kCorrupt, false},
      {"text.wav", std::vector<uint8_t>(text.begin(), text.end()), CAudioFileAnalyzer::kCorrupt, false},
      {"one_sample.wav", MakeWav(44100, 1, 16, 1, tone), CAudioFileAnalyzer::kTooShort, false},
      {"no_frames.wav", MakeWav(44100, 2, 16, 0, tone), CAudioFileAnalyzer::kTooShort, false},
      {"short.wav", MakeWav(44100, 1, 16, 10000, tone), CAudioFileAnalyzer::kTooShort, false},
      {"rate0.wav", rate0, CAudioFileAnalyzer::kCorrupt, false},
      {"truncated.wav", truncated, CAudioFileAnalyzer::kCorrupt, false},
      {"three.wav", MakeWav(44100, 3, 16, 20000, tone), CAudioFileAnalyzer::kChannels, false},
      {"low_rate.wav", MakeWav(800, 1, 16, 20000, tone), CAudioFileAnalyzer::kCorrupt, false},
      {"silent.wav", MakeWav(44100, 1, 16, 20000, [](uint32_t, int) { return 0.0; }), CAudioFileAnalyzer::kSilent,
       false},
      // Ten minutes at 1 kHz: 600000 frames pass, one more is refused by its header.
      {"limit.wav", MakeWav(1000, 1, 8, 600000, tone), nullptr, true},
      {"limit_plus_one.wav", MakeWav(1000, 1, 8, 600001, tone), CAudioFileAnalyzer::kTooLong, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path() + c.name;
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    FakeSink sink;
    CAudioFileAnalyzer a;
    a.Start(&sink, path, "name");
    RunToEnd(a);
    // Every file, refused or not, ends in exactly one alert.
    ASSERT_EQ(sink.alerts.size(), 1u);
    if (c.passes) {
      EXPECT_EQ(sink.commits, 1);
      EXPECT_EQ(sink.alerts[0].second, "Success!");
      continue;
    }
    EXPECT_EQ(sink.commits, 0);
    // A refusal shows the file's path as the text and the message as the title.
    EXPECT_EQ(sink.alerts[0], std::make_pair(path, std::string(c.message)));
    // The label changes only once the file has been loaded and the analysis runs; a failure after
    // that gives the label back to the threshold it still names.
    if (c.message != CAudioFileAnalyzer::kSilent) {
      // Every refusal except a silent file happens before the analysis starts, so no label is ever
      // shown.
      EXPECT_TRUE(sink.labels.empty());
    } else {
      // A silent file is only found out after reading all of it, so the label reaches 100 % and is
      // then handed back.
      ASSERT_GE(sink.labels.size(), 2u);
      EXPECT_EQ(sink.labels[sink.labels.size() - 2], "Analyzing: 100 %");
      EXPECT_EQ(sink.labels.back(), FakeSink::kRestored);
    }
  }
}

// A file name and threshold name full of printf conversions must come through unchanged in the
// label and the alert.
TEST(AudioFileAnalysis, FileNamesAreDataNotFormats) {
  vorn::test::TempDir dir;
  const std::string path = dir.Path() + "%n%s%x.wav";
  ASSERT_TRUE(WriteBytes(path, MakeWav(44100, 1, 16, 20000, vorn::test::TestTone)));
  FakeSink sink;
  CAudioFileAnalyzer a;
  a.Start(&sink, path, "%n%s%x");
  RunToEnd(a);
  ASSERT_EQ(sink.commits, 1);
  EXPECT_EQ(sink.labels.back(), "%n%s%x");
  EXPECT_EQ(sink.alerts[0].first, "%n%s%x");
}

}  // namespace
