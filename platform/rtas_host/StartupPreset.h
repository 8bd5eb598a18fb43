#pragma once
// The user's start-up preset: the file the editor's "Save as Default" writes and the plug-in reads
// into every new instance, $XDG_DATA_HOME/<product>/RTAS/default.vrx (~/.local/share without that
// variable, or with a relative one, which the XDG rules make invalid).
//
// The plug-in tells no host whether it applied the file, and what it applied need not differ from
// the factory values. So the host reads the file with the plug-in's own preset reader, the folder
// found as the plug-in finds it: any file that reader refuses leaves every instance at its factory
// values. The file is only read, never changed. Something there that is no regular file (a folder,
// a FIFO, a link to nothing or a loop of links), or a folder this user may not look into, is named
// too, with why it is not applied.

#include <string>

struct StartupPreset {
  std::string path;  // "" when nothing is there
  bool applied = false;
  std::string whyNot;  // when a file is there but not applied: why ("it is empty" ...)
};

// Where the start-up preset of the plug-in `product` lies; "" without a data folder.
std::string StartupPresetPath(const std::string& product);

// Looks for the start-up preset of the plug-in `product` by `vendor` (the group's product and
// maker names) and tells whether the plug-in applies it.
StartupPreset FindStartupPreset(const std::string& vendor, const std::string& product);
