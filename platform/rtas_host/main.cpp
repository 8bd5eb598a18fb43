// vorn-host: runs the plug-in on Linux as its host would.
//
//   vorn-host render IN OUT [--sidechain SC] [--state FILE] [--preset NAME|NUMBER] [--set "Name=value"]...
//                    [--save-state FILE] [--png FILE] [--block N] [--bypass]
//   vorn-host editor [--state FILE] [--preset NAME|NUMBER] [--set "Name=value"]... [--save-state FILE]
//                    [--png FILE]
//   vorn-host info
//   vorn-host --version
//
// Every command takes --plugin FILE (default: libVORNMono.so beside this program).

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtas_host/EditorSession.h"
#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/PlugInBundle.h"
#include "platform/rtas_host/PresetMenu.h"
#include "platform/rtas_host/RenderJob.h"
#include "platform/rtas_host/StandardStreams.h"
#include "platform/rtas_host/StartupPreset.h"

namespace {

const char* kUsage =
    "usage:\n"
    "  vorn-host render IN OUT [--sidechain SC] [--state FILE] [--preset NAME|NUMBER]\n"
    "                   [--set \"Parameter Name=value\"]... [--save-state FILE] [--png FILE]\n"
    "                   [--block N] [--bypass]\n"
    "  vorn-host editor [--state FILE] [--preset NAME|NUMBER] [--set \"Parameter Name=value\"]...\n"
    "                   [--save-state FILE] [--png FILE]\n"
    "  vorn-host info\n"
    "  vorn-host --version\n"
    "IN and OUT may be - (standard input, standard output). OUT's extension names its format: .wav,\n"
    ".aif/.aiff/.aifc, .caf, .w64, .rf64, .au/.snd (32-bit float), .flac (24-bit), .ogg/.oga (Vorbis);\n"
    "standard output, a pipe or a FIFO gets a WAV stream (AIFF-C if named .aif, .aiff or .aifc).\n"
    "--state, --preset and --set apply in the order given: a state sets everything, a preset what its\n"
    "presets hold (as a pick in the editor's preset menu), --set one parameter.\n"
    "options for every command: --plugin FILE (default: libVORNMono.so beside vorn-host)\n";

std::string DefaultPluginPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libVORNMono.so";
  self[n] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/') + 1);
  return dir + "libVORNMono.so";
}

int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "vorn-host: %s\n", message.c_str());
  return code;
}

std::string OSTypeText(OSType id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((id >> shift) & 0xff);
  return s;
}

// The library's channel-format codes in words.
std::string ChannelFormatText(int format) {
  static const struct {
    int code;
    const char* words;
  } kFormats[] = {{0, "mono"},       {1, "stereo"},     {2, "3 channels"}, {3, "4 channels"},
                  {5, "5 channels"}, {6, "6 channels"}, {8, "7 channels"}, {12, "8 channels"}};
  for (const auto& f : kFormats)
    if (f.code == format) return f.words;
  return "no channels";
}

