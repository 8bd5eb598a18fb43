// The product loaded from its shared library as the stand-in host loads it: registration,
// instances and their controls, rendering (normal and bypassed, side chain, any block length, an
// audio thread), automation both ways, presets recalled through the editor's menu, and state
// chunks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/HostServices.h"
#include "platform/rtas_host/MemoryEditor.h"
#include "platform/rtas_host/PlugInBundle.h"
#include "platform/rtas_host/PresetMenu.h"
#include "platform/rtas_host/RenderJob.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

class ProductBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    HostServices::Get().Configure(0x0A00, 1, 512);
    std::string error;
    ASSERT_TRUE(bundle_.Open(VORN_PRODUCT_BUNDLE, &error)) << error;
    type_ = bundle_.Group()->EffectTypeAt(0);
    ASSERT_NE(type_, nullptr);
  }
  void TearDown() override {
    HostServices::Get().TakeTokens();
    bundle_.Close();
  }
  std::unique_ptr<HostInstance> Make(int rate = 48000, bool deferred = false, int32_t id = 1) {
    HostInstance::Setup setup;
    setup.sampleRate = rate;
    setup.deferredValueReturn = deferred;
    setup.processId = id;
    auto instance = std::make_unique<HostInstance>(type_, setup);
    EXPECT_TRUE(instance->Valid());
    return instance;
  }
  static void SetDouble(HostInstance& h, const char* name, double v) {
    const int index = h.FindControl(name);
    ASSERT_GT(index, 0) << name;
    auto* c = dynamic_cast<CPluginControl_Continuous*>(h.Process()->ControlAt(index));
    ASSERT_NE(c, nullptr) << name;
    h.SetControl(index, c->DoubleToHostValue(v));
  }
  static std::vector<float> Noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
  }
  // Renders the whole signal in host blocks of the given lengths (cycled).
  static std::vector<float> RenderAll(HostInstance& h, const std::vector<float>& in,
                                      const std::vector<int>& lengths,
                                      const std::vector<float>* sc = nullptr) {
    std::vector<float> out(in.size());
    size_t pos = 0;
    for (size_t k = 0; pos < in.size(); ++k) {
      const size_t n = std::min<size_t>(static_cast<size_t>(lengths[k % lengths.size()]), in.size() - pos);
      float* ip[1] = {const_cast<float*>(in.data()) + pos};
      float* op[1] = {out.data() + pos};
      h.Render(ip, sc ? const_cast<float*>(sc->data()) + pos : nullptr, op, static_cast<int>(n));
      pos += n;
    }
    return out;
  }

  PlugInBundle bundle_;
  CEffectTypeRTAS* type_ = nullptr;
};

TEST_F(ProductBundle, RegistersItsGroupAndType) {
  CEffectGroup* g = bundle_.Group();
  EXPECT_EQ(g->GetMakerName(), "Quendrasyn");
  EXPECT_EQ(g->GetMakerID(), FourCC("QNDR"));
  EXPECT_EQ(g->GetProductName(), "VORNMono");
  EXPECT_EQ(g->GetProductVersion(), 2);
  EXPECT_EQ(g->GetAttributes(), std::vector<int>{14});
  ASSERT_EQ(g->CountEffectTypes(), 1);
  EXPECT_EQ(type_->GetTypeID(), FourCC("EFN1"));
  EXPECT_EQ(type_->GetPlugInID(), FourCC("QN35"));
  EXPECT_EQ(type_->GetCategory(), 1);
  EXPECT_EQ(type_->GetInputFormat(), 0);
  EXPECT_EQ(type_->GetOutputFormat(), 0);
  EXPECT_EQ(type_->GetThirdFormat(), 0);
  EXPECT_EQ(type_->GetAttributes(), (std::vector<int>{8, 48, 55, 5}));
  EXPECT_EQ(type_->GetDisplayName(), "VORNMono");
  EXPECT_EQ(type_->GetQuery32Answer(), 6);
  EXPECT_TRUE(g->HasViewCreator("IPlugDigiView"));
}

