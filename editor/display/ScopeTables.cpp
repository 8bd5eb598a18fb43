/*
 * Builds the scope's fixed lookup data: a log-frequency colour gradient, a note-name lookup, the
 * overlay label sets and the grid frequency table. FrequencyGradientColor and NoteNameForFrequency
 * compute from their argument on every call. The overlay sets are built on the first call to
 * ScopeOverlaySets and reused after that. The grid table is a constant array returned by pointer.
 */
#include "editor/display/ScopeTables.h"

#include <cmath>
#include <cstdio>

namespace {

struct Rgb {
  int r, g, b;
};
// Eight stops, with the first repeated so that the top of the range may blend into it.
constexpr Rgb kGradientStops[9] = {{231, 33, 75},  {241, 111, 50}, {253, 199, 50},
                                   {126, 188, 111}, {20, 146, 104}, {19, 124, 168},
                                   {48, 57, 142},  {135, 45, 138}, {231, 33, 75}};
constexpr double kLn10 = 2.302585092994046;
constexpr double kLn22000 = 9.998797732340453;
// With these constants, 10 Hz maps to gradient position 0 and 22000 Hz maps to position 7.
constexpr double kLn2200 = 7.696212639346407;  // ln 22000 - ln 10: seven steps over that

double RoundTo2(double v) { return std::floor(v * 100.0 + 0.5) / 100.0; }

BandLabelSet MakePianoKeys() {
  static const char* const kWhiteNames[7] = {"C", "D", "E", "F", "G", "A", "B"};
  static const int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
  static const char* const kBlackNames[5][2] = {{"C#", "Db"}, {"D#", "Eb"}, {"F#", "Gb"}, {"G#", "Ab"}, {"A#", "Bb"}};
  static const int kBlackSemitones[5] = {1, 3, 6, 8, 10};
  static const int kBlackBoundaries[5] = {1, 2, 4, 5, 6};  // white-key boundary each black key sits on

  // Key n is n semitones above the note at n = 0, with n = 57 at 440 Hz. For example, centreOf(0)
  // = 440 · 2^(-57/12) ≈ 16.35 Hz.
  auto centreOf = [](int n) { return 440.0 * std::pow(2.0, (n - 57) / 12.0); };
  BandLabelSet set;
  set.name = "PianoKeys";
  char text[32];
  // Nine octaves of twelve keys make 108 labels. Each octave adds its seven white keys and then
  // its five black keys, so the list is not in ascending frequency order.
  for (int octave = 0; octave <= 8; ++octave) {
    const double base = centreOf(12 * octave) * std::pow(2.0, -1.0 / 24.0);  // low edge of C
    for (int k = 0; k < 7; ++k) {
      const double centre = centreOf(12 * octave + kWhiteSemitones[k]);
      BandLabel key;
      std::snprintf(text, sizeof text, "%s%d", kWhiteNames[k], octave);
      key.name = text;
      key.shortName = text;
      // The hit range reaches a quarter tone to each side of the centre. For A4 (octave 4, k 5, n
      // 57): 427.47 Hz to 452.89 Hz.
      key.lowHz = RoundTo2(centre * std::pow(2.0, -1.0 / 24.0));
      key.highHz = RoundTo2(centre * std::pow(2.0, 1.0 / 24.0));
      key.pianoKey = true;
      // White keys are drawn in seven equal log-width slots across the octave, starting at the low
      // edge of C, rather than at their pitch.
      key.keyDrawLowHz = RoundTo2(base * std::pow(2.0, k / 7.0));
      key.keyDrawHighHz = RoundTo2(base * std::pow(2.0, (k + 1) / 7.0));
      set.labels.push_back(key);
    }
    for (int k = 0; k < 5; ++k) {
      const double centre = centreOf(12 * octave + kBlackSemitones[k]);
      BandLabel key;
      std::snprintf(text, sizeof text, "%s%d/%s%d", kBlackNames[k][0], octave, kBlackNames[k][1], octave);
      key.name = text;
      key.shortName = text;
      key.lowHz = RoundTo2(centre * std::pow(2.0, -1.0 / 24.0));
      key.highHz = RoundTo2(centre * std::pow(2.0, 1.0 / 24.0));
      key.pianoKey = true;
      key.blackKey = true;
      const int j = kBlackBoundaries[k];
      // A black key's drawn slot is one seventh of the octave wide, centred on the boundary
      // between white slots j-1 and j.
      key.keyDrawLowHz = RoundTo2(base * std::pow(2.0, (j - 0.5) / 7.0));
      key.keyDrawHighHz = RoundTo2(base * std::pow(2.0, (j + 0.5) / 7.0));
      set.labels.push_back(key);
    }
  }
  return set;
}

struct RangeRow {
  const char* name;
  const char* shortName;
  double lo, hi;
};

// Copies each row's names and edges unchanged; enabled keeps its default true and the piano-key
// fields stay false and zero.
BandLabelSet MakeRanges(const char* name, std::initializer_list<RangeRow> rows) {
  BandLabelSet set;
  set.name = name;
  for (const RangeRow& row : rows) {
    BandLabel label;
    label.name = row.name;
    label.shortName = row.shortName;
    label.lowHz = row.lo;
    label.highHz = row.hi;
    set.labels.push_back(label);
  }
  return set;
}

// One piano-key set plus thirteen range sets gives the fourteen entries; the order here is the
// overlay selection order.
std::vector<BandLabelSet> MakeOverlaySets() {
  std::vector<BandLabelSet> sets;
  sets.push_back(MakePianoKeys());
  sets.push_back(MakeRanges("General 1", {{"SUB BASS", "SB", 0, 40},
                                          {"BASS", "B", 40, 160},
                                          {"UPPER BASS", "UB", 160, 300},
                                          {"LOWER MID", "LM", 300, 800},
                                          {"MID", "M", 800, 2500},
                                          {"UPPER MID", "UM", 2500, 5000},
                                          {"HIGH", "H", 5000, 10000},
                                          {"ULTRA HIGH", "UH", 10000, 20000}}));
  sets.push_back(MakeRanges("General 2", {{"RUMBLE", "RU", 0, 60},
                                          {"BOTTOM", "BO", 60, 100},
                                          {"WARMTH", "WA", 100, 450},
                                          {"HONK", "HO", 450, 1000},
                                          {"TINNY", "TI", 1000, 2000},
                                          {"CRUNCH", "CR", 2000, 4000},
                                          {"PRESENCE", "PR", 4000, 6000},
                                          {"DEFINITION", "DE", 6000, 10000},
                                          {"AIR", "AI", 10000, 20000}}));
  // The bounds are the C centres of successive octaves as centreOf gives them, e.g. 16.35 =
  // centreOf(0) and 32.7 = centreOf(12).
  sets.push_back(MakeRanges("Octaves", {{"0", "0", 16.35, 32.7},
                                        {"1", "1", 32.7, 65.41},
                                        {"2", "2", 65.41, 130.81},
                                        {"3", "3", 130.81, 261.63},
                                        {"4", "4", 261.63, 523.25},
                                        {"5", "5", 523.25, 1046.5},
                                        {"6", "6", 1046.5, 2093},
                                        {"7", "7", 2093, 4186.01},
                                        {"8", "8", 4186.01, 8372.02}}));
  sets.push_back(MakeRanges("Vocal", {{"RUMBLE", "RU", 0, 100},
                                      {"MUD", "MU", 200, 500},
                                      {"WORD CLARITY", "WO", 800, 1500},
                                      {"PRESENCE", "PR", 2500, 4500},
                                      {"SIBILANTS", "SI", 5000, 10000},
                                      {"AIR", "AI", 10000, 16000}}));
  sets.push_back(MakeRanges("Bass Guitar", {{"RUMBLE", "RU", 0, 70},
                                            {"BODY", "BO", 80, 200},
                                            {"MUD", "MU", 250, 500},
                                            {"DEFINITION", "DE", 500, 800},
                                            {"ATTACK", "AT", 1200, 1500},
                                            {"STRING NOISE", "ST", 2000, 5000}}));
  sets.push_back(MakeRanges("Electric Guitar", {{"RUMBLE", "RU", 0, 120},
                                                {"BODY", "BO", 150, 300},
                                                {"CHARACTER", "CH", 300, 1000},
                                                {"HONK", "HO", 1000, 2000},
                                                {"PRESENCE", "PR", 3000, 10000}}));
  sets.push_back(MakeRanges("Acoustic Guitar", {{"RUMBLE", "RU", 0, 70},
                                                {"WOOD", "WO", 200, 400},
                                                {"WARMTH", "WA", 500, 1000},
                                                {"DEFINITION", "DE", 1500, 2500},
                                                {"AIR", "AI", 7000, 10000}}));
  sets.push_back(MakeRanges("Piano", {{"LOW END", "LE", 0, 50},
                                      {"WARMTH", "WA", 50, 250},
                                      {"BODY", "BO", 250, 3000},
                                      {"PRESENCE", "PR", 3000, 5000},
                                      {"ATTACK", "AT", 5000, 6000},
                                      {"CLARITY", "CL", 7000, 9000},
                                      {"SHARP", "SH", 10000, 15000}}));
  sets.push_back(MakeRanges("Strings", {{"LOW END", "LE", 0, 50},
                                        {"WEIGHT", "WE", 80, 300},
                                        {"ATTACK", "AT", 500, 1000},
                                        {"NOISES", "NO", 2000, 5000},
                                        {"SPARKLE", "SP", 7000, 12000}}));
  sets.push_back(MakeRanges("Drums:Bass", {{"LOW END", "LE", 0, 40},
                                           {"BODY", "BO", 90, 145},
                                           {"MUD", "MU", 250, 600},
                                           {"KNOCK", "KN", 2000, 4000},
                                           {"CLICK", "CL", 4000, 8000}}));
  sets.push_back(MakeRanges("Drums:Snare", {{"LOW END", "LE", 0, 120},
                                            {"BODY", "BO", 200, 400},
                                            {"RING", "RI", 400, 600},
                                            {"SMACK", "SM", 2000, 4000},
                                            {"DEFINITION", "DE", 6000, 10000}}));
  sets.push_back(MakeRanges("Drums:Tom", {{"LOW END", "LE", 0, 100},
                                          {"BODY", "BO", 100, 300},
                                          {"ATTACK", "AT", 3000, 5000},
                                          {"PRESENCE", "PR", 5000, 12000}}));
  sets.push_back(MakeRanges("Drums:HiHat Cymbals", {{"LOW END", "LE", 0, 200},
                                                    {"CLANK", "CL", 200, 400},
                                                    {"AIR", "AI", 6000, 15000}}));
  return sets;
}

// Labels: 1, 2 and 5 of each decade; the kHz ones from 1000 up.
constexpr GridFrequency kGridFrequencies[kGridFrequencyCount] = {
    {0, "", 7},       {1, "1", 7},      {2, "2", 7},      {3, "", 7},      {4, "", 7},    {5, "5", 7},
    {6, "", 7},       {7, "", 7},       {8, "", 7},       {9, "", 7},      {0, "", 4},    {10, "10", 4},
    {20, "20", 4},    {30, "", 4},      {40, "", 4},      {50, "50", 4},   {60, "", 4},   {70, "", 4},
    {80, "", 4},      {90, "", 4},      {0, "", 2},       {100, "100", 2}, {200, "200", 2}, {300, "", 2},
    {400, "", 2},     {500, "500", 2},  {600, "", 2},     {700, "", 2},    {800, "", 2},  {900, "", 2},
    {0, "", 3},       {1000, "1K", 3},  {2000, "2K", 3},  {3000, "", 3},   {4000, "", 3}, {5000, "5K", 3},
    {6000, "", 3},    {7000, "", 3},    {8000, "", 3},    {9000, "", 3},   {10000, "10K", 1}, {20000, "20K", 1},
};

}  // namespace

