// The product's output, sample for sample, across a table of presets, channel modes, side chain,
// quality modes, oversampling factors, rates and mid-run switches, against checksums committed in
// tests/battery/data/output_checksums_<kernels>.txt. Work that only makes the chain faster must leave
// every one of them standing; a change that moves one on purpose regenerates the file with
// tools/make_output_checksums.sh and says by how much the samples moved (the same script measures it
// from two dumps, see there).
//
// One column per kernel choice: the vector kernels (AVX2/FMA) and the portable ones round FFTs
// differently, so each has its own file; the CTest case battery_output_guard_portable runs the table
// with VORN_PORTABLE=1.
//
// Environment:
//   VORN_OUTPUT_CHECKSUMS_WRITE=1  write the file of the running kernel choice instead of checking it
//   VORN_OUTPUT_DUMP_DIR=dir       also write every case's raw float output to dir/<case>.f32
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/rtas_host/PresetMenu.h"
#include "tests/battery/BatteryHost.h"
#include "tests/support/PinkNoiseWithTones.h"
#include "tests/support/TestData.h"

namespace battery {
namespace {

using vorn::test::PinkNoiseWithTones;

// FNV-1a over the bytes of the float samples.
uint64_t Checksum(const std::vector<float>& v) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (float f : v) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int k = 0; k < 4; ++k) {
      h ^= (bits >> (8 * k)) & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

bool VectorKernelsRun() {
  const char* forced = std::getenv("VORN_PORTABLE");
  if (forced && forced[0] && std::strcmp(forced, "0") != 0) return false;
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

std::string ChecksumFile() {
  return vorn::test::SourcePath(std::string("tests/battery/data/output_checksums_") +
                                (VectorKernelsRun() ? "vector" : "portable") + ".txt");
}

// A control set by name at a frame of the render (frame 0: before the first block).
struct Switch {
  int frame;
  const char* control;
  double value;  // the plain value; whole-valued controls take it rounded
};

struct Case {
  const char* name;
  const char* preset;  // null: a fresh instance's defaults
  int rate;
  int block;
  std::vector<Switch> switches;
  bool sideChain = false;  // a side-chain signal connected
};

// Quality "dEQ Quality Mode": 0 Eco .. 5 Ultra 3, 6 Eco Eco. "OS Mode": 0 off, 1 2x, 2 4x.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"default_48k", nullptr, 48000, 512, {}},
      {"default_44k1_block333", nullptr, 44100, 333, {}},
      {"default_96k", nullptr, 96000, 1024, {}},
      {"default_os2", nullptr, 48000, 512, {{0, "OS Mode", 1}}},
      {"default_os4", nullptr, 48000, 512, {{0, "OS Mode", 2}}},
      {"default_os4_44k1", nullptr, 44100, 256, {{0, "OS Mode", 2}}},
      {"default_ecoeco", nullptr, 48000, 512, {{0, "dEQ Quality Mode", 6}}},
      {"default_ultra3", nullptr, 48000, 512, {{0, "dEQ Quality Mode", 5}}},
      {"default_ultra_os2", nullptr, 48000, 512, {{0, "dEQ Quality Mode", 3}, {0, "OS Mode", 1}}},
      {"default_midside", nullptr, 48000, 512, {{0, "Filter Mode", 1}}},
      {"default_midside_os4", nullptr, 48000, 512, {{0, "Filter Mode", 1}, {0, "OS Mode", 2}}},
      {"electronic_48k", "Master - electronic", 48000, 512, {}},
      {"electronic_os1", "Master - electronic", 48000, 512, {{0, "OS Mode", 0}}},
      {"electronic_os4", "Master - electronic", 48000, 512, {{0, "OS Mode", 2}}},
      {"electronic_ultra3_44k1", "Master - electronic", 44100, 1024, {{0, "dEQ Quality Mode", 5}}},
      {"electronic_midside", "Master - electronic", 48000, 512, {{0, "Filter Mode", 1}}},
      {"electronic_sidechain", "Master - electronic", 48000, 512, {{0, "SC Toggle", 1}}, true},
      {"electronic_sidechain_midside_os2", "Master - electronic", 48000, 512,
       {{0, "SC Toggle", 1}, {0, "Filter Mode", 1}, {0, "OS Mode", 1}}, true},
      {"highs_midside_preset", "Master - highs mid-side", 48000, 512, {}},
      {"highs_midside_preset_os4", "Master - highs mid-side", 96000, 512, {{0, "OS Mode", 2}}},
      {"balance_tovra_delta", "Master - balance", 48000, 512,
       {{0, "Tovra Lite Mode", 1}, {30000, "Delta Monitor", 1}}},
      {"balance_sc_monitor", "Master - balance", 48000, 512, {{0, "SC Toggle", 1}, {20000, "SC Monitor Toggle", 1}},
       true},
      {"drums_all_44k1", "Drums - all", 44100, 512, {}},
      {"deess_high", "Master - deess", 48000, 512, {{0, "dEQ Quality Mode", 2}}},
      {"podcast_eco", "Vocals - pod cast", 48000, 128, {{0, "dEQ Quality Mode", 0}}},
      {"custom_threshold", "General - custom threshold", 48000, 512, {}},
      {"ai_master_os2_96k", "AI - Master Normal", 96000, 512, {{0, "OS Mode", 1}}},
      // Switches while the audio runs: channel mode, a band's channel routing, A/B bypass, the band
      // listen, solo, oversampling.
      {"electronic_mode_switches", "Master - electronic", 48000, 512,
       {{16000, "Filter Mode", 1}, {40000, "Filter Mode", 0}}},
      {"electronic_mode_switches_os1", "Master - electronic", 48000, 512,
       {{0, "OS Mode", 0}, {16000, "Filter Mode", 1}, {40000, "Filter Mode", 0}}},
      {"default_band_routing", nullptr, 48000, 512,
       {{0, "Active 2", 1}, {0, "Type 2", 10}, {0, "Slope 2", 5}, {0, "Gain 2", 9.0},
        {12000, "ChMode 2", 1}, {24000, "ChMode 2", 2}, {36000, "ChMode 2", 0}}},
      {"electronic_ab_toggle", "Master - electronic", 48000, 512, {{15000, "AB", 1}, {30000, "AB", 0}}},
      {"electronic_listen", "Master - electronic", 48000, 512,
       {{20000, "Pre filter listen mode", 1}, {45000, "Pre filter listen mode", 0}}},
      {"electronic_solo", "Master - electronic", 48000, 512, {{10000, "Solo 3", 1}, {35000, "Solo 3", 0}}},
      {"electronic_os_switch", "Master - electronic", 48000, 512, {{20000, "OS Mode", 2}, {40000, "OS Mode", 0}}},
      // Oversampling switched on while the audio runs: the converters take up the running signal.
      {"default_os_switch_from_off_44k1", nullptr, 44100, 256, {{20000, "OS Mode", 1}, {40000, "OS Mode", 2}}},
      {"electronic_os_switch_from_off", "Master - electronic", 48000, 512,
       {{0, "OS Mode", 0}, {15000, "OS Mode", 2}, {35000, "OS Mode", 1}}},
  };
  return cases;
}

void Apply(HostInstance& h, const Switch& s) {
  const int index = h.FindControl(s.control);
  ASSERT_GT(index, 0) << s.control;
  CPluginControl* c = h.Process()->ControlAt(index);
  if (auto* cont = dynamic_cast<CPluginControl_Continuous*>(c)) {
    h.SetControl(index, cont->DoubleToHostValue(s.value));
  } else if (auto* disc = dynamic_cast<CPluginControl_Discrete*>(c)) {
    h.SetControl(index, disc->IntToHostValue(static_cast<int>(std::lround(s.value))));
  } else {
    h.SetControl(index, s.value >= 0.5 ? 1 : 0);
  }
}

// The preset as a user picks it: from the editor's preset menu.
bool SelectPreset(HostInstance& h, const char* preset) {
  PresetChoice chosen;
  std::string error;
  return RecallPreset(h, preset, &chosen, &error);
}

std::map<std::string, std::string> ReadChecksums(const std::string& path) {
  std::map<std::string, std::string> table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, sum;
    if (fields >> name >> sum) table[name] = sum;
  }
  return table;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

class OutputGuard : public Battery {
 protected:
  // Renders 1.25 s of the case through the loaded product; the switches land at block starts.
  std::vector<float> Render(const Case& c) {
    auto h = Make(c.rate);
    if (!h || !h->Valid()) return {};
    if (c.preset && !SelectPreset(*h, c.preset)) {
      ADD_FAILURE() << "no preset \"" << c.preset << "\"";
      return {};
    }
    h->SetSideChain(c.sideChain);
    const size_t n = static_cast<size_t>(c.rate) * 5 / 4;
    const std::vector<float> in = PinkNoiseWithTones(n, c.rate, 1, 0.8);
    std::vector<float> side = PinkNoiseWithTones(n, c.rate, 2, 0.5);
    std::vector<float> out(n);
    size_t next = 0;
    for (size_t pos = 0; pos < n; pos += static_cast<size_t>(c.block)) {
      while (next < c.switches.size() && static_cast<size_t>(c.switches[next].frame) <= pos) Apply(*h, c.switches[next++]);
      const int frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), n - pos));
      float* ip[1] = {const_cast<float*>(in.data()) + pos};
      float* op[1] = {out.data() + pos};
      h->Render(ip, c.sideChain ? side.data() + pos : nullptr, op, frames);
    }
    return out;
  }
};

