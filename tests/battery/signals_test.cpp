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

// Paths that hand the host doubles below the smallest normal float: the bypass line passes its
// input through unchanged, and the delta monitor at the lowest output gain takes a quiet but normal
// input below it (the processor itself lets nothing that quiet through). What the host receives must
// be zero or normal floats all the same, and not all zero: the signal is still there where it is
// representable.
TEST_F(Battery, QuietestOutputsReachTheHostAsZeroOrNormalFloats) {
  struct Case {
    const char* what;
    bool bypassed;
    double outputGainDb;
    float level;  // peak of the noise fed in
  } cases[] = {
      {"bypassed, denormal input", true, 0.0, 0.25f * FLT_MIN},
      {"bypassed, input around the smallest normal float", true, 0.0, 4.0f * FLT_MIN},
      {"delta monitor at the lowest output gain, quiet input", false, -48.0, 1000.0f * FLT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = Make(48000);
    SetDouble(*h, "Output Gain", c.outputGainDb);
    SetInt(*h, "Delta Monitor", c.bypassed ? 0 : 1);
    h->SetBypass(c.bypassed);
    std::vector<float> in = MakeSignal(Signal::kNoise, 48000 / 5, 48000, 3);
    for (float& v : in) v *= c.level / 0.7f;  // the noise peaks at 0.7
    const std::vector<float> out = RenderAll(*h, in, 256);
    EXPECT_TRUE(Clean(out));
    if (c.level >= FLT_MIN) {
      EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float v) { return v != 0.0f; })) << "all zero";
    }
  }
}

}  // namespace
}  // namespace battery
