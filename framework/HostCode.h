#pragma once
// Identifies the host program from the name the host binding reports, and turns host and plug-in
// format codes back into display texts.

#include <cstddef>

// -1 not identified yet, 0 no key matched, 1..45 a known host (10, 11 and 19 are never produced).
enum HostCode {
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostSonar = 5,
  kHostVegas = 6,
  kHostFL = 7,
  kHostSamplitude = 8,
  kHostAbletonLive = 9,
  kHostMelodyne = 12,
  kHostVSTScanner = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostSAWStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostWavelab = 29,
  kHostReason = 30,
  kHostGoldWave = 31,
  kHostWaveform = 32,
  kHostBitwig = 33,
  kHostAudacity = 34,
  kHostAcoustica = 35,
  kHostPluginDoctor = 36,
  kHostIzotopeRX = 37,
  kHostSAVIHost = 38,
  kHostBlueCat = 39,
  kHostSadie = 40,
  kHostSpectraLayers = 41,
  kHostVSTHost = 42,
  kHostVSTPluginAnalyser = 43,
  kHostWavosaur = 44,
  kHostLiveProfessor = 45,
};

enum PluginFormat {
  kFormatVST2 = 0,
  kFormatVST3 = 1,
  kFormatAU = 2,
  kFormatRTAS = 3,
  kFormatAAX = 4,
  kFormatApp = 5
};

// Lower-cases in (C library tolower) into out, cut to the capacity and always terminated.
void CopyLowerCase(char* out, std::size_t outCapacity, const char* in);
// The code of the first key of the host table contained in the lower-cased name; 0 when none is.
// Any length of name is accepted; null behaves like "".
int MatchHostName(const char* name);
// The display name of a host code; "Unknown" for codes without one.
const char* HostCodeToName(int code);
// "VST2", "VST3", "AU", "RTAS", "AAX", "App", or "" for any other code.
const char* PluginFormatName(int formatCode);
// The architecture text shown in the editor's information menu.
const char* PluginArchName();
