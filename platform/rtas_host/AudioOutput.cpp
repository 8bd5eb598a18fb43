#include "platform/rtas_host/AudioOutput.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWavHeaderBytes = 58;   // RIFF, fmt (18), fact, data
constexpr int kAiffHeaderBytes = 92;  // FORM, FVER, COMM (44), SSND with its offset and block size
constexpr size_t kFlushBytes = 1 << 16;

void PutLE(std::vector<unsigned char>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutBE(std::vector<unsigned char>& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutText(std::vector<unsigned char>& b, const char* t) {
  b.insert(b.end(), t, t + std::strlen(t));
}

// A whole positive number as the 80-bit extended float of an AIFF sample rate.
void PutExtended(std::vector<unsigned char>& b, uint32_t value) {
  int exponent = 31;
  while (exponent > 0 && !(value & (1u << exponent))) --exponent;
  const uint64_t mantissa = static_cast<uint64_t>(value) << (63 - exponent);
  PutBE(b, value ? static_cast<uint32_t>(16383 + exponent) : 0, 2);
  PutBE(b, static_cast<uint32_t>(mantissa >> 32), 4);
  PutBE(b, static_cast<uint32_t>(mantissa), 4);
}

}  // namespace

namespace {

using Writer = AudioOutput::Format::Writer;

// What this host writes, by extension. Where libsndfile writes the format, it writes float samples
// unless the format holds none.
const struct {
  const char* extensions;  // space-separated
  AudioOutput::Format format;
} kOutputFormats[] = {
    {".wav", {Writer::kWav, 0, "32-bit float WAV"}},
    {".aif .aiff .aifc", {Writer::kAiff, 0, "32-bit float AIFF-C"}},
    {".flac", {Writer::kLibsndfile, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "24-bit FLAC"}},
    {".ogg .oga", {Writer::kLibsndfile, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"}},
    {".caf", {Writer::kLibsndfile, SF_FORMAT_CAF | SF_FORMAT_FLOAT, "32-bit float CAF"}},
    {".w64", {Writer::kLibsndfile, SF_FORMAT_W64 | SF_FORMAT_FLOAT, "32-bit float W64"}},
    {".rf64", {Writer::kLibsndfile, SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "32-bit float RF64"}},
    {".au .snd", {Writer::kLibsndfile, SF_FORMAT_AU | SF_FORMAT_FLOAT, "32-bit float AU"}},
};

// Bytes in memory that libsndfile writes and then reads back.
struct MemoryFile {
  std::string bytes;
  sf_count_t at = 0;
  static sf_count_t Length(void* self) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size());
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* m = static_cast<MemoryFile*>(self);
    const sf_count_t to = offset + (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : Length(self));
    return to < 0 ? -1 : (m->at = to);
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* self) {
    auto* m = static_cast<MemoryFile*>(self);
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length(self) - m->at));
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
  }
  static sf_count_t Write(const void* ptr, sf_count_t count, void* self) {
    auto* m = static_cast<MemoryFile*>(self);
    const size_t end = static_cast<size_t>(m->at + count);
    if (end > m->bytes.size()) m->bytes.resize(end);
    std::memcpy(&m->bytes[static_cast<size_t>(m->at)], ptr, static_cast<size_t>(count));
    m->at += count;
    return count;
  }
  static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->at; }
};

// The extension of a path's last part, with its dot ("" for none; a leading dot names no format).
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

}  // namespace