int RunInfo(PlugInBundle& bundle) {
  CEffectGroup* g = bundle.Group();
  std::printf("%s by %s (maker id %s), version %d\n", g->GetProductName().c_str(), g->GetMakerName().c_str(),
              OSTypeText(g->GetMakerID()).c_str(), g->GetProductVersion());
  for (int t = 0; t < g->CountEffectTypes(); ++t) {
    CEffectTypeRTAS* type = g->EffectTypeAt(t);
    std::printf("effect type %s \"%s\": plug-in id %s, category %d, %s in, %s out (and a side-chain input,\n"
                "  which this host feeds from --sidechain)\n",
                OSTypeText(type->GetTypeID()).c_str(), type->GetDisplayName().c_str(),
                OSTypeText(type->GetPlugInID()).c_str(), type->GetCategory(),
                ChannelFormatText(type->GetInputFormat()).c_str(), ChannelFormatText(type->GetOutputFormat()).c_str());
  }
  CEffectTypeRTAS* type = g->EffectTypeAt(0);
  if (!type) return Fail("the plug-in registers no effect type");
  HostInstance instance(type, HostInstance::Setup());
  if (!instance.Valid()) return Fail("the plug-in could not make an instance");
  std::printf("latency: %d samples at 44100 Hz\n", instance.LatencyAfterSilence(false));
  const StartupPreset startup = FindStartupPreset(g->GetMakerName(), g->GetProductName());
  if (startup.applied)
    std::printf("start-up preset \"%s\": every new instance starts from it (the defaults of numbers\n"
                "  and the \"starts at\" of lists below)\n",
                startup.path.c_str());
  else if (!startup.path.empty())
    std::printf("start-up preset \"%s\" not applied: %s; every new instance starts from the factory values\n",
                startup.path.c_str(), startup.whyNot.c_str());

  std::printf(
      "\nparameters (host controls; set with --set \"Name=value\", a list by its value or its number;\n"
      "default: the control's, what a host resets it to: for a number the value a new instance starts\n"
      "with, a start-up preset included; for a list the factory value, and \"starts at\" where a new\n"
      "instance starts elsewhere):\n");
  CEffectProcess* p = instance.Process();
  for (int i = 1; i <= p->CountControls(); ++i) {
    if (i == p->GetMasterBypassIndex()) continue;
    const CPluginControl* c = p->ControlAt(i);
    const std::string name = c->GetName().substr(0, c->GetName().find('\n'));
    std::printf("  %3d  %s: %s\n", i, name.c_str(), DescribeControl(*c).c_str());
  }
  if (p->IsValidControlIndex(p->GetMasterBypassIndex()))
    std::printf("host control %d is the host's master bypass: use --bypass\n", p->GetMasterBypassIndex());

  std::vector<std::string> presets;
  std::string error;
  if (ListPresets(instance, &presets, &error)) {
    std::printf("\npresets of the editor's preset menu (use --preset NAME or NUMBER):\n");
    std::printf("  Init  the factory values of what presets hold (\"Reset to Default\")\n");
    for (size_t k = 0; k < presets.size(); ++k) std::printf("  %3zu  %s\n", k + 1, presets[k].c_str());
  } else {
    std::printf("\nno presets: %s\n", error.c_str());
  }
  return 0;
}

// What went to standard output (the summary, info, help) is written at the end, as cp and sox write
// it: a write that failed (a full disk, a closed or broken standard output) is a failure of the
// command. The result, or 1 with a message.
int CloseStandardOutput(int result) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int why = errno;
  const bool failed = !flushed || std::ferror(stdout) != 0;
  // Nothing left to write, a standard output that was closed from the start (held, see
  // StandardStreams.h) is no failure.
  if (!failed && std::fclose(stdout) == 0) return result;
  const int reason = failed ? why : errno;
  Fail(std::string("cannot write standard output") +
       (reason != 0 ? std::string(": ") + std::strerror(reason) : ""));
  return result != 0 ? result : 1;
}