TEST_F(ProductBundle, SeveralInstancesWith138Controls) {
  std::vector<std::unique_ptr<HostInstance>> all;
  for (int i = 0; i < 3; ++i) all.push_back(Make(44100 + 4000 * i, false, i + 1));
  for (auto& h : all) {
    CEffectProcess* p = h->Process();
    ASSERT_EQ(p->CountControls(), 138);
    EXPECT_EQ(p->ControlAt(1)->GetID(), FourCC("bypa"));
    EXPECT_EQ(p->ControlAt(2)->GetID(), 0x206C6420u);
    EXPECT_EQ(p->ControlAt(138)->GetID(), 0x206C64A8u);
    EXPECT_GE(h->Latency(), 0);
    EXPECT_EQ(h->BlockSize(), 512);
    int16_t yes = 0;
    EXPECT_EQ(h->RTAS()->CanAutomateControl(1, &yes), 0);
    EXPECT_EQ(yes, 1);
    EXPECT_NE(h->RTAS()->CanAutomateControl(139, &yes), 0);
  }
}

TEST_F(ProductBundle, NormalAndBypassedRenderingLineUpWithTheLatency) {
  auto h = Make();
  SetDouble(*h, "dEQ Mix", 0.0);  // dry: the output is the input, delayed by the latency
  int latency = -1;               // reported once the plug-in has processed its first block
  const std::vector<float> in = Noise(48000, 3);
  // Host blocks from 1 up to the largest, bypass switched every few blocks.
  std::vector<float> out(in.size());
  std::vector<bool> bypassed(in.size());
  const int lengths[] = {1, 7, 64, 512, 33, 512, 2, 300};
  size_t pos = 0;
  for (int k = 0; pos < in.size(); ++k) {
    const bool bypass = (k / 12) % 2 == 1;
    h->SetBypass(bypass);
    for (size_t i = pos; i < std::min(in.size(), pos + 512); ++i) bypassed[i] = bypass;
    const size_t n = std::min<size_t>(static_cast<size_t>(lengths[k % 8]), in.size() - pos);
    float* ip[1] = {const_cast<float*>(in.data()) + pos};
    float* op[1] = {out.data() + pos};
    h->Render(ip, nullptr, op, static_cast<int>(n));
    pos += n;
    if (latency < 0) latency = h->Latency();
    ASSERT_EQ(h->Latency(), latency) << pos;
  }
  EXPECT_GT(latency, 0);
  // Both paths delay by the latency; right after a switch the output holds what the other path
  // left behind, so only samples whose whole latency window ran on one path are compared.
  const size_t L = static_cast<size_t>(latency);
  size_t compared = 0, runStart = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (i > 0 && bypassed[i] != bypassed[i - 1]) runStart = i;
    if (i < L || i - L < runStart) continue;
    ASSERT_NEAR(out[i], in[i - L], 1e-5) << i << (bypassed[i] ? " bypassed" : " processed");
    ++compared;
  }
  EXPECT_GT(compared, 5000u);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ProductBundle, SideChainConnectedAndDisconnectedOnAnAudioThread) {
  auto h = Make();
  const std::vector<float> in = Noise(24000, 5), sc = Noise(24000, 6);
  std::atomic<bool> stop{false}, nonFinite{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> out(512);
    while (!stop.load()) {
      float* ip[1] = {const_cast<float*>(in.data())};
      float* op[1] = {out.data()};
      h->Render(ip, const_cast<float*>(sc.data()), op, 512);
      for (float v : out)
        if (!std::isfinite(v)) nonFinite = true;
      ++blocks;
    }
  });
  for (int i = 0; i < 40 && !nonFinite.load(); ++i) {
    h->SetSideChain(i % 2 == 0);
    SetDouble(*h, "dEQ Threshold", -30.0 + i);
    while (blocks.load() < i && !nonFinite.load()) std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_FALSE(nonFinite.load());
}