// Whether a format is written with these channels at this rate as a file that reads back so, as
// libsndfile reads it: a frame of silence is written into memory and read back. Our own WAV and
// AIFF-C headers are asked the same (libsndfile reads an AIFF rate of 2^30 Hz or more as 800000000
// Hz). A WAV's bytes per second may wrap at rates far beyond audio, as libsndfile's W64 and RF64
// headers do: readers take the rate, which is what is asked. sf_format_check passes what an
// encoder then refuses (Vorbis above 200 kHz, at its first frame, having written nothing, so that a
// render of no frames would leave an empty file; FLAC at rates above 65535 Hz that are no multiple
// of 10, and above 655350 Hz), so the encoder is asked.
bool AudioOutput::Writable(const Format& f, int channels, int rate) {
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                   &MemoryFile::Tell};
  MemoryFile memory;
  if (f.writer != Writer::kLibsndfile) {
    if (channels < 1 || rate < 1) return false;
    AudioOutput probe;
    probe.mFormat = f;
    probe.mChannels = channels;
    probe.mRate = rate;
    const std::vector<unsigned char> header = probe.Header(1);
    memory.bytes.assign(header.begin(), header.end());
    memory.bytes.append(4 * static_cast<size_t>(channels), '\0');
  } else {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = f.sndfile;
    if (sf_format_check(&info) == 0) return false;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) return false;
    const std::vector<float> silence(static_cast<size_t>(channels), 0.0f);
    const bool written = sf_writef_float(file, silence.data(), 1) == 1;
    if (sf_close(file) != 0 || !written) return false;
    memory.at = 0;
  }
  SF_INFO back{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &back, &memory);
  if (!file) return false;
  sf_close(file);
  const int format = f.writer == Writer::kWav    ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                     : f.writer == Writer::kAiff ? SF_FORMAT_AIFF | SF_FORMAT_FLOAT
                                                 : f.sndfile;
  return back.channels == channels && back.samplerate == rate && back.frames == 1 &&
         (back.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK)) == format;
}

bool AudioOutput::FormatFor(const std::string& path, bool stream, Format* format, std::string* error) {
  const std::string ext = ExtensionOf(path);
  std::string known;
  for (const auto& row : kOutputFormats) {
    std::istringstream words(row.extensions);
    for (std::string word; words >> word;) {
      known += (known.empty() ? "" : ", ") + word;
      if (strcasecmp(ext.c_str(), word.c_str()) == 0 && Writable(row.format, 2, 48000)) {
        if (stream && row.format.writer == Writer::kLibsndfile) {
          *error = "output \"" + path +
                   "\" is written as a stream (standard output, a FIFO or a device), "
                   "which carries WAV or AIFF only";
          return false;
        }
        *format = row.format;
        return true;
      }
    }
  }
  if (stream && ext.empty()) {
    *format = kOutputFormats[0].format;
    return true;
  }
  *error = "output \"" + path + "\" " +
           (ext.empty() ? std::string("has no extension to name its format")
                        : "names a format this host does not write (\"" + ext + "\")") +
           ": give one of " + known + " (or - for standard output)";
  return false;
}

bool AudioOutput::Holds(const Format& format, const std::string& path, int channels, int sampleRate,
                        std::string* error) {
  if (Writable(format, channels, sampleRate)) return true;
  *error = "output \"" + path + "\": " + format.name + " cannot hold " + std::to_string(channels) +
           (channels == 1 ? " channel" : " channels") + " at " + std::to_string(sampleRate) + " Hz";
  return false;
}

