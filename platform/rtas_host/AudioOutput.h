#pragma once
// The host's audio outputs, written a block at a time so that a render holds only a few blocks
// whatever the file's length.
//
// Writing takes the format the output's name asks for. WAV and AIFF-C are 32-bit float, written
// here in the header forms sox and libsndfile both read without a complaint: WAV with the 18-byte
// float format chunk and a fact chunk, AIFF-C with 'fl32'. (The float WAV header libsndfile writes
// lacks the format chunk's size field, and it cannot write to a FIFO or a device at all.) When the
// length is known in advance the header is right from the start, so standard output, a FIFO or a
// device gets a complete stream; a file (of our own, or standard output redirected to one) is
// corrected at the end. The other formats (FLAC, Ogg Vorbis, CAF, W64, RF64, AU) go through
// libsndfile into a file of our own; FLAC holds no float samples and gets 24 bits, with what lies
// beyond full scale clipped (and counted).
//
// Threads: one owner thread.

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtas_host/OutputFile.h"

class AudioOutput {
 public:
  struct Format {
    enum class Writer { kWav, kAiff, kLibsndfile } writer = Writer::kWav;
    int sndfile = 0;             // libsndfile's major format and encoding, for kLibsndfile
    const char* name = nullptr;  // "24-bit FLAC"
  };
  // The format by the name's extension, in any case (.wav, .aif, .flac ...). A stream (written
  // directly: standard output, a FIFO, a device) is WAV, or AIFF-C by its name. False with a message
  // for a file name without an extension or with one this host does not write.
  static bool FormatFor(const std::string& path, bool stream, Format* format, std::string* error);
  // Whether the format's encoder writes these channels at this rate, as a file that reads back so;
  // false with a message that names them. Asked before anything is written: Start takes it as
  // given.
  static bool Holds(const Format& format, const std::string& path, int channels, int sampleRate,
                    std::string* error);

  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Writes the header into an opened output; frames < 0 when the length is not known.
  bool Start(OutputFile* file, const Format& format, int channels, int sampleRate, int64_t frames,
             std::string* error);
  bool Write(const float* interleaved, size_t frames, std::string* error);
  // Writes what is buffered and, in a file of our own, the header with the length written.
  bool Finish(std::string* error);
  int64_t FramesWritten() const { return mWritten; }
  // Samples beyond full scale that a format without float samples (24-bit FLAC) clipped.
  int64_t SamplesClipped() const { return mClipped; }

 private:
  static bool Writable(const Format& format, int channels, int rate);
  // The most frames a WAV or AIFF file holds with these channels.
  int64_t MaxFrames() const;
  std::vector<unsigned char> Header(int64_t frames) const;
  bool Flush(std::string* error);

  // libsndfile writes through this into the output's descriptor: a write that fails keeps the
  // system's reason, which libsndfile's own message need not give (its Ogg writer reports an
  // internal error), and libsndfile need not report at all (its FLAC and Ogg writers lose a
  // failure at the close).
  struct Sink {
    int fd = -1;
    int failure = 0;  // errno of the first write that failed
    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* ptr, sf_count_t count, void* self);
    static sf_count_t Write(const void* ptr, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);
    // The system's reason when a write failed, else libsndfile's.
    std::string Why(const char* libsndfiles) const;
  };

  OutputFile* mFile = nullptr;
  Format mFormat;
  Sink mSink;
  SNDFILE* mSndfile = nullptr;
  int mChannels = 0, mRate = 0;
  int64_t mWritten = 0, mClipped = 0;
  bool mClips = false;
  std::vector<unsigned char> mBuffer;
};
