#include "dsp/io/AudioFileReader.h"

#include <sys/types.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace vorn::dsp {

namespace {

// Rates above this are refused: nothing that reads these files runs that fast, and it keeps every
// rate-derived product (ten minutes of frames, for one) far inside 32 bits.
constexpr double kMaxSampleRate = 1000000.0;
// The sample data are read and decoded in pieces of about this size, so memory peaks at the float
// block plus this buffer rather than at a second copy of the whole file.
constexpr uint64_t kRawPieceBytes = 1u << 20;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
int32_t ToSigned(uint32_t u) {
  int32_t s;
  std::memcpy(&s, &u, sizeof s);
  return s;
}

// Integer samples scale by 2^-(bits - 1) of their container; products in single precision.
constexpr float kScale8 = 1.0f / 128.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;

struct U8 { static float Get(const uint8_t* p) { return static_cast<float>(static_cast<int>(p[0]) - 128) * kScale8; } };
struct S8 { static float Get(const uint8_t* p) { return static_cast<float>(static_cast<int8_t>(p[0])) * kScale8; } };
struct S16Le { static float Get(const uint8_t* p) { return static_cast<float>(static_cast<int16_t>(Le16(p))) * kScale16; } };
struct S16Be { static float Get(const uint8_t* p) { return static_cast<float>(static_cast<int16_t>(Be16(p))) * kScale16; } };
struct S24Le {
  static float Get(const uint8_t* p) {
    int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    if (v & 0x800000) v -= 0x1000000;  // the sign lives in the last byte
    return static_cast<float>(v) * kScale24;
  }
};
struct S24Be {
  static float Get(const uint8_t* p) {
    int32_t v = (p[0] << 16) | (p[1] << 8) | p[2];
    if (v & 0x800000) v -= 0x1000000;  // the sign lives in the first byte
    return static_cast<float>(v) * kScale24;
  }
};
struct S32Le { static float Get(const uint8_t* p) { return static_cast<float>(ToSigned(Le32(p))) * kScale32; } };
struct S32Be { static float Get(const uint8_t* p) { return static_cast<float>(ToSigned(Be32(p))) * kScale32; } };
struct F32Le { static float Get(const uint8_t* p) { return BitsToFloat(Le32(p)); } };
struct F32Be { static float Get(const uint8_t* p) { return BitsToFloat(Be32(p)); } };

enum class Decoding { kNone, kU8, kS8, kS16Le, kS16Be, kS24Le, kS24Be, kS32Le, kS32Be, kF32Le, kF32Be };

// Interleaved frames to planar floats: sample i of channel c comes from raw index i * channels + c.
template <class Format>
void DecodeInto(const uint8_t* raw, uint64_t frames, unsigned channels, unsigned bytesPerSample, float* block,
                uint64_t blockFrames, uint64_t firstFrame) {
  const size_t stride = static_cast<size_t>(channels) * bytesPerSample;
  for (unsigned c = 0; c < channels; ++c) {
    float* dst = block + c * blockFrames + firstFrame;
    const uint8_t* src = raw + static_cast<size_t>(c) * bytesPerSample;
    for (uint64_t i = 0; i < frames; ++i, src += stride) dst[i] = Format::Get(src);
  }
}

void Decode(Decoding d, const uint8_t* raw, uint64_t frames, unsigned channels, unsigned b, float* block,
            uint64_t blockFrames, uint64_t firstFrame) {
  switch (d) {
    case Decoding::kU8: DecodeInto<U8>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS8: DecodeInto<S8>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS16Le: DecodeInto<S16Le>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS16Be: DecodeInto<S16Be>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS24Le: DecodeInto<S24Le>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS24Be: DecodeInto<S24Be>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS32Le: DecodeInto<S32Le>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kS32Be: DecodeInto<S32Be>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kF32Le: DecodeInto<F32Le>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kF32Be: DecodeInto<F32Be>(raw, frames, channels, b, block, blockFrames, firstFrame); break;
    case Decoding::kNone: break;
  }
}

unsigned BytesPerSample(uint16_t bits) { return (bits - 1u) / 8u + 1u; }

// A rate from the file, rounded to whole Hz; zero, negative and absurd rates are refused before any
// conversion to an integer could overflow.
AudioFileError CheckRate(double rate, uint32_t* out) {
  const double rounded = std::trunc(rate + 0.5);
  if (!(rounded >= 1.0)) return kAudioFileMalformed;
  if (rounded > kMaxSampleRate) return kAudioFileUnsupported;
  *out = static_cast<uint32_t>(rounded);
  return kAudioFileOk;
}

}  // namespace

