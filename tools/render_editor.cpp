// render_editor: draws the plug-in's editor without a window into a PNG, at a chosen GUI scale and
// with chosen settings, so the editor can be looked at on any machine.
//
//   render_editor [--scale INDEX] [--preset FILE.vrx] [--state FILE] [--set PARAM=VALUE ...] OUT.png
//
// --scale   GUI scale index 0..12 (0.5 .. 3.0; 3 is 100 %), default 3
// --preset  a ".vrx" preset file, applied as the preset bar's load would apply its parameters
// --state   a state chunk as the plug-in writes it (SerializeState)
// --set     a parameter index and its plain value, e.g. --set 134=1 for the smart page; repeatable
//
// The images are read below the source tree's resources/ folder.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plugin/EditorControlsLayout.h"
#include "plugin/EditorLayout.h"
#include "editor/EditorSnapshot.h"
#include "graphics/IGraphics.h"
#include "plugin/VORNMono.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: render_editor [--scale 0..12] [--preset FILE.vrx] [--state FILE] [--set PARAM=VALUE]... "
               "OUT.png\n");
  return 2;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

void SplitPath(const std::string& path, std::string* folder, std::string* name, std::string* ext) {
  const std::string::size_type slash = path.rfind('/');
  *folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string::size_type dot = file.rfind('.');
  *ext = dot == std::string::npos ? std::string() : file.substr(dot);
  *name = dot == std::string::npos ? file : file.substr(0, dot);
}

// Every parameter's value as the plug-in's own handling would take it, then the editor follows.
void ApplyAllParams(VORNMono* plug) {
  for (int i = 0; i < kNumParams; ++i) plug->UpdateMirrorFromParam(i);
  plug->PushParamsToEditor();
}

}  // namespace

int main(int argc, char** argv) {
  int scaleIndex = 3;
  std::string preset, state, out;
  std::vector<std::pair<int, double>> sets;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--scale" && hasValue) {
      scaleIndex = std::atoi(argv[++i]);
    } else if (arg == "--preset" && hasValue) {
      preset = argv[++i];
    } else if (arg == "--state" && hasValue) {
      state = argv[++i];
    } else if (arg == "--set" && hasValue) {
      const std::string kv = argv[++i];
      const std::string::size_type eq = kv.find('=');
      if (eq == std::string::npos) return Usage();
      sets.emplace_back(std::atoi(kv.substr(0, eq).c_str()), std::atof(kv.substr(eq + 1).c_str()));
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      return Usage();
    }
  }
  if (out.empty() || scaleIndex < 0 || scaleIndex > 12) return Usage();

  StaticInit_PluginUnit();
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  IGraphics* graphics = plug->GetGraphics();
  if (!graphics) return 1;

  if (!state.empty()) {
    std::vector<unsigned char> bytes;
    if (!ReadFile(state, &bytes) || bytes.empty()) {
      std::fprintf(stderr, "render_editor: cannot read %s\n", state.c_str());
      return 1;
    }
    IChunkBuffer chunk;
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    if (plug->UnserializeState(&chunk, 0) < 0) {
      std::fprintf(stderr, "render_editor: %s is not a state of this plug-in\n", state.c_str());
      return 1;
    }
  }
  if (!preset.empty()) {
    std::string folder, name, ext, presetName;
    SplitPath(preset, &folder, &name, &ext);
    if (!plug->LoadPresetXMLFileWithData("Quendrasyn", "VORNMono", "2.2.5", folder, name, ext, &presetName, false,
                                         false, nullptr)) {
      std::fprintf(stderr, "render_editor: cannot load the preset %s\n", preset.c_str());
      return 1;
    }
    ApplyAllParams(plug.get());
  }
  for (const auto& kv : sets) {
    IParam* p = plug->GetParam(kv.first);
    if (!p) {
      std::fprintf(stderr, "render_editor: no parameter %d\n", kv.first);
      return 1;
    }
    p->SetValue(kv.second);
  }
  if (!sets.empty()) ApplyAllParams(plug.get());
  UpdateControlVisibility(plug.get());
  UpdateBandControlsVisibility(plug.get());

  // What opening the editor at that scale does: the window's size, then the rebuild with kept controls.
  plug->ApplyScaleIndex(scaleIndex);
  graphics->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
  plug->BuildEditor(kEditorLayoutRescale);

  if (!RenderEditorFrame(graphics) || !graphics->GetDrawBitmap() ||
      !WriteBitmapPng(*graphics->GetDrawBitmap(), out)) {
    std::fprintf(stderr, "render_editor: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// fontconfig keeps a few hundred bytes of its parsed configuration for the life of the process;
// a sanitizer build of this tool should report only leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