// A preset recalled as a user recalls it (the editor's preset menu) reaches the host as a program
// change: for every parameter in index order a begin, one value and an end, then each value again.
TEST_F(ProductBundle, AutomationInBothReturnModesAndProgramChangesWithGestures) {
  for (bool deferred : {false, true}) {
    auto h = Make(48000, deferred);
    CEffectProcess* p = h->Process();
    SetDouble(*h, "Output Gain", -6.0);
    const int index = h->FindControl("Output Gain");
    auto* c = dynamic_cast<CPluginControl_Continuous*>(p->ControlAt(index));
    EXPECT_NEAR(c->HostValueToDouble(c->GetValue()), -6.0, 1e-6);
    p->TakeControlEvents();
    PresetChoice chosen;
    std::string error;
    ASSERT_TRUE(RecallPreset(*h, "Master - flat", &chosen, &error)) << error;
    EXPECT_EQ(chosen.number, 33);
    const auto events = p->TakeControlEvents();
    ASSERT_EQ(events.size(), 4u * 137);
    for (int i = 0; i < 137; ++i) {
      EXPECT_EQ(events[3 * i].kind, ControlEvent::kOpenGesture);
      EXPECT_EQ(events[3 * i + 1].kind, ControlEvent::kWrite);
      EXPECT_EQ(events[3 * i + 1].gestureDepth, 1);
      EXPECT_EQ(events[3 * i + 2].kind, ControlEvent::kCloseGesture);
      EXPECT_EQ(events[3 * i + 1].index, i + 2);
      EXPECT_EQ(events[3 * 137 + i].kind, ControlEvent::kWrite);
      EXPECT_EQ(events[3 * 137 + i].index, i + 2);
    }
    h->Idle();  // deferred returns arrive
    EXPECT_NEAR(c->HostValueToDouble(c->GetValue()), -6.0, 1e-6);  // not a preset's to change
  }
}

// A recall changes only what presets hold. The parameters a preset recall leaves alone (0, 2, every
// band's Solo, 100, 109, 110, 118, 119, 121 to 133, 135, 136: the ones outside the partial-restore
// set) keep whatever the user gave them, for every preset and for "Init".
TEST_F(ProductBundle, PresetRecallLeavesTheUnflaggedParametersAlone) {
  std::vector<int> unflagged = {0, 2, 100, 109, 110, 118, 119, 135, 136};
  for (int b = 0; b < 12; ++b) unflagged.push_back(4 + 8 * b + 7);
  for (int p = 121; p <= 133; ++p) unflagged.push_back(p);
  ASSERT_EQ(unflagged.size(), 34u);
  auto h = Make();
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ListPresets(*h, &names, &error)) << error;
  ASSERT_EQ(names.size(), 52u);
  const std::vector<std::string> picks = {"1", "25", "33", "Master - balance pink noise (custom threshold)", "52",
                                          "Init"};
  for (const std::string& preset : picks) {
    // Every unflagged parameter away from where it was, as a user would move it.
    std::vector<int32_t> set;
    for (int param : unflagged) {
      CPluginControl* c = h->Process()->ControlAt(param + 2);
      ASSERT_NE(c, nullptr) << param;
      int32_t v = c->GetValue();
      if (auto* d = dynamic_cast<CPluginControl_Discrete*>(c))
        v = d->IntToHostValue(d->HostValueToInt(v) < d->GetMax() ? d->HostValueToInt(v) + 1 : d->GetMin());
      else
        v = v / 2 + 12345678;
      h->SetControl(param + 2, v);
    }
    h->Process()->ServiceIdle();
    for (int param : unflagged) set.push_back(h->Process()->ControlAt(param + 2)->GetValue());
    PresetChoice chosen;
    ASSERT_TRUE(RecallPreset(*h, preset, &chosen, &error)) << error;
    h->Process()->ServiceIdle();
    for (size_t k = 0; k < unflagged.size(); ++k)
      EXPECT_EQ(h->Process()->ControlAt(unflagged[k] + 2)->GetValue(), set[k])
          << "parameter " << unflagged[k] << " after preset " << preset;
  }
  // A flagged one does change: "Master - flat" has slope 0 dB.
  SetDouble(*h, "dEQ Slope", 6.0);
  PresetChoice chosen;
  ASSERT_TRUE(RecallPreset(*h, "master - FLAT", &chosen, &error)) << error;
  auto* slope = dynamic_cast<CPluginControl_Continuous*>(h->Process()->ControlAt(h->FindControl("dEQ Slope")));
  EXPECT_NEAR(slope->HostValueToDouble(slope->GetValue()), 0.0, 1e-6);
}

