#pragma once
// The render command: an audio file through the plug-in as a host runs it on a track, one instance
// per channel with the same settings, at the file's rate, with the plug-in's latency compensated so
// that the output lines up with the input sample for sample. It streams: a block is read, processed
// and written before the next is read, so memory stays the same whatever the file's length.
//
// What was typed is checked before any file is opened (an output name that names no format written
// here, standard input named as both the input and the side chain, a --set or --preset naming
// nothing of the plug-in's), then every path before any work, the inputs opened first, then the
// outputs: a name that reaches no file (a standard stream closed when the program started, a
// descriptor where nothing was open then), an output that is one of the inputs (the plug-in and the
// start-up preset among them), two outputs that are one file (standard output by any of its names
// among them), an output that is the regular file standard error goes to, a target that may not be
// written and a missing or unwritable folder are refused at once. Outputs are written where
// nobody sees them until the end, and put in place together only when all of them succeeded
// (OutputFile.h). "-" is standard input as an input, standard output as an output.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/PlugInBundle.h"

struct RenderOptions {
  std::string input, output, sideChain;
  InstanceSettings settings;
  std::string saveState;
  std::string png;       // a picture of the first channel's editor as it stands after the render
  int blockSize = 1024;  // the host's largest block
  bool bypass = false;
  bool progress = false;  // a progress line on stderr
};

// Renders; returns 0, or kJobFailed or kWrongCommandLine (an unknown parameter, preset or value, an
// output name that names no format written there, standard input as both the input and the side
// chain) with a message in
// *error and no output written. The summary goes to `report` (naming the user's start-up preset when
// the instances started from it, or saying that one is there but not applied), warnings to stderr.
int RunRender(PlugInBundle& bundle, const RenderOptions& options, std::FILE* report, std::string* error);

// What a render reads, which none of its outputs may write: the inputs, the plug-in's file, the
// start-up preset its instances read (a path, or "" for none) and the states --state reads.
std::vector<NamedPath> RenderInputs(const RenderOptions& options, const std::string& plugin,
                                    const std::string& startupPreset);
