#pragma once
// The host's audio inputs, read a block at a time so that a render holds only a few blocks whatever
// the file's length.
//
// Reading goes through libsndfile: every format and encoding it knows. A file whose header does not
// tell its real length (written by a stream: data length 0xFFFFFFFF or sox's placeholder sizes,
// which give no length, or 0, which says there is no audio) or that ends early (a file that ends
// before the length its header gives, where libsndfile takes that length, by name or on a pipe, or
// an Ogg file cut short) is read to where it ends, as sox reads one, with a warning but for the
// sizes that give no length; a file cut short gets the same warning whichever way it is
// read, at its end, and only the frames it holds, whatever the length of the reads asked for: a MIDI
// sample dump to its last whole packet. A file of coded samples gives the frames whose codes lie
// wholly within its audio data (to its data chunk's end or the file's, whichever comes first),
// whatever follows it; so does a W64 file of samples of a fixed size whose data chunk gives a
// length, where libsndfile would read what follows as audio. A file with more than one audio chunk
// gives the audio of one, its frames counted from that chunk, or fails saying so
// (AudioInput::Open). A read that the system fails fails the reading, in every format. A pipe is
// read directly only where it starts with a whole WAV or AIFF header of samples of a fixed size;
// anything else on a pipe (FLAC, Ogg, CAF, W64, RF64, block-coded samples ...) is first copied into
// an unnamed temporary file, since libsndfile reads those rightly only from a file it can seek in.
//
// Threads: one owner thread.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioInput {
 public:
  AudioInput();
  ~AudioInput();
  AudioInput(const AudioInput&) = delete;
  AudioInput& operator=(const AudioInput&) = delete;

  // `what` names the file in messages ("input", "side-chain input"); "-" is standard input. False
  // with a message; a warning for a file that is read despite a damaged header goes to *warning.
  bool Open(const std::string& path, const char* what, std::string* warning, std::string* error);
  int Channels() const { return mInfo.channels; }
  int SampleRate() const { return mInfo.samplerate; }
  // Frames, or -1 when the source cannot say (a stream).
  int64_t Frames() const { return mFrames; }
  // Up to `frames` interleaved frames; 0 at the end. False with a message (and no warning) when the
  // system fails to read; where the file ends before its header's length or the decoder cannot go
  // on (a file cut short or damaged), the audio ends there, with a warning in *warning.
  bool Read(float* interleaved, size_t frames, size_t* got, std::string* warning, std::string* error);

 private:
  struct Source;
  // Where the samples are coded in blocks or as a stream of bits, or are a W64's: fences the file's
  // audio data (Source) and caps the frames read at those the file holds.
  void FenceTheAudioData(int major);
  // The frames of a stream of bits before the fence, read through once; -1 where it cannot be read.
  sf_count_t FramesBeforeTheFence();
  // Reads the next frames from libsndfile into mBuffer; at the end, says why in mEndWarning or
  // mEndError.
  void Fill();
  std::string mPath, mWhat;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
  int mFd = -1;  // a file's descriptor, which mSource reads
  // A file's bytes as libsndfile reads them (or the samples of a WAV whose header says it holds
  // none); null for a stream, which libsndfile reads itself.
  std::unique_ptr<Source> mSource;
  int64_t mFrames = -1;
  // The length a header gives, where the file may end before it (a stream, a file found shorter),
  // checked when the audio ends.
  int64_t mPromised = -1;
  int64_t mRead = 0;
  // The frames the file holds where the decoder would make up more (a MIDI sample dump cut short,
  // a file of coded samples whose audio data ends inside a block, or followed by a pad byte), -1
  // where libsndfile's count holds.
  int64_t mHeld = -1;
  // A MIDI sample dump's frames a packet, whose last packet libsndfile gives whole only to a read
  // that takes all of it; 0 for other formats.
  int64_t mPacketFrames = 0;
  // libsndfile is read a chunk of its own length at a time, whatever the length asked for, so that
  // a decoder gives the same frames whatever the host's block.
  std::vector<float> mBuffer;
  size_t mBufferAt = 0, mBuffered = 0;  // frames
  bool mEnded = false, mEndSaid = false;
  std::string mEndWarning, mEndError;
  bool mUnmeasured = false;  // a file whose length libsndfile could not find
};
