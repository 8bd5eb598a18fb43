#include "platform/rtas_host/StartupPreset.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The plug-in reads no preset file larger than this, and no document nested deeper.
constexpr size_t kMaxPresetFileBytes = 4u << 20;
constexpr int kMaxNestingDepth = 64;

std::string WithoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Where the plug-in keeps its user files: $XDG_DATA_HOME when it is absolute (the XDG rules make a
// relative one invalid), else the home folder's .local/share ($HOME, else the password database's
// entry); "" when there is none.
std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return WithoutTrailingSlashes(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home) return WithoutTrailingSlashes(home) + "/.local/share";
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? WithoutTrailingSlashes(user->pw_dir) + "/.local/share" : std::string();
}

bool IsNameStart(unsigned char c) {
  return c == '_' || c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether elements nest deeper than the plug-in reads, counted as it counts them: the markup
// followed as TinyXML follows it (comments, CDATA, "<!" and "<?" nodes, quoted attribute values).
// TinyXML parses nesting recursively, so deeper text is not given to it at all.
bool NestsTooDeep(const char* p) {
  int depth = 0;
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    const char* q = p + 1;
    const char* end = nullptr;
    if (std::strncmp(q, "!--", 3) == 0) {
      end = std::strstr(q + 3, "-->");
      if (end) end += 2;
    } else if (std::strncmp(q, "![CDATA[", 8) == 0) {
      end = std::strstr(q + 8, "]]>");
      if (end) end += 2;
    } else if (IsNameStart(static_cast<unsigned char>(*q))) {
      char quote = 0, last = 0;
      for (; *q && (quote || *q != '>'); ++q) {
        if (quote) {
          if (*q == quote) quote = 0;
        } else if (*q == '"' || *q == '\'') {
          quote = *q;
        }
        if (*q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') last = *q;
      }
      if (*q && last != '/' && ++depth > kMaxNestingDepth) return true;
      end = *q ? q : nullptr;
    } else {
      // An end tag closes one element; outside every element TinyXML keeps it as an unknown node.
      if (*q == '/' && depth > 0) --depth;
      end = std::strchr(q, '>');
    }
    if (!end) return false;
    p = end + 1;
  }
  return false;
}

// The file's text with line ends made "\n", as the plug-in reads it; false with the reason.
bool ReadText(const std::string& path, std::string* text, std::string* whyNot) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *whyNot = std::string("it cannot be read: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) <= kMaxPresetFileBytes;
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
    ok = bytes.size() <= kMaxPresetFileBytes;  // it may have grown since fstat
  }
  close(fd);
  if (!ok) {
    *whyNot = bytes.size() > kMaxPresetFileBytes || static_cast<size_t>(st.st_size) > kMaxPresetFileBytes
                  ? "it is larger than any preset can be (4 MB)"
                  : "it cannot be read";
    return false;
  }
  text->clear();
  for (size_t i = 0; i < bytes.size(); ++i) {
    *text += bytes[i] == '\r' ? '\n' : bytes[i];
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  return true;
}

// "The first child named `name` is an element holding exactly `text`".
bool ChildTextIs(const TiXmlElement* parent, const char* name, const std::string& text) {
  const TiXmlNode* node = parent->FirstChild(name);
  const TiXmlElement* e = node ? node->ToElement() : nullptr;
  return e && (e->GetText() ? std::string(e->GetText()) : std::string()) == text;
}

// Whether the plug-in applies a document; false with the reason.
bool IsPresetOf(const std::string& text, const std::string& vendor, const std::string& product,
                std::string* whyNot) {
  TiXmlDocument doc;
  if (!NestsTooDeep(text.c_str())) {
    // TinyXML steps over a multi-byte character by its lead byte: a text that ends inside one is
    // followed by zero bytes, so that no step goes past the end.
    std::string padded = text;
    padded.append(4, '\0');
    doc.Parse(padded.c_str());
  }
  if (text.find_first_not_of(" \t\n") == std::string::npos) {
    *whyNot = "it is empty";
    return false;
  }
  if (NestsTooDeep(text.c_str()) || doc.Error()) {
    *whyNot = "it is no XML document";
    return false;
  }
  const TiXmlElement* root = doc.FirstChildElement("PresetXMLTree");
  const TiXmlNode* version = root ? root->FirstChild("PluginVersion") : nullptr;
  if (!root || !ChildTextIs(root, "PluginVendor", vendor) || !ChildTextIs(root, "PluginName", product) ||
      !version || !version->ToElement()) {
    *whyNot = "it is not a preset of " + product;
    return false;
  }
  const TiXmlNode* presetNode = root->FirstChild("Preset");
  const TiXmlElement* preset = presetNode ? presetNode->ToElement() : nullptr;
  const TiXmlAttribute* name = preset ? preset->FirstAttribute() : nullptr;
  const TiXmlNode* list = name && std::string(name->Name()) == "name" ? preset->FirstChild("Parameter") : nullptr;
  const TiXmlNode* first = list ? list->FirstChild() : nullptr;
  const TiXmlElement* param = first ? first->ToElement() : nullptr;
  for (const TiXmlElement* e = param; e; e = e->NextSiblingElement())
    if (e->ValueStr() != "Param") param = nullptr;
  if (!param) {
    *whyNot = "it holds no preset with a list of parameters";
    return false;
  }
  return true;
}

}  // namespace

StartupPreset FindStartupPreset(const std::string& vendor, const std::string& product) {
  StartupPreset preset;
  const std::string data = DataFolder();
  if (data.empty() || product.empty()) return preset;
  const std::string path = data + "/" + product + "/RTAS/default.vrx";
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return preset;
  preset.path = path;
  std::string text;
  preset.applied = ReadText(path, &text, &preset.whyNot) && IsPresetOf(text, vendor, product, &preset.whyNot);
  return preset;
}