// After a recall the editor's preset arrows step on from that preset, and its menu checks it.
TEST_F(ProductBundle, EditorPresetArrowsStepFromTheRecalledPreset) {
  auto h = Make();
  PresetChoice chosen;
  std::string error;
  ASSERT_TRUE(RecallPreset(*h, "25", &chosen, &error)) << error;
  ASSERT_EQ(chosen.name, "Master - electronic");
  MemoryEditor editor(*h);
  ASSERT_TRUE(editor.Open());
  // The next arrow sits at (572, 7) of the 872-pixel layout, 22 pixels square; the name field
  // around (447, 18) opens the menu.
  editor.Click(583, 18);
  editor.Idle(20);
  editor.Click(447, 18);
  editor.Idle(20);
  ASSERT_EQ(editor.ShownMenus().size(), 1u);
  int checked = 0;
  for (const HostMenuItem& item : editor.ShownMenus()[0])
    if (item.label == "Factory")
      for (size_t k = 0; k < item.submenu.size(); ++k)
        if (item.submenu[k].checked) checked = static_cast<int>(k) + 1;
  EXPECT_EQ(checked, 26);
  auto* slope = dynamic_cast<CPluginControl_Continuous*>(h->Process()->ControlAt(h->FindControl("dEQ Slope")));
  EXPECT_NEAR(slope->HostValueToDouble(slope->GetValue()), 4.5, 1e-6);  // "Master - gentle highs"
}

TEST_F(ProductBundle, StateChunksRoundTripAndRefuseForeignOrHostileOnes) {
  auto a = Make();
  SetDouble(*a, "dEQ Threshold", -24.0);
  SetDouble(*a, "Output Gain", 3.5);
  std::vector<unsigned char> chunk;
  int32_t code = 0;
  ASSERT_TRUE(a->SaveChunk(&chunk, &code)) << code;
  auto b = Make();
  ASSERT_EQ(b->LoadChunk(chunk), 0);
  std::vector<unsigned char> again;
  ASSERT_TRUE(b->SaveChunk(&again));
  EXPECT_EQ(again, chunk);

  const int counter = b->Process()->GetChangeCounter();
  std::vector<unsigned char> foreign = chunk;
  PlugInChunk f{foreign.data(), static_cast<int>(foreign.size())};
  f.WriteID(FourCC("ABCD"));
  EXPECT_EQ(b->LoadChunk(foreign), -7157);
  bool equal = true;
  EXPECT_EQ(b->Process()->CompareStateChunk(&f, &equal), -7157);
  for (int32_t size : {0, 55, static_cast<int32_t>(chunk.size()) + 1, -1}) {
    std::vector<unsigned char> hostile = chunk;
    PlugInChunk view{hostile.data(), static_cast<int>(hostile.size())};
    view.WriteSize(size);
    EXPECT_EQ(b->LoadChunk(hostile), -7157) << size;
  }
  // A payload of the right size but garbage inside.
  std::vector<unsigned char> garbage = chunk;
  for (size_t i = 56; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 7);
  EXPECT_NE(b->LoadChunk(garbage), 0);
  EXPECT_EQ(b->Process()->GetChangeCounter(), counter + 1);  // only the readable-size garbage load
  std::vector<unsigned char> after;
  ASSERT_TRUE(b->SaveChunk(&after));
  EXPECT_EQ(after, chunk);  // nothing changed
}

