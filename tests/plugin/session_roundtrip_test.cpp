// Sessions that always reopen: after each thing a user does, the saved state restores into a fresh
// instance that saves the very same bytes and plays the very same audio. The actions run through the
// plug-in's own entry points (commands, the file actions, the editor's menus, parameter edits), in
// a plug-in whose editor records its dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/menus/IAnalyzerMenu.h"
#include "editor/menus/IExtPresetMenuNewExt.h"
#include "plugin/AnalysisTestFiles.h"
#include "plugin/ChainTestRig.h"
#include "plugin/StateTestSupport.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using namespace vorn::test;

// A plug-in as a host runs it (rate and block size set, reset), with the recording editor.
struct Session {
  Session() {
    ScriptedEditors editors;
    rig = std::make_unique<ChainRig>(44100.0, 512);
    plug = rig->plug.get();
  }
  ScriptedGraphics& Editor() { return *static_cast<ScriptedGraphics*>(plug->GetGraphics()); }
  // A command or a file action from a mouse action in the editor.
  void Command(int id) {
    Editor().SetMouseDown(true);
    plug->HandleParamChange(id);
    Editor().SetMouseDown(false);
  }
  // A file action: the custom-threshold menu marks its actions as the user's, the preset bar does
  // not.
  void FileAction(int tag) {
    Editor().SetMouseDown(tag == kCmdImportCth || tag == kCmdExportCth);
    plug->HandleGUIAction(tag);
    Editor().SetMouseDown(false);
  }
  std::vector<double> Play(const std::vector<double>& x) { return rig->Run(x, 512); }
  // Main input and side chain (a monitor or listen setting may play either).
  std::vector<double> Play(const std::vector<double>& x, const std::vector<double>& side) {
    return rig->Run(x, side, 512);
  }

  std::unique_ptr<ChainRig> rig;
  RenderSwitchPlug* plug = nullptr;
};

std::vector<double> Noise(size_t n, unsigned seed, double gain = 0.3) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, gain);
  std::vector<double> x(n);
  for (double& v : x) v = d(rng);
  return x;
}

void RecordThreshold(Session& s, const std::vector<double>& signal) {
  s.Command(kCmdRecordCustomThreshold);
  s.Play(signal);
  s.Command(kCmdRecordCustomThreshold);
}

// Every parameter to a random value as a user edit.
void RandomEdits(Session& s, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < s.plug->NParams(); ++i) s.plug->SetParameterFromGUI(i, unit(rng));
}

double Energy(const std::vector<double>& x) {
  double e = 0.0;
  for (double v : x) e += v * v;
  return e;
}

struct Action {
  std::string name;
  std::function<void(Session&)> act;
  // The action ran audio through the processing chain: its filters and engine remember it, so only
  // restored instances are compared by ear.
  bool leavesHistory = false;
};

