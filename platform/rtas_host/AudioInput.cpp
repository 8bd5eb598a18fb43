#include "platform/rtas_host/AudioInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/StandardStreams.h"

// A regular file as libsndfile reads it, through its virtual I/O: `length` bytes from `offset` on
// (where the descriptor stood, as libsndfile reads one, or a WAV's samples alone). It remembers a
// read that fails, which libsndfile's decoders of coded samples take for the end of the data or for
// zeros. Once the header is read, a file of coded samples is fenced at the end of its audio data:
// past it a decoder finds zeros, never another chunk or what lies beyond, so that the frames it
// makes up past its data are only ever those that the frames held (below) leave out; and a stream
// of bits is handed out a byte a read near that end, so that the decoder asks for each byte only
// when a frame needs it.
struct AudioInput::Source {
  int fd = -1;
  sf_count_t offset = 0, length = 0, at = 0;
  sf_count_t fence = -1;  // where the audio data ends; -1 for none
  // A stream of bits: the most bytes the frames of one read of libsndfile's chunk take. Frames are
  // read one at a time from that many bytes before the fence, and bytes handed out one at a time
  // from twice as many; 0 for other encodings.
  sf_count_t tail = 0;
  bool crossed = false;  // a read reached past the fence
  int failure = 0;       // errno of the first read that failed

  static sf_count_t Length(void* self) { return static_cast<Source*>(self)->length; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* s = static_cast<Source*>(self);
    const sf_count_t to = offset + (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->length);
    return to < 0 ? -1 : (s->at = to);
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* self) {
    auto* s = static_cast<Source*>(self);
    auto* bytes = static_cast<unsigned char*>(ptr);
    sf_count_t want = count;
    if (s->tail > 0) {
      const sf_count_t bytewise = s->fence - 2 * s->tail;
      want = s->at < bytewise ? std::min(count, bytewise - s->at) : 1;
    }
    const sf_count_t real = s->fence < 0 ? want : std::clamp<sf_count_t>(s->fence - s->at, 0, want);
    sf_count_t got = 0;
    while (got < real) {
      const ssize_t n = pread(s->fd, bytes + got, static_cast<size_t>(real - got),
                              static_cast<off_t>(s->offset + s->at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && s->failure == 0) s->failure = errno;
      if (n <= 0) break;
      got += n;
    }
    if (got == real && real < want) {
      s->crossed = true;
      std::memset(bytes + got, 0, static_cast<size_t>(want - got));
      got = want;
    }
    s->at += got;
    return got;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<Source*>(self)->at; }

  SNDFILE* Open(SF_INFO* info) {
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    return sf_open_virtual(&io, SFM_READ, info, this);
  }

  // Up to `frames` frames of `file`, read through this source; of a stream of bits, only frames
  // whose codes lie wholly before the fence: 0 at the first that asks for a byte past it.
  sf_count_t ReadFrames(SNDFILE* file, float* interleaved, sf_count_t frames) {
    if (tail > 0 && at + tail >= fence) frames = std::min<sf_count_t>(frames, 1);
    const sf_count_t n = frames > 0 ? sf_readf_float(file, interleaved, frames) : 0;
    return tail > 0 && crossed ? 0 : n;
  }
};

namespace {

uint32_t LE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t BE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Where a file's audio data lies as its header gives it, in bytes from `base` (where libsndfile
// starts to read the descriptor): from `start`, up to `end` (which may lie past the file's end, or be
// SF_COUNT_MAX for a stream's "to the end of the file"), in a chunk that starts at `chunk` (for a
// format without chunks, where the data starts).
struct AudioData {
  sf_count_t chunk = -1, start = -1, end = -1;
  bool Empty() const { return end <= start; }
};

// The audio chunks of a WAV, W64 or AIFF file (whose magic numbers are checked here), in their
// order: such a file may hold more than one; the audio data of an AU or PAF file. None where the
// walk through its chunks finds none, and for a format not walked here.
std::vector<AudioData> FindAudioData(int fd, sf_count_t base, int major) {
  auto at = [&](sf_count_t pos, unsigned char* bytes, size_t n) {
    return pread(fd, bytes, n, static_cast<off_t>(base + pos)) == static_cast<ssize_t>(n);
  };
  std::vector<AudioData> found;
  unsigned char head[16];
  if (!at(0, head, sizeof head)) return found;
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return found;
    sf_count_t pos = 12;
    for (int chunks = 0; chunks < 1000; ++chunks) {
      unsigned char c[8];
      if (!at(pos, c, sizeof c)) break;
      const uint32_t size = LE32(c + 4);
      if (std::memcmp(c, "data", 4) == 0) {
        found.push_back({pos, pos + 8, size == 0xFFFFFFFFu ? SF_COUNT_MAX : pos + 8 + size});
        if (found.back().end == SF_COUNT_MAX) break;
      }
      pos += 8 + static_cast<sf_count_t>(size) + (size & 1);
    }
  } else if (major == SF_FORMAT_W64) {
    static const unsigned char kData[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                            0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    if (std::memcmp(head, "riff", 4) != 0) return found;
    sf_count_t pos = 40;  // after the riff chunk's GUID and size, and the wave GUID
    for (int chunks = 0; chunks < 1000; ++chunks) {
      unsigned char c[24];  // a GUID and a size that counts them too
      if (!at(pos, c, sizeof c)) break;
      const uint64_t size = LE32(c + 16) | static_cast<uint64_t>(LE32(c + 20)) << 32;
      if (size < 24 || size > (uint64_t{1} << 62)) break;
      if (std::memcmp(c, kData, sizeof kData) == 0)
        found.push_back({pos, pos + 24, pos + static_cast<sf_count_t>(size)});
      pos += static_cast<sf_count_t>((size + 7) / 8 * 8);
    }
  } else if (major == SF_FORMAT_AIFF) {
    if (std::memcmp(head, "FORM", 4) != 0) return found;
    sf_count_t pos = 12;
    for (int chunks = 0; chunks < 1000; ++chunks) {
      unsigned char c[12];  // a sound chunk's samples start after its offset and block size
      if (!at(pos, c, sizeof c)) break;
      const uint32_t size = BE32(c + 4);
      if (std::memcmp(c, "SSND", 4) == 0)
        found.push_back({pos, pos + 16 + BE32(c + 8), pos + 8 + static_cast<sf_count_t>(size)});
      pos += 8 + static_cast<sf_count_t>(size) + (size & 1);
    }
  } else if (major == SF_FORMAT_AU && std::memcmp(head, ".snd", 4) == 0) {
    const sf_count_t start = BE32(head + 4);
    found.push_back({start, start, BE32(head + 8) == 0xFFFFFFFFu ? SF_COUNT_MAX : start + BE32(head + 8)});
  } else if (major == SF_FORMAT_PAF) {
    found.push_back({2048, 2048, SF_COUNT_MAX});  // its header's length, whatever it holds
  }
  return found;
}

// The audio chunks of a file that libsndfile reads as WAV, W64 or AIFF, found before it is opened.
std::vector<AudioData> FindAudioChunks(int fd, sf_count_t base) {
  std::vector<AudioData> found;
  for (const int major : {SF_FORMAT_WAV, SF_FORMAT_W64, SF_FORMAT_AIFF})
    if (found.empty()) found = FindAudioData(fd, base, major);
  return found;
}

// The audio chunk that libsndfile reads of those that start within the `shown` bytes it is shown: a
// WAV's or AIFF's last, a W64's first; none where there is none.
AudioData AudioDataRead(const std::vector<AudioData>& chunks, int major, sf_count_t shown) {
  std::vector<AudioData> seen;
  for (const AudioData& c : chunks)
    if (c.chunk < shown) seen.push_back(c);
  if (seen.empty()) return {};
  return major == SF_FORMAT_W64 ? seen.front() : seen.back();
}

// More channels than any file libsndfile opens.
constexpr int kMaxProbeChannels = 1024;

// The frames asked of libsndfile at a time: the host's default block, as before it was read so.
constexpr size_t kChunkFrames = 1024;

int BytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;  // block-coded formats cannot be read without their header
  }
}

