#pragma once
// The per-user folders on Linux: the XDG data folder stands where a Mac has the user's application
// support folder.

#include <string>

// $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share; "" when neither can
// be found (no home), so that callers can switch file features off instead of writing below "/".
// No trailing "/".
std::string QueryAppSupportPath();
// Creates the folder with mode 0755 (the process's umask still applies) when nothing exists at the
// path; the parents of a data folder that does not exist yet are created with 0700. True when a
// folder is there afterwards.
bool CreateFolderIfMissing(const std::string& path);
