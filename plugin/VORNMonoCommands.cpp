// Editor commands: ids from kNumParams up, dispatched here inside the frame of HandleParamChange
// (lock, EditRequest, redesigns, latency, new-data flag). Ids without an entry do nothing.
//
// Commands that only a user's gesture may trigger (file analysis, meter resets, zoom, band stepping,
// A/B copy) check the editor's mouse-down mark, so host automation or a restored state can never
// run them.
#include <algorithm>
#include <cmath>

#include "plugin/EditorLayout.h"
#include "editor/display/IScope.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/ScopeGestureDispatch.h"
#include "plugin/SplitFilePath.h"
#include "plugin/VORNMono.h"

namespace {

// A natural log of an amplitude times this gives dB: ln 0.1 gives -20 dB.
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10

}  // namespace

void VORNMono::HandleCommand(int commandId, EditRequest& request) {
  (void)request;
  // Taken once per command; with no editor there is no user action and every gated command is
  // skipped.
  const bool userAction = mGraphicsEditor && mGraphicsEditor->IsMouseDown();
  switch (commandId) {
    case kCmdScopeGesture: HandleScopeGesture(request); break;
    case kCmdClearCustomThreshold: ResetCurrentThresholdToFlat(); break;
    case kCmdRecordCustomThreshold: ToggleThresholdRecording(); break;
    case kCmdAnalyzeAudioFile:
      if (userAction) StartAudioFileAnalysis();
      break;
    case kCmdCalcSlope:
      CalculateSlopeFromSignal(false);
      ResetAILearn();
      break;
    case kCmdCalcThreshold:
      ThresholdFromSignal(false);
      ResetAILearn();
      break;
    case kCmdStartLearn: ToggleLearnRun(); break;
    case kCmdResetInPeakText:
    case kCmdResetInPeak:
    case kCmdResetOutPeakText:
    case kCmdResetOutPeak:
      // All four reset ids reset both meters, whichever was clicked.
      if (!userAction) break;
      mMeterA.Reset();
      mMeterB.Reset();
      break;
    case kCmdZoomOut:
    case kCmdZoomIn: {
      if (!userAction) break;
      const bool zoomIn = commandId == kCmdZoomIn;
      // Zooming in subtracts 5 from the EQ scale; when scales are linked the spectrum scale moves
      // by the same 5 and the scope receives it as a factor of gScale/100.
      StepEQScale(zoomIn);
      if (mLinkScales) {
        PushParam(kGScale, GetParam(kGScale)->Value() + (zoomIn ? -5.0 : 5.0));
        mMirrors.gScale = GetParam(kGScale)->Value();
        if (mEditorLinks.scope) mEditorLinks.scope->SetSpectrumScale(mMirrors.gScale / 100.0);
      }
      break;
    }
    case kCmdPrevFilter:
    case kCmdNextFilter: {
      if (!userAction) break;
      const int step = commandId == kCmdNextFilter ? 1 : -1;
      // Clamped at both ends: previous at band 0 stays at 0, next at the last band stays there.
      const int n = std::clamp(int(mMirrors.currentFilterNr) + step, 0, kNumBands - 1);
      PushParam(kCurrentFilterNr, n);
      mMirrors.currentFilterNr = int(GetParam(kCurrentFilterNr)->Value());
      // The scope's current band follows the read-back mirror, not the requested number.
      if (mEditorLinks.scope) mEditorLinks.scope->State().currentBand = int(mMirrors.currentFilterNr);
      UpdateControlVisibility(this);
      UpdatePreFilter();
      break;
    }
    case kCmdCopyAB:
      if (!userAction) break;
      // The current state is captured before the threshold is copied to the other slot.
      CaptureCurrent();
      CopyCurrentThresholdToOther();
      break;
    case kCmdResetAnalyzers:
      // Not gated by a gesture, and each analyzer is reset only if it exists.
      if (mInputAnalyzer) mInputAnalyzer->Reset();
      if (mOutputAnalyzer) mOutputAnalyzer->Reset();
      break;
    default: break;
  }
}

void VORNMono::ToggleThresholdRecording() {
  // Without an editor all three controls are null and setGrayed skips them.
  IControl* menu = mGraphicsEditor ? mGraphicsEditor->GetControl(mEditorLinks.customThresholdMenuIdx) : nullptr;
  IControl* clear = mGraphicsEditor ? mGraphicsEditor->GetControl(mEditorLinks.clearButton) : nullptr;
  IControl* presets = mGraphicsEditor ? mGraphicsEditor->GetControl(mEditorLinks.presetBarIdx) : nullptr;
  auto setGrayed = [&](bool grayed) {
    for (IControl* c : {menu, clear, presets})
      if (c) c->SetGrayed(grayed);
  };
  // The first call starts a recording, the next one stops it.
  if (!mRecording) {
    // A file analysis writes the same arrays; the two exclude each other.
    if (mAnalysisState != kAnalysisIdle) return;
    ShowOnControl(mEditorLinks.recordButton, 1.0);
    setGrayed(true);
    SetCustomThresholdLabel(this, "Recording Input ...");
    PrepareThresholdRecording();
    // Both analyzers are reset as recording begins.
    if (mOutputAnalyzer) mOutputAnalyzer->Reset();
    if (mInputAnalyzer) mInputAnalyzer->Reset();
    mRecording = true;
    return;
  }
  // The recorded levels belong to the recorder's band grid; its count must be the arrays' size.
  if (mRecorder.CountBandCenters(2) == kCustomThresholdBands) {
    mRecorder.GetBandCenters(2, mCurrentThreshold.frequencies);
    mCurrentThreshold.count = kCustomThresholdBands;
  }
  mRecording = false;
  ShowOnControl(mEditorLinks.recordButton, 0.0);
  setGrayed(false);
  mCurrentThresholdName = "Threshold from Input";
  mThresholdDisplayName = mCurrentThresholdName;
  PushCustomThreshold();
  mCurrentThreshold.loaded = true;
}