// ---- the pipe rule: which pipes are read as streams, and which are copied first ----

// The first bytes waiting in a pipe, left there for whoever reads it next: tee copies them into a
// pipe of our own. False when the descriptor is no pipe. Waits, as a reader would, until the pipe
// holds `n` bytes or its writers are gone.
bool PeekPipe(int fd, unsigned char* head, size_t n, size_t* got) {
  int copy[2];
  if (pipe2(copy, O_CLOEXEC) != 0) return false;
  bool peeked = false;
  for (;;) {
    const ssize_t t = tee(fd, copy[1], n, 0);  // 0: empty, and no writer left
    if (t < 0 && errno == EINTR) continue;
    if (t < 0) break;
    pollfd p{fd, POLLIN, 0};
    if (static_cast<size_t>(t) < n && t > 0 && poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
      // Fewer bytes than asked for so far, and a writer still there: drain the copy, look again.
      unsigned char drain[64];
      for (ssize_t left = t; left > 0;) {
        const ssize_t r = read(copy[0], drain, std::min(sizeof drain, static_cast<size_t>(left)));
        if (r <= 0) break;
        left -= r;
      }
      usleep(1000);
      continue;
    }
    *got = t > 0 ? static_cast<size_t>(read(copy[0], head, static_cast<size_t>(t))) : 0;
    peeked = true;
    break;
  }
  close(copy[0]);
  close(copy[1]);
  return peeked;
}

// The most of a pipe's first bytes looked at: no pipe holds less.
constexpr size_t kMostPeeked = 4096;

// Whether a WAV format chunk's or an AIFF COMM chunk's contents (`bytes` of them at hand) name
// samples of one fixed size (PCM, float, u-law, A-law): libsndfile reads those from a stream as from
// a file, to where the stream ends. Block-coded samples (IMA and MS ADPCM, GSM 6.10, G.72x, DWVW
// ...) it reads from a stream to the length the header gives whatever follows, or not at all.
bool FixedSizeSamples(const unsigned char* format, size_t bytes, bool wav, bool aifc) {
  if (wav) {
    // PCM, IEEE float, A-law, u-law; in an extensible chunk, its sub-format's first field.
    const uint32_t tag = bytes >= 2 ? LE32(format) & 0xFFFF : 0;
    const uint32_t coded = tag == 0xFFFE && bytes >= 28 ? LE32(format + 24) : tag;
    return coded == 1 || coded == 3 || coded == 6 || coded == 7;
  }
  if (!aifc) return bytes >= 18;  // AIFF holds PCM only
  if (bytes < 22) return false;
  static const char* const kFixedSize[] = {"NONE", "twos", "sowt", "in24", "in32", "ni24", "ni32", "fl32",
                                           "FL32", "fl64", "FL64", "ulaw", "ULAW", "alaw", "ALAW", "raw "};
  for (const char* name : kFixedSize)
    if (std::memcmp(format + 18, name, 4) == 0) return true;
  return false;
}

