#pragma once
// The editor command: one instance with the requested settings, its editor opened in a window of
// the platform layer as the host opens it, idle passes and queued rebuilds until the window is
// closed; then the state can be saved for render --state.

#include <string>

#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/PlugInBundle.h"

struct EditorOptions {
  InstanceSettings settings;
  std::string saveState;
  std::string png;  // draw the editor once into this PNG instead of opening a window
};

// 0, or 1 with a message.
int RunEditor(PlugInBundle& bundle, const EditorOptions& options, std::string* error);
