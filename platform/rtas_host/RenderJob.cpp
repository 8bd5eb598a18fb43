#include "platform/rtas_host/RenderJob.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtas_host/AudioInput.h"
#include "platform/rtas_host/AudioOutput.h"
#include "platform/rtas_host/HostServices.h"
#include "platform/rtas_host/MemoryEditor.h"
#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/StandardStreams.h"
#include "platform/rtas_host/StartupPreset.h"

namespace {

constexpr int kMaxChannels = 8;
// The picture shows the editor as it looks at the end of the render: its timer runs over the last
// seconds of audio (the analysers' smoothing and the meters' ballistics settle within them), so a
// long render costs no more drawing than a short one.
constexpr double kPictureSeconds = 2.0;

void Warn(const std::string& message) { std::fprintf(stderr, "vorn-host: warning: %s\n", message.c_str()); }

struct JobFiles {
  AudioInput input, sideChain;
  OutputFile output, state, picture;
  AudioOutput audio;
};

// One instance per channel, and what it has produced beyond its latency but not yet written.
struct Channel {
  std::unique_ptr<HostInstance> instance;
  std::vector<float> pending;
  size_t head = 0;
  long toSkip = -1;  // the latency still to drop; known once the first block has run
  int latency = 0;
  size_t Available() const { return pending.size() - head; }
};

struct Totals {
  int64_t frames = 0;
  int latency = 0;
  bool latencyKnown = false;  // reported after a block: not for an input of no frames
  bool sideChainUsed = false;
  float peakIn = 0.0f, peakOut = 0.0f;
  int64_t clipped = 0;  // output samples beyond full scale that the output's format clipped
  // Input samples that are NaN or infinite, of the main input and of the side chain.
  int64_t nonFinite = 0, sideChainNonFinite = 0;
  StartupPreset startupPreset;  // the user's start-up preset, when there is one
  std::string presets;
};

// The plug-in takes a NaN or infinite input sample as silence: such samples are counted for the
// summary and left out of the input's peak (when one is kept).
void ScanInput(const float* samples, size_t n, float* peak, int64_t* nonFinite) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(samples[i]))
      ++*nonFinite;
    else if (peak)
      *peak = std::max(*peak, std::fabs(samples[i]));
  }
}

// One line on a terminal, redrawn: how far, and how many times faster than real time.
class Progress {
 public:
  explicit Progress(bool on) : mOn(on), mStart(std::chrono::steady_clock::now()) {}
  void Show(int64_t frames, int64_t total, int rate, bool last = false) {
    if (!mOn) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - mShown < std::chrono::milliseconds(100)) return;
    mShown = now;
    const double wall = std::chrono::duration<double>(now - mStart).count();
    const double audio = static_cast<double>(frames) / rate;
    const double speed = wall > 0.0 ? audio / wall : 0.0;
    if (total > 0)
      std::fprintf(stderr, "\r%3d%%  %.1f s of %.1f s, %.1fx real time ",
                   static_cast<int>(100.0 * static_cast<double>(frames) / static_cast<double>(total)), audio,
                   static_cast<double>(total) / rate, speed);
    else
      std::fprintf(stderr, "\r%.1f s, %.1fx real time ", audio, speed);
    if (last) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

 private:
  bool mOn;
  std::chrono::steady_clock::time_point mStart, mShown;
};

// ---- the steps ----

