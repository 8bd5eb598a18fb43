#include "dsp/resampling/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/common/Numbers.h"
#include "dsp/common/VectorKernels.h"
#include "dsp/resampling/ConverterKernels.h"
#include "dsp/fft/FftCore.h"
#include "dsp/fft/PermutedComplexFft.h"

namespace vorn::dsp {

namespace {
constexpr double kMaxRatio = 256.0;
// Transition bands of the stages away from the lower rate: the second one, then all further ones.
constexpr double kSecondStageTransition = 34.0;
constexpr double kOuterStageTransition = 45.0;
// Kernels up to this length filter by direct convolution (the wide-band outer stages).
constexpr int kDirectMaxTaps = 64;
}  // namespace

ConversionPlan PlanConversion(double S, double D, double T, PowerOfTwoRatios powersOfTwo) {
  const bool exact = powersOfTwo == PowerOfTwoRatios::kStagesOnly;
  ConversionPlan plan;
  if (!(S > 0.0 && D > 0.0 && std::isfinite(S) && std::isfinite(D)) || S / D > kMaxRatio ||
      D / S > kMaxRatio) {
    plan.valid = false;
    return plan;
  }
  if (S == D) return plan;
  auto add = [&plan](StageMode mode, double cutoff, double transition) {
    if (plan.stageCount == ConversionPlan::kMaxStages) {
      plan.valid = false;
      return;
    }
    plan.stages[plan.stageCount++] = StageSettings{mode, cutoff, transition};
  };

  if (S >= 2.0 * D) {
    plan.inPlace = true;
    double m = 1.0;
    if (S >= 4.0 * D) {
      do {
        m *= 2.0;
        add(StageMode::kHalve, 0.5, 4.0 * D * m <= S ? kOuterStageTransition : kSecondStageTransition);
      } while (plan.valid && 4.0 * D * m <= S);
    }
    const double r = m * D / S;
    if (exact && r == 0.5) {
      add(StageMode::kHalve, 0.5, T);
    } else {
      add(StageMode::kFilter, r, T);
      plan.interpolator = true;
      plan.interpolatorSource = S / m;
      plan.interpolatorDestination = D;
    }
  } else {
    add(StageMode::kDouble, D > S ? 0.5 : D / (2.0 * S), T);
    int doublings = 0;
    if (exact) {
      double x = S;
      while (x < D) {
        x *= 2.0;
        ++doublings;
      }
      if (x != D) doublings = 0;
    }
    if (doublings >= 1) {
      for (int s = 2; s <= doublings; ++s)
        add(StageMode::kDouble, 0.5, s == 2 ? kSecondStageTransition : kOuterStageTransition);
    } else {
      plan.interpolator = true;
      plan.interpolatorSource = 2.0 * S;
      plan.interpolatorDestination = D;
    }
  }
  if (!plan.valid) plan.stageCount = 0, plan.interpolator = false;
  return plan;
}

// ---------------------------------------------------------------------------------------------

CFftFirStage::CFftFirStage(const StageSettings& settings, double attenuationDb, KernelPhase phase,
                           double previousFraction)
    : kernel_(settings.cutoff, settings.transition, attenuationDb, phase),
      plan_(kernel_->blockBits + 1),
      mode_(settings.mode),
      blockLength_(1 << kernel_->blockBits) {
  const double f = (mode_ == StageMode::kDouble ? 2.0 : 1.0) * previousFraction + kernel_->fractionalDelay;
  const double whole = std::floor(f);
  latency_ = kernel_->halfLength + blockLength_ + static_cast<int>(whole);
  fraction_ = f - whole;
  if (mode_ == StageMode::kHalve) fraction_ *= 0.5;
  history_.assign(blockLength_, 0.0);
  fftBuffer_.assign(2 * blockLength_, 0.0);
  outputBlock_.assign(2 * blockLength_, 0.0);
  vectorKernels_ = UseVectorKernels(converter::avx2::Available());
  if (kernel_->length <= kDirectMaxTaps) {
    // The taps at unity gain, recovered from the stored spectrum by the inverse transform.
    std::vector<double> taps(kernel_->spectrum);
    plan_->Transform(FftDirection::kInverse, taps.data());
    const int n = kernel_->length;
    if (mode_ == StageMode::kDouble) {
      for (int parity = 0; parity < 2; ++parity) {
        const int count = (n - parity + 1) / 2;
        if (parity == 0) directEvenTaps_ = count;
        for (int k = 0; k < count; ++k) directTaps_.push_back(taps[2 * (count - 1 - k) + parity]);
      }
    } else if (mode_ == StageMode::kHalve) {
      for (int parity = 0; parity < 2; ++parity) {
        for (int k = parity; k < n; k += 2) directTaps_.push_back(taps[n - 1 - k]);
        if (parity == 0) directEvenTaps_ = static_cast<int>(directTaps_.size());
      }
    } else {
      for (int k = 0; k < n; ++k) directTaps_.push_back(taps[n - 1 - k]);
    }
    directLine_.assign(2 * blockLength_, 0.0);
    directEven_.assign(blockLength_ + n, 0.0);
    directOdd_.assign(blockLength_ + n, 0.0);
    keptOnly_ = mode_ == StageMode::kHalve;
    Reset();
    return;
  }
  // A plan builds its tables on its first transform: do that here, on zeros, and not in the first
  // block on the audio thread.
  if (plan_) plan_->Transform(FftDirection::kForward, fftBuffer_.data());
  if (mode_ != StageMode::kFilter && blockLength_ >= 4) {
    pairPath_ = true;
    if (mode_ == StageMode::kHalve) halfBuffer_.assign(blockLength_, 0.0);
    BuildPairTables();
    keptOnly_ = mode_ == StageMode::kHalve;
  }
  Reset();
}

// The long transform of a doubling or halving stage runs as the engine's complex FFT of L points in
// its own order: bins k and L - k of the 2L real points come from (and go to) the complex values
// Z_k and Z_(L-k), so one pass over those pairs does the real split, the kernel product and what the
// stage needs next, and no pass ever puts a spectrum into natural order.
void CFftFirStage::BuildPairTables() {
  const int L = blockLength_;
  tables_ = &fftcore::GetTables(fftcore::Log2(L));  // this stage's sizes, built here at set-up
  // Z_k in the sense of the real split (sum z_j e^(+2 pi i j k / L)) is bin L - k of the kernel's
  // forward transform (e^-), and the kernel's inverse (e^+) reads Z_k where it reads its bin L - k.
  pairPositions_.resize(L);
  for (int k = 0; k < L; ++k) pairPositions_[k] = 2 * FftPermutedIndex(L, (L - k) % L);
  {
    // The short block's transform runs the same way, on L/2 complex values.
    shortPositions_.resize(L / 2);
    for (int k = 0; k < L / 2; ++k) shortPositions_[k] = 2 * FftPermutedIndex(L / 2, (L / 2 - k) % (L / 2));
    shortTwiddles_.assign(L / 2, 0.0);
    for (int k = 0; k < L / 4; ++k) {
      shortTwiddles_[2 * k] = std::cos(2.0 * kPi * k / L);
      shortTwiddles_[2 * k + 1] = std::sin(2.0 * kPi * k / L);
    }
  }
  const double* h = kernel_->spectrum.data();
  pairTable_.assign(2 * L, 0.0);  // halving: w^k at 2k; doubling: S_k at 2k, T_k at L + 2k
  for (int k = 1; k < L / 2; ++k) {
    const double wr = std::cos(kPi * k / L), wi = std::sin(kPi * k / L);  // w^k, w = e^(i pi / L)
    if (mode_ == StageMode::kHalve) {
      pairTable_[2 * k] = wr;
      pairTable_[2 * k + 1] = wi;
      continue;
    }
    // A doubling stage's long spectrum is X_k = A and X_(L-k) = conj(A) with A the short one's bin k;
    // after the kernel, the inverse split needs E = A S and O = A T with
    // S = (H_k + conj H_(L-k)) / 2 and T = (H_k - conj H_(L-k)) conj(w^k) / 2.
    const double hr = h[2 * k], hi = h[2 * k + 1];
    const double gr = h[2 * (L - k)], gi = -h[2 * (L - k) + 1];
    const double dr = 0.5 * (hr - gr), di = 0.5 * (hi - gi);
    pairTable_[2 * k] = 0.5 * (hr + gr);
    pairTable_[2 * k + 1] = 0.5 * (hi + gi);
    pairTable_[L + 2 * k] = dr * wr + di * wi;
    pairTable_[L + 2 * k + 1] = di * wr - dr * wi;
  }
}

void CFftFirStage::Reset(StartUp startUp) {
  std::fill(history_.begin(), history_.end(), 0.0);
  // The direct filter's lines hold the previous block too.
  std::fill(directLine_.begin(), directLine_.end(), 0.0);
  std::fill(directEven_.begin(), directEven_.end(), 0.0);
  std::fill(directOdd_.begin(), directOdd_.end(), 0.0);
  // Dropping the start-up, the blocks may keep their contents: everything they still hold lies inside
  // the samples the skip drops. From silence the first block delivered is the filtered silence before
  // the first input.
  if (startUp == StartUp::kFromSilence) {
    std::fill(fftBuffer_.begin(), fftBuffer_.end(), 0.0);
    std::fill(outputBlock_.begin(), outputBlock_.end(), 0.0);
  }
  remaining_ = blockLength_;
  skip_ = startUp == StartUp::kDropped ? latency_ : 0;
  // A block starts at the first input, so the samples a halving stage keeps (the first after the
  // skip, then every second one) lie at block positions of the skip's parity.
  keptParity_ = skip_ & 1;
  decimationPhase_ = 0;
}

namespace {

void CopyValues(AlignedDoubles& to, const AlignedDoubles& from) {
  std::copy_n(from.data(), std::min(to.size(), from.size()), to.data());
}

bool SameValues(const AlignedDoubles& a, const AlignedDoubles& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

}  // namespace

void CFftFirStage::CopyStateFrom(const CFftFirStage& o) {
  for (auto member : {&CFftFirStage::history_, &CFftFirStage::fftBuffer_, &CFftFirStage::outputBlock_,
                      &CFftFirStage::halfBuffer_, &CFftFirStage::directLine_, &CFftFirStage::directEven_,
                      &CFftFirStage::directOdd_})
    CopyValues(this->*member, o.*member);
  remaining_ = o.remaining_;
  skip_ = o.skip_;
  keptParity_ = o.keptParity_;
  decimationPhase_ = o.decimationPhase_;
}

bool CFftFirStage::SameStateAs(const CFftFirStage& o) const {
  if (remaining_ != o.remaining_ || skip_ != o.skip_ || keptParity_ != o.keptParity_ ||
      decimationPhase_ != o.decimationPhase_)
    return false;
  for (auto member : {&CFftFirStage::history_, &CFftFirStage::fftBuffer_, &CFftFirStage::outputBlock_,
                      &CFftFirStage::halfBuffer_, &CFftFirStage::directLine_, &CFftFirStage::directEven_,
                      &CFftFirStage::directOdd_})
    if (!SameValues(this->*member, o.*member)) return false;
  return true;
}

void CFftFirStage::MultiplyByKernel(double* x) const {
  // Packed layout: DC and Nyquist are two real values, every further pair a complex bin.
  if (vectorKernels_) return converter::avx2::MultiplyPacked(x, kernel_->spectrum.data(), 2 * blockLength_);
  converter::MultiplyPacked(x, kernel_->spectrum.data(), 2 * blockLength_);
}

void CFftFirStage::Convolve(const double* a, int na, const double* sa, const double* b, int nb, const double* sb,
                            int count, double* out) const {
  if (vectorKernels_) return converter::avx2::Convolve(a, na, sa, b, nb, sb, count, out);
  converter::Convolve(a, na, sa, b, nb, sb, count, out);
}

void CFftFirStage::FilterBlock() {
  if (!directTaps_.empty()) return FilterBlockDirectly();
  if (pairPath_ && mode_ == StageMode::kDouble) return FilterStuffedBlock();
  if (pairPath_ && mode_ == StageMode::kHalve) return FilterDecimatedBlock();
  double* x = fftBuffer_.data();
  plan_->Transform(FftDirection::kForward, x);
  MultiplyByKernel(x);
  plan_->Transform(FftDirection::kInverse, x);
  fftBuffer_.swap(outputBlock_);
}

// The 2L-point block of a doubling stage has zeros at every odd position, so its spectrum is that
// of its L even samples, repeated: bin k of the long transform is bin k mod L of the short one, and
// the short one's bins above L/2 are the conjugates of those below.
void CFftFirStage::FilterStuffedBlock() {
  const int L = blockLength_;
  double* x = fftBuffer_.data();
  std::copy(history_.begin(), history_.end(), x);
  // This block's even samples become the previous block's.
  std::copy(history_.begin(), history_.begin() + L / 2, history_.begin() + L / 2);
  fftcore::KernelForward(*tables_, x, L / 2);
  // The long block is transformed back straight in the output block, which has been delivered.
  double* y = outputBlock_.data();
  const double* h = kernel_->spectrum.data();
  const int* at = pairPositions_.data();
  const int* zs = shortPositions_.data();
  const double* s = pairTable_.data();
  const double* t = s + L;
  const double* w = shortTwiddles_.data();
  // The short DC and Nyquist come from Zs_0; the long DC and Nyquist bins are both the short DC, the
  // long bin L/2 is the short Nyquist. The short bin L/4 is Zs_(L/4) itself.
  const double shortDc = x[zs[0]] + x[zs[0] + 1], shortNyquist = x[zs[0]] - x[zs[0] + 1];
  const double dc = shortDc * h[0], nyquist = shortDc * h[1];
  y[at[0]] = 0.5 * (dc + nyquist);
  y[at[0] + 1] = 0.5 * (dc - nyquist);
  y[at[L / 2]] = shortNyquist * h[L];
  y[at[L / 2] + 1] = shortNyquist * h[L + 1];
  converter::StuffBin(x[zs[L / 4]], x[zs[L / 4] + 1], L / 4, s, t, at, L, y);
  if (vectorKernels_) {
    converter::avx2::StuffedQuads(x, zs, w, s, t, at, L, y);
  } else {
    converter::StuffedQuads(x, zs, w, s, t, at, L, 1, L / 4, y);
  }
  fftcore::KernelInverse(*tables_, y, L);
}

// Output n of the block is sum over m of tap m times the input at n - m, reaching back into the
// previous block: exactly the first L points of the transform path's circular convolution.
void CFftFirStage::FilterBlockDirectly() {
  const int L = blockLength_;
  double* line = directLine_.data();
  double* out = outputBlock_.data();
  const double* taps = directTaps_.data();
  const int even = directEvenTaps_, odd = static_cast<int>(directTaps_.size()) - even;
  double* e = directEven_.data();
  double* o = directOdd_.data();
  const int n = static_cast<int>(directTaps_.size());
  if (mode_ == StageMode::kDouble) {
    // The line holds even samples only, previous block first; output 2a + r uses the taps of parity
    // r. The results go through e and o, then the new block becomes the previous one.
    Convolve(taps, even, line + L / 2 - (even - 1), nullptr, 0, nullptr, L / 2, e);
    Convolve(taps + even, odd, line + L / 2 - (odd - 1), nullptr, 0, nullptr, L / 2, o);
    for (int a = 0; a < L / 2; ++a) {
      out[2 * a] = e[a];
      out[2 * a + 1] = o[a];
    }
    std::memcpy(line, line + L / 2, sizeof(double) * (L / 2));
    return;
  }
  if (mode_ == StageMode::kHalve) {
    // The line of 2L samples (previous block, new block) is kept split by parity: line[2j] in e[j],
    // line[2j + 1] in o[j]. Kept output k sums taps i against line[b + 2k + i]; split by the parity
    // of i, that is two plain runs, one over each half of the line.
    const int b = L + keptParity_ - (n - 1);
    const double* evenRun = (b & 1) ? o + (b - 1) / 2 : e + b / 2;
    const double* oddRun = (b & 1) ? e + (b + 1) / 2 : o + b / 2;
    Convolve(taps, even, evenRun, taps + even, odd, oddRun, L / 2, out);
    std::memcpy(e, e + L / 2, sizeof(double) * (L / 2));
    std::memcpy(o, o + L / 2, sizeof(double) * (L / 2));
    return;
  }
  const double* fft = fftBuffer_.data();
  std::copy(fft + L, fft + 2 * L, line);  // previous block
  std::copy(fft, fft + L, line + L);      // new block
  Convolve(taps, n, line + L - (n - 1), nullptr, 0, nullptr, L, out);
}

// A halving stage keeps only the block positions of one parity r. Those samples, y[2m + r], are the
// L-point inverse of Z[k] = w^(r k) (Y[k] + (-1)^r Y[k + L]) with w = e^(i pi / L); the block keeps
// only them, y[2m + r] at m.
void CFftFirStage::FilterDecimatedBlock() {
  const int L = blockLength_;
  const int r = keptParity_;
  const double sign = r ? -1.0 : 1.0;
  double* P = fftBuffer_.data();
  double* z = halfBuffer_.data();
  fftcore::KernelForward(*tables_, P, L);
  const double* h = kernel_->spectrum.data();
  const int* at = pairPositions_.data();
  const double* w = pairTable_.data();
  {
    // DC and Nyquist from Z_0; bin L/2 is Z_(L/2) itself.
    const double d0 = P[at[0]], d1 = P[at[0] + 1];
    z[0] = (d0 + d1) * h[0] + sign * ((d0 - d1) * h[1]);
    const double zr = P[at[L / 2]], zi = P[at[L / 2] + 1];
    z[1] = r ? 2.0 * (zr * h[L + 1] + zi * h[L]) : 2.0 * (zr * h[L] - zi * h[L + 1]);
  }
  if (vectorKernels_) {
    converter::avx2::DecimatedPairs(P, at, h, w, L, r, z);
  } else {
    converter::DecimatedPairs(P, at, h, w, L, r, 1, L / 2, z);
  }
  // The short inverse, in the kernel's order as well: its first L/2 values are the kept samples.
  double* out = outputBlock_.data();
  const int* zs = shortPositions_.data();
  out[zs[0]] = 0.5 * (z[0] + z[1]);
  out[zs[0] + 1] = 0.5 * (z[0] - z[1]);
  out[zs[L / 4]] = z[L / 2];  // the short bin L/4 passes through the split
  out[zs[L / 4] + 1] = z[L / 2 + 1];
  if (vectorKernels_) {
    converter::avx2::UnsplitScatter(z, shortTwiddles_.data(), zs, L, out);
  } else {
    converter::UnsplitScatter(z, shortTwiddles_.data(), zs, L, 1, L / 4, out);
  }
  fftcore::KernelInverse(*tables_, out, L / 2);
}

int CFftFirStage::Process(const double* input, double*& output, int count) {
  const int L = blockLength_;
  const bool doubling = mode_ == StageMode::kDouble;
  int c = doubling ? 2 * count : count;
  double* out = output;
  double* fft = fftBuffer_.data();
  double* hist = history_.data();
  int left = c;
  int written = 0;
  const double* in = input;
  // A halving stage whose blocks hold only the kept samples copies just those: the samples after the
  // skip, every second one from the decimation phase on, moved to where the skip ends.
  const bool compactKept = keptOnly_;
  const bool direct = !directTaps_.empty();
  const int keptStart = std::min(skip_, c);
  const int start = keptStart + decimationPhase_;
  int kept = 0;
  while (left > 0) {
    const int pos = L - remaining_;
    const int k = std::min(left, remaining_);
    // The FFT buffer holds the new block in its first half and the previous block in its second,
    // so the first L points of the circular convolution are the linear one.
    if (doubling && (pairPath_ || direct)) {
      // pos and k are even: only the even samples are stored, the inserted zeros are implied; the
      // factor 2 restores the level the zeros take away. The direct filter reads them behind the
      // previous block's in its line.
      double* evens = (direct ? directLine_.data() + L / 2 : hist) + (pos >> 1);
      const int n = k >> 1;
      for (int j = 0; j < n; ++j) evens[j] = 2.0 * in[j];
      in += n;
    } else if (direct && mode_ == StageMode::kHalve) {
      // Straight into the direct filter's line, split by parity.
      double* e = directEven_.data() + L / 2;
      double* o = directOdd_.data() + L / 2;
      int t = 0;
      if (pos & 1) o[pos >> 1] = in[t++];
      for (; t + 1 < k; t += 2) {
        e[(pos + t) >> 1] = in[t];
        o[(pos + t) >> 1] = in[t + 1];
      }
      if (t < k) e[(pos + t) >> 1] = in[t];
      in += k;
    } else if (doubling) {
      for (int t = 0; t < k; t += 2) {
        fft[L + pos + t] = hist[pos + t];
        fft[L + pos + t + 1] = hist[pos + t + 1];
        const double v = 2.0 * in[t >> 1];
        hist[pos + t] = v;
        hist[pos + t + 1] = 0.0;
        fft[pos + t] = v;
        fft[pos + t + 1] = 0.0;
      }
      in += k >> 1;
    } else {
      // The input may be the output buffer, but never the stage's own blocks.
      std::memcpy(fft + L + pos, hist + pos, sizeof(double) * k);
      std::memcpy(hist + pos, in, sizeof(double) * k);
      std::memcpy(fft + pos, in, sizeof(double) * k);
      in += k;
    }
    // Reads of this chunk are done, so writing in place over the input is safe.
    if (compactKept) {
      // The kept samples of this chunk, at call positions start + 2j, lie side by side in the block.
      int first = std::max(written, start);
      first += (first - start) & 1;
      if (first < written + k) {
        const int n = (written + k - first + 1) / 2;
        std::memcpy(out + keptStart + kept, outputBlock_.data() + ((pos + first - written) >> 1), sizeof(double) * n);
        kept += n;
      }
    } else {
      std::memcpy(out + written, outputBlock_.data() + pos, sizeof(double) * k);
    }
    if (k == remaining_) {
      remaining_ = L;
      FilterBlock();
      fft = fftBuffer_.data();
    } else {
      remaining_ -= k;
    }
    written += k;
    left -= k;
  }

  if (compactKept) {
    if (c <= skip_) {
      skip_ -= c;
      return 0;
    }
    decimationPhase_ = (decimationPhase_ + c - keptStart) & 1;
    skip_ = 0;
    output = out + keptStart;
    return kept;
  }
  if (skip_ > 0) {
    if (c <= skip_) {
      skip_ -= c;
      return 0;
    }
    out += skip_;
    c -= skip_;
    skip_ = 0;
  }
  if (mode_ == StageMode::kHalve) {
    const int p = decimationPhase_;
    const int kept = (c + 1 - p) / 2;
    for (int i = 0; i < kept; ++i) out[i] = out[p + 2 * i];
    decimationPhase_ = (p + c) & 1;
    c = kept;
  }
  output = out;
  return c;
}

// ---------------------------------------------------------------------------------------------

CRateConverter::CRateConverter(double sourceRate, double destinationRate, int longestInput,
                               double transitionPercent, double attenuationDb, KernelPhase phase,
                               PowerOfTwoRatios powersOfTwo)
    : plan_(PlanConversion(sourceRate, destinationRate, transitionPercent, powersOfTwo)),
      longestInput_(std::max(longestInput, 0)) {
  if (!plan_.valid || plan_.stageCount == 0) return;
  const long long M = longestInput_;
  long long length = M;
  long long longest[2] = {0, 0};  // longest output written to ping / pong
  long long firstOutput = 0;
  double fraction = 0.0;
  for (int j = 0; j < plan_.stageCount; ++j) {
    stages_[j] = std::make_unique<CFftFirStage>(plan_.stages[j], attenuationDb, phase, fraction);
    fraction = stages_[j]->LatencyFraction();
    if (plan_.stages[j].mode == StageMode::kDouble) length *= 2;
    else if (plan_.stages[j].mode == StageMode::kHalve) length = (length + 1) / 2;
    if (j == 0) firstOutput = length;
    longest[j & 1] = std::max(longest[j & 1], length);
  }
  if (!plan_.inPlace) {
    ping_.assign(static_cast<std::size_t>(longest[0]), 0.0);
    if (plan_.stageCount > 1) pong_.assign(static_cast<std::size_t>(longest[1]), 0.0);
  }
  if (plan_.interpolator) {
    interpolator_ = std::make_unique<CPolyphaseInterpolator>(plan_.interpolatorSource,
                                                             plan_.interpolatorDestination, fraction);
    // A call can yield up to two outputs more than its share of the ratio (samples held back from
    // the previous call); every target keeps that margin.
    const long long n = static_cast<long long>(
        std::ceil(length * plan_.interpolatorDestination / plan_.interpolatorSource));
    if (!plan_.inPlace && n + 2 <= firstOutput) {
      interpolatorTarget_ = ping_.data();
    } else if (n + 2 <= M) {
      interpolatorTarget_ = nullptr;
    } else {
      interpolatorBuffer_.assign(static_cast<std::size_t>(n + 2), 0.0);
      interpolatorTarget_ = interpolatorBuffer_.data();
    }
  }
  Reset();
}

CRateConverter::~CRateConverter() = default;

void CRateConverter::Reset(StartUp startUp) {
  for (int j = 0; j < plan_.stageCount; ++j) stages_[j]->Reset(startUp);
  if (interpolator_) interpolator_->Reset();
}

void CRateConverter::CopyStateFrom(const CRateConverter& o) {
  for (int j = 0; j < plan_.stageCount && j < o.plan_.stageCount; ++j) stages_[j]->CopyStateFrom(*o.stages_[j]);
  if (interpolator_ && o.interpolator_) interpolator_->CopyStateFrom(*o.interpolator_);
}

bool CRateConverter::SameStateAs(const CRateConverter& o) const {
  if (plan_.stageCount != o.plan_.stageCount || !interpolator_ != !o.interpolator_) return false;
  for (int j = 0; j < plan_.stageCount; ++j)
    if (!stages_[j]->SameStateAs(*o.stages_[j])) return false;
  return !interpolator_ || interpolator_->SameStateAs(*o.interpolator_);
}

int CRateConverter::Process(double* input, int count, double*& output) {
  output = input;
  if (!plan_.valid) return 0;
  count = std::clamp(count, 0, longestInput_);
  if (plan_.stageCount == 0) return count;
  double* data = input;
  int n = count;
  for (int j = 0; j < plan_.stageCount; ++j) {
    double* target = (j & 1) ? pong_.data() : ping_.data();
    if (plan_.inPlace || !target) target = input;
    n = stages_[j]->Process(data, target, n);
    data = target;
  }
  if (interpolator_) {
    double* target = interpolatorTarget_ ? interpolatorTarget_ : input;
    n = interpolator_->Process(data, target, n);
    data = target;
  }
  output = data;
  return n;
}

int CRateConverter::GetLatency() const {
  int latency = interpolator_ ? 12 : 0;
  for (int j = plan_.stageCount - 1; j >= 0; --j) {
    const int stage = stages_[j]->Latency();
    switch (stages_[j]->Mode()) {
      case StageMode::kFilter: latency += stage; break;
      case StageMode::kDouble: latency = (latency + stage) / 2; break;
      case StageMode::kHalve: latency = stage + 2 * latency; break;
    }
  }
  return latency;
}

}  // namespace vorn::dsp
