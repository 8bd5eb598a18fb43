#include "platform/rtas_host/EditorSession.h"

int RunEditor(PlugInBundle& bundle, const EditorOptions& options, std::string* error) {
  CEffectTypeRTAS* type = bundle.Group() ? bundle.Group()->EffectTypeAt(0) : nullptr;
  if (!type) {
    *error = "the plug-in registers no effect type";
    return 1;
  }
  HostInstance instance(type, HostInstance::Setup());
  if (!instance.Valid()) {
    *error = "the plug-in could not make an instance";
    return 1;
  }
  if (!ApplySettings(instance, options.settings, error)) return 1;
  *error = "no editor window: this build has no windowing platform layer yet";
  return 1;
}
