#include "platform/rtas_host/InstanceSettings.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr long kMaxStateFileBytes = 64L * 1024 * 1024;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A number in the C locale, the whole text consumed.
bool ParseNumber(const std::string& text, double* value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto r = std::from_chars(begin, end, *value);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

// Host values sit on a grid of 2^-32 of the range: show them rounded to a millionth of it.
double Snap(double v, double min, double max) {
  const double q = (max - min) * 1e-6;
  return q > 0 ? min + std::round((v - min) / q) * q : v;
}

std::string FormatNumber(double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

bool ReadStateFile(const std::string& path, OSType chunkId, std::vector<unsigned char>* chunk,
                   std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot read state file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (static_cast<long>(bytes.size() + n) > kMaxStateFileBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) {
    *error = "cannot read state file \"" + path + "\"";
    return false;
  }
  PlugInChunk view{bytes.data(), static_cast<int>(bytes.size())};
  if (tooLarge || bytes.size() < static_cast<size_t>(PlugInChunk::kHeaderSize) ||
      view.ReadSize() != static_cast<int32_t>(bytes.size()) || view.ReadID() != chunkId) {
    *error = "corrupt state file \"" + path + "\": not a saved state of this plug-in";
    return false;
  }
  *chunk = std::move(bytes);
  return true;
}

bool WriteStateFile(const std::string& path, const std::vector<unsigned char>& chunk, std::string* error) {
  std::string temp = path + ".partXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = "cannot write state file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < chunk.size()) {
    const ssize_t w = write(fd, chunk.data() + done, chunk.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  const bool ok = done == chunk.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write state file \"" + path + "\": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

int FindPreset(HostInstance& instance, const std::string& preset) {
  CEffectProcess* p = instance.Process();
  const int count = p->CountPrograms();
  std::string name;
  for (int i = 0; i < count; ++i)
    if (p->GetProgramName(i, &name) && strcasecmp(name.c_str(), preset.c_str()) == 0) return i;
  double number = 0.0;
  if (ParseNumber(preset, &number) && number == std::floor(number) && number >= 1 && number <= count &&
      p->GetProgramName(static_cast<int>(number) - 1, &name))
    return static_cast<int>(number) - 1;
  return -1;
}

bool ParseAssignment(HostInstance& instance, const std::string& text, int* control, int32_t* hostValue,
                     std::string* error) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) {
    *error = "--set needs \"Parameter Name=value\", got \"" + text + "\"";
    return false;
  }
  const std::string name = Trim(text.substr(0, eq));
  const std::string valueText = Trim(text.substr(eq + 1));
  const int index = instance.FindControl(name);
  CPluginControl* c = instance.Process()->ControlAt(index);
  if (!c || index == instance.Process()->GetMasterBypassIndex()) {
    *error = "unknown parameter \"" + name + "\" (see the info command for the names)";
    return false;
  }
  double v = 0.0;
  if (auto* list = dynamic_cast<CPluginControl_List*>(c)) {
    const auto& texts = list->GetTexts();
    for (size_t k = 0; k < texts.size(); ++k) {
      if (strcasecmp(texts[k].c_str(), valueText.c_str()) == 0) {
        *control = index;
        *hostValue = list->IntToHostValue(static_cast<int>(k));
        return true;
      }
    }
    if (!ParseNumber(valueText, &v) || v != std::floor(v) || v < list->GetMin() || v > list->GetMax()) {
      *error = "value \"" + valueText + "\" for \"" + name + "\" is not one of: " + DescribeControl(*c);
      return false;
    }
    *control = index;
    *hostValue = list->IntToHostValue(static_cast<int>(v));
    return true;
  }
  if (!ParseNumber(valueText, &v)) {
    *error = "value \"" + valueText + "\" for \"" + name + "\" is not a number";
    return false;
  }
  if (auto* d = dynamic_cast<CPluginControl_Discrete*>(c)) {
    if (v != std::floor(v) || v < d->GetMin() || v > d->GetMax()) {
      *error = "value " + valueText + " for \"" + name + "\" is out of range: a whole number in " +
               std::to_string(d->GetMin()) + " .. " + std::to_string(d->GetMax());
      return false;
    }
    *control = index;
    *hostValue = d->IntToHostValue(static_cast<int>(v));
    return true;
  }
  if (auto* k = dynamic_cast<CPluginControl_Continuous*>(c)) {
    if (v < k->GetMin() || v > k->GetMax()) {
      *error = "value " + valueText + " for \"" + name + "\" is out of range " + FormatNumber(k->GetMin()) +
               " .. " + FormatNumber(k->GetMax());
      return false;
    }
    *control = index;
    *hostValue = k->DoubleToHostValue(v);
    return true;
  }
  *error = "parameter \"" + name + "\" cannot be set";
  return false;
}

bool CheckSettings(HostInstance& instance, const InstanceSettings& s, std::string* error) {
  if (!s.stateFile.empty()) {
    std::vector<unsigned char> chunk;
    if (!ReadStateFile(s.stateFile, instance.ChunkID(), &chunk, error)) return false;
  }
  if (!s.preset.empty() && FindPreset(instance, s.preset) < 0) {
    *error = "unknown preset \"" + s.preset + "\" (see the info command for the presets)";
    return false;
  }
  for (const std::string& a : s.assignments) {
    int control = 0;
    int32_t value = 0;
    if (!ParseAssignment(instance, a, &control, &value, error)) return false;
  }
  return true;
}

bool ApplySettings(HostInstance& instance, const InstanceSettings& s, std::string* error) {
  if (!s.stateFile.empty()) {
    std::vector<unsigned char> chunk;
    if (!ReadStateFile(s.stateFile, instance.ChunkID(), &chunk, error)) return false;
    if (instance.LoadChunk(chunk) != 0) {
      *error = "corrupt state file \"" + s.stateFile + "\": the plug-in could not read it";
      return false;
    }
  }
  if (!s.preset.empty()) {
    const int index = FindPreset(instance, s.preset);
    if (index < 0 || !instance.Process()->SelectProgram(index)) {
      *error = "unknown preset \"" + s.preset + "\"";
      return false;
    }
  }
  for (const std::string& a : s.assignments) {
    int control = 0;
    int32_t value = 0;
    if (!ParseAssignment(instance, a, &control, &value, error)) return false;
    instance.SetControl(control, value);
  }
  instance.Process()->ServiceIdle();  // values the plug-in reported come back before audio starts
  return true;
}

std::string DescribeControl(const CPluginControl& c) {
  std::ostringstream out;
  if (auto* list = dynamic_cast<const CPluginControl_List*>(&c)) {
    const auto& texts = list->GetTexts();
    for (size_t k = 0; k < texts.size(); ++k) out << (k ? " | " : "") << texts[k];
    const int d = list->HostValueToInt(list->GetDefaultValue());
    if (d >= 0 && static_cast<size_t>(d) < texts.size()) out << ", default " << texts[static_cast<size_t>(d)];
  } else if (auto* dis = dynamic_cast<const CPluginControl_Discrete*>(&c)) {
    out << dis->GetMin() << " .. " << dis->GetMax() << ", default "
        << dis->HostValueToInt(dis->GetDefaultValue());
  } else if (auto* con = dynamic_cast<const CPluginControl_Continuous*>(&c)) {
    out << FormatNumber(con->GetMin()) << " .. " << FormatNumber(con->GetMax()) << ", default "
        << FormatNumber(Snap(con->HostValueToDouble(con->GetDefaultValue()), con->GetMin(), con->GetMax()));
  } else if (dynamic_cast<const CPluginControl_OnOff*>(&c)) {
    out << "off | on, default " << (c.GetDefaultValue() > 0 ? "on" : "off");
  }
  return out.str();
}