// The most of a format chunk's contents that FixedSizeSamples looks at.
constexpr size_t kFormatBytesLookedAt = 28;

// Whether a pipe starts with what libsndfile reads from a stream as it reads it from a file: a WAV
// or AIFF header, whole (up to the audio, in the first kMostPeeked bytes), its format chunk before
// the audio chunk, naming samples of a fixed size, and an audio chunk which gives a length (a WAV's
// may be the all-ones of a stream, not the 0 that a file, read by name, has its samples read after)
// and, in an AIFF, holds samples and starts them at once (an empty first sound chunk is read as a
// file, where a sound chunk after it is seen).
bool StreamsAsFromAFile(int fd) {
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  const size_t most = std::min(kMostPeeked, capacity > 0 ? static_cast<size_t>(capacity) : 0);
  unsigned char head[kMostPeeked];
  size_t got = 0;
  if (most < 12 || !PeekPipe(fd, head, 12, &got) || got < 12) return false;
  const bool wav = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
  const bool aifc = std::memcmp(head + 8, "AIFC", 4) == 0;
  const bool aiff = std::memcmp(head, "FORM", 4) == 0 && (std::memcmp(head + 8, "AIFF", 4) == 0 || aifc);
  if (!wav && !aiff) return false;
  bool fixedSizeFormat = false;  // a format chunk seen before the audio, naming samples of a fixed size
  for (size_t at = 12;;) {
    const size_t need = at + (wav ? 8 : 16);  // an AIFF's offset and block size too
    if (need > most || !PeekPipe(fd, head, need, &got) || got < need) return false;
    const unsigned char* chunk = head + at;
    const uint32_t size = wav ? LE32(chunk + 4) : BE32(chunk + 4);
    if (std::memcmp(chunk, wav ? "data" : "SSND", 4) == 0)
      return fixedSizeFormat && (wav ? size != 0 : size > 8 && BE32(chunk + 8) == 0);
    if (std::memcmp(chunk, wav ? "fmt " : "COMM", 4) == 0) {
      const size_t bytes = std::min<size_t>(size, kFormatBytesLookedAt);
      if (at + 8 + bytes > most || !PeekPipe(fd, head, at + 8 + bytes, &got) || got < at + 8 + bytes)
        return false;
      fixedSizeFormat = FixedSizeSamples(chunk + 8, bytes, wav, aifc);
    }
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
}

// libsndfile reads a stream rightly only where it need not go back: a WAV or AIFF stream of samples
// of a fixed size whose header it has whole (above) stays the pipe, read as a stream. Anything else
// arriving through a pipe (FLAC, which libsndfile decodes only from a file it can seek in; Ogg, whose
// length, and so whether it was cut short, it finds only in one; a WAV or AIFF of block-coded
// samples, which a stream would give to its header's length; CAF, W64, RF64, AU ...; a header cut
// short) is first copied whole into an unnamed temporary file of ours (it takes disk, not memory),
// which is then read as the file, so that the same bytes give the same audio and warnings either
// way. Returns the descriptor to read, or -1 with a message.
int SeekableStreamIntoFile(int fd, std::string* why) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || StreamsAsFromAFile(fd)) return fd;
  unsigned char head[4];
  size_t got = 0;
  const bool peeked = PeekPipe(fd, head, sizeof head, &got) && got == sizeof head;
  const std::string kind = peeked && std::memcmp(head, "fLaC", 4) == 0   ? "FLAC stream"
                           : peeked && std::memcmp(head, "OggS", 4) == 0 ? "Ogg stream"
                                                                         : "stream";
  const std::string folder = TemporaryFolder();
  const int file = OpenUnnamedTemporary(folder);
  if (file < 0) {
    *why = "its " + kind + " cannot be kept in a temporary file in " + folder + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    bool written = n > 0;
    for (ssize_t done = 0; written && done < n;) {
      const ssize_t w = write(file, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      written = w > 0;
      done += w > 0 ? w : 0;
    }
    if (!written) {
      *why = (n < 0 ? std::string("cannot be read: ")
                    : "its " + kind + " cannot be kept in a temporary file in " + folder + ": ") +
             std::strerror(errno);
      close(fd);
      close(file);
      return -1;
    }
  }
  close(fd);
  lseek(file, 0, SEEK_SET);
  return file;
}

// ---- the header-length rule: the length a header gives, where a file may end before it ----

// The lines of libsndfile's log of a file's header, without their indent ("data : 480000").
std::vector<std::string> HeaderLog(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  std::istringstream text(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) lines.push_back(line.substr(start));
  }
  return lines;
}

// libsndfile notes in its log when a header's chunk length disagrees with the file ("data : N
// (should be M)").
bool HeaderLengthDisagrees(SNDFILE* file) {
  for (const std::string& l : HeaderLog(file)) {
    if ((l.rfind("data", 0) == 0 || l.rfind("SSND", 0) == 0) && l.find("should be") != std::string::npos)
      return true;
  }
  return false;
}

// The number after the colon of a line of libsndfile's log ("Block Align   : 4"), 0 for none.
unsigned long long LoggedNumber(const std::string& line) {
  const size_t colon = line.find(':');
  return colon == std::string::npos ? 0 : std::strtoull(line.c_str() + colon + 1, nullptr, 10);
}

