#pragma once
// A stand-in editor for tests: fake controls bound to parameters, a record of every value pushed
// to them, and user edits routed back to the plug-in the way real controls route them.

#include <cstddef>
#include <vector>

#include "framework/IGraphicsLink.h"

class IPlugBase;

class FakeGraphics : public IGraphicsLink {
 public:
  struct Push {
    int paramIdx;
    double value;
    bool normalized;
  };

  // destroyed, when given, is incremented by the destructor.
  explicit FakeGraphics(IPlugBase* plug, int* destroyed = nullptr);
  ~FakeGraphics() override;

  // Adds a fake control bound to paramIdx holding the given normalised value; returns its index.
  int BindControl(int paramIdx, double normalized = 0.0);
  // Binds one control to each of the plug-in's parameters, holding the parameter's current value.
  void BindEveryParam();
  double ControlValue(int controlIdx) const {
    return controls_.at(static_cast<std::size_t>(controlIdx)).value;
  }
  int NControls() const { return static_cast<int>(controls_.size()); }

  int CreateDrawBitmapsCalls() const { return drawBitmapsCalls_; }
  const std::vector<Push>& ParamPushes() const { return paramPushes_; }
  const std::vector<Push>& UserPushes() const { return userPushes_; }
  void ClearRecords();

  void CreateDrawBitmaps() override;
  // Records the push and shows the normalised value on every bound control.
  void ApplyParamValueToControls(int paramIdx, double value, bool normalized) override;
  // For each bound control whose value differs: store it and send it through SetParameterFromGUI.
  void ApplyUserValueToControls(int paramIdx, double value, bool normalized) override;

 private:
  struct Control {
    int paramIdx;
    double value;
  };
  double ToNormalized(int paramIdx, double value, bool normalized) const;

  IPlugBase* plug_;
  int* destroyed_;
  std::vector<Control> controls_;
  int drawBitmapsCalls_ = 0;
  std::vector<Push> paramPushes_;
  std::vector<Push> userPushes_;
};
