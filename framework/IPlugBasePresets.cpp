// Preset slots, parameter state and preset files of the plug-in base. The preset and state code
// fills these in; until then they report failure and change nothing.

#include "framework/IPlugBase.h"

// Writes nothing into the chunk and reports failure, so a caller that checks the result keeps its
// chunk as it was.
bool IPlugBase::SerializePresetParam2XMLString(const double*, IChunkBuffer*, const char*) {
  return false;
}
bool IPlugBase::SerializeParams2XMLString(IChunkBuffer*) {
  return false;
}
// Reads no block and gives end position 0, which readers of state chunks treat as a failed read.
int IPlugBase::UnSerializeXMLString2Params(IChunkBuffer*, int, bool) {
  return 0;
}
// Never reports a match, so any stored state compared with the current one counts as different.
bool IPlugBase::MatchesCurrentState(const unsigned char*, int, int) {
  return false;
}

// No file is written or replaced, and neither the folder text nor the preset name handed in is
// changed.
bool IPlugBase::SavePresetXMLFile(const std::string&, const std::string&, const std::string&, std::string*,
                                  const std::string&, const std::string&, std::string*, bool, bool,
                                  const std::string&) {
  return false;
}
bool IPlugBase::IsPresetXMLFileLoadable(const std::string&, const std::string&, const std::string&,
                                        const std::string&, const std::string&, const std::string&) {
  return false;
}
bool IPlugBase::LoadPresetXMLFileWithData(const std::string&, const std::string&, const std::string&,
                                          const std::string&, const std::string&, const std::string&,
                                          std::string*, bool, bool, std::string*) {
  return false;
}
// The slot handed in keeps its name, flag and chunk.
bool IPlugBase::LoadPresetXMLFile(const std::string&, const std::string&, const std::string&, IPresetSlot*,
                                  const std::string&, const std::string&, const std::string&, bool) {
  return false;
}

// The makers and setters below do nothing: no slot becomes initialised, and neither parameters nor
// the editor change.
void IPlugBase::MakePreset(const char*, const std::vector<double>&) {}
void IPlugBase::MakePresetFromNamedParams(const char*, const NamedParamList&) {}
void IPlugBase::MakePresetFromDefaults(const char*) {}
void IPlugBase::SetPresetFromNamedParams(int, const char*, const NamedParamList&) {}
void IPlugBase::FillPresetFromNamedParams(IPresetSlot*, const char*, const NamedParamList&) {}
void IPlugBase::FillPresetWithDefaults(IPresetSlot*, const char*) {}
void IPlugBase::AddPresetFromNamedParams(const char*, const NamedParamList&) {}
void IPlugBase::PushParamsToEditor() {}

// Null means no free slot, so anything that only writes into a slot it gets from here makes
// nothing.
IPresetSlot* IPlugBase::FindFreePresetSlot() {
  return nullptr;
}
// No slot is loaded, so the current preset index and the parameters stay as they are.
bool IPlugBase::LoadPresetSlot(int, bool) {
  return false;
}
// Gives "" rather than null, so a caller can copy or compare the name for any index without
// checking.
const char* IPlugBase::GetPresetSlotName(int) const {
  return "";
}
void IPlugBase::SetPresetSlotName(int, const char*) {}
void IPlugBase::ModifyCurrentPreset(const char*) {}
void IPlugBase::DropFreePresetSlots() {}
void IPlugBase::ReportAllParamsToHost() {}

bool IPlugBase::SerializeParams(IChunkBuffer*) {
  return false;
}
// Unlike the XML reader, which gives 0, this binary reader signals failure with -1.
int IPlugBase::UnserializeParams(IChunkBuffer*, int, bool) {
  return -1;
}
