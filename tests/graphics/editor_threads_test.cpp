// The editor's thread contract: the host's thread pushes parameter values into the controls (under
// the plug-in mutex, as the host binding does) while the main thread adds controls, resizes and
// draws; and the editor tick calls the plug-in's timer hook, which takes the plug-in mutex, without
// holding the editor's own lock. Run under ThreadSanitizer these tests show any unguarded walk of
// the control list; elsewhere they still catch the lock-order deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "fakes/TestPlug.h"
#include "graphics/IControl.h"
#include "graphics/IGraphicsHeadless.h"

namespace {

// Bound to parameter 0 and following parameter 1 as an auxiliary value; its drawing reads both.
class FollowingControl : public IControl {
 public:
  FollowingControl(IPlugBase* plug, const IRECT& r) : IControl(plug, IRECTResize::Scaled(r.L, r.T, r.W(), r.H()), 0) {
    AddAuxParam(1);
  }
  bool Draw(IGraphics* g) override {
    const double level = GetValue() + GetAuxParam(0)->value;
    IColor c(255, static_cast<int>(level * 100) & 255, 0, 0);
    return g->FillRect(&c, &mRECT, nullptr);
  }
};

TEST(EditorThreads, HostValuePushesMeetListChangesAndDrawing) {
  TestPlug plug(2);
  auto* g = new IGraphicsHeadless(&plug, 64, 48, 60);
  plug.AttachEditor(g);
  std::atomic<bool> stop{false};
  std::atomic<int> pushes{0};
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) {
      IMutexLock lock(plug.GetMutex());
      g->ApplyParamValueToControls(i & 1, (i % 100) / 100.0, true);
      g->SetParamControlsGrayed(0, (i & 8) != 0);
      pushes.fetch_add(1);
    }
  });
  // Let the host thread get going before the main thread starts changing the list.
  while (pushes.load() == 0) std::this_thread::yield();
  IRECT all(0, 0, 64, 48);
  for (int round = 0; round < 150; ++round) {
    for (int k = 0; k < 16; ++k) g->AddControl(std::make_unique<FollowingControl>(&plug, IRECT(k, k, k + 9, k + 7)));
    IColor grey(255, 40, 40, 40);
    if (round % 5 == 0) g->AddBackgroundPanel(&grey);
    g->Draw(&all);
    IRECT dirty;
    g->IsDirty(&dirty);
    g->Resize(64 + round % 2, 48, round % 3 != 0);  // every third round deletes every control
  }
  stop.store(true);
  host.join();
  EXPECT_GT(pushes.load(), 0);
}

// The timer hook of the plug-in takes the plug-in mutex (first in the lock order); were the editor's
// lock held around it, a host thread that holds the plug-in mutex and pushes a value would wait on
// the editor while the editor waits on it. Here the hook checks that another thread can take the
// editor's lock meanwhile.
TEST(EditorThreads, TimerHookRunsWithoutTheEditorLock) {
  class TimerPlug : public TestPlug {
   public:
    using TestPlug::TestPlug;
    IGraphics* g = nullptr;
    int ticks = 0;
    bool pushWentThrough = true;
    void HandleEditorTimer() override {
      IMutexLock lock(GetMutex());
      ++ticks;
      std::packaged_task<void()> push([this] { g->ApplyParamValueToControls(0, 0.25, true); });
      std::future<void> done = push.get_future();
      std::thread host(std::move(push));
      pushWentThrough = pushWentThrough && done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
      host.detach();  // on failure it finishes once the tick lets go of the editor
    }
  };
  TimerPlug plug(2);
  auto* g = new IGraphicsHeadless(&plug, 32, 32, 60);
  plug.g = g;
  plug.AttachEditor(g);
  g->AddControl(std::make_unique<FollowingControl>(&plug, IRECT(0, 0, 8, 8)));
  IRECT area;
  for (int i = 0; i < 3; ++i) g->EditorTick(&area);
  EXPECT_EQ(plug.ticks, 3);
  EXPECT_TRUE(plug.pushWentThrough);
  EXPECT_DOUBLE_EQ(g->GetControl(0)->GetValue(), 0.25);
}

}  // namespace
