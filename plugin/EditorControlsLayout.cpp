/*
 * Builds the plug-in editor's whole control set from static row tables, or rescales the controls
 * that already exist. LayoutEditorControls resets the index table and runs a temporary Builder.
 * Build adds the hidden parameter controls, the background, the preset bar, the main rows, the
 * threshold menu, the display, the band board, the meters, the smart page and the help menu, in
 * that order. MakeRowControl turns each LayoutRow into its control class. Add stores the index
 * IGraphics returns, or -1, in the EditorControlIndices field named by the row's
 * pointer-to-member. Optional makers in EditorLayoutSettings may supply richer controls; where one
 * is empty or returns null, a placeholder takes its place.
 */
#include "plugin/EditorControlsLayout.h"

#include <memory>
#include <string>

#include "plugin/Ids.h"
#include "editor/EditorImages.h"
#include "editor/EditorPlaceholder.h"
#include "editor/EditorTextStyles.h"
#include "plugin/EditorVisibility.h"
#include "framework/IPlugBase.h"
#include "graphics/IColorPalette.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/IBitmapControls.h"
#include "graphics/controls/IKnobControls.h"
#include "graphics/controls/IHiddenParameterControl.h"
#include "graphics/controls/IMyPopupMenu.h"
#include "graphics/controls/ITextControls.h"

