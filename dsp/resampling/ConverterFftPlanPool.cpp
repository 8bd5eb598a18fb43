#include "dsp/resampling/ConverterFftPlanPool.h"

#include "dsp/fft/ConverterRealFft.h"

namespace vorn::dsp {

void FftPlan::Transform(FftDirection direction, double* data) {
  ConverterRealFft(size, direction, data, work.data(), table.data());
}

CFftPlanPool& CFftPlanPool::Instance() {
  // Built on first use, thread-safely; destroyed at exit after every static that used it was built.
  static CFftPlanPool pool;
  return pool;
}

FftPlan* CFftPlanPool::Acquire(int log2Size) {
  // The transform works on 4 points and up; size 2^30 is the largest slot.
  if (log2Size < 2 || log2Size >= kSlots) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (FftPlan* plan = freeLists_[log2Size]) {
    freeLists_[log2Size] = plan->next;
    plan->next = nullptr;
    return plan;
  }
  auto plan = std::make_unique<FftPlan>();
  plan->log2Size = log2Size;
  plan->size = 1 << log2Size;
  plan->inverseScale = 2.0 / plan->size;
  plan->work.assign(ConverterFftWorkLength(plan->size), 0);  // work[0] = 0: tables built on first use
  plan->table.assign(plan->size / 2, 0.0);
  all_.push_back(std::move(plan));
  return all_.back().get();
}

void CFftPlanPool::Release(FftPlan* plan) {
  if (!plan) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  plan->next = freeLists_[plan->log2Size];
  freeLists_[plan->log2Size] = plan;
}

int CFftPlanPool::CreatedCount(int log2Size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int n = 0;
  for (const auto& p : all_)
    if (p->log2Size == log2Size) ++n;
  return n;
}

}  // namespace vorn::dsp
