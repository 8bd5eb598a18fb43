#pragma once
// One-channel sample-rate converter: a chain of at most eight FFT-convolution FIR stages, each of
// which low-pass filters and doubles, halves or keeps the rate, followed, when doubling or halving
// alone does not give the ratio, by a polyphase fractional interpolator.
//
// A converter starts in one of two ways (StartUp). Dropping its start-up, every stage and the
// interpolator drop their own start-up delay, so the output is time-aligned with the input (output k
// is the input at time k * S / D) but short in count during the first calls; GetLatency reports that
// lag in samples of the input rate. Starting from silence, the stages drop nothing: the output is
// that of a converter that had run on silence before the first input, full in count from the first
// call, the filters' pre-ringing of the first samples included, and lagging by the latency. A chain
// of converters started that way is one linear filter from its first sample.
//
// Real-time contract: construction and destruction design or fetch kernels and FFT plans from the
// process-wide stores (under their mutexes) and allocate; Reset and Process allocate nothing and
// take no lock. One converter is driven by one thread at a time.

#include <array>
#include <memory>
#include <vector>

#include "dsp/common/AlignedVector.h"
#include "dsp/resampling/ConverterFftPlanPool.h"
#include "dsp/resampling/LowPassKernelCache.h"
#include "dsp/resampling/PolyphaseInterpolator.h"

namespace vorn::dsp {

namespace fftcore {
struct Tables;
}

enum class StageMode { kFilter = 0, kDouble = 1, kHalve = 2 };

// How a converter (and each of its stages) starts: dropping the start-up (time-aligned output, short
// at first) or as if silence had preceded the first input (nothing dropped).
enum class StartUp { kDropped, kFromSilence };

struct StageSettings {
  StageMode mode = StageMode::kFilter;
  double cutoff = 0.5;
  double transition = 3.0;
};

// The chain a converter builds for a ratio. Ratios beyond 256 either way (more stages than fit) and
// rates that are not positive and finite give valid = false.
struct ConversionPlan {
  static constexpr int kMaxStages = 8;
  bool valid = true;
  int stageCount = 0;
  std::array<StageSettings, kMaxStages> stages{};
  bool interpolator = false;
  double interpolatorSource = 0.0;
  double interpolatorDestination = 0.0;
  bool inPlace = false;  // downsampling by two or more: the stages work in the caller's buffer
};
// How an exact power-of-two ratio is converted: by doubling or halving stages alone (no interpolator),
// or by the chain any other ratio gets.
enum class PowerOfTwoRatios { kStagesOnly, kLikeAnyRatio };

ConversionPlan PlanConversion(double sourceRate, double destinationRate, double transitionPercent,
                              PowerOfTwoRatios powersOfTwo);

// One FIR stage: overlap-save convolution in blocks of L = F / 2 with the kernel's spectrum, at its
// filtering rate (its output rate when doubling, its input rate otherwise).
class CFftFirStage {
public:
  CFftFirStage(const StageSettings& settings, double attenuationDb, KernelPhase phase,
               double previousFraction);

  void Reset(StartUp startUp = StartUp::kDropped);
  // Every buffer and counter that carries signal from call to call, taken from a stage built alike, or
  // compared with it bit for bit.
  void CopyStateFrom(const CFftFirStage& other);
  bool SameStateAs(const CFftFirStage& other) const;
  // Filters count input samples into output (which may be the input on filter-only and halving
  // stages) and returns the number of samples kept; output is moved to where they start.
  int Process(const double* input, double*& output, int count);

  StageMode Mode() const { return mode_; }
  int Latency() const { return latency_; }            // samples at the filtering rate
  double LatencyFraction() const { return fraction_; }
  const CLowPassKernel* Kernel() const { return kernel_.get(); }
  bool UsesVectorKernels() const { return vectorKernels_; }

private:
  void MultiplyByKernel(double* spectrum) const;
  void Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb, int count,
                double* out) const;
  void FilterBlock();
  void FilterStuffedBlock();
  void FilterDecimatedBlock();
  void FilterBlockDirectly();
  void BuildPairTables();

