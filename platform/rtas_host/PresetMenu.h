#pragma once
// The plug-in's presets as its user reaches them: through the preset menu of its editor, which the
// host opens in a window kept in memory and clicks as a person would. The binding gives a host no
// program list; a pick in the menu's "Factory" submenu is the editor's own recall (the preset
// copied into the working slot and recalled there), which the host hears as parameter changes, and
// the editor's preset arrows then step on from that preset. "Init" is the menu's "Reset to
// Default": the factory values of what presets hold.
//
// Threads: the host's thread.

#include <string>
#include <vector>

#include "platform/rtas_host/HostInstance.h"

struct PresetChoice {
  int number = 0;  // 1 .. the factory count; 0 for "Init"
  std::string name;
};

// The factory presets in menu order (the first is number 1). False with a message when the
// plug-in's editor shows no preset menu.
bool ListPresets(HostInstance& instance, std::vector<std::string>* names, std::string* error);
// Recalls a factory preset by name (in any case) or number, or "Init". False with a message when
// there is no such preset (*unknown := true) or no preset menu; the instance is then unchanged.
bool RecallPreset(HostInstance& instance, const std::string& preset, PresetChoice* chosen, std::string* error,
                  bool* unknown = nullptr);
