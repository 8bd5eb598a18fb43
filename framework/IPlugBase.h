#pragma once
// The framework base of every plug-in object: parameters, preset slots, the channel model with its
// double-precision scratch buffers, latency and the bypass delay line, host and format identity,
// the attached editor and the plug-in mutex.
//
// Real-time contract: the block path (ImportFloatInputs, BindFloatOutputs, RunBlockFloat,
// RunBypassedBlockFloat and SetLatency) allocates nothing and takes no lock of its own; the host
// binding holds the plug-in mutex around each block. Scratch buffers are sized by SetBlockSize and
// the delay ring at its creation, both outside the audio thread. A host block longer than the block
// size is run in pieces of at most block-size frames.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/HostCode.h"
#include "framework/IChunkBuffer.h"
#include "framework/IGraphicsLink.h"
#include "framework/IParam.h"
#include "framework/IPlugChannels.h"
#include "framework/IPresetSlot.h"
#include "framework/OwnedList.h"

// Transport data a host may supply; the host binding fills it.
struct ITransportInfo {
  double tempo = 0.0;
  double samplePos = 0.0;
  double ppqPos = 0.0;
  double furtherPos1 = 0.0;
  double furtherPos2 = 0.0;
  double furtherPos3 = 0.0;
  int numerator = 0;
  int denominator = 0;
  bool transportRunning = false;
  bool furtherFlag = false;
};

// An event passed between host and plug-in; its content belongs to the host binding.
struct IPlugEvent;

// The kinds asked of PermitsStateAccess before parameter values are written or applied.
enum StateAccessKind {
  kStateApplyXml = 1,
  kStateApplyPlain = 2,
  kStateWriteXml = 3,
  kStateWritePlain = 4,
};

// One (parameter index, value) pair of a preset maker. Values of bool, int and enum parameters are
// whole numbers; the makers convert by the parameter's kind.
struct NamedParam {
  int paramIdx;
  double value;
};
using NamedParamList = std::vector<NamedParam>;

// Marks a value that a named-parameter preset does not set: the double nearest to 9.999e-08.
constexpr double kNoValueMarker = 9.999e-08;

using IMutexLock = std::lock_guard<std::recursive_mutex>;

class IPlugBase {
 public:
  static constexpr int kNameCapacity = 128;  // effect, product and maker names, terminator included

  IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
            const char* productName, const char* makerName, int version, int uniqueId, int makerId,
            int latency, bool optionA, bool optionB, bool optionC, int formatCode);
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- Virtual operations, in their fixed order ----
  virtual ~IPlugBase();
  virtual void Reset();                          // default: takes and releases the mutex
  virtual void HandleParamChange(int paramIdx);  // parameter index or command id >= NParams()
  virtual void HandleGUIAction(int actionTag);
  virtual bool PermitsStateAccess(int kind);  // StateAccessKind; true for every kind
  // Default: out[j] := in[j] for j < min(inputs, outputs); every further output zeroed.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  virtual void HandleEditorOpen();
  virtual void HandleEditorClose();
  virtual void HandleHostIdle();
  virtual void HandleEditorTimer();
  virtual void HandleWorkerTick();
  virtual void HandleActivation(bool active);    // default: takes and releases the mutex
  virtual bool ReceiveEvent(IPlugEvent* event);  // default: SendEvent(event)
  // The Spare* and QuerySpare* slots hold their places in the fixed virtual order that host bindings
  // and plug-in classes are built against; nothing calls them, and the defaults do nothing.
  virtual void SpareHookA();
  virtual bool GetSpareText(int idx, char* out);  // writes "" when out is given; false
  // Parameter state as XML, and the host state (defaults: the parameter block).
  virtual bool SerializePresetParam2XMLString(const double* values, IChunkBuffer* out,
                                              const char* presetName);
  virtual bool SerializeParams2XMLString(IChunkBuffer* out);
  virtual int UnSerializeXMLString2Params(IChunkBuffer* in, int pos, bool flaggedOnly);
  virtual bool SerializeState(IChunkBuffer* out);
  virtual int UnserializeState(IChunkBuffer* in, int pos);
  virtual int UnserializeStatePartial(IChunkBuffer* in, int pos, bool flaggedOnly);
  // data holds dataSize bytes; the comparison starts at startIndex. False when the data is short.
  virtual bool MatchesCurrentState(const unsigned char* data, int dataSize, int startIndex);
  virtual bool QuerySpareFlag();       // a spare slot (see SpareHookA); a plug-in may answer true
  virtual void BuildEditor(int mode);  // 0 build, 1 rescale the kept controls
  virtual void HandleEditorReset();
  virtual int QuerySpareValue();  // a spare slot (see SpareHookA)
  virtual void HandleHostAttached(void* process);
  virtual void SpareHookB();  // a spare slot (see SpareHookA)
  virtual double GetGainReductionDb();
  // From the editor, under the plug-in mutex: the parameter takes the value, the host is told,
  // then HandleParamChange runs. An index >= NParams() is a command id: only HandleParamChange
  // runs. A negative index does nothing.
  virtual void SetParameterFromGUI(int paramIdx, double normalized);
  // As above without HandleParamChange; command ids and negative indexes do nothing.
  virtual void SetParameterFromGUI1(int paramIdx, double value, bool isNormalized);
  virtual void BeginHostParamEdit(int paramIdx) = 0;
  virtual void ReportParamToHost(int paramIdx, double normalized) = 0;
  virtual void EndHostParamEdit(int paramIdx) = 0;
  virtual void ReportProgramChangeToHost() = 0;
  virtual bool IsOfflineRendering();
  virtual double GetTransportSamplePos() = 0;
  virtual double GetTransportTempo() = 0;
  virtual void GetTransportTimeSig(int* numerator, int* denominator) = 0;
  virtual void GetTransportInfo(ITransportInfo* info) = 0;
  virtual int GetHostCode();  // default: the stored host code
  virtual int GetFormatCode();
  virtual bool RequestEditorResize(int width, int height, int mode) = 0;
  // Preset files. A save that fails returns false with errno telling why.
  virtual bool SavePresetXMLFile(const std::string& vendor, const std::string& name,
                                 const std::string& version, std::string* folder, const std::string& file,
                                 const std::string& ext, std::string* presetName, bool flaggedOnly,
                                 bool withData, const std::string& data);
  virtual bool IsPresetXMLFileLoadable(const std::string& vendor, const std::string& name,
                                       const std::string& version, const std::string& folder,
                                       const std::string& file, const std::string& ext);
  virtual bool LoadPresetXMLFileWithData(const std::string& vendor, const std::string& name,
                                         const std::string& version, const std::string& folder,
                                         const std::string& file, const std::string& ext,
                                         std::string* presetNameOut, bool flaggedOnly, bool withData,
                                         std::string* dataOut);
  virtual bool LoadPresetXMLFile(const std::string& vendor, const std::string& name,
                                 const std::string& version, IPresetSlot* slot, const std::string& folder,
                                 const std::string& file, const std::string& ext, bool flaggedOnly);
  virtual void SpareHookC();  // a spare slot (see SpareHookA)
  // Under the mutex: the editor creates its bitmaps, receives every parameter's normalised value,
  // and is kept (owned; a previously attached editor is deleted). Null changes nothing.
  virtual void AttachEditor(IGraphicsLink* editor);
  // Stores the latency and gives the delay line that length, zeroed. Safe on the audio thread.
  virtual void SetLatency(int samples);
  virtual bool SendEvent(IPlugEvent* event) = 0;
  virtual int QuerySpareValueB();  // a spare slot (see SpareHookA)
  // Preset makers: positional values (one per parameter), named pairs, or defaults.
  virtual void MakePreset(const char* name, const std::vector<double>& values);
  virtual void MakePresetFromNamedParams(const char* name, const NamedParamList& params);
  virtual void MakePresetFromDefaults(const char* name);
  virtual void SetPresetFromNamedParams(int slotIdx, const char* name, const NamedParamList& params);
  virtual void FillPresetFromNamedParams(IPresetSlot* slot, const char* name, const NamedParamList& params);
  virtual void FillPresetWithDefaults(IPresetSlot* slot, const char* name);
  virtual void AddPresetFromNamedParams(const char* name, const NamedParamList& params);
  virtual void PushParamsToEditor();
  virtual void MarkHostStateChanged();
  virtual void HandlePresetRestored();
  // Resizes and zeroes every scratch buffer when frames differs from the block size. Not on the
  // audio thread: it allocates.
  virtual void SetBlockSize(int frames);

  // ---- Channels ----
  void ConnectInputChannels(int first, int count, bool connected);
  void ConnectOutputChannels(int first, int count, bool connected);
  bool IsInputConnected(int ch) const;
  bool IsOutputConnected(int ch) const;
  void ClearScratchBuffers();

  // ---- Block path (the host binding holds the plug-in mutex around these) ----
  void ImportFloatInputs(int first, int count, float** hostIn, int nFrames);
  void BindFloatOutputs(int first, int count, float** hostOut);
  void RunBlockFloat(int nFrames);
  void RunBypassedBlockFloat(int nFrames);
  // The double path on the data slots; nFrames is limited to the block size.
  void RunBlock(int nFrames);
  void RunBypassedBlock(int nFrames);

  // ---- Settings and identity ----
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  void SetHost(const char* hostName, int version);
  void SetPresetIdentity(const std::string& vendor, const std::string& name, const std::string& version);
  std::string GetHostName();
  const char* GetFormatName();
  const char* GetArchName() const;
  void SetHostBypassed(bool bypassed) { mHostBypassed = bypassed; }
  bool IsHostBypassed() const { return mHostBypassed; }
  void SetProcessWhileBypassed(bool process) { mProcessWhileBypassed = process; }
  bool GetProcessWhileBypassed() const { return mProcessWhileBypassed; }
  void SetXMLStateMode(bool on) { mXMLStateMode = on; }
  bool IsXMLStateMode() const { return mXMLStateMode; }
  bool IsLoading() const { return mLoading; }
  void SetEditorSize(int width, int height) {
    mEditorWidth = width;
    mEditorHeight = height;
  }
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }

  // ---- Accessors ----
  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  int NParams() const { return mParams.GetSize(); }
  IParam* GetParam(int idx) const { return mParams.Get(idx); }  // null outside 0..NParams()-1
  int NInChannels() const { return mInChannels.GetSize(); }
  int NOutChannels() const { return mOutChannels.GetSize(); }
  int NChannelConfigs() const { return mChannelConfigs.GetSize(); }
  const IChannelConfig* GetChannelConfig(int idx) const { return mChannelConfigs.Get(idx); }
  IGraphicsLink* GetGUI() const { return mGraphics.get(); }
  IGraphicsLink* GetEditor() const { return mGraphics.get(); }
  ILatencyDelayLine* GetDelayLine() const { return mDelayLine.get(); }
  std::recursive_mutex& GetMutex() { return mMutex; }
  const char* GetEffectName() const { return mEffectName; }
  const char* GetProductName() const { return mProductName; }
  const char* GetMakerName() const { return mMakerName; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMakerID() const { return mMakerID; }
  int GetVersion() const { return mVersion; }
  int GetHostVersion() const { return mHostVersion; }
  const std::string& GetPresetVendor() const { return mPresetVendor; }
  const std::string& GetPresetName() const { return mPresetName; }
  const std::string& GetPresetVersion() const { return mPresetVersion; }
  // The constructor's three option flags: stored for plug-in classes that pass them, consulted by
  // nothing in the framework.
  bool GetOptionA() const { return mOptionA; }
  bool GetOptionB() const { return mOptionB; }
  bool GetOptionC() const { return mOptionC; }

  // ---- Presets ----
  int NPresets() const { return mPresets.GetSize(); }
  IPresetSlot* GetPresetSlot(int idx) const { return mPresets.Get(idx); }  // null outside the list
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  IPresetSlot* FindFreePresetSlot();
  bool LoadPresetSlot(int idx, bool flaggedOnly);
  const char* GetPresetSlotName(int idx) const;
  void SetPresetSlotName(int idx, const char* name);
  void ModifyCurrentPreset(const char* name);
  void DropFreePresetSlots();
  void ReportAllParamsToHost();
  // The parameter block of the host state: plain doubles, or XML in XML-state mode.
  bool SerializeParams(IChunkBuffer* out);
  int UnserializeParams(IChunkBuffer* in, int pos, bool flaggedOnly);

 protected:
  // ---- Preset helpers: the makers use them, and a plug-in's own makers frame the same values ----
  std::vector<double> CurrentParamValues() const;
  std::vector<double> DefaultParamValues() const;
  // One value per parameter: each pair's value (whole numbers for bool, int and enum parameters;
  // pairs with an index outside the parameters or a value that is not finite are skipped; a later
  // pair for the same index wins), then the current value wherever kNoValueMarker is left.
  std::vector<double> NamedParamValues(const NamedParamList& params) const;
  // Appends the values as an XML state block (XML-state mode) or as one double per parameter.
  bool WritePresetValues(const std::vector<double>& values, IChunkBuffer* chunk, const char* presetName);
  // Clears the slot's chunk, marks it initialised, names it and writes the values into it.
  void WritePresetSlot(IPresetSlot* slot, const char* name, const std::vector<double>& values);
  // Appends a free slot flagged as added at run time, named "empty N" (N = slots before it).
  IPresetSlot* AppendPresetSlot();

  // The host binding's constructor creates the bypass delay line (when there are input records),
  // with the record counts and the constructor latency.
  void CreateDelayLine();
  // Deletes the editor now. A plug-in whose editor calls back into it from another thread (worker
  // tick, timer) calls this first in its own destructor, before its members go away.
  void DeleteEditor() { mGraphics.reset(); }

  bool mLoading = false;
  OwnedList<IChannelConfig> mChannelConfigs;
  // The plug-in mutex. It guards the parameter values against each other's writers (host, editor,
  // preset and state loading), the processing objects and scratch buffers the block path uses (the
  // host binding holds it around every block), the preset slots and the attached editor pointer.
  // It comes first in the lock order: IGraphics' editor lock is taken after it, never before it.
  std::recursive_mutex mMutex;
  char mEffectName[kNameCapacity] = {};
  char mProductName[kNameCapacity] = {};
  char mMakerName[kNameCapacity] = {};
  int mUniqueID = 0;
  int mMakerID = 0;
  int mVersion = 0;
  int mFormatCode = 0;
  int mHostCode = kHostUninit;
  int mHostVersion = 0;
  bool mXMLStateMode = false;
  std::string mPresetVendor, mPresetName, mPresetVersion;
  bool mOptionA = false, mOptionB = false, mOptionC = false;
  bool mHostBypassed = false;
  bool mProcessWhileBypassed = false;
  int mCurrentPresetIdx = 0;
  double mSampleRate = 44100.0;
  int mBlockSize = 0;
  // Changed by the processing chain on the audio thread, read by the host's thread at any time.
  std::atomic<int> mLatency{0};
  std::unique_ptr<ILatencyDelayLine> mDelayLine;
  int mPresetCount = 0;
  std::unique_ptr<IGraphicsLink> mGraphics;
  OwnedList<IParam> mParams;
  OwnedList<IPresetSlot> mPresets;
  std::vector<double*> mInData;
  std::vector<double*> mOutData;
  OwnedList<IInputChannel> mInChannels;
  OwnedList<IOutputChannel> mOutChannels;
  int mEditorWidth = -1;
  int mEditorHeight = -1;

 private:
  void RunFloat(int nFrames, bool bypassed);
  void ConvertHostInputs(int offset, int nFrames);
  void ExportHostOutputs(int offset, int nFrames);
  void ForgetHostBuffers();
  void PassThrough(double** inputs, double** outputs, int nFrames);
  void PointSlotsAtScratch();

  int mHostInputFrames = 0;  // frames the host supplied with the last ImportFloatInputs
};