std::vector<Action> Actions(const std::string& folder) {
  std::vector<Action> actions = {
      {"record from silence", [](Session& s) { RecordThreshold(s, std::vector<double>(3 * 32768, 0.0)); }},
      {"record from noise",
       [](Session& s) {
         s.plug->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
         RecordThreshold(s, Noise(3 * 32768, 4));
       }},
      {"analyse an audio file",
       [](Session& s) {
         s.plug->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
         s.plug->mAudioFilePath = SourcePath("tests/plugin/data/analysis/white_mono_s24_44k.aiff");
         s.Command(kCmdAnalyzeAudioFile);
         for (int tick = 0; tick < 100 && s.plug->mAnalysisState != kAnalysisIdle; ++tick)
           s.plug->HandleWorkerTick();
         ASSERT_EQ(s.Editor().dialogs.size(), 1u);
         EXPECT_EQ(s.Editor().dialogs[0].caption, "Success!");
       }},
      {"export and import a threshold file",
       [folder](Session& s) {
         s.plug->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
         RecordThreshold(s, Noise(3 * 32768, 5, 0.05));
         s.plug->thresholdFilePath = folder + "Quiet Room.cth";
         s.FileAction(kCmdExportCth);
         s.Command(kCmdClearCustomThreshold);
         s.FileAction(kCmdImportCth);
         EXPECT_TRUE(s.Editor().dialogs.empty());
         EXPECT_EQ(s.plug->mCurrentThresholdName, "Quiet Room");
       }},
      {"learn",
       [](Session& s) {
         s.Command(kCmdStartLearn);
         const std::vector<double> x = Noise(11 * 44100, 6);
         for (size_t at = 0; at < x.size(); at += 44100) {
           s.Play(std::vector<double>(x.begin() + at, x.begin() + at + 44100));
           s.plug->HandleEditorTimer();
         }
         EXPECT_EQ(s.plug->mLearnState, kLearnFinished);
       },
       true},
      {"A/B swap",
       [](Session& s) {
         RandomEdits(s, 7);
         s.plug->mCurrentThreshold.levels[40] = 0.5;
         s.plug->mCurrentThresholdName = "Side A";
         s.Editor().SetMouseDown(true);
         s.plug->SetParameterFromGUI(kParameterAB, 1.0);
         EXPECT_EQ(s.plug->mOtherThresholdName, "Side A");
       }},
      {"copy A to B, then swap",
       [](Session& s) {
         RandomEdits(s, 8);
         s.plug->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
         RecordThreshold(s, Noise(3 * 32768, 9));
         s.Command(kCmdCopyAB);
         s.plug->SetParameterFromGUI(kOutputGain, 0.25);
         s.Editor().SetMouseDown(true);
         s.plug->SetParameterFromGUI(kParameterAB, 1.0);
       }},
      {"reset to default from the preset bar",
       [](Session& s) {
         RandomEdits(s, 10);
         IExtPresetMenuNewExt* bar = s.plug->GetEditorLinks().presetBar;
         ASSERT_NE(bar, nullptr);
         s.Editor().popupChoice = IExtPresetMenuNewExt::kReset;
         const IRECT r = bar->GetRECT();
         bar->HandleClick(r.L + 2, r.T + 2);
         EXPECT_EQ(s.plug->mCurrentThresholdName, kEmptyThresholdName);
       }},
      {"analyser menu picks",
       [](Session& s) {
         IGraphics* g = s.plug->GetGraphics();
         int picks = 0;
         for (int c = 0; c < g->NControls(); ++c) {
           auto* menu = dynamic_cast<IAnalyzerMenu*>(g->GetControl(c));
           if (!menu) continue;
           for (int item = 0; item < menu->GetMainMenu().GetNItems(); ++item, ++picks) {
             s.Editor().popupChoice = item;
             menu->ShowMenu();
           }
         }
         EXPECT_GT(picks, 0);
       }},
  };
  for (unsigned seed : {21u, 22u, 23u}) {
    actions.push_back({"random parameter set " + std::to_string(seed), [seed](Session& s) {
                         RandomEdits(s, seed);
                         IMutexLock lock(s.plug->GetMutex());
                         std::mt19937 rng(seed);
                         FillSpectrum(s.plug->mCurrentThreshold, rng);
                         s.plug->PushCustomThreshold();
                       }});
  }
  for (int k = 1; k <= 52; ++k) {
    actions.push_back({"factory preset " + std::to_string(k), [k](Session& s) {
                         IExtPresetMenuNewExt* bar = s.plug->GetEditorLinks().presetBar;
                         ASSERT_NE(bar, nullptr);
                         ASSERT_TRUE(bar->RecallFactoryPreset(k));
                       }});
  }
  return actions;
}

