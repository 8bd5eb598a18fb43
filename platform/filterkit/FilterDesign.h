#pragma once
// A design class together with its parameter array and the per-channel states that run it.
//
// Real-time contract: setParams designs (no allocation, but trigonometry per pole: call it on
// parameter changes, not per sample); process, processSample and reset allocate nothing and take no
// lock. The object holds everything inline, so it is safe to keep inside a processing class.

#include <cstring>

#include "platform/filterkit/Butterworth.h"
#include "platform/filterkit/Cascade.h"

namespace Dsp {

template <class DesignClass, int Channels = 1, class StateType = DirectFormII>
class FilterDesign : public DesignClass {
public:
  static constexpr int NumParams = DesignClass::NumParams;
  static constexpr int MaxStages = DesignClass::MaxStages;
  static_assert(Channels >= 1, "a filter has at least one channel");

  // Copies the first NumParams values and designs from the copy. The states are kept, so a running
  // signal continues through a redesign.
  void setParams(const double* params) {
    for (int i = 0; i < NumParams; ++i) params_[i] = params[i];
    DesignClass::setParamArray(params_);
  }
  const double* getParams() const { return params_; }
  int getNumChannels() const { return Channels; }

  void reset() {
    for (auto& s : state_) s.reset();
  }

  // Filters numSamples samples of every channel in place.
  void process(int numSamples, double* const* channels) {
    const BiquadStage* stages = DesignClass::stages().stageArray();
    const int numStages = DesignClass::stages().getNumStages();
    for (int c = 0; c < Channels; ++c) {
      double* x = channels[c];
      for (int i = 0; i < numSamples; ++i) x[i] = state_[c].process(x[i], stages, numStages);
    }
  }

  // The one-sample path for callers that run a filter per sample.
  double processSample(double x, int channel = 0) {
    const auto& cascade = DesignClass::stages();
    return state_[channel].process(x, cascade.stageArray(), cascade.getNumStages());
  }

  const CascadeState<StateType, MaxStages>& state(int channel = 0) const { return state_[channel]; }

  // The filter memory of every channel, apart from the design: copied from another filter of the same
  // class, or compared with it bit for bit (two filters with equal designs and equal states give equal
  // output for equal input).
  void copyStateFrom(const FilterDesign& other) {
    for (int c = 0; c < Channels; ++c) state_[c] = other.state_[c];
  }
  bool sameStateAs(const FilterDesign& other) const {
    return std::memcmp(state_, other.state_, sizeof state_) == 0;
  }

private:
  double params_[NumParams] = {};
  CascadeState<StateType, MaxStages> state_[Channels];
};

}  // namespace Dsp
