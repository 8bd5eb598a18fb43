#include "dsp/resampling/PolyphaseInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/resampling/LowPassKernel.h"

namespace vorn::dsp {

namespace {
constexpr double kTableBeta = 12.55262798;
constexpr double kTableExponent = 1.51553897;
constexpr int kHalfTaps = 12;
}  // namespace

void BuildInterpolationTable(InterpolationTableData& table) {
  using T = InterpolationTableData;
  double raw[T::kTaps];
  for (int j = 0; j < T::kRows; ++j) {
    const double fraction = (676.0 - j) / T::kSteps;
    CWindowedSincGen gen = CWindowedSincGen::FractionalDelay(kHalfTaps, fraction, kTableBeta, kTableExponent);
    gen.MakeFractionalDelay(raw);
    for (int t = 0; t < T::kTaps; ++t) {
      table.c[j][t][0] = raw[t];
      table.c[j][t][1] = 0.0;
      table.c[j][t][2] = 0.0;
    }
  }
  // An 8-point stencil over rows i..i+7 gives each tap's value at row i + 3 and the first and second
  // terms of its movement towards the next row. Rows are finished in increasing order, and row i
  // reads only rows i..i+7, whose first doubles are still the raw values (row i's own is read first).
  for (int i = 0; i < T::kFinishedRows; ++i) {
    for (int t = 0; t < T::kTaps; ++t) {
      double r[8];
      for (int k = 0; k < 8; ++k) r[k] = table.c[i + k][t][0];
      table.c[i][t][0] = r[3];
      table.c[i][t][1] = (3.0 * (r[6] - r[0]) + 16.0 * (r[1] - r[5]) + 61.0 * (r[4] - r[2])) / 76.0;
      table.c[i][t][2] = (6.0 * r[0] - 29.0 * r[1] + 106.0 * r[2] - 167.0 * r[3] + 106.0 * r[4] -
                          29.0 * r[5] + 10.0 * r[6] - 3.0 * r[7]) / 76.0;
    }
  }
}

const InterpolationTableData& InterpolationTable() {
  // About 392 KB: on the heap, built once by whichever thread gets here first.
  static const std::unique_ptr<InterpolationTableData> table = [] {
    auto t = std::make_unique<InterpolationTableData>();
    BuildInterpolationTable(*t);
    return t;
  }();
  return *table;
}

CPolyphaseInterpolator::CPolyphaseInterpolator(double sourceRate, double destinationRate, double initialPhase)
    : table_(InterpolationTable()),
      sourceRate_(sourceRate),
      destinationRate_(destinationRate),
      initialPhase_(initialPhase) {
  Reset();
}

void CPolyphaseInterpolator::CopyStateFrom(const CPolyphaseInterpolator& o) {
  ring_ = o.ring_;
  fill_ = o.fill_;
  write_ = o.write_;
  read_ = o.read_;
  outputCount_ = o.outputCount_;
  previousInteger_ = o.previousInteger_;
  phase_ = o.phase_;
  positionOffset_ = o.positionOffset_;
}

bool CPolyphaseInterpolator::SameStateAs(const CPolyphaseInterpolator& o) const {
  return fill_ == o.fill_ && write_ == o.write_ && read_ == o.read_ && outputCount_ == o.outputCount_ &&
         previousInteger_ == o.previousInteger_ && std::memcmp(&phase_, &o.phase_, sizeof phase_) == 0 &&
         std::memcmp(&positionOffset_, &o.positionOffset_, sizeof positionOffset_) == 0 &&
         std::memcmp(ring_.data(), o.ring_.data(), sizeof ring_) == 0;
}

void CPolyphaseInterpolator::Reset() {
  fill_ = 0;
  write_ = 0;
  read_ = kMaxFill;
  // Eleven zeros before the first input put tap 11 on input sample 0.
  std::fill(ring_.begin() + kMaxFill, ring_.begin() + kRing, 0.0);
  std::fill(ring_.begin() + kRing + kMaxFill, ring_.end(), 0.0);
  outputCount_ = 0;
  previousInteger_ = 0;
  phase_ = initialPhase_;
  positionOffset_ = initialPhase_;
}

int CPolyphaseInterpolator::Process(const double* input, double* output, int count) {
  using T = InterpolationTableData;
  const double step = sourceRate_ / destinationRate_;
  int produced = 0;
  int consumed = 0;
  while (consumed < count) {
    const int chunk = std::min({count - consumed, kRing - write_, kMaxFill - fill_});
    for (int t = 0; t < chunk; ++t) {
      const double v = input[consumed + t];
      ring_[write_ + t] = v;
      ring_[write_ + t + kRing] = v;
    }
    write_ = (write_ + chunk) & (kRing - 1);
    fill_ += chunk;
    consumed += chunk;
    // Drained after every chunk: the ring never holds more than kMaxFill unread samples, so every
    // later chunk finds room, and outputs never overtake the inputs already consumed.
    while (fill_ > kHalfTaps) {
      const double scaled = T::kSteps * phase_;
      const int row = static_cast<int>(scaled);
      const double f = scaled - row;
      const double* src = ring_.data() + read_;
      const auto& taps = table_.c[row];
      double acc = 0.0;
      for (int t = 0; t < T::kTaps; ++t) acc += ((taps[t][2] * f + taps[t][1]) * f + taps[t][0]) * src[t];
      output[produced++] = acc;

      ++outputCount_;
      const double x = outputCount_ * step + positionOffset_;
      const int n = static_cast<int>(std::floor(x));
      const int advance = n - previousInteger_;
      previousInteger_ = n;
      phase_ = x - n;
      read_ = (read_ + advance) & (kRing - 1);
      fill_ -= advance;
    }
  }
  if (outputCount_ > kRestartAfter) {
    outputCount_ = 0;
    previousInteger_ = 0;
    positionOffset_ = phase_;
  }
  return produced;
}

}  // namespace vorn::dsp
