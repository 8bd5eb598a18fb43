/*
 * Implements the latency delay line. The constructor reserves the ring once for the longest
 * length. SetLength resizes and zeroes the ring inside that reserve. Process moves each channel
 * through its own row, with all rows sharing one write position that advances once per block.
 */
#include "framework/IPlugChannels.h"

#include <algorithm>

ILatencyDelayLine::ILatencyDelayLine(int nInputs, int nOutputs, int length)
    : nIn_(std::max(nInputs, 0)), nOut_(std::max(nOutputs, 0)) {
  ring_.reserve(static_cast<size_t>(kMaxLengthInSamples) * static_cast<size_t>(nIn_));
  SetLength(length);
}

void ILatencyDelayLine::SetLength(int length) {
  length_ = std::clamp(length, 0, kMaxLengthInSamples);
  // Within the reserved capacity: resize and fill never reallocate.
  ring_.resize(static_cast<size_t>(length_) * static_cast<size_t>(nIn_));
  std::fill(ring_.begin(), ring_.end(), 0.0);
  writePos_ = 0;
}

void ILatencyDelayLine::Process(double** in, double** out, int nFrames) {
  // A length of 0 must stop here, because the modulo at the end of the block would divide by zero.
  if (length_ == 0 || nFrames <= 0 || !in) return;
  const int nCh = std::min(nIn_, nOut_);
  for (int k = 0; k < nCh; ++k) {
    const double* src = in[k];
    double* dst = out ? out[k] : nullptr;
    if (!src) continue;
    double* row = ring_.data() + static_cast<size_t>(k) * static_cast<size_t>(length_);
    int p = writePos_;
    for (int j = 0; j < nFrames; ++j) {
      const double x = src[j];  // read first: out may alias in
      if (dst) dst[j] = row[p];
      row[p] = x;
      if (++p == length_) p = 0;
    }
  }
  // Every channel started at the same writePos_, so one advance serves all of them. For example,
  // length 100, position 90 and 25 frames give 15. The sum is taken in long long so it cannot
  // overflow.
  writePos_ = static_cast<int>((static_cast<long long>(writePos_) + nFrames) % length_);
}
