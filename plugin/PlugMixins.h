#pragma once
// Three small bases of the plug-in class: its folders, its default preset file and factory default
// preset, and the editor's scale.
//
// Threads: InitPaths, Init and LoadDefaultPresetFile run inside the plug-in's constructor;
// SaveDefaultPresetFile runs on the editor thread. The scale fields are written by the constructor
// and by parameter handling (host or editor thread) and read by the editor timer: the flags and
// factors are relaxed atomics.

#include <string>

#include "framework/IPresetSlot.h"
#include "plugin/ParamMirrors.h"

class IGraphics;
class IPlugBase;

class IPlugPathes {
 public:
  // pluginFolder: where the plug-in's library lives, ending in "/". productFolder: the per-user data
  // folder + "/VORNMono/"; formatFolder: productFolder + "RTAS/". Both per-user folders stay empty
  // when no per-user data folder exists: file features are then off (FileFeaturesAvailable).
  void InitPaths(IGraphics* editor);
  bool FileFeaturesAvailable() const { return !productFolder.empty(); }

  IPlugBase* pathesOwner = nullptr;
  std::string pluginFolder;
  std::string productFolder;
  std::string formatFolder;
};

class IPlugPresetmanager {
 public:
  static constexpr const char* kVendor = "Quendrasyn";
  static constexpr const char* kProduct = "VORNMono";
  static constexpr const char* kVersion = "2.2.5";
  static constexpr const char* kDefaultFile = "default";

  IPlugPresetmanager();
  virtual ~IPlugPresetmanager() = default;

  // The two operations the plug-in class answers: make the factory presets and return their
  // number; fill a slot with the factory default. The base versions do nothing.
  virtual int MakeFactoryPresetsEntry() { return 0; }
  virtual void StoreFactoryDefaultEntry(IPresetSlot* slot) {}

  void Init(IPlugBase* owner, const std::string& productFolder, const std::string& presetFolder);
  // With load: every parameter named in presetFolder + "default.vrx" takes the file's value (no
  // handler runs); currentPresetName := the file's preset name. False (name "Init") when there is no
  // such file, it belongs to another product or it cannot be read.
  bool LoadDefaultPresetFile(bool load);
  // Every parameter's current value into folder + "default.vrx" under the current preset's name,
  // without custom threshold data. False when the file could not be written (the old file is kept;
  // errno tells why).
  bool SaveDefaultPresetFile(const std::string* folder);

  IPlugBase* owner = nullptr;
  int factoryPresetCount = 0;
  std::string productFolder;
  std::string presetFolder;
  IPresetSlot factoryDefault;
  std::string currentPresetName;
};

class IPlugGUIScale {
 public:
  static constexpr int kScaleSteps = 13;
  // The factor of each GUI Scale index; the ends and the middle are the limits and the default.
  static constexpr double GuiScaleFactorTable[kScaleSteps] = {0.5, 0.75, 0.9, 1.0,  1.1,  1.25, 1.5,
                                                               1.75, 2.0, 2.25, 2.5, 2.75, 3.0};

  // The factor for a GUI Scale index: the table's entry, defaultScale outside 0 .. 12, limited to
  // minScale .. maxScale.
  double ScaleFactorForIndex(int index) const;
  // scaleX := scaleY := ScaleFactorForIndex(index).
  void ApplyScaleIndex(int index);
  // trunc(base * scale).
  int ScaledWidth() const { return static_cast<int>(baseWidth * scaleX); }
  int ScaledHeight() const { return static_cast<int>(baseHeight * scaleY); }

  RelaxedAtomic<bool> editorOpened{false};
  RelaxedAtomic<bool> resizePending{false};
  double baseWidth = 872.0;
  double baseHeight = 498.0;
  RelaxedAtomic<double> scaleX{1.0};
  RelaxedAtomic<double> scaleY{1.0};
  double defaultScale = 1.0;
  double minScale = 0.5;
  double maxScale = 3.0;
};
