#pragma once
// A small plug-in on the binding, reaching the edge cases the product cannot: one parameter of each
// kind (and an int whose range is not whole), a state writer that can write nothing, grow between
// calls or fail, a configurable latency, and an optional screenless editor that asks for a resize
// on its first opening as the product does.
//
// Processing: out = (main input delayed by the latency) x gain + side-chain input.

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "graphics/IGraphicsHeadless.h"
#include "graphics/mac/IGraphicsMac.h"
#include "host_rtas/IPlugRTAS.h"

class FixturePlug : public IPlugRTAS {
 public:
  enum Param { kSwitch, kCount, kOffset, kMode, kGain, kMix, kNumParams };
  enum class StateMode { kNormal, kEmpty, kGrowing, kFailing };

  struct Settings {
    int latency = 0;
    const char* channelConfig = "2-1";
    StateMode stateMode = StateMode::kNormal;
    bool xmlState = false;
    bool withEditor = false;
    bool platformEditor = false;  // the desktop platform's editor (X11 or in memory) instead
    bool resizeOnFirstOpen = false;
    int editorWidth = 300, editorHeight = 200;
    // Values the constructor leaves parameters at without running a handler, as the product does
    // with the user's start-up preset file: {parameter, value}.
    std::vector<std::pair<int, double>> startValues;
  };
  // What the next CreatePluginInstance builds.
  static Settings& NextSettings();

  explicit FixturePlug(const Settings& settings);
  ~FixturePlug() override;

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void HandleParamChange(int paramIdx) override;
  bool SerializeState(IChunkBuffer* out) override;
  int UnserializeState(IChunkBuffer* in, int pos) override;
  void HandleEditorOpen() override;
  void HandleEditorClose() override;
  void BuildEditor(int mode) override;
  void HandleHostAttached(void* process) override { ++hostAttachedCalls; }

  // Simulates a GUI-scale change as the product's editor tick does: the editor takes the new
  // size and asks the host for it.
  void ScaleEditor(double scale);

  std::atomic<int> paramChanges{0};
  std::vector<int> paramChangeLog;
  int editorOpens = 0, editorCloses = 0, buildEditorCalls = 0, hostAttachedCalls = 0;
  int lastBuildMode = -1;
  bool sideChainSeenNonZero = false;  // the last block's side-chain input had a non-zero sample
  Settings settings;

 private:
  std::vector<double> mDelay;
  int mDelayPos = 0;
  int mSerializeCalls = 0;
  double mScale = 1.0;
  bool mFirstOpen = true;
};

// A screenless editor whose host-window opening is the headless view's.
class FixtureGraphics : public IGraphicsHeadless {
 public:
  using IGraphicsHeadless::IGraphicsHeadless;
  void* OpenCarbonView(void* window, void* parentControl, int x, int y) override {
    const auto* parent = static_cast<const DesktopViewParent*>(window);
    openedInMemory = parent && parent->frontEnd == DesktopViewParent::FrontEnd::kHeadless;
    return OpenCocoaView(window);
  }
  bool openedInMemory = false;
  std::vector<std::pair<int, double>> pushes;  // ApplyParamValueToControls, in order
  void ApplyParamValueToControls(int paramIdx, double value, bool normalized) override {
    pushes.emplace_back(paramIdx, value);
    IGraphicsHeadless::ApplyParamValueToControls(paramIdx, value, normalized);
  }
};
