// Construction, destruction, the factory and the flat custom threshold.
#include "plugin/VORNMono.h"

#include <algorithm>
#include <mutex>

#include "dsp/analysis/PreferredFrequencyTable.h"
#include "dsp/resampling/PolyphaseInterpolator.h"
#include "plugin/EditorLayout.h"
#include "framework/ChannelBuffers.h"
#include "graphics/IGraphics.h"
#include "plugin/EditorFactory.h"
#include "plugin/FactoryPresets.h"

namespace {

constexpr int MakeId(char a, char b, char c, char d) {
  return (static_cast<int>(a) << 24) | (static_cast<int>(b) << 16) | (static_cast<int>(c) << 8) | static_cast<int>(d);
}

// Serialises instance creation across the process (hosts create instances from several threads).
std::recursive_mutex& FactoryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

void StaticInit_PluginUnit() {
  static std::once_flag once;
  std::call_once(once, [] { (void)vorn::dsp::InterpolationTable(); });
}

VORNMono* CreateVORNMonoInstance() {
  StaticInit_PluginUnit();
  std::lock_guard<std::recursive_mutex> lock(FactoryMutex());
  auto* plug = new VORNMono();
  plug->StartEditorWorker();
  return plug;
}

IPlugRTAS* CreatePluginInstance() { return CreateVORNMonoInstance(); }

VORNMono::VORNMono()
    : VORNMonoHostBase(kNumParams, kNumParams, "2-1", 1, "VORNMono", "", "Quendrasyn", kBundleVersion,
                       MakeId('Q', 'N', '3', '5'), MakeId('Q', 'N', 'D', 'R'), 0, false, true, false, 1) {
  ConstructBody();
}

void VORNMono::ConstructBody() {
  // Members: the loudness matcher's factor and the recorder's defaults are set by their own
  // declarations; the analysers, engine and delay lines come with PrepareDSP.
  SetXMLStateMode(true);
  SetPresetIdentity(kVendor, kProduct, kVersion);

  mStoredRate = GetSampleRate();
  mLatencyL = GetLatency();
  mWorkLength = GetBlockSize();
  mNumInputs = NInChannels();
  mNumOutputs = NOutChannels();
  SetProcessWhileBypassed(true);
  mTickIntervalMs = kEditorTickMs;
  mFrameRate = kFrameRate;

  baseWidth = kEditorWidth;
  baseHeight = kEditorHeight;
  minScale = 0.5;
  defaultScale = 1.0;
  maxScale = 3.0;
  scaleX = 1.0;
  scaleY = 1.0;
  editorOpened = false;
  resizePending = false;
  mMirrors.guiScale = 3;
  mNewData = false;
  mEditorOpen = false;
  mLearnPhase1Done = false;
  mLearnDone = false;
  mAnalysisState = kAnalysisIdle;

  // Threshold recorder: one input per output channel, half frame 16384, third-octave bands.
  mRecorder.SetNumInputs(mNumOutputs);
  mRecorder.SetNumOutputs(mNumOutputs);
  mRecorder.SetSampleRate(mStoredRate);
  mRecorderInputs = mNumOutputs;
  mRecorderRate = mStoredRate;
  mRecorder.SetParam(vorn::dsp::kMfftParamHalfFrame, 16384);
  mRecorder.SetParam(vorn::dsp::kMfftParamBandResolution, 3);
  mRecorder.SetParam(vorn::dsp::kMfftParamSpectrumMode, 0);

  mCurrentThreshold = CustomThresholdSpectrum();
  mOtherThreshold = CustomThresholdSpectrum();
  ResetCustomThreshold(true);

  mOversampler = std::make_unique<vorn::dsp::COversampler>();

  mMirrors = ParamMirrors();  // every mirror at its parameter's default
  mCurrentThresholdName = kEmptyThresholdName;
  mOtherThresholdName = kEmptyThresholdName;
  mThresholdDisplayName = mCurrentThresholdName;

  InitParameters();

  mGraphicsEditor = CreatePluginEditor(this, kEditorWidth, kEditorHeight, kFrameRate);
  AttachEditor(mGraphicsEditor);

  pathesOwner = this;
  InitPaths(mGraphicsEditor);
  Init(this, IPlugPathes::productFolder, IPlugPathes::formatFolder);
  audioFolder = IPlugPathes::productFolder;  // where the audio-file dialog first opens

  MarkPartialRestoreParams();
  const bool defaultLoaded = LoadDefaultPresetFile(true);

  StoreFactoryDefaultEntry(&factoryDefault);
  factoryPresetCount = MakeFactoryPresetsEntry();

  // The default preset file changed parameters without running their handlers: bring the mirrors
  // along before anything reads them, or the processing would run at the factory values while the
  // editor and the host show the file's.
  if (defaultLoaded) {
    for (int i = 0; i < kNumParams; ++i) UpdateMirrorFromParam(i);
  }

  mMirrors.guiScale = static_cast<int>(GetParam(kGUIScale)->Value());
  ApplyScaleIndex(mMirrors.guiScale);
  SetEditorSize(ScaledWidth(), ScaledHeight());

  PrepareDSP();

  LayoutEditor(this, mGraphicsEditor, 0);

  SetOwner(this);
  for (int i = kFirstABParam; i <= kLastABParam; ++i) AddParam(i);

  PushParamsToEditor();
  UpdateControlVisibility(this);
  if (defaultLoaded) ApplyMirrorsAfterDefaultPreset();
  mThresholdShown = mCurrentThreshold;

  mReady = true;
}

void VORNMono::StartEditorWorker() {
  // Only once the object is complete: the worker calls a virtual operation of the most derived class.
  if (mGraphicsEditor && mReady.load()) mGraphicsEditor->StartWorkerThread();
}

void VORNMono::ApplyMirrorsAfterDefaultPreset() {
  // What only the parameter handler would otherwise do with the file's values: the learn state. The
  // rest (filters, engine settings, meters) read the mirrors in PrepareDSP.
  mLearnState = (mMirrors.aiIsLearned == 1) ? kLearnFinished : kLearnIdle;
}

VORNMono::~VORNMono() {
  // The editor's worker thread calls HandleWorkerTick and its controls point into this object:
  // stop the thread and drop the editor before any member goes away.
  mReady = false;
  if (mGraphicsEditor) mGraphicsEditor->StopWorkerThread();
  mEditorLinks = EditorLinks();
  DeleteEditor();
  mGraphicsEditor = nullptr;
  if (mOversampler) mOversampler->Free();
}

void VORNMono::ResetCustomThreshold(bool store) {
  // The threshold's band grid does not depend on the rate: 134 bands from 10 Hz to 22050 Hz, which
  // files, records and the A/B exchange rely on.
  const int count = vorn::dsp::CountPreferredBands(2);
  if (count != kCustomThresholdBands) return;
  vorn::dsp::GetPreferredBands(2, mCurrentThreshold.frequencies);
  mCurrentThreshold.count = count;
  std::fill(std::begin(mCurrentThreshold.levels), std::end(mCurrentThreshold.levels), kFlatThresholdLevel);
  mCurrentThreshold.loaded = false;
  if (store) {
    mOtherThreshold = mCurrentThreshold;
    mOtherThreshold.loaded = false;
  }
}

int VORNMono::MakeFactoryPresets() {
  MakePresetFromNamedParams(currentPresetName.c_str(), NamedParamList());
  const std::vector<FactoryPreset>& bank = FactoryPresetBank();
  for (const FactoryPreset& preset : bank) AddPresetFromNamedParams(preset.name, preset.params);
  return static_cast<int>(bank.size());
}

void VORNMono::StoreFactoryDefault(IPresetSlot* slot) {
  if (slot) FillPresetWithDefaults(slot, "Factory Default");
}

void VORNMono::BuildEditor(int mode) {
  LayoutEditor(this, mGraphicsEditor, mode);
  UpdateControlVisibility(this);
}
