#pragma once
// A VORNMono with its headless editor, built the way the constructor builds it.
//
// The plug-in is used as it is, not through a subclass: its constructor starts the editor's worker
// thread, which calls the plug-in's virtual operations, so a derived class would race with it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/EditorControlIndices.h"
#include "plugin/EditorLayout.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "graphics/IGraphicsHeadless.h"
#include "graphics/controls/IBitmapControls.h"
#include "graphics/controls/ITextControls.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"

// The command a button sends, or -1 for a control that sends none.
inline int CommandOf(IControl* c) {
  if (auto* b = dynamic_cast<IClickControl*>(c)) return b->GetCommandId();
  if (auto* b = dynamic_cast<IClickControl1*>(c)) return b->GetCommandId();
  if (auto* b = dynamic_cast<IClickControl3*>(c)) return b->GetCommandId();
  if (auto* t = dynamic_cast<ITextControlClick*>(c)) return t->GetCommandId();
  return -1;
}

// Every parameter's plain value, to see that a click changed none.
inline std::vector<double> ParamValues(IPlugBase* plug) {
  std::vector<double> v;
  for (int i = 0; i < plug->NParams(); ++i) v.push_back(plug->GetParam(i)->Value());
  return v;
}

class EditorFixture : public ::testing::Test {
 protected:
  // The editor object is the in-memory one the tests drive (views opened and ticked by hand).
  static IGraphics* MakeHeadlessEditor(IPlugBase* p, int w, int h, int fps) {
    return new IGraphicsHeadless(p, w, h, fps, VORN_SOURCE_DIR);
  }

  void SetUp() override {
    StaticInit_PluginUnit();
    SetPluginEditorMaker(&MakeHeadlessEditor);
    plug.reset(CreateVORNMonoInstance());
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

  std::unique_ptr<VORNMono> plug;
  IGraphics* graphics = nullptr;
};
