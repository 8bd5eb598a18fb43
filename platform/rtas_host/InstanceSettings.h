#pragma once
// What a user asks of an instance's settings on the command line, applied as a host applies them,
// one step after another in the order given: a saved state chunk (everything), a preset (picked in
// the plug-in's own preset menu, which changes only what its presets hold), single control values.

#include <string>
#include <vector>

#include "platform/rtas_host/HostInstance.h"

struct SettingStep {
  enum class Kind { kState, kPreset, kSet };
  Kind kind;
  std::string text;  // the state file, the preset, or "Control Name=value"
};

struct InstanceSettings {
  std::vector<SettingStep> steps;
  void Add(SettingStep::Kind kind, const std::string& text) { steps.push_back({kind, text}); }
  bool Empty() const { return steps.empty(); }
};

// The largest state file read: far above any state the plug-in writes, so that a wrong file is
// refused before it is read into memory.
constexpr long kMaxStateFileBytes = 64L * 1024 * 1024;

// Reads a state file into a whole chunk (header and payload); false with a message when it cannot
// be read, is larger than any state, or is not a state of a plug-in with that chunk id.
bool ReadStateFile(const std::string& path, OSType chunkId, std::vector<unsigned char>* chunk,
                   std::string* error);
// Writes a chunk into an opened output (OutputFile.h) and closes it; false with a message.
class OutputFile;
bool WriteStateFile(OutputFile* out, const std::vector<unsigned char>& chunk, std::string* error);

// The exit statuses of a command that did not succeed: a failed job, and a command line that asks
// for what is not there (an unknown option, parameter or preset, a value that is none of its
// parameter's, an output name that names no format written there).
constexpr int kJobFailed = 1;
constexpr int kWrongCommandLine = 2;

// The states the steps read, one a state step, in their order.
using StatesRead = std::vector<std::vector<unsigned char>>;

// Applies the steps in order; false with a message and the exit status in *status (the instance may
// then be partly set). The presets recalled are described in *presets, e.g. "preset 25 \"Master -
// electronic\"". With `statesRead`, a state file is read only where it holds no state for that step
// yet, and the bytes kept there: the instances of one job, given the same, load the bytes read for
// the first, as a pipe, a FIFO or <(...) gives them only once.
bool ApplySettings(HostInstance& instance, const InstanceSettings& settings, std::string* presets, int* status,
                   std::string* error, StatesRead* statesRead = nullptr);
// Checks what was typed, before any file is opened: every --set names a parameter and one of its
// values, every --preset a preset of the preset menu. They are tried on an instance made for this
// alone (when there is any to try), since states read later change no name or range. False with
// kWrongCommandLine in *status and a message; what cannot be checked here (a plug-in without a
// preset menu, or without an instance) is left to ApplySettings.
bool CheckWhatWasTyped(CEffectTypeRTAS* type, const InstanceSettings& settings, int* status, std::string* error);
// Parses "Name=value" for the instance: the control index and its host value; false with a message
// (unknown name, unreadable value, value out of range with the range).
bool ParseAssignment(HostInstance& instance, const std::string& text, int* control, int32_t* hostValue,
                     std::string* error);
// Whether the named control is set to its list text `text` (any case); false when there is no such
// control.
bool ControlShows(HostInstance& instance, const std::string& name, const std::string& text);
// A control's values and default as text, each on the control's own grid: "-48.0 .. 30.0, default
// 0.0", "0 .. 10, default 5", "Off (0) | 2x (1) | 4x (2), default Off". The default is the host
// control's, what a host resets it to: for a number the value a new instance starts with (the user's
// start-up preset included), for a list its parameter's declared one. A control that stands
// elsewhere (a list moved by the start-up preset) adds where: "Off (0) | On (1), default Off, starts
// at On".
std::string DescribeControl(const CPluginControl& control);
