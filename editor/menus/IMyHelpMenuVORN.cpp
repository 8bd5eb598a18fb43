/*
 * Builds the help/options menu from scratch at each opening. It has fixed info items, check-mark
 * toggles read from on/off parameters, an optional reset command, and submenus listing an
 * enumerated parameter's value texts. Each toggle's item index is recorded at build time. Once the
 * menu closes, the chosen index is matched against those records, and a toggle or submenu pick is
 * written back through ApplyUserValueToControls as an ordinary edit. The About text is assembled
 * from the plug-in's current channel, rate, latency and block-size figures.
 */
#include "editor/menus/IMyHelpMenuVORN.h"

#include <cmath>
#include <cstdio>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

constexpr int kMessageOkOnly = 0;

// On means the truncated value is exactly 1: 1.7 is on, while 0.9 and 2.0 are off. A missing
// parameter is off.
bool IsOn(IPlugBase* plug, int param) {
  const IParam* p = plug->GetParam(param);
  return p && std::trunc(p->Value()) == 1.0;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Lines longer than 127 characters are truncated by snprintf.
  char line[128];
  std::snprintf(line, sizeof(line), format, args...);
  return line;
}

}  // namespace

IMyHelpMenuVORN::IMyHelpMenuVORN(IPlugBase* plug, const Settings& s)
    : IControl(plug, IRECTResize::Scaled(s.rect.L, s.rect.T, s.rect.R - s.rect.L, s.rect.B - s.rect.T)),
      mManualLink(s.manualLink),
      mChangeLogLink(s.changeLogLink),
      mTooltipsParam(s.tooltipsParam),
      mGuiScaleParam(s.guiScaleParam),
      mLinkQualityParam(s.linkQualityParam),
      mOfflineQualityParam(s.offlineQualityParam),
      mOfflineOversamplingParam(s.offlineOversamplingParam) {}

std::string IMyHelpMenuVORN::AboutText(IPlugBase* plug) {
  int inConnected = 0, outConnected = 0;
  // Counts connected channels against the total, giving e.g. "Channels: 1-2 (2-2)".
  for (int i = 0; i < plug->NInChannels(); ++i) inConnected += plug->IsInputConnected(i) ? 1 : 0;
  for (int i = 0; i < plug->NOutChannels(); ++i) outConnected += plug->IsOutputConnected(i) ? 1 : 0;
  const double rate = plug->GetSampleRate();
  // Before the host has set a rate there is no delay in milliseconds to show.
  const double delayMs = rate > 0.0 && std::isfinite(rate) ? plug->GetLatency() * 1000.0 / rate : 0.0;
  std::string text;
  text += "Manufacturer: Quendrasyn\n";
  text += "Plugin name: VORNMono\n";
  text += "Version: 2.2.5\n";
  text += "Build date: Jan 29 2021\n";
  text += std::string("Format: ") + plug->GetFormatName() + " " + plug->GetArchName() + "\n";
  text += "Host: " + plug->GetHostName() + "\n";
  text += Format("Channels: %d-%d (%d-%d)\n", inConnected, outConnected, plug->NInChannels(), plug->NOutChannels());
  text += Format("Plugin delay: %d smp (%.1lf ms)\n", plug->GetLatency(), delayMs);
  text += Format("Sample Rate: %.2lf Hz\n", rate);
  text += Format("Block Size: %d smp\n", plug->GetBlockSize());
  return text;
}

void IMyHelpMenuVORN::OnMouseDown(int x, int y, IMouseMod* mod) {
  // Clears the editor's mouse-down mark before the menu opens.
  if (IGraphics* graphics = EditorOf(mPlug)) graphics->SetMouseDown(false);
  ShowMenu();
}

int IMyHelpMenuVORN::AddToggle(const char* text, int param) {
  // -2 marks an absent toggle. It can never equal a chosen index, since negative picks return
  // first.
  if (param < 0) return -2;
  mMain.InsertSeparator();
  mMain.AddTextItem(text);
  const int idx = mMain.GetNItems() - 1;
  // The check mark reflects the parameter at this opening, not a stored flag.
  mMain.SetItemChecked(idx, IsOn(mPlug, param));
  return idx;
}

