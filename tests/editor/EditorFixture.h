#pragma once
// A VORNMono with its headless editor, built the way the constructor builds it, and a record of
// the commands its controls send.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/EditorControlIndices.h"
#include "editor/EditorLayout.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "graphics/IGraphicsHeadless.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"

class CommandSpyPlug : public VORNMono {
 public:
  // Ids at or above the parameter count are recorded and, unless forwardCommands is cleared, handled.
  void HandleParamChange(int paramIdx) override {
    if (paramIdx >= kNumParams) {
      commands.push_back(paramIdx);
      if (!forwardCommands) return;
    } else {
      params.push_back(paramIdx);
    }
    VORNMono::HandleParamChange(paramIdx);
  }

  std::vector<int> commands;
  std::vector<int> params;
  bool forwardCommands = true;
};

class EditorFixture : public ::testing::Test {
 protected:
  // The editor object is the in-memory one the tests drive (views opened and ticked by hand).
  static IGraphics* MakeHeadlessEditor(IPlugBase* p, int w, int h, int fps) {
    return new IGraphicsHeadless(p, w, h, fps, VORN_SOURCE_DIR);
  }

  void SetUp() override {
    StaticInit_PluginUnit();
    SetPluginEditorMaker(&MakeHeadlessEditor);
    plug = std::make_unique<CommandSpyPlug>();
    graphics = plug->GetGraphics();
    ASSERT_NE(graphics, nullptr);
  }

  const EditorControlIndices& Ix() const { return plug->GetEditorLinks().controls; }
  IControl* C(int idx) const { return graphics->GetControl(idx); }

  // Rescales the editor the way the host binding's rebuild does: the scale state, then mode 1.
  void RescaleTo(double scale) {
    plug->scaleX = scale;
    plug->scaleY = scale;
    plug->BuildEditor(1);
  }

  // Sets a parameter as the host would (value pushed to the controls, then the plug-in's handling)
  // and applies the visibility rules again.
  void SetParam(int paramIdx, double plainValue) {
    IParam* p = plug->GetParam(paramIdx);
    p->SetValue(plainValue);
    graphics->ApplyParamValueToControls(paramIdx, plainValue, false);
    plug->UpdateMirrorFromParam(paramIdx);
    UpdateControlVisibility(plug.get());
  }

  void TearDown() override {
    plug.reset();
    SetPluginEditorMaker(nullptr);
  }

  std::unique_ptr<CommandSpyPlug> plug;
  IGraphics* graphics = nullptr;
};
