#include "framework/state/PresetXml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/NumberText.h"

namespace {

// A preset document is four elements deep. TinyXML parses nested elements recursively, so a chunk
// or file of a few hundred kilobytes of "<a>" would run the stack out; such text is refused before
// TinyXML sees it.
constexpr int kMaxNestingDepth = 64;

bool IsNameStart(unsigned char c) {
  return c == '_' || c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Follows the markup the way TinyXML does (comments, CDATA, declarations and other "<!" / "<?"
// nodes, quoted attribute values) and reports whether elements nest deeper than the limit.
bool NestsTooDeep(const char* p) {
  int depth = 0;
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    const char* q = p + 1;
    if (std::strncmp(q, "!--", 3) == 0) {
      const char* e = std::strstr(q + 3, "-->");
      if (!e) return false;
      p = e + 3;
    } else if (std::strncmp(q, "![CDATA[", 8) == 0) {
      const char* e = std::strstr(q + 8, "]]>");
      if (!e) return false;
      p = e + 3;
    } else if (*q == '/') {
      // Outside every element TinyXML keeps a stray end tag as an unknown node: it closes nothing.
      if (depth > 0) --depth;
      const char* e = std::strchr(q, '>');
      if (!e) return false;
      p = e + 1;
    } else if (IsNameStart(static_cast<unsigned char>(*q))) {
      char quote = 0;
      char last = 0;
      while (*q && (quote || *q != '>')) {
        if (quote) {
          if (*q == quote) quote = 0;
        } else if (*q == '"' || *q == '\'') {
          quote = *q;
        }
        if (*q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') last = *q;
        ++q;
      }
      if (!*q) return false;
      if (last != '/' && ++depth > kMaxNestingDepth) return true;
      p = q + 1;
    } else {
      const char* e = std::strchr(q, '>');
      if (!e) return false;
      p = e + 1;
    }
  }
  return false;
}

bool ParseDocument(const char* text, TiXmlDocument* doc) {
  if (text == nullptr || NestsTooDeep(text)) return false;
  // In UTF-8 mode TinyXML steps over a whole multi-byte character by its lead byte, so a text that
  // ends inside one makes it step past the terminator and read on behind the text. The zero bytes
  // after the terminator catch every such step (a character has at most four bytes).
  std::string padded(text);
  padded.append(4, '\0');
  doc->Parse(padded.c_str());
  return !doc->Error();
}

// Length of the well-formed UTF-8 character at p (at most n bytes available), 0 when malformed.
std::size_t Utf8CharLength(const unsigned char* p, std::size_t n) {
  std::size_t len;
  if (p[0] < 0x80) return 1;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    len = 2;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    len = 3;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    len = 4;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Texts are written as UTF-8 in a document without an encoding declaration. A byte that is not part
// of a well-formed character (a Latin-1 name read from a document that declared that encoding)
// would be taken by TinyXML as the lead of a longer character and swallow the closing quote, so the
// document written with it would not load again. Such bytes are written as '?'.
std::string WellFormedUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8CharLength(p + i, text.size() - i);
    if (len == 0) {
      out += '?';
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

TiXmlElement* AddTextElement(TiXmlNode* parent, const char* name, const std::string& text) {
  auto* e = new TiXmlElement(name);
  if (!text.empty()) e->LinkEndChild(new TiXmlText(WellFormedUtf8(text)));
  parent->LinkEndChild(e);
  return e;
}

// An element's text; an element without text counts as the empty text.
std::string TextOf(const TiXmlElement* e) {
  const char* t = e->GetText();
  return t ? std::string(t) : std::string();
}

// "The first child named n must be an element whose text equals expected".
bool ChildTextEquals(const TiXmlElement* root, const char* n, const std::string& expected) {
  const TiXmlNode* node = root->FirstChild(n);
  const TiXmlElement* e = node ? node->ToElement() : nullptr;
  return e && TextOf(e) == expected;
}

}  // namespace

std::string PrintPresetXml(const PresetIdentity& identity, const std::string& presetName,
                           const std::vector<PresetXmlParam>& params, const std::string* data) {
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement("PresetXMLTree");
  root->SetAttribute("version", "1");
  doc.LinkEndChild(root);
  AddTextElement(root, "PluginVendor", identity.vendor);
  AddTextElement(root, "PluginName", identity.name);
  AddTextElement(root, "PluginVersion", identity.version);
  if (data) AddTextElement(root, "Data", *data);
  auto* preset = new TiXmlElement("Preset");
  preset->SetAttribute("name", WellFormedUtf8(presetName));
  root->LinkEndChild(preset);
  auto* list = new TiXmlElement("Parameter");
  preset->LinkEndChild(list);
  for (const PresetXmlParam& p : params) {
    auto* e = new TiXmlElement("Param");
    e->SetAttribute("name", WellFormedUtf8(p.name));
    // TinyXML's own double attribute uses the process locale and "%g"; the format is "%f" in "C".
    e->SetAttribute("val", FormatFixed6(p.value));
    list->LinkEndChild(e);
  }
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

PresetXmlStatus ReadPresetXml(const char* text, const std::string& vendor, const std::string& name,
                              PresetXmlContent* out) {
  TiXmlDocument doc;
  if (!ParseDocument(text, &doc)) return PresetXmlStatus::kNotXml;
  const TiXmlElement* root = doc.FirstChildElement("PresetXMLTree");
  if (!root) return PresetXmlStatus::kForeign;
  if (!ChildTextEquals(root, "PluginVendor", vendor) || !ChildTextEquals(root, "PluginName", name))
    return PresetXmlStatus::kForeign;
  const TiXmlNode* version = root->FirstChild("PluginVersion");
  if (!version || !version->ToElement()) return PresetXmlStatus::kForeign;

  PresetXmlContent content;
  if (const TiXmlNode* data = root->FirstChild("Data")) {
    if (const TiXmlElement* e = data->ToElement()) {
      content.hasData = true;
      content.data = TextOf(e);
    }
  }

  const TiXmlNode* presetNode = root->FirstChild("Preset");
  const TiXmlElement* preset = presetNode ? presetNode->ToElement() : nullptr;
  const TiXmlAttribute* first = preset ? preset->FirstAttribute() : nullptr;
  if (!first || std::string(first->Name()) != "name") return PresetXmlStatus::kNoPreset;
  content.presetName = first->Value();

  const TiXmlNode* list = preset->FirstChild("Parameter");
  const TiXmlNode* child = list ? list->FirstChild() : nullptr;
  const TiXmlElement* e = child ? child->ToElement() : nullptr;
  if (!e) return PresetXmlStatus::kNoParameters;
  for (; e; e = e->NextSiblingElement()) {
    if (e->ValueStr() != "Param") return PresetXmlStatus::kForeignElement;
    const char* paramName = e->Attribute("name");
    if (!paramName) continue;
    PresetXmlEntry entry;
    entry.name = paramName;
    entry.hasValue = ParseFiniteDouble(e->Attribute("val"), &entry.value);
    content.params.push_back(std::move(entry));
  }
  *out = std::move(content);
  return PresetXmlStatus::kOk;
}

bool IsWellFormedXml(const char* text) {
  TiXmlDocument doc;
  return ParseDocument(text, &doc);
}

bool ReadPresetFileText(const std::string& path, std::string* text) {
  // Non-blocking open, so that a FIFO cannot hang the caller; only regular files are read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > kMaxPresetFileBytes) {
    close(fd);
    return false;
  }
  // Read at most one byte past the cap, in case the file grew since fstat.
  std::string bytes;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxPresetFileBytes) {
      ok = false;
      break;
    }
  }
  close(fd);
  if (!ok) return false;
  // Line ends as TinyXML's own file loader makes them: "\r\n" and a lone "\r" become "\n".
  std::string normalised;
  normalised.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      normalised += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      normalised += bytes[i];
    }
  }
  *text = std::move(normalised);
  return true;
}

bool ReplaceFileWithText(const std::string& path, const std::string& text) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // The mode passes through the umask like any new file the user saves.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  int failure = 0;  // the first errno; the clean-up below must not replace it
  auto check = [&](bool ok) {
    if (!ok && failure == 0) failure = errno != 0 ? errno : EIO;
    return ok;
  };
  const char* p = text.data();
  std::size_t left = text.size();
  while (failure == 0 && left > 0) {
    errno = 0;
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (!check(n > 0)) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (failure == 0) check(fsync(fd) == 0);
  check(close(fd) == 0);
  if (failure == 0) check(std::rename(temp.c_str(), path.c_str()) == 0);
  if (failure == 0) return true;
  unlink(temp.c_str());
  errno = failure;
  return false;
}