// The output's name must name a format this host writes, and standard input can be read once (else
// the command line was wrong); every input and output must reach a file (not a standard stream
// closed when the program started, nor a descriptor where nothing was open then), said before any
// file is opened; no output may be one of the inputs (the plug-in being loaded and the start-up
// preset its instances read among them), another output, or the file standard error goes to.
bool CheckPaths(const RenderOptions& o, const std::string& plugin, const std::string& startupPreset,
                AudioOutput::Format* format, int* status, std::string* error) {
  if (NamesStandardInput(o.input) && NamesStandardInput(o.sideChain)) {
    *error = "the input \"" + o.input + "\" and the side-chain input \"" + o.sideChain +
             "\" are both standard input, which can be read only once";
    *status = kWrongCommandLine;
    return false;
  }
  if (!AudioOutput::FormatFor(o.output, OutputFile::WritesDirectly(o.output), format, error)) {
    *status = kWrongCommandLine;
    return false;
  }
  // A standard input closed when the program started is no input, by any of its names, and neither
  // is a descriptor where nothing was open then: said so, by the stream's or the descriptor's name.
  for (const NamedPath& in : {NamedPath{o.input, "input"}, NamedPath{o.sideChain, "side-chain input"}}) {
    const std::string closed = in.path != "-"                       ? WhyClosed(in.path)
                               : StandardStreamClosed(STDIN_FILENO) ? "standard input is closed"
                                                                    : "";
    if (!closed.empty()) {
      *error = std::string(in.what) + " \"" + in.path + "\" cannot be opened: " + closed;
      return false;
    }
  }
  const std::vector<NamedPath> outputs = {
      {o.output, "output"}, {o.saveState, "state file"}, {o.png, "picture"}};
  return OutputsReachFiles(outputs, error) &&
         OutputsApart(outputs, RenderInputs(o, plugin, startupPreset), error) &&
         OutputsOffStandardError(outputs, error);
}

// Every output is opened once the inputs and settings have been found good; the audio output
// last, since a FIFO waits there for its reader.
bool OpenOutputs(const RenderOptions& o, JobFiles* f, std::string* error) {
  return (o.saveState.empty() || f->state.Open(o.saveState, "state file", error)) &&
         (o.png.empty() || f->picture.Open(o.png, "picture", error)) &&
         f->output.Open(o.output, "output", error);
}

// The output's format must hold the input's channels at its rate.
bool OpenSources(const RenderOptions& o, const AudioOutput::Format& format, JobFiles* f, std::string* error) {
  std::string warning;
  if (!f->input.Open(o.input, "input", &warning, error)) return false;
  if (!warning.empty()) Warn(warning);
  if (f->input.Channels() > kMaxChannels) {
    *error = "input \"" + o.input + "\" has " + std::to_string(f->input.Channels()) + " channels; at most " +
             std::to_string(kMaxChannels) + " are rendered";
    return false;
  }
  if (!AudioOutput::Holds(format, o.output, f->input.Channels(), f->input.SampleRate(), error)) return false;
  if (o.sideChain.empty()) return true;
  warning.clear();
  if (!f->sideChain.Open(o.sideChain, "side-chain input", &warning, error)) return false;
  if (!warning.empty()) Warn(warning);
  if (f->sideChain.SampleRate() != f->input.SampleRate()) {
    *error = "side-chain input \"" + o.sideChain + "\" runs at " + std::to_string(f->sideChain.SampleRate()) +
             " Hz, the input at " + std::to_string(f->input.SampleRate()) + " Hz";
    return false;
  }
  return true;
}

bool OpenInstances(PlugInBundle& bundle, const RenderOptions& o, const JobFiles& f, std::vector<Channel>* channels,
                   Totals* totals, int* status, std::string* error) {
  CEffectTypeRTAS* type = bundle.Group() ? bundle.Group()->EffectTypeAt(0) : nullptr;
  if (!type) {
    *error = "the plug-in registers no effect type";
    return false;
  }
  channels->resize(static_cast<size_t>(f.input.Channels()));
  StatesRead statesRead;  // every instance loads the bytes read once
  for (size_t c = 0; c < channels->size(); ++c) {
    HostInstance::Setup setup;
    setup.sampleRate = f.input.SampleRate();
    setup.processId = static_cast<int32_t>(c) + 1;
    auto& instance = (*channels)[c].instance;
    instance = std::make_unique<HostInstance>(type, setup);
    if (!instance->Valid()) {
      *error = "the plug-in could not make an instance";
      return false;
    }
    if (!ApplySettings(*instance, o.settings, c == 0 ? &totals->presets : nullptr, status, error, &statesRead))
      return false;
    instance->SetSideChain(!o.sideChain.empty());
    instance->SetBypass(o.bypass);
  }
  // Without a side chain the plug-in's detection listens to the main input whatever "SC Toggle"
  // says; with one, only when "SC Toggle" is On. The host leaves the parameter as the user set it.
  HostInstance& first = *channels->front().instance;
  if (o.sideChain.empty() && ControlShows(first, "SC Toggle", "On"))
    Warn(
        "\"SC Toggle\" is On but no --sidechain was given: the main input drives detection, as with "
        "\"SC Toggle\" Off");
  totals->sideChainUsed = !o.sideChain.empty() && !ControlShows(first, "SC Toggle", "Off");
  if (!o.sideChain.empty() && !totals->sideChainUsed)
    Warn("the side chain \"" + o.sideChain +
         "\" is not used: \"SC Toggle\" is Off (--set \"SC Toggle=On\" "
         "lets it drive detection)");
  return true;
}

