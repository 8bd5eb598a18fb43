// The editor's creation list against the layout's reference positions, bindings and tooltips, at
// every GUI scale.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "EditorFixture.h"
#include "plugin/EditorControlsLayout.h"
#include "editor/EditorImages.h"
#include "editor/EditorPlaceholder.h"
#include "editor/menus/IAnalyzerMenu.h"
#include "graphics/controls/IBitmapControls.h"
#include "graphics/controls/IHiddenParameterControl.h"
#include "graphics/controls/IKnobControls.h"
#include "graphics/controls/IMyPopupMenu.h"
#include "graphics/controls/ITextControls.h"

namespace {

// The kind of a control, most derived class first.
std::string Kind(IControl* c) {
  // The first matching cast wins, so a control that several listed classes would match gets the
  // earliest name in this chain. An unmatched control yields the implementation-defined typeid
  // name, so a failing EXPECT_EQ shows which class turned up.
  if (dynamic_cast<IHiddenParameterControl*>(c)) return "hidden";
  if (dynamic_cast<IBackgroundControl*>(c)) return "background";
  if (dynamic_cast<IBitmapControlClick1*>(c)) return "bar";
  if (dynamic_cast<IBitmapControlSlider2*>(c)) return "line";
  if (dynamic_cast<ISwitchControl_Ext*>(c)) return "switch";
  if (dynamic_cast<IClickControl*>(c)) return "click";
  if (dynamic_cast<IClickControl1*>(c)) return "click1";
  if (dynamic_cast<IClickControl3*>(c)) return "click3";
  if (dynamic_cast<IBitmapControlExt*>(c)) return "bitmap";
  if (dynamic_cast<IMyPopupMenu*>(c)) return "popup";
  if (dynamic_cast<IParameterButtonExtStepped*>(c)) return "stepped";
  if (dynamic_cast<IParameterButtonExtFactor*>(c)) return "factor";
  if (dynamic_cast<IParameterButtonExtHz*>(c)) return "hz";
  if (dynamic_cast<IParameterButtonExt*>(c)) return "button";
  if (dynamic_cast<IKnobMultiControlTextStepped*>(c)) return "knob";
  if (dynamic_cast<ITextControlClick*>(c)) return "clicktext";
  if (dynamic_cast<EditorPlaceholder*>(c)) return "placeholder";
  if (dynamic_cast<IPanelControl*>(c)) return "panel";
  // Dereferencing c assumes a non-null control; typeid(*c) gives the dynamic type of the object.
  return typeid(*c).name();
}

// One expected control. Image-sized controls give their image id and take w x h of one frame
// from the image table; the others give w x h. binding: the parameter, or the command for
// buttons that send one (-1: none). The controls other parts of the editor supply are "made":
// until they exist, a placeholder of the same place stands in.
struct Expected {
  // Either a name Kind returns or "made" for a control that other code supplies, which is checked
  // only for existence.
  const char* kind;
  // A value at or above kNumParams is a command id: such a control must report ParamIdx -1.
  int binding;
  // Layout coordinates at scale 1. For an image-sized entry w and h are written as 0 and filled in
  // by ExpectedList from the image table.
  int x, y, w, h;
  // 0 means the entry gives its own size; any other value is looked up with FindEditorImage.
  int imageId;
  // Compared with EXPECT_STREQ, so "" requires the control to report an empty tooltip, not a null
  // one.
  const char* tooltip;
};

// Appends one band's eight entries in creation order, which differs from parameter order: the solo
// switch (offset 7) comes second. All twelve bands get the same coordinates.
void AddBand(std::vector<Expected>* list, int b) {
  // Each band owns eight consecutive parameters starting at 4 + 8 * b; for band 3 that is 28, so
  // its solo switch binds 35.
  const int base = 4 + 8 * b;
  list->push_back({"switch", base + 0, 163, 359, 0, 0, 104, "Filter off/on"});
  list->push_back({"switch", base + 7, 200, 359, 0, 0, 135, "Filter solo"});
  list->push_back({"popup", base + 1, 234, 364, 0, 0, 105, "Filter type"});
  list->push_back({"popup", base + 2, 306, 365, 0, 0, 108, "Filter channel stereo/left/right/mid/side"});
  list->push_back({"popup", base + 3, 378, 365, 0, 0, 106, "Filter slope (6-96dB)"});
  list->push_back({"stepped", base + 4, 522, 364, 60, 22, 0, "Filter sensitivity (-/+48dB)"});
  list->push_back({"hz", base + 5, 450, 364, 60, 22, 0, "Filter frequency (10-22kHz)"});
  list->push_back({"button", base + 6, 594, 364, 60, 22, 0, "Filter Q (0.01-100.00)"});
}

// Index i of the result must describe control i of the editor, because the tests walk both in
// step.
std::vector<Expected> ExpectedList() {
  // Kept in variables because two entries each carry the same text.
  const char* thr = "Threshold: adjusts the processor sensitivity.";
  const char* tovra = "Tovra Lite perceptual loudness matching: off/fast/slow";
  // Ten hidden 1 x 1 controls at the origin follow the panel, so the background image sits at
  // index 11 and the output field at 17.
  std::vector<Expected> e = {
      {"panel", -1, 0, 0, 872, 498, 0, ""},
      {"hidden", 0, 0, 0, 1, 1, 0, ""},
      {"hidden", 127, 0, 0, 1, 1, 0, ""},
      {"hidden", 128, 0, 0, 1, 1, 0, ""},
      {"hidden", 129, 0, 0, 1, 1, 0, ""},
      {"hidden", 130, 0, 0, 1, 1, 0, ""},
      {"hidden", 115, 0, 0, 1, 1, 0, ""},
      {"hidden", 113, 0, 0, 1, 1, 0, ""},
      {"hidden", 114, 0, 0, 1, 1, 0, ""},
      {"hidden", 131, 0, 0, 1, 1, 0, ""},
      {"hidden", 118, 0, 0, 1, 1, 0, ""},
      {"background", -1, 0, 0, 0, 0, 101, ""},
      {"made", -1, 331, 7, 265, 22, 0, "Preset menu"},
      {"popup", 1, 38, 50, 0, 0, 103, "Oversampling"},
      {"popup", 106, 164, 50, 0, 0, 137, "Processing Quality"},
      {"popup", 3, 291, 50, 0, 0, 107, "Processing Mode: Left/Right, Mid/Side"},
      {"popup", 120, 443, 50, 0, 0, 138, "Analyzer mode"},
      {"stepped", 100, 798, 412, 60, 22, 0, "Output Volume"},
      {"bitmap", -1, 797, 450, 0, 0, 152, "Offline render"},
      {"switch", 134, 565, 454, 0, 0, 159, "Open smart AI GUI"},
      {"popup", 117, 677, 456, 0, 0, 160, "AI: Learn Mode. Change and start learn"},
      {"click3", 153, 606, 456, 0, 0, 161, "AI: Start Learn"},
      {"button", 107, 797, 63, 60, 22, 0, "Output Volume"},
      {"stepped", 105, 16, 96, 60, 22, 0, "Slope: turns the spectrum so that either highs or lows get more focus."},
      {"click", 151, 68, 79, 0, 0, 158, "AI: Calculate slope parameter from main signal (and custom threshold)"},
      {"button", 104, 16, 141, 60, 22, 0, "Frequency selectivity: Treat frequencies more or less independently."},
      {"button", 108, 16, 186, 60, 22, 0, "L/M R/S channel link: 0% treats channels separately, 100% full link"},
      {"button", 102, 16, 231, 60, 22, 0, "Attack: adjusts how quickly the frequency treatment starts to work."},
      {"button", 103, 16, 276, 60, 22, 0, "Release: adjusts how quickly the frequency treatment ends."},
      {"knob", 101, 4, 326, 80, 80, 0, thr},
      {"knob", 101, 4, 326, 80, 80, 0, thr},
      {"click", 152, 68, 395, 0, 0, 158, "AI: Calculate threshold parameter from main signal (and custom threshold)"},
      {"factor", 111, 16, 424, 60, 22, 0, "GR strength: adjusts strength of gain reduction"},
      {"stepped", 112, 16, 468, 60, 22, 0, "Max GR: limits gain reduction."},
      {"switch", 2, 507, 46, 0, 0, 112, "Bypass processing"},
      {"popup", 123, 718, 40, 0, 0, 133, tovra},
      {"switch", 124, 583, 46, 0, 0, 136, "Toggle delta monitor mode"},
      {"switch", 136, 621, 46, 0, 0, 169, "Toggle filter band listen mode (selected pre-filter)"},
      {"switch", 109, 669, 46, 0, 0, 139, "Enable side-chain"},
      {"switch", 110, 545, 46, 0, 0, 140, "Toggle pre-filter monitoring"},
      {"switch", 119, 226, 5, 0, 0, 149, "A/B parameter switch"},
      {"click", 166, 278, 5, 0, 0, 150, "Click to copy A->B"},
      {"click", 166, 278, 5, 0, 0, 151, "Click to copy B->A"},
      {"switch", 116, 104, 458, 0, 0, 156, "Enable custom threshold"},
      {"click1", 147, 136, 458, 0, 0, 154, "Record custom threshold from main signal or SC"},
      {"click", 146, 392, 458, 0, 0, 155, "Clear custom threshold"},
      {"made", -1, 168, 457, 216, 22, 0, "Custom threshold menu or drag&drop file (WAVE/AIFF/CTH"},
      {"made", -1, 93, 85, 687, 344, 0, ""},
      {"made", -1, 762, 87, 0, 0, 118, "Analyzer options menu"},
      {"click", 162, 762, 395, 0, 0, 145, "Zoom out"},
      {"click", 163, 762, 413, 0, 0, 146, "Zoom in"},
      {"bitmap", -1, 104, 339, 0, 0, 141, ""},
      {"click", 164, 112, 362, 0, 0, 148, "Click for previous filter"},
      {"click", 165, 148, 362, 0, 0, 147, "Click for next filter"},
      {"made", 125, 124, 358, 0, 0, 142, "Current filter number. Click to change"},
  };
  // 12 bands of 8 entries insert 96 controls between the filter number selector and the tail.
  for (int b = 0; b < 12; ++b) AddBand(&e, b);
  // Entries created after the band controls: meters, meter menus, then the smart page and its
  // controls.
  const std::vector<Expected> tail = {
      {"switch", 126, 92, 358, 0, 0, 143, "Toggle display of pre-filter board"},
      {"bar", 154, 805, 150, 0, 0, 127, ""},
      {"line", 155, 805, 150, 0, 0, 127, ""},
      {"clicktext", 156, 793, 365, 32, 16, 0, "Max value, click to reset"},
      {"click", 157, 805, 145, 0, 0, 131, ""},
      {"bar", 158, 840, 150, 0, 0, 127, ""},
      {"line", 159, 840, 150, 0, 0, 127, ""},
      {"clicktext", 160, 828, 365, 32, 16, 0, "Max value, click to reset"},
      {"click", 161, 840, 145, 0, 0, 131, ""},
      {"popup", 121, 804, 120, 0, 0, 130, "Meter modes: Peak/RMS/EBU/VU"},
      {"popup", 122, 797, 96, 0, 0, 132, "Meter Channels: IN/OUT, IN L/R, OUT L/R, IN M/S, OUT M/S"},
      {"bitmap", -1, 0, 41, 0, 0, 164, ""},
      {"switch", 134, 34, 69, 0, 0, 165, "Close smart AI GUI"},
      {"click3", 153, 110, 193, 0, 0, 163, "AI: Start Learn"},
      {"bitmap", -1, 469, 230, 0, 0, 166, "AI: GR meter"},
      {"switch", 124, 715, 78, 0, 0, 136, "Toggle delta monitor mode"},
      {"switch", 2, 676, 78, 0, 0, 112, "Bypass processing"},
      {"popup", 123, 599, 77, 0, 0, 133, tovra},
      {"switch", 135, 85, 69, 0, 0, 167, "AI: Show/hide AI instructions"},
      {"bitmap", -1, 86, 374, 0, 0, 168, ""},
      {"made", -1, 0, 0, 112, 32, 0, "Info"},
  };
  // The tail goes last, so its entries are the final controls of the creation list.
  e.insert(e.end(), tail.begin(), tail.end());
  // Image-sized entries take one frame's width and height from the table.
  for (Expected& x : e) {
    if (x.imageId == 0) continue;
    const EditorImage* image = FindEditorImage(x.imageId);
    // An unknown image id gives -1 rather than 0, so the size checks fail instead of matching a
    // control whose rectangle is empty.
    x.w = image ? image->frameWidth : -1;
    x.h = image ? image->frameHeight : -1;
  }
  return e;
}

// Truncation toward zero; for the positive coordinates here it is the same as rounding down.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// The rectangle of a layout x, y, w, h with all four values scaled by s.
IRECT Anchored(const Expected& x, double s) {
  // Left and width are truncated separately, so the right edge is l + trunc(w * s), not trunc((x +
  // w) * s). For the preset menu (331, 7, 265 x 22) at 0.75: l = 248, width 198, right 446,
  // whereas 596 * 0.75 gives 447.
  const int l = Trunc(x.x * s), t = Trunc(x.y * s);
  return IRECT(l, t, l + Trunc(x.w * s), t + Trunc(x.h * s));
}

// The same thirteen scales, in the same order, as the scale indices 0 to 12 used in the hooks
// test; index 3 is 1.0.
constexpr double kScales[13] = {0.5, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};

using EditorLayout = EditorFixture;

TEST_F(EditorLayout, CreationListHasEveryControlInOrderWithItsKindBindingAndTooltip) {
  const std::vector<Expected> list = ExpectedList();
  // A count mismatch stops the test before list[i] could be read past its end.
  ASSERT_EQ(graphics->NControls(), static_cast<int>(list.size()));
  for (int i = 0; i < graphics->NControls(); ++i) {
    const Expected& x = list[i];
    IControl* c = C(i);
    SCOPED_TRACE(testing::Message() << "control " << i << " (" << x.kind << ", binding " << x.binding << ")");
    // Placeholders are checked for existence only; their kind and binding are not compared.
    if (std::string(x.kind) == "made") {
      EXPECT_NE(c, nullptr);  // a placeholder until the real control joins the layout
    } else {
      EXPECT_EQ(Kind(c), x.kind);
    }
    // Runs for every entry, placeholders included, so the placeholder must carry the expected
    // tooltip.
    EXPECT_STREQ(c->GetTooltip(), x.tooltip);
    // Parameter controls are bound to their parameter; command senders to none.
    const bool sendsCommand = x.binding >= kNumParams;
    if (std::string(x.kind) != "made") {
      EXPECT_EQ(c->ParamIdx(), sendsCommand ? -1 : x.binding);
    }
    // Before the first rescale every rectangle is the layout's at scale 1 (the panel aside).
    if (i > 0) {
      const IRECT r = c->GetRECT();
      EXPECT_EQ(r.L, x.x);
      EXPECT_EQ(r.T, x.y);
      EXPECT_EQ(r.W(), x.w);
      EXPECT_EQ(r.H(), x.h);
    }
  }
}

// Every control except the panel must land on its anchored rectangle at each scale, while the
// panel keeps its first rectangle throughout.
TEST_F(EditorLayout, EveryScaleGivesTheAnchoredRectanglesAndLeavesThePanelAlone) {
  const std::vector<Expected> list = ExpectedList();
  ASSERT_EQ(graphics->NControls(), static_cast<int>(list.size()));
  // Taken before any rescale; each later scale must leave it unchanged.
  const IRECT panel = C(0)->GetRECT();
  for (double s : kScales) {
    SCOPED_TRACE(s);
    RescaleTo(s);
    EXPECT_EQ(graphics->GetGUIScaleX(), s);
    // Images stay at density 2 whatever the GUI scale, matching PNG files drawn at twice the table
    // size.
    EXPECT_EQ(graphics->GetBitmapDensityX(), 2.0);
    for (int i = 1; i < graphics->NControls(); ++i) {
      SCOPED_TRACE(i);
      const IRECT want = Anchored(list[i], s);
      const IRECT got = C(i)->GetRECT();
      // All four edges are compared, and the message prints both rectangles so that a truncation
      // difference shows directly.
      EXPECT_TRUE(got.L == want.L && got.T == want.T && got.R == want.R && got.B == want.B)
          << "{" << got.L << "," << got.T << "," << got.R << "," << got.B << "} wanted {" << want.L << ","
          << want.T << "," << want.R << "," << want.B << "}";
    }
    const IRECT p = C(0)->GetRECT();
    EXPECT_TRUE(p.L == panel.L && p.T == panel.T && p.R == panel.R && p.B == panel.B);
  }
}

TEST_F(EditorLayout, DoubleScalePlacesTheOutputFieldAndTheBypassSwitch) {
  RescaleTo(2.0);
  // Index 17 is the Output Volume field at 798, 412, 60 x 22; doubled it is 1596, 824 to 1716,
  // 868.
  const IRECT out = C(17)->GetRECT();  // Output Volume
  EXPECT_EQ(out.L, 1596);
  EXPECT_EQ(out.T, 824);
  EXPECT_EQ(out.R, 1716);
  EXPECT_EQ(out.B, 868);
  const IRECT bypass = C(Ix().bypassSwitch)->GetRECT();
  // The bypass switch's layout place 507, 46 doubled.
  EXPECT_EQ(bypass.L, 1014);
  EXPECT_EQ(bypass.T, 92);
}

// A rescale must not touch hidden or grayed state, and the layout modes 2 and -1 must neither add
// controls nor move them.
TEST_F(EditorLayout, RescaleKeepsVisibilityAndOtherModesChangeNothing) {
  std::vector<bool> hidden, grayed;
  for (int i = 0; i < graphics->NControls(); ++i) {
    hidden.push_back(C(i)->IsHidden());
    grayed.push_back(C(i)->IsGrayed());
  }
  EditorLayoutSettings settings;
  settings.scaleX = settings.scaleY = 2.0;
  // Rescale mode is given no index structure to fill.
  LayoutEditorControls(plug.get(), graphics, kEditorLayoutRescale, settings, nullptr);
  for (int i = 0; i < graphics->NControls(); ++i) {
    EXPECT_EQ(C(i)->IsHidden(), hidden[i]) << i;
    EXPECT_EQ(C(i)->IsGrayed(), grayed[i]) << i;
  }
  // The rectangles at scale 2 become the baseline the other modes must keep.
  std::vector<IRECT> rects;
  for (int i = 0; i < graphics->NControls(); ++i) rects.push_back(C(i)->GetRECT());
  const int count = graphics->NControls();
  for (int mode : {2, -1}) {
    EditorControlIndices untouched;
    LayoutEditorControls(plug.get(), graphics, mode, settings, &untouched);
    EXPECT_EQ(graphics->NControls(), count);
    // After these modes the structure's scopeIdx must be -1.
    EXPECT_EQ(untouched.scopeIdx, -1);
    for (int i = 0; i < count; ++i) {
      const IRECT r = C(i)->GetRECT();
      EXPECT_TRUE(r.L == rects[i].L && r.T == rects[i].T && r.R == rects[i].R && r.B == rects[i].B) << i;
    }
  }
}

// Paired controls are created at one place: the two threshold knobs both cover 4, 326 to 84, 406
// (80 x 80), and both copy buttons sit at 278, 5.
TEST_F(EditorLayout, TwinControlsShareTheirPlace) {
  const IRECT a = C(Ix().thresholdKnob)->GetRECT(), b = C(Ix().thresholdKnobCustom)->GetRECT();
  EXPECT_TRUE(a.L == 4 && a.T == 326 && a.R == 84 && a.B == 406);
  EXPECT_TRUE(a.L == b.L && a.T == b.T && a.R == b.R && a.B == b.B);
  const IRECT c = C(Ix().copyAtoB)->GetRECT(), d = C(Ix().copyBtoA)->GetRECT();
  EXPECT_TRUE(c.L == 278 && c.T == 5 && d.L == 278 && d.T == 5);
}

TEST_F(EditorLayout, ImageSizedControlsTakeOneFrameOfTheirLoadedImage) {
  int checked = 0;
  for (int i = 0; i < graphics->NControls(); ++i) {
    // Before the first rescale a popup's drawn bitmap is its loaded one.
    const IBitmap* loaded = nullptr;
    // These casts are not exclusive; when a control matches more than one, the last match decides
    // which bitmap is checked.
    if (auto* b = dynamic_cast<IBitmapControlExt*>(C(i))) loaded = &b->GetLoadedBitmap();
    if (auto* p = dynamic_cast<IMyPopupMenu*>(C(i))) loaded = &p->GetBitmap();
    if (auto* p = dynamic_cast<IMyPopupMenuFilterNr*>(C(i))) loaded = &p->GetLoadedBitmap();
    if (auto* a = dynamic_cast<IAnalyzerMenu*>(C(i))) loaded = &a->GetLoadedBitmap();
    if (!loaded) continue;
    SCOPED_TRACE(i);
    const IBitmap& image = *loaded;
    // A zero width means the image did not load, so the divisions below would check nothing.
    ASSERT_GT(image.width, 0);  // the PNG was found and decoded
    ASSERT_GE(image.frameCount, 1);
    // Halved because images carry density 2: the background's 872-wide frame comes from a PNG 1744
    // wide.
    EXPECT_EQ(C(i)->GetRECT().W(), image.width / 2);
    EXPECT_EQ(C(i)->GetRECT().H(), image.height / 2 / image.frameCount);
    // Each frame must be a whole number of pixels after halving, so the height splits evenly into
    // 2 x frameCount.
    EXPECT_EQ(image.height % (2 * image.frameCount), 0);
    ++checked;
  }
  // Counts every control matched above; this total must agree with the popup count in the frame
  // count test.
  EXPECT_EQ(checked, 62 + 46);  // bitmap controls and popups
}

TEST_F(EditorLayout, BandTableBindsEveryBandsControlsInColumnOrder) {
  // Maps table column k to the parameter offset within a band; column 1 is the solo parameter at
  // offset 7, matching the order AddBand uses.
  const int field[8] = {0, 7, 1, 2, 3, 4, 5, 6};
  for (int b = 0; b < 12; ++b)
    for (int k = 0; k < 8; ++k) {
      IControl* c = C(Ix().BandControlTable[b][k]);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->ParamIdx(), 4 + 8 * b + field[k]) << b << " " << k;
    }
  // Band 3, column 7 maps to offset 6: 4 + 24 + 6 = 34, written here as 10 + 8 * 3.
  EXPECT_EQ(C(Ix().BandControlTable[3][7])->ParamIdx(), 10 + 8 * 3);
  // Band 11, column 1 is the last band's solo: 4 + 88 + 7 = 99.
  EXPECT_EQ(C(Ix().BandControlTable[11][1])->ParamIdx(), 99);
}

