// The editor commands, the editor timer and the worker tick on a plug-in whose editor records its
// dialogs and resizes: each command id with its observable effect, the needs-a-mouse-action rule,
// the audio-file analysis driven by worker ticks (silent output while it runs), and the timer's
// resize deferral, bypass indication, learn completion and allocation-free steady state.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "editor/menus/ICustomThresholdMenu.h"
#include "graphics/IGraphicsHeadless.h"
#include "plugin/AnalysisTestFiles.h"
#include "plugin/ChainTestRig.h"
#include "plugin/EditorFactory.h"
#include "support/AllocationCounter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using vorn::test::BoundControl;
using vorn::test::ChainRig;

// The editor as these tests need it: dialogs and resizes are recorded (dialogs come from the
// worker thread).
class RecordingGraphics : public IGraphicsHeadless {
 public:
  using IGraphicsHeadless::IGraphicsHeadless;
  // Takes the lock because analysis dialogs arrive from the worker thread while the test thread
  // reads them. Returning 1 gives every dialog the same answer, so no test here can branch on a
  // user's choice.
  int ShowMessageDialog(const char* text, const char* caption, int) override {
    std::lock_guard<std::mutex> lock(mutex);
    dialogs.emplace_back(text, caption);
    return 1;
  }
  // Records the requested size before forwarding to the headless base, so the editor's own resize
  // still takes place and a test can read back every size in order.
  bool Resize(int w, int h, bool keepControls) override {
    resizes.emplace_back(w, h);
    return IGraphicsHeadless::Resize(w, h, keepControls);
  }
  // Returns a copy made under the lock, so a test compares a consistent snapshot even if the
  // worker appends a dialog meanwhile.
  std::vector<std::pair<std::string, std::string>> Dialogs() {
    std::lock_guard<std::mutex> lock(mutex);
    return dialogs;
  }
  // Guards only the dialogs list; resizes are appended and read on the test thread without it.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> dialogs;
  std::vector<std::pair<int, int>> resizes;
};

// Has the editor-maker signature, so a plug-in built while it is installed gets this recording
// editor in place of its own.
IGraphics* MakeRecordingGraphics(IPlugBase* plug, int w, int h, int fps) {
  return new RecordingGraphics(plug, w, h, fps);
}

// A plug-in with the recording editor and the controls the commands address.
struct Rig {
  // The maker is installed only around building the chain and is then cleared, so plug-ins built
  // later elsewhere get the default editor. The static_cast below is valid only because this
  // plug-in was built while the recording maker was installed.
  explicit Rig(double rate = 44100.0) {
    SetPluginEditorMaker(&MakeRecordingGraphics);
    chain = std::make_unique<ChainRig>(rate, 512);
    SetPluginEditorMaker(nullptr);
    plug = chain->plug.get();
    graphics = static_cast<RecordingGraphics*>(plug->GetGraphics());
    EditorLinks& links = plug->GetEditorLinks();
    // Each control is bound to parameter -1; its index goes into EditorLinks, which is how the
    // commands find the buttons, menu and switches they update.
    auto add = [&](int param) { return graphics->AddControl(std::make_unique<BoundControl>(plug, param)); };
    links.learnButton[0] = add(-1);
    links.learnButton[1] = add(-1);
    // As in the editor, the learn buttons show the run's progress.
    links.learnProgress[0] = links.learnButton[0];
    links.learnProgress[1] = links.learnButton[1];
    links.recordButton = add(-1);
    links.clearButton = add(-1);
    links.customThresholdMenuIdx = add(-1);
    links.presetBarIdx = add(-1);
    links.bypassSwitch[0] = add(-1);
    links.bypassSwitch[1] = add(-1);
  }
  double ControlValue(int idx) { return graphics->GetControl(idx)->GetValue(); }
  bool Grayed(int idx) { return graphics->GetControl(idx)->IsGrayed(); }
  // Holds the mouse flag only for the one command and clears it afterwards, so gesture-only
  // commands can be tried with and without a mouse action and the flag never leaks into the next
  // step.
  void Command(int id, bool mouse = true) {
    graphics->SetMouseDown(mouse);
    plug->HandleParamChange(id);
    graphics->SetMouseDown(false);
  }
  double Param(int idx) { return plug->GetParam(idx)->Value(); }

