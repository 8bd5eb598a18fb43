#include "dsp/resampling/Oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::dsp {

namespace {
constexpr double kAttenuationDb = 76.12;
// Up to 44.1 kHz the pass band must reach close to 20 kHz; above, a wider band costs far less.
double TransitionPercent(double sampleRate) { return sampleRate > 44100.0 ? 8.0 : 3.0; }
constexpr int kFactors[3] = {1, 2, 4};
}  // namespace

COversampler::Buffer COversampler::ZeroedBuffer(int length) {
  Buffer b(new double[static_cast<std::size_t>(std::max(length, 1))]);
  std::fill(b.get(), b.get() + std::max(length, 1), 0.0);
  return b;
}

void COversampler::Init(int factor, int maximumFactor, double sampleRate, int blockSize, int upChannels,
                        int downChannels, int scratchChannels, StartUp startUp) {
  // The channel counts and the maximum factor belong to the no-op test too: a later set-up with more
  // channels at the same rate and block size must rebuild the tables.
  if (factor == factor_ && std::trunc(sampleRate) == std::trunc(sampleRate_) && blockSize == blockSize_ &&
      maximumFactor == maximumFactor_ && upChannels == upChannels_ && downChannels == downChannels_ &&
      scratchChannels == scratchChannels_)
    return;
  if (maximumFactor > kLargestFactor) return;
  if (!(sampleRate > 0.0 && std::isfinite(sampleRate)) || blockSize <= 0 || upChannels < 0 ||
      downChannels < 0 || scratchChannels < 0)
    return;

  Free();
  factor_ = factor;
  maximumFactor_ = std::max(maximumFactor, 1);
  sampleRate_ = sampleRate;
  blockSize_ = blockSize;
  upChannels_ = upChannels;
  downChannels_ = downChannels;
  scratchChannels_ = scratchChannels;
  upLength_ = blockSize;
  downLength_ = maximumFactor_ * blockSize;

  const double transition = TransitionPercent(sampleRate);
  upOutput_.assign(upChannels, nullptr);
  for (int i = 0; i < upChannels; ++i) {
    upInputBuffers_.push_back(ZeroedBuffer(upLength_));
    upOutput_[i] = upInputBuffers_[i].get();
  }
  downOutput_.assign(downChannels, nullptr);
  for (int i = 0; i < downChannels; ++i) {
    downInputBuffers_.push_back(ZeroedBuffer(downLength_));
    downInput_.push_back(downInputBuffers_[i].get());
  }
  for (int f = 0; f < 3; ++f) {
    const double high = kFactors[f] * sampleRate;
    for (int i = 0; i < upChannels; ++i)
      up_[f].push_back(std::make_unique<CRateConverter>(sampleRate, high, upLength_, transition,
                                                        kAttenuationDb, KernelPhase::kLinear,
                                                        PowerOfTwoRatios::kStagesOnly));
    for (int i = 0; i < downChannels; ++i)
      down_[f].push_back(std::make_unique<CRateConverter>(high, sampleRate, downLength_, transition,
                                                          kAttenuationDb, KernelPhase::kLinear,
                                                          PowerOfTwoRatios::kStagesOnly));
  }
  // The up converter of a factor mirrors its down converter, so the trip up and back down takes
  // twice the down converter's lag (counted at the high rate) divided by the factor.
  if (downChannels > 0) {
    latency2x_ = down_[1][0]->GetLatency();
    latency4x_ = down_[2][0]->GetLatency() / 2;
  } else {
    CRateConverter probe2(2.0 * sampleRate, sampleRate, 1, transition, kAttenuationDb, KernelPhase::kLinear,
                          PowerOfTwoRatios::kStagesOnly);
    CRateConverter probe4(4.0 * sampleRate, sampleRate, 1, transition, kAttenuationDb, KernelPhase::kLinear,
                          PowerOfTwoRatios::kStagesOnly);
    latency2x_ = probe2.GetLatency();
    latency4x_ = probe4.GetLatency() / 2;
  }
  for (auto& twins : upRestingTwin_) twins.assign(upChannels, -1);
  SelectTables();
  for (int i = 0; i < scratchChannels; ++i) scratch_.push_back(ZeroedBuffer(downLength_));
  Restart(startUp);
}

void COversampler::SelectTables() {
  const int index = factor_ == 4 ? 2 : (factor_ == 2 ? 1 : 0);
  currentUp_ = &up_[index];
  currentDown_ = &down_[index];
}

void COversampler::SetFactor(int factor, StartUp startUp) {
  if (factor == factor_ || factor > maximumFactor_) return;
  factor_ = factor;
  if (!currentUp_) return;  // not initialised: Init builds the tables for the stored factor
  SelectTables();
  Restart(startUp);
}

