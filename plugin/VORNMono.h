#pragma once
// VORNMono: the plug-in object, one per effect the host inserts. It owns its parameters and presets
// (through IPlugBase), the processing objects, both custom threshold spectra, the editor
// (IGraphics) and the mix-in bases for folders, the default preset file, the GUI scale and the A/B
// store.
//
// Where the operations live:
//   VORNMono.cpp              construction, destruction, factory, custom threshold reset
//   VORNMonoParams.cpp        the 137 parameters, the descriptor table, mirrors from parameters
//   VORNMonoDSP.cpp           DSP set-up: PrepareDSP, InitDSP, ConfigureDSP, Reset, meters, latency
//   VORNMonoThreshold.cpp     PushCustomThreshold and the ".cth" file operations
//   VORNMonoProcess.cpp       the block chain (ProcessBlock and its stages)
//   VORNMonoParamHandling.cpp HandleParamChange, UpdatePreFilter, the board's response, A/B exchange
//   VORNMonoCommands.cpp      editor commands and the display gestures (ScopeGestureDispatch)
//   VORNMonoBoardEdits.cpp    the display's band edits, display listen and EQ zoom
//   VORNMonoEditorHooks.cpp   the editor hooks (open, close, timer, worker tick)
//   VORNMonoState.cpp         the state chunk, preset chunks, the threshold copy and reset
//   VORNMonoGuiActions.cpp    the preset bar's and the custom-threshold menu's file actions
//   AudioFileAnalysis.cpp     the audio-file analysis the worker tick steps
//
// Threads and locks:
// - Construction and destruction: one thread; CreatePluginInstance serialises constructions
//   process-wide. The editor's worker thread is started by the factory once the object is complete
//   (StartEditorWorker) and stopped first thing in the destructor, so no tick meets a half-built or
//   half-destroyed object.
// - Reset, HandleActivation, HandleParamChange, state code: host or editor thread, under the
//   plug-in mutex (recursive). All allocation happens there, never in ProcessBlock.
// - ProcessBlock: audio thread, under the plug-in mutex (taken by the host binding).
// - The editor timer and the display read mirrors, hand-over flags and ScopeDataLinks without a
//   lock; those are relaxed atomics.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/analysis/CLevelDetector.h"
#include "dsp/analysis/CMFFT.h"
#include "dsp/analysis/CSpectrumAnalyzer.h"
#include "dsp/dynamics/SpectralDynamics.h"
#include "dsp/filters/EqBandFilter.h"
#include "dsp/resampling/Oversampler.h"
#include "framework/ChannelBuffers.h"
#include "framework/state/CMABStore.h"
#include "plugin/AudioFileAnalysis.h"
#include "plugin/ChainHelpers.h"
#include "plugin/ChainParts.h"
#include "plugin/CustomThreshold.h"
#include "plugin/EditorLinks.h"
#include "plugin/HostBase.h"
#include "plugin/Ids.h"
#include "plugin/ParamMirrors.h"
#include "plugin/PlugMixins.h"
#include "plugin/PreFilterType.h"
#include "editor/display/ScopeDataLinks.h"
#include "plugin/StateChunk.h"

class IGraphics;

// One row of the table of parameters that a partial restore (loading a preset) carries.
struct ParamDescriptor {
  const char* identifier;  // e.g. "kFilter_Gain+0*FILTER_PARAM"
  int32_t paramIdx;
  int32_t kind;        // 2 on/off, 3 integer or enumerated, 4 double
  const char* format;  // "%d" for kinds 2 and 3 (int argument), "%.2lf" / "%.3lf" for kind 4 (double)
};
constexpr int kParamDescriptorCount = 103;
// 103 rows, then one row of zeros.
extern const ParamDescriptor ParamDescriptorTable[kParamDescriptorCount + 1];

// What an edit of the pre-filter board asks the parameter handler to redesign.
struct EditRequest {
  bool processingChanged = false;
  bool displayChanged = false;
  int band = -1;  // -1: all bands
};

// Learn run: 0 idle, 1 running, 2 finished.
enum LearnStateValue { kLearnIdle = 0, kLearnRunning = 1, kLearnFinished = 2 };
// Audio-file analysis: 0 idle, 1 running, 2 file rejected.
enum AnalysisStateValue { kAnalysisIdle = 0, kAnalysisRunning = 1, kAnalysisRejected = 2 };