  std::unique_ptr<ChainRig> chain;
  vorn::test::RenderSwitchPlug* plug = nullptr;
  RecordingGraphics* graphics = nullptr;
};

// Sum of a 0.3-amplitude 440 Hz sine and a 0.1-amplitude 3100 Hz sine, so the output never exceeds
// 0.4 in magnitude.
std::vector<double> Tone(int n, double rate) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = 0.3 * std::sin(2.0 * M_PI * 440.0 * i / rate) + 0.1 * std::sin(2.0 * M_PI * 3100.0 * i / rate);
  return x;
}

// Largest absolute sample value; 0.0 for an empty or all-zero buffer, which the analysis test uses
// as its test for silent output.
double Peak(const std::vector<double>& x) {
  double m = 0.0;
  for (double v : x) m = std::max(m, std::fabs(v));
  return m;
}

// Stepping is clamped rather than wrapped: from band 0 the previous-band command leaves 0, and
// from band 11 the next-band command leaves 11. The mirror must follow the parameter.
TEST(EditorCommands, BandSteppingStopsAtBothEnds) {
  Rig r;
  r.chain->Set(kCurrentFilterNr, 0);
  r.Command(kCmdPrevFilter);
  EXPECT_EQ(r.Param(kCurrentFilterNr), 0);
  r.Command(kCmdNextFilter);
  EXPECT_EQ(r.Param(kCurrentFilterNr), 1);
  EXPECT_EQ(r.plug->Mirrors().currentFilterNr, 1);
  r.chain->Set(kCurrentFilterNr, 11);
  r.Command(kCmdNextFilter);
  EXPECT_EQ(r.Param(kCurrentFilterNr), 11);
}

// Zoom in subtracts 5 from both scales; two zoom-outs then take eq - 5 to eq + 5. The mirror of
// the G scale must follow as well.
TEST(EditorCommands, ZoomStepsBothScales) {
  Rig r;
  const double eq = r.Param(kEQScale), g = r.Param(kGScale);
  r.Command(kCmdZoomIn);
  EXPECT_EQ(r.Param(kEQScale), eq - 5.0);
  EXPECT_EQ(r.Param(kGScale), g - 5.0);
  r.Command(kCmdZoomOut);
  r.Command(kCmdZoomOut);
  EXPECT_EQ(r.Param(kEQScale), eq + 5.0);
  EXPECT_EQ(r.Param(kGScale), g + 5.0);
  EXPECT_EQ(r.plug->Mirrors().gScale, g + 5.0);
}

// Each gesture-only command is sent with the mouse flag off. None may start an analysis, change
// the zoom or band, or copy the current threshold name "mine" into the other slot.
TEST(EditorCommands, GestureOnlyCommandsDoNothingWithoutAMouseAction) {
  Rig r;
  r.chain->Set(kCurrentFilterNr, 5);
  r.plug->mAudioFilePath = vorn::test::SourcePath("tests/plugin/data/analysis/sine1k_mono_s16_44k.wav");
  r.plug->mCurrentThresholdName = "mine";
  const double eq = r.Param(kEQScale);
  for (int id : {kCmdAnalyzeAudioFile, kCmdZoomOut, kCmdZoomIn, kCmdPrevFilter, kCmdNextFilter, kCmdCopyAB,
                 kCmdResetInPeak, kCmdResetOutPeakText}) {
    SCOPED_TRACE(id);
    r.Command(id, false);
    EXPECT_EQ(r.plug->mAnalysisState, kAnalysisIdle);
    EXPECT_EQ(r.Param(kEQScale), eq);
    EXPECT_EQ(r.Param(kCurrentFilterNr), 5);
    EXPECT_NE(r.plug->mOtherThresholdName, "mine");
  }
}

