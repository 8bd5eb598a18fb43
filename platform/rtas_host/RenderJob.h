#pragma once
// The render command: an audio file through the plug-in as a host runs it on a track, one instance
// per channel with the same settings, at the file's rate, with the plug-in's latency compensated so
// that the output lines up with the input sample for sample.

#include <cstdio>
#include <string>

#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/PlugInBundle.h"

struct RenderOptions {
  std::string input, output, sideChain;
  InstanceSettings settings;
  std::string saveState;
  int blockSize = 1024;  // the host's largest block
  bool bypass = false;
  bool progress = false;  // a progress bar on stderr
};

// Renders; returns 0, or 1 with a message in *error and no output file written. The summary line
// goes to `report`.
int RunRender(PlugInBundle& bundle, const RenderOptions& options, std::FILE* report, std::string* error);
