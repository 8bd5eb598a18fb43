// Host automation, the audio thread and the editor's timer and display at once. Run under
// ThreadSanitizer: the only shared state read without the plug-in mutex is the relaxed atomics
// (mirrors, hand-over flags, display links) and the display bank the response reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "plugin/ChainTestRig.h"

namespace {

using vorn::test::RenderUntilStopped;

using vorn::test::ChainRig;

TEST(ChainStress, AutomationAudioAndEditorTogether) {
  ChainRig rig(48000.0, 256);
  VORNMono& p = *rig.plug;
  // Active bands, so that the display's response reads the display bank while it is redesigned.
  rig.Set(BandParam(3, kFilter_Active), 1);
  rig.Set(BandParam(5, kFilter_Active), 1);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0}, edits{0}, frames{0};
  bool finite = true;

  std::thread audio([&] { RenderUntilStopped(p, stop, 0.05, 0.25, &blocks, &finite); });
  std::thread editor([&] {
    while (!stop) {
      // What the timer and the display read without the lock.
      if (p.mNewData) p.mNewData = false;
      double sum = 0.0;
      for (double f : {100.0, 1000.0, 10000.0}) {
        sum += VORNMono::ScopeResponseCallback(&p, f, 0, -1);
        sum += VORNMono::ScopeResponseCallback(&p, f, 1, 3);
      }
      sum += p.mMirrors.band.gain[3] + p.mOverA.value + p.mMeterB.GetLevel();
      (void)sum;
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::mt19937 rng(2026);
  const int automated[] = {kdeq_threshold, kdeq_attack, kdeq_mix, kOutputGain, kTovraLiteMode, kDeltaMonitor,
                           kFilterMode, kdeq_sc, kMainMeterChannelMode, kAnalyzerSource, kPreFilterListenMode,
                           kCurrentFilterNr, BandParam(3, kFilter_Gain), BandParam(3, kFilter_Freq),
                           BandParam(3, kFilter_Type), BandParam(5, kFilter_Solo), BandParam(5, kFilter_Slope),
                           BandParam(7, kFilter_Active), kdeq_slope, kdeq_grstrength};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < until || blocks < 20) {
    const int idx = automated[rng() % (sizeof(automated) / sizeof(automated[0]))];
    IParam* param = p.GetParam(idx);
    const double v = param->GetMin() + (param->GetMax() - param->GetMin()) * (rng() % 1000) / 999.0;
    {
      // The host binding's path: under the plug-in mutex.
      std::lock_guard<std::recursive_mutex> lock(p.GetMutex());
      rig.Set(idx, v);
    }
    ++edits;
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  editor.join();
  EXPECT_TRUE(finite);
  EXPECT_GT(blocks.load(), 0);
  EXPECT_GT(edits.load(), 0);
  EXPECT_GT(frames.load(), 0);
}

}  // namespace
