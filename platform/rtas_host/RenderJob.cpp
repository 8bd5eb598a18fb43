#include "platform/rtas_host/RenderJob.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/io/AudioFileReader.h"
#include "platform/rtas_host/HostServices.h"

namespace {

using vorn::dsp::AudioFileError;
using vorn::dsp::AudioFileReader;

std::string ReaderMessage(AudioFileError e) {
  switch (e) {
    case vorn::dsp::kAudioFileCannotOpen:
      return "cannot be opened";
    case vorn::dsp::kAudioFileNotAudio:
      return "is not a WAV or AIFF file";
    case vorn::dsp::kAudioFileUnsupported:
      return "has a sample format that is not supported";
    case vorn::dsp::kAudioFileMalformed:
      return "is damaged or empty";
    default:
      return "cannot be read (out of memory)";
  }
}

bool ReadAudio(const std::string& path, const char* what, AudioFileReader* reader, std::string* error) {
  const AudioFileError e = reader->Load(path.c_str(), 0, 0, false);
  if (e != vorn::dsp::kAudioFileOk) {
    *error = std::string(what) + " \"" + path + "\" " + ReaderMessage(e);
    return false;
  }
  if (reader->GetChannels() == 0 || reader->GetSampleRate() == 0) {
    *error = std::string(what) + " \"" + path + "\" is damaged or empty";
    return false;
  }
  return true;
}

double PeakDb(const std::vector<std::vector<float>>& channels) {
  float peak = 0.0f;
  for (const auto& c : channels)
    for (float v : c) peak = std::max(peak, std::fabs(v));
  return peak > 0.0f ? 20.0 * std::log10(peak) : -INFINITY;
}

bool HasExtension(const std::string& path, const char* ext) {
  const size_t n = std::strlen(ext);
  if (path.size() < n) return false;
  std::string tail = path.substr(path.size() - n);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ext;
}

// Writes 32-bit float WAV (or AIFF for .aif/.aiff) through a temporary file renamed into place,
// so that a failure leaves no partial output.
bool WriteAudio(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                std::string* error) {
  const bool aiff = HasExtension(path, ".aif") || HasExtension(path, ".aiff");
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = static_cast<int>(channels.size());
  info.format = (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
  std::string temp = path + ".partXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = "cannot write output \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file) {
    close(fd);
    unlink(temp.c_str());
    *error = "cannot write output \"" + path + "\": " + sf_strerror(nullptr);
    return false;
  }
  const size_t frames = channels.empty() ? 0 : channels[0].size();
  std::vector<float> interleaved(4096 * channels.size());
  bool ok = true;
  for (size_t pos = 0; pos < frames && ok;) {
    const size_t n = std::min<size_t>(4096, frames - pos);
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < channels.size(); ++c)
        interleaved[i * channels.size() + c] = channels[c][pos + i];
    ok = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    pos += n;
  }
  const std::string why = ok ? "" : sf_strerror(file);
  sf_write_sync(file);
  if (sf_close(file) != 0) ok = false;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    *error = "cannot write output \"" + path + "\"" + (why.empty() ? "" : ": " + why);
    return false;
  }
  return true;
}

class ProgressBar {
 public:
  explicit ProgressBar(bool on) : mOn(on) {}
  void Show(double fraction) {
    if (!mOn) return;
    const int percent = static_cast<int>(fraction * 100.0);
    if (percent == mLast) return;
    mLast = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
  }

 private:
  bool mOn;
  int mLast = -1;
};

}  // namespace