namespace {

// What kind of control a row of the layout tables makes.
enum class RowKind {
  kPopup,          // IMyPopupMenu over the binding, sized by its image
  kSwitch,         // ISwitchControl_Ext over the binding
  kClick,          // IClickControl sending the binding as command
  kClick1,         // IClickControl1
  kClick3,         // IClickControl3
  kDisplay,        // IBitmapControlExt without parameter (blend kind 0)
  kButton,         // IParameterButtonExt, w x h, gearing
  kButtonStepped,  // IParameterButtonExtStepped, wheel steps 1, 0.1, 3
  kButtonFactor,   // IParameterButtonExtFactor
  kButtonHz,       // IParameterButtonExtHz
  kKnob,           // IKnobMultiControlTextStepped on {x, y, x + w, y + h}
};

// One table row holds everything needed to create a control and record it.
struct LayoutRow {
  RowKind kind;
  int x, y, w, h;  // w and h only for the value buttons and the knobs
  // For band rows this is not a parameter: AddBandBoard turns it into one with BandParam.
  int binding;     // parameter or command; for band rows the field offset within the band
  int imageId;     // 0: none
  EditorTextStyle text;
  double gearing;
  const char* tooltip;
  // The EditorControlIndices field that receives the control's index; nullptr records nothing.
  int EditorControlIndices::*member;
};

// Rows other than buttons and knobs need a style value only to fill the field; MakeRowControl
// builds the text but uses it only for those kinds.
constexpr EditorTextStyle kNoText = EditorTextStyle::kValueWhite;
// The wheel steps passed to every stepped button and to the knobs.
constexpr double kWheelStep = 1.0, kWheelFineStep = 0.1, kWheelCoarseStep = 3.0;
constexpr int kKnobTextOffset = 32;
// Passed as the drag argument to every value button and knob.
constexpr int kDragVertical = 0;

// Parameters without a visible control of their own; a hidden control lets a value reach them as
// a user edit through IGraphics::ApplyUserValueToControls.
constexpr int kHiddenParams[] = {kGUIScale, kEQCheatSheet, kToggleTooltips, kEQScale, kGScale,
                                 kdeq_linksratequality, kdeq_qualityoffline, kos_modeoffline,
                                 kShowSpectrumSlope, kAIIsLearned};

using R = RowKind;
using T = EditorTextStyle;
using I = EditorControlIndices;

// The top bar, the main panel, the switch row, A/B and the custom-threshold buttons.
const LayoutRow kMainRows[] = {
    {R::kPopup, 38, 50, 0, 0, kos_mode, 103, kNoText, 0, "Oversampling", nullptr},
    {R::kPopup, 164, 50, 0, 0, kdeq_quality, 137, kNoText, 0, "Processing Quality", nullptr},
    {R::kPopup, 291, 50, 0, 0, kFilterMode, 107, kNoText, 0, "Processing Mode: Left/Right, Mid/Side", nullptr},
    {R::kPopup, 443, 50, 0, 0, kAnalyzerSource, 138, kNoText, 0, "Analyzer mode", nullptr},

    {R::kButtonStepped, 798, 412, 60, 22, kOutputGain, 0, T::kValueWhite, 32.0, "Output Volume", nullptr},
    {R::kDisplay, 797, 450, 0, 0, -1, 152, kNoText, 0, "Offline render", &I::offlineRenderLed},
    {R::kSwitch, 565, 454, 0, 0, kAIMode, 159, kNoText, 0, "Open smart AI GUI", &I::guiModeSwitch},
    {R::kPopup, 677, 456, 0, 0, kAIProcMode, 160, kNoText, 0, "AI: Learn Mode. Change and start learn",
     &I::procModePopup},
    {R::kClick3, 606, 456, 0, 0, kCmdStartLearn, 161, kNoText, 0, "AI: Start Learn", &I::learnButton},
    // The mix field's tooltip is the output field's text, as the product has always shown it.
    {R::kButton, 797, 63, 60, 22, kdeq_mix, 0, T::kValueWhite, 8.0, "Output Volume", nullptr},
    {R::kButtonStepped, 16, 96, 60, 22, kdeq_slope, 0, T::kValueSand, 8.0,
     "Slope: turns the spectrum so that either highs or lows get more focus.", nullptr},
    {R::kClick, 68, 79, 0, 0, kCmdCalcSlope, 158, kNoText, 0,
     "AI: Calculate slope parameter from main signal (and custom threshold)", nullptr},
    {R::kButton, 16, 141, 60, 22, kdeq_selectivity, 0, T::kValueSand, 8.0,
     "Frequency selectivity: Treat frequencies more or less independently.", nullptr},
    {R::kButton, 16, 186, 60, 22, kdeq_balance, 0, T::kValueSand, 8.0,
     "L/M R/S channel link: 0% treats channels separately, 100% full link", nullptr},
    {R::kButton, 16, 231, 60, 22, kdeq_attack, 0, T::kValueSand, 8.0,
     "Attack: adjusts how quickly the frequency treatment starts to work.", nullptr},
    {R::kButton, 16, 276, 60, 22, kdeq_release, 0, T::kValueSand, 8.0,
     "Release: adjusts how quickly the frequency treatment ends.", nullptr},
    {R::kKnob, 4, 326, 80, 80, kdeq_threshold, 144, T::kKnobValue, 4.0, "Threshold: adjusts the processor sensitivity.",
     &I::thresholdKnob},
    {R::kKnob, 4, 326, 80, 80, kdeq_threshold, 157, T::kKnobValue, 4.0, "Threshold: adjusts the processor sensitivity.",
     &I::thresholdKnobCustom},
    {R::kClick, 68, 395, 0, 0, kCmdCalcThreshold, 158, kNoText, 0,
     "AI: Calculate threshold parameter from main signal (and custom threshold)", nullptr},
    {R::kButtonFactor, 16, 424, 60, 22, kdeq_grstrength, 0, T::kValueGray, 8.0,
     "GR strength: adjusts strength of gain reduction", nullptr},
    {R::kButtonStepped, 16, 468, 60, 22, kdeq_maxgr, 0, T::kValueGray, 8.0, "Max GR: limits gain reduction.", nullptr},

    {R::kSwitch, 507, 46, 0, 0, kAB, 112, kNoText, 0, "Bypass processing", &I::bypassSwitch},
    {R::kPopup, 718, 40, 0, 0, kTovraLiteMode, 133, kNoText, 0, "Tovra Lite perceptual loudness matching: off/fast/slow",
     &I::tovraPopup},
    {R::kSwitch, 583, 46, 0, 0, kDeltaMonitor, 136, kNoText, 0, "Toggle delta monitor mode", &I::deltaSwitch},
    {R::kSwitch, 621, 46, 0, 0, kPreFilterListenMode, 169, kNoText, 0,
     "Toggle filter band listen mode (selected pre-filter)", nullptr},
    {R::kSwitch, 669, 46, 0, 0, kdeq_sc, 139, kNoText, 0, "Enable side-chain", nullptr},
    {R::kSwitch, 545, 46, 0, 0, kdeq_scmonitor, 140, kNoText, 0, "Toggle pre-filter monitoring", nullptr},
    {R::kSwitch, 226, 5, 0, 0, kParameterAB, 149, kNoText, 0, "A/B parameter switch", nullptr},
    {R::kClick, 278, 5, 0, 0, kCmdCopyAB, 150, kNoText, 0, "Click to copy A->B", &I::copyAtoB},
    {R::kClick, 278, 5, 0, 0, kCmdCopyAB, 151, kNoText, 0, "Click to copy B->A", &I::copyBtoA},
    {R::kSwitch, 104, 458, 0, 0, kdeq_customthresholdoffon, 156, kNoText, 0, "Enable custom threshold", nullptr},
    {R::kClick1, 136, 458, 0, 0, kCmdRecordCustomThreshold, 154, kNoText, 0,
     "Record custom threshold from main signal or SC", &I::recordThresholdButton},
    {R::kClick, 392, 458, 0, 0, kCmdClearCustomThreshold, 155, kNoText, 0, "Clear custom threshold",
     &I::clearThresholdButton},
};

// The display's zoom buttons and the band board's frame and arrows.
const LayoutRow kDisplayRows[] = {
    {R::kClick, 762, 395, 0, 0, kCmdZoomOut, 145, kNoText, 0, "Zoom out", nullptr},
    {R::kClick, 762, 413, 0, 0, kCmdZoomIn, 146, kNoText, 0, "Zoom in", nullptr},
    {R::kDisplay, 104, 339, 0, 0, -1, 141, kNoText, 0, nullptr, &I::bandBoardBg},
    {R::kClick, 112, 362, 0, 0, kCmdPrevFilter, 148, kNoText, 0, "Click for previous filter", &I::prevFilterButton},
    {R::kClick, 148, 362, 0, 0, kCmdNextFilter, 147, kNoText, 0, "Click for next filter", &I::nextFilterButton},
};

// One band's controls, in BandControlTable column order; binding = field within the band.
const LayoutRow kBandRows[kBandControlsPerBand] = {
    {R::kSwitch, 163, 359, 0, 0, kFilter_Active, 104, kNoText, 0, "Filter off/on", nullptr},
    {R::kSwitch, 200, 359, 0, 0, kFilter_Solo, 135, kNoText, 0, "Filter solo", nullptr},
    {R::kPopup, 234, 364, 0, 0, kFilter_Type, 105, kNoText, 0, "Filter type", nullptr},
    {R::kPopup, 306, 365, 0, 0, kFilter_Source, 108, kNoText, 0, "Filter channel stereo/left/right/mid/side", nullptr},
    {R::kPopup, 378, 365, 0, 0, kFilter_Slope, 106, kNoText, 0, "Filter slope (6-96dB)", nullptr},
    {R::kButtonStepped, 522, 364, 60, 22, kFilter_Gain, 0, T::kValueWhite, 8.0, "Filter sensitivity (-/+48dB)", nullptr},
    {R::kButtonHz, 450, 364, 60, 22, kFilter_Freq, 0, T::kValueWhite, 8.0, "Filter frequency (10-22kHz)", nullptr},
    {R::kButton, 594, 364, 60, 22, kFilter_Q, 0, T::kValueWhite, 8.0, "Filter Q (0.01-100.00)", nullptr},
};

const LayoutRow kBoardToggle = {R::kSwitch, 92, 358, 0, 0, kShowFilterParameter, 143, kNoText, 0,
                                "Toggle display of pre-filter board", nullptr};

// The meter-mode popups, created after the meter bars.
const LayoutRow kMeterModeRows[] = {
    {R::kPopup, 804, 120, 0, 0, kMainMeterMode, 130, kNoText, 0, "Meter modes: Peak/RMS/EBU/VU", nullptr},
    {R::kPopup, 797, 96, 0, 0, kMainMeterChannelMode, 132, kNoText, 0,
     "Meter Channels: IN/OUT, IN L/R, OUT L/R, IN M/S, OUT M/S", nullptr},
};

// The smart page, drawn over the main panel in the "Smart" GUI mode.
const LayoutRow kSmartRows[] = {
    {R::kDisplay, 0, 41, 0, 0, -1, 164, kNoText, 0, nullptr, &I::smartPage},
    {R::kSwitch, 34, 69, 0, 0, kAIMode, 165, kNoText, 0, "Close smart AI GUI", &I::closeSmartSwitch},
    {R::kClick3, 110, 193, 0, 0, kCmdStartLearn, 163, kNoText, 0, "AI: Start Learn", &I::learnButtonBig},
    {R::kDisplay, 469, 230, 0, 0, -1, 166, kNoText, 0, "AI: GR meter", &I::aiMeter},
    {R::kSwitch, 715, 78, 0, 0, kDeltaMonitor, 136, kNoText, 0, "Toggle delta monitor mode", &I::deltaSwitchSmart},
    {R::kSwitch, 676, 78, 0, 0, kAB, 112, kNoText, 0, "Bypass processing", &I::bypassSwitchSmart},
    {R::kPopup, 599, 77, 0, 0, kTovraLiteMode, 133, kNoText, 0, "Tovra Lite perceptual loudness matching: off/fast/slow",
     &I::tovraPopupSmart},
    {R::kSwitch, 85, 69, 0, 0, kAIInfoText, 167, kNoText, 0, "AI: Show/hide AI instructions", &I::aiInfoSwitch},
    {R::kDisplay, 86, 374, 0, 0, -1, 168, kNoText, 0, nullptr, &I::aiInfoText},
};

// Rows with w and h of 0 give an empty rect at (x, y); only the button and knob kinds use the
// rect.
IRECT RectOf(const LayoutRow& row) { return IRECT(row.x, row.y, row.x + row.w, row.y + row.h); }

// Makes the control of a row bound to `binding` (the row's own, or a band's parameter).
std::unique_ptr<IControl> MakeRowControl(IPlugBase* plug, IGraphics* graphics, const LayoutRow& row, int binding) {
  IBitmap image;
  // With imageId 0 the control gets a default IBitmap.
  if (row.imageId > 0) image = LoadEditorImage(graphics, row.imageId);
  IText text = MakeEditorText(row.text);
  const IRECT rect = RectOf(row);
  switch (row.kind) {
    case R::kPopup:
      return std::make_unique<IMyPopupMenu>(plug, row.x, row.y, binding, &image, true, false, false);
    case R::kSwitch: return std::make_unique<ISwitchControl_Ext>(plug, row.x, row.y, binding, &image);
    case R::kClick: return std::make_unique<IClickControl>(plug, row.x, row.y, binding, &image);
    case R::kClick1: return std::make_unique<IClickControl1>(plug, row.x, row.y, binding, &image);
    case R::kClick3: return std::make_unique<IClickControl3>(plug, row.x, row.y, binding, &image);
    // Display rows take no parameter, so the binding argument (-1 in the tables) is ignored.
    case R::kDisplay: return std::make_unique<IBitmapControlExt>(plug, row.x, row.y, &image, kBlendCopyAlpha);
    case R::kButton:
      return std::make_unique<IParameterButtonExt>(plug, rect, binding, &text, kDragVertical, row.gearing);
    case R::kButtonFactor:
      return std::make_unique<IParameterButtonExtFactor>(plug, rect, binding, &text, kDragVertical, row.gearing);
    case R::kButtonHz:
      return std::make_unique<IParameterButtonExtHz>(plug, rect, binding, &text, kDragVertical, row.gearing);
    case R::kButtonStepped:
      return std::make_unique<IParameterButtonExtStepped>(plug, rect, binding, &text, kDragVertical, row.gearing,
                                                          kWheelStep, kWheelFineStep, kWheelCoarseStep);
    case R::kKnob:
      return std::make_unique<IKnobMultiControlTextStepped>(plug, rect, binding, &image, &text, kKnobTextOffset,
                                                            kDragVertical, row.gearing, kWheelStep, kWheelFineStep,
                                                            kWheelCoarseStep);
  }
  // Reached only for a kind outside the enum; Add then returns -1, and that -1 is what gets
  // stored.
  return nullptr;
}

// Lives for a single Build call. It keeps settings by reference, which is why LayoutEditorControls
// creates it as a temporary and settings must outlive Build.
class Builder {
 public:
  Builder(IPlugBase* plug, IGraphics* graphics, const EditorLayoutSettings& settings, EditorControlIndices* indices)
      : mPlug(plug), mGraphics(graphics), mSettings(settings), mIndices(indices) {}