TEST(SessionRoundTrip, EveryUserActionSavesAStateThatReopensExactly) {
  TempDir files;
  const std::vector<double> music = Noise(16384, 99, 0.2), side = Noise(16384, 98, 0.2);
  for (const Action& a : Actions(files.Path())) {
    SCOPED_TRACE(a.name);
    Session user;
    a.act(user);
    const Bytes saved = SaveState(*user.plug);

    Session reopened;
    IChunkBuffer chunk = ChunkOf(saved);
    ASSERT_EQ(reopened.plug->UnserializeState(&chunk, 0), static_cast<int>(saved.size()));
    const Bytes again = SaveState(*reopened.plug);
    ASSERT_EQ(again, saved) << "the reopened session saves other bytes";

    const std::vector<double> heard = reopened.Play(music, side);
    EXPECT_GT(Energy(heard), 0.0);
    if (a.leavesHistory) {
      Session second;
      chunk = ChunkOf(again);
      ASSERT_EQ(second.plug->UnserializeState(&chunk, 0), static_cast<int>(again.size()));
      EXPECT_EQ(second.Play(music, side), heard);
    } else {
      EXPECT_EQ(user.Play(music, side), heard) << "the reopened session sounds different";
    }
  }
}

// A threshold recorded from silence (every level 0, which the engine takes as flat) is one the
// plug-in holds, so every form it is saved in opens again: the session, a preset slot holding the
// whole state, its own ".cth" export and a preset file carrying it.
TEST(SessionRoundTrip, ThresholdRecordedFromSilenceOpensInEveryForm) {
  TempDir files;
  Session user;
  user.plug->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
  RecordThreshold(user, std::vector<double>(3 * 32768, 0.0));
  const CustomThresholdSpectrum& t = user.plug->mCurrentThreshold;
  ASSERT_EQ(user.plug->mCurrentThresholdName, "Threshold from Input");
  ASSERT_TRUE(std::all_of(std::begin(t.levels), std::end(t.levels), [](double l) { return l == 0.0; }));
  auto silent = [](const VORNMono& p) {
    return std::all_of(std::begin(p.mCurrentThreshold.levels), std::end(p.mCurrentThreshold.levels),
                       [](double l) { return l == 0.0; });
  };

  const Bytes saved = SaveState(*user.plug);
  Session reopened;
  IChunkBuffer chunk = ChunkOf(saved);
  EXPECT_EQ(reopened.plug->UnserializeState(&chunk, 0), static_cast<int>(saved.size()));
  EXPECT_TRUE(silent(*reopened.plug));

  user.plug->StoreStateInPresetBarSlot("Quiet");
  EXPECT_TRUE(user.plug->LoadPresetSlot(0, false));

  user.plug->thresholdFilePath = files.Path() + "Silence.cth";
  user.FileAction(kCmdExportCth);
  user.Command(kCmdClearCustomThreshold);
  user.FileAction(kCmdImportCth);
  EXPECT_TRUE(user.Editor().dialogs.empty());
  EXPECT_EQ(user.plug->mCurrentThresholdName, "Silence");
  EXPECT_TRUE(silent(*user.plug));

  // A preset file with the threshold, loaded back by the same instance after an edit: the file's
  // values are handled, not only stored.
  user.plug->SetParameterFromGUI(kdeq_threshold,
                                 user.plug->GetParam(kdeq_threshold)->ValueToNormalized(-20.0));
  user.plug->presetFilePath = files.Path() + "Quiet.vrx";
  user.FileAction(kCmdSavePreset);
  user.plug->SetParameterFromGUI(kdeq_threshold, user.plug->GetParam(kdeq_threshold)->ValueToNormalized(5.0));
  user.FileAction(kCmdLoadPreset);
  EXPECT_EQ(user.plug->GetParam(kdeq_threshold)->Value(), -20.0);
  EXPECT_EQ(user.plug->mMirrors.threshold, -20.0);
  EXPECT_EQ(user.plug->mDynamics->thresholdDb, -50.0);
  EXPECT_TRUE(silent(*user.plug));
  EXPECT_TRUE(user.Editor().dialogs.empty());
}

}  // namespace
