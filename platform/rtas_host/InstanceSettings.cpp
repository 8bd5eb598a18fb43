/*
 * Turns command-line setting steps into loaded state chunks, preset recalls and control values for
 * a HostInstance, and turns control values back into text. ApplySettings walks the steps in order,
 * sending each to ReadStateFile and LoadState, to RecallPreset or to ParseAssignment, and services
 * the process's idle after each one. CheckWhatWasTyped runs the same parsing on a throw-away
 * instance, so typing errors show before any file is read. Values are matched and printed by
 * control kind, tested in a fixed order with lists first, and continuous values are snapped to
 * their step's grid for display.
 */
#include "platform/rtas_host/InstanceSettings.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/PresetMenu.h"
#include "platform/rtas_host/StandardStreams.h"

namespace {

// Only spaces and tabs are stripped; an all-blank string gives empty text.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A number in the C locale, the whole text consumed.
bool ParseNumber(const std::string& text, double* value) {
  // A leading plus is skipped because from_chars does not accept one. Trailing text, out-of-range
  // values, infinity and NaN all fail.
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto r = std::from_chars(begin, end, *value);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

// Decimals that show every point of a step's grid (0.1 -> 1, 0.01 -> 2, 1 -> 0); -1 for no grid.
int GridDecimals(double step) {
  // Finds the smallest d up to 6 for which step times 10^d lies within a relative 1e-6 of a whole
  // number: 0.25 gives 2 and 0.5 gives 1. Steps finer than that stop at 6, and the negated test
  // also catches NaN.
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
  // Snaps to min + k*step. With min -48, step 0.1 and v 3.0000001, (v-min)/step is 510.000001, k
  // is 510, and the text is "3.0".
  if (decimals >= 0) v = min + std::round((v - min) / step) * step;
  char buf[64];
  if (decimals >= 0)
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  else
    std::snprintf(buf, sizeof buf, "%.6g", v);
  std::string text = buf;
  // Only text made of '-', '0' and '.' loses its sign, so "-0.5" keeps it.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);  // no "-0.0"
  return text;
}

double StepOf(const CPluginControl_Continuous& c) {
  // Only linear controls have a step. Any other continuous control gets 0, which GridDecimals
  // treats as no grid, so its values print with %.6g.
  const auto* linear = dynamic_cast<const CPluginControl_Linear*>(&c);
  return linear ? linear->GetStep() : 0.0;
}

std::string ListChoices(const CPluginControl_List& list) {
  std::ostringstream out;
  const auto& texts = list.GetTexts();
  // Each trimmed text comes with its index, as in "Off (0) | On (1)"; ParseAssignment accepts that
  // index too.
  for (size_t k = 0; k < texts.size(); ++k) out << (k ? " | " : "") << Trim(texts[k]) << " (" << k << ")";
  return out.str();
}

// A host value as the control shows it, on its grid; "" for a control of no known kind.
std::string ValueText(const CPluginControl& c, int32_t hostValue) {
  if (auto* list = dynamic_cast<const CPluginControl_List*>(&c)) {
    const auto& texts = list->GetTexts();
    // An index outside the list's texts gives empty text, not a number.
    const int k = list->HostValueToInt(hostValue);
    return k >= 0 && static_cast<size_t>(k) < texts.size() ? Trim(texts[static_cast<size_t>(k)]) : std::string();
  }
  if (auto* dis = dynamic_cast<const CPluginControl_Discrete*>(&c)) return std::to_string(dis->HostValueToInt(hostValue));
  if (auto* con = dynamic_cast<const CPluginControl_Continuous*>(&c))
    return FormatOnGrid(con->HostValueToDouble(hostValue), con->GetMin(), StepOf(*con));
  // Any positive host value shows as "on".
  if (dynamic_cast<const CPluginControl_OnOff*>(&c)) return hostValue > 0 ? "on" : "off";
  return {};
}

bool IsMasterBypass(HostInstance& instance, int control) {
  return control == instance.Process()->GetMasterBypassIndex();
}

// Whether bytes begin as the plug-in's preset files (.vrx) do: an XML preset tree. A user may take
// one for a state.
bool IsPresetFile(const std::vector<unsigned char>& bytes) {
  // Looks at no more than the first 4096 bytes: the first non-blank character must be '<', and the
  // tag must appear somewhere in that head.
  const std::string head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 4096)));
  const size_t start = head.find_first_not_of(" \t\r\n");
  return start != std::string::npos && head.compare(start, 1, "<") == 0 &&
         head.find("<PresetXMLTree") != std::string::npos;
}

