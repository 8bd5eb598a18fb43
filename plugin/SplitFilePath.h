#pragma once
// A path cut into folder, base name and extension, the way the file actions read the paths the
// editor's dialogs give.
//   folder: up to and including the last "/" (empty when there is none)
//   ext:    from the last "." when it lies after the name's first character, else empty
//   base:   what lies between
// "/a/b/Vocal Air.vrx" gives "/a/b/", "Vocal Air", ".vrx"; "/a/b/.vrx" gives "/a/b/", ".vrx", "".
// Parts are never cut: a path too long for the system is refused whole (IsUsablePath).

#include <string>

struct FilePathParts {
  std::string folder;
  std::string base;
  std::string ext;
};

FilePathParts SplitFilePath(const std::string& path);

// False for a path the system cannot open as given: longer than PATH_MAX - 1, a file name longer
// than NAME_MAX, or one holding a zero byte.
bool IsUsablePath(const std::string& path);