struct AudioFileReader::Header {
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t sampleRate = 0;
  uint32_t channelMask = 0;
  unsigned bytesPerSample = 0;
  uint64_t totalFrames = 0;
  uint64_t dataBytes = 0;  // bytes of sample data the chunk holds from the current position
  Decoding decoding = Decoding::kNone;
};

AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::ReadBytes(void* dst, size_t n) { return std::fread(dst, 1, n, file_) == n; }

uint64_t AudioFileReader::Position() const {
  const off_t pos = ftello(file_);
  return pos < 0 ? fileSize_ : static_cast<uint64_t>(pos);
}

uint64_t AudioFileReader::Remaining() const {
  const uint64_t pos = Position();
  return pos < fileSize_ ? fileSize_ - pos : 0;
}

bool AudioFileReader::Skip(uint64_t n) {
  if (n > Remaining()) return false;
  return fseeko(file_, static_cast<off_t>(n), SEEK_CUR) == 0;
}

bool AudioFileReader::FindChunk(const char id[4], bool bigEndianSizes) {
  uint8_t found[4];
  if (!ReadBytes(found, 4)) return false;
  while (std::memcmp(found, id, 4) != 0) {
    uint8_t sizeBytes[4];
    if (!ReadBytes(sizeBytes, 4)) return false;
    uint64_t size = bigEndianSizes ? Be32(sizeBytes) : Le32(sizeBytes);
    size += size & 1u;  // pad byte after an odd size; 64 bits, so 0xFFFFFFFF cannot wrap to 0
    if (!Skip(size)) return false;
    if (!ReadBytes(found, 4)) return false;
  }
  return true;
}

bool AudioFileReader::ReadExtended80(double* value) {
  uint8_t x[10];
  if (!ReadBytes(x, 10)) return false;
  const int exponent = ((x[0] & 0x7F) << 8) | x[1];
  double v;
  if (exponent == 0x7FFF) {
    v = DBL_MAX;
  } else {
    v = std::ldexp(static_cast<double>(Be32(x + 2)), exponent - 16414) +
        std::ldexp(static_cast<double>(Be32(x + 6)), exponent - 16446);
  }
  *value = (x[0] & 0x80) ? -v : v;
  return true;
}

void AudioFileReader::HandOver(std::unique_ptr<float[]> block) {
  // Withdraw the old block, then wait until no reader holds it. Both flags are sequentially
  // consistent: "ready := false" cannot pass the read of "in use", so either the reader sees
  // ready false and lets go, or this loop sees it holding and waits.
  ready_.store(false);
  while (inUse_.load()) std::this_thread::yield();
  samples_.store(block.get());
  block_ = std::move(block);
}

AudioFileError AudioFileReader::Load(const char* path, uint32_t startFrame, uint32_t maxFrames, bool probeOnly) {
  if (path == nullptr || path[0] == '\0') return kAudioFileCannotOpen;
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) return kAudioFileCannotOpen;
  AudioFileError result = kAudioFileNotAudio;
  off_t size = -1;
  if (fseeko(file_, 0, SEEK_END) == 0) size = ftello(file_);
  if (size < 0 || fseeko(file_, 0, SEEK_SET) != 0) {
    result = kAudioFileCannotOpen;  // not a seekable file
  } else {
    fileSize_ = static_cast<uint64_t>(size);
    char magic[4];
    if (ReadBytes(magic, 4)) {
      if (std::memcmp(magic, "FORM", 4) == 0) {
        result = LoadAiff(startFrame, maxFrames, probeOnly);
      } else if (std::memcmp(magic, "RIFF", 4) == 0) {
        result = LoadWav(startFrame, maxFrames, probeOnly);
      }
    }
  }
  std::fclose(file_);
  file_ = nullptr;
  return result;
}