void COversampler::Restart(StartUp startUp) {
  for (int f = 0; f < 3; ++f) {
    for (auto& c : up_[f]) c->Reset(startUp);
    for (auto& c : down_[f]) c->Reset(startUp);
  }
  // Every up stage doubles the rate; from silence each delivers the start-up it would drop, and an
  // earlier stage's start-up comes out of the later ones twice as long.
  leadIn_ = 0;
  if (startUp == StartUp::kFromSilence && !currentUp_->empty()) {
    const CRateConverter& up = *currentUp_->front();
    for (int j = 0; j < up.Plan().stageCount; ++j) leadIn_ = 2 * leadIn_ + up.Stage(j).Latency();
  }
}

int COversampler::LatencyOf(int factor) const {
  if (factor == 2) return latency2x_;
  if (factor == 4) return latency4x_;
  return 0;
}

int COversampler::Upsample(double* const* input, int frames, int channels) {
  if (channels <= 0 || !currentUp_) return 0;
  channels = std::min(channels, upChannels_);
  frames = std::clamp(frames, 0, upLength_);
  ConverterTable& table = *currentUp_;
  std::vector<int>& resting = upRestingTwin_[currentUp_ - up_];
  // Which channels carry an earlier channel's signal with that channel's converter state: they rest.
  // The others that rested take their twin's state first, before the twin converts this block.
  int twinOf[kMaxTwinChannels];
  for (int i = 0; i < channels; ++i) {
    twinOf[i] = -1;
    if (i >= kMaxTwinChannels) continue;
    int j = 0;
    while (j < i && input[j] != input[i]) ++j;
    // A channel that rested stands for its twin's state, which is current at the start of a block.
    const CRateConverter& state = resting[i] >= 0 ? *table[resting[i]] : *table[i];
    if (j < i && (resting[i] == j || state.SameStateAs(*table[j]))) twinOf[i] = j;
  }
  for (int i = 0; i < channels; ++i) {
    if (resting[i] >= 0 && twinOf[i] < 0) table[i]->CopyStateFrom(*table[resting[i]]);
    resting[i] = twinOf[i];
  }
  int produced = 0;
  int producedBy[kMaxTwinChannels] = {};
  for (int i = 0; i < channels; ++i) {
    if (twinOf[i] >= 0) {
      upOutput_[i] = upOutput_[twinOf[i]];
      produced = producedBy[twinOf[i]];
      continue;
    }
    double* buffer = upInputBuffers_[i].get();
    if (frames > 0) std::memcpy(buffer, input[i], sizeof(double) * frames);
    double* out = buffer;
    produced = table[i]->Process(buffer, frames, out);
    upOutput_[i] = out;
    if (i < kMaxTwinChannels) producedBy[i] = produced;
  }
  return produced;
}

int COversampler::Downsample(double* const* output, int inputFrames, int outputFrames, int channels) {
  if (channels <= 0 || !currentDown_) return 0;
  channels = std::min(channels, downChannels_);
  inputFrames = std::clamp(inputFrames, 0, downLength_);
  outputFrames = std::max(outputFrames, 0);
  int produced = 0;
  for (int i = 0; i < channels; ++i) {
    double* out = downInput_[i];
    produced = (*currentDown_)[i]->Process(downInput_[i], inputFrames, out);
    downOutput_[i] = out;
  }
  // While the pipelines fill, the converters hold back what they owe (their start-up is dropped, not
  // delayed): the frames they did produce are the latest ones, so they end the block, behind the
  // silence still owed. The stream out is then the stream in delayed by the latency from the very
  // first frame, whatever the block lengths. (More frames than the block holds can only come from
  // more input than one block: that block stays silent.)
  for (int i = 0; i < channels; ++i) {
    const int lead = produced <= outputFrames ? outputFrames - produced : outputFrames;
    std::fill(output[i], output[i] + lead, 0.0);
    if (lead < outputFrames) std::memmove(output[i] + lead, downOutput_[i], sizeof(double) * (outputFrames - lead));
  }
  return produced;
}

void COversampler::Free() {
  upOutput_.clear();
  downOutput_.clear();
  downInput_.clear();
  scratch_.clear();
  upInputBuffers_.clear();
  downInputBuffers_.clear();
  for (int f = 0; f < 3; ++f) {
    up_[f].clear();
    down_[f].clear();
  }
  currentUp_ = nullptr;
  currentDown_ = nullptr;
  latency2x_ = latency4x_ = leadIn_ = 0;
  factor_ = -1;
  maximumFactor_ = -1;
  sampleRate_ = -1.0;
  blockSize_ = upChannels_ = downChannels_ = scratchChannels_ = upLength_ = downLength_ = -1;
}

}  // namespace vorn::dsp
