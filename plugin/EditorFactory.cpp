#include "plugin/EditorFactory.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "graphics/IGraphicsHeadless.h"

#ifndef VORN_RESOURCE_ROOT
#define VORN_RESOURCE_ROOT ""
#endif

namespace {

std::string FindPluginFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindPluginFolder), &info) == 0 || !info.dli_fname) return std::string();
  std::string path = info.dli_fname;
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

}  // namespace

const char* PluginFolderPath() {
  static const std::string folder = FindPluginFolder();
  return folder.c_str();
}

namespace {
std::atomic<PluginEditorMaker> gEditorMaker{nullptr};
}  // namespace

void SetPluginEditorMaker(PluginEditorMaker maker) { gEditorMaker.store(maker); }

IGraphics* CreatePluginEditor(IPlugBase* plug, int width, int height, int fps) {
  if (PluginEditorMaker maker = gEditorMaker.load()) return maker(plug, width, height, fps);
  // Without a window system the editor is the in-memory one; the host opens a real view later.
  auto* editor = new IGraphicsHeadless(plug, width, height, fps, VORN_RESOURCE_ROOT);
  editor->SetFolders(std::string(), PluginFolderPath(), std::string(), std::string());
  return editor;
}
