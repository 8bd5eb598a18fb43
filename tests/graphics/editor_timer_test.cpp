// The editor tick (plug-in hook, dirty check, draw), a resize asked for inside the tick, and the
// worker thread's lifetime inside a plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "CoreFixture.h"

namespace {

TEST(EditorTimer, HookRunsBeforeTheDirtyCheckOfTheSameTick) {
  struct HookPlug : LoggingPlug {
    IGraphics* g = nullptr;
    int ticks = 0;
    void HandleEditorTimer() override {
      ++ticks;
      if (g) g->SetControlValueByIndex(1, 0.25 * ticks);
    }
  };
  HookPlug plug;
  auto* g = new ScriptedGraphics(&plug, 100, 60, 60);
  plug.AttachEditor(g);
  auto* still = new RecordingControl(&plug, IRECT(0, 0, 10, 10));
  auto* meter = new RecordingControl(&plug, IRECT(40, 20, 60, 30));
  g->AddControl(std::unique_ptr<IControl>(still));
  g->AddControl(std::unique_ptr<IControl>(meter));
  meter->ApplyParamValue(0.0);  // its first value becomes its default
  EXPECT_TRUE(g->RunTimerTick());  // first frame: everything
  EXPECT_FALSE(g->RunTimerTick());
  g->blits.clear();
  plug.g = g;
  still->draws = meter->draws = 0;
  EXPECT_TRUE(g->RunTimerTick());
  EXPECT_EQ(meter->draws, 1) << "drawn in the tick whose hook set it";
  EXPECT_EQ(still->draws, 0);
  ASSERT_EQ(g->blits.size(), 1u);
  EXPECT_EQ(g->blits[0], IRECT(40, 20, 60, 30));
}

// The plug-in's hook asks for a new editor size; the host binding then closes and reopens the
// view. Done inside the view's own timer callback, the view would be destroyed under itself.
TEST(EditorTimer, ResizeAskedForInsideTheTickRunsAfterTheCallback) {
  struct ScalingPlug : LoggingPlug {
    ScriptedGraphics* g = nullptr;
    bool pending = false;
    bool resizedInsideTick = false;
    void HandleEditorTimer() override {
      if (pending && g) {
        g->Resize(g->Width() * 2, g->Height() * 2, true);
        pending = false;
      }
    }
    bool RequestEditorResize(int w, int h, int mode) override {
      LoggingPlug::RequestEditorResize(w, h, mode);
      resizedInsideTick = g->InViewTimerCallback();
      g->CloseView();  // what the host binding does: close, rebuild, reopen
      g->RescaleControls(100, 50, 2.0, 2.0);
      g->OpenCocoaView(nullptr);
      return true;
    }
  };
  ScalingPlug plug;
  auto* g = new ScriptedGraphics(&plug, 100, 50, 60);
  plug.g = g;
  plug.AttachEditor(g);
  auto* c = new RecordingControl(&plug, IRECT(10, 10, 20, 20));
  g->AddControl(std::unique_ptr<IControl>(c));
  g->OpenCocoaView(nullptr);
  g->RunTimerTick();
  plug.pending = true;
  c->draws = 0;
  EXPECT_FALSE(g->RunTimerTick()) << "the tick that asked for the resize draws nothing";
  EXPECT_EQ(g->viewClosesInsideTimer, 0);
  EXPECT_FALSE(plug.resizedInsideTick);
  EXPECT_EQ(plug.Count(TestPlug::Call::kResize), 1);
  EXPECT_EQ(g->Width(), 200);
  EXPECT_EQ(g->GetDrawBitmap()->Width(), 200);
  EXPECT_TRUE(g->IsWindowOpen());
  EXPECT_FALSE(g->HasPendingResize());
  EXPECT_TRUE(g->RunTimerTick()) << "the next tick draws the rescaled editor";
  EXPECT_EQ(c->GetRECT(), IRECT(20, 20, 40, 40));
  EXPECT_EQ(c->draws, 1);
}

TEST(EditorTimer, ResizeOutsideATickIsImmediate) {
  EditorFixture e;
  EXPECT_TRUE(e.g->Resize(50, 40, true));
  EXPECT_FALSE(e.g->HasPendingResize());
  EXPECT_EQ(e.plug.Count(TestPlug::Call::kResize), 1);
  EXPECT_FALSE(e.g->PerformPendingResize());
}

// A plug-in whose worker hook touches its own members. It starts the worker only once its
// construction is complete and stops it before any member goes away.
class WorkerPlug : public TestPlug {
 public:
  explicit WorkerPlug(std::atomic<int>* ticksDuringConstruction = nullptr, int constructionMs = 0)
      : TestPlug(1) {
    graphics_ = new IGraphicsHeadless(this, 40, 30, 60);
    AttachEditor(graphics_);
    std::this_thread::sleep_for(std::chrono::milliseconds(constructionMs));
    samples_ = std::make_unique<std::vector<int>>(32, 0);
    if (ticksDuringConstruction) ticksDuringConstruction->store(ticks.load());
    graphics_->StartWorkerThread();
  }
  ~WorkerPlug() override {
    graphics_->StopWorkerThread();
    samples_.reset();
  }
  void HandleWorkerTick() override {
    const int n = ticks.fetch_add(1);
    (*samples_)[static_cast<std::size_t>(n) % samples_->size()] += 1;
  }
  IGraphicsHeadless* Graphics() const { return graphics_; }