// Start-learn is sent without a mouse action, so it needs none. Starting clears the learned flag
// and shows 0.2 on both buttons. A second command stops the run, resets both buttons to 0 and
// marks both phases done.
TEST(EditorCommands, LearnStartsAndASecondCommandStopsIt) {
  Rig r;
  r.chain->Set(kAIIsLearned, 1);
  EXPECT_EQ(r.plug->mLearnState, kLearnFinished);
  r.Command(kCmdStartLearn, false);
  EXPECT_EQ(r.plug->mLearnState, kLearnRunning);
  EXPECT_EQ(r.ControlValue(r.plug->GetEditorLinks().learnButton[0]), 0.2);
  EXPECT_EQ(r.ControlValue(r.plug->GetEditorLinks().learnButton[1]), 0.2);
  EXPECT_EQ(r.Param(kAIIsLearned), 0);
  r.Command(kCmdStartLearn, false);
  EXPECT_EQ(r.plug->mLearnState, kLearnIdle);
  EXPECT_EQ(r.ControlValue(r.plug->GetEditorLinks().learnButton[0]), 0.0);
  EXPECT_EQ(r.ControlValue(r.plug->GetEditorLinks().learnButton[1]), 0.0);
  EXPECT_TRUE(r.plug->mLearnPhase[0].done);
  EXPECT_TRUE(r.plug->mLearnPhase[1].done);
}

// After 8192 silent samples there is no peak to derive a level from. The threshold keeps its -12
// while the learned flag is still cleared, in the parameter and in its mirror.
TEST(EditorCommands, ThresholdFromSilenceKeepsTheThresholdAndClearsLearned) {
  Rig r;
  r.chain->Set(kdeq_threshold, -12.0);
  r.chain->Set(kAIIsLearned, 1);
  r.chain->Run(std::vector<double>(8192, 0.0), 512);
  r.Command(kCmdCalcThreshold, false);
  EXPECT_EQ(r.Param(kdeq_threshold), -12.0);
  EXPECT_EQ(r.Param(kAIIsLearned), 0);
  EXPECT_EQ(r.plug->Mirrors().aiIsLearned, 0);
}

TEST(EditorCommands, ThresholdFromASignalFollowsItsPeakLevel) {
  Rig r;
  r.chain->Run(Tone(44100, 44100.0), 512);
  const double peak = r.plug->mDynamics->GetPeakLevel();
  ASSERT_GT(peak, 0.0);
  r.Command(kCmdCalcThreshold, false);
  // Worked example: a peak of 0.4 gives 20 * log10(0.4) + 30, about 22.04 dB, which lies inside
  // the clamp range of -60 to 30.
  const double expected = std::clamp(20.0 * std::log10(peak) + 30.0, -60.0, 30.0);
  EXPECT_NEAR(r.Param(kdeq_threshold), expected, 1e-9);
}

// The first command starts recording, lights the record button and grays the menu, clear button
// and preset bar. Three blocks of 32768 samples of tone then feed the recording. The second
// command stops it and installs a full-length spectrum named "Threshold from Input", whose top
// frequency is half of 44100.
TEST(EditorCommands, RecordingTwiceLeavesAThresholdFromInput) {
  Rig r;
  const EditorLinks& l = r.plug->GetEditorLinks();
  r.Command(kCmdRecordCustomThreshold, false);
  EXPECT_TRUE(r.plug->mRecording);
  EXPECT_EQ(r.ControlValue(l.recordButton), 1.0);
  EXPECT_TRUE(r.Grayed(l.customThresholdMenuIdx));
  EXPECT_TRUE(r.Grayed(l.clearButton));
  EXPECT_TRUE(r.Grayed(l.presetBarIdx));
  r.chain->Run(Tone(3 * 32768, 44100.0), 512);
  r.Command(kCmdRecordCustomThreshold, false);
  EXPECT_FALSE(r.plug->mRecording);
  EXPECT_EQ(r.ControlValue(l.recordButton), 0.0);
  EXPECT_FALSE(r.Grayed(l.customThresholdMenuIdx));
  EXPECT_EQ(r.plug->mCurrentThresholdName, "Threshold from Input");
  EXPECT_EQ(r.plug->mThresholdDisplayName, "Threshold from Input");
  EXPECT_TRUE(r.plug->mCurrentThreshold.loaded);
  EXPECT_EQ(r.plug->mCurrentThreshold.count, kCustomThresholdBands);
  EXPECT_EQ(r.plug->mCurrentThreshold.frequencies[kCustomThresholdBands - 1], 22050.0);
}

