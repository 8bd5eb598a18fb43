// Feeds arbitrary bytes to the audio-file reader as a file: a whole load, a window, and a probe.
// The reader takes a path, so the bytes go into an anonymous in-memory file reached through /proc.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dsp/io/AudioFileReader.h"

namespace {
volatile float g_sink;  // keeps the sample reads from being optimised away
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz_audio_file", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  vorn::dsp::AudioFileReader reader;
  if (reader.Load(path.c_str(), 0, 0, false) == vorn::dsp::kAudioFileOk) {
    // Touch every sample the reader claims to hold.
    float sum = 0.0f;
    for (uint32_t c = 0; c < reader.GetChannels(); ++c) {
      const float* ch = reader.GetChannel(c, false);
      if (ch == nullptr) continue;
      for (uint32_t i = 0; i < reader.GetFrames(); ++i) sum += ch[i];
    }
    g_sink = sum;
  }
  reader.Load(path.c_str(), 3, 5, false);
  if (reader.GetFrames() > 0 && reader.GetChannel(0, false) != nullptr) {
    g_sink = reader.GetChannel(reader.GetChannels() - 1u, false)[reader.GetFrames() - 1];
  }
  reader.Load(path.c_str(), 0, 0, true);
  return 0;
}