sf_count_t AudioOutput::Sink::Length(void* self) {
  struct stat st;
  return fstat(static_cast<Sink*>(self)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t AudioOutput::Sink::Seek(sf_count_t offset, int whence, void* self) {
  return lseek(static_cast<Sink*>(self)->fd, offset, whence);
}

sf_count_t AudioOutput::Sink::Read(void* ptr, sf_count_t count, void* self) {
  for (;;) {
    const ssize_t n = read(static_cast<Sink*>(self)->fd, ptr, static_cast<size_t>(count));
    if (n >= 0 || errno != EINTR) return n < 0 ? 0 : n;
  }
}

sf_count_t AudioOutput::Sink::Write(const void* ptr, sf_count_t count, void* self) {
  auto* sink = static_cast<Sink*>(self);
  const auto* p = static_cast<const unsigned char*>(ptr);
  // Once a write has failed the job fails (AudioOutput looks at `failure` after every call into
  // libsndfile and after the close), and the rest is only taken and dropped: libsndfile then goes on
  // as with a disk that took it, since its own ways out of a failed write are not all sound (the Ogg
  // writer, its header cut, writes the header again at the close and leaks the first).
  for (sf_count_t done = 0; sink->failure == 0 && done < count;) {
    const ssize_t n = write(sink->fd, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) sink->failure = n < 0 ? errno : EIO;
    done += n > 0 ? n : 0;
  }
  return count;
}

sf_count_t AudioOutput::Sink::Tell(void* self) {
  return lseek(static_cast<Sink*>(self)->fd, 0, SEEK_CUR);
}

std::string AudioOutput::Sink::Why(const char* libsndfiles) const {
  return failure != 0 ? std::strerror(failure) : libsndfiles;
}

AudioOutput::~AudioOutput() {
  if (mSndfile) sf_close(mSndfile);
}

int64_t AudioOutput::MaxFrames() const {
  // WAV sizes are unsigned 32-bit; AIFF sizes are signed.
  const int64_t limit = mFormat.writer == Writer::kWav ? 0xFFFFFFFFLL - (kWavHeaderBytes - 8)
                                                       : 0x7FFFFFFFLL - (kAiffHeaderBytes - 8);
  return limit / (4LL * mChannels);
}

std::vector<unsigned char> AudioOutput::Header(int64_t frames) const {
  const bool known = frames >= 0;
  const uint32_t bytesPerFrame = 4u * static_cast<uint32_t>(mChannels);
  const uint64_t data = known ? static_cast<uint64_t>(frames) * bytesPerFrame : 0;
  std::vector<unsigned char> h;
  if (mFormat.writer == Writer::kWav) {
    // Unknown length: the largest sizes, which readers take as "to the end of the file".
    const uint32_t unknown = 0xFFFFFFFFu;
    PutText(h, "RIFF");
    PutLE(h, known ? static_cast<uint32_t>(data + kWavHeaderBytes - 8) : unknown, 4);
    PutText(h, "WAVE");
    PutText(h, "fmt ");
    PutLE(h, 18, 4);
    PutLE(h, 3, 2);  // IEEE float
    PutLE(h, static_cast<uint32_t>(mChannels), 2);
    PutLE(h, static_cast<uint32_t>(mRate), 4);
    PutLE(h, static_cast<uint32_t>(mRate) * bytesPerFrame, 4);
    PutLE(h, bytesPerFrame, 2);
    PutLE(h, 32, 2);
    PutLE(h, 0, 2);  // no extension
    PutText(h, "fact");
    PutLE(h, 4, 4);
    PutLE(h, known ? static_cast<uint32_t>(frames) : unknown, 4);
    PutText(h, "data");
    PutLE(h, known ? static_cast<uint32_t>(data) : unknown, 4);
  } else {
    const uint32_t unknown = 0x7FFFFFFFu;
    PutText(h, "FORM");
    PutBE(h, known ? static_cast<uint32_t>(data + kAiffHeaderBytes - 8) : unknown, 4);
    PutText(h, "AIFC");
    PutText(h, "FVER");
    PutBE(h, 4, 4);
    PutBE(h, 0xA2805140u, 4);  // the AIFF-C version
    PutText(h, "COMM");
    PutBE(h, 44, 4);
    PutBE(h, static_cast<uint32_t>(mChannels), 2);
    PutBE(h, known ? static_cast<uint32_t>(frames) : unknown / bytesPerFrame, 4);
    PutBE(h, 32, 2);
    PutExtended(h, static_cast<uint32_t>(mRate));
    PutText(h, "fl32");
    const char* name = "32-bit floating point";  // a Pascal string, padded to an even length
    h.push_back(static_cast<unsigned char>(std::strlen(name)));
    PutText(h, name);
    if (std::strlen(name) % 2 == 0) h.push_back(0);
    PutText(h, "SSND");
    PutBE(h, known ? static_cast<uint32_t>(data + 8) : unknown - (kAiffHeaderBytes - 16), 4);
    PutBE(h, 0, 4);
    PutBE(h, 0, 4);
  }
  return h;
}

bool AudioOutput::Start(OutputFile* file, const Format& format, int channels, int sampleRate, int64_t frames,
                        std::string* error) {
  mFile = file;
  mFormat = format;
  mChannels = channels;
  mRate = sampleRate;
  mWritten = mClipped = 0;
  mBuffer.clear();
  // Formats of whole numbers hold nothing beyond full scale (libsndfile clips it, see below).
  const int encoding = mFormat.sndfile & SF_FORMAT_SUBMASK;
  mClips = mFormat.writer == Writer::kLibsndfile && encoding != SF_FORMAT_FLOAT &&
           encoding != SF_FORMAT_DOUBLE && encoding != SF_FORMAT_VORBIS;
  if (mFormat.writer == Writer::kLibsndfile) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = mFormat.sndfile;
    mSink = {file->Fd(), 0};
    SF_VIRTUAL_IO io{&Sink::Length, &Sink::Seek, &Sink::Read, &Sink::Write, &Sink::Tell};
    mSndfile = sf_open_virtual(&io, SFM_WRITE, &info, &mSink);
    if (!mSndfile || mSink.failure != 0) return file->Fail(mSink.Why(sf_strerror(nullptr)), error);
    sf_command(mSndfile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
  }
  mBuffer.reserve(kFlushBytes + 4096);
  if (frames > MaxFrames()) {
    *error = "output \"" + file->Path() + "\" would hold " + std::to_string(frames) + " frames; a " +
             (mFormat.writer == Writer::kWav ? "WAV" : "AIFF") + " file of " + std::to_string(channels) +
             " channels holds at most " + std::to_string(MaxFrames());
    return false;
  }
  const std::vector<unsigned char> h = Header(frames);
  return mFile->Write(h.data(), h.size(), error);
}

bool AudioOutput::Write(const float* interleaved, size_t frames, std::string* error) {
  if (mSndfile) {
    mWritten += static_cast<int64_t>(frames);
    if (mClips)
      for (size_t i = 0; i < frames * static_cast<size_t>(mChannels); ++i)
        mClipped += interleaved[i] > 1.0f || interleaved[i] < -1.0f;
    // An encoder may go on after a write of its own failed (FLAC and Vorbis do): the sink's record
    // is what says whether every byte got there.
    const bool written = sf_writef_float(mSndfile, interleaved, static_cast<sf_count_t>(frames)) ==
                         static_cast<sf_count_t>(frames);
    return (written && mSink.failure == 0) || mFile->Fail(mSink.Why(sf_strerror(mSndfile)), error);
  }
  if (mWritten + static_cast<int64_t>(frames) > MaxFrames()) {
    *error = "output \"" + mFile->Path() + "\" has reached the largest length its format can hold";
    return false;
  }
  const size_t n = frames * static_cast<size_t>(mChannels);
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &interleaved[i], 4);
    if (mFormat.writer == Writer::kWav)
      PutLE(mBuffer, bits, 4);
    else
      PutBE(mBuffer, bits, 4);
  }
  mWritten += static_cast<int64_t>(frames);
  return mBuffer.size() < kFlushBytes || Flush(error);
}