  int Add(std::unique_ptr<IControl> control, const char* tooltip) {
    // A null control adds nothing and yields -1, so the index fields can hold -1 for controls that
    // were never created.
    if (!control) return -1;
    // The tooltip is set before ownership passes to IGraphics.
    if (tooltip) control->SetTooltip(tooltip);
    return mGraphics->AddControl(std::move(control));
  }

  int AddRow(const LayoutRow& row, int binding) {
    const int idx = Add(MakeRowControl(mPlug, mGraphics, row, binding), row.tooltip);
    // The stored value is written even when it is -1.
    if (row.member) mIndices->*row.member = idx;
    return idx;
  }

  void AddRows(const LayoutRow* rows, size_t n) {
    // Each row is bound to its own binding; band rows go through AddRow with a computed parameter
    // instead.
    for (size_t i = 0; i < n; ++i) AddRow(rows[i], rows[i].binding);
  }

  // The control a maker supplies, or a placeholder with the given parts.
  int AddMade(const EditorControlMaker& maker, std::unique_ptr<IControl> placeholder, const char* tooltip) {
    // The maker may be empty or may return null, and both fall back to the placeholder. Otherwise
    // the placeholder built by the caller is discarded. The maker also receives the index table.
    std::unique_ptr<IControl> made(maker ? maker(mPlug, mIndices) : nullptr);
    return Add(made ? std::move(made) : std::move(placeholder), tooltip);
  }

