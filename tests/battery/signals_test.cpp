// Every sample rate and block length a host may use, on the signals that break signal paths:
// noise, silence, DC, a full-scale square and denormal input. The output stays finite and free of
// denormals, and silence in gives silence out once the latency has passed.
#include "tests/battery/BatteryHost.h"

namespace battery {
namespace {

constexpr int kRates[] = {44100, 48000, 88200, 96000, 192000};
constexpr int kBlocks[] = {1, 32, 64, 256, 512, 1024, 4096};  // 4096: beyond the announced block

struct Case {
  int rate, block;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  if (FullMode()) {
    for (int r : kRates)
      for (int b : kBlocks) cases.push_back({r, b});
    return cases;
  }
  // Each rate and each block length at least once, and the two largest together.
  for (int k = 0; k < 7; ++k) cases.push_back({kRates[k % 5], kBlocks[k]});
  cases.push_back({192000, 4096});
  return cases;
}

TEST_F(Battery, EveryRateAndBlockLengthOnHostileSignals) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, blocks of " << c.block);
    auto h = Make(c.rate);
    // Silence first, on the fresh instance: nothing but zeros once the latency has passed.
    std::vector<float> first = RenderAll(*h, std::vector<float>(static_cast<size_t>(c.block)), c.block);
    const size_t latency = static_cast<size_t>(h->Latency());
    // Long enough for several analysis frames at every rate, short enough for block length 1.
    const size_t segment = latency + static_cast<size_t>(c.rate / 20);
    const std::vector<float> silentOut = RenderAll(*h, MakeSignal(Signal::kSilence, segment, c.rate), c.block);
    ASSERT_TRUE(Clean(first));
    ASSERT_TRUE(Clean(silentOut));
    for (size_t i = latency; i < silentOut.size(); ++i) ASSERT_EQ(silentOut[i], 0.0f) << "silence in, sample " << i;

    for (Signal s : {Signal::kNoise, Signal::kDC, Signal::kSquare, Signal::kDenormal}) {
      const std::vector<float> out = RenderAll(*h, MakeSignal(s, segment, c.rate, 7), c.block);
      ASSERT_TRUE(Clean(out)) << SignalName(s);
    }
    // Denormal input on a fresh instance: the output is zero or normal, never denormal.
    auto fresh = Make(c.rate);
    ASSERT_TRUE(Clean(RenderAll(*fresh, MakeSignal(Signal::kDenormal, segment, c.rate), c.block)));
  }
}

}  // namespace
}  // namespace battery