bool AudioOutput::Flush(std::string* error) {
  const bool ok = mFile->Write(mBuffer.data(), mBuffer.size(), error);
  mBuffer.clear();
  return ok;
}

bool AudioOutput::Finish(std::string* error) {
  if (mSndfile) {
    // libsndfile begins a FLAC stream (its header) with the first frame written and, without one,
    // leaves the file empty, which no reader takes for FLAC: asked for the header now, it writes
    // that of a stream of no frames.
    const bool noFrames = mWritten == 0 && (mFormat.sndfile & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    if (noFrames) sf_command(mSndfile, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    // The encoder's last writes happen here, and sf_close need not say that one failed: the sink
    // does.
    const int code = sf_close(mSndfile);
    mSndfile = nullptr;
    if (code != 0 || mSink.failure != 0) return mFile->Fail(mSink.Why(sf_error_number(code)), error);
    // Should a libsndfile still write nothing, the job fails rather than replace a file by an empty one.
    struct stat st;
    if (noFrames && (fstat(mFile->Fd(), &st) != 0 || st.st_size == 0))
      return mFile->Fail("libsndfile writes no FLAC file of no frames", error);
    return true;
  }
  if (!Flush(error)) return false;
  // The sizes written at the start hold for the length known in advance, or are open-ended; in a
  // file (of our own, or standard output redirected to one) they are put right, as sox does.
  if (!mFile->Rewritable()) return true;
  const std::vector<unsigned char> h = Header(mWritten);
  return mFile->WriteAt(h.data(), h.size(), 0, error);
}
