// State saves and restores from the host's thread, the file actions from the editor's thread and
// the audio thread at once. Run under ThreadSanitizer: the custom threshold's arrays and the engine
// change only under the plug-in mutex, which the audio thread holds around every block.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/ChainTestRig.h"
#include "plugin/StateTestSupport.h"

namespace {

using namespace vorn::test;

TEST(StateStress, HostStateEditorActionsAndAudioTogether) {
  ScopedDataHome home;
  ScriptedEditors editors;
  ChainRig rig(48000.0, 256);
  VORNMono& p = *rig.plug;
  rig.Set(kdeq_customthresholdoffon, 1);
  std::mt19937 rng(2);
  {
    IMutexLock lock(p.GetMutex());
    FillSpectrum(p.mCurrentThreshold, rng);
    p.PushCustomThreshold();
  }
  const std::string cth = home.Root() + "/curve.cth";
  ASSERT_TRUE(p.WriteCthFile(cth.c_str()));
  p.presetFilePath = home.Root() + "/p.vrx";
  p.HandleGUIAction(kCmdSavePreset);
  const Bytes saved = SaveState(p);

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0}, actions{0}, restores{0};
  bool finite = true;
  std::thread audio([&] { RenderUntilStopped(p, stop, 0.07, 0.0, &blocks, &finite); });
  std::thread host([&] {
    while (!stop) {
      IChunkBuffer out;
      p.SerializeState(&out);
      IChunkBuffer in = ChunkOf(saved);
      EXPECT_EQ(p.UnserializeState(&in, 0), static_cast<int>(saved.size()));
      ++restores;
    }
  });
  // The editor thread: the actions that replace the threshold's arrays.
  for (int round = 0; round < 20; ++round) {
    p.HandleGUIAction(kCmdResetToDefault);
    p.HandleGUIAction(kCmdLoadPreset);
    p.thresholdFilePath = cth;
    p.GetGraphics()->SetMouseDown(true);
    p.HandleGUIAction(kCmdImportCth);
    ++actions;
  }
  while (blocks < 20 || restores < 5) std::this_thread::yield();
  stop = true;
  audio.join();
  host.join();
  EXPECT_TRUE(finite);
  EXPECT_EQ(actions, 20);
}

}  // namespace