bool Stream(const RenderOptions& o, JobFiles* f, std::vector<Channel>* channels, MemoryEditor* picture,
            const AudioOutput::Format& format, Totals* totals, std::string* error) {
  const int rate = f->input.SampleRate();
  const size_t nCh = channels->size();
  const size_t block = static_cast<size_t>(channels->front().instance->BlockSize());
  const int scCh = o.sideChain.empty() ? 0 : f->sideChain.Channels();
  const int64_t expected = f->input.Frames();
  if (!f->audio.Start(&f->output, format, static_cast<int>(nCh), rate, expected, error)) return false;

  std::vector<float> inter(block * nCh), scInter(block * static_cast<size_t>(std::max(scCh, 1)));
  std::vector<float> inBlock(block), scBlock(block), outBlock(block), outInter(block * nCh);
  Progress progress(o.progress);
  int64_t read = 0, written = 0, pictureMs = 0;
  bool inputEnded = false, sideChainEnded = scCh == 0, latencyMoved = false;
  const int64_t pictureFrom = expected >= 0 ? expected - static_cast<int64_t>(kPictureSeconds * rate) : 0;
  for (;;) {
    // Read a block; once the input has ended the plug-in gets silence until its latency has come out.
    size_t got = 0, scGot = 0;
    if (!inputEnded) {
      std::string warning;
      if (!f->input.Read(inter.data(), block, &got, &warning, error)) return false;
      if (!warning.empty()) Warn(warning);
      inputEnded = got == 0;
      read += static_cast<int64_t>(got);
      ScanInput(inter.data(), got * nCh, &totals->peakIn, &totals->nonFinite);
    }
    if (inputEnded && written == read) break;
    const size_t n = inputEnded ? block : got;
    // The side chain moves with the frames the plug-in is given, not with the block: after a short
    // last block of the input, the frames that carry its latency out take the side chain from where
    // that block left it.
    if (!sideChainEnded) {
      std::string warning;
      if (!f->sideChain.Read(scInter.data(), n, &scGot, &warning, error)) return false;
      if (!warning.empty()) Warn(warning);
      sideChainEnded = scGot == 0;
      ScanInput(scInter.data(), scGot * static_cast<size_t>(scCh), nullptr, &totals->sideChainNonFinite);
    }
    for (size_t c = 0; c < nCh; ++c) {
      Channel& ch = (*channels)[c];
      const size_t sc = std::min(c, static_cast<size_t>(std::max(scCh, 1)) - 1);
      for (size_t i = 0; i < n; ++i) {
        inBlock[i] = i < got ? inter[i * nCh + c] : 0.0f;
        scBlock[i] = i < scGot ? scInter[i * static_cast<size_t>(scCh) + sc] : 0.0f;
      }
      float* ip[1] = {inBlock.data()};
      float* op[1] = {outBlock.data()};
      ch.instance->Render(ip, scCh > 0 ? scBlock.data() : nullptr, op, static_cast<int>(n));
      // The plug-in may report its latency only once it has processed (a host re-reads it after
      // each block): the output is read from the latency reported after the first block.
      const int latency = std::max(ch.instance->Latency(), 0);
      if (ch.toSkip < 0) {
        ch.toSkip = ch.latency = latency;
      } else if (latency != ch.latency) {
        latencyMoved = true;
      }
      const size_t drop = std::min(static_cast<size_t>(ch.toSkip), n);
      ch.toSkip -= static_cast<long>(drop);
      ch.pending.insert(ch.pending.end(), outBlock.begin() + static_cast<long>(drop),
                        outBlock.begin() + static_cast<long>(n));
    }
    // Write what every channel has, up to the input's length.
    size_t m = (*channels)[0].Available();
    for (const Channel& ch : *channels) m = std::min(m, ch.Available());
    if (inputEnded) m = std::min(m, static_cast<size_t>(read - written));
    for (size_t done = 0; done < m;) {
      const size_t k = std::min(block, m - done);
      for (size_t c = 0; c < nCh; ++c) {
        Channel& ch = (*channels)[c];
        for (size_t i = 0; i < k; ++i) {
          const float v = ch.pending[ch.head + i];
          outInter[i * nCh + c] = v;
          totals->peakOut = std::max(totals->peakOut, std::fabs(v));
        }
        ch.head += k;
      }
      if (!f->audio.Write(outInter.data(), k, error)) return false;
      done += k;
    }
    written += static_cast<int64_t>(m);
    for (Channel& ch : *channels)
      if (ch.head >= block) {
        ch.pending.erase(ch.pending.begin(), ch.pending.begin() + static_cast<long>(ch.head));
        ch.head = 0;
      }
    // The editor of the picture runs as a host runs it during playback, on the audio's clock.
    if (picture && read >= pictureFrom) {
      const int64_t audioMs = read * 1000 / rate;
      if (audioMs > pictureMs) picture->Idle(audioMs - pictureMs);
      pictureMs = audioMs;
    }
    progress.Show(written, expected, rate);
  }
  progress.Show(written, expected, rate, true);
  totals->frames = written;
  totals->clipped = f->audio.SamplesClipped();
  totals->latency = channels->front().latency;
  totals->latencyKnown = channels->front().toSkip >= 0;
  if (latencyMoved)
    Warn("the plug-in's latency changed during rendering; the output is aligned to " +
         std::to_string(totals->latency) + " samples");
  return f->audio.Finish(error);
}