void IMyHelpMenuVORN::AddSubmenu(const char* text, IPopupMenu* submenu, int param) {
  const IParam* p = mPlug->GetParam(param);
  if (param < 0 || !p) return;
  // The submenu is refilled from the value texts each time, and its old pick is cleared so it
  // cannot be mistaken for a new one.
  submenu->ClearItems();
  submenu->SetChosenItemIdx(-1);
  for (int i = 0; i < p->CountValueTexts(); ++i) submenu->AddTextItem(p->GetValueText(i));
  // Checks the item whose index is the truncated current value.
  submenu->CheckOnly(static_cast<int>(std::trunc(p->Value())));
  mMain.InsertSeparator();
  mMain.AddSubmenuItem(text, submenu);
}

void IMyHelpMenuVORN::ShowMenu() {
  IGraphics* graphics = EditorOf(mPlug);
  if (!graphics) return;
  // All recorded indices are reset to -2 before rebuilding, so a stale index from an earlier
  // opening cannot match.
  mAboutIdx = mManualIdx = mVersionIdx = mTooltipsIdx = mToleranceIdx = mResetIdx = mLinkQualityIdx = -2;
  mMain.ClearItems();
  mMain.SetChosenItemIdx(-1);
  mMain.AddTextItem("Info", -1, IPopupMenuItem::kTitle);
  mMain.InsertSeparator();
  mMain.AddTextItem("About ...");
  // Fixed positions: item 0 is the title and item 1 the separator, so the info items are 2, 3 and
  // 4.
  mAboutIdx = 2;
  mMain.AddTextItem("Open Manual ...");
  mManualIdx = 3;
  mMain.AddTextItem("Check Version ...");
  mVersionIdx = 4;
  mTooltipsIdx = AddToggle("Enable Tooltips", mTooltipsParam);
  mToleranceIdx = AddToggle("Enable EQ Component Tolerances", mToleranceParam);
  if (mGuiScaleResetCommand >= 0) {
    mMain.InsertSeparator();
    mMain.AddTextItem("GUI Scale Reset");
    mResetIdx = mMain.GetNItems() - 1;
  }
  AddSubmenu("GUI Scale", &mGuiScale, mGuiScaleParam);
  mLinkQualityIdx = AddToggle("Link Quality to SRate", mLinkQualityParam);
  AddSubmenu("Oversampling", &mOversampling, mOversamplingParam);
  AddSubmenu("Offline Quality", &mOfflineQuality, mOfflineQualityParam);
  AddSubmenu("Offline OS", &mOfflineOversampling, mOfflineOversamplingParam);

  IPopupMenu* picked = graphics->ShowPopupMenu(&mMain, &mRECT);
  if (!picked) return;
  if (picked == &mMain) {
    const int d = mMain.GetChosenItemIdx();
    if (d < 0) return;
    if (d == mAboutIdx) {
      graphics->ShowMessageDialog(AboutText(mPlug).c_str(), "About", kMessageOkOnly);
    } else if (d == mManualIdx) {
      graphics->OpenLink(mManualLink.c_str());
    } else if (d == mVersionIdx) {
      graphics->OpenLink(mChangeLogLink.c_str());
    } else if (d == mTooltipsIdx || d == mToleranceIdx || d == mLinkQualityIdx) {
      const int param = d == mTooltipsIdx ? mTooltipsParam : d == mToleranceIdx ? mToleranceParam : mLinkQualityParam;
      // A toggle writes the opposite of its current state, 0 or 1, as a user edit.
      graphics->ApplyUserValueToControls(param, IsOn(mPlug, param) ? 0.0 : 1.0, false);
    } else if (d == mResetIdx) {
      mPlug->HandleParamChange(mGuiScaleResetCommand);
    }
    return;
  }
  const struct {
    IPopupMenu* menu;
    int param;
  } subs[] = {{&mGuiScale, mGuiScaleParam},
              {&mOversampling, mOversamplingParam},
              {&mOfflineQuality, mOfflineQualityParam},
              {&mOfflineOversampling, mOfflineOversamplingParam}};
  for (const auto& s : subs) {
    if (picked != s.menu) continue;
    const int k = s.menu->GetChosenItemIdx();
    // The chosen index k itself is written as the parameter value, matching AddSubmenu, which
    // checks item trunc(value).
    if (k >= 0) graphics->ApplyUserValueToControls(s.param, static_cast<double>(k), false);
  }
}