IColor FrequencyGradientColor(double hz) {
  // Zero gives minus infinity and negative or NaN input gives NaN; all of these leave v at 0 and
  // come out as the first stop.
  double lnf = std::log(hz);
  if (lnf > kLn22000) lnf = kLn22000;
  double v = 0.0;
  if (lnf >= kLn10) v = (lnf - kLn10) * 7.0 / kLn2200;  // NaN fails the test and stays at 0
  // k is held to 0..7 so that k + 1 stays inside the nine-entry table. At 22000 Hz, v is 7 with t
  // 0, which gives stop 7 unblended.
  int k = static_cast<int>(std::floor(v));
  if (k < 0) k = 0;
  if (k > 7) k = 7;
  const double t = v - k;
  const Rgb& a = kGradientStops[k];
  const Rgb& b = kGradientStops[k + 1];
  // Channels are truncated, not rounded. At 1000 Hz, v = 4.189, so stops 4 and 5 blend at t 0.189,
  // which gives (19, 141, 116).
  return IColor(255, static_cast<int>(a.r * (1.0 - t) + b.r * t), static_cast<int>(a.g * (1.0 - t) + b.g * t),
                static_cast<int>(a.b * (1.0 - t) + b.b * t));
}

const std::vector<BandLabelSet>& ScopeOverlaySets() {
  // A function-local static is built once, on the first call, and every caller then reads the same
  // vector.
  static const std::vector<BandLabelSet> sets = MakeOverlaySets();
  return sets;
}

