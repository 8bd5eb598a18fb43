/*
 * Implements the fake editor. Its controls are a vector of parameter and normalised-value pairs,
 * and every push is appended to a record that the tests read and ClearRecords empties. Parameter
 * pushes only update matching controls, while user pushes also go back to the plug-in through
 * SetParameterFromGUI.
 */
#include "fakes/FakeGraphics.h"

#include "framework/IPlugBase.h"

FakeGraphics::FakeGraphics(IPlugBase* plug, int* destroyed) : plug_(plug), destroyed_(destroyed) {}

FakeGraphics::~FakeGraphics() {
  if (destroyed_) ++*destroyed_;
}

int FakeGraphics::BindControl(int paramIdx, double normalized) {
  controls_.push_back({paramIdx, normalized});
  // The index of the control just added, so the first bind returns 0.
  return NControls() - 1;
}

void FakeGraphics::BindEveryParam() {
  for (int i = 0; i < plug_->NParams(); ++i) BindControl(i, plug_->GetParam(i)->GetNormalizedValue());
}

void FakeGraphics::ClearRecords() {
  drawBitmapsCalls_ = 0;
  paramPushes_.clear();
  userPushes_.clear();
}

void FakeGraphics::CreateDrawBitmaps() {
  ++drawBitmapsCalls_;
}

double FakeGraphics::ToNormalized(int paramIdx, double value, bool normalized) const {
  if (normalized) return value;
  const IParam* param = plug_->GetParam(paramIdx);
  // With no parameter at that index, the plain value is kept as it was given.
  return param ? param->ValueToNormalized(value) : value;
}

void FakeGraphics::ApplyParamValueToControls(int paramIdx, double value, bool normalized) {
  paramPushes_.push_back({paramIdx, value, normalized});
  const double n = ToNormalized(paramIdx, value, normalized);
  for (Control& c : controls_) {
    if (c.paramIdx == paramIdx) c.value = n;
  }
}

void FakeGraphics::ApplyUserValueToControls(int paramIdx, double value, bool normalized) {
  userPushes_.push_back({paramIdx, value, normalized});
  const double n = ToNormalized(paramIdx, value, normalized);
  // By index: the plug-in's handler may bind nothing new, but it may push again (recursion).
  for (size_t i = 0; i < controls_.size(); ++i) {
    // Controls already holding n are skipped, so a handler that pushes the same value again ends
    // the recursion instead of calling SetParameterFromGUI once more; each differing control sends
    // one call.
    if (controls_[i].paramIdx != paramIdx || controls_[i].value == n) continue;
    controls_[i].value = n;
    plug_->SetParameterFromGUI(paramIdx, n);
  }
}