// sox, writing WAV or AIFF where it cannot go back (a pipe), gives the audio chunk the most whole
// frames that fit in these many bytes (an AIFF's sound chunk is 8 bytes more, for its offset and
// block size), and an AIFF's COMM chunk that many frames.
constexpr unsigned long long kSoxWavStreamBytes = 0x7FFFF000, kSoxAiffStreamBytes = 0x7F000000;

bool IsSoxPlaceholder(unsigned long long audioBytes, unsigned long long frameBytes, unsigned long long most) {
  return frameBytes > 0 && audioBytes <= most && most - audioBytes < frameBytes &&
         audioBytes % frameBytes == 0;
}

// Whether a header's length is its own rather than the sizes a WAV or AIFF stream writes when it
// cannot know its length, as libsndfile's log notes its data chunk or sound chunk ("data :
// 480000"): 0, all ones, the largest an AIFF holds, or sox's (above).
bool HeaderPromisesLength(SNDFILE* file) {
  unsigned long long blockAlign = 0, aiffFrames = 0;
  for (const std::string& l : HeaderLog(file)) {
    if (l.rfind("Block Align", 0) == 0) blockAlign = LoggedNumber(l);  // a WAV's format chunk
    if (l.rfind("Frames ", 0) == 0) aiffFrames = LoggedNumber(l);      // an AIFF's COMM chunk
    const bool aiff = l.rfind("SSND : ", 0) == 0;
    if (!aiff && l.rfind("data : ", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(l.c_str() + 7, &end, 10);
    if (end == l.c_str() + 7) return false;
    if (bytes == 0 || bytes == 0xFFFFFFFFull || (aiff && bytes >= 0x7FFFFF00ull)) return false;
    if (!aiff) return !IsSoxPlaceholder(bytes, blockAlign, kSoxWavStreamBytes);
    const unsigned long long audio = bytes > 8 ? bytes - 8 : 0;
    return !(aiffFrames > 0 && audio % aiffFrames == 0 &&
             IsSoxPlaceholder(audio, audio / aiffFrames, kSoxAiffStreamBytes));
  }
  return true;
}

// The frames an AIFF's COMM chunk gives, as libsndfile's log notes them ("Frames : 28800"), where
// its samples are of a fixed size (elsewhere, as in IMA ADPCM, the chunk counts packets); -1 for
// none. libsndfile measures such a file by its sound chunk, which may give more than the COMM
// chunk's frames, and only these are the file's audio.
sf_count_t CommFrames(SNDFILE* file, int format) {
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF || BytesPerSample(format) == 0) return -1;
  for (const std::string& l : HeaderLog(file))
    if (l.rfind("Frames ", 0) == 0 && LoggedNumber(l) > 0) return static_cast<sf_count_t>(LoggedNumber(l));
  return -1;
}

// The frames a header gives, the COMM chunk's where it gives fewer.
sf_count_t AtMostTheCommFrames(SNDFILE* file, int format, sf_count_t frames) {
  const sf_count_t comm = CommFrames(file, format);
  return comm >= 0 ? std::min(frames, comm) : frames;
}

// Whether an AIFF's `frames` (as libsndfile measures it) hold every frame its COMM chunk gives.
bool HoldsEveryCommFrame(SNDFILE* file, int format, sf_count_t frames) {
  const sf_count_t comm = CommFrames(file, format);
  return comm >= 0 && frames >= comm;
}

// Whether a FLAC file holds as many frames as its header gives: a second reader looks for the last
// one. A file cut short is still read, to where it ends.
bool FlacReachesItsLength(int fd, sf_count_t frames) {
  const int again = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (again < 0) return true;
  SF_INFO info{};
  SNDFILE* probe = sf_open_fd(again, SFM_READ, &info, SF_TRUE);
  if (!probe) return true;
  float last[kMaxProbeChannels];
  const bool reached = info.channels <= kMaxProbeChannels &&
                       sf_seek(probe, frames - 1, SEEK_SET) == frames - 1 &&
                       sf_readf_float(probe, last, 1) == 1;
  sf_close(probe);
  return reached;
}

// A file read through libsndfile as if it were `length` bytes long (reads beyond its end find
// nothing): libsndfile then takes the length a header gives as it is, where it otherwise cuts it to
// the file's.
struct LongerFile {
  int fd = -1;
  sf_count_t at = 0, length = 0;
  static sf_count_t Length(void* self) { return static_cast<LongerFile*>(self)->length; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* f = static_cast<LongerFile*>(self);
    const sf_count_t to = offset + (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->length);
    return to < 0 ? -1 : (f->at = to);
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* self) {
    auto* f = static_cast<LongerFile*>(self);
    const ssize_t n = pread(f->fd, ptr, static_cast<size_t>(count), f->at);
    f->at += n > 0 ? n : 0;
    return n > 0 ? n : 0;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<LongerFile*>(self)->at; }

  // libsndfile's reader of the file so lengthened; null where it reads no audio file.
  SNDFILE* Open(SF_INFO* info) {
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    return sf_open_virtual(&io, SFM_READ, info, this);
  }

  // The frames libsndfile finds in the file so lengthened (-1 where it reads no audio file), and
  // whether its header gives a length of its own rather than a WAV or AIFF stream's sizes.
  static sf_count_t Frames(int fd, sf_count_t length, int* major, bool* promises) {
    LongerFile file{fd, 0, length};
    SF_INFO info{};
    SNDFILE* probe = file.Open(&info);
    if (!probe) return -1;
    *major = info.format & SF_FORMAT_TYPEMASK;
    const bool streamSizes = *major == SF_FORMAT_WAV || *major == SF_FORMAT_WAVEX || *major == SF_FORMAT_AIFF;
    *promises = !streamSizes || HeaderPromisesLength(probe);
    const sf_count_t frames = AtMostTheCommFrames(probe, info.format, info.frames);
    sf_close(probe);
    return frames;
  }
};

// The number a line of libsndfile's log of the header gives, by the line's start ("Block Align" of
// a WAV or W64 file's blocks, "Samples/Block" of a MIDI sample dump's packets); 0 for none.
sf_count_t LoggedField(SNDFILE* file, const char* field) {
  for (const std::string& l : HeaderLog(file))
    if (l.rfind(field, 0) == 0) return static_cast<sf_count_t>(LoggedNumber(l));
  return 0;
}

// The frames whose coded bytes lie wholly within `bytes` of a file's audio data, where its samples
// are coded in blocks or groups of bytes, whose decoder would make up the frames of a block the data
// ends inside (or whose last frames the file's length does not count) from what follows: another
// chunk, or nothing. -1 for an encoding whose frames libsndfile counts by its bytes rightly
// (samples of a fixed size; MS ADPCM, whose last block it decodes only whole) and for a stream of
// bits (DWVW), whose codes have no fixed length. The layouts are those of the files libsndfile and
// sox write:
// - IMA ADPCM in WAV and W64: blocks of `Block Align` bytes, each a header of 4 bytes a channel
//   (its first sample), then 4 bytes of each channel in turn, 8 samples of 4 bits each; in AIFF,
//   packets of 34 bytes, each a channel's header of 2 bytes and 64 samples, the channels' packets
//   one after another;
// - GSM 6.10: frames of 160 samples in 260 bits, each in 33 bytes, or two in 65 (WAV, W64);
// - G.72x: groups of 8 codes in as many bytes as a code's bits;
// - NMS ADPCM: blocks of `Block Align` bytes of 160 samples, their codes in words of 16 bits: 8 of
//   2 bits in a word, 16 of 3 bits in 3 words, 4 of 4 bits in a word;
// - 24-bit PAF: blocks of 32 bytes a channel of 10 frames.
sf_count_t FramesInWholeCodes(SNDFILE* file, int format, int channels, sf_count_t bytes) {
  const int major = format & SF_FORMAT_TYPEMASK;
  const bool riff = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64;
  const sf_count_t c = channels;
  auto codeGroups = [&](sf_count_t groupBytes, sf_count_t groupFrames) {
    return c == 1 ? bytes / groupBytes * groupFrames : -1;
  };
  auto nms = [&](sf_count_t wordsAGroup, sf_count_t samplesAGroup) {
    const sf_count_t block = LoggedField(file, "Block Align"), groupBytes = 2 * wordsAGroup;
    if (c != 1 || block < groupBytes) return sf_count_t{-1};
    return bytes / block * 160 + std::min<sf_count_t>(160, bytes % block / groupBytes * samplesAGroup);
  };
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM: {
      if (!riff) {
        const sf_count_t block = 34 * c, last = std::clamp<sf_count_t>(bytes % block - 34 * (c - 1), 0, 34);
        return bytes / block * 64 + std::max<sf_count_t>(0, last - 2) * 2;
      }
      const sf_count_t block = LoggedField(file, "Block Align"), header = 4 * c;
      if (block <= header) return -1;
      const sf_count_t perBlock = (block - header) * 2 / c + 1, rest = bytes % block;
      sf_count_t partial = 0;
      if (rest >= header) {
        const sf_count_t after = rest - header;
        partial = 1 + after / header * 8 + 2 * std::max<sf_count_t>(0, after % header - 4 * (c - 1));
      }
      return bytes / block * perBlock + std::min(partial, perBlock);
    }
    case SF_FORMAT_GSM610:
      if (c != 1) return -1;
      return riff ? bytes / 65 * 320 + (bytes % 65 >= 33 ? 160 : 0) : bytes / 33 * 160;
    case SF_FORMAT_G721_32:
      return codeGroups(4, 8);
    case SF_FORMAT_G723_24:
      return codeGroups(3, 8);
    case SF_FORMAT_G723_40:
      return codeGroups(5, 8);
    case SF_FORMAT_NMS_ADPCM_16:
      return nms(1, 8);
    case SF_FORMAT_NMS_ADPCM_24:
      return nms(3, 16);
    case SF_FORMAT_NMS_ADPCM_32:
      return nms(1, 4);
    case SF_FORMAT_PCM_24:
      return major == SF_FORMAT_PAF ? bytes / (32 * c) * 10 : -1;
    default:
      return -1;
  }
}

