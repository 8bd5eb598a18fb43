#pragma once
// Process-wide pool of plans for the converter's real FFT, one free list per power-of-two size.
//
// A plan carries the work area and trigonometric table of ConverterRealFft; the first transform that
// uses a plan fills them, and a plan taken again later finds them built. A plan belongs to one holder
// at a time (a converter stage, or a kernel being designed), so the transform itself needs no lock;
// only taking and returning plans does, under the pool's own recursive mutex. Plans are never freed
// while the program runs. Taking a plan may allocate: do it at set-up, never on the audio path.

#include <memory>
#include <mutex>
#include <vector>

#include "dsp/fft/FftDirection.h"

namespace vorn::dsp {

struct FftPlan {
  int log2Size = 0;
  int size = 1;
  double inverseScale = 2.0;  // 2 / size: what a forward and inverse pair needs folding back in
  FftPlan* next = nullptr;    // free-list link while the pool holds it
  std::vector<int> work;
  std::vector<double> table;

  // In-place transform of size values through this plan's tables.
  void Transform(FftDirection direction, double* data);
};

class CFftPlanPool {
public:
  static constexpr int kSlots = 31;  // log2 sizes 0..30

  static CFftPlanPool& Instance();

  // A plan of 2^log2Size points, from the free list or new; nullptr for a size outside 2..30.
  FftPlan* Acquire(int log2Size);
  void Release(FftPlan* plan);

  // Plans ever made for a slot (free or in use); lets tests see that plans are reused.
  int CreatedCount(int log2Size);

private:
  CFftPlanPool() = default;
  std::recursive_mutex mutex_;
  FftPlan* freeLists_[kSlots] = {};
  std::vector<std::unique_ptr<FftPlan>> all_;
};

// Holds a pooled plan for one owner and returns it to the pool when destroyed.
class PooledFftPlan {
public:
  PooledFftPlan() = default;
  explicit PooledFftPlan(int log2Size) : plan_(CFftPlanPool::Instance().Acquire(log2Size)) {}
  ~PooledFftPlan() { Reset(); }
  PooledFftPlan(PooledFftPlan&& other) noexcept : plan_(other.plan_) { other.plan_ = nullptr; }
  PooledFftPlan& operator=(PooledFftPlan&& other) noexcept {
    if (this != &other) {
      Reset();
      plan_ = other.plan_;
      other.plan_ = nullptr;
    }
    return *this;
  }
  PooledFftPlan(const PooledFftPlan&) = delete;
  PooledFftPlan& operator=(const PooledFftPlan&) = delete;

  FftPlan* get() const { return plan_; }
  FftPlan* operator->() const { return plan_; }
  explicit operator bool() const { return plan_ != nullptr; }
  void Reset() {
    if (plan_) CFftPlanPool::Instance().Release(plan_);
    plan_ = nullptr;
  }

private:
  FftPlan* plan_ = nullptr;
};

}  // namespace vorn::dsp