// States another version of the product may write load through the host binding up to where the
// reader stops, and the host hears of a load; a state cut short or with a length running past its
// end is refused and changes nothing. What a load left is read back through the instance's own save:
// each part of it the source's where the reader took that part, the target's where it did not.
TEST_F(ProductBundle, LaterStatesLoadWhatThisVersionKnowsAndCutOnesAreRefused) {
  using Bytes = std::vector<unsigned char>;
  const size_t header = PlugInChunk::kHeaderSize;
  auto word = [](const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  auto setWord = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  // The tags of the A/B section and of the two threshold sections, the chunk's end.
  struct Layout {
    size_t ab, current, other, end;
  };
  auto layoutOf = [&](const Bytes& c) {
    Layout l;
    l.ab = header + 16 + word(c, header + 12);
    l.current = l.ab + 8 + word(c, l.ab + 4);
    l.other = l.current + 8 + word(c, l.current + 4);
    l.end = l.other + 8 + word(c, l.other + 4);
    return l;
  };
  auto save = [](HostInstance& h) {
    Bytes c;
    EXPECT_TRUE(h.SaveChunk(&c));
    return c;
  };

  // The source holds other parameters than the target and an A/B store the target does not: a
  // click on the editor's A/B switch (226, 5) stores side A's threshold and shows side B.
  auto a = Make();
  SetDouble(*a, "dEQ Threshold", -24.0);
  {
    MemoryEditor editor(*a);
    ASSERT_TRUE(editor.Open());
    editor.Click(232, 11);
    editor.Idle(20);
  }
  SetDouble(*a, "dEQ Threshold", -10.0);
  const Bytes source = save(*a);
  const Layout l = layoutOf(source);
  ASSERT_EQ(l.end, source.size());
  auto b = Make();
  SetDouble(*b, "dEQ Threshold", -40.0);
  const Bytes target = save(*b);
  ASSERT_EQ(layoutOf(target).ab, l.ab);  // the same parameters, other values ("%f")
  ASSERT_NE(Bytes(source.begin(), source.begin() + l.ab), Bytes(target.begin(), target.begin() + l.ab));
  ASSERT_NE(Bytes(source.begin() + l.ab, source.begin() + l.current),
            Bytes(target.begin() + l.ab, target.begin() + layoutOf(target).current));

  enum Taken { kNothing, kParams, kParamsAndAB, kAll };
  const size_t folderAt = l.current + 16 + word(source, l.current + 12);  // after version and name
  const size_t countAt = folderAt + 4 + word(source, folderAt);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    int32_t result;
    Taken taken;
  } cases[] = {
      {"a later section where the A/B store's belongs",
       [&](Bytes& c) {
         const Bytes later = {0xC8, 0xD2, 0xE1, 0xF0, 0, 0, 0, 0};
         c.insert(c.begin() + static_cast<long>(l.ab), later.begin(), later.end());
       },
       0, kParams},
      {"A/B length 0", [&](Bytes& c) { setWord(c, l.ab + 4, 0); }, 0, kParams},
      {"current threshold of version 2", [&](Bytes& c) { setWord(c, l.current + 8, 2); }, 0, kParamsAndAB},
      {"current threshold of 100 bands", [&](Bytes& c) { setWord(c, countAt, 100); }, 0, kParamsAndAB},
      {"bytes after the last section",
       [](Bytes& c) {
         c.insert(c.end(), {0xC8, 0xD2, 0xE1, 0xF0, 9});
       },
       0, kAll},
      {"chunk version 5", [&](Bytes& c) { setWord(c, header + 4, 5); }, 0, kNothing},
      {"cut inside the other side's levels", [&](Bytes& c) { c.resize(c.size() - 100); }, -7157, kNothing},
      {"A/B length past the end", [&](Bytes& c) { setWord(c, l.ab + 4, 0x7FFFFFF0u); }, -7157, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes back = target;
    ASSERT_EQ(b->LoadChunk(back), 0);
    Bytes chunk = source;
    c.edit(chunk);
    PlugInChunk view{chunk.data(), static_cast<int>(chunk.size())};
    view.WriteSize(static_cast<int32_t>(chunk.size()));
    EXPECT_EQ(b->LoadChunk(chunk), c.result);
    // The source up to where the reader took it, the target from there on.
    const size_t sourceTo[] = {0, l.ab, l.current, source.size()};
    const size_t targetFrom[] = {0, l.ab, layoutOf(target).current, target.size()};
    Bytes expected(source.begin(), source.begin() + static_cast<long>(sourceTo[c.taken]));
    expected.insert(expected.end(), target.begin() + static_cast<long>(targetFrom[c.taken]), target.end());
    setWord(expected, 0, static_cast<uint32_t>(expected.size()));  // the host header's size field
    EXPECT_EQ(save(*b), expected);
  }
}

// An automation change from the host is heard from the next block on: after it, the output is that
// of an instance that had the new value all along (the output gain feeds nothing back).
TEST_F(ProductBundle, AutomationReachesTheAudioFromTheNextBlock) {
  auto changed = Make(), before = Make(), after = Make();
  SetDouble(*after, "Output Gain", -12.0);
  const std::vector<float> in = Noise(512 * 40, 8);
  std::vector<float> y[3];
  HostInstance* all[3] = {changed.get(), before.get(), after.get()};
  for (int k = 0; k < 40; ++k) {
    if (k == 20) SetDouble(*changed, "Output Gain", -12.0);
    for (int j = 0; j < 3; ++j) {
      const std::vector<float> block(in.begin() + 512 * k, in.begin() + 512 * (k + 1));
      const std::vector<float> out = RenderAll(*all[j], block, {512});
      y[j].insert(y[j].end(), out.begin(), out.end());
    }
  }
  const size_t change = 512 * 20;
  ASSERT_GT(std::fabs(y[2][change + 100]), 0.0f);
  EXPECT_TRUE(std::equal(y[0].begin(), y[0].begin() + change, y[1].begin())) << "unchanged before the change";
  EXPECT_TRUE(std::equal(y[0].begin() + change, y[0].end(), y[2].begin() + change)) << "new value from its block on";
  EXPECT_FALSE(std::equal(y[1].begin() + change, y[1].end(), y[2].begin() + change));
}

// Loud audio the host bypasses reaches the chain only to keep it current: "threshold from signal",
// clicked in the editor afterwards, sets the threshold from the audio heard before the bypass, as
// in an instance that never got the bypassed audio.
TEST_F(ProductBundle, HostBypassedAudioDoesNotReachThresholdFromSignal) {
  auto bypassed = Make(), reference = Make();
  std::vector<float> quiet = Noise(48000, 3), loud = Noise(2 * 48000, 4);
  for (float& x : quiet) x *= 0.04f;
  for (auto* h : {bypassed.get(), reference.get()}) RenderAll(*h, quiet, {512});
  bypassed->SetBypass(true);
  RenderAll(*bypassed, loud, {512});
  bypassed->SetBypass(false);
  double threshold[2];
  for (int k = 0; k < 2; ++k) {
    HostInstance& h = k == 0 ? *bypassed : *reference;
    MemoryEditor editor(h);
    ASSERT_TRUE(editor.Open());
    editor.Click(76, 401);  // the match button beside the threshold knob
    editor.Idle(20);
    auto* c = dynamic_cast<CPluginControl_Continuous*>(h.Process()->ControlAt(h.FindControl("dEQ Threshold")));
    threshold[k] = c->HostValueToDouble(c->GetValue());
  }
  EXPECT_NE(threshold[1], 0.0);  // the default: the command took the signal's peak
  EXPECT_EQ(threshold[0], threshold[1]);
}

// Input at the edge of the float range, made louder still: the host gets the largest float, never an
// infinity.
TEST_F(ProductBundle, OutputStaysFiniteForTheLoudestInput) {
  auto h = Make();
  SetDouble(*h, "Output Gain", 30.0);
  const std::vector<float> in(512 * 20, 3.4e38f);
  const std::vector<float> out = RenderAll(*h, in, {512});
  bool finite = true, reachesTheTop = false;
  for (float v : out) {
    finite = finite && std::isfinite(v);
    reachesTheTop = reachesTheTop || std::fabs(v) == FLT_MAX;
  }
  EXPECT_TRUE(finite);
  EXPECT_TRUE(reachesTheTop);
}

}  // namespace