// Encodings of a stream of bits, whose codes have no fixed length: the frames a file holds are
// found as it is read (AudioInput::Source).
bool IsBitStream(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_DWVW_N:
      return true;
    default:
      return false;
  }
}

// A MIDI sample dump: a header of 21 bytes, then packets of 127 bytes, each with the frames the
// log gives ("Samples/Block : 40"). libsndfile takes the header's length whatever the file holds
// and fills a packet the file does not hold from the last one it read.
constexpr sf_count_t kSdsHeaderBytes = 21, kSdsPacketBytes = 127;

// The frames of a MIDI sample dump's whole packets.
sf_count_t SdsFramesHeld(int fd, sf_count_t packetFrames) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size < kSdsHeaderBytes ? 0 : (st.st_size - kSdsHeaderBytes) / kSdsPacketBytes * packetFrames;
}

// Whether libsndfile takes the length a header of this format gives as it is, from a file long
// enough to hold it. Asked of no other format: elsewhere libsndfile measures the audio by the file
// whatever the header says (NIST, AVR, 8SVX, VOC ...; W64 too, whose data chunk is read below),
// and some of its readers walk the file to its end (8SVX, MIDI sample dumps), which a file made
// longer (below) would make endless.
bool TakesTheLengthItsHeaderGives(int major) {
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
    case SF_FORMAT_RF64:
    case SF_FORMAT_MAT4:
      return true;
    default:
      return false;
  }
}

