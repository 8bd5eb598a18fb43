#pragma once
// Runs a multi-channel signal up to one, two or four times the host rate and back down.
//
// For every channel going up and every channel coming down it holds one converter per factor (1x,
// 2x, 4x), all built by Init, so a factor change only switches tables and resets state and never
// designs a filter on the audio thread. It also owns the buffers in which the caller hands signal in
// (the down input table) and borrows work space (the scratch buffers), all sized at Init for the
// maximum factor and block size.
//
// Latency: the whole trip up and back down delays the signal by GetLatency() host-rate frames
// (714 / 755 frames at 2x / 4x up to 44.1 kHz, 331 / 372 above), at any block length. The pipelines
// (re)start in one of two ways (StartUp):
// - From silence (a new stream): the converters start as if silence had preceded the first frame and
//   drop nothing, so the trip is one linear filter from the first frame on: Upsample returns factor x
//   frames and Downsample frames from the first block, and the high-rate signal begins with LeadIn()
//   frames ahead of the signal (silence, then the up filters' pre-ringing of the first frames), which
//   the down converters need to bring the first frames back whole.
// - Dropping the start-ups (a switch inside a running stream): the converters drop their start-up:
//   Upsample returns fewer frames until the pipelines are full, and Downsample puts the frames it gets
//   at the end of its block, behind silence, so the output is the resumed signal delayed by the
//   latency.
//
// Real-time contract: Init and Free allocate and take the process-wide kernel and FFT-plan mutexes;
// SetFactor, Upsample and Downsample allocate nothing and take no lock (the owner serialises them).
// Frames beyond the block size and channels beyond those initialised are never processed.

#include <memory>
#include <vector>

#include "dsp/resampling/RateConverter.h"

namespace vorn::dsp {

class COversampler {
public:
  static constexpr int kLargestFactor = 4;

  COversampler() = default;
  ~COversampler() = default;
  COversampler(const COversampler&) = delete;
  COversampler& operator=(const COversampler&) = delete;

  // Builds every converter and buffer, its pipelines started as asked. Does nothing when the arguments
  // (with the integer part of the rate) equal the current ones, when the maximum factor is above 4, or
  // when the rate, block size or channel counts are out of range.
  void Init(int factor, int maximumFactor, double sampleRate, int blockSize, int upChannels,
            int downChannels, int scratchChannels, StartUp startUp = StartUp::kFromSilence);
  // Switches to another factor (factors other than 2 and 4 pass the signal through) and restarts all
  // pipelines as asked. A factor equal to the current one or above the maximum is ignored.
  void SetFactor(int factor, StartUp startUp = StartUp::kFromSilence);

  // High-rate frames that the up converters deliver ahead of the signal since their last start from
  // silence (0 after a start that drops the start-ups, and at factors other than 2 and 4). A caller
  // whose high-rate processing works on a grid of frames counts its grid from the end of these.
  int LeadIn() const { return leadIn_; }

  // Converts frames host-rate frames of the first channels input channels up; returns the number
  // of high-rate frames produced. Channel i's result is then at UpOutput()[i]. A channel whose input
  // pointer is an earlier channel's, while its converter is in that channel's state, is not converted
  // again: its output points at the earlier channel's result, and its converter takes that one's state
  // before it converts on its own again (the results are the same as converting every channel).
  int Upsample(double* const* input, int frames, int channels);
  // Converts inputFrames high-rate frames of each down input buffer down, and writes outputFrames
  // frames to each of the first channels output channels: silence for the frames the filling
  // pipelines still owe, then the frames produced (all silence should they produce more than
  // outputFrames). Returns the number of frames produced.
  int Downsample(double* const* output, int inputFrames, int outputFrames, int channels);

  void Free();

  int Factor() const { return factor_; }
  int MaximumFactor() const { return maximumFactor_; }
  // The latency of the current factor in host-rate frames (0 for any factor but 2 and 4).
  int GetLatency() const { return LatencyOf(factor_); }
  int LatencyOf(int factor) const;

  double* const* UpOutput() const { return upOutput_.data(); }
  double* const* DownInput() const { return downInput_.data(); }
  double* Scratch(int i) const { return scratch_[i].get(); }
  int ScratchChannels() const { return scratchChannels_; }
  int DownLength() const { return downLength_; }

private:
  using ConverterTable = std::vector<std::unique_ptr<CRateConverter>>;
  static constexpr int kMaxTwinChannels = 8;  // channels beyond are always converted
  using Buffer = std::unique_ptr<double[]>;
  static Buffer ZeroedBuffer(int length);
  void SelectTables();
  // Resets every converter of all six tables, so that both directions start anew.
  void Restart(StartUp startUp);

  int factor_ = -1;
  int maximumFactor_ = -1;
  double sampleRate_ = -1.0;
  int blockSize_ = -1;
  int upChannels_ = -1;
  int downChannels_ = -1;
  int scratchChannels_ = -1;
  int upLength_ = -1;
  int downLength_ = -1;

  std::vector<double*> upOutput_;
  std::vector<double*> downOutput_;
  std::vector<double*> downInput_;
  std::vector<Buffer> scratch_;
  std::vector<Buffer> upInputBuffers_;
  std::vector<Buffer> downInputBuffers_;

  ConverterTable up_[3];    // 1x, 2x, 4x
  ConverterTable down_[3];
  ConverterTable* currentUp_ = nullptr;
  // Per up table and channel: the earlier channel whose converter state this one's stands for while
  // it rests (see Upsample), or -1.
  std::vector<int> upRestingTwin_[3];
  ConverterTable* currentDown_ = nullptr;
  int latency2x_ = 0;
  int latency4x_ = 0;
  int leadIn_ = 0;
};

}  // namespace vorn::dsp
