/*
 * Manages per-channel double buffers: ChannelBufferTable allocates zeroed arrays and a pointer
 * table once, and the free functions copy or zero through double** tables, skipping null channels.
 */
#include "framework/ChannelBuffers.h"

#include <algorithm>

ChannelBufferTable::ChannelBufferTable(int frames, int channels) : frames_(std::max(frames, 0)) {
  const int count = std::max(channels, 0);
  storage_.reserve(static_cast<std::size_t>(count));
  pointers_.reserve(static_cast<std::size_t>(count));
  for (int c = 0; c < count; ++c) {
    // make_unique of an array value-initializes it, which leaves the samples at zero.
    storage_.push_back(std::make_unique<double[]>(static_cast<std::size_t>(frames_)));  // zeroed
    pointers_.push_back(storage_.back().get());
  }
}

void CopyBuffer(const double* src, double* dst, int frames, int dstOffset) {
  if (!src || !dst || frames <= 0) return;
  // dstOffset shifts only the destination, so dst must hold dstOffset + frames doubles.
  std::copy(src, src + frames, dst + dstOffset);
}

void CopyChannelBuffers(double** src, double** dst, int frames, int channels, int dstOffset) {
  if (!src || !dst) return;
  for (int c = 0; c < channels; ++c) CopyBuffer(src[c], dst[c], frames, dstOffset);
}

void ZeroChannelBuffers(double** bufs, int frames, int channels) {
  if (!bufs || frames <= 0) return;
  for (int c = 0; c < channels; ++c) {
    if (bufs[c]) std::fill(bufs[c], bufs[c] + frames, 0.0);
  }
}
