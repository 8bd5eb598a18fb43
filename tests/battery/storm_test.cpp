// The parameter storm: the audio thread renders without pause while the host's thread automates
// every kind of control, switches modes, bypass and side chain, and saves and restores state, and
// an editor thread edits parameters inside their gestures as the editor reports an edit to the
// host. Built under ThreadSanitizer, this shows the threads share nothing unguarded.
#include <atomic>
#include <thread>

#include "tests/battery/BatteryHost.h"

namespace battery {
namespace {

TEST_F(Battery, ParameterStormOfAudioHostAndEditorThreads) {
  auto h = Make(48000);
  // The editor open (in memory) as well, so that its own timer and worker run through the storm.
  HostWindow screenless;
  ASSERT_TRUE(h->OpenEditor(&screenless));
  const int controls = h->CountControls();
  const int iterations = FullMode() ? 3000 : 300;
  std::vector<unsigned char> chunk;
  ASSERT_TRUE(h->SaveChunk(&chunk));
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> clean{true};
  std::string firstFault;  // written by the audio thread only, read after it has joined

  std::thread audio([&] {
    const std::vector<float> in = MakeSignal(Signal::kNoise, 4096, 48000, 11);
    const std::vector<float> sc = MakeSignal(Signal::kNoise, 4096, 48000, 12);
    std::vector<float> out(4096);
    const int lengths[] = {256, 32, 1024, 7, 4096};
    for (int k = 0; !stop.load(); ++k) {
      const int n = lengths[k % 5];
      float* ip[1] = {const_cast<float*>(in.data())};
      float* op[1] = {out.data()};
      h->Render(ip, const_cast<float*>(sc.data()), op, n);
      const ::testing::AssertionResult ok = Clean(out.data(), static_cast<size_t>(n));
      if (!ok && clean.exchange(false)) firstFault = std::string(ok.message()) + " of a block of " + std::to_string(n);
      ++blocks;
    }
  });

  // The editor's edits: what the editor sends the host when the user drags a control.
  std::thread editor([&] {
    const int edited[] = {Control(*h, "dEQ Threshold"), Control(*h, "Output Gain"), Control(*h, "Gain 3"),
                          Control(*h, "Freq 5"), Control(*h, "dEQ Mix"), Control(*h, "Type 2")};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; !stop.load(); ++i) {
      const int c = edited[i % 6];
      h->Process()->OpenControlGesture(c);
      for (int step = 0; step < 4; ++step) h->Process()->WriteControlValue(c, HostValueAt(h->Process()->ControlAt(c), unit(rng)));
      h->Process()->CloseControlGesture(c);
      if (i % 16 == 0) std::this_thread::yield();
    }
  });

  std::mt19937 rng(6);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int loadFailures = 0, saveFailures = 0;
  const int quality = Control(*h, "dEQ Quality Mode"), os = Control(*h, "OS Mode");
  for (int i = 0; i < iterations; ++i) {
    SetAt(*h, 2 + static_cast<int>(rng() % static_cast<unsigned>(controls - 1)), unit(rng));
    if (i % 7 == 0) SetAt(*h, quality, unit(rng));
    if (i % 11 == 0) SetAt(*h, os, unit(rng));
    if (i % 13 == 0) h->SetBypass(i % 26 == 0);
    if (i % 17 == 0) h->SetSideChain(i % 34 == 0);
    if (i % 10 == 0) {
      if (h->LoadChunk(chunk) != 0) ++loadFailures;
      // The editor may grow the state between the host's measure and its save; the save then
      // refuses rather than cut the state, and the host measures again.
      bool saved = false;
      for (int attempt = 0; attempt < 20 && !saved; ++attempt) saved = h->SaveChunk(&chunk);
      if (!saved) ++saveFailures;
    }
    if (i % 5 == 0) {
      h->Idle();
      h->Process()->TakeControlEvents();
      (void)h->Latency();
    }
    // Keep the three threads interleaved rather than letting the host run ahead.
    const int seen = blocks.load();
    while (blocks.load() == seen && i % 3 == 0) std::this_thread::yield();
  }
  stop = true;
  editor.join();
  audio.join();
  EXPECT_TRUE(clean.load()) << "the audio thread rendered a non-finite or denormal sample: " << firstFault;
  EXPECT_EQ(loadFailures, 0);
  EXPECT_EQ(saveFailures, 0);
  EXPECT_GT(blocks.load(), iterations / 3);
}

}  // namespace
}  // namespace battery
