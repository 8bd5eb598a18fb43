// The analyser options menu, the band selector and the "Info" menu through the plug-in: menu
// tables with their check marks, and what each pick changes.
#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "plugin/EditorMenus.h"
#include "editor/menus/IAnalyzerMenu.h"
#include "editor/menus/IMyHelpMenuVORN.h"

class MenusTest : public MenuFixture {
 protected:
  // Sets a parameter's plain value through the graphics, as an edit in the editor does; Value()
  // reads it back.
  void Edit(int param, double plain) { g->ApplyUserValueToControls(param, plain, false); }
  // A non-empty choice is queued as the pick for the popup the click opens. With none, the menu
  // opens unpicked and LastMenu holds its table.
  void ClickAnalyser(std::vector<int> choice = {}) {
    if (!choice.empty()) g->PushChoice(std::move(choice));
    ClickAt(765, 90);
  }
  void ClickHelp(std::vector<int> choice = {}) {
    if (!choice.empty()) g->PushChoice(std::move(choice));
    ClickAt(50, 15);
  }
  void ClickBand(std::vector<int> choice = {}) {
    if (!choice.empty()) g->PushChoice(std::move(choice));
    // Clicks 2 pixels inside the band selector's top-left corner, so the hit lands on the control
    // wherever the layout puts it.
    ClickAt(Band()->GetRECT().L + 2, Band()->GetRECT().T + 2);
  }
  IMyPopupMenuFilterNr* Band() { return dynamic_cast<IMyPopupMenuFilterNr*>(C(Ix().filterNrPopup)); }
};

TEST_F(MenusTest, AnalyserMenuChecksFromParametersAndItsPicksAreEdits) {
  // No control shows these two: they are set as the editor sets any parameter.
  plug->SetParameterFromGUI(kInputSpectrum, 1.0);
  plug->SetParameterFromGUI(kCustomThresholdSpectrum, 0.0);
  Edit(kShowSpectrumSlope, 1.0);
  Edit(kEQCheatSheet, 1.0);
  ClickAnalyser();
  std::vector<std::string> menu = LastMenu();
  // There are 21 lines: two toggles, a separator, the submenu's header, its 15 indented items
  // (indices 4 to 18), a separator and the slope toggle.
  ASSERT_EQ(menu.size(), 4u + 15u + 2u);
  EXPECT_EQ(menu[0], "*Show Input Spectrum");
  EXPECT_EQ(menu[1], "Show Custom Threshold");
  EXPECT_EQ(menu[2], "-");
  EXPECT_EQ(menu[3], "*EQ Cheat Sheet>");
  EXPECT_EQ(menu[4], "  Off");
  EXPECT_EQ(menu[5], "  *Piano Keys");
  EXPECT_EQ(menu[18], "  Drums:HiHat Cymbals");
  EXPECT_EQ(menu[19], "-");
  EXPECT_EQ(menu[20], "*Show Spectrum Slope");
  Edit(kEQCheatSheet, 4.0);
  ClickAnalyser();
  menu = LastMenu();
  EXPECT_EQ(menu[3], "EQ Cheat Sheet>");
  EXPECT_EQ(menu[8], "  *Octaves");

  // Choice indices count top-level entries; picking a checked toggle turns it off, and picking an
  // unchecked one turns it on.
  ClickAnalyser({0});  // checked: off
  EXPECT_EQ(Value(kInputSpectrum), 0.0);
  ClickAnalyser({1});  // unchecked: on
  EXPECT_EQ(Value(kCustomThresholdSpectrum), 1.0);
  // This is the submenu at entry 3, item 2, so the cheat sheet's value becomes 2.
  ClickAnalyser({3, 2});
  EXPECT_EQ(Value(kEQCheatSheet), 2.0);
  // Picking a separator changes nothing, so both toggles keep their values.
  ClickAnalyser({2});  // a separator
  EXPECT_EQ(Value(kInputSpectrum), 0.0);
  EXPECT_EQ(Value(kCustomThresholdSpectrum), 1.0);
  ClickAnalyser();
  EXPECT_EQ(LastMenu()[0], "Show Input Spectrum");
  EXPECT_EQ(LastMenu()[1], "*Show Custom Threshold");
}

