// Many instances made and destroyed as a session does: several alive at once, some with their
// editor open in a headless view (no screen), idle passes and a block of audio each. Under
// AddressSanitizer this shows no leak, no use after free and no double free across lifetimes.
#include "tests/battery/BatteryHost.h"

namespace battery {
namespace {

TEST_F(Battery, TwoHundredInstancesSomeWithTheirEditorOpen) {
  // Under ThreadSanitizer an instance takes many times longer to make; that build checks threads,
  // and the lifetimes are checked here in the AddressSanitizer build, so it makes fewer.
#if defined(__SANITIZE_THREAD__)
  const int total = FullMode() ? 200 : 40, alive = 8;
#else
  const int total = 200, alive = 8;
#endif
  const std::vector<float> in = MakeSignal(Signal::kNoise, 512, 44100, 13);
  std::vector<float> out(512);
  std::vector<std::unique_ptr<HostInstance>> live;
  int opened = 0;
  HostWindow screenless;  // a host window without a screen: the editor opens in memory
  for (int i = 0; i < total; ++i) {
    auto h = Make(i % 3 ? 44100 : 96000, 1 + i % alive);
    ASSERT_TRUE(h->Valid());
    if (i % 5 == 0) {
      ASSERT_TRUE(h->OpenEditor(&screenless)) << "instance " << i;
      ++opened;
    }
    float* ip[1] = {const_cast<float*>(in.data())};
    float* op[1] = {out.data()};
    h->Render(ip, nullptr, op, 512);
    ASSERT_TRUE(Clean(out));
    h->Idle();
    live.push_back(std::move(h));
    if (static_cast<int>(live.size()) == alive) {
      // Close some editors first and leave the others open for destruction to take down;
      // destroy out of creation order.
      for (size_t k = 0; k < live.size(); k += 2) live[k]->CloseEditor();
      while (!live.empty()) live.erase(live.begin() + static_cast<long>(live.size() / 2));
    }
  }
  live.clear();
  EXPECT_EQ(opened, total / 5);
}

}  // namespace
}  // namespace battery