// Saves the state and the picture, then puts the outputs in place together.
bool Finish(const RenderOptions& o, JobFiles* f, std::vector<Channel>& channels, const MemoryEditor* picture,
            std::string* error) {
  if (!o.saveState.empty()) {
    std::vector<unsigned char> chunk;
    int32_t code = 0;
    if (!channels.front().instance->SaveChunk(&chunk, &code)) {
      *error = "the plug-in could not save its state (code " + std::to_string(code) + ")";
      return false;
    }
    if (!WriteStateFile(&f->state, chunk, error)) return false;
  }
  if (picture && !picture->WritePng(&f->picture, error)) return false;
  return f->output.Close(error) && PlaceTogether({&f->output, &f->state, &f->picture}, error);
}

double Db(float peak) { return peak > 0.0f ? 20.0 * std::log10(peak) : -INFINITY; }

}  // namespace

std::vector<NamedPath> RenderInputs(const RenderOptions& o, const std::string& plugin,
                                    const std::string& startupPreset) {
  std::vector<NamedPath> inputs = {{o.input, "the input"},
                                   {o.sideChain, "the side-chain input"},
                                   {plugin, "the plug-in being loaded"},
                                   {startupPreset, "the start-up preset"}};
  for (const SettingStep& s : o.settings.steps)
    if (s.kind == SettingStep::Kind::kState) inputs.push_back({s.text, "a state file read"});
  return inputs;
}