  void Build();

 private:
  void AddPresetBar();
  void AddCustomThresholdMenu();
  void AddDisplay();
  void AddBandBoard();
  void AddMeters();

  IPlugBase* mPlug;
  IGraphics* mGraphics;
  const EditorLayoutSettings& mSettings;
  EditorControlIndices* mIndices;
};

void Builder::AddPresetBar() {
  const PresetBarGeometry bar = PresetBarRect();
  // The placeholder's images must sit where PresetBarRect measures them (ids 114 to 116 at x 331,
  // 544, 572, y 7). The label's right and bottom edges, 538 and 29, match PresetBarRect's starting
  // values, so the two functions must change together.
  auto placeholder = std::make_unique<EditorPlaceholder>(mPlug, IRECT(bar.x, bar.y, bar.x + bar.w, bar.y + bar.h));
  placeholder->AddImage(LoadEditorImage(mGraphics, 114), 331, 7);
  placeholder->AddImage(LoadEditorImage(mGraphics, 115), 544, 7);
  placeholder->AddImage(LoadEditorImage(mGraphics, 116), 572, 7);
  placeholder->SetLabel(IRECT(357, 7, 538, 29), MakeEditorText(EditorTextStyle::kPresetName), mSettings.presetName);
  mIndices->presetBarIdx = AddMade(mSettings.makePresetBar, std::move(placeholder), "Preset menu");
}

void Builder::AddCustomThresholdMenu() {
  // The placeholder sits in the switch row at y 457, between the record button at x 136 and the
  // clear button at x 392.
  auto placeholder = std::make_unique<EditorPlaceholder>(mPlug, IRECT(168, 457, 384, 479));
  placeholder->AddImage(LoadEditorImage(mGraphics, 153), 168, 458);
  placeholder->SetLabel(IRECT(200, 457, 384, 479), MakeEditorText(EditorTextStyle::kMenuLabel),
                        mSettings.customThresholdName);
  mIndices->customThresholdMenuIdx = AddMade(mSettings.makeCustomThresholdMenu, std::move(placeholder),
                                             "Custom threshold menu or drag&drop file (WAVE/AIFF/CTH");
}

void Builder::AddDisplay() {
  // The scope's index is kept; the analyser menu's is not, and its fallback is a plain click
  // control whose command is -1.
  mIndices->scopeIdx = AddMade(mSettings.makeScope, std::make_unique<EditorPlaceholder>(mPlug, IRECT(93, 85, 780, 429)),
                               nullptr);
  IBitmap setup = LoadEditorImage(mGraphics, 118);
  AddMade(mSettings.makeAnalyzerMenu, std::make_unique<IClickControl>(mPlug, 762, 87, -1, &setup),
          "Analyzer options menu");
  // The zoom buttons and the band board frame are added after the scope.
  AddRows(kDisplayRows, sizeof(kDisplayRows) / sizeof(kDisplayRows[0]));
}

void Builder::AddBandBoard() {
  IBitmap numbers = LoadEditorImage(mGraphics, 142);
  // The fallback popup binds kCurrentFilterNr, with its frames taken from the numbers image.
  mIndices->filterNrPopup =
      AddMade(mSettings.makeBandSelector,
              std::make_unique<IMyPopupMenu>(mPlug, 124, 358, kCurrentFilterNr, &numbers, true, false, false),
              "Current filter number. Click to change");
  // Every band gets a full set of controls at the same coordinates. Only BandParam(b, field) tells
  // them apart: band 2's frequency button, for example, binds BandParam(2, kFilter_Freq). The
  // table keeps every band's indices so that each set can be reached later.
  for (int b = 0; b < kEditorBands; ++b)
    for (int k = 0; k < kBandControlsPerBand; ++k)
      mIndices->BandControlTable[b][k] = AddRow(kBandRows[k], BandParam(b, kBandRows[k].binding));
  // The board toggle is added after all the band controls.
  AddRow(kBoardToggle, kBoardToggle.binding);
}

void Builder::AddMeters() {
  IBitmap fill = LoadEditorImage(mGraphics, 127);
  IBitmap inBack = LoadEditorImage(mGraphics, 128);
  IBitmap outBack = LoadEditorImage(mGraphics, 129);
  IBitmap led = LoadEditorImage(mGraphics, 131);
  IText peak = MakeEditorText(EditorTextStyle::kPeakValue);
  const char* readoutTip = "Max value, click to reset";

  struct Group {
    int x;
    IBitmap* back;
    int barCommand, lineCommand, textCommand, ledCommand;
    IRECT text;
    int I::*bar, I::*line, I::*readout, I::*ledIdx;
  };
  // The input meter uses x 805 and the output meter x 840. Each group names its commands and the
  // four index fields it fills.
  const Group groups[] = {
      {805, &inBack, 154, 155, kCmdResetInPeakText, kCmdResetInPeak, IRECT(793, 365, 825, 381), &I::inMeterBar,
       &I::inMeterPeakLine, &I::inMeterPeakText, &I::inPeakLed},
      {840, &outBack, 158, 159, kCmdResetOutPeakText, kCmdResetOutPeak, IRECT(828, 365, 860, 381), &I::outMeterBar,
       &I::outMeterPeakLine, &I::outMeterPeakText, &I::outPeakLed},
  };
  for (const Group& g : groups) {
    // Per meter, in order: the bar at y 150 over its own back image, the peak line over it, the
    // clickable readout that starts as "-inf", and the LED at y 145. The readout and LED send the
    // reset commands.
    mIndices->*g.bar = Add(std::make_unique<IBitmapControlClick1>(mPlug, g.x, 150, &fill, g.back, g.barCommand, true),
                           nullptr);
    mIndices->*g.line =
        Add(std::make_unique<IBitmapControlSlider2>(mPlug, g.x, 150, &fill, g.lineCommand, ColorGray), nullptr);
    mIndices->*g.readout = Add(std::make_unique<ITextControlClick>(mPlug, g.text, &peak, "-inf", g.textCommand),
                               readoutTip);
    mIndices->*g.ledIdx = Add(std::make_unique<IClickControl>(mPlug, g.x, 145, g.ledCommand, &led), nullptr);
  }
  // Added after both meter groups.
  AddRows(kMeterModeRows, sizeof(kMeterModeRows) / sizeof(kMeterModeRows[0]));
}

void Builder::Build() {
  IColor black = ColorBlack;
  // Enables mouse-over and file drops for the whole editor. The custom threshold menu's tooltip
  // offers dropping WAVE, AIFF and CTH files.
  mGraphics->AddBackgroundPanel(&black);
  mGraphics->HandleMouseOver(true);
  mGraphics->HandleFileDrop(true);
  // Hidden controls come first, one per kHiddenParams entry, so user values can reach parameters
  // that have no visible control.
  for (int param : kHiddenParams) Add(std::make_unique<IHiddenParameterControl>(mPlug, param), nullptr);
  // Scale and image density are set before any image is loaded below.
  mGraphics->SetGUIScale(mSettings.scaleX, mSettings.scaleY);
  mGraphics->SetBitmapDensity(kEditorImageDensity, kEditorImageDensity);

  IBitmap background = LoadEditorImage(mGraphics, 101);
  // The background image control precedes every visible row.
  Add(std::make_unique<IBackgroundControl>(mPlug, &background), nullptr);
  AddPresetBar();
  AddRows(kMainRows, sizeof(kMainRows) / sizeof(kMainRows[0]));
  AddCustomThresholdMenu();

  AddDisplay();
  AddBandBoard();
  AddMeters();
  // The smart page rows follow the meters, and its big learn button and switches have index fields
  // of their own.
  AddRows(kSmartRows, sizeof(kSmartRows) / sizeof(kSmartRows[0]));
  AddMade(mSettings.makeHelpMenu, std::make_unique<EditorPlaceholder>(mPlug, IRECT(0, 0, 112, 32)), "Info");

  // Runs after every band control exists, using the band design codes from settings.
  UpdateBandControlsVisibility(mGraphics, mSettings.bandDesignCodes.data());
}

}  // namespace