// Copy A/B is sent with a mouse action and Clear without one. Copy takes the levels, the name and
// the loaded flag into the other slot. Setting one of the other slot's levels to 0.75 afterwards
// shows that Clear resets only the current slot to the flat level.
TEST(EditorCommands, ClearAffectsTheCurrentSideAndCopyFillsTheOther) {
  Rig r;
  CustomThresholdSpectrum& cur = r.plug->mCurrentThreshold;
  CustomThresholdSpectrum& other = r.plug->mOtherThreshold;
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    cur.levels[i] = 0.5 + 0.001 * i;
    other.levels[i] = 0.25;
  }
  cur.loaded = other.loaded = true;
  r.plug->mCurrentThresholdName = "current";
  r.plug->mOtherThresholdName = "other";

  r.Command(kCmdCopyAB);
  EXPECT_EQ(r.plug->mOtherThresholdName, "current");
  EXPECT_EQ(other.levels[10], cur.levels[10]);
  EXPECT_TRUE(other.loaded);

  other.levels[3] = 0.75;
  r.Command(kCmdClearCustomThreshold, false);
  EXPECT_EQ(r.plug->mCurrentThresholdName, "----------");
  EXPECT_FALSE(cur.loaded);
  EXPECT_EQ(cur.levels[3], kFlatThresholdLevel);
  EXPECT_EQ(other.levels[3], 0.75);
  EXPECT_TRUE(other.loaded);
}