// The frames a file's header gives where it gives a length of its own: one that does not change
// with the file's length (a stream's "to the end of the file" does), nor is one of the sizes a WAV
// or AIFF stream writes when it cannot know its length; -1 for none, and for a format whose header
// gives none that libsndfile takes.
sf_count_t FramesTheHeaderGives(int fd, int major) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  bool promises = false, again = false;
  if (major == SF_FORMAT_W64) {
    // Read as long as its data chunk gives, libsndfile finds as many frames as the chunk holds.
    const sf_count_t end = AudioDataRead(FindAudioData(fd, 0, SF_FORMAT_W64), major, st.st_size).end;
    return end > st.st_size ? LongerFile::Frames(fd, end, &major, &again) : -1;
  }
  if (!TakesTheLengthItsHeaderGives(major)) return -1;
  const sf_count_t once = LongerFile::Frames(fd, st.st_size + (sf_count_t{1} << 40), &major, &promises);
  const sf_count_t twice = LongerFile::Frames(fd, st.st_size + (sf_count_t{1} << 41), &major, &again);
  return promises && once >= 0 && once == twice && once != SF_COUNT_MAX ? once : -1;
}

}  // namespace

AudioInput::AudioInput() = default;

AudioInput::~AudioInput() {
  if (mFile) sf_close(mFile);
  if (mFd >= 0) close(mFd);
}

