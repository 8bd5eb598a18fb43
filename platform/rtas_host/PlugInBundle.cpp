#include "platform/rtas_host/PlugInBundle.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/rtas_host/HostServices.h"
#include "platform/rtas_host/StandardStreams.h"

bool PlugInBundle::Open(const std::string& path, std::string* error) {
  Close();
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    Close();
    return false;
  };
  // The library stays mapped after the unload entry, as in hosts that never unmap plug-in code: the
  // libraries it brought in (fonts, images) may keep process-wide state whose addresses must stay
  // valid until exit.
  // A name without a slash is a file in the current folder, as every file named on the command
  // line is: dlopen would look for it along the library path instead (and find a system library).
  // A name of a descriptor is what was open there when the program started.
  const std::string closed = WhyClosed(path);
  if (!closed.empty()) return fail("cannot load plug-in \"" + path + "\": " + closed);
  const std::string reached = PathFromTheStart(path);
  const std::string file = reached.find('/') == std::string::npos ? "./" + reached : reached;
  mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!mHandle) {
    const char* why = dlerror();
    return fail("cannot load plug-in \"" + path + "\": " + (why ? why : "unknown error"));
  }
  // The file the loader opened, which the host must not write over while it runs the plug-in.
  link_map* map = nullptr;
  mFile =
      dlinfo(mHandle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name ? map->l_name : file;
  auto load = reinterpret_cast<NewPlugInEntry>(dlsym(mHandle, kLoadEntryName));
  mUnload = reinterpret_cast<ClosePlugInEntry>(dlsym(mHandle, kUnloadEntryName));
  if (!load || !mUnload)
    return fail("\"" + path + "\" is not a plug-in: its load or unload entry is missing");
  mLoadResult = load(HostServices::Get().Functions(), &mGroup);
  if (mLoadResult != 0 || !mGroup) {
    const int32_t code = mLoadResult;
    fail("plug-in \"" + path + "\" refused to load (code " + std::to_string(code) + ")");
    mLoadResult = code;
    return false;
  }
  return true;
}

void PlugInBundle::Close() {
  if (mUnload) mUnload();
  mUnload = nullptr;
  mGroup = nullptr;
  if (mHandle) dlclose(mHandle);
  mHandle = nullptr;
  mFile.clear();
}
