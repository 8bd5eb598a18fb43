// The file actions of the preset bar and the custom-threshold menu: loading and saving ".vrx"
// preset files, the default preset file, the reset to the factory default, and importing and
// exporting ".cth" files. Editor thread, one action at a time.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/SplitFilePath.h"
#include "plugin/VORNMono.h"

namespace {

constexpr int kMessageOk = 0;
constexpr int kMessageYesNo = 4;
constexpr int kAnswerYes = 1;
constexpr const char* kNoUserFolderMessage = "No folder for user files was found (set HOME or XDG_DATA_HOME)";

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

FilePathParts SplitFilePath(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  std::string::size_type end = path.rfind('.');
  if (end == std::string::npos || end <= start) end = path.size();
  return {path.substr(0, start), path.substr(start, end - start), path.substr(end)};
}

bool IsUsablePath(const std::string& path) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return false;
  const std::string::size_type slash = path.rfind('/');
  const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  return path.size() - start <= NAME_MAX;
}

void VORNMono::HandleGUIAction(int tag) {
  const bool editorReady = mGraphicsEditor && mAnalysisState.Load() == kAnalysisIdle;
  // Import and export run only from a user's gesture in the editor; the mark is used up here, so a
  // later call that no gesture made cannot pass on a stale one.
  const bool userGesture = editorReady && mGraphicsEditor->IsMouseDown();
  switch (tag) {
    case kCmdLoadPreset:
      if (editorReady) LoadPresetFileAction(presetFilePath);
      return;
    case kCmdSavePreset:
      if (editorReady) SavePresetFileAction(presetFilePath);
      return;
    case kCmdSaveDefault:
      SaveDefaultPresetAction();
      return;
    case kCmdResetToDefault:
      if (editorReady) ResetToDefaultAction();
      return;
    case kCmdImportCth:
    case kCmdExportCth:
      if (!userGesture) return;
      ThresholdFileAction(thresholdFilePath, tag == kCmdImportCth);
      mGraphicsEditor->SetMouseDown(false);
      return;
    default:
      return;
  }
}

void VORNMono::ShowActionMessage(const std::string& text, const char* caption) {
  if (mGraphicsEditor) mGraphicsEditor->ShowMessageDialog(text.c_str(), caption, kMessageOk);
}

void VORNMono::ShowWriteFailure(const std::string& path, int error) {
  ShowActionMessage(path + "\n" + std::strerror(error), "Error");
}

bool VORNMono::FileActionsUsable(const std::string& path) {
  if (!FileFeaturesAvailable()) {
    ShowActionMessage(kNoUserFolderMessage, "Error");
    return false;
  }
  if (!IsUsablePath(path)) {
    // Never shortened into another file's name: the whole path is refused.
    ShowActionMessage(path, "Error");
    return false;
  }
  return true;
}

void VORNMono::LoadPresetFileAction(const std::string& path) {
  if (path.empty() || !FileActionsUsable(path)) return;
  const FilePathParts parts = SplitFilePath(path);
  if (parts.ext != kPresetFileExtension || parts.folder.empty() || parts.base.empty()) return;
  std::string presetName, data;
  // The file is read outside the plug-in mutex (the reader takes it to set the values), so the
  // audio thread never waits on the disk.
  if (!LoadPresetXMLFileWithData(kVendor, kProduct, kVersion, parts.folder, parts.base, kPresetFileExtension,
                                 &presetName, true, true, &data))
    return;
  // From here to the end the mutex is held: the host may save or restore the state, or load a
  // preset slot, on its own thread meanwhile. Nothing below shows a dialog or touches a file.
  IMutexLock lock(mMutex);
  if (!data.empty()) {
    std::string name;
    int n = 0;
    double frequencies[kCustomThresholdBands];
    double levels[kCustomThresholdBands];
    // The record is checked whole (count, finite, positive, ascending) before anything is taken.
    if (ReadCustomThresholdHex(data, &name, &n, frequencies, levels) && n == mCurrentThreshold.count) {
      mCurrentThresholdName = name;
      std::copy(frequencies, frequencies + n, mCurrentThreshold.frequencies);
      std::copy(levels, levels + n, mCurrentThreshold.levels);
      PushCustomThreshold();
      mThresholdDisplayName = mCurrentThresholdName;
      mCurrentThreshold.loaded = true;
    }
  }
  // The preset bar works through slot 0: the loaded state is stored there and slot 0 is applied,
  // so what was just read is what gets applied, whichever preset was current before.
  StoreStateInPresetBarSlot(presetName);
  const std::string saved = GetPresetSlotName(0);
  LoadPresetSlot(0, true);
  SetPresetSlotName(0, saved.c_str());
  ReportProgramChangeToHost();
}

