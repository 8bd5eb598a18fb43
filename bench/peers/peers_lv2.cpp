// VORNMono against the plug-ins a user would pick instead, on the same file in the same run: a
// multiband dynamics processor (LSP Multiband Compressor Mono) and a one-band dynamic EQ with side
// chain (ZamDynamicEQ, its side chain fed the input), both LV2 plug-ins from Debian's packages, hosted
// here through lilv with their default settings; VORNMono through the stand-in host with its defaults.
//
// The file: 60 s of pink noise with tones at 48 kHz, mono, written to peers_input.wav beside this
// program and read back. Every plug-in renders it whole in blocks of 512 frames; the three alternate
// for five rounds, and each reports its real-time factor (audio seconds per CPU second of the process,
// median of the rounds; start-up and one second of warm-up outside the timing).
//
// Run by bench/peers.sh, which installs the plug-ins and lilv (benchmark-only packages).
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ProductBundle.h"
#include "platform/rtas_host/HostInstance.h"
#include "tests/support/PinkNoiseWithTones.h"

namespace {

// Every plug-in is rendered at this rate, in blocks of at most kBlock frames, over a file of
// kSeconds seconds; kRounds is odd, so Median picks one measured round.
constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kSeconds = 60;
constexpr int kRounds = 5;

// CPU time of the whole process, so work a plug-in does on threads of its own is counted too, and
// time the process waits is not.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

// readlink does not terminate the path, so the string is built from the returned length; on
// failure "./x" makes the result "./" plus name. For "/a/b/prog" the cut after the last slash
// gives "/a/b/peers_input.wav".
std::string BesideProgram(const char* name) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

// The input file: written once, read back, so every plug-in renders what is in the file.
std::vector<float> InputFile() {
  // A failed open skips writing or reading, leaving the result short or empty, which main treats
  // as an error.
  const std::string path = BesideProgram("peers_input.wav");
  const std::vector<float> signal = vorn::test::PinkNoiseWithTones(size_t(kRate) * kSeconds, kRate, 7, 0.8);
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info)) {
    sf_write_float(f, signal.data(), sf_count_t(signal.size()));
    sf_close(f);
  }
  SF_INFO readInfo{};
  std::vector<float> data;
  if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &readInfo)) {
    data.resize(size_t(readInfo.frames));
    // Shrinks to the count actually read, so a short read gives a shorter vector rather than
    // trailing zeros.
    data.resize(size_t(sf_read_float(f, data.data(), sf_count_t(data.size()))));
    sf_close(f);
  }
  return data;
}

// ---- LV2 through lilv ------------------------------------------------------------------------------

class UridMap {
 public:
  // The lambda captures nothing, so it converts to the plain function pointer LV2 expects; its
  // state comes through the handle, which is this object.
  UridMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
      auto* self = static_cast<UridMap*>(h);
      auto it = self->ids_.find(uri);
      if (it != self->ids_.end()) return it->second;
      // Ids start at 1 and grow by one per new URI; a URI already seen gets its first id back.
      const LV2_URID id = LV2_URID(self->ids_.size() + 1);
      self->ids_[uri] = id;
      return id;
    };
    feature_.URI = LV2_URID__map;
    feature_.data = &map_;
  }
  // Goes through the same function the plug-ins call, so host and plug-ins share one table.
  LV2_URID Map(const char* uri) { return map_.map(this, uri); }
  const LV2_Feature* Feature() const { return &feature_; }

 private:
  std::map<std::string, LV2_URID> ids_;
  LV2_URID_Map map_{};
  LV2_Feature feature_{};
};

// The block length and rate, which some plug-ins require as options.
class HostOptions {
 public:
  // The options and features point at this object's own members, so it has to stay in place for as
  // long as any instance uses them.
  explicit HostOptions(UridMap& urids) {
    const LV2_URID intType = urids.Map(LV2_ATOM__Int), floatType = urids.Map(LV2_ATOM__Float);
    options_[0] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &one_};
    options_[1] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &block_};
    options_[2] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
                   &block_};
    options_[3] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate_};
    // The list ends with an all-empty entry, as the LV2 options list requires.
    options_[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    optionsFeature_ = {LV2_OPTIONS__options, options_};
    boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  }
  const LV2_Feature* Options() const { return &optionsFeature_; }
  const LV2_Feature* Bounded() const { return &boundedFeature_; }

 private:
  int32_t one_ = 1, block_ = kBlock;
  float rate_ = float(kRate);
  LV2_Options_Option options_[5];
  LV2_Feature optionsFeature_{}, boundedFeature_{};
};

