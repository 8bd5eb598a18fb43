#include "framework/ChannelBuffers.h"

#include <algorithm>

double** AllocChannelBuffers(int frames, int channels) {
  if (channels <= 0) return nullptr;
  const int n = std::max(frames, 0);
  double** bufs = new double*[channels];
  for (int c = 0; c < channels; ++c) bufs[c] = new double[n];
  return bufs;
}

void FreeChannelBuffers(double** bufs, int channels) {
  if (!bufs) return;
  for (int c = 0; c < channels; ++c) delete[] bufs[c];
  delete[] bufs;
}

void CopyBuffer(const double* src, double* dst, int frames, int dstOffset) {
  if (!src || !dst || frames <= 0) return;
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