namespace {

// The render command on the product: with the mix at 0 the output is the input again, to the
// sample, at several rates and channel counts (a null test on files made by sox).
TEST(ProductRender, DryMixNullsAgainstTheInput) {
  std::string folder = vorn::test::TempPattern("vorn_product_XXXXXX");
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string dir = folder;
  for (auto c : {std::pair<int, int>{44100, 1}, {48000, 2}, {96000, 2}}) {
    const std::string in = dir + "/in.wav", out = dir + "/out.wav";
    const std::string cmd = "sox -q -R -n -r " + std::to_string(c.first) + " -c " + std::to_string(c.second) +
                            " -b 24 " + in + " synth 0.6 whitenoise sine 440 gain -8";
    ASSERT_EQ(vorn::test::RunShell(cmd.c_str()), 0);
    PlugInBundle bundle;
    std::string error;
    ASSERT_TRUE(bundle.Open(VORN_PRODUCT_BUNDLE, &error)) << error;
    RenderOptions o;
    o.input = in;
    o.output = out;
    o.settings.Add(SettingStep::Kind::kSet, "dEQ Mix=0");
    std::FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_EQ(RunRender(bundle, o, sink, &error), 0) << error;
    std::fclose(sink);
    // sox subtracts one file from the other; the largest difference is float rounding.
    const std::string diff =
        "sox -m -v 1 " + in + " -v -1 " + out + " -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'";
    double peak = 1.0;
    ASSERT_EQ(std::sscanf(vorn::test::ShellOutput(diff).c_str(), "%lf", &peak), 1);
    EXPECT_LT(peak, 1e-5) << c.first << " Hz, " << c.second << " ch";
  }
  ASSERT_EQ(vorn::test::RunShell("rm -rf " + dir), 0);
}

}  // namespace