AudioFileError AudioFileReader::LoadWav(uint32_t startFrame, uint32_t maxFrames, bool probeOnly) {
  uint8_t id[4];
  if (!Skip(4) || !ReadBytes(id, 4) || std::memcmp(id, "WAVE", 4) != 0) return kAudioFileNotAudio;
  if (!FindChunk("fmt ", false)) return kAudioFileMalformed;

  uint8_t f[20];  // chunk size, tag, channels, rate, byte rate, block align, bits
  if (!ReadBytes(f, sizeof f)) return kAudioFileMalformed;
  uint16_t tag = Le16(f + 4);
  Header h;
  h.channels = Le16(f + 6);
  const uint32_t rate = Le32(f + 8);
  const uint16_t blockAlign = Le16(f + 16);
  h.bits = Le16(f + 18);
  if (tag == 0xFFFE) {
    uint8_t ext[10];  // cbSize and valid bits (skipped), channel mask, start of the sub-format
    if (!ReadBytes(ext, sizeof ext)) return kAudioFileMalformed;
    h.channelMask = Le32(ext + 4);
    tag = Le16(ext + 8);
  }
  if (tag != 1 && tag != 3) return kAudioFileUnsupported;
  if (h.bits == 0 || h.channels == 0) return kAudioFileMalformed;
  h.bytesPerSample = BytesPerSample(h.bits);
  if (h.bytesPerSample * h.channels != blockAlign) return kAudioFileUnsupported;
  if (const AudioFileError e = CheckRate(rate, &h.sampleRate); e != kAudioFileOk) return e;

  if (fseeko(file_, 12, SEEK_SET) != 0 || !FindChunk("data", false)) return kAudioFileMalformed;
  uint8_t s[4];
  if (!ReadBytes(s, 4)) return kAudioFileMalformed;
  h.dataBytes = Le32(s);
  h.totalFrames = h.dataBytes / h.bytesPerSample / h.channels;

  const unsigned b = h.bytesPerSample;
  if (tag == 3 && b == 4) h.decoding = Decoding::kF32Le;
  else if (h.bits <= 8) h.decoding = Decoding::kU8;
  else if (b == 2) h.decoding = Decoding::kS16Le;
  else if (b == 3) h.decoding = Decoding::kS24Le;
  else if (b == 4) h.decoding = Decoding::kS32Le;
  return ReadSamples(h, startFrame, maxFrames, probeOnly);
}

AudioFileError AudioFileReader::LoadAiff(uint32_t startFrame, uint32_t maxFrames, bool probeOnly) {
  uint8_t id[4];
  if (!Skip(4) || !ReadBytes(id, 4)) return kAudioFileNotAudio;
  const bool aifc = std::memcmp(id, "AIFC", 4) == 0;
  if (!aifc && std::memcmp(id, "AIFF", 4) != 0) return kAudioFileNotAudio;
  if (!FindChunk("COMM", true)) return kAudioFileMalformed;

  uint8_t c[12];  // chunk size, channels, frames, bits
  if (!ReadBytes(c, sizeof c)) return kAudioFileMalformed;
  Header h;
  h.channels = Be16(c + 4);
  const uint32_t frames = Be32(c + 6);
  h.bits = Be16(c + 10);
  double rate = 0.0;
  if (!ReadExtended80(&rate)) return kAudioFileMalformed;

  bool isFloat = false;
  if (aifc) {
    uint8_t compression[4];
    if (!ReadBytes(compression, 4)) return kAudioFileMalformed;
    if (std::memcmp(compression, "fl32", 4) == 0 || std::memcmp(compression, "FL32", 4) == 0) {
      isFloat = true;
    } else if (std::memcmp(compression, "NONE", 4) != 0) {
      return kAudioFileUnsupported;
    }
  }
  if (h.bits == 0 || h.channels == 0) return kAudioFileMalformed;
  if (const AudioFileError e = CheckRate(rate, &h.sampleRate); e != kAudioFileOk) return e;

  if (frames != 0) {
    uint8_t s[8];  // chunk size, offset
    if (fseeko(file_, 12, SEEK_SET) != 0 || !FindChunk("SSND", true) || !ReadBytes(s, sizeof s)) {
      return kAudioFileMalformed;
    }
    const uint64_t chunkSize = Be32(s), offset = Be32(s + 4);
    // The frame count comes from "COMM"; the bytes behind it must really be inside "SSND".
    h.dataBytes = chunkSize >= offset + 8 ? chunkSize - offset - 8 : 0;
    if (!Skip(offset + 4)) h.dataBytes = 0;
  }
  h.totalFrames = frames;
  // Float samples are four bytes whatever the declared depth says; taking the size from the bits
  // would read four bytes per sample from a smaller buffer.
  h.bytesPerSample = isFloat ? 4 : BytesPerSample(h.bits);

  const unsigned b = h.bytesPerSample;
  if (isFloat) h.decoding = Decoding::kF32Be;
  else if (h.bits <= 8) h.decoding = Decoding::kS8;
  else if (b == 4) h.decoding = Decoding::kS32Be;
  else if (b == 2) h.decoding = Decoding::kS16Be;
  else if (b == 3) h.decoding = Decoding::kS24Be;
  return ReadSamples(h, startFrame, maxFrames, probeOnly);
}