  KernelReference kernel_;
  PooledFftPlan plan_;
  // Doubling and halving stages with blocks of 4 and more: a zero-stuffed block needs only the
  // transform of its even samples (half the size), and a halving stage only the inverse of the
  // samples it keeps; both run over bin pairs in the FFT kernel's own order (BuildPairTables).
  bool pairPath_ = false;
  StageMode mode_;
  int blockLength_;
  int latency_;
  double fraction_;
  int keptParity_ = 0;  // block positions a halving stage keeps: those of the parity of its first skip
  // The halving stage's filtered block holds only the kept positions, side by side (kept position
  // 2m + keptParity_ at m).
  bool keptOnly_ = false;
  // The previous input block; a doubling stage keeps only its even samples here, the new block's in
  // the first half and the previous block's in the second.
  AlignedDoubles history_;
  AlignedDoubles fftBuffer_;
  AlignedDoubles outputBlock_;
  AlignedDoubles halfBuffer_;
  // Doubling and halving stages: where the long transform keeps Z_k (in doubles, k < L), and per k
  // < L/2 the factors of the pass over the pairs Z_k, Z_(L-k) (see BuildPairTables).
  const fftcore::Tables* tables_ = nullptr;
  std::vector<int> pairPositions_;
  AlignedDoubles pairTable_;
  // The short transform of both: where it keeps Zs_k, and (cos, sin)(2 pi k / L), k < L/4.
  std::vector<int> shortPositions_;
  AlignedDoubles shortTwiddles_;
  // Short kernels filter each block by direct convolution instead: same block timing and results,
  // far cheaper than transforms of a few dozen points. Taps in reverse order; doubling and halving
  // stages keep their even-indexed taps first, then their odd-indexed ones (a doubling stage skips
  // the inserted zeros that way, a halving stage computes only the samples it keeps).
  std::vector<double> directTaps_;
  int directEvenTaps_ = 0;
  // The samples the taps reach: a doubling stage's even samples (previous block, then new), a
  // filter-only stage's two blocks. A halving stage keeps its two blocks split by parity in
  // directEven_ and directOdd_ instead; a doubling stage puts its two output phases there.
  AlignedDoubles directLine_;
  AlignedDoubles directEven_;
  AlignedDoubles directOdd_;
  bool vectorKernels_ = false;  // the AVX2/FMA inner loops run (see dsp/common/VectorKernels.h)
  int remaining_ = 0;
  int skip_ = 0;
  int decimationPhase_ = 0;
};

class CRateConverter {
public:
  // longestInput is the most input samples one Process call may pass; it sizes every buffer.
  CRateConverter(double sourceRate, double destinationRate, int longestInput, double transitionPercent,
                 double attenuationDb, KernelPhase phase, PowerOfTwoRatios powersOfTwo);
  ~CRateConverter();
  CRateConverter(const CRateConverter&) = delete;
  CRateConverter& operator=(const CRateConverter&) = delete;

  // False when the ratio was refused; such a converter produces nothing.
  bool IsValid() const { return plan_.valid; }

  // Back to the state after construction, starting as asked (construction drops the start-up).
  void Reset(StartUp startUp = StartUp::kDropped);
  // The state of every stage and of the interpolator, taken from a converter built alike (same rates,
  // input length and kernels), or compared with it bit for bit. Two converters in the same state give
  // the same output for the same input, so an owner that feeds two of them one signal may run one and
  // bring the other level with it before it runs on its own again. Allocate nothing.
  void CopyStateFrom(const CRateConverter& other);
  bool SameStateAs(const CRateConverter& other) const;

  // Converts count input samples (at most longestInput; more are not read). The caller's buffer may
  // be overwritten. Returns the number of output samples and sets output to where they lie: a stage
  // buffer, the interpolator's buffer, or the caller's buffer.
  int Process(double* input, int count, double*& output);

  // The converter's lag in samples of its input rate.
  int GetLatency() const;

  const ConversionPlan& Plan() const { return plan_; }
  const CFftFirStage& Stage(int i) const { return *stages_[i]; }
  bool HasPongBuffer() const { return !pong_.empty(); }

private:
  ConversionPlan plan_;
  int longestInput_;
  std::array<std::unique_ptr<CFftFirStage>, ConversionPlan::kMaxStages> stages_{};
  std::unique_ptr<CPolyphaseInterpolator> interpolator_;
  std::vector<double> ping_;
  std::vector<double> pong_;
  std::vector<double> interpolatorBuffer_;
  double* interpolatorTarget_ = nullptr;  // null: the caller's buffer
};

}  // namespace vorn::dsp