int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Asked for anywhere, help and the version answer alone.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("vorn-host %s (the stand-in host of VORNMono)\n", VORN_HOST_VERSION);
      return 0;
    }
  }
  const std::string command = argv[1];
  if (command != "render" && command != "editor" && command != "info")
    return Fail("unknown command \"" + command + "\"\n" + kUsage, 2);

  std::string pluginPath = DefaultPluginPath();
  RenderOptions render;
  EditorOptions editor;
  InstanceSettings settings;
  std::vector<std::string> positional, files;  // files: every file named, the positional ones too
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool takesValue = a == "--plugin" || a == "--sidechain" || a == "--preset" || a == "--set" ||
                            a == "--state" || a == "--save-state" || a == "--block" || a == "--png";
    const char* v = takesValue && i + 1 < argc ? argv[++i] : nullptr;
    if (takesValue && !v) return Fail("option " + a + " needs a value", 2);
    const bool takesFile = a == "--plugin" || a == "--sidechain" || a == "--state" || a == "--save-state" || a == "--png";
    if (takesFile && !*v) return Fail("option " + a + " needs a file name", 2);
    if (takesFile) files.push_back(v);
    const bool configures = command != "info";
    if (a == "--plugin") {
      pluginPath = v;
    } else if (a == "--sidechain" && command == "render") {
      render.sideChain = v;
    } else if (a == "--preset" && configures) {
      settings.Add(SettingStep::Kind::kPreset, v);
    } else if (a == "--set" && configures) {
      settings.Add(SettingStep::Kind::kSet, v);
    } else if (a == "--state" && configures) {
      settings.Add(SettingStep::Kind::kState, v);
    } else if (a == "--save-state" && configures) {
      render.saveState = editor.saveState = v;
    } else if (a == "--png" && configures) {
      render.png = editor.png = v;
    } else if (a == "--block" && command == "render") {
      char* end = nullptr;
      const long n = std::strtol(v, &end, 10);
      if (!*v || *end || n < 1 || n > 65536) return Fail("--block needs a whole number in 1 .. 65536", 2);
      render.blockSize = static_cast<int>(n);
    } else if (a == "--bypass" && command == "render") {
      render.bypass = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("unknown option \"" + a + "\" for " + command + "\n" + kUsage, 2);
    } else {
      positional.push_back(a);
    }
  }
  const size_t wanted = command == "render" ? 2 : 0;
  if (positional.size() > wanted) return Fail("unexpected argument \"" + positional[wanted] + "\"", 2);
  if (positional.size() < wanted)
    return Fail("render needs an input and an output file\n" + std::string(kUsage), 2);
  for (size_t k = 0; k < positional.size(); ++k)
    if (positional[k].empty()) return Fail(std::string("the ") + (k == 0 ? "input" : "output") + "'s name is empty", 2);

  // What the names of descriptors among them lead to is taken before any file is opened: later the
  // program's own files (the plug-in, an input) would be found at the numbers nothing was open at.
  files.insert(files.end(), positional.begin(), positional.end());
  files.push_back(pluginPath);
  HoldNamedDescriptors(files);

  PlugInBundle bundle;
  std::string error;
  if (!bundle.Open(pluginPath, &error)) return Fail(error);
  int result = 0;
  if (command == "info") {
    result = RunInfo(bundle);
  } else if (command == "render") {
    render.input = positional[0];
    render.output = positional[1];
    render.settings = settings;
    render.progress = isatty(STDERR_FILENO) != 0;
    // Standard output that carries an output (the audio, the state, the picture, by any of its
    // names or as the file it was redirected to) is left to it: the summary goes with the messages.
    // So is standard output redirected into an input, which the summary must not be added to.
    bool outputOnStdout = false;
    // A standard output closed at the start is no file an output could be (one that reaches it fails).
    for (const std::string* out : {&render.output, &render.saveState, &render.png})
      outputOnStdout = outputOnStdout || OutputFile::NamesStandardOutput(*out) ||
                       (!StandardStreamClosed(STDOUT_FILENO) && SameFile(*out, "/proc/self/fd/1"));
    std::string intoAnInput;
    outputOnStdout = outputOnStdout ||
                     !OutputsApart({{"-", "standard output"}},
                                   RenderInputs(render, bundle.File(),
                                                StartupPresetPath(bundle.Group()->GetProductName())),
                                   &intoAnInput);
    result = RunRender(bundle, render, outputOnStdout ? stderr : stdout, &error);
    if (result != 0) Fail(error);
  } else {
    editor.settings = settings;
    result = RunEditor(bundle, editor, &error);
    if (result != 0) Fail(error);
  }
  bundle.Close();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream must not lend its number to one.
  std::string error;
  if (!HoldClosedStandardStreams(&error)) return Fail(error);
  return CloseStandardOutput(RunCommand(argc, argv));
}

// fontconfig, which the plug-in's editor uses, keeps a few hundred bytes of its parsed
// configuration for the life of the process; a sanitizer build should report only leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// libX11 releases a display's lock once more than it took it when a lost connection's exit handler
// returns (a connection killed or its server gone): ThreadSanitizer reports that as an unlock of an
// unlocked mutex inside libX11. Naming only libX11's own library keeps every report of ours.
extern "C" const char* __tsan_default_suppressions() { return "mutex:libX11.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
