#pragma once
// The editor command: one instance with the requested settings, its editor opened in an X11 window
// as the host opens it, idle passes and queued rebuilds until the window is closed; then the state
// can be saved for render --state. With --png the editor opens in a window kept in memory instead
// and its frame becomes the picture: no display is needed.

#include <string>

#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/PlugInBundle.h"

struct EditorOptions {
  InstanceSettings settings;
  std::string saveState;
  std::string png;  // draw the editor into this PNG instead of opening a window
};

// 0, or kJobFailed or kWrongCommandLine (an unknown parameter, preset or value) with a message.
int RunEditor(PlugInBundle& bundle, const EditorOptions& options, std::string* error);
