#include "platform/rtas_host/StartupPreset.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "framework/state/PresetXml.h"
#include "platform/desktop/UserFolders.h"

std::string StartupPresetPath(const std::string& product) {
  const std::string data = AppSupportDir();
  if (data.empty() || product.empty()) return "";
  return data + "/" + product + "/RTAS/default.vrx";
}

StartupPreset FindStartupPreset(const std::string& vendor, const std::string& product) {
  StartupPreset preset;
  const std::string path = StartupPresetPath(product);
  if (path.empty()) return preset;
  // Only a regular file is read (a FIFO is not even opened, so nothing waits for its writer); what
  // else is there, and a folder this user may not look into, is said, since the plug-in applies
  // none of them.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int why = errno;
    struct stat link;
    const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (why == ELOOP)
      preset.whyNot = isLink ? "it is a loop of symbolic links" : "its path is a loop of symbolic links";
    else if (why == ENOENT && isLink)
      preset.whyNot = "it is a symbolic link to a file that is not there";
    else if (why == EACCES)
      preset.whyNot = "this user may not look into its folder";
    else
      return preset;  // nothing there
    preset.path = path;
    return preset;
  }
  preset.path = path;
  if (!S_ISREG(st.st_mode)) {
    preset.whyNot = S_ISDIR(st.st_mode)    ? "it is a folder"
                    : S_ISFIFO(st.st_mode) ? "it is a FIFO"
                                           : "it is no regular file";
    return preset;
  }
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
