#pragma once
// A plug-in bundle loaded the way a host loads it: dlopen the shared library, look up the load and
// unload entries by name, hand over the host functions and read back the group.

#include <string>

#include "platform/rtas_sdk/EffectGroup.h"

class PlugInBundle {
 public:
  PlugInBundle() = default;
  ~PlugInBundle() { Close(); }
  PlugInBundle(const PlugInBundle&) = delete;
  PlugInBundle& operator=(const PlugInBundle&) = delete;

  // False with a message when the file cannot be loaded, lacks the entries, or gives no group
  // (LoadResult then holds the entry's code).
  bool Open(const std::string& path, std::string* error);
  // Unload entry, then dlclose. Every instance must be gone first.
  void Close();
  CEffectGroup* Group() const { return mGroup; }
  int32_t LoadResult() const { return mLoadResult; }
  // The library's file as loaded; empty when none is open.
  const std::string& File() const { return mFile; }

 private:
  void* mHandle = nullptr;
  ClosePlugInEntry mUnload = nullptr;
  CEffectGroup* mGroup = nullptr;
  int32_t mLoadResult = 0;
  std::string mFile;
};
