/*
 * Tests AudioFileReader's WAV and AIFF decoding. It first compares header fields and planar float
 * channels with libsndfile, using fixture files and files libsndfile writes. It then feeds
 * hand-built byte images, assembled by Container and the chunk helpers, to check each result code.
 * Later tests cover windowed loads through the start and max frame arguments, probe loads that
 * report the header without samples, failed loads that keep the previous samples, and a hold taken
 * by GetChannel(c, true) that makes Load wait until a later GetChannel call lets go. Every
 * temporary file lives in one folder created on first use.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dsp/io/AudioFileReader.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using vorn::dsp::AudioFileError;
using vorn::dsp::AudioFileReader;

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ helpers

// One folder for the whole run, removed at exit.
std::string TempDir() {
  // Because it is static, the folder is made on the first call and destroyed at program exit. If
  // it reports an empty path, the shared temp root is used instead.
  static const vorn::test::TempDir dir("vorn_reader");
  // Drops Path()'s final character, since every caller appends its own "/".
  return dir.Path().empty() ? vorn::test::TempRoot() : dir.Path().substr(0, dir.Path().size() - 1);
}

// Writes the bytes exactly as given, so an empty Bytes makes an empty file. A failed fopen is
// ignored and the path is still returned, leaving Load to report the problem.
std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  const std::string path = TempDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

struct Planar {
  int channels = 0, rate = 0, format = 0;
  long frames = 0;
  std::vector<std::vector<float>> data;
};

// The outside reference: libsndfile's float reading, split into channels.
bool ReadWithSndfile(const std::string& path, Planar* out) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (!sf) return false;
  // libsndfile returns frames * channels floats interleaved, one frame after another.
  std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(sf, interleaved.data(), info.frames);
  sf_close(sf);
  // A short read counts as failure, so a partial reference is never compared.
  if (got != info.frames) return false;
  out->channels = info.channels;
  out->rate = info.samplerate;
  out->frames = static_cast<long>(info.frames);
  out->format = info.format;
  out->data.assign(info.channels, std::vector<float>(info.frames));
  // Sample c of frame i sits at i * channels + c in the interleaved buffer.
  for (long i = 0; i < info.frames; ++i)
    for (int c = 0; c < info.channels; ++c) out->data[c][i] = interleaved[i * info.channels + c];
  return true;
}

// Our reader against libsndfile: the same header facts and the same floats (exact, except one ulp
// for 32-bit integers, where the two may round the int-to-float step apart).
void ExpectSameAsSndfile(const std::string& path, uint16_t expectedBits) {
  SCOPED_TRACE(path);
  Planar ref;
  ASSERT_TRUE(ReadWithSndfile(path, &ref));
  AudioFileReader r;
  // Start 0, max 0 and no probe load every frame, as the window test's {0, 0, false, 10} case
  // confirms.
  ASSERT_EQ(r.Load(path.c_str(), 0, 0, false), vorn::dsp::kAudioFileOk);
  ASSERT_EQ(r.GetChannels(), ref.channels);
  ASSERT_EQ(r.GetFrames(), static_cast<uint32_t>(ref.frames));
  EXPECT_EQ(r.GetSampleRate(), static_cast<uint32_t>(ref.rate));
  EXPECT_EQ(r.GetBitsPerSample(), expectedBits);
  const int subtype = ref.format & SF_FORMAT_SUBMASK;
  // Only PCM_32 gets a relative tolerance. Float and narrower integer subtypes must match bit for
  // bit.
  const bool int32 = subtype == SF_FORMAT_PCM_32;
  int nonzero = 0;
  for (int c = 0; c < ref.channels; ++c) {
    const float* ours = r.GetChannel(c, false);
    ASSERT_NE(ours, nullptr);
    for (long i = 0; i < ref.frames; ++i) {
      const float want = ref.data[c][i];
      if (want != 0.0f) ++nonzero;
      if (int32) {
        ASSERT_NEAR(ours[i], want, std::fabs(want) * 1.2e-7f) << "channel " << c << " frame " << i;
      } else {
        ASSERT_EQ(ours[i], want) << "channel " << c << " frame " << i;
      }
    }
  }
  EXPECT_GT(nonzero, ref.frames * ref.channels / 2);  // the fixture really carries a signal
}

// ------------------------------------------------------------------ files written by sox and libsndfile

TEST(AudioFileReaderDecoding, SoxFilesMatchLibsndfile) {
  const struct {
    const char* name;
    uint16_t bits;
  } files[] = {
      {"wav_u8_mono.wav", 8},        {"wav_s16_stereo.wav", 16},     {"wav_s24_stereo.wav", 24},
      {"wav_s32_mono.wav", 32},      {"wav_f32_stereo.wav", 32},     {"wav_s16_3ch.wav", 16},
      {"wav_s24_6ch.wav", 24},       {"aiff_s8_mono.aiff", 8},       {"aiff_s16_stereo.aiff", 16},
      {"aiff_s24_3ch.aiff", 24},     {"aiff_s32_stereo.aiff", 32},   {"aifc_none_stereo.aifc", 16},
      {"aifc_fl32_stereo.aifc", 32},
  };
  // The bits column is what GetBitsPerSample must report, for example 32 for both s32 and f32
  // files, and 16 for AIFC "none".
  for (const auto& f : files) ExpectSameAsSndfile(vorn::test::SourcePath(std::string("tests/dsp/data/audio/") + f.name), f.bits);
}

TEST(AudioFileReaderDecoding, SoxUnsupportedFormatsAreRefused) {
  // 64-bit float and u-law fixtures must be refused, and a refused first load leaves no channel to
  // fetch.
  for (const char* name : {"unsupported_wav_f64.wav", "unsupported_wav_ulaw.wav"}) {
    AudioFileReader r;
    EXPECT_EQ(r.Load(vorn::test::SourcePath(std::string("tests/dsp/data/audio/") + name).c_str(), 0, 0, false),
              vorn::dsp::kAudioFileUnsupported)
        << name;
    EXPECT_EQ(r.GetChannel(0, false), nullptr);
  }
}

// libsndfile converts uniform random floats into the requested format at 44100 Hz. An empty string
// means sf_open refused the format.
std::string WriteWithSndfile(const std::string& name, int format, int channels, int frames, unsigned seed) {
  const std::string path = TempDir() + "/" + name;
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) return "";
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> data(static_cast<size_t>(frames * channels));
  for (float& x : data) x = u(rng);
  data[0] = -1.0f;  // the extremes of every integer width
  // 1 % data.size() keeps the index in range should the buffer hold a single sample.
  data[1 % data.size()] = 0.99f;
  sf_writef_float(sf, data.data(), frames);
  sf_close(sf);
  return path;
}

TEST(AudioFileReaderDecoding, LibsndfileFilesMatchLibsndfile) {
  const struct {
    const char* name;
    int format;
    uint16_t bits;
  } formats[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8},       {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24},     {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32},
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32},      {"x16.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 16},
      {"x24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24},   {"xf32.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 32},
      {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8},     {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16},
      {"s24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24},   {"s32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 32},
      {"f32.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 32},
  };
  // Each format is written at 1, 2 and 3 channels, 300 frames, with seed 11 + channels, giving 39
  // files in all.
  for (int channels : {1, 2, 3}) {
    for (const auto& f : formats) {
      const std::string path =
          WriteWithSndfile(std::to_string(channels) + "_" + f.name, f.format, channels, 300, 11 + channels);
      ASSERT_FALSE(path.empty()) << f.name;
      ExpectSameAsSndfile(path, f.bits);
    }
  }
}

TEST(AudioFileReaderDecoding, LibsndfileUnsupportedFormatsAreRefused) {
  const struct {
    const char* name;
    int format;
  } formats[] = {
      {"f64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},
      {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
      {"sowt.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},  // AIFC "sowt"
      {"f64.aiff", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE},                      // AIFC "fl64"
  };
  for (const auto& f : formats) {
    // libsndfile writes every one of these, but the reader must refuse each with Unsupported
    // rather than Malformed.
    const std::string path = WriteWithSndfile(f.name, f.format, 2, 256, 3);
    ASSERT_FALSE(path.empty()) << f.name;
    AudioFileReader r;
    EXPECT_EQ(r.Load(path.c_str(), 0, 0, false), vorn::dsp::kAudioFileUnsupported) << f.name;
  }
}

// ------------------------------------------------------------------ hand-written files

void PutLe16(Bytes& b, uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void PutLe32(Bytes& b, uint32_t v) { PutLe16(b, v & 0xFFFF); PutLe16(b, v >> 16); }
void PutBe16(Bytes& b, uint32_t v) { b.push_back((v >> 8) & 0xFF); b.push_back(v & 0xFF); }
void PutBe32(Bytes& b, uint32_t v) { PutBe16(b, v >> 16); PutBe16(b, v & 0xFFFF); }
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A sentinel for Chunk::size: Container writes the body's real length in its place. Any other
// value is written verbatim, which lets a case declare a size that does not match its body.
constexpr uint32_t kAutoSize = 0xDEADBEEF;

struct Chunk {
  const char* id;
  Bytes body;
  uint32_t size = kAutoSize;  // what the header says; kAutoSize: the body's true size
};

// Lays out the outer id, a four-byte total size, the form kind, then each chunk as id, size, body
// and, for an odd body, a zero pad byte. The bigEndian flag picks the byte order of every size
// field.
Bytes Container(const char* outer, const char* kind, const std::vector<Chunk>& chunks, bool bigEndian) {
  Bytes b;
  PutId(b, outer);
  const size_t sizeAt = b.size();
  // This is a placeholder. The real total is patched over it at sizeAt once all chunks are in, in
  // the chosen byte order.
  PutLe32(b, 0);
  PutId(b, kind);
  for (const Chunk& c : chunks) {
    PutId(b, c.id);
    const uint32_t size = c.size == kAutoSize ? static_cast<uint32_t>(c.body.size()) : c.size;
    if (bigEndian) PutBe32(b, size); else PutLe32(b, size);
    b.insert(b.end(), c.body.begin(), c.body.end());
    // The pad byte is left out of the chunk's declared size but counted in the outer total.
    if (c.body.size() % 2) b.push_back(0);  // pad byte
  }
  // The outer size excludes its own 8 bytes, the outer id and the size field, but includes the
  // kind id.
  const uint32_t total = static_cast<uint32_t>(b.size() - 8);
  Bytes size;
  if (bigEndian) PutBe32(size, total); else PutLe32(size, total);
  std::copy(size.begin(), size.end(), b.begin() + sizeAt);
  return b;
}

Bytes Wav(const std::vector<Chunk>& chunks) { return Container("RIFF", "WAVE", chunks, false); }
Bytes Aiff(const std::vector<Chunk>& chunks, bool aifc = false) {
  return Container("FORM", aifc ? "AIFC" : "AIFF", chunks, true);
}

// This is the basic 16-byte fmt body. The byte-rate field is rate * blockAlign, for example 8000 *
// 2 = 16000 for 16-bit mono.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
  Bytes b;
  PutLe16(b, tag);
  PutLe16(b, channels);
  PutLe32(b, rate);
  PutLe32(b, rate * blockAlign);
  PutLe16(b, blockAlign);
  PutLe16(b, bits);
  return b;
}

// Extends the basic fmt body with tag 0xFFFE, an extension size of 22, the valid-bits field, the
// channel mask and the 16-byte sub-format GUID. subTag forms its first two bytes and the fixed
// tail follows.
Bytes FmtExtensible(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t mask) {
  // Block align is channels times whole bytes per sample, for example 2 * ((16 + 7) / 8) = 4.
  const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  Bytes b = Fmt(0xFFFE, channels, rate, align, bits);
  PutLe16(b, 22);
  PutLe16(b, bits);
  PutLe32(b, mask);
  PutLe16(b, subTag);
  const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  b.insert(b.end(), guidTail, guidTail + 14);
  return b;
}

// An 80-bit extended number: sign/exponent word, then the 64-bit mantissa with its explicit top bit.
Bytes Extended80(double value, int exponentOverride = -1) {
  Bytes b;
  int e = 0;
  uint64_t mantissa = 0;
  bool negative = value < 0;
  if (value != 0.0) {
    const double m = std::frexp(std::fabs(value), &e);  // value = m * 2^e, m in [0.5, 1)
    // m lies in [0.5, 1), so m * 2^64 sets the top bit of the mantissa and still fits in uint64.
    // For 44100, frexp gives e = 16, so the stored exponent is 16 - 1 + 16383 = 16398.
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    e = e - 1 + 16383;
  }
  // An override keeps the mantissa but stores a chosen exponent, such as 0x7FFF. A zero value
  // leaves both the exponent and the mantissa at 0.
  if (exponentOverride >= 0) e = exponentOverride;
  PutBe16(b, static_cast<uint32_t>(e) | (negative ? 0x8000u : 0u));
  PutBe32(b, static_cast<uint32_t>(mantissa >> 32));
  PutBe32(b, static_cast<uint32_t>(mantissa));
  return b;
}

// Builds the COMM body: channels, frame count, bits, then the 80-bit rate. A compression id
// appends the AIFC fields, a four-byte type and a name of zero length padded to even.
Bytes Comm(uint16_t channels, uint32_t frames, uint16_t bits, const Bytes& rate80, const char* compression = nullptr) {
  Bytes b;
  PutBe16(b, channels);
  PutBe32(b, frames);
  PutBe16(b, bits);
  b.insert(b.end(), rate80.begin(), rate80.end());
  if (compression) {
    PutId(b, compression);
    b.push_back(0);  // empty name
    b.push_back(0);
  }
  return b;
}

// Builds the SSND body: the offset and block-size fields, then offset filler bytes of 0xEE that
// the reader must skip before the samples.
Bytes Ssnd(const Bytes& samples, uint32_t offset = 0) {
  Bytes b;
  PutBe32(b, offset);
  PutBe32(b, 0);
  b.insert(b.end(), offset, 0xEE);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

// Samples and frames matter only when result is kAudioFileOk. Every other case checks the result
// code alone.
struct Expect {
  Expect(AudioFileError r, std::vector<float> first = {}, uint32_t n = 0)
      : result(r), channel0(std::move(first)), frames(n) {}
  AudioFileError result;
  std::vector<float> channel0;  // expected samples of the first channel (when result is Ok)
  uint32_t frames;
};

struct FileCase {
  const char* name;
  Bytes bytes;
  Expect expect;
};

// Sixteen-bit values divide by 32768, so 0x8000 gives -1.0. Unsigned 8-bit WAV subtracts 128 and
// divides by 128, so 255 gives 0.9921875, the same value signed AIFF 0x7F gives.
TEST(AudioFileReaderFiles, HandWrittenCasesGiveTheirResults) {
  using namespace vorn::dsp;
  const Bytes s16 = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00};  // -1, 32767/32768, 1/32768
  const Bytes rate44k = Extended80(44100.0);
  Bytes floatsBe;
  for (float f : {0.25f, -0.5f}) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutBe32(floatsBe, u);
  }
  // In several cases the header contradicts the data. A declared data size of 0x7FFFFFF0, an SSND
  // offset of 5 inside a declared size of 6, or COMM frames of 0xFFFFFFFF are Malformed. fl32
  // always reads four bytes a sample, so two floats against three declared frames are Malformed
  // too. A zero rate, channel count or bit depth is Malformed, while an unknown codec, 40-bit
  // samples or an oversized rate is Unsupported.
  const std::vector<FileCase> cases = {
      {"odd chunks before and between fmt and data",
       Wav({{"junk", Bytes{1, 2, 3}}, {"fmt ", Fmt(1, 1, 8000, 2, 16)}, {"LIST", Bytes{9}}, {"data", s16}}),
       {kAudioFileOk, {-1.0f, 32767.0f / 32768, 1.0f / 32768}, 3}},
      {"8-bit WAV is unsigned", Wav({{"fmt ", Fmt(1, 1, 8000, 1, 8)}, {"data", Bytes{0, 128, 255}}}),
       {kAudioFileOk, {-1.0f, 0.0f, 0.9921875f}, 3}},
      {"8-bit AIFF is signed", Aiff({{"COMM", Comm(1, 3, 8, rate44k)}, {"SSND", Ssnd(Bytes{0x80, 0, 0x7F})}}),
       {kAudioFileOk, {-1.0f, 0.0f, 0.9921875f}, 3}},
      {"24-bit WAV takes the sign from the last byte",
       Wav({{"fmt ", Fmt(1, 1, 8000, 3, 24)}, {"data", Bytes{0, 0, 0x80, 0xFF, 0xFF, 0x7F}}}),
       {kAudioFileOk, {-1.0f, 8388607.0f / 8388608}, 2}},
      {"24-bit AIFF takes the sign from the first byte",
       Aiff({{"COMM", Comm(1, 2, 24, rate44k)}, {"SSND", Ssnd(Bytes{0x80, 0, 0, 0x7F, 0xFF, 0xFF})}}),
       {kAudioFileOk, {-1.0f, 8388607.0f / 8388608}, 2}},
      {"SSND offset bytes are skipped",
       Aiff({{"COMM", Comm(1, 1, 16, rate44k)}, {"SSND", Ssnd(Bytes{0x40, 0x00}, 5)}}), {kAudioFileOk, {0.5f}, 1}},
      {"float WAV tag with 16 bits decodes as integers",
       Wav({{"fmt ", Fmt(3, 1, 8000, 2, 16)}, {"data", Bytes{0x00, 0xC0}}}), {kAudioFileOk, {-0.5f}, 1}},
      {"extensible float", Wav({{"fmt ", FmtExtensible(3, 1, 8000, 32, 4)}, {"data", Bytes{0, 0, 0x80, 0x3E}}}),
       {kAudioFileOk, {0.25f}, 1}},
      {"fl32 declaring 16 bits still reads four bytes a sample",
       Aiff({{"COMM", Comm(1, 2, 16, rate44k, "fl32")}, {"SSND", Ssnd(floatsBe)}}, true),
       {kAudioFileOk, {0.25f, -0.5f}, 2}},
      {"fl32 with one sample fewer than COMM says",
       Aiff({{"COMM", Comm(1, 3, 16, rate44k, "FL32")}, {"SSND", Ssnd(floatsBe)}}, true), {kAudioFileMalformed}},
      {"no data chunk", Wav({{"fmt ", Fmt(1, 1, 8000, 2, 16)}, {"LIST", Bytes{1, 2}}}), {kAudioFileMalformed}},
      {"no fmt chunk", Wav({{"data", s16}}), {kAudioFileMalformed}},
      {"no SSND chunk", Aiff({{"COMM", Comm(1, 3, 16, rate44k)}}), {kAudioFileMalformed}},
      {"no COMM chunk", Aiff({{"SSND", Ssnd(s16)}}), {kAudioFileMalformed}},
      {"block align 3 for 16-bit mono", Wav({{"fmt ", Fmt(1, 1, 8000, 3, 16)}, {"data", s16}}),
       {kAudioFileUnsupported}},
      {"format tag 2", Wav({{"fmt ", Fmt(2, 1, 8000, 2, 16)}, {"data", s16}}), {kAudioFileUnsupported}},
      {"extensible with an ADPCM sub-format", Wav({{"fmt ", FmtExtensible(2, 1, 8000, 16, 4)}, {"data", s16}}),
       {kAudioFileUnsupported}},
      {"WAV of 40-bit samples", Wav({{"fmt ", Fmt(1, 1, 8000, 5, 40)}, {"data", Repeat(0, 10)}}),
       {kAudioFileUnsupported}},
      {"AIFF of 40-bit samples", Aiff({{"COMM", Comm(1, 2, 40, rate44k)}, {"SSND", Ssnd(Repeat(0, 10))}}),
       {kAudioFileUnsupported}},
      {"AIFC ima4", Aiff({{"COMM", Comm(1, 3, 16, rate44k, "ima4")}, {"SSND", Ssnd(s16)}}, true),
       {kAudioFileUnsupported}},
      {"AIFC sowt", Aiff({{"COMM", Comm(1, 3, 16, rate44k, "sowt")}, {"SSND", Ssnd(s16)}}, true),
       {kAudioFileUnsupported}},
      {"zero channels", Wav({{"fmt ", Fmt(1, 0, 8000, 0, 16)}, {"data", s16}}), {kAudioFileMalformed}},
      {"zero bits", Wav({{"fmt ", Fmt(1, 1, 8000, 1, 0)}, {"data", s16}}), {kAudioFileMalformed}},
      {"zero AIFF channels", Aiff({{"COMM", Comm(0, 3, 16, rate44k)}, {"SSND", Ssnd(s16)}}), {kAudioFileMalformed}},
      {"zero rate", Wav({{"fmt ", Fmt(1, 1, 0, 2, 16)}, {"data", s16}}), {kAudioFileMalformed}},
      {"rate above a megahertz", Wav({{"fmt ", Fmt(1, 1, 2000000, 2, 16)}, {"data", s16}}),
       {kAudioFileUnsupported}},
      {"AIFF rate with the infinite exponent",
       Aiff({{"COMM", Comm(1, 3, 16, Extended80(1.0, 0x7FFF))}, {"SSND", Ssnd(s16)}}), {kAudioFileUnsupported}},
      {"negative AIFF rate", Aiff({{"COMM", Comm(1, 3, 16, Extended80(-44100.0))}, {"SSND", Ssnd(s16)}}),
       {kAudioFileMalformed}},
      {"zero AIFF rate", Aiff({{"COMM", Comm(1, 3, 16, Extended80(0.0))}, {"SSND", Ssnd(s16)}}),
       {kAudioFileMalformed}},
      {"data size larger than the file", Wav({{"fmt ", Fmt(1, 1, 8000, 2, 16)}, {"data", s16, 0x7FFFFFF0}}),
       {kAudioFileMalformed}},
      {"chunk size 0xFFFFFFFF before fmt", Wav({{"junk", Bytes{1, 2}, 0xFFFFFFFF}, {"fmt ", Fmt(1, 1, 8000, 2, 16)}}),
       {kAudioFileMalformed}},
      {"COMM frames 0xFFFFFFFF", Aiff({{"COMM", Comm(2, 0xFFFFFFFF, 16, rate44k)}, {"SSND", Ssnd(s16)}}),
       {kAudioFileMalformed}},
      {"65535 channels", Aiff({{"COMM", Comm(65535, 3, 32, rate44k)}, {"SSND", Ssnd(Repeat(1, 64))}}),
       {kAudioFileMalformed}},
      {"SSND offset beyond its chunk",
       Aiff({{"COMM", Comm(1, 1, 16, rate44k)}, {"SSND", Ssnd(Bytes{0x40, 0x00}), 6}}), {kAudioFileMalformed}},
      {"truncated inside fmt", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0},
       {kAudioFileMalformed}},
      {"truncated inside COMM", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 1},
       {kAudioFileMalformed}},
      {"RIFF but not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, {kAudioFileNotAudio}},
      {"FORM but not AIFF", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, '8', 'S', 'V', 'X'}, {kAudioFileNotAudio}},
      {"neither", Bytes{'O', 'g', 'g', 'S', 0, 2}, {kAudioFileNotAudio}},
      {"empty file", Bytes{}, {kAudioFileNotAudio}},
  };
  int index = 0;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file name, case0, case1 and so on, so no case reads a file another
    // case wrote.
    const std::string path = WriteTemp("case" + std::to_string(index++), c.bytes);
    AudioFileReader r;
    ASSERT_EQ(r.Load(path.c_str(), 0, 0, false), c.expect.result);
    if (c.expect.result != vorn::dsp::kAudioFileOk) continue;
    ASSERT_EQ(r.GetFrames(), c.expect.frames);
    const float* ch0 = r.GetChannel(0, false);
    ASSERT_NE(ch0, nullptr);
    // Only the listed leading samples are compared, and they must match exactly.
    for (size_t i = 0; i < c.expect.channel0.size(); ++i) EXPECT_EQ(ch0[i], c.expect.channel0[i]) << i;
  }
}

TEST(AudioFileReaderFiles, PathsThatCannotBeOpened) {
  AudioFileReader r;
  // An empty path, a null path and a missing file all give CannotOpen, not NotAudio.
  EXPECT_EQ(r.Load("", 0, 0, false), vorn::dsp::kAudioFileCannotOpen);
  EXPECT_EQ(r.Load(nullptr, 0, 0, false), vorn::dsp::kAudioFileCannotOpen);
  EXPECT_EQ(r.Load((TempDir() + "/does-not-exist.wav").c_str(), 0, 0, false), vorn::dsp::kAudioFileCannotOpen);
}

TEST(AudioFileReaderFiles, ExtensibleReportsItsChannelMask) {
  Bytes s16;
  // Eight samples of i * 1000 across two channels make 4 frames. Channel 1, frame 3 is sample 7,
  // which is 7000 / 32768.
  for (int i = 0; i < 8; ++i) PutLe16(s16, static_cast<uint32_t>(i * 1000));
  const std::string path =
      WriteTemp("mask.wav", Wav({{"fmt ", FmtExtensible(1, 2, 48000, 16, 0x3)}, {"data", s16}}));
  AudioFileReader r;
  ASSERT_EQ(r.Load(path.c_str(), 0, 0, false), vorn::dsp::kAudioFileOk);
  // The mask written into the extensible fmt body, 0x3, is reported unchanged.
  EXPECT_EQ(r.GetChannelMask(), 0x3u);
  EXPECT_EQ(r.GetFrames(), 4u);
  EXPECT_EQ(r.GetChannel(1, false)[3], 7000.0f / 32768);
}

TEST(AudioFileReaderFiles, AiffRateIsRoundedHalfUp) {
  const struct {
    double stored;
    uint32_t expected;
  } rates[] = {{44100.0, 44100}, {22050.5, 22051}, {22050.49, 22050}, {7999.75, 8000}, {192000.0, 192000}};
  for (const auto& c : rates) {
    // Every rate reuses the name "rate.aiff", so each write overwrites the previous file.
    const std::string path = WriteTemp(
        "rate.aiff", Aiff({{"COMM", Comm(1, 1, 16, Extended80(c.stored))}, {"SSND", Ssnd(Bytes{0, 1})}}));
    AudioFileReader r;
    ASSERT_EQ(r.Load(path.c_str(), 0, 0, false), vorn::dsp::kAudioFileOk) << c.stored;
    EXPECT_EQ(r.GetSampleRate(), c.expected) << c.stored;
  }
}

// ------------------------------------------------------------------ windows, probing, replacing

std::string TenFrameStereoWav() {
  Bytes data;
  for (int i = 0; i < 10; ++i) {
    PutLe16(data, static_cast<uint32_t>(i * 100));
    // The right channel is the negation, masked to 16 bits so negative values become two's
    // complement. For frame 3, -300 is stored as 0xFED4.
    PutLe16(data, static_cast<uint32_t>(-i * 100) & 0xFFFF);
  }
  return WriteTemp("ten.wav", Wav({{"fmt ", Fmt(1, 2, 8000, 4, 16)}, {"data", data}}));
}

TEST(AudioFileReaderWindow, WindowsProbesAndTheEnd) {
  const std::string path = TenFrameStereoWav();
  const struct {
    uint32_t start, max;
    bool probe;
    uint32_t frames;
    bool samples;
  } cases[] = {
      {0, 0, false, 10, true},  {3, 4, false, 4, true},  {7, 0, false, 3, true}, {9, 5, false, 1, true},
      {10, 0, false, 0, false}, {25, 2, false, 0, false}, {2, 3, true, 3, false}, {0, 0, true, 10, false},
  };
  // The window is clipped to the file. Start 3 with max 4 gives frames 3..6, start 7 with max 0
  // gives the 3 left, and start 9 with max 5 gives 1. Starting at or past frame 10 still succeeds,
  // with 0 frames and no samples. A probe reports the clipped frame count, such as 3 for start 2
  // and max 3, but loads no samples.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " max " << c.max << " probe " << c.probe);
    AudioFileReader r;
    ASSERT_EQ(r.Load(path.c_str(), c.start, c.max, c.probe), vorn::dsp::kAudioFileOk);
    EXPECT_EQ(r.GetFrames(), c.frames);
    EXPECT_EQ(r.GetChannels(), 2);
    EXPECT_EQ(r.GetSampleRate(), 8000u);
    EXPECT_EQ(r.GetBitsPerSample(), 16);
    const float* left = r.GetChannel(0, false);
    const float* right = r.GetChannel(1, false);
    ASSERT_EQ(left != nullptr, c.samples);
    ASSERT_EQ(right != nullptr, c.samples);
    if (!c.samples) continue;
    EXPECT_EQ(right - left, static_cast<long>(c.frames));  // planar: channel after channel
    for (uint32_t i = 0; i < c.frames; ++i) {
      // Window sample i is file frame start + i, so the values show where the window began.
      EXPECT_EQ(left[i], (c.start + i) * 100 / 32768.0f);
      EXPECT_EQ(right[i], -static_cast<float>((c.start + i) * 100) / 32768.0f);
    }
  }
}

TEST(AudioFileReaderWindow, FailedLoadKeepsTheSamplesANewLoadReplacesThem) {
  AudioFileReader r;
  ASSERT_EQ(r.Load(TenFrameStereoWav().c_str(), 0, 0, false), vorn::dsp::kAudioFileOk);
  const std::string shortData =
      WriteTemp("short.wav", Wav({{"fmt ", Fmt(1, 1, 8000, 2, 16)}, {"data", Bytes{1, 2, 3, 4}, 4000}}));
  EXPECT_EQ(r.Load(shortData.c_str(), 0, 0, false), vorn::dsp::kAudioFileMalformed);
  // The failed load left the earlier ten-frame stereo load fully in place.
  EXPECT_EQ(r.GetFrames(), 10u);
  ASSERT_NE(r.GetChannel(1, false), nullptr);
  EXPECT_EQ(r.GetChannel(1, false)[9], -900.0f / 32768);

  const std::string mono = WriteTemp("mono.wav", Wav({{"fmt ", Fmt(1, 1, 16000, 2, 16)}, {"data", Bytes{0, 0x40}}}));
  // A successful load replaces everything. The file is now mono at 16000 Hz, so channel 1 no
  // longer exists.
  ASSERT_EQ(r.Load(mono.c_str(), 0, 0, false), vorn::dsp::kAudioFileOk);
  EXPECT_EQ(r.GetFrames(), 1u);
  EXPECT_EQ(r.GetSampleRate(), 16000u);
  EXPECT_EQ(r.GetChannel(1, false), nullptr);
  EXPECT_EQ(r.GetChannel(0, false)[0], 0.5f);
}

// GetChannel(c, true) takes a hold that keeps the pointer valid, and a later GetChannel(c, false)
// releases it. Meanwhile a Load on another thread must block.
TEST(AudioFileReaderHandOver, LoadWaitsWhileAnotherThreadHoldsTheSamples) {
  const std::string path = TenFrameStereoWav();
  AudioFileReader r;
  ASSERT_EQ(r.Load(path.c_str(), 0, 0, false), vorn::dsp::kAudioFileOk);
  std::atomic<bool> taken{false}, release{false}, sawData{false};
  std::thread consumer([&] {
    const float* right = r.GetChannel(1, true);
    taken = true;
    while (!release) std::this_thread::yield();
    sawData = right != nullptr && right[9] == -900.0f / 32768;  // still valid while held
    r.GetChannel(1, false);  // let go
  });
  while (!taken) std::this_thread::yield();
  std::atomic<bool> loaded{false};
  std::thread loader([&] {
    // Starting at frame 5 of the ten-frame file leaves 5 frames, the first left sample being 500 /
    // 32768.
    r.Load(path.c_str(), 5, 0, false);
    loaded = true;
  });
  // This is a timing check: 50 ms gives the loader ample time, so loaded still being false shows
  // Load was waiting on the hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(loaded.load());
  release = true;
  consumer.join();
  loader.join();
  EXPECT_TRUE(sawData.load());
  EXPECT_EQ(r.GetFrames(), 5u);
  // The true flag takes a new hold here. The invalid-channel call below is what releases it.
  EXPECT_EQ(r.GetChannel(0, true)[0], 500.0f / 32768);
  EXPECT_EQ(r.GetChannel(7, false), nullptr);  // an invalid channel also lets go
  EXPECT_EQ(r.Load(path.c_str(), 0, 0, false), vorn::dsp::kAudioFileOk);  // so this does not wait
}

}  // namespace
