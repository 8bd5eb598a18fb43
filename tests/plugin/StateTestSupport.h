#pragma once
// What the state and file-action tests share: plug-in instances with a scripted editor in a private
// per-user folder, chunk byte helpers, and a distinctive state to save.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fakes/ScriptedGraphics.h"
#include "plugin/EditorFactory.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/StateChunk.h"
#include "plugin/VORNMono.h"

namespace vorn::test {

using Bytes = std::vector<unsigned char>;

inline IGraphics* MakeScriptedEditor(IPlugBase* plug, int w, int h, int fps) {
  return new ScriptedGraphics(plug, w, h, fps);
}

// Instances made while this lives get an editor that records its message dialogs.
struct ScriptedEditors {
  ScriptedEditors() { SetPluginEditorMaker(&MakeScriptedEditor); }
  ~ScriptedEditors() { SetPluginEditorMaker(nullptr); }
};

inline Bytes SaveState(VORNMono& plug) {
  IChunkBuffer out;
  EXPECT_TRUE(plug.SerializeState(&out));
  const unsigned char* p = out.GetBytes();
  return p ? Bytes(p, p + out.Size()) : Bytes();
}

inline IChunkBuffer ChunkOf(const Bytes& bytes) {
  IChunkBuffer c;
  if (!bytes.empty()) c.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

inline uint32_t WordAt(const Bytes& b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void SetWord(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void SetDouble(Bytes& b, std::size_t at, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(bits >> (8 * i));
}

// A spectrum the flat default is not: ascending frequencies, levels of either sign of -18 dB.
inline void FillSpectrum(CustomThresholdSpectrum& t, std::mt19937& rng) {
  std::uniform_real_distribution<double> step(1.0, 200.0), level(0.001, 2.0);
  double f = 10.0;
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    f += step(rng);
    t.frequencies[i] = f;
    t.levels[i] = level(rng);
  }
  t.count = kCustomThresholdBands;
}

// Every parameter to a random value through the editor's path (handlers run), both spectra,
// their names and the audio folder; the A/B store holds a different random set.
inline void Randomise(VORNMono& plug, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < plug.NParams(); ++i) plug.SetParameterFromGUI(i, unit(rng));
  plug.CaptureCurrent();
  for (int i = 0; i < plug.NParams(); ++i) plug.SetParameterFromGUI(i, unit(rng));
  IMutexLock lock(plug.GetMutex());
  FillSpectrum(plug.mCurrentThreshold, rng);
  FillSpectrum(plug.mOtherThreshold, rng);
  plug.mCurrentThresholdName = "Vocal " + std::to_string(seed);
  plug.mOtherThresholdName = "Drums \xC3\xBC " + std::to_string(seed);
  plug.audioFolder = "/music/takes " + std::to_string(seed) + "/";
  plug.PushCustomThreshold();
}

}  // namespace vorn::test