void VORNMono::StartAudioFileAnalysis() {
  // Refused with no editor, an analysis not idle, a recording running, or a worker still marked
  // busy.
  if (!mGraphicsEditor || mAnalysisState != kAnalysisIdle || mRecording) return;
  // The acquire load pairs with the release store after Start below.
  if (mAnalyzerWithWorker.load(std::memory_order_acquire)) return;
  const std::string path = mAudioFilePath;
  if (path.empty()) return;
  const FilePathParts parts = SplitFilePath(path);
  // The extension is compared exactly, so only these two lower-case spellings pass.
  if (parts.ext != ".wav" && parts.ext != ".aiff") {
    mAnalysisState = kAnalysisRejected;
    return;
  }
  SetThresholdControlsGrayed(true);
  mThresholdDisplayName = parts.base;
  // The sink is created once and reused by later analyses.
  if (!mAnalysisSink) mAnalysisSink = MakeAnalysisSink();
  mAudioFileAnalyzer.Start(mAnalysisSink.get(), path, parts.base);
  mAnalyzerWithWorker.store(true, std::memory_order_release);
  mAnalysisState = kAnalysisRunning;
}

void VORNMono::ToggleLearnRun() {
  // Pending progress is cleared to -1 on every toggle, start or stop.
  mPendingLearnProgress.store(-1.0, std::memory_order_relaxed);
  // Both stopping and starting clear the learned flag in the mirror and the parameter.
  if (mLearnState == kLearnRunning) {
    SetLearnButtons(0.0);
    mLearnState = kLearnIdle;
    StopLearnPhases(mLearnPhase);
  } else {
    SetLearnButtons(0.2);
    mLearnPhase1Done = false;
    mLearnDone = false;
    StartLearnPhases(mLearnPhase);
    mLearnState = kLearnRunning;
  }
  mMirrors.aiIsLearned = 0;
  PushParam(kAIIsLearned, 0.0);
}

void VORNMono::ResetAILearn() {
  SetLearnButtons(0.0);
  mMirrors.aiIsLearned = 0;
  PushParam(kAIIsLearned, 0.0);
  UpdateControlVisibility(this);
}

void VORNMono::CalculateSlopeFromSignal(bool fromLearn) {
  if (!mDynamics) return;
  double s = 0.0;
  // With the custom threshold on, its own slope is taken off the measured one; any mirror value
  // other than 0 or 1 pushes nothing.
  switch (int(mMirrors.customThresholdOn)) {
    case 1: s = mDynamics->GetMeasuredSlope() - mDynamics->GetCustomThresholdSlope(); break;
    case 0: s = mDynamics->GetMeasuredSlope(); break;
    default: return;
  }
  if (!std::isfinite(s)) return;
  // From a learn run a negative slope is scaled by 1.5 and a positive one by 0.5: -4 becomes -6
  // and 4 becomes 2, then both are held within -9..9.
  if (fromLearn) s *= s < 0.0 ? 1.5 : 0.5;
  s = std::clamp(s, -9.0, 9.0);
  // The threshold's tilt is set against the measured spectral slope.
  PushParam(kdeq_slope, -s);
}

void VORNMono::ThresholdFromSignal(bool attackWeight) {
  if (!mDynamics) return;
  const double d = std::log(std::fabs(mDynamics->GetPeakLevel())) * kDbPerNeper;
  // The negated compare also rejects NaN, and a zero peak gives -infinity, which fails both tests.
  if (!(d > -90.0) || !std::isfinite(d)) return;
  // A -20 dB peak gives 10; with attack weighting at attack 12.5 the cube root of 0.125 is 0.5, so
  // 6 dB more comes off, giving 4.
  double t = d + 30.0;
  if (mMirrors.customThresholdOn == 1) t -= mDynamics->GetCustomThresholdReferenceDb();
  if (attackWeight) t -= 12.0 * std::pow(mMirrors.attack / 100.0, 0.3333333333333333);
  PushParam(kdeq_threshold, t);
}

