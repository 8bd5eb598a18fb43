#pragma once
// The channel model of the plug-in base: channel configurations, per-channel records with their
// double-precision scratch buffers, and the ring that keeps bypassed audio aligned with the
// plug-in's latency.

#include <string>
#include <vector>

struct IChannelConfig {
  int nIn = 0;
  int nOut = 0;
};

struct IInputChannel {
  bool connected = false;
  double** dataSlot = nullptr;        // this record's entry of the plug-in's input data slots
  std::vector<double> scratch;        // block-size samples
  const float* hostBuffer = nullptr;  // the host's input of the block being run, else null
  std::string label;
};

struct IOutputChannel {
  bool connected = false;
  double** dataSlot = nullptr;  // this record's entry of the plug-in's output data slots
  float* hostBuffer = nullptr;  // the host's output of the block being run, else null
  std::vector<double> scratch;
  std::string label;
};

// A delay of `length` samples for min(inputs, outputs) channels. The ring holds one row of length
// samples per input: channel k, position p at index p + k * length. Its storage is reserved for the
// longest latency at construction, so changing the length later never allocates (the processing
// chain may change the latency at the start of any block).
class ILatencyDelayLine {
 public:
  static constexpr int kMaxLengthInSamples = 32768;

  ILatencyDelayLine(int nInputs, int nOutputs, int length);

  // Length clamped to 0..kMaxLengthInSamples; write position 0 and a zeroed ring. No allocation.
  void SetLength(int length);
  // For each frame and each channel k < min(inputs, outputs): out[k] := the sample written
  // `length` frames ago, then the ring takes in[k]. Without out only the ring is written.
  // in and out may be the same buffers. Nothing happens while the ring is empty.
  void Process(double** in, double** out, int nFrames);

  bool IsEmpty() const { return length_ == 0; }
  int GetLength() const { return length_; }
  int GetWritePosition() const { return writePos_; }
  int NInputs() const { return nIn_; }
  int NOutputs() const { return nOut_; }
  const std::vector<double>& Ring() const { return ring_; }

 private:
  std::vector<double> ring_;
  int writePos_ = 0;
  int nIn_ = 0;
  int nOut_ = 0;
  int length_ = 0;
};
