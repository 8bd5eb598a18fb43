#pragma once
// The host's audio files, read and written a block at a time so that a render holds only a few
// blocks whatever the file's length.
//
// Reading goes through libsndfile: every format and encoding it knows. A file whose header does not
// tell its real length (written by a stream: data length 0xFFFFFFFF, or 0) or that ends early is
// read to its end, with a warning, as sox reads one.
//
// Writing is 32-bit float, WAV or AIFF-C, in the header forms sox and libsndfile both read without
// a complaint: WAV with the 18-byte float format chunk and a fact chunk, AIFF-C with 'fl32'. (The
// float WAV header libsndfile writes lacks the format chunk's size field, and it cannot write to a
// FIFO or a device at all.) When the length is known in advance the header is right from the start,
// so a FIFO or a device gets a complete file; a file of our own is corrected at the end.
//
// Threads: one owner thread.

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtas_host/OutputFile.h"

class AudioInput {
 public:
  AudioInput();
  ~AudioInput();
  AudioInput(const AudioInput&) = delete;
  AudioInput& operator=(const AudioInput&) = delete;

  // `what` names the file in messages ("input", "side-chain input"). False with a message; a
  // warning for a file that is read despite a damaged header goes to *warning.
  bool Open(const std::string& path, const char* what, std::string* warning, std::string* error);
  int Channels() const { return mInfo.channels; }
  int SampleRate() const { return mInfo.samplerate; }
  // Frames, or -1 when the source cannot say (a stream).
  int64_t Frames() const { return mFrames; }
  // Up to `frames` interleaved frames; 0 at the end. False with a message on a read error.
  bool Read(float* interleaved, size_t frames, size_t* got, std::string* error);

 private:
  struct RawSource;
  std::string mPath, mWhat;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
  std::unique_ptr<RawSource> mRaw;  // the samples of a WAV whose header says it holds none
  int64_t mFrames = -1;
};

class AudioOutput {
 public:
  enum class Format { kWav, kAiff };
  // AIFF for ".aif", ".aiff" and ".aifc" (in any case), WAV otherwise.
  static Format FormatFor(const std::string& path);
  // The most frames a file of the format can hold with these channels.
  static int64_t MaxFrames(Format format, int channels);

  // Writes the header into an opened output; frames < 0 when the length is not known.
  bool Start(OutputFile* file, Format format, int channels, int sampleRate, int64_t frames, std::string* error);
  bool Write(const float* interleaved, size_t frames, std::string* error);
  // Writes what is buffered and, in a file of our own, the header with the length written.
  bool Finish(std::string* error);
  int64_t FramesWritten() const { return mWritten; }

 private:
  std::vector<unsigned char> Header(int64_t frames) const;
  bool Flush(std::string* error);

  OutputFile* mFile = nullptr;
  Format mFormat = Format::kWav;
  int mChannels = 0, mRate = 0;
  int64_t mWritten = 0;
  std::vector<unsigned char> mBuffer;
};