void VORNMono::ZoomBySteps(int steps) {
  ApplyEQScaleFromWheel(steps);
  if (!mLinkScales) return;
  // Each positive step widens both scales by 5, the opposite sign of kCmdZoomIn.
  PushParam(kGScale, GetParam(kGScale)->Value() + 5.0 * steps);
  mMirrors.gScale = GetParam(kGScale)->Value();
  if (mEditorLinks.scope) mEditorLinks.scope->SetSpectrumScale(mMirrors.gScale / 100.0);
}

void VORNMono::HandleScopeGesture(EditRequest& request) {
  IScope* scope = mEditorLinks.scope;
  if (!scope || !mGraphicsEditor) return;
  const ScopeGestureState& g = scope->Gesture();
  ScopeGestureFlags flags;
  // The display sets its button fields only for the call of a press, a node-menu choice included: a
  // choice after a press reported with the left button (the view reports every click so, a right
  // click with the right button as well) first makes the band current, and one made with
  // Shift+Control applies in the press stage.
  flags.pressed = g.leftButton;
  flags.nodeMenu = g.menuAction != kNodeMenuNone;
  flags.doubleClick = g.doubleClick;
  flags.drag = g.dragging;
  flags.wheel = g.wheel;
  flags.mouseUp = g.mouseUp;
  flags.move = g.overOrOut;
  // A node index outside the band range counts as no node.
  flags.hitNode = g.hitNode >= 0 && g.hitNode < kNumBands ? g.hitNode : -1;
  // An area hit is reported only when no node was hit.
  flags.areaHit = flags.hitNode < 0 && g.zoneHit != 0;
  // The level scale along the right edge is the zoom zone; the bottom and left strips are not.
  flags.zoomZone = g.rightZone != 0;
  const IMouseMod mod = mGraphicsEditor->GetLastMouseMod();
  // The decision gives up to two steps, run in order below, from the flags and the Alt, Control
  // and Shift modifiers.
  const ScopeGestureDecision d = DecideScopeGesture(flags, mod.A, mod.C, mod.S);
  const int b = flags.hitNode;

  for (const ScopeGestureStep& step : {d.first, d.second}) {
    switch (step.op) {
      case ScopeGestureOp::kNone: break;
      case ScopeGestureOp::kListenStart: {
        const DisplayListenDesign listen = DesignDisplayListenFilter(g.mouseHz, g.mouseDb);
        ScopeDisplayState& s = scope->State();
        s.mouseListenCentre = listen.centre;
        s.mouseListenLow = listen.lower;
        s.mouseListenHigh = listen.upper;
        s.mouseListenOn = 1;
        break;
      }
      case ScopeGestureOp::kSelectBand:
        PushParam(kCurrentFilterNr, b);
        mMirrors.currentFilterNr = int(GetParam(kCurrentFilterNr)->Value());
        scope->State().currentBand = int(mMirrors.currentFilterNr);
        UpdateControlVisibility(this);
        UpdatePreFilter();
        break;
      // The menu action is passed on as the edit kind and the menu value as its value.
      case ScopeGestureOp::kNodeMenuEdit: HandleBandEditCommand(b, g.menuAction, g.menuValue, request); break;
      case ScopeGestureOp::kToggleActive: ToggleBandActive(b, request); break;
      case ScopeGestureOp::kResetBand: ResetBandToDefaults(b, request); break;
      // Level first, then frequency; each asks for its own redesign of the same band.
      case ScopeGestureOp::kDragLevelAndFrequency:
        DragBandLevel(b, g.dY, scope->DbPerPixel(), step.fine, request);
        DragBandFrequency(b, g.dX, scope->DecadesPerPixel(), step.fine, request);
        break;
      case ScopeGestureOp::kDragLevel: DragBandLevel(b, g.dY, scope->DbPerPixel(), step.fine, request); break;
      case ScopeGestureOp::kDragFrequency:
        DragBandFrequency(b, g.dX, scope->DecadesPerPixel(), step.fine, request);
        break;
      case ScopeGestureOp::kWheelQ: WheelBandQ(b, g.steps, step.fine, request); break;
      case ScopeGestureOp::kStepChannelMode: StepBandChannelMode(b, g.steps, request); break;
      case ScopeGestureOp::kStepType: StepBandType(b, g.steps, request); break;
      case ScopeGestureOp::kStepSlope: StepBandSlope(b, g.steps, request); break;
      case ScopeGestureOp::kZoomBySteps: ZoomBySteps(g.steps); break;
      case ScopeGestureOp::kListenEnd:
        mDisplayListenOn = false;
        scope->State().mouseListenOn = 0;
        break;
    }
    // Node-menu edits are left out because HandleBandEditCommand refreshes the band controls
    // itself.
    const bool edit = step.op != ScopeGestureOp::kNone && step.op != ScopeGestureOp::kListenStart &&
                      step.op != ScopeGestureOp::kSelectBand && step.op != ScopeGestureOp::kZoomBySteps &&
                      step.op != ScopeGestureOp::kListenEnd && step.op != ScopeGestureOp::kNodeMenuEdit;
    if (edit) UpdateBandControlsVisibility(this);
  }
}
