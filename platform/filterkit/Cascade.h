#pragma once
// Cascades of second-order stages set from a pole/zero layout, their frequency response, and the
// direct-form-II state that runs them one sample at a time.

#include "platform/filterkit/Layout.h"

namespace Dsp {

// One stage, normalised so that a0 == 1, with a gain at its input:
//   H(z) = inputGain * (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
struct BiquadStage {
  double a0 = 1.0, a1 = 0.0, a2 = 0.0;
  double b0 = 1.0, b1 = 0.0, b2 = 0.0;
  double inputGain = 1.0;

  // The stage whose poles and zeros are those of the pair (real parts of the polynomial
  // coefficients; the pairs the kit builds are conjugate or real, so nothing is lost).
  void setPoleZeroPair(const PoleZeroPair& pair);
  // Complex response at a frequency in cycles per sample.
  complex_t response(double normalizedFrequency) const;
};

class CascadeBase {
public:
  virtual ~CascadeBase() = default;

  int getNumStages() const { return numStages_; }
  const BiquadStage& operator[](int stage) const { return stages()[stage]; }

  // One stage per pair of the layout, each scaled to unity at the layout's normal frequency (see the
  // state below), then the first stage scaled so that the cascade's magnitude there is the normal gain.
  void setLayout(const LayoutBase& digital);

  // Product of the stage responses at a frequency in cycles per sample; 1 for an empty cascade.
  complex_t response(double normalizedFrequency) const;

protected:
  virtual BiquadStage* stages() = 0;
  virtual const BiquadStage* stages() const = 0;
  virtual int maxStages() const = 0;

private:
  int numStages_ = 0;
};

template <int MaxStages>
class CascadeStages final : public CascadeBase {
public:
  // The hot path reads the stages through this, without a virtual call.
  const BiquadStage* stageArray() const { return stages_; }

protected:
  BiquadStage* stages() override { return stages_; }
  const BiquadStage* stages() const override { return stages_; }
  int maxStages() const override { return MaxStages; }

private:
  BiquadStage stages_[MaxStages];
};

// Direct form II: w = g x - a1 w1 - a2 w2, y = b0 w + b1 w1 + b2 w2, with the stage's input gain g.
// setLayout makes g = |A| and scales b by 1/|B| at the normal frequency, so the recursive state w
// carries the signal at its own level there rather than amplified by 1/|A| (some 1e8 for a low cutoff
// at a high rate). A redesign then keeps a settled signal at the normal frequency exactly where it was,
// instead of stepping it by the ratio of the old and new |A|.
// A decaying recursion drifts into the denormal range, where arithmetic on x86 costs about a hundred
// times more; a tiny constant added at every stage's input keeps each state at a normal value even in
// silence, far below any audible or measurable level (1e-24 is -480 dB).
struct DirectFormII {
  static constexpr double kAntiDenormal = 1e-24;
  double v1 = 0.0;
  double v2 = 0.0;

  void reset() { v1 = v2 = 0.0; }
  double process1(double x, const BiquadStage& s) {
    // y = b0 w + b1 w1 + b2 w2 with w = g x + h, written as (b0 g) x + (b0 h + b1 w1 + b2 w2): the
    // same sum, but only one multiply and one add wait for the input, which is what a chain of
    // stages is limited by.
    const double h = (kAntiDenormal - s.a2 * v2) - s.a1 * v1;  // the newest state last
    const double w = s.inputGain * x + h;
    const double y = (s.b0 * s.inputGain) * x + (s.b0 * h + s.b1 * v1 + s.b2 * v2);
    // Two plain scalar stores: paired into one vector store, the next sample's read of v2 (half of
    // it) could not be forwarded from the store and would wait for it to retire.
    *static_cast<volatile double*>(&v2) = v1;
    *static_cast<volatile double*>(&v1) = w;
    return y;
  }
};

// The states of one channel of a cascade of at most MaxStages stages.
template <class StateType, int MaxStages>
class CascadeState {
public:
  void reset() {
    for (auto& s : state_) s.reset();
  }
  double process(double x, const BiquadStage* stages, int numStages) {
    for (int i = 0; i < numStages; ++i) x = state_[i].process1(x, stages[i]);
    return x;
  }
  const StateType& operator[](int stage) const { return state_[stage]; }

private:
  StateType state_[MaxStages];
};

}  // namespace Dsp
