/*
 * Configures six parameters, two presets, a delay line and, depending on its settings, one of two
 * editors, then answers the binding's calls mostly by counting them. Audio runs through a ring
 * buffer of latency plus one slots, so the main input leaves latency samples late, is scaled by
 * the gain and is summed with the side-chain. State writing and reading follow the settings' state
 * mode. Editor open, close, build and scale calls bump counters or resize the attached editor.
 */
#include "FixturePlug.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "graphics/IControl.h"

namespace {
// A plain area control: draws nothing, takes clicks.
class AreaControl : public IControl {
 public:
  using IControl::IControl;
  // Draws nothing yet reports success, so the editor treats it as drawn.
  bool Draw(IGraphics*) override { return true; }
};

// A switch: green when on, grey when off; a click toggles it as a user edit.
class SwitchControl : public IControl {
 public:
  using IControl::IControl;
  bool Draw(IGraphics* g) override {
    IColor on(255, 0, 200, 0), off(255, 60, 60, 60);
    return g->FillRect(GetValue() > 0.5 ? &on : &off, &mRECT);
  }
  // A click flips the value through ApplyUserValue, so it takes the user-edit path rather than
  // only redrawing.
  void OnMouseDown(int, int, IMouseMod*) override { ApplyUserValue(GetValue() > 0.5 ? 0.0 : 1.0); }
};
}  // namespace

// One static Settings is shared by every construction; callers write it before building a plug-in.
FixturePlug::Settings& FixturePlug::NextSettings() {
  static Settings s;
  return s;
}

FixturePlug::FixturePlug(const Settings& s)
    : IPlugRTAS(kNumParams, kNumParams, s.channelConfig, 3, "Fixture", "Fixture", "Tests", 0x010000,
                0x46697874, 0x54657374, s.latency, false, false, false, 1),
      settings(s) {
  IParam* p = GetParam(kSwitch);
  p->SetKind(kTypeBool);
  p->ConfigureEnum("Switch", 0, 2);
  p->AddValueText(0, "Off");
  p->AddValueText(1, "On");
  p = GetParam(kCount);
  p->SetKind(kTypeInt);
  p->ConfigureDouble("Count", 3.0, 0.0, 10.0, 1.0);
  p = GetParam(kOffset);
  p->SetKind(kTypeInt);
  // An int whose bounds -2.5..7.5 are not whole numbers.
  p->ConfigureDouble("Offset", 1.0, -2.5, 7.5, 1.0);
  p = GetParam(kMode);
  p->ConfigureEnum("Mode", 1, 3);
  p->AddValueText(0, "A");
  p->AddValueText(1, "B");
  p->AddValueText(2, "C");
  GetParam(kGain)->ConfigureDouble("Gain", 0.0, -48.0, 30.0, 0.1, "dB");
  p = GetParam(kMix);
  p->ConfigureDouble("Mix", 100.0, 0.0, 100.0, 0.1, "%");
  p->SetAutomatable(false);
  // Start values are applied after every parameter is configured, so the declared defaults stay as
  // written while the values move.
  for (const auto& [param, value] : s.startValues) GetParam(param)->SetValue(value);
  SetXMLStateMode(s.xmlState);
  // Two presets; the third slot stays free and goes when the host attaches.
  MakePresetFromNamedParams("Loud", {{kGain, 6.0}});
  MakePresetFromNamedParams("Quiet", {{kGain, -12.0}, {kMode, 0.0}});
  // A negative latency counts as 0, which leaves one slot, so L is 0 and ProcessBlock skips the
  // delay; latency 3 gives 4 slots.
  mDelay.assign(static_cast<size_t>(std::max(s.latency, 0)) + 1, 0.0);
  if (s.platformEditor) {
    auto* g = new IGraphicsMac(this, s.editorWidth, s.editorHeight, 30);
    AttachEditor(g);
    IColor back(255, 20, 20, 120);
    g->AddBackgroundPanel(&back);
    g->AddControl(std::make_unique<SwitchControl>(this, IRECTResize::Scaled(20, 20, 60, 40), kSwitch));
  } else if (s.withEditor) {
    auto* g = new FixtureGraphics(this, s.editorWidth, s.editorHeight, 30);
    AttachEditor(g);
    g->AddControl(
        std::make_unique<AreaControl>(this, IRECTResize::Scaled(0, 0, s.editorWidth, s.editorHeight)));
    g->AddControl(std::make_unique<AreaControl>(this, IRECTResize::Scaled(10, 10, 50, 50), kGain));
  }
}

