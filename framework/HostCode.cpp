#include "framework/HostCode.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

struct HostKey {
  const char* key;
  int code;
};

// Tested in this order; the first key contained in the name wins, so longer keys come before the
// shorter ones they contain ("liveprofessor" before "live"). "gold" giving Audition is how the
// table has always behaved; GoldWave is recognised only through "gwvst".
const HostKey kHostKeys[] = {
    {"cubase", 3},
    {"reaper", 1},
    {"nuendo", 4},
    {"cakewalk", 5},
    {"samplitude", 8},
    {"fruity", 7},
    {"liveprofessor", 45},
    {"live", 9},
    {"melodyne", 12},
    {"vstmanlib", 13},
    {"aulab", 14},
    {"garageband", 22},
    {"forte", 15},
    {"chainer", 16},
    {"audition", 17},
    {"gold", 17},
    {"orion", 18},
    {"sawstudio", 20},
    {"logic", 21},
    {"digital", 23},
    {"audiomulch", 25},
    {"presonus", 26},
    {"vst3plugintesthost", 27},
    {"protools", 2},
    {"ardour", 28},
    {"standalone", 24},
    {"wavelab", 29},
    {"reason", 30},
    {"gwvst", 31},
    {"waveform", 32},
    {"bitwig studio", 33},
    {"vegas", 6},
    {"audacity", 34},
    {"acoustica", 35},
    {"plugindoctor", 36},
    {"izotope rx", 37},
    {"savihost", 38},
    {"blue cat's vst host", 39},
    {"sadie", 40},
    {"spectralayers", 41},
    {"vsthost", 42},
    {"vst plugin analyser", 43},
    {"wavosaur", 44},
};

// Index = code; null where a code has no display name.
const char* const kHostNames[] = {
    nullptr,        "Reaper",
    "ProTools",     "Cubase",
    "Nuendo",       "Sonar",
    nullptr,        "FLStudio",
    "Samplitude",   "Live",
    nullptr,        nullptr,
    "Melodyne",     "VSTScanner",
    "AULab",        "Forte",
    "Chainer",      "Audition",
    "Orion",        nullptr,
    "SAWStudio",    "Logic",
    "GarageBand",   "DigitalPerformer",
    "Standalone",   "AudioMulch",
    "StudioOne",    "VST3PluginTestHost",
    "Ardour",       "WaveLab",
    "Reason",       "GoldWave",
    "Waveform",     "Bitwig",
    "Audacity",     "Acoustica",
    "PluginDoctor", "iZotope RX Audio Editor",
    "SAVIHost",     "Blue Cat's VST Host",
    "Sadie",        "SpectraLayers",
    "VSTHost",      "VST Plugin Analyser",
    "Wavosaur",     "LiveProfessor",
};
constexpr int kHostNameCount = static_cast<int>(sizeof kHostNames / sizeof kHostNames[0]);
static_assert(sizeof kHostKeys / sizeof kHostKeys[0] == 43, "43 host keys");
static_assert(kHostNameCount == 46, "display names for codes 0..45");

const char* const kFormatNames[] = {"VST2", "VST3", "AU", "RTAS", "AAX", "App"};

char LowerChar(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

void CopyLowerCase(char* out, std::size_t outCapacity, const char* in) {
  if (!out || outCapacity == 0) return;
  if (!in) in = "";
  std::size_t n = 0;
  for (; n + 1 < outCapacity && in[n] != '\0'; ++n) out[n] = LowerChar(in[n]);
  out[n] = '\0';
}

int MatchHostName(const char* name) {
  // The name comes from the host: lower-case all of it, whatever its length, without a fixed buffer.
  std::string lower(name ? name : "");
  for (char& c : lower) c = LowerChar(c);
  for (const HostKey& k : kHostKeys) {
    if (lower.find(k.key) != std::string::npos) return k.code;
  }
  return kHostUnknown;
}

const char* HostCodeToName(int code) {
  if (code < 0 || code >= kHostNameCount || !kHostNames[code]) return "Unknown";
  return kHostNames[code];
}

const char* PluginFormatName(int formatCode) {
  if (formatCode < 0 || formatCode >= static_cast<int>(sizeof kFormatNames / sizeof kFormatNames[0]))
    return "";
  return kFormatNames[formatCode];
}

const char* PluginArchName() {
  return "x32";
}
