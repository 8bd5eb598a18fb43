#pragma once
// Designed low-pass kernels, shared by every converter of the process.
//
// A kernel is stored as the forward converter FFT of its taps, zero-padded to the block that a
// converter stage convolves with. Kernels with equal keys (exact equality of cutoff, transition and
// attenuation, plus the phase kind) are designed once: the cache hands out referenced entries,
// keeps the most recently used first, and once it holds 96 entries evicts the least recently used
// one that nobody references. Get and Release take the cache's recursive mutex (and Get, when it
// designs, the FFT pool's mutex inside it); both may allocate, so they belong to set-up code.

#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn::dsp {

// The phase response of a designed kernel. Only linear phase is designed; the kind is part of the
// cache key so that kernels of another kind could never be mistaken for these.
enum class KernelPhase : int { kLinear = 0 };

struct CLowPassKernel {
  // Key.
  double cutoff = 0.5;
  double transition = 3.0;   // per cent of the filtering rate's Nyquist frequency
  double attenuation = 76.12;
  KernelPhase phaseKind = KernelPhase::kLinear;
  // Owned by the cache's mutex.
  int references = 0;
  // Design.
  int halfLength = 0;        // group delay in samples
  double fractionalDelay = 0.0;
  int length = 1;            // 2 * halfLength + 1 taps
  int blockBits = 1;         // the FFT size is 2^(blockBits + 1)
  std::vector<double> spectrum;

  int FftSize() const { return 1 << (blockBits + 1); }
  // Designs the kernel for the key and stores its spectrum.
  void Build();
};

class CLowPassKernelCache {
public:
  static constexpr int kCapacity = 96;

  CLowPassKernelCache() = default;
  CLowPassKernelCache(const CLowPassKernelCache&) = delete;
  CLowPassKernelCache& operator=(const CLowPassKernelCache&) = delete;

  // The process-wide cache.
  static CLowPassKernelCache& Instance();

  // A kernel for the key with its references raised by one. Never null.
  CLowPassKernel* Get(double cutoff, double transitionPercent, double attenuationDb, KernelPhase phaseKind);
  // Drops one reference; the entry stays cached until evicted.
  void Release(CLowPassKernel* kernel);

  int Count();
  // Position of an entry in the recency order (0 = most recent), or -1 when not cached.
  int PositionOf(const CLowPassKernel* kernel);

private:
  std::recursive_mutex mutex_;
  std::list<std::unique_ptr<CLowPassKernel>> entries_;  // most recently used first
  int count_ = 0;
};

// A referenced kernel from the process-wide cache, released when destroyed.
class KernelReference {
public:
  KernelReference() = default;
  KernelReference(double cutoff, double transitionPercent, double attenuationDb, KernelPhase phaseKind)
      : kernel_(CLowPassKernelCache::Instance().Get(cutoff, transitionPercent, attenuationDb, phaseKind)) {}
  ~KernelReference() {
    if (kernel_) CLowPassKernelCache::Instance().Release(kernel_);
  }
  KernelReference(const KernelReference&) = delete;
  KernelReference& operator=(const KernelReference&) = delete;

  const CLowPassKernel* operator->() const { return kernel_; }
  const CLowPassKernel* get() const { return kernel_; }

private:
  CLowPassKernel* kernel_ = nullptr;
};

}  // namespace vorn::dsp
