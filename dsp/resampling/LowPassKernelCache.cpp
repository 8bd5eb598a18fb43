#include "dsp/resampling/LowPassKernelCache.h"

#include "dsp/resampling/ConverterFftPlanPool.h"
#include "dsp/resampling/LowPassKernel.h"

namespace vorn::dsp {

void CLowPassKernel::Build() {
  const LowPassDesign design = DesignLowPass(cutoff, transition, attenuation);
  halfLength = design.halfLength;
  fractionalDelay = 0.0;
  length = design.length;
  blockBits = design.blockBits;
  spectrum.assign(static_cast<std::size_t>(design.fftSize), 0.0);
  // Taps scaled to sum to the plan's inverse scale, zero-padded to the block, then transformed.
  MakeScaledLowPassTaps(design, spectrum.data());
  PooledFftPlan plan(blockBits + 1);
  plan->Transform(FftDirection::kForward, spectrum.data());
}

CLowPassKernelCache& CLowPassKernelCache::Instance() {
  static CLowPassKernelCache cache;
  return cache;
}

CLowPassKernel* CLowPassKernelCache::Get(double cutoff, double transitionPercent, double attenuationDb,
                                         KernelPhase phaseKind) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    CLowPassKernel* k = it->get();
    if (k->cutoff == cutoff && k->transition == transitionPercent && k->attenuation == attenuationDb &&
        k->phaseKind == phaseKind) {
      ++k->references;
      entries_.splice(entries_.begin(), entries_, it);
      return k;
    }
  }
  if (count_ >= kCapacity && !entries_.empty()) {
    // Only the least recently used entry is looked at; when it is still in use it moves to the
    // front and stays, so the list may grow past the capacity while old entries are referenced.
    auto last = std::prev(entries_.end());
    if ((*last)->references == 0) {
      entries_.erase(last);
      --count_;
    } else {
      entries_.splice(entries_.begin(), entries_, last);
    }
  }
  auto entry = std::make_unique<CLowPassKernel>();
  entry->cutoff = cutoff;
  entry->transition = transitionPercent;
  entry->attenuation = attenuationDb;
  entry->phaseKind = phaseKind;
  entry->references = 1;
  entry->Build();
  ++count_;
  entries_.push_front(std::move(entry));
  return entries_.front().get();
}

void CLowPassKernelCache::Release(CLowPassKernel* kernel) {
  if (!kernel) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (kernel->references > 0) --kernel->references;
}

int CLowPassKernelCache::Count() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return count_;
}

int CLowPassKernelCache::PositionOf(const CLowPassKernel* kernel) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int i = 0;
  for (const auto& e : entries_) {
    if (e.get() == kernel) return i;
    ++i;
  }
  return -1;
}

}  // namespace vorn::dsp