  std::atomic<int> ticks{0};

 private:
  IGraphicsHeadless* graphics_;
  std::unique_ptr<std::vector<int>> samples_;
};

TEST(WorkerLifetime, NoTickBeforeThePluginIsConstructed) {
  std::atomic<int> during{-1};
  WorkerPlug plug(&during, 40);
  EXPECT_EQ(during.load(), 0);
  EXPECT_TRUE(plug.Graphics()->IsWorkerRunning());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (plug.ticks.load() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(plug.ticks.load(), 3);
}

TEST(WorkerLifetime, NoTickAfterStop) {
  WorkerPlug plug;
  std::this_thread::sleep_for(std::chrono::milliseconds(35));
  plug.Graphics()->StopWorkerThread();
  const int after = plug.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(plug.ticks.load(), after);
  EXPECT_FALSE(plug.Graphics()->IsWorkerRunning());
}

// Run under the thread and address sanitizers: a tick after a member was freed, or racing the
// destruction, is reported there.
TEST(WorkerLifetime, HundredCreateDestroyCycles) {
  int ticked = 0;
  for (int i = 0; i < 100; ++i) {
    auto plug = std::make_unique<WorkerPlug>();
    // Every tenth instance lives until it has ticked, so ticks run into its destruction.
    if (i % 10 == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (plug->ticks.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ticked += plug->ticks.load() > 0 ? 1 : 0;
    plug.reset();
  }
  EXPECT_GE(ticked, 10);
}

TEST(WorkerLifetime, EditorDestructorStopsTheWorkerBeforeFreeingControls) {
  // The editor alone (the plug-in's safety net): destroying it right after the start joins the
  // thread before the controls go.
  struct CountingPlug : TestPlug {
    CountingPlug() : TestPlug(1) {}
    std::atomic<int> ticks{0};
    void HandleWorkerTick() override { ticks.fetch_add(1); }
  };
  for (int i = 0; i < 20; ++i) {
    CountingPlug plug;
    auto* g = new IGraphicsHeadless(&plug, 20, 20, 60);
    g->AddControl(std::make_unique<RecordingControl>(&plug, IRECT(0, 0, 5, 5)));
    plug.AttachEditor(g);
    g->StartWorkerThread();
    plug.DeleteEditor();
    const int after = plug.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(plug.ticks.load(), after);
  }
}

TEST(WorkerLifetime, WithoutAPluginTheWorkerOnlySleeps) {
  IGraphicsHeadless g(nullptr, 10, 10, 60);
  EXPECT_TRUE(g.StartWorkerThread());
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  g.StopWorkerThread();
}

}  // namespace

namespace {

// The host's thread shows parameter values, changes visibility and reads the gesture mark while
// the main thread ticks, draws and handles the mouse. Meant for the thread sanitizer: the pushes
// take the editor lock, and the visibility flags, the gesture mark and the modifiers are atomics.
TEST(EditorThreads, HostThreadPushesWhileTheMainThreadDraws) {
  EditorFixture e;
  IColor black = ColorBlack;
  e.g->AddBackgroundPanel(&black);
  RecordingControl* c = e.Add(IRECT(10, 10, 40, 40), 0);
  RecordingControl* other = e.Add(IRECT(50, 10, 80, 40), 1);
  std::thread host([&] {
    int marks = 0;  // read only to put the gesture state in the sanitizer's view
    for (int i = 0; i < 400; ++i) {
      e.g->ApplyParamValueToControls(0, i % 100, false);
      other->Hide(i % 2 == 0);
      c->SetGrayed(i % 3 == 0);
      marks += e.g->IsMouseDown() ? 1 : 0;
      marks += e.g->GetLastMouseMod().S ? 1 : 0;
    }
    (void)marks;
  });
  IMouseMod m(true, false, true);
  for (int i = 0; i < 100; ++i) {
    e.g->RunTimerTick();
    e.g->OnMouseDown(60, 20, &m);
    e.g->OnMouseUp(60, 20, &m);
  }
  host.join();
  e.g->ApplyParamValueToControls(0, 64.0, false);
  e.g->RunTimerTick();
  EXPECT_DOUBLE_EQ(c->GetValue(), e.plug.GetParam(0)->ValueToNormalized(64.0));
  // Another thread sees the gesture state the last mouse event left: button up, shift held.
  bool downSeen = true, shiftSeen = false;
  std::thread reader([&] {
    downSeen = e.g->IsMouseDown();
    shiftSeen = e.g->GetLastMouseMod().S;
  });
  reader.join();
  EXPECT_FALSE(downSeen);
  EXPECT_TRUE(shiftSeen);
}

}  // namespace
