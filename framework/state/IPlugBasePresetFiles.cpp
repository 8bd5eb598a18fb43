// Preset files of the plug-in base: a preset document saved as a text file, optionally carrying one
// extra text in a "Data" element. A file is replaced only once its new content is safely written,
// files above a size cap are not read, and a file is applied only after all of it was checked.

#include "framework/IPlugBase.h"
#include "framework/state/PresetState.h"
#include "framework/state/PresetXml.h"

namespace {

bool ReadPresetFile(const std::string& folder, const std::string& file, const std::string& ext,
                    const std::string& vendor, const std::string& name, PresetXmlContent* content) {
  std::string text;
  if (!ReadPresetFileText(folder + file + ext, &text)) return false;
  return ReadPresetXml(text.c_str(), vendor, name, content) == PresetXmlStatus::kOk;
}

}  // namespace

bool IPlugBase::SavePresetXMLFile(const std::string& vendor, const std::string& name,
                                  const std::string& version, std::string* folder, const std::string& file,
                                  const std::string& ext, std::string* presetName, bool flaggedOnly,
                                  bool withData, const std::string& data) {
  if (!folder) return false;
  std::string preset = presetName ? *presetName : std::string();
  if (preset.empty()) {
    preset = GetPresetSlotName(mCurrentPresetIdx);
    if (presetName) *presetName = preset;
  }
  folder->append(file).append(ext);  // the caller's folder text becomes the full path

  std::vector<PresetXmlParam> params;
  {
    IMutexLock lock(mMutex);  // one consistent set of values
    for (int i = 0; i < NParams(); ++i) {
      const IParam* param = GetParam(i);
      if (!flaggedOnly || param->IsPartialRestore()) params.push_back({param->GetName(), param->Value()});
    }
  }
  const std::string text =
      PrintPresetXml({vendor, name, version}, preset, params, withData ? &data : nullptr);
  return ReplaceFileWithText(*folder, text);
}

bool IPlugBase::IsPresetXMLFileLoadable(const std::string&, const std::string&, const std::string&,
                                        const std::string& folder, const std::string& file,
                                        const std::string& ext) {
  std::string text;
  return ReadPresetFileText(folder + file + ext, &text) && IsWellFormedXml(text.c_str());
}

bool IPlugBase::LoadPresetXMLFileWithData(const std::string& vendor, const std::string& name,
                                          const std::string&, const std::string& folder,
                                          const std::string& file, const std::string& ext,
                                          std::string* presetNameOut, bool flaggedOnly, bool withData,
                                          std::string* dataOut) {
  PresetXmlContent content;
  if (!ReadPresetFile(folder, file, ext, vendor, name, &content)) return false;
  if (withData && content.hasData && dataOut) *dataOut = content.data;
  if (presetNameOut) *presetNameOut = content.presetName;
  // The caller notifies the plug-in and the host afterwards; the values change under the mutex so
  // that a state save on another thread sees either the old set or the new one.
  IMutexLock lock(mMutex);
  for (const PresetXmlEntry& e : content.params) {
    if (e.name.empty() || !e.hasValue) continue;
    IParam* param = GetParam(FindParamByName(*this, e.name));
    if (!param || (flaggedOnly && !param->IsPartialRestore())) continue;
    param->SetValue(param->ClampToRange(e.value));
  }
  return true;
}

bool IPlugBase::LoadPresetXMLFile(const std::string& vendor, const std::string& name, const std::string&,
                                  IPresetSlot* slot, const std::string& folder, const std::string& file,
                                  const std::string& ext, bool flaggedOnly) {
  if (!slot) return false;
  PresetXmlContent content;
  if (!ReadPresetFile(folder, file, ext, vendor, name, &content)) return false;  // slot untouched
  // Unclamped: a slot keeps what the file says; the range applies when the slot is loaded.
  std::vector<double> values = DefaultParamValues();
  for (const PresetXmlEntry& e : content.params) {
    if (!e.hasValue) continue;
    const int idx = FindParamByName(*this, e.name);
    const IParam* param = GetParam(idx);
    if (!param || (flaggedOnly && !param->IsPartialRestore())) continue;
    values[static_cast<size_t>(idx)] = e.value;
  }
  WritePresetSlot(slot, content.presetName.c_str(), values);
  return true;
}
