#pragma once
// Reads an uncompressed WAV (RIFF) or AIFF/AIFC file, whole or a window of frames, into one block of
// planar 32-bit floats scaled to -1 ... 1: channel c occupies entries c * frames ... (c + 1) * frames - 1.
//
// Formats: WAV integer PCM (tag 1, 8 to 32 bits) and 32-bit float (tag 3), also in the extensible
// form; AIFF integer PCM; AIFC "NONE", "fl32" and "FL32". Anything else is refused.
//
// Every size in the file is checked in 64-bit arithmetic against the bytes that remain before
// anything is allocated, so a hostile header can neither over-read nor make a huge allocation.
//
// Threads: Load runs on one loading thread. Another thread may read the samples after taking them with
// GetChannel(c, true) and let them go with GetChannel(c, false); a Load that would replace the block
// waits (yielding) while they are taken. The hand-over flags and the published fields are atomics.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace vorn::dsp {

enum AudioFileError : int32_t {
  kAudioFileOk = 0,
  kAudioFileCannotOpen = -1,         // empty path, or the file cannot be opened for reading
  kAudioFileMalformed = -2,          // a required chunk is missing, zero channels/bits/rate, data short
  kAudioFileNotAudio = -6,           // neither RIFF/WAVE nor FORM/AIFF or FORM/AIFC
  kAudioFileUnsupported = -7,        // a sample format or layout this reader does not decode
  kAudioFileRawAllocFailed = -10,    // the buffer for the raw file data could not be allocated
  kAudioFileSampleAllocFailed = -11, // the sample block could not be allocated
};

class AudioFileReader {
public:
  AudioFileReader() = default;
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Reads the header and, unless probeOnly, frames startFrame ... startFrame + maxFrames - 1
  // (maxFrames 0: to the end). Replaces the samples held before. A window past the end is success
  // with 0 frames; probeOnly reports the header and the window's frame count without samples.
  AudioFileError Load(const char* path, uint32_t startFrame, uint32_t maxFrames, bool probeOnly);

  // The first sample of a channel, or null (invalid channel or no samples ready). take = true marks
  // the samples as in use by the calling thread until a call with take = false.
  float* GetChannel(uint32_t channel, bool take);

  uint32_t GetFrames() const { return frames_.load(); }
  uint32_t GetSampleRate() const { return sampleRate_.load(); }
  uint32_t GetChannelMask() const { return channelMask_.load(); }
  uint16_t GetBitsPerSample() const { return bitsPerSample_.load(); }
  uint16_t GetChannels() const { return channels_.load(); }

private:
  struct Header;  // what a loader found in the file, before anything is committed

  AudioFileError LoadWav(uint32_t startFrame, uint32_t maxFrames, bool probeOnly);
  AudioFileError LoadAiff(uint32_t startFrame, uint32_t maxFrames, bool probeOnly);
  // Walks the chunks from the current position; true leaves the position on the found chunk's size.
  bool FindChunk(const char id[4], bool bigEndianSizes);
  bool ReadExtended80(double* value);
  AudioFileError ReadSamples(const Header& h, uint32_t startFrame, uint32_t maxFrames, bool probeOnly);
  void HandOver(std::unique_ptr<float[]> block);
  bool ReadBytes(void* dst, size_t n);
  bool Skip(uint64_t n);
  uint64_t Position() const;
  uint64_t Remaining() const;

  FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;

  std::unique_ptr<float[]> block_;             // owned; replaced only by HandOver
  std::atomic<float*> samples_{nullptr};       // the published view of block_
  std::atomic<bool> ready_{false};
  std::atomic<bool> inUse_{false};
  std::atomic<uint32_t> frames_{0};
  std::atomic<uint32_t> sampleRate_{0};
  std::atomic<uint32_t> channelMask_{0};
  std::atomic<uint16_t> bitsPerSample_{0};
  std::atomic<uint16_t> channels_{0};
};

}  // namespace vorn::dsp