// Loads a state read from the file at `path`, which messages name.
bool LoadState(HostInstance& instance, const std::string& path, std::vector<unsigned char>& chunk,
               std::string* error) {
  // Any non-zero code from the plug-in becomes the same message; the code itself is not passed on.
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
  // A name of a descriptor is what was open there when the program started.
  const std::string closed = WhyClosed(path);
  // When WhyClosed gives a reason, the file is never opened and that reason is the message;
  // otherwise the message is the errno text from fopen.
  std::FILE* f = closed.empty() ? std::fopen(PathFromTheStart(path).c_str(), "rb") : nullptr;
  if (!f) {
    *error = "cannot read state file \"" + path + "\": " + (closed.empty() ? std::strerror(errno) : closed);
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // The limit is checked before each append, so at most kMaxStateFileBytes are kept; a file of
    // exactly that size is accepted.
    if (static_cast<long>(bytes.size() + n) > kMaxStateFileBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  // ferror is read before fclose ends the stream, and a read error is reported ahead of the size
  // limit.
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
  // Three checks against the file's own header: at least a header long, a stored size equal to the
  // file's length, and an id equal to the plug-in's. The length test comes first, so the header
  // reads stay within the bytes.
  if (bytes.size() < static_cast<size_t>(PlugInChunk::kHeaderSize) ||
      view.ReadSize() != static_cast<int32_t>(bytes.size()) || view.ReadID() != chunkId) {
    *error = IsPresetFile(bytes) ? "\"" + path + "\" is a preset file (.vrx), not a saved state: presets are "
                                   "loaded from the editor's preset menu (\"Load Preset...\"; factory presets "
                                   "also with --preset); --state takes a state saved with --save-state"
                                 : "corrupt state file \"" + path + "\": not a saved state of this plug-in";
    return false;
  }
  *chunk = std::move(bytes);
  return true;
}

bool WriteStateFile(OutputFile* out, const std::vector<unsigned char>& chunk, std::string* error) {
  // Close is skipped when the write fails, so the first failure's message is the one returned.
  return out->Write(chunk.data(), chunk.size(), error) && out->Close(error);
}

bool ApplySettings(HostInstance& instance, const InstanceSettings& settings, std::string* presets, int* status,
                   std::string* error, StatesRead* statesRead) {
  // Counts state steps, so the n-th state step of every instance reuses the n-th entry kept in
  // statesRead.
  size_t states = 0;  // the state steps so far
  for (const SettingStep& step : settings.steps) {
    bool ok = true, mistyped = false;
    switch (step.kind) {
      case SettingStep::Kind::kState: {
        // Each instance loads a copy of its own: the plug-in is handed a chunk it may change, as a
        // host hands it one of its own.
        std::vector<unsigned char> chunk;
        if (statesRead && states < statesRead->size()) {
          chunk = (*statesRead)[states];
        } else {
          // Only the first instance reads the file. A copy of what it read is stored before
          // loading, so later instances get the bytes even if this load fails.
          ok = ReadStateFile(step.text, instance.ChunkID(), &chunk, error);
          if (ok && statesRead) statesRead->push_back(chunk);
        }
        ok = ok && LoadState(instance, step.text, chunk, error);
        ++states;
        break;
      }
      case SettingStep::Kind::kPreset: {
        PresetChoice chosen;
        // RecallPreset reports through mistyped whether a failure lies in the text typed or in the
        // job.
        ok = RecallPreset(instance, step.text, &chosen, error, &mistyped);
        if (ok && presets) {
          // Descriptions are joined with commas, and the number appears only when it is above 0,
          // e.g. preset 25 "Bright" or just preset "Init".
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

bool CheckWhatWasTyped(CEffectTypeRTAS* type, const InstanceSettings& settings, int* status, std::string* error) {
  bool typed = false;
  // State steps alone need no check. A missing type, or a probe that is not valid, also passes and
  // leaves the checks to ApplySettings.
  for (const SettingStep& step : settings.steps) typed = typed || step.kind != SettingStep::Kind::kState;
  if (!typed || !type) return true;
  // A fresh instance with the default setup, made only for the check and destroyed on return, so
  // nothing done to it reaches the instances of the job.
  HostInstance probe(type, HostInstance::Setup());
  if (!probe.Valid()) return true;
  for (const SettingStep& step : settings.steps) {
    bool mistyped = false;
    std::string why;
    if (step.kind == SettingStep::Kind::kSet) {
      int control = 0;
      int32_t value = 0;
      mistyped = !ParseAssignment(probe, step.text, &control, &value, &why);
    } else if (step.kind == SettingStep::Kind::kPreset) {
      PresetChoice chosen;
      // Presets are really recalled on the probe, while assignments are only parsed. Only mistyped
      // failures stop the check; other preset failures are ignored here.
      RecallPreset(probe, step.text, &chosen, &why, &mistyped);
    }
    if (mistyped) {
      *error = why;
      *status = kWrongCommandLine;
      return false;
    }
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
  // Blanks on both sides are trimmed, so " Gain = 3 " names Gain with the value 3.
  const std::string name = Trim(text.substr(0, eq));
  const std::string valueText = Trim(text.substr(eq + 1));
  const int index = instance.FindControl(name);
  CPluginControl* c = instance.Process()->ControlAt(index);
  // The bypass test comes before the unknown-name test, so naming the bypass gets its own message.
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
      // Text wins over number: in a list whose entries read "1" and "0", "1" picks the entry with
      // that text, not index 1.
      if (strcasecmp(Trim(texts[k]).c_str(), valueText.c_str()) == 0) {
        *control = index;
        *hostValue = list->IntToHostValue(static_cast<int>(k));
        return true;
      }
    }
    // A number must be whole and lie within the list's min and max, e.g. 2 in a three-entry list
    // from 0 picks the third entry.
    if (!ParseNumber(valueText, &v) || v != std::floor(v) || v < list->GetMin() || v > list->GetMax()) {
      *error = "value \"" + valueText + "\" for \"" + name + "\" is none of its values (or their numbers): " +
               ListChoices(*list);
      return false;
    }
    *control = index;
    *hostValue = list->IntToHostValue(static_cast<int>(v));
    return true;
  }
  // Past the list case a value must be a number; kinds not handled below get the cannot-be-set
  // message even when the number is valid.
  if (!ParseNumber(valueText, &v)) {
    *error = "value \"" + valueText + "\" for \"" + name + "\" is not a number";
    return false;
  }
  if (auto* d = dynamic_cast<CPluginControl_Discrete*>(c)) {
    // Whole numbers inside min..max, both ends included: in 0 .. 10, 2.5 and 11 both fail.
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
    // Continuous values only need to lie in range and are passed on without snapping to the step;
    // the range in the message is printed on the step's grid.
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
  // Only a list control can match; any other kind gives false.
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
  // Both texts come from ValueText, so a control of no known kind prints neither; "starts at" is
  // added only when the current value's text differs from the default's.
  const std::string defaultText = ValueText(c, c.GetDefaultValue()), valueText = ValueText(c, c.GetValue());
  if (!defaultText.empty()) out << ", default " << defaultText;
  if (valueText != defaultText) out << ", starts at " << valueText;
  return out.str();
}
