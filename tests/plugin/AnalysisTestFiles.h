#pragma once
// Small audio files written by the tests themselves: 8- or 16-bit PCM WAV of any length, so that
// the limits of the audio-file analysis (one block, ten minutes) can be met at a low rate, and
// deliberately broken files.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test {

inline void PutLe(std::vector<uint8_t>* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// sample(frame, channel) in -1 .. 1.
inline std::vector<uint8_t> MakeWav(uint32_t rate, int channels, int bits, uint32_t frames,
                                    const std::function<double(uint32_t, int)>& sample) {
  const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
  const uint32_t dataBytes = frames * channels * bytesPerSample;
  std::vector<uint8_t> w;
  w.reserve(44 + dataBytes);
  for (char c : std::string("RIFF")) w.push_back(static_cast<uint8_t>(c));
  PutLe(&w, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<uint8_t>(c));
  PutLe(&w, 16, 4);
  PutLe(&w, 1, 2);
  PutLe(&w, static_cast<uint32_t>(channels), 2);
  PutLe(&w, rate, 4);
  PutLe(&w, rate * channels * bytesPerSample, 4);
  PutLe(&w, channels * bytesPerSample, 2);
  PutLe(&w, static_cast<uint32_t>(bits), 2);
  for (char c : std::string("data")) w.push_back(static_cast<uint8_t>(c));
  PutLe(&w, dataBytes, 4);
  for (uint32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const double x = std::fmax(-1.0, std::fmin(1.0, sample(f, c)));
      if (bits == 8)
        w.push_back(static_cast<uint8_t>(std::lround(128.0 + 127.0 * x)));
      else
        PutLe(&w, static_cast<uint32_t>(static_cast<int16_t>(std::lround(32767.0 * x))) & 0xFFFF, 2);
    }
  }
  return w;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline double TestTone(uint32_t frame, int channel) {
  return 0.4 * std::sin(0.0713 * frame + channel) + 0.1 * std::sin(0.91 * frame);
}

}  // namespace vorn::test