int RunRender(PlugInBundle& bundle, const RenderOptions& o, std::FILE* report, std::string* error) {
  if (o.blockSize < 1 || o.blockSize > 65536) {
    *error = "--block must be 1 .. 65536";
    return 1;
  }
  JobFiles files;
  std::vector<Channel> channels;
  Totals totals;
  AudioOutput::Format format;
  int status = kJobFailed;
  CEffectTypeRTAS* type = bundle.Group() ? bundle.Group()->EffectTypeAt(0) : nullptr;
  // The host offers its largest block as the quantum; the plug-in takes it at attachment.
  HostServices::Get().Configure(kUserSessionVersionWord, 1, o.blockSize);
  // The start-up preset every instance reads is an input of the render: no output may write it.
  if (type)
    totals.startupPreset =
        FindStartupPreset(bundle.Group()->GetMakerName(), bundle.Group()->GetProductName());
  if (!CheckPaths(o, bundle.File(), totals.startupPreset.path, &format, &status, error) ||
      !CheckWhatWasTyped(type, o.settings, &status, error) || !OpenSources(o, format, &files, error) ||
      !OpenInstances(bundle, o, files, &channels, &totals, &status, error) || !OpenOutputs(o, &files, error))
    return status;
  std::unique_ptr<MemoryEditor> picture;
  if (!o.png.empty()) {
    picture = std::make_unique<MemoryEditor>(*channels.front().instance);
    if (!picture->Open()) {
      *error = "the plug-in has no editor to take a picture of";
      return 1;
    }
  }
  if (!Stream(o, &files, &channels, picture.get(), format, &totals, error)) return 1;
  // The picture is the editor as it stands at the end, also when the render was too short for its
  // timer to draw a frame meanwhile.
  if (picture) picture->DrawIfNothingShown();
  if (!Finish(o, &files, channels, picture.get(), error)) return 1;
  // After a render that gave the plug-in nothing (an input of no frames) its latency is asked with a
  // block of silence, once the outputs are in place, which that leaves as they are.
  if (!totals.latencyKnown)
    totals.latency = std::max(channels.front().instance->LatencyAfterSilence(!o.sideChain.empty()), 0);

  const int rate = files.input.SampleRate();
  std::fprintf(report, "latency: %d samples (compensated)\n", totals.latency);
  if (totals.nonFinite > 0)
    std::fprintf(report, "input: %lld sample%s not finite (NaN or infinite), taken as silence\n",
                 static_cast<long long>(totals.nonFinite), totals.nonFinite == 1 ? "" : "s");
  if (totals.sideChainNonFinite > 0)
    std::fprintf(report, "side-chain input: %lld sample%s not finite (NaN or infinite), %s\n",
                 static_cast<long long>(totals.sideChainNonFinite), totals.sideChainNonFinite == 1 ? "" : "s",
                 totals.sideChainUsed ? "taken as silence" : "not used (\"SC Toggle\" is Off)");
  const StartupPreset& startup = totals.startupPreset;
  if (!startup.path.empty() && !startup.applied)
    std::fprintf(report, "start-up preset \"%s\" not applied: %s; the instances started from the factory values\n",
                 startup.path.c_str(), startup.whyNot.c_str());
  // A format without float samples (24-bit FLAC) holds nothing beyond full scale: the peak then
  // is the render's, and the file's samples beyond it were clipped.
  std::string clipped;
  if (totals.clipped > 0)
    clipped = " (" + std::to_string(totals.clipped) + (totals.clipped == 1 ? " sample" : " samples") +
              " clipped at 0 dBFS in " + format.name + ")";
  // The settings in the order they were applied: the user's start-up preset, then the presets asked for.
  std::string settings;
  if (startup.applied) settings += ", start-up preset \"" + startup.path + "\"";
  if (!totals.presets.empty()) settings += ", " + totals.presets;
  std::fprintf(report, "%s: %d ch, %d Hz, %.3f s%s%s%s, peak in %.1f dBFS, out %.1f dBFS%s -> %s\n",
               bundle.Group()->EffectTypeAt(0)->GetDisplayName().c_str(), files.input.Channels(), rate,
               static_cast<double>(totals.frames) / rate, o.bypass ? ", bypassed" : "",
               totals.sideChainUsed ? ", side chain" : "", settings.c_str(), Db(totals.peakIn),
               Db(totals.peakOut), clipped.c_str(), o.output.c_str());
  return 0;
}