TEST_F(EditorLayout, FrameCountsMatchWhatTheControlsShow) {
  int popups = 0, switches = 0;
  for (int i = 0; i < graphics->NControls(); ++i) {
    IControl* c = C(i);
    SCOPED_TRACE(i);
    // A popup draws the frame of its parameter's value: one frame per value text.
    if (auto* popup = dynamic_cast<IMyPopupMenu*>(c)) {
      ASSERT_NE(c->GetParam(), nullptr);
      // A popup with fewer frames than value texts would have no frame to draw for its higher
      // values.
      EXPECT_EQ(popup->GetBitmap().frameCount, c->GetParam()->CountValueTexts());
      ++popups;
    }
    if (auto* selector = dynamic_cast<IMyPopupMenuFilterNr*>(c)) {
      ASSERT_NE(c->GetParam(), nullptr);
      EXPECT_EQ(selector->GetLoadedBitmap().frameCount, c->GetParam()->CountValueTexts());
      ++popups;
    }
    if (auto* sw = dynamic_cast<ISwitchControl_Ext*>(c)) {
      EXPECT_EQ(sw->GetLoadedBitmap().frameCount, 2);
      ++switches;
    }
  }
  // 46 popups in all, the same 46 counted in the image-size test.
  EXPECT_EQ(popups, 4 + 2 + 12 * 3 + 2 + 1 + 1);  // top bar, AI and Tovra, bands, meters, smart, band selector
  // 37 switches: the top bar's eight, two per band, the filter board toggle and four on the smart
  // page.
  EXPECT_EQ(switches, 8 + 12 * 2 + 1 + 4);
}

TEST_F(EditorLayout, EveryCommandButtonCarriesItsCommand) {
  const std::vector<Expected> list = ExpectedList();
  int buttons = 0;
  for (int i = 0; i < graphics->NControls(); ++i) {
    const Expected& x = list[i];
    // Only entries whose binding is a command id are checked.
    if (x.binding < kNumParams) continue;
    SCOPED_TRACE(i);
    // The meter bars and peak lines (154, 155, 158, 159) send commands the plug-in ignores; their
    // clicks are checked in the meter tests.
    if (x.binding == 154 || x.binding == 155 || x.binding == 158 || x.binding == 159) continue;
    // CommandOf is the fixture's reading of the command a control sends.
    EXPECT_EQ(CommandOf(C(i)), x.binding);
    ++buttons;
  }
  // Sixteen command senders remain once the four meter entries are skipped.
  EXPECT_EQ(buttons, 16);
}

// Both peak readouts must show "-inf" before any level has been metered.
TEST_F(EditorLayout, PeakReadoutsStartAtMinusInf) {
  for (int idx : {Ix().inMeterPeakText, Ix().outMeterPeakText}) {
    auto* text = dynamic_cast<ITextControlExt*>(C(idx));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetTextString(), "-inf");
  }
}

}  // namespace
