#pragma once
// Fractional-ratio resampling stage: every output is a 24-tap windowed-sinc fractional-delay filter
// whose taps come from a table of 673 phase steps per sample, quadratically interpolated between
// steps.
//
// Input goes into a 512-sample ring written twice (at p and p + 512), so 24 consecutive samples can
// be read from any position without a wrap test. The first output is the input at time = initial
// phase: outputs arrive 12 inputs late in count but are not delayed in time. The position is kept as
// output count * source / destination + offset and restarted after 1000 outputs, so it stays exact
// on endless streams. Process allocates nothing and takes no lock.

#include <array>

namespace vorn::dsp {

// The process-wide interpolation table: 681 rows of 24 taps of (c0, c1, c2). Row i gives the
// filter for the fractional delay 1 - (i + f) / 673 as c0 + c1 f + c2 f^2; rows 0..673 are finished,
// the lookup uses rows 0..672. Built once, thread-safely, on first use.
struct InterpolationTableData {
  static constexpr int kRows = 681;
  static constexpr int kFinishedRows = 674;
  static constexpr int kSteps = 673;
  static constexpr int kTaps = 24;
  double c[kRows][kTaps][3];
};
const InterpolationTableData& InterpolationTable();
// Fills the table; InterpolationTable() runs it once. Exposed for the module's start-up code.
void BuildInterpolationTable(InterpolationTableData& table);

class CPolyphaseInterpolator {
public:
  static constexpr int kRing = 512;
  static constexpr int kMaxFill = 501;  // samples beyond the read point; 11 older ones stay readable
  static constexpr int kRestartAfter = 1000;

  CPolyphaseInterpolator(double sourceRate, double destinationRate, double initialPhase);

  void Reset();
  // The running state (ring, counters, phase) taken from another interpolator of the same ratio, or
  // compared with it bit for bit: equal states give equal output for equal input.
  void CopyStateFrom(const CPolyphaseInterpolator& other);
  bool SameStateAs(const CPolyphaseInterpolator& other) const;

  // Consumes count inputs and writes the outputs that became computable; returns their number.
  // Output may be the input buffer when the destination rate is not above the source rate (outputs
  // never overtake the inputs consumed). A call yields at most count * D / S + 2 outputs.
  int Process(const double* input, double* output, int count);

private:
  const InterpolationTableData& table_;
  double sourceRate_;
  double destinationRate_;
  double initialPhase_;
  std::array<double, 2 * kRing> ring_{};
  int fill_ = 0;
  int write_ = 0;
  int read_ = 0;
  int outputCount_ = 0;
  int previousInteger_ = 0;
  double phase_ = 0.0;
  double positionOffset_ = 0.0;
};

}  // namespace vorn::dsp