bool AudioInput::Open(const std::string& path, const char* what, std::string* warning, std::string* error) {
  mPath = path;
  mWhat = what;
  const std::string name = std::string(what) + " \"" + path + "\"";
  // libsndfile, not told, takes the bytes it did not get for a fault of the format, or for none.
  auto readFailed = [&] {
    if (!mSource || mSource->failure == 0) return false;
    *error = "cannot read " + name + ": " + std::strerror(mSource->failure);
    return true;
  };
  // "-" is standard input; a name of a descriptor, what was open there when the program started.
  int fd = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                       : open(PathFromTheStart(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = name + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  std::string why;
  fd = SeekableStreamIntoFile(fd, &why);
  if (fd < 0) {
    *error = name + ": " + why;
    return false;
  }
  struct stat st;
  std::vector<AudioData> chunks;  // a WAV, W64 or AIFF file's audio chunks
  bool firstChunkOnly = false;    // libsndfile is shown the file up to its second audio chunk
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // A file is read through a source of ours, which sees every read that fails; from where the
    // descriptor stands, as libsndfile reads a descriptor.
    mFd = fd;
    mSource = std::make_unique<Source>();
    mSource->fd = fd;
    mSource->offset = std::max<sf_count_t>(0, lseek(fd, 0, SEEK_CUR));
    mSource->length = std::max<sf_count_t>(0, st.st_size - mSource->offset);
    chunks = FindAudioChunks(fd, mSource->offset);
    if (chunks.size() > 1) {
      // A file with more than one audio chunk: samples of a fixed size are read from its first, as
      // a pipe streams them (libsndfile refuses some such files, and reads the last of others);
      // other encodings, which a pipe gives as the file, as libsndfile reads them.
      const sf_count_t whole = mSource->length;
      mSource->length = chunks[1].chunk;
      mFile = mSource->Open(&mInfo);
      firstChunkOnly = mFile && BytesPerSample(mInfo.format) > 0;
      if (mFile && !firstChunkOnly) {
        sf_close(mFile);
        mFile = nullptr;
      }
      if (!firstChunkOnly && !readFailed()) {
        mSource->length = whole;
        mSource->at = 0;
        mInfo = SF_INFO{};
        mFile = mSource->Open(&mInfo);
      }
    } else {
      mFile = mSource->Open(&mInfo);
    }
  } else {
    mFile = sf_open_fd(fd, SFM_READ, &mInfo, SF_TRUE);
  }
  if (readFailed()) return false;
  if (!mFile) {
    *error = name +
             (chunks.size() > 1 ? " holds more than one audio chunk and cannot be read ("
                                : " is not an audio file that can be read (") +
             sf_strerror(nullptr) + ")";
    return false;
  }
  if (mInfo.channels < 1 || mInfo.samplerate < 1) {
    *error = name + " is damaged: it gives no channels or no sample rate";
    return false;
  }
  const int major = mInfo.format & SF_FORMAT_TYPEMASK;
  if (chunks.size() > 1 && AudioDataRead(chunks, major, mSource->length).Empty() &&
      std::any_of(chunks.begin(), chunks.end(), [](const AudioData& c) { return !c.Empty(); })) {
    // Never none of the file's audio, in silence, where another chunk holds some.
    *error = name + " holds more than one audio chunk, and the one that would be read holds no audio";
    return false;
  }
  mFrames = mInfo.seekable ? static_cast<int64_t>(mInfo.frames) : -1;
  const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
  if (major == SF_FORMAT_FLAC && mInfo.frames == SF_COUNT_MAX) {
    // A FLAC header may leave the length out (0 in its stream info, as a stream or a file of no
    // frames has it): nothing to compare the audio with; a damaged one ends where it cannot be
    // decoded (Read).
    mFrames = -1;
  } else if (major == SF_FORMAT_FLAC && mInfo.seekable && mInfo.frames > 0 &&
             !FlacReachesItsLength(fd, mInfo.frames)) {
    // Its length is not known in advance then: a stream's header says so rather than promise it.
    mFrames = -1;
    mPromised = static_cast<int64_t>(mInfo.frames);
  } else if (mInfo.seekable && mInfo.frames == SF_COUNT_MAX) {
    // libsndfile's word for a length it could not find in a file (an Ogg file cut short, or one
    // whose reads fail).
    mFrames = -1;
    mUnmeasured = true;
  } else if (!mInfo.seekable && mInfo.frames > 0 && HeaderPromisesLength(mFile)) {
    // A stream cannot be measured in advance: whether it holds what its header gives is seen at
    // its end (Read).
    mPromised = static_cast<int64_t>(AtMostTheCommFrames(mFile, mInfo.format, mInfo.frames));
  } else if (const sf_count_t packetFrames = major == SF_FORMAT_SDS ? LoggedField(mFile, "Samples/Block") : 0;
             packetFrames > 0) {
    mPacketFrames = packetFrames;
    const sf_count_t held = mInfo.seekable ? SdsFramesHeld(fd, packetFrames) : -1;
    if (held >= 0 && held < mInfo.frames) {
      // Cut short: read up to its last whole packet.
      mHeld = mFrames = static_cast<int64_t>(held);
      mPromised = static_cast<int64_t>(mInfo.frames);
    }
  } else if (const sf_count_t given =
                 mInfo.seekable && !firstChunkOnly ? FramesTheHeaderGives(fd, major) : -1;
             given > mInfo.frames) {
    // A file that ends before the length its header gives (libsndfile reads what there is), in any
    // format whose header gives one.
    mPromised = static_cast<int64_t>(given);
  } else if (HeaderLengthDisagrees(mFile) &&
             !((wav || major == SF_FORMAT_AIFF) && !HeaderPromisesLength(mFile)) &&
             !HoldsEveryCommFrame(mFile, mInfo.format, mInfo.frames)) {
    // Not where the sizes are those a WAV or AIFF stream writes when it cannot know its length,
    // which give none, as on a pipe; nor where an AIFF holds every frame its COMM chunk gives,
    // whatever its sound chunk says.
    *warning = name +
               ": its header gives a length that is not the file's (written by a stream, or cut off); read "
               "to its end";
  } else if (wav && mInfo.seekable && mInfo.frames == 0) {
    // A stream that could not go back to write the length leaves 0 in the data chunk; the samples
    // that follow it are still the file's.
    const AudioData data =
        mSource ? AudioDataRead(FindAudioData(fd, mSource->offset, major), major, mSource->length)
                : AudioData{};
    const sf_count_t bytes = BytesPerSample(mInfo.format) * mInfo.channels;
    if (bytes > 0 && data.start >= 0 && data.end == data.start && data.start < mSource->length) {
      auto raw = std::make_unique<Source>();
      raw->fd = fd;
      raw->offset = mSource->offset + data.start;
      raw->length = (mSource->length - data.start) / bytes * bytes;
      SF_INFO info{};
      info.samplerate = mInfo.samplerate;
      info.channels = mInfo.channels;
      info.format = SF_FORMAT_RAW | (mInfo.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
      SNDFILE* file = raw->length > 0 ? raw->Open(&info) : nullptr;
      if (file) {
        sf_close(mFile);
        mFile = file;
        mFrames = static_cast<int64_t>(raw->length / bytes);
        mSource = std::move(raw);
        *warning = name + ": its header says it holds no audio (written by a stream); read the " +
                   std::to_string(mFrames) + " frames that follow it";
      }
    }
  }
  mBuffer.resize(kChunkFrames * static_cast<size_t>(mInfo.channels));
  if (mSource && mInfo.frames > 0 && mInfo.frames != SF_COUNT_MAX) FenceTheAudioData(major);
  return !readFailed();
}

void AudioInput::FenceTheAudioData(int major) {
  const AudioData data =
      AudioDataRead(FindAudioData(mSource->fd, mSource->offset, major), major, mSource->length);
  if (data.start < 0 || data.start > mSource->length) return;
  const sf_count_t end = std::min(data.end, mSource->length);
  const bool bits = IsBitStream(mInfo.format);
  // libsndfile measures a W64's samples of a fixed size by the file's length, so that a chunk after
  // the data chunk (markers, a summary list), or one between two data chunks, would be read as
  // audio: they end where the data chunk ends. A data chunk that gives no length (its size holds
  // nothing, as libsndfile writes it until the file is closed, and a recording cut off keeps it) is
  // read to the file's end.
  const sf_count_t frameBytes = static_cast<sf_count_t>(BytesPerSample(mInfo.format)) * mInfo.channels;
  const bool w64Samples = major == SF_FORMAT_W64 && frameBytes > 0;
  if (w64Samples && data.Empty()) return;
  sf_count_t held = bits         ? -1
                    : w64Samples ? (end - data.start) / frameBytes
                                 : FramesInWholeCodes(mFile, mInfo.format, mInfo.channels, end - data.start);
  if (!bits && held < 0) return;
  mSource->fence = end;
  if (bits) {
    // No code of a sample is longer than 64 bits.
    mSource->tail = static_cast<sf_count_t>(kChunkFrames) * mInfo.channels * 8;
    // A file cut short is read through once to find how many frames it holds, so that its length
    // is known in advance; a whole one, as it is read.
    if (data.end > mSource->length) held = FramesBeforeTheFence();
  }
  if (held >= 0 && held < mInfo.frames) {
    mHeld = static_cast<int64_t>(held);
    if (mFrames >= 0) mFrames = mHeld;
    // The frames libsndfile counted and the file does not hold are none that it lacks.
    if (mPromised == static_cast<int64_t>(mInfo.frames)) mPromised = -1;
  }
}

sf_count_t AudioInput::FramesBeforeTheFence() {
  Source probe;
  probe.fd = mSource->fd;
  probe.offset = mSource->offset;
  probe.length = mSource->length;
  SF_INFO info{};
  SNDFILE* file = probe.Open(&info);
  if (!file || info.channels != mInfo.channels) {
    if (file) sf_close(file);
    return -1;
  }
  probe.fence = mSource->fence;
  probe.tail = mSource->tail;
  sf_count_t held = 0;
  for (sf_count_t n; (n = probe.ReadFrames(file, mBuffer.data(), static_cast<sf_count_t>(kChunkFrames))) > 0;)
    held += n;
  sf_close(file);
  if (probe.failure != 0 && mSource->failure == 0) mSource->failure = probe.failure;
  return held;
}

void AudioInput::Fill() {
  mBufferAt = mBuffered = 0;
  sf_count_t want = static_cast<sf_count_t>(kChunkFrames);
  if (mHeld >= 0) want = std::min<sf_count_t>(want, mHeld - mRead);
  if (mPacketFrames > 0 && mRead < mInfo.frames) {
    // A read that ends inside the last packet is the last that libsndfile answers: it ends before
    // that packet, and the next takes all of it; a file cut short ends at its last whole packet.
    const sf_count_t lastPacket = (mInfo.frames - 1) / mPacketFrames * mPacketFrames;
    const sf_count_t end = mHeld >= 0 ? std::min<sf_count_t>(mInfo.frames, mHeld) : mInfo.frames;
    want = mRead < lastPacket ? std::min(want, lastPacket - mRead) : end - mRead;
  }
  const sf_count_t n = want <= 0 ? 0
                       : mSource ? mSource->ReadFrames(mFile, mBuffer.data(), want)
                                 : sf_readf_float(mFile, mBuffer.data(), want);
  if (n > 0 && !(mSource && mSource->failure != 0)) {
    mBuffered = static_cast<size_t>(n);
    mRead += n;
    return;
  }
  mEnded = true;
  // The system failing to read is a failure, and all that is said; a file that ends early, or a
  // decoder that cannot go on (a FLAC file damaged further on), ends the audio that can be read,
  // as sox ends it, with a warning: one for a file cut short, read by name or on a pipe.
  const int code = want > 0 ? sf_error(mFile) : SF_ERR_NO_ERROR;
  const std::string name = mWhat + " \"" + mPath + "\"";
  if (mSource && mSource->failure != 0) {
    mEndError = "cannot read " + name + ": " + std::strerror(mSource->failure);
  } else if (code == SF_ERR_SYSTEM) {
    // libsndfile words the system's reason "System error : REASON."
    std::string reason = sf_strerror(mFile);
    const std::string kSystem = "System error : ";
    if (reason.rfind(kSystem, 0) == 0 && reason.size() > kSystem.size() + 1 && reason.back() == '.')
      reason = reason.substr(kSystem.size(), reason.size() - kSystem.size() - 1);
    mEndError = "cannot read " + name + ": " + reason;
  } else if (mUnmeasured) {
    mEndWarning = name + ": its length cannot be found (cut short?); read to where it ends";
  } else if (mRead < mPromised) {
    mEndWarning = name + ": it ends before the " + std::to_string(mPromised) +
                  " frames its header gives (cut short?); read to where it ends";
  } else if (code != SF_ERR_NO_ERROR) {
    mEndWarning = name + ": cannot be decoded beyond frame " + std::to_string(mRead) + " (" +
                  sf_strerror(mFile) + "); read to there";
  }
}

bool AudioInput::Read(float* interleaved, size_t frames, size_t* got, std::string* warning,
                      std::string* error) {
  *got = 0;
  const size_t channels = static_cast<size_t>(mInfo.channels);
  while (*got < frames) {
    if (mBufferAt == mBuffered) {
      if (mEnded) break;
      Fill();
      continue;
    }
    const size_t n = std::min(frames - *got, mBuffered - mBufferAt);
    std::copy_n(mBuffer.data() + mBufferAt * channels, n * channels, interleaved + *got * channels);
    mBufferAt += n;
    *got += n;
  }
  // Why the audio ended is said once, by the read that finds no more of it, as libsndfile says it.
  if (*got > 0 || !mEnded || mEndSaid) return true;
  mEndSaid = true;
  if (!mEndError.empty()) {
    *error = mEndError;
    return false;
  }
  if (!mEndWarning.empty()) *warning = mEndWarning;
  return true;
}