// The six banks of twelve band filters.
enum FilterBank {
  kBankProcessing0 = 0,  // detection path at the processing rate, channel 0
  kBankProcessing1 = 1,
  kBankHost0 = 2,  // detection path at the host rate (monitoring), channel 0
  kBankHost1 = 3,
  kBankDisplay0 = 4,  // the response the display draws, at twice the host rate
  kBankDisplay1 = 5,
  kNumBanks = 6,
};

// The six work buffer tables, four channels of work-length doubles each.
enum WorkBuffer {
  kWorkInput = 0,
  kWorkOutput = 1,
  kWorkProcessingDetection = 2,
  kWorkMidSideInput = 3,  // mid, side, detection mid, detection side
  kWorkMidSideOutput = 4,
  kWorkHostDetection = 5,
  kNumWorkBuffers = 6,
};
constexpr int kWorkChannels = 4;

// The seven alignment delay lines.
enum AlignmentDelay {
  kDelayDelta0 = 0,
  kDelayDelta1 = 1,
  kDelayInputMeter0 = 2,
  kDelayInputMeter1 = 3,
  kDelaySideChainMonitor = 4,
  kDelayRecording0 = 5,
  kDelayRecording1 = 6,
  kNumAlignmentDelays = 7,
};

// Ballistics of the main meters for one kMainMeterMode value (values outside 1 .. 4 use "Peak").
struct MainMeterSetup {
  const char* text;
  double windowSeconds, attackSeconds, holdSeconds, releaseSeconds;
  double offsetDb;  // the detector's level offset: readers scale the level by 10^(offsetDb / 20)
  int detectorMode;
  double lookAheadMs;
};
const MainMeterSetup& MainMeterSetupFor(int meterMode);

// The factory is declared by the binding (CreatePluginInstance, one instance under a process-wide
// mutex); this is the same for callers that know the class.
class VORNMono;
VORNMono* CreateVORNMonoInstance();
// Builds the process-wide tables once per loaded module.
void StaticInit_PluginUnit();