TEST_F(MenusTest, AnalyserMenuIgnoresASecondSubmenuInTheSameSlot) {
  IBitmap none;
  IAnalyzerMenu menu(plug.get(), 0, 0, &none);
  menu.AddEntry("EQ Cheat Sheet", kEQCheatSheet, kAnalyzerSubmenu1);
  menu.AddEntry("Again", kGUIScale, kAnalyzerSubmenu1);
  menu.AddEntry("No action", -1, kAnalyzerAction);
  menu.AddEntry("Unknown kind", kGUIScale, 9);
  // Only the first entry counts: a second submenu in the same slot, an action entry with parameter
  // -1 and an unknown kind 9 are all left out.
  EXPECT_EQ(menu.NEntries(), 1);
  EXPECT_EQ(menu.GetMainMenu().GetNItems(), 1);
}

TEST_F(MenusTest, BandSelectorMarksActiveBandsAndSendsTheValueEvenWhenCancelled) {
  // Bands 0 and 4 are active, so their 1-based labels "1" and "5" carry "(A)". Band 4 is current,
  // so "5 (A)" is checked.
  for (int b = 0; b < kEditorBands; ++b) Edit(BandParam(b, kFilter_Active), (b == 0 || b == 4) ? 1.0 : 0.0);
  Edit(kCurrentFilterNr, 4.0);
  ClickBand();
  const std::vector<std::string> menu = LastMenu();
  ASSERT_EQ(menu.size(), 12u);
  EXPECT_EQ(menu[0], "1 (A)");
  EXPECT_EQ(menu[1], "2");
  EXPECT_EQ(menu[4], "*5 (A)");
  EXPECT_EQ(menu[11], "12");
  EXPECT_EQ(Value(kCurrentFilterNr), 4.0);
  ClickBand({9});
  EXPECT_EQ(Value(kCurrentFilterNr), 9.0);

  struct Wheel {
    double from;
    int delta;
    double to;
  } wheels[] = {{0, 1, 0}, {10, -3, 11}, {5, 2, 3}};
  // The wheel turns the band number against its delta and clamps it to 0..11. From 0 with +1 it
  // stays at 0, from 10 with -3 it stops at 11, and from 5 with +2 it reaches 3.
  for (const Wheel& w : wheels) {
    Edit(kCurrentFilterNr, w.from);
    IMouseMod mod;
    g->OnMouseWheel(Band()->GetRECT().L + 2, Band()->GetRECT().T + 2, &mod, w.delta);
    EXPECT_EQ(Value(kCurrentFilterNr), w.to) << w.from << " " << w.delta;
  }
  struct Frame {
    double v;
    int frame;
  } frames[] = {{0.0, 1}, {1.0 / 11, 2}, {1.0, 12}, {1.5, 12}, {-0.5, 1}};
  // FrameFor maps a normalised value onto frames 1..12: 1/11 times 11 is 1, giving frame 2. Values
  // outside 0..1 clamp to 1 or 12.
  for (const Frame& f : frames) EXPECT_EQ(IMyPopupMenuFilterNr::FrameFor(12, f.v), f.frame) << f.v;
}

