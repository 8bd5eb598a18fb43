// BatteryAutomation as a host plays it back: every parameter moved between 32-sample sub-blocks, the
// quality and oversampling modes switched mid-render, and the latency the host reads after each
// switch checked against the delay the product really has. Bypass switched mid-render keeps the
// output continuous, because the bypassed path is delayed by the same latency.
#include <map>
#include <set>
#include <utility>

#include "tests/battery/BatteryHost.h"

namespace battery {
namespace {

constexpr int kQualities = 7;  // "Eco" .. "Eco Eco"
constexpr int kOsModes = 3;    // "Off", "2x", "4x"

using Mode = std::pair<int, int>;  // quality, oversampling

std::vector<Mode> Modes() {
  std::vector<Mode> modes;
  for (int q = 0; q < kQualities; ++q)
    for (int o = 0; o < kOsModes; ++o)
      if (FullMode() || o == 0 || q == 1) modes.push_back({q, o});
  return modes;
}

class BatteryAutomation : public Battery {
 public:
  using Battery::SetDouble;

 protected:
  void SetMode(HostInstance& h, Mode m) {
    SetInt(h, "Link Quality to SRate", 0);
    SetInt(h, "dEQ Quality Mode", m.first);
    SetInt(h, "OS Mode", m.second);
  }
  // The delay the product really has in a mode, measured on its dry path (mix 0): the input comes
  // out again, this many samples later. Oversampling filters the dry path as well, so the delay is
  // the lag of the best correlation rather than of an exact match; it must be the reported one.
  int MeasuredLatency(HostInstance& h, Mode m) {
    SetMode(h, m);
    SetDouble(h, "dEQ Mix", 0.0);
    RenderAll(h, MakeSignal(Signal::kNoise, 512, 48000, 9), 512);
    const int reported = h.Latency();
    const size_t L = static_cast<size_t>(reported);
    const size_t n = 2 * L + 16384, from = n - 8192;
    const std::vector<float> in = MakeSignal(Signal::kNoise, n, 48000, 10);
    const std::vector<float> out = RenderAll(h, in, 512);
    EXPECT_EQ(h.Latency(), reported);
    auto correlation = [&](size_t lag) {
      double c = 0, eo = 0, ei = 0;
      for (size_t i = from; i < n; ++i) {
        c += static_cast<double>(out[i]) * in[i - lag];
        eo += static_cast<double>(out[i]) * out[i];
        ei += static_cast<double>(in[i - lag]) * in[i - lag];
      }
      return c / std::sqrt(eo * ei + 1e-30);
    };
    size_t best = 0;
    double bestC = -2.0;
    for (size_t lag = L > 512 ? L - 512 : 0; lag <= L + 512; ++lag) {
      const double c = correlation(lag);
      if (c > bestC) bestC = c, best = lag;
    }
    EXPECT_EQ(best, L) << "quality " << m.first << ", oversampling " << m.second << ": the dry output follows the "
                       << "input " << best << " samples later, the host is told " << L;
    EXPECT_GT(bestC, 0.9) << "quality " << m.first << ", oversampling " << m.second;
    return reported;
  }
};

TEST_F(BatteryAutomation, ReportedLatencyIsTheRealDelayInEveryQualityAndOversamplingMode) {
  auto h = Make(48000);
  std::map<Mode, int> latency;
  for (Mode m : Modes()) latency[m] = MeasuredLatency(*h, m);
  // The modes differ: a product that reported one fixed latency would fail the measurement above.
  std::set<int> distinct;
  for (const auto& e : latency) distinct.insert(e.second);
  EXPECT_GT(distinct.size(), 1u);
}

TEST_F(BatteryAutomation, EveryParameterIn32SampleSubBlocksWithModeSwitchesAndLatencyAtEachChange) {
  const std::vector<Mode> modes = Modes();
  auto h = Make(48000);
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int controls = h->CountControls();
  const int rounds = FullMode() ? 8 : 2;
  const std::vector<float> in = MakeSignal(Signal::kNoise, 32, 48000, 5);
  std::vector<float> out(32);
  float* ip[1] = {const_cast<float*>(in.data())};
  float* op[1] = {out.data()};
  int switches = 0, changesSeen = 0, last = h->Latency();
  std::set<int> reported;
  for (int k = 0; k < rounds * controls; ++k) {
    // Every control in turn (the bypass too), to a random position.
    const int c = 1 + k % controls;
    SetAt(*h, c, unit(rng));
    h->Render(ip, nullptr, op, 32);
    ASSERT_TRUE(Clean(out)) << "after moving control " << c << " \"" << h->Process()->ControlAt(c)->GetName()
                            << "\"";
    if (h->Latency() != last) ++changesSeen;
    last = h->Latency();
    if (k % 23 == 0) {
      // A mode switch mid-render: right after the next sub-block the host reads the latency that a
      // fresh instance given the same state reports (whose latency is its real delay, see above).
      // (A bypassed instance keeps the latency its delay line runs at until processing resumes.)
      const Mode m = modes[static_cast<size_t>(switches++) % modes.size()];
      h->SetBypass(false);
      SetMode(*h, m);
      h->Render(ip, nullptr, op, 32);
      ASSERT_TRUE(Clean(out));
      std::vector<unsigned char> chunk;
      ASSERT_TRUE(h->SaveChunk(&chunk));
      auto probe = Make(48000, 2);
      ASSERT_EQ(probe->LoadChunk(chunk), 0);
      std::vector<float> probeOut(32);
      float* pp[1] = {probeOut.data()};
      probe->Render(ip, nullptr, pp, 32);
      ASSERT_EQ(h->Latency(), probe->Latency()) << "quality " << m.first << ", oversampling " << m.second;
      if (h->Latency() != last) ++changesSeen;
      last = h->Latency();
      reported.insert(last);
    }
  }
  EXPECT_GT(changesSeen, 2);
  EXPECT_GT(reported.size(), 2u);
}

// Renders a sine through the processing made transparent (mix 0, so that any jump comes from the
// timing of the switch and not from what the processing does), switching bypass every few blocks
// of varied lengths, and returns the largest jump between neighbouring output samples past the
// latency, leaving out the windows that `skipOff` says to skip: from each switch back to
// processing up to one latency after it.
struct BypassRun {
  double worst = 0.0, sineStep = 0.0;
  size_t at = 0;
  int switches = 0;
};
BypassRun RunBypassSwitches(BatteryAutomation& t, HostInstance& h, int rate, bool skipOff) {
  BypassRun run;
  t.SetDouble(h, "dEQ Mix", 0.0);
  const size_t n = static_cast<size_t>(rate) * 2;
  const double w = 2.0 * M_PI * 997.0 / rate;
  std::vector<float> in(n), out(n);
  for (size_t i = 0; i < n; ++i) in[i] = static_cast<float>(0.25 * std::sin(w * static_cast<double>(i)));
  run.sineStep = 2.0 * 0.25 * std::sin(w / 2.0);
  std::vector<size_t> offAt;
  const int lengths[] = {256, 32, 100, 512, 1};
  size_t pos = 0;
  for (int k = 0; pos < n; ++k) {
    if (k % 9 == 4) {
      const bool on = run.switches % 2 == 0;
      h.SetBypass(on);
      if (!on) offAt.push_back(pos);
      ++run.switches;
    }
    const int len = static_cast<int>(std::min<size_t>(static_cast<size_t>(lengths[k % 5]), n - pos));
    float* ip[1] = {in.data() + pos};
    float* op[1] = {out.data() + pos};
    h.Render(ip, nullptr, op, len);
    pos += static_cast<size_t>(len);
  }
  EXPECT_TRUE(Clean(out));
  const size_t L = static_cast<size_t>(h.Latency());
  size_t next = 0;
  for (size_t i = L + 1024; i < n; ++i) {
    while (next < offAt.size() && offAt[next] + L + 1 < i) ++next;
    if (skipOff && next < offAt.size() && i >= offAt[next] && i <= offAt[next] + L + 1) continue;
    const double step = std::fabs(static_cast<double>(out[i]) - out[i - 1]);
    if (step > run.worst) run.worst = step, run.at = i;
  }
  return run;
}

TEST_F(BatteryAutomation, BypassSwitchedOnMidRenderContinuesTheOutputSeamlessly) {
  for (int rate : {44100, 96000}) {
    SCOPED_TRACE(rate);
    auto h = Make(rate);
    const BypassRun run = RunBypassSwitches(*this, *h, rate, true);
    ASSERT_GT(run.switches, 20);
    EXPECT_LT(run.worst, 1.5 * run.sineStep) << "a jump of " << run.worst << " at sample " << run.at
                                             << " (the sine steps " << run.sineStep << " at most)";
  }
}

TEST_F(BatteryAutomation, BypassSwitchedOffMidRenderContinuesTheOutputSeamlessly) {
  // The chain keeps running while bypassed, so the switch back to processing takes over from the
  // delay line without replaying the audio from before the bypass.
  for (int rate : {44100, 96000}) {
    SCOPED_TRACE(rate);
    auto h = Make(rate);
    const BypassRun run = RunBypassSwitches(*this, *h, rate, false);
    EXPECT_LT(run.worst, 1.5 * run.sineStep) << "a jump of " << run.worst << " at sample " << run.at;
  }
}

}  // namespace
}  // namespace battery