TEST_F(OutputGuard, EveryCaseMatchesItsCommittedChecksum) {
  const bool write = std::getenv("VORN_OUTPUT_CHECKSUMS_WRITE") != nullptr;
  const char* dumpDir = std::getenv("VORN_OUTPUT_DUMP_DIR");
  const std::string path = ChecksumFile();
  const auto committed = ReadChecksums(path);
  if (!write) {
    ASSERT_FALSE(committed.empty()) << "no checksums in " << path;
  }
  std::ostringstream table;
  table << "# Made by tools/make_output_checksums.sh: FNV-1a 64 of the output floats of each case of\n"
        << "# tests/battery/output_guard_test.cpp (" << (VectorKernelsRun() ? "vector" : "portable")
        << " kernels).\n";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<float> out = Render(c);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(Clean(out));
    const std::string sum = Hex(Checksum(out));
    table << c.name << ' ' << sum << '\n';
    if (dumpDir) {
      std::ofstream dump(std::string(dumpDir) + "/" + c.name + ".f32", std::ios::binary);
      dump.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
    }
    if (write) continue;
    const auto it = committed.find(c.name);
    if (it == committed.end()) {
      ADD_FAILURE() << "no committed checksum";
    } else {
      EXPECT_EQ(sum, it->second) << "the output moved";
    }
  }
  if (write) {
    std::ofstream file(path);
    file << table.str();
    ASSERT_TRUE(file.good()) << path;
  }
}

}  // namespace
}  // namespace battery
