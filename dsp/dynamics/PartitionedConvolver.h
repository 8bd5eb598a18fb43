#pragma once
// Streaming FFT convolution of one or two channels with a one- or two-channel impulse response.
//
// CPartitionedConvolver splits the impulse into consecutive partitions of growing FFT size; each
// partition runs in one CFftConvolver engine (uniformly partitioned overlap-add with a fixed FFT size
// F and block size B = F/2). Engines further down the impulse start their output with as many zeros as
// their partition's offset, so all partitions line up with the first one and are simply summed.
//
// Real-time contract:
// - SetImpulse allocates (engines, impulse spectra, input history, overlap tails and every queue,
//   sized for the largest block the caller announced): call it on the set-up thread.
// - Reset, UpdateImpulse, Add, Avail, GetOutputs and Advance allocate nothing, lock nothing and may
//   run on the audio thread. UpdateImpulse must describe the same partitions as the last SetImpulse; an
//   impulse that does not fit them is refused and the old one stays.
// - Queues have fixed capacity. Add accepts up to max(block-size hint, first FFT size) samples per
//   channel between two Avail calls; a block that does not fit is refused for every channel at once,
//   so the channels never go out of step, and Add returns false. Avail never produces more than the
//   output queues can hold; what does not fit yet stays in the engines.
// - Latency: once a whole block of B samples has been added, Avail hands out the matching output at
//   once. GetLatency reports B (half the first FFT size): the delay of a caller that streams input in
//   smaller pieces. A caller that always adds exactly B samples and then asks for B gets no delay.

#include <cstddef>
#include <memory>
#include <vector>

namespace vorn::dsp {

// One or two channels of impulse samples.
class CImpulseResponse {
public:
  double sampleRate = 44100.0;  // kept for the owner; the convolver does not read it

  // Clamps n to 1..2. New channels take channel 0's length and samples. Returns the channel count.
  int SetNumChannels(int n);
  int GetNumChannels() const { return numChannels_; }
  // Resizes every channel to n samples (growth is zero-filled). Returns n, or 0 when memory ran out,
  // in which case both channels are left empty.
  int SetLength(int n);
  int GetLength(int channel = 0) const;
  double* Channel(int channel);
  const double* Channel(int channel) const;

private:
  std::vector<double> channels_[2];
  int numChannels_ = 1;
};

// A fixed-capacity FIFO of samples whose waiting samples are always contiguous (GetOutputs hands
// out pointers into it). The capacity is set on the set-up thread; nothing else allocates.
class SampleQueue {
public:
  void Allocate(int capacity);  // allocates and empties
  void Clear() { read_ = write_ = 0; }
  int Waiting() const { return write_ - read_; }
  int Free() const { return static_cast<int>(buffer_.size()) - Waiting(); }
  const double* Data() const { return buffer_.data() + read_; }
  double* Data() { return buffer_.data() + read_; }
  // Makes room for n more samples (n <= Free()) and returns where they go; the caller fills them.
  double* Append(int n);
  void AppendZeros(int n);
  // Drops up to n waiting samples (clamped to what waits).
  void Consume(int n);

private:
  std::vector<double> buffer_;
  int read_ = 0;
  int write_ = 0;
};

// Uniformly partitioned overlap-add convolution with one FFT size. Impulse segments are kept as spectra
// in the FFT's permuted order, pre-scaled by 1/F so the inverse transform needs no scaling. Two real
// channels always share their transforms (one as real, one as imaginary part): a two-channel impulse
// costs one FFT per segment, and a block of two input channels one forward and one inverse FFT.
class CFftConvolver {
public:
  CFftConvolver();

  // Builds the segment spectra of impulse samples [offset, offset + length) (length <= 0: to the end)
  // for FFT size fftSize, and sizes history, tails and queues for blocks of up to maxBlock samples.
  // Returns the block size B = fftSize / 2, or 0 when the arguments are unusable.
  int SetImpulse(const CImpulseResponse& impulse, int fftSize, int offset, int length, int maxBlock,
                 int partitionStart);
  // Recomputes the segment spectra in place. Returns false (and keeps the old spectra) when the
  // impulse would need a different number of segments or channels.
  bool UpdateImpulse(const CImpulseResponse& impulse, int offset, int length);
  // Clears queues, history and tails; the output queues restart with partitionStart zeros.
  void Reset();
  // Two channels that carry one signal, with one impulse in both channels: `channel` (0 or 1) is
  // convolved on its own and its output copied to the other channel, whose input is dropped; -1
  // convolves both again. Leaving the mode gives the other channel the computed channel's history,
  // tails and impulse, so it continues as if it had run all along (up to rounding).
  void SetTwin(int channel);

