#pragma once
// The group of a loaded bundle (who made it, what it is called, its effect types) and the
// bundle's load and unload entries. The bundle defines CreatePlugInGroup; the entries store the
// group it gives, initialise it, and delete it at unload.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtas_sdk/HostFunctions.h"
#include "platform/rtas_sdk/LibraryTypes.h"

class CEffectProcess;

class CEffectTypeRTAS {
 public:
  using ProcessFactory = CEffectProcess* (*)();

  CEffectTypeRTAS(OSType typeId, OSType pluginId, int category);
  virtual ~CEffectTypeRTAS() = default;
  CEffectTypeRTAS(const CEffectTypeRTAS&) = delete;
  CEffectTypeRTAS& operator=(const CEffectTypeRTAS&) = delete;

  void SetDisplayName(const char* name) { mName = name ? name : ""; }
  void SetQuery32Answer(int answer) { mQueryAnswer = answer; }
  void SetChannelFormats(int inputFormat, int outputFormat, int third) {
    mInputFormat = inputFormat;
    mOutputFormat = outputFormat;
    mThirdFormat = third;
  }
  void AddTypeAttribute(int code) { mAttributes.push_back(code); }
  void SetProcessFactory(ProcessFactory factory) { mFactory = factory; }

  OSType GetTypeID() const { return mTypeID; }
  OSType GetPlugInID() const { return mPlugInID; }
  int GetCategory() const { return mCategory; }
  const std::string& GetDisplayName() const { return mName; }
  int GetQuery32Answer() const { return mQueryAnswer; }
  int GetInputFormat() const { return mInputFormat; }
  int GetOutputFormat() const { return mOutputFormat; }
  int GetThirdFormat() const { return mThirdFormat; }
  const std::vector<int>& GetAttributes() const { return mAttributes; }
  // One new instance, owned by the caller (deleted through its virtual destructor); null without
  // a factory. Virtual so that the call runs in the bundle that registered the type.
  virtual CEffectProcess* CreateProcess();

 private:
  OSType mTypeID, mPlugInID;
  int mCategory;
  std::string mName;
  int mQueryAnswer = 0;
  int mInputFormat = -1, mOutputFormat = -1, mThirdFormat = 0;
  std::vector<int> mAttributes;
  ProcessFactory mFactory = nullptr;
};

class CEffectGroup {
 public:
  CEffectGroup() = default;
  virtual ~CEffectGroup() = default;  // deletes the appended types
  CEffectGroup(const CEffectGroup&) = delete;
  CEffectGroup& operator=(const CEffectGroup&) = delete;

  // Called by the load entry once the group exists.
  virtual void InitGroup() { RunBaseInit(); }
  // The hook through which a bundle registers its types.
  virtual void RegisterEffectTypes() {}
  // Asked by the host: whether the bundle registered a view class of that name. Virtual so that
  // the bundle's own registry answers.
  virtual bool HasViewCreator(const char* className) const;
  // The group's idle pass; nothing to do in this library.
  virtual void IdleGroup() {}

  void SetMakerIdentity(const char* name, OSType id) {
    mMakerName = name ? name : "";
    mMakerID = id;
  }
  void SetProductIdentity(const char* name, int version) {
    mProductName = name ? name : "";
    mProductVersion = version;
  }
  void AddGroupAttribute(int code) { mAttributes.push_back(code); }
  void RunBaseInit() { RegisterEffectTypes(); }
  void AppendEffectType(CEffectTypeRTAS* type) {
    if (type) mTypes.emplace_back(type);
  }

  const std::string& GetMakerName() const { return mMakerName; }
  OSType GetMakerID() const { return mMakerID; }
  const std::string& GetProductName() const { return mProductName; }
  int GetProductVersion() const { return mProductVersion; }
  const std::vector<int>& GetAttributes() const { return mAttributes; }
  int CountEffectTypes() const { return static_cast<int>(mTypes.size()); }
  CEffectTypeRTAS* EffectTypeAt(int i) const;

 private:
  std::string mMakerName, mProductName;
  OSType mMakerID = 0;
  int mProductVersion = 0;
  std::vector<int> mAttributes;
  std::vector<std::unique_ptr<CEffectTypeRTAS>> mTypes;
};

// Defined by the bundle: its group, or null.
CEffectGroup* CreatePlugInGroup();

// The bundle's entries (BundleExports.cpp) and the names a host looks up in the bundle with dlsym.
extern "C" {
using NewPlugInEntry = int32_t (*)(const HostFunctions* host, CEffectGroup** group);
using ClosePlugInEntry = void (*)();
}
constexpr const char* kLoadEntryName = "NewMachOPlugIn";
constexpr const char* kUnloadEntryName = "CloseMachOPlugIn";
