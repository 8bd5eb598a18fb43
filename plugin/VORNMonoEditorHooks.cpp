// The editor's hooks into the plug-in: opening, closing, the 60 Hz timer and the worker tick, and
// what the audio-file analysis hands back to the plug-in.
#include <algorithm>
#include <cmath>

#include "plugin/EditorLayout.h"
#include "editor/display/IScope.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/VORNMono.h"

namespace {

// The analysis's link to the plug-in. Alerts wait until the worker tick has ended the analysis, so
// the output is not held silent while a message box is open.
class PluginAnalysisSink : public AudioFileAnalysisSink {
 public:
  explicit PluginAnalysisSink(VORNMono* plug) : plug_(plug) {}

  void ShowAnalysisLabel(const char* text) override { SetCustomThresholdLabel(plug_, text); }
  void RestoreThresholdLabel() override {
    std::string name;
    {
      IMutexLock lock(plug_->GetMutex());  // a state restore may rename the threshold meanwhile
      name = plug_->mCurrentThresholdName;
    }
    SetCustomThresholdLabel(plug_, name.c_str());
  }
  void ShowAnalysisAlert(const char* text, const char* title) override {
    pendingText_ = text;
    pendingTitle_ = title;
    pending_ = true;
  }
  bool CommitAnalysedThreshold(const std::string& name, const double* frequencies, const double* levels) override {
    // A state restore or an A/B switch may write the same arrays at this moment.
    IMutexLock lock(plug_->GetMutex());
    CustomThresholdSpectrum& t = plug_->mCurrentThreshold;
    std::copy(frequencies, frequencies + kCustomThresholdBands, t.frequencies);
    std::copy(levels, levels + kCustomThresholdBands, t.levels);
    t.count = kCustomThresholdBands;
    plug_->mCurrentThresholdName = name;
    plug_->PushCustomThreshold();
    t.loaded = true;
    return true;
  }
  void CopyCurrentLevels(double* levels) override {
    IMutexLock lock(plug_->GetMutex());
    std::copy(plug_->mCurrentThreshold.levels, plug_->mCurrentThreshold.levels + kCustomThresholdBands, levels);
  }

  // Shows a waiting alert (worker thread).
  void ShowPending(IGraphics* graphics) {
    if (!pending_) return;
    pending_ = false;
    if (graphics) graphics->ShowMessageDialog(pendingText_.c_str(), pendingTitle_.c_str(), 0);
  }

 private:
  VORNMono* plug_;
  bool pending_ = false;
  std::string pendingText_, pendingTitle_;
};

}  // namespace

std::unique_ptr<AudioFileAnalysisSink> VORNMono::MakeAnalysisSink() {
  return std::make_unique<PluginAnalysisSink>(this);
}

void VORNMono::HandleEditorOpen() {
  mEditorOpen = true;
  // The tooltip parameter acts only when it changes; an instance that keeps its default would
  // otherwise open with the switch the editor was made with (off) while the help menu shows it on.
  if (mGraphicsEditor) mGraphicsEditor->EnableTooltips(mMirrors.toggleTooltips != 0);
  // The first tick shows the meters as they stand, as every later one does: without audio and
  // without a parameter change since construction nothing else would move the peak holds from
  // where the controls were made (the top) to where silence puts them (the bottom, beside "-inf").
  mNewData = true;
  // The first opening gives the editor its GUI-scaled size; later scale changes arrive through the
  // resize-pending flag and the editor timer.
  if (!editorOpened && mGraphicsEditor) {
    mGraphicsEditor->Resize(ScaledWidth(), ScaledHeight(), true);
    resizePending = false;
    editorOpened = true;
  }
}

void VORNMono::HandleEditorClose() { mEditorOpen = false; }

double VORNMono::GetGainReductionDb() {
  if (!mDynamics) return 0.0;
  return std::log(std::fabs(mDynamics->GetGainReductionB())) * kMeterDisplayFactor;
}

void VORNMono::HandleEditorTimer() {
  if (!mGraphicsEditor) return;
  // A GUI-scale change waits for the first opening, which sizes the editor itself.
  if (editorOpened && resizePending) {
    mGraphicsEditor->Resize(ScaledWidth(), ScaledHeight(), true);
    resizePending = false;
  }
  // The editor's bypass switches also light up while the host bypasses the plug-in.
  const bool bypassed = IsHostBypassed() || mMirrors.ab > 0;
  if (IScope* scope = mEditorLinks.scope) {
    scope->State().bypassed = bypassed ? 1 : 0;
    scope->State().processingActive = bypassed ? 0 : 1;
  }
  ShowOnControls(mEditorLinks.bypassSwitch, bypassed ? 1.0 : 0.0);
  ApplyPendingLearnProgress();
  RefreshThresholdShown();

  if (mNewData) {
    mNewData = false;
    if (mEditorOpen) {
      UpdateAnalyzers();
      if (IScope* scope = mEditorLinks.scope; scope && mDynamics) {
        scope->State().maxGainReduction = mDynamics->GetGainReductionA();
        scope->State().spectralSlope = mDynamics->GetMeasuredSlope();
      }
      if (IControl* scope = mGraphicsEditor->GetControl(mEditorLinks.scopeIdx)) scope->SetDirty(false);
      UpdateMeterDisplays(this);
    }
  }
  if (mLearnPhase1Done) {
    mLearnPhase1Done = false;
    CalculateSlopeFromSignal(true);
  }
  if (mLearnDone) {
    mLearnDone = false;
    ThresholdFromSignal(true);
    mMirrors.aiIsLearned = 1;
    PushParam(kAIIsLearned, 1.0);
  }
}

void VORNMono::RefreshThresholdShown() {
  // A fixed-size copy: nothing allocates, and the audio thread waits at most for 2 x 134 doubles.
  IMutexLock lock(mMutex);
  mThresholdShown = mCurrentThreshold;
}

void VORNMono::UpdateAnalyzers() {
  if (mAnalysisOff || !mInputAnalyzer || !mOutputAnalyzer) return;
  {
    // The audio thread fills the analysers' sample rings under this mutex.
    IMutexLock lock(mMutex);
    mInputAnalyzer->Compute();
    mOutputAnalyzer->Compute();
  }
  if (mAnalysisOff) return;
  mInputAnalyzer->MapToDisplay();
  mOutputAnalyzer->MapToDisplay();
}

void VORNMono::HandleWorkerTick() {
  if (!mReady.load()) return;
  if (mAnalysisState == kAnalysisRunning && mAnalyzerWithWorker.load(std::memory_order_acquire)) {
    if (!mAudioFileAnalyzer.Process()) {
      mAnalyzerWithWorker.store(false, std::memory_order_release);
      mAnalysisState = kAnalysisIdle;
      SetThresholdControlsGrayed(false);
      if (mAnalysisSink) static_cast<PluginAnalysisSink*>(mAnalysisSink.get())->ShowPending(mGraphicsEditor);
    }
  }
  if (mAnalysisState == kAnalysisRejected) {
    mAnalysisState = kAnalysisIdle;
    SetThresholdControlsGrayed(false);
    if (mGraphicsEditor) mGraphicsEditor->ShowMessageDialog("File not supported", "Error!", 0);
  }
}