AudioFileError AudioFileReader::ReadSamples(const Header& h, uint32_t startFrame, uint32_t maxFrames,
                                            bool probeOnly) {
  const uint64_t frameBytes = static_cast<uint64_t>(h.bytesPerSample) * h.channels;
  uint64_t n = 0, skip = 0;
  if (startFrame < h.totalFrames) {
    skip = startFrame * frameBytes;
    n = h.totalFrames - startFrame;
  }
  if (maxFrames > 0 && maxFrames < n) n = maxFrames;

  if (n > 0) {
    // Everything in 64 bits: the window must lie inside the data chunk and inside the file.
    const uint64_t need = n * frameBytes;
    const uint64_t inChunk = h.dataBytes > skip ? h.dataBytes - skip : 0;
    const uint64_t remaining = Remaining();
    const uint64_t inFile = remaining > skip ? remaining - skip : 0;
    if (need > inChunk || need > inFile) return kAudioFileMalformed;
  }

  auto commit = [&](uint64_t frames) {
    frames_.store(static_cast<uint32_t>(frames));
    bitsPerSample_.store(h.bits);
    channels_.store(h.channels);
    sampleRate_.store(h.sampleRate);
    channelMask_.store(h.channelMask);
  };
  if (n == 0 || probeOnly) {
    HandOver(nullptr);
    commit(n);
    return kAudioFileOk;
  }
  if (h.decoding == Decoding::kNone) return kAudioFileUnsupported;
  if (!Skip(skip)) return kAudioFileMalformed;

  const uint64_t pieceFrames = std::min<uint64_t>(n, std::max<uint64_t>(1, kRawPieceBytes / frameBytes));
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[pieceFrames * frameBytes]);
  if (!raw) return kAudioFileRawAllocFailed;
  std::unique_ptr<float[]> block(new (std::nothrow) float[n * h.channels]);
  if (!block) {
    HandOver(nullptr);
    frames_.store(0);
    return kAudioFileSampleAllocFailed;
  }
  // The new block is filled before it replaces the old one: a short read leaves the old samples.
  for (uint64_t done = 0; done < n;) {
    const uint64_t piece = std::min(pieceFrames, n - done);
    if (!ReadBytes(raw.get(), piece * frameBytes)) return kAudioFileMalformed;
    Decode(h.decoding, raw.get(), piece, h.channels, h.bytesPerSample, block.get(), n, done);
    done += piece;
  }
  HandOver(std::move(block));
  commit(n);
  ready_.store(true);
  return kAudioFileOk;
}

float* AudioFileReader::GetChannel(uint32_t channel, bool take) {
  if (channel >= channels_.load()) {
    inUse_.store(false);
    return nullptr;
  }
  float* base = samples_.load();
  if (take && inUse_.load()) return base ? base + static_cast<size_t>(channel) * frames_.load() : nullptr;
  inUse_.store(take);
  if (ready_.load()) {
    base = samples_.load();
    if (base) return base + static_cast<size_t>(channel) * frames_.load();
  }
  inUse_.store(false);
  return nullptr;
}

}  // namespace vorn::dsp