const GridFrequency* ScopeGridFrequencies() { return kGridFrequencies; }

NoteName NoteNameForFrequency(double hz) {
  static const char* const kNames[12] = {"A %d", "A#%d", "B %d", "C %d", "C#%d", "D %d",
                                         "D#%d", "E %d", "F %d", "F#%d", "G %d", "G#%d"};
  NoteName out{};
  // Written as a negated test so that NaN also takes the "---" path.
  if (!(hz >= 10.0 && hz <= 20000.0)) {
    std::snprintf(out.name, sizeof out.name, "---");
    std::snprintf(out.cents, sizeof out.cents, "---");
    out.octave = 0;
    return out;
  }
  const double b = (std::log10(hz) - 2.6434526764861874) / 0.3010299956639812 + 4.0;
  int octave = static_cast<int>(std::floor(b));
  // c is the position inside the octave in cents, 0 to 1199.99, where 0 is the note named first in
  // kNames.
  const double c = (b - octave) * 1200.0;
  int k = 0;
  double cents = c;
  if (c < 50.0) {
    k = 0;
  } else if (c >= 1150.0) {
    k = 0;
    cents = c - 1200.0;
    octave += 1;
  } else {
    // Rounds to the nearest semitone; e.g. c 320 gives k 3 ("C"), cents 20, and the octave goes up
    // by one.
    k = static_cast<int>(std::floor(c / 100.0 + 0.5));
    cents = c - 100.0 * k;
    if (k >= 3) octave += 1;  // C and above belong to the next octave number
  }
  std::snprintf(out.name, sizeof out.name, kNames[k], octave);
  const int g = static_cast<int>(std::floor(cents + 0.5));
  if (g < 0) {
    // Single-digit values get a leading space so that the text keeps its width: -5 gives " -5C",
    // -12 gives "-12C", 5 gives " +5C" and 20 gives "+20C".
    std::snprintf(out.cents, sizeof out.cents, g > -10 ? " %dC" : "%dC", g);
  } else if (g > 0) {
    std::snprintf(out.cents, sizeof out.cents, g < 10 ? " +%dC" : "+%dC", g);
  } else {
    std::snprintf(out.cents, sizeof out.cents, " +0C");
  }
  out.octave = octave;
  return out;
}
