#include "platform/rtas_host/InstanceSettings.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/PresetMenu.h"

namespace {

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

// Decimals that show every point of a step's grid (0.1 -> 1, 0.01 -> 2, 1 -> 0); -1 for no grid.
int GridDecimals(double step) {
  if (!(step > 0.0)) return -1;
  for (int d = 0; d <= 6; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
  }
  return 6;
}

// A value as the control shows it: on its step's grid (host values sit on a finer grid of 2^-32 of
// the range, which would show as 3.00001), or with six significant digits without one.
std::string FormatOnGrid(double v, double min, double step) {
  const int decimals = GridDecimals(step);
  if (decimals >= 0) v = min + std::round((v - min) / step) * step;
  char buf[64];
  if (decimals >= 0)
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  else
    std::snprintf(buf, sizeof buf, "%.6g", v);
  std::string text = buf;
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);  // no "-0.0"
  return text;
}

double StepOf(const CPluginControl_Continuous& c) {
  const auto* linear = dynamic_cast<const CPluginControl_Linear*>(&c);
  return linear ? linear->GetStep() : 0.0;
}

std::string ListChoices(const CPluginControl_List& list) {
  std::ostringstream out;
  const auto& texts = list.GetTexts();
  for (size_t k = 0; k < texts.size(); ++k) out << (k ? " | " : "") << Trim(texts[k]) << " (" << k << ")";
  return out.str();
}

// A host value as the control shows it, on its grid; "" for a control of no known kind.
std::string ValueText(const CPluginControl& c, int32_t hostValue) {
  if (auto* list = dynamic_cast<const CPluginControl_List*>(&c)) {
    const auto& texts = list->GetTexts();
    const int k = list->HostValueToInt(hostValue);
    return k >= 0 && static_cast<size_t>(k) < texts.size() ? Trim(texts[static_cast<size_t>(k)]) : std::string();
  }
  if (auto* dis = dynamic_cast<const CPluginControl_Discrete*>(&c)) return std::to_string(dis->HostValueToInt(hostValue));
  if (auto* con = dynamic_cast<const CPluginControl_Continuous*>(&c))
    return FormatOnGrid(con->HostValueToDouble(hostValue), con->GetMin(), StepOf(*con));
  if (dynamic_cast<const CPluginControl_OnOff*>(&c)) return hostValue > 0 ? "on" : "off";
  return {};
}

bool IsMasterBypass(HostInstance& instance, int control) {
  return control == instance.Process()->GetMasterBypassIndex();
}

bool LoadState(HostInstance& instance, const std::string& path, std::string* error) {
  std::vector<unsigned char> chunk;
  if (!ReadStateFile(path, instance.ChunkID(), &chunk, error)) return false;
  if (instance.LoadChunk(chunk) != 0) {
    *error = "corrupt state file \"" + path + "\": the plug-in could not read it";
    return false;
  }
  return true;
}

bool SetControl(HostInstance& instance, const std::string& assignment, std::string* error) {
  int control = 0;
  int32_t value = 0;
  if (!ParseAssignment(instance, assignment, &control, &value, error)) return false;
  instance.SetControl(control, value);
  return true;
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
  if (tooLarge) {
    *error = "corrupt state file \"" + path + "\": larger than any saved state (" +
             std::to_string(kMaxStateFileBytes / (1024 * 1024)) + " MB)";
    return false;
  }
  PlugInChunk view{bytes.data(), static_cast<int>(bytes.size())};
  if (bytes.size() < static_cast<size_t>(PlugInChunk::kHeaderSize) ||
      view.ReadSize() != static_cast<int32_t>(bytes.size()) || view.ReadID() != chunkId) {
    *error = "corrupt state file \"" + path + "\": not a saved state of this plug-in";
    return false;
  }
  *chunk = std::move(bytes);
  return true;
}

bool WriteStateFile(OutputFile* out, const std::vector<unsigned char>& chunk, std::string* error) {
  return out->Write(chunk.data(), chunk.size(), error) && out->Close(error);
}