TEST_F(MenusTest, HelpMenuTableTogglesSubmenusAndLinks) {
  Edit(kToggleTooltips, 1.0);
  Edit(kdeq_linksratequality, 0.0);
  ClickHelp();
  const std::vector<std::string> expected = {
      "[T]Info", "-", "About ...", "Open Manual ...", "Check Version ...", "-", "*Enable Tooltips", "-",
      "GUI Scale>"};
  std::vector<std::string> menu = LastMenu();
  ASSERT_GE(menu.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(menu.begin(), menu.begin() + 9), expected);
  const std::vector<std::string> scales = {"50%", "75%", "90%", "100%", "110%", "125%", "150%",
                                           "175%", "200%", "225%", "250%", "275%", "300%"};
  // Items 9 to 21 are the 13 scales. Stripping the indent and check mark compares their labels
  // whichever scale is current.
  for (size_t i = 0; i < scales.size(); ++i) EXPECT_EQ(menu[9 + i].substr(menu[9 + i].find_first_not_of(" *")), scales[i]);
  const std::vector<std::string> rest = {"-", "Link Quality to SRate", "-", "Offline Quality>", "  1:1", "  Eco",
                                         "  Normal", "  High", "  Ultra", "  Ultra 2", "  Ultra 3", "  Eco Eco", "-",
                                         "Offline OS>", "  1:1", "  Off", "  2x", "  4x"};
  std::vector<std::string> tail(menu.begin() + 22, menu.end());
  for (std::string& line : tail)
    if (line.rfind("  *", 0) == 0) line.erase(2, 1);  // the current value's check mark
  EXPECT_EQ(tail, rest);

  ClickHelp({6});
  EXPECT_EQ(Value(kToggleTooltips), 0.0);
  ClickHelp({6});
  EXPECT_EQ(Value(kToggleTooltips), 1.0);
  // Choice indices count only top-level entries, while LastMenu also lists submenu items. So 10 is
  // "Link Quality to SRate", 12 is "Offline Quality>" and 14 is "Offline OS>".
  ClickHelp({10});
  EXPECT_EQ(Value(kdeq_linksratequality), 1.0);
  ClickHelp({14, 3});
  // Item 3 of "Offline OS>" is "4x".
  EXPECT_EQ(Value(kos_modeoffline), 3.0);
  ClickHelp({12, 2});
  EXPECT_EQ(Value(kdeq_qualityoffline), 2.0);

  ClickHelp({3});
  // Entries 3 and 4 ("Open Manual ..." and "Check Version ...") each open a link, in pick order.
  ClickHelp({4});
  EXPECT_EQ(g->links, (std::vector<std::string>{kManualLink, kChangeLogLink}));
  // A double-click opens nothing more than its first click did.
  const size_t shown = g->shownMenus.size();
  IMouseMod mod;
  mod.L = true;
  g->OnMouseDoubleClick(50, 15, &mod);
  EXPECT_EQ(g->shownMenus.size(), shown);

  ClickHelp({8, 5});  // "125%"
  EXPECT_EQ(Value(kGUIScale), 5.0);
}

TEST_F(MenusTest, AboutTextReportsTheRunningConditions) {
  // With a latency of 4096 samples at 44100 Hz, the delay is 4096 / 44100 = 92.88 ms, shown as
  // "92.9 ms".
  plug->SetSampleRate(44100.0);
  plug->SetLatency(4096);
  plug->SetBlockSize(512);
  ClickHelp({2});
  ASSERT_FALSE(g->Messages().empty());
  const ScriptedMenuGraphics::Message m = g->Messages().back();
  EXPECT_EQ(m.caption, "About");
  const std::string expected = std::string("Manufacturer: Quendrasyn\nPlugin name: VORNMono\nVersion: 2.2.5\n") +
                               "Build date: Jan 29 2021\nFormat: " + plug->GetFormatName() + " " +
                               plug->GetArchName() + "\nHost: " + plug->GetHostName() +
                               "\nChannels: 2-1 (2-1)\nPlugin delay: 4096 smp (92.9 ms)\n"
                               "Sample Rate: 44100.00 Hz\nBlock Size: 512 smp\n";
  EXPECT_EQ(m.text, expected);
  // Before the host has set a rate there is no number to divide by.
  plug->SetSampleRate(0.0);
  // AboutText is called directly here, with no menu pick, to read the text at a rate of 0.
  const std::string early = IMyHelpMenuVORN::AboutText(plug.get());
  EXPECT_NE(early.find("Plugin delay: 4096 smp (0.0 ms)\n"), std::string::npos) << early;
}
