#pragma once
// Folders of the user and of the plug-in bundle on a Linux desktop.
//
// Per-user folders follow the XDG base directories: application data lives under $XDG_DATA_HOME
// (an absolute path; otherwise ~/.local/share). The home folder is $HOME, or the password
// database's entry when HOME is unset. Returned paths have no trailing "/".
//
// A bundle is a folder named by its identifier (for example "com.example.plugin") that holds the
// plug-in's resources below resources/img. It is found, in this order, where RegisterBundleFolder
// put it, in a folder of $VORN_BUNDLE_PATH (colon-separated), under $XDG_DATA_HOME, and under each
// folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Identifiers are restricted to
// letters, digits, ".", "-" and "_" (at most 255 bytes, no leading "."), so an identifier can never
// step outside those folders.
//
// Threads: every function may run on any thread; the bundle registry has its own lock.

#include <string>

std::string HomeDir();
std::string DesktopDir();
std::string AppSupportDir();
// "~" and "~/..." with the home folder put in; other paths unchanged.
std::string ExpandHome(const std::string& path);

// Creates the last component of path with mode 0755 (less the process's umask, which is left
// alone). True when path is a folder afterwards; false when something else is in the way, the
// parent is missing, or creation failed.
bool EnsureFolder(const std::string& path);
// Creates path and every missing parent the same way.
bool EnsureFolders(const std::string& path);

bool IsValidBundleId(const std::string& bundleId);
void RegisterBundleFolder(const std::string& bundleId, const std::string& folder);
// The bundle's folder, or "" when the identifier is empty, invalid or found nowhere.
std::string BundleDirFor(const std::string& bundleId);
// The bundle's image folder (bundle/resources/img), or "" as above.
std::string ResourceDirFor(const std::string& bundleId);
// The file of the shared object or program that holds the code at address, resolved; "" if none.
std::string ModulePathOf(const void* address);