bool ApplySettings(HostInstance& instance, const InstanceSettings& settings, std::string* presets, int* status,
                   std::string* error) {
  for (const SettingStep& step : settings.steps) {
    bool ok = true, mistyped = false;
    switch (step.kind) {
      case SettingStep::Kind::kState:
        ok = LoadState(instance, step.text, error);
        break;
      case SettingStep::Kind::kPreset: {
        PresetChoice chosen;
        ok = RecallPreset(instance, step.text, &chosen, error, &mistyped);
        if (ok && presets) {
          if (!presets->empty()) *presets += ", ";
          *presets += "preset " + (chosen.number > 0 ? std::to_string(chosen.number) + " " : "") + "\"" +
                      chosen.name + "\"";
        }
        break;
      }
      case SettingStep::Kind::kSet:
        // Whatever stops an assignment is in the text typed: no "=", no such parameter, no such value.
        ok = SetControl(instance, step.text, error);
        mistyped = !ok;
        break;
    }
    if (!ok) {
      *status = mistyped ? kWrongCommandLine : kJobFailed;
      return false;
    }
    instance.Process()->ServiceIdle();  // values the plug-in reported come back before the next step
  }
  return true;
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
  if (c && IsMasterBypass(instance, index)) {
    *error = "\"" + name + "\" is the host's bypass: use --bypass";
    return false;
  }
  if (!c) {
    *error = "unknown parameter \"" + name + "\" (see the info command for the names)";
    return false;
  }
  double v = 0.0;
  if (auto* list = dynamic_cast<CPluginControl_List*>(c)) {
    // A value text first (any case), then the text's index.
    const auto& texts = list->GetTexts();
    for (size_t k = 0; k < texts.size(); ++k) {
      if (strcasecmp(Trim(texts[k]).c_str(), valueText.c_str()) == 0) {
        *control = index;
        *hostValue = list->IntToHostValue(static_cast<int>(k));
        return true;
      }
    }
    if (!ParseNumber(valueText, &v) || v != std::floor(v) || v < list->GetMin() || v > list->GetMax()) {
      *error = "value \"" + valueText + "\" for \"" + name + "\" is none of its values (or their numbers): " +
               ListChoices(*list);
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
      *error = "value " + valueText + " for \"" + name + "\" is out of range " +
               FormatOnGrid(k->GetMin(), k->GetMin(), StepOf(*k)) + " .. " +
               FormatOnGrid(k->GetMax(), k->GetMin(), StepOf(*k));
      return false;
    }
    *control = index;
    *hostValue = k->DoubleToHostValue(v);
    return true;
  }
  *error = "parameter \"" + name + "\" cannot be set";
  return false;
}

bool ControlShows(HostInstance& instance, const std::string& name, const std::string& text) {
  const auto* list = dynamic_cast<const CPluginControl_List*>(instance.Process()->ControlAt(instance.FindControl(name)));
  return list && strcasecmp(ValueText(*list, list->GetValue()).c_str(), text.c_str()) == 0;
}

std::string DescribeControl(const CPluginControl& c) {
  std::ostringstream out;
  if (auto* list = dynamic_cast<const CPluginControl_List*>(&c)) {
    out << ListChoices(*list);
  } else if (auto* dis = dynamic_cast<const CPluginControl_Discrete*>(&c)) {
    out << dis->GetMin() << " .. " << dis->GetMax();
  } else if (auto* con = dynamic_cast<const CPluginControl_Continuous*>(&c)) {
    const double step = StepOf(*con), min = con->GetMin();
    out << FormatOnGrid(min, min, step) << " .. " << FormatOnGrid(con->GetMax(), min, step);
  } else if (dynamic_cast<const CPluginControl_OnOff*>(&c)) {
    out << "off | on";
  }
  const std::string defaultText = ValueText(c, c.GetDefaultValue()), valueText = ValueText(c, c.GetValue());
  if (!defaultText.empty()) out << ", default " << defaultText;
  if (valueText != defaultText) out << ", starts at " << valueText;
  return out.str();
}

std::string StartupPresetOf(const std::string& product) {
  // Where the plug-in looks: $XDG_DATA_HOME (the XDG rules ignore a relative value), else the home
  // folder's .local/share ($HOME, else the password database's entry).
  auto withoutTrailingSlashes = [](std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
  };
  std::string data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const passwd* user = home && *home ? nullptr : getpwuid(getuid());
  if (xdg && xdg[0] == '/')
    data = withoutTrailingSlashes(xdg);
  else if (home && *home)
    data = withoutTrailingSlashes(home) + "/.local/share";
  else if (user && user->pw_dir)
    data = withoutTrailingSlashes(user->pw_dir) + "/.local/share";
  if ((data.empty() && !(xdg && xdg[0] == '/')) || product.empty()) return {};
  const std::string path = data + "/" + product + "/RTAS/default.vrx";
  // The plug-in tells no host whether it applied the file, and its values need not differ from the
  // host controls' defaults: a regular file that can be opened is taken as the one it read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? path : std::string();
}
