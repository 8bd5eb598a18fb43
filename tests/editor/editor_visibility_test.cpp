// Which controls are shown, hidden and grayed, by the board, the meter channels, the A/B side, the
// custom threshold, the GUI mode and every band filter type.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "plugin/EditorVisibility.h"

namespace {

using EditorVisibility = EditorFixture;

// Gathers every band control that is not hidden into a set, so comparing it with one row's set
// checks at once that this row is fully shown and that every other row is hidden, whatever the
// order of the table.
std::set<int> ShownBandControls(const EditorControlIndices& ix, IGraphics* g) {
  std::set<int> shown;
  for (const auto& row : ix.BandControlTable)
    for (int idx : row)
      if (!g->GetControl(idx)->IsHidden()) shown.insert(idx);
  return shown;
}

// With the board on, each of the twelve bands in turn must show exactly its own row and the
// board's frame; with the board off, no row and no frame.
TEST_F(EditorVisibility, BoardShowsOnlyTheCurrentBandsRow) {
  const EditorControlIndices& ix = Ix();
  const int frame[] = {ix.bandBoardBg, ix.filterNrPopup, ix.prevFilterButton, ix.nextFilterButton};
  SetParam(kShowFilterParameter, 1);
  for (int band = 0; band < 12; ++band) {
    SCOPED_TRACE(band);
    SetParam(kCurrentFilterNr, band);
    // Built from the table's row for this band; set equality with ShownBandControls fails if any
    // control of another band is still shown.
    const std::set<int> want(std::begin(ix.BandControlTable[band]), std::end(ix.BandControlTable[band]));
    EXPECT_EQ(ShownBandControls(ix, graphics), want);
    for (int idx : frame) EXPECT_FALSE(C(idx)->IsHidden());
  }
  SetParam(kShowFilterParameter, 0);
  EXPECT_TRUE(ShownBandControls(ix, graphics).empty());
  for (int idx : frame) EXPECT_TRUE(C(idx)->IsHidden());
  // The board toggle itself stays.
  bool toggleShown = false;
  // Searches all controls for the one bound to kShowFilterParameter; if several match, the last
  // one decides, and if none matches the flag stays false and the check below fails.
  for (int i = 0; i < graphics->NControls(); ++i)
    if (C(i)->ParamIdx() == kShowFilterParameter) toggleShown = !C(i)->IsHidden();
  EXPECT_TRUE(toggleShown);
}

TEST_F(EditorVisibility, BandNumberOutsideTheBoardIsLimited) {
  // A state restore writes the mirror directly; a number outside 0..11 must not index past the table.
  SetParam(kShowFilterParameter, 1);
  // Writes the mirror directly, without SetParam, so the visibility update has to be called by
  // hand; the expected rows show that 40 ends at row 11 and -3 at row 0.
  plug->Mirrors().currentFilterNr = 40;
  UpdateControlVisibility(plug.get());
  const std::set<int> last(std::begin(Ix().BandControlTable[11]), std::end(Ix().BandControlTable[11]));
  EXPECT_EQ(ShownBandControls(Ix(), graphics), last);
  plug->Mirrors().currentFilterNr = -3;
  UpdateControlVisibility(plug.get());
  const std::set<int> first(std::begin(Ix().BandControlTable[0]), std::end(Ix().BandControlTable[0]));
  EXPECT_EQ(ShownBandControls(Ix(), graphics), first);
}

TEST_F(EditorVisibility, MetersGrayOnlyWhileMeteringIsOff) {
  const EditorControlIndices& ix = Ix();
  const int grayable[] = {ix.inMeterBar, ix.inMeterPeakLine, ix.inMeterPeakText,
                          ix.outMeterBar, ix.outMeterPeakLine, ix.outMeterPeakText};
  // Both popups are found by their parameter index; -1 remains when none is bound, which the
  // assertions below catch.
  int meterModePopup = -1, channelPopup = -1;
  for (int i = 0; i < graphics->NControls(); ++i) {
    if (C(i)->ParamIdx() == kMainMeterMode) meterModePopup = i;
    if (C(i)->ParamIdx() == kMainMeterChannelMode) channelPopup = i;
  }
  ASSERT_GE(meterModePopup, 0);
  ASSERT_GE(channelPopup, 0);
  // The list starts and ends with 5, so graying is checked both when entering the off state and
  // when returning to it from 4; only 5 counts as off. The LEDs and the channel popup never gray,
  // so metering can always be turned back on.
  for (int mode : {5, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(mode);
    SetParam(kMainMeterChannelMode, mode);
    const bool off = mode == 5;
    for (int idx : grayable) EXPECT_EQ(C(idx)->IsGrayed(), off) << idx;
    EXPECT_EQ(C(meterModePopup)->IsGrayed(), off);
    EXPECT_FALSE(C(ix.inPeakLed)->IsGrayed());
    EXPECT_FALSE(C(ix.outPeakLed)->IsGrayed());
    EXPECT_FALSE(C(channelPopup)->IsGrayed());
  }
}

TEST_F(EditorVisibility, OneCopyButtonAndOneThresholdKnobAtATime) {
  const EditorControlIndices& ix = Ix();
  SetParam(kParameterAB, 0);
  EXPECT_FALSE(C(ix.copyAtoB)->IsHidden());
  EXPECT_TRUE(C(ix.copyBtoA)->IsHidden());
  SetParam(kParameterAB, 1);
  EXPECT_TRUE(C(ix.copyAtoB)->IsHidden());
  EXPECT_FALSE(C(ix.copyBtoA)->IsHidden());
  // Any other side shows neither.
  EditorVisibilityState state;
  state.parameterAB = 2;
  UpdateControlVisibility(graphics, ix, state);
  EXPECT_TRUE(C(ix.copyAtoB)->IsHidden());
  EXPECT_TRUE(C(ix.copyBtoA)->IsHidden());

  SetParam(kdeq_customthresholdoffon, 1);
  EXPECT_TRUE(C(ix.thresholdKnob)->IsHidden());
  EXPECT_FALSE(C(ix.thresholdKnobCustom)->IsHidden());
  SetParam(kdeq_customthresholdoffon, 0);
  EXPECT_FALSE(C(ix.thresholdKnob)->IsHidden());
  EXPECT_TRUE(C(ix.thresholdKnobCustom)->IsHidden());
}

TEST_F(EditorVisibility, SmartPageFollowsTheGuiModeAndTheHelpSwitch) {
  const EditorControlIndices& ix = Ix();
  const int page[] = {ix.smartPage, ix.closeSmartSwitch, ix.deltaSwitchSmart, ix.bypassSwitchSmart,
                      ix.tovraPopupSmart, ix.learnButtonBig, ix.aiMeter, ix.aiInfoSwitch};
  // Only the case with both aiMode and aiInfo at 1 shows the help text; aiInfo at 1 alone, with
  // the page closed, shows nothing.
  struct Case {
    int aiMode, aiInfo;
    bool pageShown, helpShown;
  } cases[] = {{0, 0, false, false}, {0, 1, false, false}, {1, 0, true, false}, {1, 1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.aiMode << " " << c.aiInfo);
    SetParam(kAIMode, c.aiMode);
    SetParam(kAIInfoText, c.aiInfo);
    for (int idx : page) EXPECT_EQ(!C(idx)->IsHidden(), c.pageShown) << idx;
    EXPECT_EQ(!C(ix.aiInfoText)->IsHidden(), c.helpShown);
    // The main panel under the page stays shown.
    EXPECT_FALSE(C(ix.guiModeSwitch)->IsHidden());
    EXPECT_FALSE(C(ix.bypassSwitch)->IsHidden());
  }
}

TEST_F(EditorVisibility, EveryFilterTypeGraysWhatItDoesNotUse) {
  // kFilter_Type value -> grayed Slope, Gain, Q.
  struct Case {
    const char* type;
    bool slope, gain, q;
  };
  // Indexed by the type parameter's value 0..16. The formatted name checked below ties each row to
  // its value, so a reordered type list fails on the name instead of checking the wrong graying.
  const Case cases[17] = {
      {"A-Peak", true, false, false},      {"A-Low Cut", false, true, false},   {"A-High Cut", false, true, false},
      {"A-Low Shelf", true, false, false}, {"A-High Shelf", true, false, false}, {"A-Tilt Shelf", true, false, false},
      {"A-Flat Tilt", true, false, true},  {"A-Band Pass", false, true, false}, {"A-Notch", false, true, false},
      {"Gain", true, false, true},         {"D-Peak", false, false, false},     {"D-Low Cut", false, true, false},
      {"D-High Cut", false, true, false},  {"D-Low Shelf", false, false, true}, {"D-High Shelf", false, false, true},
      {"D-Tilt Shelf", false, false, true}, {"D-Band Pass", false, true, false},
  };
  const int band = 4;
  const auto& row = Ix().BandControlTable[band];
  // 2 x 2 x 17 = 68 runs: graying must depend on the type alone, not on whether the board or the
  // smart page is shown.
  for (int show : {0, 1})
    for (int aiMode : {0, 1})
      for (int value = 0; value < 17; ++value) {
        SCOPED_TRACE(testing::Message() << cases[value].type << " board " << show << " smart " << aiMode);
        char text[64];
        plug->GetParam(BandParam(band, kFilter_Type))->FormatValue(value, false, text, sizeof text, true);
        EXPECT_STREQ(text, cases[value].type);
        SetParam(kShowFilterParameter, show);
        SetParam(kAIMode, aiMode);
        SetParam(kCurrentFilterNr, band);
        SetParam(BandParam(band, kFilter_Type), value);
        UpdateBandControlsVisibility(plug.get());
        EXPECT_EQ(C(row[kBandColSlope])->IsGrayed(), cases[value].slope);
        EXPECT_EQ(C(row[kBandColGain])->IsGrayed(), cases[value].gain);
        EXPECT_EQ(C(row[kBandColQ])->IsGrayed(), cases[value].q);
        for (int k : {kBandColActive, kBandColSolo, kBandColType, kBandColChMode, kBandColFreq})
          EXPECT_FALSE(C(row[k])->IsGrayed()) << k;
        // The first eight columns of the row are hidden exactly when the board is off; the graying
        // above is still applied to them while hidden.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(C(row[k])->IsHidden(), show == 0) << k;
        // The other bands keep their own graying: band 5 is still at its default type.
        EXPECT_FALSE(C(Ix().BandControlTable[5][kBandColFreq])->IsGrayed());
      }
  // From "A-Flat Tilt" to "D-Peak": Slope and Q come back.
  SetParam(BandParam(band, kFilter_Type), 6);
  // Type 6 grays Slope and Q, type 10 grays nothing, so this checks that graying is cleared, not
  // only set.
  UpdateBandControlsVisibility(plug.get());
  SetParam(BandParam(band, kFilter_Type), 10);
  UpdateBandControlsVisibility(plug.get());
  for (int k = 0; k < 8; ++k) EXPECT_FALSE(C(row[k])->IsGrayed());
}

TEST_F(EditorVisibility, UnknownDesignCodesGrayNothing) {
  for (int code : {-1, 17, 99}) {
    const BandGraying g = BandGrayingFor(code);
    EXPECT_FALSE(g.slope || g.gain || g.q) << code;
  }
  // Type 6 grays band 2's fields, and the unknown code 17 must clear all of them again.
  UpdateBandControls(graphics, 2, 6);
  UpdateBandControls(graphics, 2, 17);
  for (int k = 0; k < 8; ++k) EXPECT_FALSE(C(Ix().BandControlTable[2][k])->IsGrayed());
  // Bands 12 and -1 lie outside the table; the only expectation is that the call returns without
  // touching anything.
  UpdateBandControls(graphics, 12, 6);  // no such band: nothing happens
  UpdateBandControls(graphics, -1, 6);
}

TEST_F(EditorVisibility, RulesAreIdempotent) {
  SetParam(kShowFilterParameter, 1);
  SetParam(kAIMode, 1);
  SetParam(kMainMeterChannelMode, 5);
  // Each control becomes hidden * 2 + grayed, a value from 0 to 3, so one vector records both
  // flags for all controls.
  auto flags = [&] {
    std::vector<int> f;
    for (int i = 0; i < graphics->NControls(); ++i) f.push_back(C(i)->IsHidden() * 2 + C(i)->IsGrayed());
    return f;
  };
  UpdateControlVisibility(plug.get());
  UpdateBandControlsVisibility(plug.get());
  const std::vector<int> once = flags();
  UpdateControlVisibility(plug.get());
  UpdateBandControlsVisibility(plug.get());
  // A second pass over the same state must leave every flag as the first pass set it.
  EXPECT_EQ(flags(), once);
}

// Controls that frame others and are meant to lie under them.
bool IsContainer(const EditorControlIndices& ix, int idx) {
  // The first twelve indices and the named frames are left out of the overlap check below.
  return idx <= 11 || idx == ix.scopeIdx || idx == ix.bandBoardBg || idx == ix.smartPage || idx == ix.aiInfoText;
}

// Strict comparisons: rectangles that only share an edge, such as a.R = 100 and b.L = 100, do not
// overlap.
bool Overlaps(const IRECT& a, const IRECT& b) { return a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B; }

TEST_F(EditorVisibility, ShownControlsOverlapOnlyWhereTheLayoutStacksThem) {
  const EditorControlIndices& ix = Ix();
  // Found by its exact position (68, 395); if no control is there it stays -1, and the pairs built
  // with it then match no real pair of controls.
  int thresholdMatch = -1;
  for (int i = 0; i < graphics->NControls(); ++i)
    if (C(i)->GetRECT().L == 68 && C(i)->GetRECT().T == 395) thresholdMatch = i;
  // The threshold's match button sits on the knob; each meter's peak line runs over its bar.
  const std::set<std::pair<int, int>> stacked = {
      {std::min(ix.thresholdKnob, thresholdMatch), std::max(ix.thresholdKnob, thresholdMatch)},
      {std::min(ix.thresholdKnobCustom, thresholdMatch), std::max(ix.thresholdKnobCustom, thresholdMatch)},
      {ix.inMeterBar, ix.inMeterPeakLine},
      {ix.outMeterBar, ix.outMeterPeakLine}};
  // All eight combinations of side, custom threshold and board, with the smart page closed so its
  // cover is not counted.
  for (int ab : {0, 1})
    for (int custom : {0, 1})
      for (int board : {0, 1}) {
        SCOPED_TRACE(testing::Message() << ab << custom << board);
        SetParam(kParameterAB, ab);
        SetParam(kdeq_customthresholdoffon, custom);
        SetParam(kShowFilterParameter, board);
        SetParam(kAIMode, 0);
        for (int i = 0; i < graphics->NControls(); ++i) {
          if (IsContainer(ix, i) || C(i)->IsHidden()) continue;
          for (int j = i + 1; j < graphics->NControls(); ++j) {
            if (IsContainer(ix, j) || C(j)->IsHidden()) continue;
            if (stacked.count({i, j})) continue;
            EXPECT_FALSE(Overlaps(C(i)->GetRECT(), C(j)->GetRECT())) << i << " and " << j;
          }
        }
      }
  // The smart page's own controls do not overlap each other.
  SetParam(kAIMode, 1);
  SetParam(kAIInfoText, 1);
  // With the help text on, every pair of the page's controls is checked once, a < b.
  const int page[] = {ix.closeSmartSwitch, ix.deltaSwitchSmart, ix.bypassSwitchSmart, ix.tovraPopupSmart,
                      ix.learnButtonBig,   ix.aiMeter,          ix.aiInfoSwitch,      ix.aiInfoText};
  for (int a : page)
    for (int b : page)
      if (a < b) {
        EXPECT_FALSE(Overlaps(C(a)->GetRECT(), C(b)->GetRECT())) << a << " and " << b;
      }
}

TEST_F(EditorVisibility, ClicksReachOnlyWhatIsShownOnTop) {
  const EditorControlIndices& ix = Ix();
  SetParam(kAIMode, 0);
  SetParam(kShowFilterParameter, 1);
  SetParam(kCurrentFilterNr, 7);
  // On the Q field's place only band 7's Q control answers.
  EXPECT_EQ(graphics->GetMouseControlIdx(600, 370), ix.BandControlTable[7][kBandColQ]);
  // Switching to band 2 moves the hit at the same point to band 2's Q, so band 7's hidden Q no
  // longer catches it.
  SetParam(kCurrentFilterNr, 2);
  EXPECT_EQ(graphics->GetMouseControlIdx(600, 370), ix.BandControlTable[2][kBandColQ]);
  // A grayed Gain field is not hit: band 2 as "A-Low Cut" leaves the click to what lies under it.
  SetParam(BandParam(2, kFilter_Type), 1);
  UpdateBandControlsVisibility(plug.get());
  EXPECT_NE(graphics->GetMouseControlIdx(530, 370), ix.BandControlTable[2][kBandColGain]);
  // The smart page takes the clicks on the main panel it covers.
  SetParam(kAIMode, 1);
  // The page catches a click on bare panel it covers, while the learn button lying on the page
  // takes its own clicks.
  EXPECT_EQ(graphics->GetMouseControlIdx(20, 100), ix.smartPage);
  EXPECT_EQ(graphics->GetMouseControlIdx(120, 200), ix.learnButtonBig);
}

}  // namespace
