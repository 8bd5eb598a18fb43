/*
 * Sets up the plug-in's folders, handles its default preset file and turns a GUI Scale index into
 * the editor's scale factor. InitPaths stores productFolder only once formatFolder has also been
 * created, so the two per-user folders are either both set or both empty. Init must set owner
 * before the default preset file functions can do anything, because both return false without one.
 */
#include "plugin/PlugMixins.h"

#include <cstdio>

#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "graphics/mac/IGraphicsMac.h"

// The folders are cleared first, so a call that fails part way never keeps paths from an earlier
// call.
void IPlugPathes::InitPaths(IGraphics* editor) {
  pluginFolder.clear();
  productFolder.clear();
  formatFolder.clear();
  if (editor) editor->GetPluginFolderPath(&pluginFolder);

  std::string product;
  QueryAppSupportPath(&product);
  // No per-user folder: leave the folders empty (file features off) rather than build "/VORNMono/".
  if (product.empty()) return;
  // A slash is added only when missing, so ".../Support" and ".../Support/" both lead to
  // ".../Support/VORNMono".
  if (product.back() != '/') product += "/";
  product += "VORNMono";
  if (!CreateFolderIfMissing(&product)) return;
  product += "/";
  std::string format = product + "RTAS";
  if (!CreateFolderIfMissing(&format)) return;
  // Assigned only after both folders exist, which keeps FileFeaturesAvailable false on any
  // failure.
  productFolder = product;
  formatFolder = format + "/";
}

IPlugPresetmanager::IPlugPresetmanager() {
  char name[IPresetSlot::kNameCapacity];
  // The factory default slot is named "empty 0".
  std::snprintf(name, sizeof name, "%s %d", "empty", 0);
  factoryDefault.SetName(name);
}

void IPlugPresetmanager::Init(IPlugBase* ownerPlug, const std::string& product, const std::string& preset) {
  owner = ownerPlug;
  productFolder = product;
  presetFolder = preset;
  factoryPresetCount = 0;
  currentPresetName = "Init";
}

bool IPlugPresetmanager::LoadDefaultPresetFile(bool load) {
  // Any of these cases resets the name to "Init" without touching the parameters.
  if (!load || !owner || presetFolder.empty()) {
    currentPresetName = "Init";
    return false;
  }
  std::string name;
  const bool ok = owner->LoadPresetXMLFileWithData(kVendor, kProduct, kVersion, presetFolder, kDefaultFile, ".vrx",
                                                   &name, false, false, nullptr);
  currentPresetName = ok ? name : std::string("Init");
  return ok;
}

bool IPlugPresetmanager::SaveDefaultPresetFile(const std::string* folder) {
  if (!owner || !folder || folder->empty()) return false;
  // The file is saved under the current preset slot's name.
  std::string current = owner->GetPresetSlotName(owner->GetCurrentPresetIdx());
  std::string where = *folder;
  return owner->SavePresetXMLFile(kVendor, kProduct, kVersion, &where, kDefaultFile, ".vrx", &current, false, false,
                                  std::string());
}

// Indices 0, 3 and 12 take minScale, defaultScale and maxScale whatever the table holds, so these
// entries matter only when the limits differ from them. For example, index 5 gives 1.25 and index
// 20 gives defaultScale; the result is then clamped to minScale .. maxScale.
double IPlugGUIScale::ScaleFactorForIndex(int index) const {
  double f = (index >= 0 && index < kScaleSteps) ? GuiScaleFactorTable[index] : defaultScale;
  if (index == 0) f = minScale;
  if (index == 3) f = defaultScale;
  if (index == kScaleSteps - 1) f = maxScale;
  return f < minScale ? minScale : (f < maxScale ? f : maxScale);
}

void IPlugGUIScale::ApplyScaleIndex(int index) {
  const double f = ScaleFactorForIndex(index);
  scaleX = f;
  scaleY = f;
}
