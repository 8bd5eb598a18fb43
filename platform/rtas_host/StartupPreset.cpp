#include "platform/rtas_host/StartupPreset.h"

#include <sys/stat.h>

#include <string>

#include "framework/state/PresetXml.h"
#include "platform/desktop/UserFolders.h"

StartupPreset FindStartupPreset(const std::string& vendor, const std::string& product) {
  StartupPreset preset;
  const std::string data = AppSupportDir();
  if (data.empty() || product.empty()) return preset;
  const std::string path = data + "/" + product + "/RTAS/default.vrx";
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return preset;
  preset.path = path;
  // Read and checked by the plug-in's own reader, so that what is said here is what the plug-in did.
  std::string text;
  if (!ReadPresetFileText(path, &text)) {
    preset.whyNot = static_cast<unsigned long long>(st.st_size) > kMaxPresetFileBytes
                        ? "it is larger than any preset can be (4 MB)"
                        : "it cannot be read";
    return preset;
  }
  PresetXmlContent content;
  switch (ReadPresetXml(text.c_str(), vendor, product, &content)) {
    case PresetXmlStatus::kOk:
      preset.applied = true;
      break;
    case PresetXmlStatus::kNotXml:
      preset.whyNot = text.find_first_not_of(" \t\n") == std::string::npos ? "it is empty" : "it is no XML document";
      break;
    case PresetXmlStatus::kForeign:
      preset.whyNot = "it is not a preset of " + product;
      break;
    case PresetXmlStatus::kNoPreset:
    case PresetXmlStatus::kNoParameters:
    case PresetXmlStatus::kForeignElement:
      preset.whyNot = "it holds no preset with a list of parameters";
      break;
  }
  return preset;
}