int RunRender(PlugInBundle& bundle, const RenderOptions& o, std::FILE* report, std::string* error) {
  CEffectGroup* group = bundle.Group();
  CEffectTypeRTAS* type = group ? group->EffectTypeAt(0) : nullptr;
  if (!type) {
    *error = "the plug-in registers no effect type";
    return 1;
  }
  if (o.blockSize < 1 || o.blockSize > 65536) {
    *error = "--block must be 1 .. 65536";
    return 1;
  }
  AudioFileReader input, side;
  if (!ReadAudio(o.input, "input", &input, error)) return 1;
  const int rate = static_cast<int>(input.GetSampleRate());
  const int channels = input.GetChannels();
  const size_t frames = input.GetFrames();
  const bool withSideChain = !o.sideChain.empty();
  if (withSideChain) {
    if (!ReadAudio(o.sideChain, "side-chain input", &side, error)) return 1;
    if (static_cast<int>(side.GetSampleRate()) != rate) {
      *error = "side-chain input \"" + o.sideChain + "\" runs at " + std::to_string(side.GetSampleRate()) +
               " Hz, the input at " + std::to_string(rate) + " Hz";
      return 1;
    }
  }
  if (channels > 8) {
    *error =
        "input \"" + o.input + "\" has " + std::to_string(channels) + " channels; at most 8 are rendered";
    return 1;
  }

  // The host offers its largest block as the quantum; the plug-in takes it at attachment.
  HostServices::Get().Configure(0x0A00, 1, o.blockSize);
  std::vector<std::unique_ptr<HostInstance>> instances;
  for (int c = 0; c < channels; ++c) {
    HostInstance::Setup setup;
    setup.sampleRate = rate;
    setup.processId = c + 1;
    auto instance = std::make_unique<HostInstance>(type, setup);
    if (!instance->Valid()) {
      *error = "the plug-in could not make an instance";
      return 1;
    }
    if (!ApplySettings(*instance, o.settings, error)) return 1;
    instance->SetSideChain(withSideChain);
    instance->SetBypass(o.bypass);
    instances.push_back(std::move(instance));
  }
  const int block = instances[0]->BlockSize();

  // The plug-in may report its latency only once it has processed (a host re-reads it after each
  // block): each channel runs until its input plus the latency it reports has gone through, and
  // the output is read from that latency on.
  std::vector<std::vector<float>> out(static_cast<size_t>(channels));
  std::vector<float> inBlock(static_cast<size_t>(block)), scBlock(static_cast<size_t>(block)),
      outBlock(static_cast<size_t>(block)), raw;
  ProgressBar bar(o.progress && frames > static_cast<size_t>(rate) * 20);
  int latency = 0;
  bool latencyMoved = false;
  for (int c = 0; c < channels; ++c) {
    HostInstance& instance = *instances[static_cast<size_t>(c)];
    const float* in = input.GetChannel(static_cast<uint32_t>(c), true);
    const uint32_t scChannel =
        withSideChain ? std::min<uint32_t>(static_cast<uint32_t>(c), side.GetChannels() - 1u) : 0;
    const float* sc = withSideChain ? side.GetChannel(scChannel, true) : nullptr;
    const size_t scFrames = withSideChain ? side.GetFrames() : 0;
    raw.clear();
    size_t L = static_cast<size_t>(std::max(instance.Latency(), 0));
    size_t firstL = 0;
    for (size_t pos = 0; pos < frames + L;) {
      const size_t n = std::min<size_t>(static_cast<size_t>(block), frames + L - pos);
      for (size_t i = 0; i < n; ++i) {
        inBlock[i] = pos + i < frames ? in[pos + i] : 0.0f;
        scBlock[i] = pos + i < scFrames ? sc[pos + i] : 0.0f;
      }
      float* ip[1] = {inBlock.data()};
      float* op[1] = {outBlock.data()};
      instance.Render(ip, scBlock.data(), op, static_cast<int>(n));
      raw.insert(raw.end(), outBlock.begin(), outBlock.begin() + static_cast<long>(n));
      pos += n;
      const size_t now = static_cast<size_t>(std::max(instance.Latency(), 0));
      if (pos == n) firstL = now;
      if (now != firstL) latencyMoved = true;
      L = std::max(L, now);
      bar.Show((static_cast<double>(c) + static_cast<double>(pos) / static_cast<double>(frames + L)) /
               channels);
    }
    out[static_cast<size_t>(c)].assign(raw.begin() + static_cast<long>(firstL),
                                       raw.begin() + static_cast<long>(firstL + frames));
    if (c == 0) latency = static_cast<int>(firstL);
    input.GetChannel(static_cast<uint32_t>(c), false);
    if (withSideChain) side.GetChannel(scChannel, false);
  }
  if (latencyMoved)
    std::fprintf(
        stderr,
        "warning: the plug-in's latency changed during rendering; the output is aligned to %d samples\n",
        latency);

  std::vector<unsigned char> chunk;
  if (!o.saveState.empty()) {
    int32_t code = 0;
    if (!instances[0]->SaveChunk(&chunk, &code)) {
      *error = "the plug-in could not save its state (code " + std::to_string(code) + ")";
      return 1;
    }
  }
  if (!WriteAudio(o.output, out, rate, error)) return 1;
  if (!o.saveState.empty() && !WriteStateFile(o.saveState, chunk, error)) return 1;

  std::vector<std::vector<float>> inCopy;
  for (int c = 0; c < channels; ++c) {
    const float* in = input.GetChannel(static_cast<uint32_t>(c), true);
    inCopy.emplace_back(in, in + frames);
    input.GetChannel(static_cast<uint32_t>(c), false);
  }
  std::fprintf(report, "latency: %d samples (compensated)\n", latency);
  std::fprintf(report, "%s: %d ch, %d Hz, %.3f s%s%s%s, peak in %.1f dBFS, out %.1f dBFS -> %s\n",
               type->GetDisplayName().c_str(), channels, rate, static_cast<double>(frames) / rate,
               o.bypass ? ", bypassed" : "", withSideChain ? ", side chain" : "",
               o.settings.preset.empty() ? "" : (", preset \"" + o.settings.preset + "\"").c_str(),
               PeakDb(inCopy), PeakDb(out), o.output.c_str());
  return 0;
}