  bool CanAdd(int n) const;
  // Queues n samples per channel (zeros for a null pointer). The caller checked CanAdd.
  void Add(const double* const* inputs, int n, int channels);
  // Convolves whole blocks until `wanted` samples wait in every used output queue (or input runs
  // out); returns the number of samples waiting in every used output queue.
  int Avail(int wanted);
  SampleQueue& Output(int channel) { return output_[channel]; }

  int FftSize() const { return fftSize_; }
  int PartitionStart() const { return partitionStart_; }
  int SegmentCount() const { return segments_; }

private:
  int CountSegments(const CImpulseResponse& impulse, int offset, int length) const;
  void BuildSpectra(const CImpulseResponse& impulse, int offset, int length);
  void SplitPair(const double* z, double* a, double* b) const;
  bool TakeInputBlock(int channel, double* slot, int part);
  bool Accumulate(int channel, int impulseChannel, double* work, bool started) const;
  void EmitBlock(int channel, const double* work, int part, bool sounds);
  void ConvolveBlock(int channel);
  void ConvolvePair();
  void ConvolveTwin();

  int fftSize_ = 0;
  int twin_ = -1;
  int blockSize_ = 0;
  int segments_ = 0;
  int impulseChannels_ = 1;
  int inputChannels_ = -1;
  int partitionStart_ = 0;
  std::vector<double> spectra_[2];             // segments_ x fftSize_ complex values per impulse channel
  std::vector<unsigned char> segmentFlags_[2]; // nonzero when the channel's segment sounds
  std::vector<double> history_[2];             // segments_ slots of fftSize_ complex input spectra
  std::vector<unsigned char> historyFlags_[2];
  int historyPosition_[2] = {0, 0};
  std::vector<double> tail_[2];                // blockSize_ samples of overlap
  std::vector<double> work_;                   // fftSize_ complex values
  std::vector<double> pairWork_;               // the second channel's products
  std::vector<int> pairs_;  // positions of bins k and -k, (p, mirror p) with p <= mirror p, each pair once
  SampleQueue input_[2];
  SampleQueue output_[2];
};

// How CPartitionedConvolver splits an impulse into partitions and how large a block it must take.
struct ConvolverSettings {
  int maxFftSize = 0;     // 0: the largest supported size
  int blockSizeHint = 0;  // picks the first FFT size (half the hint when it is a power of two above
                          // 128, else 64) and the largest block Add must take
  int impulseLength = 0;  // <= 0: from impulseOffset to the impulse's end
  int impulseOffset = 0;
  int allowedLatency = 1;  // the first FFT size is raised so that half of it exceeds this
};

class CPartitionedConvolver {
public:
  CPartitionedConvolver();
  ~CPartitionedConvolver();
  CPartitionedConvolver(const CPartitionedConvolver&) = delete;
  CPartitionedConvolver& operator=(const CPartitionedConvolver&) = delete;

  // Every engine's twin mode (see CFftConvolver::SetTwin), kept for engines built later.
  void SetTwin(int channel);
  // Deletes the engines and builds new ones by the partition rule; GetLatency() then tells the delay.
  // Every channel is kept apart. False for a null impulse or unusable sizes: the convolver is then
  // left without engines and produces nothing.
  [[nodiscard]] bool SetImpulse(const CImpulseResponse* impulse, const ConvolverSettings& settings);
  // The same rule on the existing engines, without allocating. False when the impulse was refused (null,
  // a different partitioning or channel count than the last SetImpulse): the engines keep the old one.
  [[nodiscard]] bool UpdateImpulse(const CImpulseResponse* impulse, const ConvolverSettings& settings);
  int GetLatency() const;
  void Reset();
  void DeleteEngines();

  // Queues n samples of `channels` (1..2) channels; false when the block was refused (see above).
  bool Add(const double* const* inputs, int n, int channels);
  // Mixes finished output into the output queues; returns min(wanted, samples waiting).
  int Avail(int wanted);
  // Per channel of the last Add: its first waiting output sample, or null when none waits.
  double** GetOutputs();
  void Advance(int n);

  int EngineCount() const { return static_cast<int>(engines_.size()); }
  const CFftConvolver& Engine(int i) const { return *engines_[i]; }

private:
  struct Partition {
    int fftSize, start, length;
  };
  int PlanPartitions(const CImpulseResponse* impulse, const ConvolverSettings& settings, Partition* out,
                     int maxPartitions) const;
  static int MaxBlockFor(int blockSizeHint, int firstFftSize);

  std::vector<std::unique_ptr<CFftConvolver>> engines_;
  SampleQueue output_[2];
  double* outputPointers_[2] = {nullptr, nullptr};
  int channels_ = 2;
  int maxBlock_ = 0;
  int twin_ = -1;
};

}  // namespace vorn::dsp