class Lv2Plugin {
 public:
  // When the URI is not installed or instantiation fails, instance_ stays null and Ok() reports
  // false; the object is then only destroyed.
  Lv2Plugin(LilvWorld* world, UridMap& urids, const HostOptions& options, const char* uri) : urids_(urids) {
    LilvNode* node = lilv_new_uri(world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    if (!plugin) return;
    name_ = NodeText(lilv_plugin_get_name(plugin));
    const LV2_Feature* features[] = {urids.Feature(), options.Options(), options.Bounded(), nullptr};
    instance_ = lilv_plugin_instantiate(plugin, kRate, features);
    if (!instance_) return;
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // Sized once to the port count and never resized, so the address handed to control port i
    // stays valid.
    controls_.assign(ports, 0.0f);
    atoms_.resize(ports);
    bool ok = true;
    for (uint32_t i = 0; i < ports; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      const bool in = lilv_port_is_a(plugin, port, input);
      if (lilv_port_is_a(plugin, port, audio)) {
        (in ? audioIn_ : audioOut_).push_back(i);
      } else if (lilv_port_is_a(plugin, port, control)) {
        LilvNode* def = nullptr;
        lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
        // Control ports take the plug-in's default value, or 0 when it declares none.
        controls_[i] = def ? lilv_node_as_float(def) : 0.0f;
        lilv_node_free(def);
        lilv_instance_connect_port(instance_, i, &controls_[i]);
      } else if (lilv_port_is_a(plugin, port, atom)) {
        // Atom ports, in either direction, get an 8192-byte buffer; Render writes their headers
        // before each run.
        atoms_[i].assign(8192, 0);
        lilv_instance_connect_port(instance_, i, atoms_[i].data());
        (in ? atomIn_ : atomOut_).push_back(i);
      } else {
        LilvNode* optional = lilv_new_uri(world, LV2_CORE__connectionOptional);
        // A port of any other kind is acceptable only if it may stay unconnected; one that may not
        // makes the whole instance fail below.
        ok = ok && lilv_port_has_property(plugin, port, optional);
        lilv_node_free(optional);
      }
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(atom);
    lilv_node_free(input);
    if (!ok || audioIn_.empty() || audioOut_.empty()) {
      lilv_instance_free(instance_);
      instance_ = nullptr;
      return;
    }
    // One block of scratch per audio output; Render may therefore never be given more than kBlock
    // frames.
    outputs_.assign(audioOut_.size(), std::vector<float>(kBlock));
    lilv_instance_activate(instance_);
  }
  ~Lv2Plugin() {
    if (!instance_) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  bool Ok() const { return instance_ != nullptr; }
  const std::string& Name() const { return name_; }

  // Every audio input (main and side chain) gets the block; the outputs go to scratch.
  void Render(const float* in, int n) {
    // The same block is connected to every audio input, which feeds a side-chain input the main
    // signal.
    for (uint32_t p : audioIn_) lilv_instance_connect_port(instance_, p, const_cast<float*>(in));
    for (size_t k = 0; k < audioOut_.size(); ++k) lilv_instance_connect_port(instance_, audioOut_[k], outputs_[k].data());
    for (uint32_t p : atomIn_) {  // an empty event sequence
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atoms_[p].data());
      seq->atom.type = urids_.Map(LV2_ATOM__Sequence);
      // A sequence whose size is just its body header holds no events; it is rewritten before
      // every run.
      seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
      seq->body.unit = 0;
      seq->body.pad = 0;
    }
    for (uint32_t p : atomOut_) {  // room for the plug-in's events
      auto* a = reinterpret_cast<LV2_Atom*>(atoms_[p].data());
      a->type = urids_.Map(LV2_ATOM__Chunk);
      // Tells the plug-in how much room it may fill: the buffer minus the 8-byte atom header, 8184
      // bytes.
      a->size = uint32_t(atoms_[p].size() - sizeof(LV2_Atom));
    }
    lilv_instance_run(instance_, uint32_t(n));
  }

 private:
  // Frees the node it is given, as lilv leaves the returned name to the caller; a null node yields
  // "?".
  static std::string NodeText(LilvNode* node) {
    std::string s = node ? lilv_node_as_string(node) : "?";
    lilv_node_free(node);
    return s;
  }
  UridMap& urids_;
  std::string name_;
  LilvInstance* instance_ = nullptr;
  std::vector<float> controls_;
  std::vector<std::vector<uint8_t>> atoms_;
  std::vector<uint32_t> audioIn_, audioOut_, atomIn_, atomOut_;
  std::vector<std::vector<float>> outputs_;
};

// seconds receives one entry per round, the CPU time of rendering the whole file once.
struct Contender {
  std::string name;
  std::function<void(const float*, int)> render;
  std::vector<double> seconds;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::vector<float> input = InputFile();
  // 48000 × 60 = 2,880,000 samples; anything else means the file was not written or not read back
  // whole.
  if (input.size() != size_t(kRate) * kSeconds) {
    std::fprintf(stderr, "the input file could not be written and read back\n");
    return 1;
  }

  BenchProduct product(kBlock);
  if (!product.Open()) return 1;
  HostInstance::Setup setup;
  setup.sampleRate = kRate;
  // Renders with no side chain; its output goes to vornOut and is discarded.
  auto vorn = std::make_unique<HostInstance>(product.Bundle().Group()->EffectTypeAt(0), setup);
  std::vector<float> vornOut(kBlock);

  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  UridMap urids;
  const HostOptions options(urids);
  std::vector<std::unique_ptr<Lv2Plugin>> peers;
  // A plug-in that is not installed is still constructed, and main only skips it further down.
  for (const char* uri : {"http://lsp-plug.in/plugins/lv2/mb_compressor_mono", "urn:zamaudio:ZamDynamicEQ"})
    peers.push_back(std::make_unique<Lv2Plugin>(world, urids, options, uri));

  std::vector<Contender> contenders;
  contenders.push_back({"VORNMono (defaults)",
                        [&](const float* in, int n) {
                          float* ip[1] = {const_cast<float*>(in)};
                          float* op[1] = {vornOut.data()};
                          vorn->Render(ip, nullptr, op, n);
                        },
                        {}});
  for (auto& peer : peers) {
    Lv2Plugin* p = peer.get();
    if (!p->Ok()) {
      std::fprintf(stderr, "an LV2 plug-in is missing (bench/peers.sh installs them)\n");
      continue;
    }
    contenders.push_back({p->Name() + " (LV2, defaults)", [p](const float* in, int n) { p->Render(in, n); }, {}});
  }
  auto render = [&](Contender& c, size_t from, size_t to) {
    // Blocks of kBlock frames with a shorter last one: the one-second warm-up is 93 full blocks
    // and one of 384 frames, while the whole file divides into 5625 full blocks.
    for (size_t pos = from; pos < to; pos += kBlock) c.render(input.data() + pos, int(std::min<size_t>(kBlock, to - pos)));
  };
  for (Contender& c : contenders) render(c, 0, kRate);  // warm-up
  // Contenders take turns within each round rather than running all their rounds back to back, so
  // a change in machine load falls on every one of them.
  for (int r = 0; r < kRounds; ++r)
    for (Contender& c : contenders) {
      const double t0 = CpuSeconds();
      render(c, 0, input.size());
      c.seconds.push_back(CpuSeconds() - t0);
    }
  std::printf("%-52s %12s\n", "48 kHz mono, 60 s file, median of 5 rounds", "x real time");
  // Real-time factor from the median round: for example, a median of 0.5 CPU seconds gives 60 /
  // 0.5 = 120 times real time.
  for (const Contender& c : contenders) std::printf("%-52s %12.1f\n", c.name.c_str(), kSeconds / Median(c.seconds));

  // Instances are freed before the world that loaded their plug-ins.
  peers.clear();  // the instances go before their world
  lilv_world_free(world);
  vorn.reset();
  return 0;
}
