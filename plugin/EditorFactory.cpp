#include "plugin/EditorFactory.h"

#include <atomic>
#include <string>

#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/UserFolders.h"

#ifndef VORN_RESOURCE_ROOT
#define VORN_RESOURCE_ROOT ""
#endif

namespace {

std::atomic<PluginEditorMaker> gEditorMaker{nullptr};

}  // namespace

const char* PluginFolderPath() {
  static const std::string folder = [] {
    const std::string module = ModulePathOf(reinterpret_cast<const void*>(&PluginFolderPath));
    const std::string::size_type slash = module.rfind('/');
    return slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
  }();
  return folder.c_str();
}

void SetPluginEditorMaker(PluginEditorMaker maker) { gEditorMaker.store(maker); }

IGraphics* CreatePluginEditor(IPlugBase* plug, int width, int height, int fps) {
  if (PluginEditorMaker maker = gEditorMaker.load()) return maker(plug, width, height, fps);
  // An installed bundle is found by its identifier; a build that runs from its tree reads the images
  // below the source folder.
  if (BundleDirFor(kPluginBundleID).empty() && *VORN_RESOURCE_ROOT)
    RegisterBundleFolder(kPluginBundleID, VORN_RESOURCE_ROOT);
  auto* editor = new IGraphicsMac(plug, width, height, fps);
  editor->SetBundleID(kPluginBundleID);
  return editor;
}