FixturePlug::~FixturePlug() {
  DeleteEditor();
}

void FixturePlug::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  // Converts the gain from decibels to a factor: 0 gives 1, and 6 gives about 1.995.
  const double gain = std::exp(GetParam(kGain)->Value() * 0.11512925464970228);
  const int L = static_cast<int>(mDelay.size()) - 1;
  bool sc = false;
  for (int i = 0; i < nFrames; ++i) {
    double x = inputs[0][i];
    // Writing, advancing and then reading returns the sample written L frames earlier; with L 3
    // and 4 slots, the slot read next is the oldest one.
    if (L > 0) {
      mDelay[static_cast<size_t>(mDelayPos)] = x;
      mDelayPos = (mDelayPos + 1) % (L + 1);
      x = mDelay[static_cast<size_t>(mDelayPos)];
    }
    // The side-chain is read only when there is a second input channel, and any non-zero sample
    // marks the block.
    const double s = NInChannels() > 1 ? inputs[1][i] : 0.0;
    if (s != 0.0) sc = true;
    outputs[0][i] = x * gain + s;
  }
  // Set once per block, so it reflects only the last block.
  sideChainSeenNonZero = sc;
}

void FixturePlug::HandleParamChange(int paramIdx) {
  // Counting and logging run under the plug-in mutex because the log is a plain vector.
  IMutexLock lock(GetMutex());
  ++paramChanges;
  paramChangeLog.push_back(paramIdx);
}

bool FixturePlug::SerializeState(IChunkBuffer* out) {
  ++mSerializeCalls;
  switch (settings.stateMode) {
    case StateMode::kEmpty:
      return true;
    case StateMode::kFailing:
      return false;
    case StateMode::kGrowing:
      // Each call writes 16 ints times its call number, so the second call writes 32 and the state
      // grows between calls.
      for (int i = 0; i < mSerializeCalls * 16; ++i) out->Put(static_cast<int32_t>(i));
      return true;
    case StateMode::kNormal:
    default:
      return SerializeParams(out);
  }
}

int FixturePlug::UnserializeState(IChunkBuffer* in, int pos) {
  switch (settings.stateMode) {
    case StateMode::kEmpty:
      // Returns pos unchanged, reading nothing; kFailing returns -1, and every other mode,
      // kGrowing included, reads the data as parameters.
      return pos;
    case StateMode::kFailing:
      return -1;
    default:
      return UnserializeParams(in, pos, false);
  }
}

void FixturePlug::HandleEditorOpen() {
  ++editorOpens;
  // Asks for a size 20 wider and 10 taller only on the first open, and only when the settings
  // request it.
  if (settings.resizeOnFirstOpen && mFirstOpen) {
    mFirstOpen = false;
    if (auto* g = dynamic_cast<IGraphics*>(GetGUI())) g->Resize(g->Width() + 20, g->Height() + 10, true);
  }
}

void FixturePlug::HandleEditorClose() {
  ++editorCloses;
}

void FixturePlug::BuildEditor(int mode) {
  ++buildEditorCalls;
  lastBuildMode = mode;
}

// Sizes from the configured size times the scale, truncated: 300x200 at 1.5 becomes 450x300.
void FixturePlug::ScaleEditor(double scale) {
  mScale = scale;
  if (auto* g = dynamic_cast<IGraphics*>(GetGUI()))
    g->Resize(static_cast<int>(settings.editorWidth * scale), static_cast<int>(settings.editorHeight * scale),
              true);
}
