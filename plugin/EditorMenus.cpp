/*
 * Builds this plug-in's menus and preset bar for the editor layout. SetMenuMakers stores five
 * plain maker functions in the layout settings, and the layout later calls each one with the
 * plug-in and the index record. Each maker loads its images by resource id through
 * LoadEditorImage, wires in its commands and parameter ids, and returns the new control. The
 * preset bar and the custom-threshold menu also record their typed pointers and get hand-over
 * callbacks that write the chosen paths back into the plug-in.
 */
#include "plugin/EditorMenus.h"

#include <mutex>

#include "plugin/EditorControlsLayout.h"
#include "editor/EditorTextStyles.h"
#include "editor/menus/IAnalyzerMenu.h"
#include "editor/menus/ICustomThresholdMenu.h"
#include "editor/menus/IExtPresetMenuNewExt.h"
#include "editor/menus/IMyHelpMenuVORN.h"
#include "plugin/VORNMono.h"

namespace {

// The cast is unchecked, so every maker expects its owner to be the VORNMono that the layout was
// given.
VORNMono* Vorn(IPlugBase* owner) { return static_cast<VORNMono*>(owner); }

// The positions match PresetBarGeometry and PresetBarRect: the menu button at (331, 7), previous
// at (544, 7), next at (572, 7), and the name field {357, 7, 538, 29} between them.
IControl* MakePresetBar(IPlugBase* owner, EditorControlIndices* indices) {
  VORNMono* plug = Vorn(owner);
  IGraphics* graphics = plug->GetGraphics();
  IExtPresetMenuNewExt::Settings s;
  s.menu = LoadEditorImage(graphics, 114);
  s.previous = LoadEditorImage(graphics, 115);
  s.next = LoadEditorImage(graphics, 116);
  s.menuX = 331, s.menuY = 7, s.previousX = 544, s.previousY = 7, s.nextX = 572, s.nextY = 7;
  s.name = IRECT(357, 7, 538, 29);
  s.style = MakeEditorText(EditorTextStyle::kPresetName);
  s.loadTag = kCmdLoadPreset, s.saveTag = kCmdSavePreset, s.saveDefaultTag = kCmdSaveDefault,
  s.resetTag = kCmdResetToDefault;
  s.userFolder = plug->IPlugPathes::productFolder;
  auto* bar = new IExtPresetMenuNewExt(plug, s);
  // Each hand-over copies the bar's current preset path into plug->presetFilePath, where the
  // plug-in reads it.
  bar->SetHandover([plug](const IExtPresetMenuNewExt& b) { plug->presetFilePath = b.GetPresetPath(); });
  indices->presetBar = bar;
  return bar;
}

// The layout rectangle starts at (168, 457) with size 216 x 22, so it ends at (384, 479), the same
// place as the layout's placeholder for this menu.
IControl* MakeCustomThresholdMenu(IPlugBase* owner, EditorControlIndices* indices) {
  VORNMono* plug = Vorn(owner);
  ICustomThresholdMenu::Settings s;
  s.layout = IRECTResize::Scaled(168, 457, 216, 22);
  s.button = LoadEditorImage(plug->GetGraphics(), 153);
  s.buttonX = 168, s.buttonY = 458;
  s.label = IRECT(200, 457, 384, 479);
  s.style = MakeEditorText(EditorTextStyle::kMenuLabel);
  s.loadAudioCommand = kCmdAnalyzeAudioFile, s.importTag = kCmdImportCth, s.exportTag = kCmdExportCth;
  s.folder = plug->IPlugPathes::productFolder;
  // An empty current name shows kEmptyThresholdName, the same fallback SettingsOf uses.
  s.name = plug->mCurrentThresholdName.empty() ? kEmptyThresholdName : plug->mCurrentThresholdName;
  auto* menu = new ICustomThresholdMenu(plug, s);
  // The audio and threshold paths are copied into the plug-in. audioFolder is written under the
  // plug-in's recursive mutex, the same lock the folder source below takes to read it.
  menu->SetHandover([plug](const ICustomThresholdMenu& m) {
    plug->mAudioFilePath = m.GetAudioPath();
    plug->thresholdFilePath = m.GetThresholdPath();
    std::lock_guard<std::recursive_mutex> lock(plug->GetMutex());
    plug->audioFolder = m.GetAudioFolder();
  });
  menu->SetAudioFolderSource([plug] {
    std::lock_guard<std::recursive_mutex> lock(plug->GetMutex());
    return plug->audioFolder;
  });
  indices->customThresholdMenu = menu;
  return menu;
}

// Entries with an empty label and id -1 sit between the groups of entries.
IControl* MakeAnalyzerMenu(IPlugBase* owner, EditorControlIndices*) {
  IBitmap button = LoadEditorImage(Vorn(owner)->GetGraphics(), 118);
  auto* menu = new IAnalyzerMenu(owner, 762, 87, &button);
  menu->AddEntry("Show Input Spectrum", kInputSpectrum, kAnalyzerToggle);
  menu->AddEntry("Show Custom Threshold", kCustomThresholdSpectrum, kAnalyzerToggle);
  menu->AddEntry("", -1, kAnalyzerToggle);
  menu->AddEntry("EQ Cheat Sheet", kEQCheatSheet, kAnalyzerSubmenu1);
  menu->AddEntry("", -1, kAnalyzerToggle);
  menu->AddEntry("Show Spectrum Slope", kShowSpectrumSlope, kAnalyzerToggle);
  return menu;
}

// The selector draws band numbers from image 142 and asks, through the lambda, whether each of the
// kEditorBands bands is active, reading the band mirrors at call time.
IControl* MakeBandSelector(IPlugBase* owner, EditorControlIndices*) {
  VORNMono* plug = Vorn(owner);
  IBitmap numbers = LoadEditorImage(plug->GetGraphics(), 142);
  return new IMyPopupMenuFilterNr(
      plug, 124, 358, kCurrentFilterNr, &numbers,
      [plug](int band) { return static_cast<int>(plug->Mirrors().band.active[band].Load()); }, kEditorBands);
}

// The menu gets the parameter ids it drives (tooltips, GUI scale, link-rate quality, offline
// quality and oversampling) and the two links from EditorMenus.h.
IControl* MakeHelpMenu(IPlugBase* owner, EditorControlIndices*) {
  IMyHelpMenuVORN::Settings s;
  s.rect = IRECT(0, 0, 112, 32);
  s.manualLink = kManualLink;
  s.changeLogLink = kChangeLogLink;
  s.tooltipsParam = kToggleTooltips;
  s.guiScaleParam = kGUIScale;
  s.linkQualityParam = kdeq_linksratequality;
  s.offlineQualityParam = kdeq_qualityoffline;
  s.offlineOversamplingParam = kos_modeoffline;
  return new IMyHelpMenuVORN(owner, s);
}

}  // namespace

// The plug-in pointer is not needed here, because each maker receives its owner when the layout
// calls it. The scope maker is set by SettingsOf, not here.
void SetMenuMakers(VORNMono*, EditorLayoutSettings* s) {
  s->makePresetBar = &MakePresetBar;
  s->makeCustomThresholdMenu = &MakeCustomThresholdMenu;
  s->makeAnalyzerMenu = &MakeAnalyzerMenu;
  s->makeBandSelector = &MakeBandSelector;
  s->makeHelpMenu = &MakeHelpMenu;
}