void VORNMono::StoreStateInPresetBarSlot(const std::string& presetName) {
  IPresetSlot* slot = GetPresetSlot(0);
  if (!slot) return;
  IMutexLock lock(mMutex);  // the host may read or load preset slots meanwhile
  IChunkBuffer state;
  if (!SerializeState(&state)) return;  // slot 0 keeps what it held
  slot->chunk = state;
  slot->initialised = true;
  if (!presetName.empty()) slot->SetName(presetName.c_str());
}

void VORNMono::SavePresetFileAction(const std::string& path) {
  if (path.empty() || !FileActionsUsable(path)) return;
  std::string data;
  const bool withData = GetParam(kdeq_customthresholdoffon)->Value() >= 0.5;
  if (withData) {
    IMutexLock lock(mMutex);  // a recording may be writing the levels
    WriteCustomThresholdHex(&data, mCurrentThresholdName, mCurrentThreshold.count, mCurrentThreshold.frequencies,
                            mCurrentThreshold.levels);
  }
  const FilePathParts parts = SplitFilePath(path);
  if (parts.folder.empty() || parts.base.empty()) return;
  std::string target = parts.folder + parts.base + kPresetFileExtension;
  // A preset file is always a ".vrx": when the chosen name had another extension the file written
  // is not the one the save dialog confirmed, so an existing one is replaced only on a Yes.
  if (parts.ext != kPresetFileExtension && FileExists(target)) {
    const std::string question = target + " already exists. Replace it?";
    if (mGraphicsEditor->ShowMessageDialog(question.c_str(), "Save Preset", kMessageYesNo) != kAnswerYes) return;
  }
  std::string folder = parts.folder;
  std::string presetName = parts.base;
  if (!SavePresetXMLFile(kVendor, kProduct, kVersion, &folder, parts.base, kPresetFileExtension, &presetName, false,
                         withData, data))
    ShowWriteFailure(target, errno);
}

void VORNMono::SaveDefaultPresetAction() {
  if (!FileFeaturesAvailable()) {
    ShowActionMessage(kNoUserFolderMessage, "Error");
    return;
  }
  const std::string folder = IPlugPathes::formatFolder;
  if (!SaveDefaultPresetFile(&folder)) ShowWriteFailure(folder + kDefaultFile + kPresetFileExtension, errno);
}

void VORNMono::ResetToDefaultAction() {
  // Under the plug-in mutex throughout, the threshold's arrays included: the audio thread and the
  // host's state calls meet it.
  IMutexLock lock(mMutex);
  IPresetSlot* slot = GetPresetSlot(0);
  if (!slot) return;
  slot->chunk = factoryDefault.chunk;
  slot->initialised = true;
  if (factoryDefault.name[0] != '\0') slot->SetName(factoryDefault.name);
  const std::string saved = GetPresetSlotName(0);
  LoadPresetSlot(0, true);
  SetPresetSlotName(0, saved.c_str());
  ReportProgramChangeToHost();
  ReportAllParamsToHost();
  ResetCurrentThresholdToFlat();
}

void VORNMono::SetThresholdControlsGrayed(bool grayed) {
  if (!mGraphicsEditor) return;
  for (int idx : {mEditorLinks.customThresholdMenuIdx, mEditorLinks.recordButton, mEditorLinks.clearButton}) {
    if (IControl* control = mGraphicsEditor->GetControl(idx)) control->SetGrayed(grayed);
  }
}

void VORNMono::ThresholdFileAction(const std::string& path, bool import) {
  if (path.empty()) return;
  const FilePathParts parts = SplitFilePath(path);
  SetThresholdControlsGrayed(true);
  if (!FileActionsUsable(path)) {
    // the message is shown
  } else if (parts.ext != kCustomThresholdFileExtension) {
    ShowActionMessage("Wrong file extension", "Error");
  } else if (import) {
    if (ReadCthFile(path.c_str())) {
      IMutexLock lock(mMutex);
      mCurrentThresholdName = parts.base;
      mThresholdDisplayName = parts.base;
      PushCustomThreshold();
      mCurrentThreshold.loaded = true;
    } else {
      ShowActionMessage(path, "Error");
    }
  } else if (!WriteCthFile(path.c_str())) {
    ShowWriteFailure(path, errno);
  }
  SetThresholdControlsGrayed(false);
}