class VORNMono : public VORNMonoHostBase,
                 public IPlugPathes,
                 public IPlugPresetmanager,
                 public IPlugGUIScale,
                 public CMABStore {
 public:
  static constexpr int kEditorWidth = 872;
  static constexpr int kEditorHeight = 498;
  static constexpr int kFrameRate = 60;
  static constexpr double kEditorTickMs = 16.666666666666668;  // 1000 / 60
  static constexpr double kMeterDisplayFactor = 8.685889638065037;  // 20 / ln 10
  static constexpr int kBundleVersion = 0x20205;

  VORNMono();
  ~VORNMono() override;

  // ---- IPlugBase overrides ----
  void Reset() override;
  void HandleParamChange(int paramIdx) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void HandleEditorOpen() override;
  void HandleEditorClose() override;
  void HandleEditorTimer() override;
  void HandleWorkerTick() override;
  void HandleActivation(bool active) override;
  void BuildEditor(int mode) override;

  // Starts the editor's worker thread (10 ms ticks into HandleWorkerTick). The factory calls it on the
  // finished object; code that constructs the class directly calls it when it wants the ticks.
  void StartEditorWorker();

  // ---- The class's own virtual operations ----
  // Slot with the current values under currentPresetName, then the factory presets; returns their
  // number.
  virtual int MakeFactoryPresets();
  // The slot := the parameter defaults under the name "Factory Default".
  virtual void StoreFactoryDefault(IPresetSlot* slot);

  // IPlugPresetmanager's two entries.
  int MakeFactoryPresetsEntry() override { return MakeFactoryPresets(); }
  void StoreFactoryDefaultEntry(IPresetSlot* slot) override { StoreFactoryDefault(slot); }

  // ---- Parameters ----
  void InitParameters();
  // Partial-restore flags: cleared on all, then set on every descriptor row.
  void MarkPartialRestoreParams();
  // The mirror of one parameter := its value: integers truncated, the band Type through
  // MapPreFilterType, band Gain rounded to 0.01, Freq and Q to 0.001. Nothing else happens.
  void UpdateMirrorFromParam(int paramIdx);
  // The mirror of a parameter as a double (the band Type mirror gives the EqFilterType); 0 outside
  // the parameters.
  double MirrorValue(int paramIdx) const;
  const ParamMirrors& Mirrors() const { return mMirrors; }
  ParamMirrors& Mirrors() { return mMirrors; }

  // ---- Custom threshold ----
  // The current side := the flat default (134 bands, -18 dB); with store also the other side.
  void ResetCustomThreshold(bool store);
  // The current spectrum to the engine, the custom-threshold menu's label and the display links.
  void PushCustomThreshold();
  // Reads a ".cth" file into the current spectrum; on any failure shows the message (title
  // "Error") and leaves the spectrum unchanged. No message when the file cannot be opened.
  bool ReadCthFile(const char* path);
  // Writes the current spectrum as a ".cth" file; false (old file kept) when it cannot.
  bool WriteCthFile(const char* path);
  CustomThresholdSpectrum& CurrentThreshold() { return mCurrentThreshold; }
  CustomThresholdSpectrum& OtherThreshold() { return mOtherThreshold; }

  // ---- DSP set-up ----
  void PrepareDSP();
  void ApplyDynamicsSettings();
  void ConfigureDSP();
  void InitDSP(double sampleRate, int factor, int quality);
  void SetupMainMeter(vorn::dsp::CLevelDetector* meter, int meterMode, double sampleRate);
  void ReportLatencyToHost(int latency);
  // L: oversampler latency + (convolver latency + N/2 with centre shift) / factor.
  int ComputeLatency() const;
  // How the oversampler's pipelines (re)start: from silence until the chain has run.
  vorn::dsp::StartUp OversamplerStartUp() const;
  int GetPluginLatency() const { return mLatencyL; }
  static int OversamplingFactorForMode(int osMode) { return osMode == 1 ? 2 : osMode == 2 ? 4 : 1; }
  // (OS mode, quality) for live or offline rendering.
  void SelectModeAndQuality(bool offline, int* osMode, int* quality) const;

  // ---- Editor ----
  IGraphics* GetGraphics() const { return mGraphicsEditor; }
  ScopeDataLinks& GetScopeLinks() { return mScopeLinks; }
  // Rewrites the display's links to the band mirrors, analysers and custom threshold.
  void RelinkScope();
  EditorLinks& GetEditorLinks() { return mEditorLinks; }
  static double ScopeResponseCallback(void* owner, double frequencyHz, int channelKey, int band);
  double GetPreFilterResponseDb(double frequencyHz, int channelKey, int band);
  // Designs the two band-listen filters for the current band and shows their range on the display.
  void UpdatePreFilter();

  // ---- State shared with the editor, the chain and the commands ----
  ParamMirrors mMirrors;

  // Custom thresholds: the current side (engine and editor) and the other A/B side.
  CustomThresholdSpectrum mCurrentThreshold;
  CustomThresholdSpectrum mOtherThreshold;
  std::string mCurrentThresholdName;
  std::string mOtherThresholdName;
  std::string mThresholdDisplayName;  // the display copy of the current name
  // The display's copy of the current threshold. A recording rewrites the current levels on the
  // audio thread every block, and loads rewrite them on the host's thread; the display draws without
  // a lock, so it reads this copy, which only the editor tick writes (on the thread that draws),
  // taking it from the current side under the plug-in mutex.
  CustomThresholdSpectrum mThresholdShown;
  void RefreshThresholdShown();

  // Processing objects.
  std::unique_ptr<vorn::dsp::CSpectrumAnalyzer> mInputAnalyzer;
  std::unique_ptr<vorn::dsp::CSpectrumAnalyzer> mOutputAnalyzer;
  vorn::dsp::CEqBandFilter mBanks[kNumBanks][kNumBands];
  // Per band of the second bank of a processing pair: the band has not run while its twin in the
  // first bank ran on the same signal, so its state is the twin's (see ApplyPreFilterBoard).
  bool mBankStateTakenFromTwin[kNumBanks][kNumBands] = {};
  vorn::dsp::CEqBandFilter mBandListen[2];
  vorn::dsp::CLevelDetector mMeterA, mMeterB;
  double mMeterDisplayFactorA = kMeterDisplayFactor;
  double mMeterDisplayFactorB = kMeterDisplayFactor;
  OverIndicator mOverA, mOverB;
  LoudnessMatcher mLoudness;
  std::unique_ptr<vorn::dsp::CSpectralDynamics> mDynamics;
  std::unique_ptr<vorn::dsp::COversampler> mOversampler;
  vorn::dsp::CMFFT mRecorder;  // records a custom threshold from the running signal
  SampleDelayLine mDelays[kNumAlignmentDelays];
  ChannelBufferTable mWork[kNumWorkBuffers];  // kWorkChannels x mWorkLength each; Data() for the chain
  DisplayListenFilter mDisplayListen;
  // With one channel both listen stages filter the same samples twice and keep the second result:
  // the first band-listen filter and the first display-listen path then rest and take the second
  // one's state before they run again (see ProcessMain).
  bool mBandListen0TakenFromTwin = false;
  // The chain has taken audio since the instance was made (a host bypass feeding it counts).
  bool mStreamStarted = false;
  bool mDisplayListenPath0TakenFromTwin = false;
  RelaxedAtomic<bool> mDisplayListenOn{false};
  double mListenLowHz = 10.0;
  double mListenHighHz = 20000.0;

  // Processing settings.
  double mStoredRate = 44100.0;
  int mWorkLength = 1024;
  int mLatencyL = 0;
  int mNumInputs = 2;
  int mNumOutputs = 1;

  // Learn run, recording, analysis.
  RelaxedAtomic<int> mLearnState{kLearnIdle};
  LearnPhase mLearnPhase[2];
  RecordingFadeIn mFadeIn;
  RelaxedAtomic<bool> mRecording{false};
  RelaxedAtomic<int> mAnalysisState{kAnalysisIdle};
  std::string mAudioFilePath;

  // Hand-over to the editor timer (raised by the audio thread or editor events, cleared by the timer).
  RelaxedAtomic<bool> mNewData{false};
  RelaxedAtomic<bool> mEditorOpen{false};
  RelaxedAtomic<bool> mAnalysisOff{true};
  RelaxedAtomic<bool> mLearnPhase1Done{false};
  RelaxedAtomic<bool> mLearnDone{false};
  double mTickIntervalMs = kEditorTickMs;
  int mTickPeriod = 0;
  int mTickCounter = 0;
  double mFrameRate = kFrameRate;
  bool mLinkScales = true;  // the EQ curve's zoom follows kGScale

  // Editor.
  IGraphics* mGraphicsEditor = nullptr;  // owned by IPlugBase
  EditorLinks mEditorLinks;
  ScopeDataLinks mScopeLinks;

  // ==== Block chain, parameter handling and pre-filter board edits (VORNMonoProcess.cpp,
  // VORNMonoParamHandling.cpp, VORNMonoBoardEdits.cpp) ====
  // The stages of ProcessBlock, on the work buffers; audio thread, under the plug-in mutex.
  // feedOnly: the host bypasses the plug-in; the chain runs to keep its state current, but the
  // meters, analysers, editor tick and learn run are left alone and the output is discarded.
  void ProcessMain(double** in, double** out, int n, bool feedOnly);
  void ProcessRecordThreshold(double** in, double** out, int n);
  void ProcessDynamicsPath(double** in, double** out, double** hostDetection, int n, int connectedIn,
                           int connectedOut);
  // One pair of banks (kBankProcessing0 or kBankHost0 and the bank after it) over a detection pair.
  // True when out[1] holds exactly out[0]'s samples (one signal in, every active band on both).
  bool ApplyPreFilterBoard(int firstBank, double* const* in, double* const* out, int n);
  // The input (a, and b or silence) through the input meters' delay lines, so the meters show what the
  // output shows; with show, then into the meters.
  void FeedInputMeters(const double* a, const double* b, int n, bool show);
  // The main meters (and their over indicators) over n sample pairs of the input or the output, by
  // the meter channel mode.
  void UpdateInputMeters(const double* x0, const double* x1, int n);
  void UpdateOutputMeters(const double* y0, const double* y1, int n);
  void UpdateMeters(const double* a, const double* b, int n, bool midSide);
  void FeedAnalyzer(vorn::dsp::CSpectrumAnalyzer* analyzer, double** x, int n, int c);
  void ApplyDeltaMonitor(double** in, double** out, int n, int c);
  void ApplyDisplayListenFilter(double** out, int n, int c, bool active);
  void AdvanceEditorTick(int n);
  void AdvanceLearn(int n);
  // The learn-progress controls' next value: the audio thread stores it, the editor thread shows it
  // (ApplyPendingLearnProgress, from the editor timer), since the audio thread takes no editor lock.
  void SetLearnProgress(double value);
  void ApplyPendingLearnProgress();
  std::atomic<double> mPendingLearnProgress{-1.0};
  int ChainChannels() const { return std::min(std::min(mConnectedIn, mConnectedOut), 2); }
  // Connected channel records, counted at the start of every block.
  int mConnectedIn = 2;
  int mConnectedOut = 1;

  // Parameter handling: the band and global tables and the command dispatch point.
  void HandleBandParam(int paramIdx, EditRequest& request);
  void HandleGlobalParam(int paramIdx, EditRequest& request, bool* resetProcessingFilters);
  // Editor commands (ids >= kNumParams), inside the frame of HandleParamChange.
  void HandleCommand(int commandId, EditRequest& request);
  // Sets a parameter the way the user would, through its editor controls (or, without an editor,
  // through SetParameterFromGUI), so the host is told and the handler runs again for it.
  void PushParam(int paramIdx, double value);
  void PushNormalized(int paramIdx, double normalized);
  void ShowOnControl(int controlIdx, double normalized);
  void ShowOnControls(const int (&controlIdx)[2], double normalized);
  void SetLearnButtons(double value);
  void ResetProcessingBanks();
  void DesignBand(vorn::dsp::CEqBandFilter& filter, int band, double rate, bool compensationOff);
  // band -1: all twelve.
  void DesignDisplayBands(int band);
  void DesignProcessingBands(int band, bool reset);
  void ApplyOversamplingMode(int osMode);
  void ExchangeABSides();
  // Called when a threshold recording starts: the current side takes the standard band grid the
  // recorder averages into, the recorder and the fade-in start afresh.
  void PrepareThresholdRecording();
  vorn::dsp::EqFilterType mListenDesign = vorn::dsp::kEqABandPass;  // the band-listen design shown
  // Guards the display bank pair: the display asks for responses from its own thread without the
  // plug-in mutex while parameter handling and set-up redesign the bank. The audio thread never
  // touches that pair, so this lock never stands in its way.
  std::mutex mDisplayBankMutex;

  // Pre-filter board edits on band b (the display's hit node); each fills the request.
  void HandleBandEditCommand(int band, int kind, int value, EditRequest& request);
  void ToggleBandActive(int band, EditRequest& request);
  void SetBandType(int band, int type, EditRequest& request);
  void ResetBandToDefaults(int band, EditRequest& request);
  void DragBandLevel(int band, double dY, double dbPerPixel, bool fine, EditRequest& request);
  void DragBandFrequency(int band, double dX, double decadesPerPixel, bool fine, EditRequest& request);
  void WheelBandQ(int band, int wheelCount, bool fine, EditRequest& request);
  void StepBandType(int band, int wheelCount, EditRequest& request);
  void StepBandChannelMode(int band, int wheelCount, EditRequest& request);
  void StepBandSlope(int band, int wheelCount, EditRequest& request);
  // Designs the display-listen band-pass around the cursor and switches it on; returns the band the
  // display shows.
  DisplayListenDesign DesignDisplayListenFilter(double cursorHz, double cursorDb);
  // kEQScale set from the wheel (+5 per step) or a zoom step (-5 in, +5 out); returns the zoom fraction.
  double ApplyEQScaleFromWheel(int wheelCount);
  double StepEQScale(bool zoomIn);
  // ==== end of block chain and parameter handling ====

  // ==== State chunks, preset chunks and the file actions (VORNMonoState.cpp, VORNMonoGuiActions.cpp) ====
  // Under the plug-in mutex. The writer appends the state chunk (plugin/StateChunk.h) to out.
  bool SerializeState(IChunkBuffer* out) override;
  // Both readers return where reading stopped (> 0; what came before it is applied, which is
  // nothing for another chunk version), 0 for a chunk that is empty or whose XML or spectra do not
  // read, and -1 when a length or data runs past the end of the chunk; on 0 and -1 nothing changed.
  int UnserializeState(IChunkBuffer* in, int pos) override;
  // partial: only the parameters marked for partial restore are taken, the A/B block is skipped.
  int UnserializeStatePartial(IChunkBuffer* in, int pos, bool partial) override;
  // Applies a checked chunk up to where reading stopped: parameters (their handlers run), the A/B
  // store, both thresholds (the current one pushed). Returns that position.
  int ApplyStatePlan(IChunkBuffer* in, const StateChunkPlan& plan, bool partial);
  bool mRestoringState = false;  // a chunk's parameters are being applied (under the mutex)
  bool QuerySpareFlag() override { return true; }
  // The preset makers frame their values as a preset chunk (magic, version, parameters section,
  // empty A/B section) in a cleared slot.
  void MakePreset(const char* name, const std::vector<double>& values) override;
  void MakePresetFromNamedParams(const char* name, const NamedParamList& params) override;
  void SetPresetFromNamedParams(int slotIdx, const char* name, const NamedParamList& params) override;
  void FillPresetFromNamedParams(IPresetSlot* slot, const char* name, const NamedParamList& params) override;
  void FillPresetWithDefaults(IPresetSlot* slot, const char* name) override;
  void AddPresetFromNamedParams(const char* name, const NamedParamList& params) override;

  // The preset bar's and the custom-threshold menu's file actions (141 to 144, 149, 150); editor
  // thread. The controls store the chosen path in presetFilePath or thresholdFilePath, set the
  // editor's mouse-down flag for 149 and 150, then call this.
  void HandleGUIAction(int tag) override;
  // The other side's threshold := the current one (name, bands, loaded flag); the A/B copy. The
  // caller holds the plug-in mutex.
  void CopyCurrentThresholdToOther();
  // The current side := the flat default named "----------" (display copy too), pushed, not
  // loaded. Takes the plug-in mutex.
  void ResetCurrentThresholdToFlat();

  // Texts the editor's controls hand over. The paths are written and read on the editor thread;
  // audioFolder (start folder of the audio-file dialog, kept in the state chunk) under the mutex.
  std::string presetFilePath;
  std::string thresholdFilePath;
  std::string audioFolder;
  // Clears the slot and writes the values into it as a preset chunk under the name.
  void WritePresetChunk(IPresetSlot* slot, const char* name, const std::vector<double>& values);
  // The actions behind HandleGUIAction, each with its path (guards already passed).
  void LoadPresetFileAction(const std::string& path);
  void SavePresetFileAction(const std::string& path);
  void SaveDefaultPresetAction();
  void ResetToDefaultAction();
  void ThresholdFileAction(const std::string& path, bool import);
  // Slot 0, the preset bar's slot, := the whole current state, named presetName unless it is empty.
  void StoreStateInPresetBarSlot(const std::string& presetName);
  void SetThresholdControlsGrayed(bool grayed);
  // False, with a message, when file features are off or the path cannot be used as given.
  bool FileActionsUsable(const std::string& path);
  void ShowActionMessage(const std::string& text, const char* caption);
  // A file that could not be written: its path and the system's reason (an errno value), "Error".
  void ShowWriteFailure(const std::string& path, int error);
  // ==== end of state chunks and file actions ====

  // ==== Editor commands, the editor timer and worker hooks, audio-file analysis
  // (VORNMonoCommands.cpp, VORNMonoEditorHooks.cpp) ====
  // 20 log10 |gain reduction B|; -inf for 0.
  double GetGainReductionDb() override;
  void HandleHostIdle() override {}
  // Both learn buttons 0, kAIIsLearned 0 (pushed), visibility rules. The learn state stays.
  void ResetAILearn();
  // kdeq_slope := -(measured slope, less the custom threshold's own while that is on), x1.5 below 0
  // and x0.5 above when fromLearn, limited to +-9.
  void CalculateSlopeFromSignal(bool fromLearn);
  // The threshold the measured peak level suggests (command 152 and learn completion); nothing at or
  // below -90 dB. attackWeight: subtract 12 (attack / 100)^(1/3) (learn completion only).
  void ThresholdFromSignal(bool attackWeight);
  // The two display spectra: computed under the mutex, mapped outside it (editor timer).
  void UpdateAnalyzers();
  // Command 148 with the path in mAudioFilePath.
  void StartAudioFileAnalysis();
  void ToggleThresholdRecording();
  void ToggleLearnRun();
  // Command kCmdScopeGesture: the display's gesture record with the editor's last modifiers.
  void HandleScopeGesture(EditRequest& request);
  // Zoom by wheel or drag steps: the EQ scale, then the linked spectrum scale.
  void ZoomBySteps(int steps);
  CAudioFileAnalyzer mAudioFileAnalyzer;
  std::unique_ptr<AudioFileAnalysisSink> MakeAnalysisSink();
  std::unique_ptr<AudioFileAnalysisSink> mAnalysisSink;
  // Hands the analyser from the command (editor thread) to the worker and back: set (release) after
  // Start, cleared (release) by the worker once the analysis ended; each side reads it (acquire)
  // before it touches the analyser, so neither needs a lock held across the plug-in mutex.
  std::atomic<bool> mAnalyzerWithWorker{false};
  // ==== end of editor commands and hooks ====

 private:
  void ConstructBody();
  void DesignBanks(double sampleRate, int factor);
  void ApplyMirrorsAfterDefaultPreset();

  int mRecorderInputs = 0;     // what the threshold recorder was last set up for
  double mRecorderRate = 0.0;
  std::atomic<bool> mReady{false};  // set as the constructor's last step; the worker tick checks it
};