IBitmap LoadEditorImage(IGraphics* graphics, int resourceId) {
  const EditorImage* image = FindEditorImage(resourceId);
  // A null graphics or an id missing from the image table gives an empty IBitmap rather than a
  // failed load.
  if (!graphics || !image) return IBitmap();
  const std::string name = std::string("resources/img/") + image->file;
  // The file is looked up under "resources/img/", with the frame count taken from the image table.
  return graphics->LoadBitmapResource(resourceId, name.c_str(), image->frames);
}

PresetBarGeometry PresetBarRect() {
  PresetBarGeometry bar;
  // The name field's own right and bottom edges; the bar grows from these to cover the three
  // buttons.
  int right = 538, bottom = 29;  // the name field
  const struct {
    int id, x, y;
  } buttons[] = {{114, 331, 7}, {115, 544, 7}, {116, 572, 7}};
  for (const auto& b : buttons) {
    const EditorImage* image = FindEditorImage(b.id);
    if (!image) continue;
    // If image 116's frame were 20 wide, right would become max(538, 572 + 20) = 592. An id
    // missing from the table leaves the bounds unchanged.
    if (b.x + image->frameWidth > right) right = b.x + image->frameWidth;
    if (b.y + image->frameHeight > bottom) bottom = b.y + image->frameHeight;
  }
  // Width and height are measured from the struct's own x and y.
  bar.w = right - bar.x;
  bar.h = bottom - bar.y;
  return bar;
}

void LayoutEditorControls(IPlugBase* plug, IGraphics* graphics, int mode, const EditorLayoutSettings& settings,
                  EditorControlIndices* indices) {
  if (!graphics) return;
  // Rescale mode only clears the cached bitmaps, reapplies the scale and density, and rescales the
  // existing controls from the reference size. indices is neither read nor written, and may be
  // null.
  if (mode == kEditorLayoutRescale) {
    graphics->ClearScaledBitmapCache();
    graphics->SetGUIScale(settings.scaleX, settings.scaleY);
    graphics->SetBitmapDensity(kEditorImageDensity, kEditorImageDensity);
    graphics->RescaleControls(static_cast<int>(settings.referenceWidth), static_cast<int>(settings.referenceHeight),
                              settings.scaleX, settings.scaleY);
    return;
  }
  // Any mode other than build, or a null index table, does nothing.
  if (mode != kEditorLayoutBuild || !indices) return;
  *indices = EditorControlIndices();
  Builder(plug, graphics, settings, indices).Build();
}
