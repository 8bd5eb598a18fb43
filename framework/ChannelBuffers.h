#pragma once
// Helpers for tables of per-channel double buffers, as the plug-in's processing chain keeps them.

#include <memory>
#include <vector>

// Owns `channels` arrays of `frames` doubles each, zeroed, and the table of pointers to them that
// the double** interfaces take. Allocates in its constructor only; moving keeps the pointers valid.
class ChannelBufferTable {
 public:
  ChannelBufferTable() = default;
  // Negative counts are taken as 0.
  ChannelBufferTable(int frames, int channels);

  double** Data() { return pointers_.empty() ? nullptr : pointers_.data(); }  // null for no channels
  int Channels() const { return static_cast<int>(pointers_.size()); }
  int Frames() const { return frames_; }

 private:
  std::vector<std::unique_ptr<double[]>> storage_;
  std::vector<double*> pointers_;
  int frames_ = 0;
};
// For each channel copies frames doubles from src[c] to dst[c] + dstOffset, skipping a channel
// whose source or destination is null.
void CopyChannelBuffers(double** src, double** dst, int frames, int channels, int dstOffset);
void CopyBuffer(const double* src, double* dst, int frames, int dstOffset);
void ZeroChannelBuffers(double** bufs, int frames, int channels);
