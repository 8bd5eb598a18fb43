#pragma once
// One plug-in instance per fuzz process, with a headless editor and its per-user folders in a
// private temporary folder, and the checks every plug-in target shares.
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/IGraphicsHeadless.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"
#include "tests/support/TempDir.h"

namespace fuzzplug {

using Bytes = std::vector<unsigned char>;

inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string tmpl = vorn::test::TempPattern("vorn_fuzz_plugin_XXXXXX");
    // A plain array: no destructor runs before the cleanup at exit.
    static char made[4096];
    if (tmpl.size() >= sizeof made || !mkdtemp(tmpl.data())) std::abort();
    std::snprintf(made, sizeof made, "%s", tmpl.c_str());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::string(tmpl);
  }();
  return folder;
}

inline VORNMono& Plug() {
  static VORNMono* plug = [] {
    setenv("XDG_DATA_HOME", Folder().c_str(), 1);
    SetPluginEditorMaker([](IPlugBase* p, int w, int h, int fps) -> IGraphics* {
      return new IGraphicsHeadless(p, w, h, fps);
    });
    return new VORNMono();  // kept for the life of the process; no worker thread
  }();
  return *plug;
}

inline Bytes Save(VORNMono& plug) {
  IChunkBuffer out;
  if (!plug.SerializeState(&out)) std::abort();
  return Bytes(out.GetBytes(), out.GetBytes() + out.Size());
}

inline IChunkBuffer ChunkOf(const unsigned char* data, size_t size) {
  IChunkBuffer c;
  if (size > 0) c.PutBytes(data, static_cast<int>(size));
  return c;
}

// Every parameter finite and inside its range; the current spectrum usable by the engine.
inline void CheckSound(VORNMono& plug) {
  for (int i = 0; i < plug.NParams(); ++i) {
    const IParam* p = plug.GetParam(i);
    const double v = p->Value();
    if (!std::isfinite(v) || v < p->GetMin() || v > p->GetMax()) std::abort();
  }
  const CustomThresholdSpectrum& t = plug.mCurrentThreshold;
  if (!IsValidThresholdSpectrum(t.count, t.frequencies, t.levels)) std::abort();
  const CustomThresholdSpectrum& o = plug.mOtherThreshold;
  if (!IsValidThresholdSpectrum(o.count, o.frequencies, o.levels)) std::abort();
}

// Back to the saved state, exactly.
inline void Restore(VORNMono& plug, const Bytes& base) {
  IChunkBuffer c = ChunkOf(base.data(), base.size());
  if (plug.UnserializeState(&c, 0) != static_cast<int>(base.size())) std::abort();
  if (Save(plug) != base) std::abort();
}

}  // namespace fuzzplug
