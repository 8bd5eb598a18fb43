#pragma once
// What every battery case shares: the product library loaded by the stand-in host, instances
// made as a host makes them, controls set by position in their range, test signals, and the
// checks every rendered sample must pass (finite, never denormal).
//
// The normal test run takes a representative sample of each table; VORN_BATTERY_FULL=1 runs the
// whole tables (long: for a nightly run or by hand).

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/HostServices.h"
#include "platform/rtas_host/PlugInBundle.h"

namespace battery {

// The largest block the host announces; the battery also renders longer ones.
constexpr int kAnnouncedBlock = 1024;

inline bool FullMode() {
  const char* v = std::getenv("VORN_BATTERY_FULL");
  return v && std::string(v) == "1";
}

// Every sample is finite and either zero or a normal float.
inline ::testing::AssertionResult Clean(const float* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float v = data[i];
    if (!std::isfinite(v)) return ::testing::AssertionFailure() << "sample " << i << " is " << v;
    if (v != 0.0f && std::fabs(v) < FLT_MIN)
      return ::testing::AssertionFailure() << "sample " << i << " is denormal (" << v << ")";
  }
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult Clean(const std::vector<float>& v) { return Clean(v.data(), v.size()); }

enum class Signal { kNoise, kSilence, kDC, kSquare, kDenormal };
inline const char* SignalName(Signal s) {
  switch (s) {
    case Signal::kNoise: return "noise";
    case Signal::kSilence: return "silence";
    case Signal::kDC: return "DC";
    case Signal::kSquare: return "full-scale square";
    case Signal::kDenormal: return "denormal";
  }
  return "?";
}

inline std::vector<float> MakeSignal(Signal s, size_t n, int rate, unsigned seed = 1) {
  std::vector<float> v(n, 0.0f);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // Square at about 100 Hz, flipping between exactly +1 and -1.
  const size_t half = static_cast<size_t>(rate / 200);
  for (size_t i = 0; i < n; ++i) {
    switch (s) {
      case Signal::kNoise: v[i] = 0.7f * d(rng); break;
      case Signal::kSilence: break;
      case Signal::kDC: v[i] = 0.8f; break;
      case Signal::kSquare: v[i] = (i / half) % 2 ? -1.0f : 1.0f; break;
      case Signal::kDenormal: v[i] = (i % 2 ? -1.0f : 1.0f) * FLT_MIN * 0.25f * (1.0f + 0.5f * d(rng)); break;
    }
  }
  return v;
}

// The product library, opened per test as a host opens it.
class Battery : public ::testing::Test {
 protected:
  void SetUp() override {
    HostServices::Get().Configure(0x0A00, 1, kAnnouncedBlock);
    std::string error;
    ASSERT_TRUE(bundle_.Open(VORN_PRODUCT_BUNDLE, &error)) << error;
    type_ = bundle_.Group()->EffectTypeAt(0);
    ASSERT_NE(type_, nullptr);
  }
  void TearDown() override {
    HostServices::Get().TakeTokens();
    bundle_.Close();
  }

  std::unique_ptr<HostInstance> Make(int rate = 48000, int32_t id = 1) {
    HostInstance::Setup setup;
    setup.sampleRate = rate;
    setup.processId = id;
    auto instance = std::make_unique<HostInstance>(type_, setup);
    EXPECT_TRUE(instance->Valid());
    return instance;
  }

  // The control's host value at position x (0..1) of its range; whole-valued controls round.
  static int32_t HostValueAt(CPluginControl* c, double x) {
    x = std::clamp(x, 0.0, 1.0);
    if (auto* cont = dynamic_cast<CPluginControl_Continuous*>(c))
      return cont->DoubleToHostValue(cont->GetMin() + x * (cont->GetMax() - cont->GetMin()));
    if (auto* disc = dynamic_cast<CPluginControl_Discrete*>(c))
      return disc->IntToHostValue(disc->GetMin() + static_cast<int>(std::lround(x * (disc->GetMax() - disc->GetMin()))));
    return x >= 0.5 ? 1 : 0;
  }
  static void SetAt(HostInstance& h, int control, double x) {
    h.SetControl(control, HostValueAt(h.Process()->ControlAt(control), x));
  }
  static int Control(HostInstance& h, const char* name) {
    const int index = h.FindControl(name);
    EXPECT_GT(index, 0) << name;
    return index;
  }
  static void SetDouble(HostInstance& h, const char* name, double v) {
    auto* c = dynamic_cast<CPluginControl_Continuous*>(h.Process()->ControlAt(Control(h, name)));
    ASSERT_NE(c, nullptr) << name;
    h.SetControl(Control(h, name), c->DoubleToHostValue(v));
  }
  static void SetInt(HostInstance& h, const char* name, int v) {
    auto* c = dynamic_cast<CPluginControl_Discrete*>(h.Process()->ControlAt(Control(h, name)));
    ASSERT_NE(c, nullptr) << name;
    h.SetControl(Control(h, name), c->IntToHostValue(v));
  }

  // Renders `in` in host blocks of `block` samples (the last one shorter).
  static std::vector<float> RenderAll(HostInstance& h, const std::vector<float>& in, int block) {
    std::vector<float> out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - pos));
      float* ip[1] = {const_cast<float*>(in.data()) + pos};
      float* op[1] = {out.data() + pos};
      h.Render(ip, nullptr, op, n);
    }
    return out;
  }

  PlugInBundle bundle_;
  CEffectTypeRTAS* type_ = nullptr;
};

}  // namespace battery