// The extension check is case-sensitive and accepts only ".wav" and ".aiff": ".WAV" and ".aif" are
// rejected. So is a path whose only dot lies in a folder name. An empty path leaves the state
// idle.
TEST(EditorCommands, AnalysisStartsOnlyForWavAndAiff) {
  const struct {
    const char* path;
    int state;
  } cases[] = {
      {"/music/a.wav", kAnalysisRunning}, {"/music/a.aiff", kAnalysisRunning},
      {"/music/a.WAV", kAnalysisRejected}, {"/music/a.aif", kAnalysisRejected},
      {"/music/takes.v2/file", kAnalysisRejected}, {"", kAnalysisIdle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Rig r;
    r.plug->mAudioFilePath = c.path;
    r.Command(kCmdAnalyzeAudioFile);
    EXPECT_EQ(r.plug->mAnalysisState, c.state);
    // The record button is grayed only while an analysis runs.
    EXPECT_EQ(r.Grayed(r.plug->GetEditorLinks().recordButton), c.state == kAnalysisRunning);
    if (c.state == kAnalysisRunning) {
      // The display name is the file's base name without its folder or extension.
      EXPECT_EQ(r.plug->mThresholdDisplayName, "a");
      // A second start while one runs does nothing.
      r.plug->mAudioFilePath = "/music/b.wav";
      // The path now names b.wav, yet the display still shows "a": the running analysis was not
      // replaced.
      r.Command(kCmdAnalyzeAudioFile);
      EXPECT_EQ(r.plug->mThresholdDisplayName, "a");
      // Neither does a recording.
      r.Command(kCmdRecordCustomThreshold, false);
      EXPECT_FALSE(r.plug->mRecording);
    }
  }
}

// An ".mp3" path is rejected at the command. The first worker tick shows one "File not supported"
// dialog and returns the state to idle; the second tick adds nothing. The threshold controls end
// up enabled.
TEST(WorkerTick, RejectedFileGivesOneMessage) {
  Rig r;
  r.plug->mAudioFilePath = "/music/a.mp3";
  r.Command(kCmdAnalyzeAudioFile);
  r.plug->HandleWorkerTick();
  r.plug->HandleWorkerTick();
  EXPECT_EQ(r.graphics->Dialogs(), (std::vector<std::pair<std::string, std::string>>{{"File not supported", "Error!"}}));
  EXPECT_EQ(r.plug->mAnalysisState, kAnalysisIdle);
  const EditorLinks& l = r.plug->GetEditorLinks();
  for (int idx : {l.customThresholdMenuIdx, l.recordButton, l.clearButton}) EXPECT_FALSE(r.Grayed(idx));
}

// Scans reference.txt for the first line whose first token equals file and returns the numbers
// after it. An unknown name returns an empty vector, which fails the size check in the caller.
std::vector<double> ReferenceLevels(const std::string& file) {
  std::ifstream in(vorn::test::SourcePath("tests/plugin/data/analysis/reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name;
    s >> name;
    if (name != file) continue;
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    return v;
  }
  return {};
}

TEST(WorkerTick, AnalysisReplacesTheThresholdWhileTheOutputIsSilent) {
  Rig r;
  const std::string file = "white_mono_s24_44k.aiff";
  r.plug->mAudioFilePath = vorn::test::SourcePath("tests/plugin/data/analysis/" + file);
  const std::vector<double> tone = Tone(4096, 44100.0);
  r.Command(kCmdAnalyzeAudioFile);
  int ticks = 0;
  // Each pass renders one block of tone, which must come out silent while the analysis runs, then
  // gives the worker one tick. The cap of 100 ticks keeps a stalled analysis from hanging the
  // test.
  while (r.plug->mAnalysisState != kAnalysisIdle && ticks < 100) {
    EXPECT_EQ(Peak(r.chain->Run(tone, 512)), 0.0) << "tick " << ticks;
    r.plug->HandleWorkerTick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 6);  // open, convert, three blocks (the last of 100 frames), finish
  const std::vector<double> expected = ReferenceLevels(file);
  ASSERT_EQ(expected.size(), size_t(kCustomThresholdBands));
  for (int i = 0; i < kCustomThresholdBands; ++i)
    EXPECT_NEAR(r.plug->mCurrentThreshold.levels[i], expected[i], 1e-6 * expected[i]) << i;
  EXPECT_EQ(r.plug->mCurrentThresholdName, "white_mono_s24_44k");
  EXPECT_TRUE(r.plug->mCurrentThreshold.loaded);
  EXPECT_EQ(r.graphics->Dialogs(),
            (std::vector<std::pair<std::string, std::string>>{{"white_mono_s24_44k", "Success!"}}));
  // Once the analysis has finished, the same tone is heard again.
  EXPECT_GT(Peak(r.chain->Run(tone, 512)), 0.0);
  EXPECT_FALSE(r.Grayed(r.plug->GetEditorLinks().customThresholdMenuIdx));
}

// Refused at the start (an empty file) or at the end (a file that holds no signal, after the label
// has counted to 100 %): the threshold, its name and the label stay as they were.
TEST(WorkerTick, RefusedFileLeavesTheThresholdAndItsLabelUnchanged) {
  // An empty file is refused with kCorrupt at the start. A 40000-frame, 16-bit mono file of zeros
  // is refused with kSilent at the end. Eight ticks are enough for either refusal to finish, and
  // the single dialog carries the file's path as its text and the refusal as its caption.
  vorn::test::TempDir dir;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty.wav", {}, CAudioFileAnalyzer::kCorrupt},
      {"silent.wav", vorn::test::MakeWav(44100, 1, 16, 40000, [](uint32_t, int) { return 0.0; }),
       CAudioFileAnalyzer::kSilent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path() + c.name;
    ASSERT_TRUE(vorn::test::WriteBytes(path, c.bytes));
    Rig r;
    ICustomThresholdMenu* menu = r.plug->GetEditorLinks().customThresholdMenu;
    ASSERT_NE(menu, nullptr);
    const CustomThresholdSpectrum before = r.plug->mCurrentThreshold;
    r.plug->mCurrentThresholdName = "kept";
    // Publishes the name "kept" to the menu label, so the label check below has a known value to
    // compare against.
    r.plug->PushCustomThreshold();
    r.plug->mAudioFilePath = path;
    r.Command(kCmdAnalyzeAudioFile);
    for (int i = 0; i < 8; ++i) r.plug->HandleWorkerTick();
    EXPECT_EQ(r.plug->mAnalysisState, kAnalysisIdle);
    EXPECT_EQ(r.graphics->Dialogs(), (std::vector<std::pair<std::string, std::string>>{{path, c.message}}));
    EXPECT_EQ(r.plug->mCurrentThresholdName, "kept");
    EXPECT_EQ(menu->GetLabel(), "kept");
    // memcmp compares the saved and current arrays byte for byte, so even a rewrite with equal
    // values that differ bitwise would fail.
    EXPECT_EQ(std::memcmp(before.levels, r.plug->mCurrentThreshold.levels, sizeof before.levels), 0);
    EXPECT_EQ(std::memcmp(before.frequencies, r.plug->mCurrentThreshold.frequencies, sizeof before.frequencies), 0);
  }
}

// Destroys the plug-in 0, 15 and 40 ms after the analysis of an 8-second stereo file starts, so
// the worker is caught at different stages. No check follows the reset: the test passes when
// destruction returns without a crash or hang.
TEST(WorkerTick, DestroyingThePlugInDuringAnAnalysisIsClean) {
  vorn::test::TempDir dir;
  const std::string path = dir.Path() + "long.wav";
  ASSERT_TRUE(vorn::test::WriteBytes(path, vorn::test::MakeWav(44100, 2, 16, 44100 * 8, vorn::test::TestTone)));
  // Plug-ins made by the factory use the per-user data folder, which this redirects for the test's
  // duration.
  vorn::test::ScopedDataHome home;
  for (int wait : {0, 15, 40}) {
    // Made by the factory, as a host gets it: the worker ticks from the start.
    SetPluginEditorMaker(&MakeRecordingGraphics);
    std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
    SetPluginEditorMaker(nullptr);
    ASSERT_TRUE(plug->GetGraphics()->IsWorkerRunning());
    plug->mAudioFilePath = path;
    plug->GetGraphics()->SetMouseDown(true);
    plug->HandleParamChange(kCmdAnalyzeAudioFile);
    plug->GetGraphics()->SetMouseDown(false);
    EXPECT_EQ(plug->mAnalysisState, kAnalysisRunning);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    plug.reset();  // the worker is stopped before anything it uses goes away
  }
}

// Timer ticks before the editor first opens must not resize, even though the scale parameter has
// changed. Opening applies the pending size once. A later scale change is applied by the timer and
// clears resizePending.
TEST(EditorTimer, ResizeWaitsForTheFirstOpening) {
  Rig r;
  r.chain->Set(kGUIScale, 5);
  r.plug->HandleEditorTimer();
  r.plug->HandleEditorTimer();
  EXPECT_TRUE(r.graphics->resizes.empty());
  r.plug->HandleEditorOpen();
  ASSERT_EQ(r.graphics->resizes.size(), 1u);
  r.chain->Set(kGUIScale, 1);
  r.plug->HandleEditorTimer();
  r.plug->HandleEditorTimer();
  ASSERT_EQ(r.graphics->resizes.size(), 2u);
  EXPECT_EQ(r.graphics->resizes[1], std::make_pair(654, 373));
  EXPECT_FALSE(r.plug->resizePending);
}

// Over all four combinations, the switches show 1 when the host bypasses or A/B is above 0, and 0
// only for no host bypass with A/B at 0.
TEST(EditorTimer, BypassSwitchesShowHostBypassOrAB) {
  for (bool host : {false, true})
    for (int ab : {0, 1}) {
      Rig r;
      r.chain->Set(kAB, ab);
      r.plug->SetHostBypassed(host);
      r.plug->HandleEditorTimer();
      const double expected = host || ab > 0 ? 1.0 : 0.0;
      for (int idx : r.plug->GetEditorLinks().bypassSwitch) EXPECT_EQ(r.ControlValue(idx), expected) << host << ab;
    }
}

// At 8000 Hz, each 400-sample block is pushed through the chain and the pending learn progress is
// applied. A timer tick right after phase 1 and another after completion apply each phase's
// result. At most 140 blocks are run before the phase checks.
TEST(EditorTimer, LearnRunSetsSlopeAndThresholdFromTheSignal) {
  const double rate = 8000.0;
  Rig r(rate);
  r.chain->Set(kdeq_attack, 100.0);
  r.Command(kCmdStartLearn, false);
  const std::vector<double> x = Tone(800, rate);
  double slopeSeen = 0.0, peakSeen = 0.0;
  bool phase1 = false, done = false;
  for (int block = 0; block < 140 && !done; ++block) {
    r.chain->Run(x, 400);
    r.plug->ApplyPendingLearnProgress();
    if (r.plug->mLearnPhase1Done && !phase1) {
      phase1 = true;
      slopeSeen = r.plug->mDynamics->GetMeasuredSlope();
      r.plug->HandleEditorTimer();
    }
    if (r.plug->mLearnDone) {
      done = true;
      peakSeen = r.plug->mDynamics->GetPeakLevel();
      r.plug->HandleEditorTimer();
    }
  }
  ASSERT_TRUE(phase1 && done);
  // Worked example: a measured slope of -2 is scaled by 1.5 to -3, so the learned slope is 3. A
  // rising slope of 4 is halved to 2, giving -2.
  const double s = std::clamp(slopeSeen * (slopeSeen < 0 ? 1.5 : 0.5), -9.0, 9.0);
  EXPECT_NEAR(r.Param(kdeq_slope), std::clamp(-s, -9.0, 9.0), 1e-6);
  ASSERT_GT(peakSeen, 0.0);
  // The learned threshold sits 12 dB below the calculate-threshold formula, clamped to -60 to 30.
  EXPECT_NEAR(r.Param(kdeq_threshold), std::clamp(20.0 * std::log10(peakSeen) + 30.0 - 12.0, -60.0, 30.0), 1e-6);
  EXPECT_EQ(r.Param(kAIIsLearned), 1);
  EXPECT_EQ(r.plug->mLearnState, kLearnFinished);
  EXPECT_EQ(r.ControlValue(r.plug->GetEditorLinks().learnButton[0]), 1.0);
}

// Learn runs on looped test signals (pink noise, a sine mix) against the threshold and slope that
// tests/plugin/make_learn_fixtures.py computes with numpy from the measurement rules. Each loop is one
// frame long, so every frame of the processor sees the spectrum numpy sees, wherever it starts.
TEST(EditorTimer, LearnRunMatchesTheNumpyReference) {
  std::ifstream in(vorn::test::SourcePath("tests/plugin/data/learn_signals.txt"));
  std::vector<std::vector<double>> rows;
  // Skips blank lines and lines starting with '#'. The rows alternate between a 4-value reference
  // and a 1024-sample loop, so the file must hold two signals.
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    rows.emplace_back();
    for (double v; ss >> v;) rows.back().push_back(v);
  }
  ASSERT_EQ(rows.size(), 4u);
  const double rate = 32000.0;
  for (size_t sig = 0; sig < rows.size(); sig += 2) {
    const std::vector<double>& ref = rows[sig];
    const std::vector<double>& loop = rows[sig + 1];
    // ref[0] is the measured slope, ref[2] the learned slope and ref[3] the threshold; ref[1] is
    // not checked here.
    ASSERT_EQ(ref.size(), 4u);
    ASSERT_EQ(loop.size(), 1024u);
    Rig r(rate);
    r.chain->Set(kos_mode, 0);
    r.chain->Set(kdeq_quality, 1);
    r.chain->Set(kShowSpectrumSlope, 1);
    r.chain->Set(kdeq_attack, 100.0);
    ASSERT_EQ(r.plug->mDynamics->GetFrameLength(), 1024);
    std::vector<double> x;
    // Sixteen copies of the loop make a 16384-sample buffer.
    for (int i = 0; i < 16; ++i) x.insert(x.end(), loop.begin(), loop.end());
    // The slope readout settles by a first-order smoother that starts at a ratio of 1 (0 dB) and
    // loses a factor 10 every 6 s; 15 s of the loop before the run and 5 s of the first phase leave
    // 10^(-20/6) of the start-up step, 8.69 * 4.6e-4 * (1 - rho) / rho dB: under 0.003 dB for these
    // signals (rho 0.71 and 0.57), always towards 0 dB. numpy models the settled value only.
    for (int i = 0; i < int(15 * rate) / int(x.size()) + 1; ++i) r.chain->Run(x, 512);
    r.Command(kCmdStartLearn, false);
    bool phase1 = false, done = false;
    for (int block = 0; block < 40 && !done; ++block) {
      r.chain->Run(x, 512);
      r.plug->ApplyPendingLearnProgress();
      if (r.plug->mLearnPhase1Done && !phase1) {
        phase1 = true;
        EXPECT_NEAR(r.plug->mDynamics->GetMeasuredSlope(), ref[0], 0.005) << sig;
        r.plug->HandleEditorTimer();
      }
      if (r.plug->mLearnDone) {
        done = true;
        r.plug->HandleEditorTimer();
      }
    }
    ASSERT_TRUE(phase1 && done) << sig;
    // The learned slope is 1.5 times the measured one (both slopes here are falling), so its error
    // is 1.5 times as large; the threshold comes from the peak bin taken with that tilt, which lies
    // at most 4 octaves from 1 kHz, so it carries at most 4 times the slope's error.
    EXPECT_NEAR(r.Param(kdeq_slope), ref[2], 0.0075) << sig;
    EXPECT_NEAR(r.Param(kdeq_threshold), ref[3], 0.03) << sig;
    EXPECT_EQ(r.Param(kAIIsLearned), 1) << sig;
  }
}

// The first timer tick after opening may allocate. The counter spans only the timer call, and each
// of the 60 ticks has fresh audio so it does its full work.
TEST(EditorTimer, SteadyTicksAllocateNothing) {
  Rig r;
  r.plug->HandleEditorOpen();
  const std::vector<double> x = Tone(2048, 44100.0);
  r.chain->Run(x, 512);
  r.plug->HandleEditorTimer();  // first spectra and readouts
  for (int tick = 0; tick < 60; ++tick) {
    r.chain->Run(x, 512);
    ASSERT_TRUE(r.plug->mNewData);
    vorn::test::ScopedAllocationCounter counter;
    r.plug->HandleEditorTimer();
    EXPECT_EQ(counter.Count(), 0u) << "tick " << tick;
  }
}

// The reduction the engine reports in dB: 0 at rest, and with every bin held at the maximum
// reduction, that maximum, which the signal shows as well.
TEST(EditorTimer, GainReductionInDecibels) {
  Rig r;
  EXPECT_EQ(r.plug->GetGainReductionDb(), 0.0);
  // Each maximum is checked in two ways: the level change measured on the signal, to within 0.2
  // dB, and the reported figure, to within 0.05 dB.
  for (double maxGr : {-3.0, -9.0}) {
    SCOPED_TRACE(testing::Message() << "maximum reduction " << maxGr << " dB");
    const double measured = vorn::test::RunAtTheMaximumReduction(*r.chain, maxGr);
    EXPECT_NEAR(measured, maxGr, 0.2) << "the signal";
    EXPECT_NEAR(r.plug->GetGainReductionDb(), maxGr, 0.05);
  }
}

}  // namespace
