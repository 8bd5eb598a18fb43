// Preset slots of the plug-in base: the makers, loading a slot into the parameters, naming,
// re-storing the current preset and dropping free slots.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/IPlugBase.h"
#include "framework/Trace.h"

std::vector<double> IPlugBase::CurrentParamValues() const {
  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) values[static_cast<size_t>(i)] = GetParam(i)->Value();
  return values;
}

std::vector<double> IPlugBase::DefaultParamValues() const {
  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) values[static_cast<size_t>(i)] = GetParam(i)->GetDefault();
  return values;
}

namespace {

// Bool, int and enum parameters take whole numbers.
double ByKind(const IParam& param, double value) {
  const ParamKind kind = param.GetKind();
  const bool whole = kind == kTypeBool || kind == kTypeInt || kind == kTypeEnum;
  return whole ? std::round(value) : value;
}

}  // namespace

std::vector<double> IPlugBase::NamedParamValues(const NamedParamList& params) const {
  std::vector<double> values(static_cast<size_t>(NParams()), kNoValueMarker);
  for (const NamedParam& pair : params) {
    // A pair that names no parameter, or gives no number, is skipped rather than written anywhere.
    const IParam* param = GetParam(pair.paramIdx);
    if (!param || !std::isfinite(pair.value)) continue;
    values[static_cast<size_t>(pair.paramIdx)] = ByKind(*param, pair.value);  // later pairs win
  }
  for (int i = 0; i < NParams(); ++i) {
    double& v = values[static_cast<size_t>(i)];
    if (v == kNoValueMarker) v = GetParam(i)->Value();
  }
  return values;
}

bool IPlugBase::WritePresetValues(const std::vector<double>& values, IChunkBuffer* chunk,
                                  const char* presetName) {
  if (!chunk || values.size() < static_cast<size_t>(NParams())) return false;
  if (IsXMLStateMode()) return SerializePresetParam2XMLString(values.data(), chunk, presetName);
  for (int i = 0; i < NParams(); ++i) chunk->Put(values[static_cast<size_t>(i)]);
  return true;
}

void IPlugBase::WritePresetSlot(IPresetSlot* slot, const char* name, const std::vector<double>& values) {
  if (!slot) return;
  // A slot that already held a preset would otherwise keep its old data in front of the new,
  // and readers, which start at the front, would never see the new preset.
  slot->chunk.Clear();
  slot->initialised = true;
  slot->SetName(name);
  WritePresetValues(values, &slot->chunk, slot->name);
}

void IPlugBase::MakePreset(const char* name, const std::vector<double>& values) {
  IPresetSlot* slot = FindFreePresetSlot();
  if (!slot) return;
  // One value per parameter in index order; parameters the list does not reach keep their value.
  std::vector<double> all = CurrentParamValues();
  for (int i = 0; i < NParams() && static_cast<size_t>(i) < values.size(); ++i)
    all[static_cast<size_t>(i)] = ByKind(*GetParam(i), values[static_cast<size_t>(i)]);
  WritePresetSlot(slot, name, all);
}

void IPlugBase::MakePresetFromNamedParams(const char* name, const NamedParamList& params) {
  if (IPresetSlot* slot = FindFreePresetSlot()) WritePresetSlot(slot, name, NamedParamValues(params));
}

void IPlugBase::MakePresetFromDefaults(const char* name) {
  if (IPresetSlot* slot = FindFreePresetSlot()) WritePresetSlot(slot, name, DefaultParamValues());
}

void IPlugBase::SetPresetFromNamedParams(int slotIdx, const char* name, const NamedParamList& params) {
  IPresetSlot* slot = GetPresetSlot(slotIdx);
  if (!slot || params.empty()) return;
  WritePresetSlot(slot, name, NamedParamValues(params));
}

void IPlugBase::FillPresetFromNamedParams(IPresetSlot* slot, const char* name, const NamedParamList& params) {
  if (slot) WritePresetSlot(slot, name, NamedParamValues(params));
}

void IPlugBase::FillPresetWithDefaults(IPresetSlot* slot, const char* name) {
  if (slot) WritePresetSlot(slot, name, DefaultParamValues());
}

IPresetSlot* IPlugBase::AppendPresetSlot() {
  auto slot = std::make_unique<IPresetSlot>();
  slot->addedAtRunTime = true;
  std::snprintf(slot->name, sizeof slot->name, "%s %d", "empty", NPresets());
  return mPresets.Add(std::move(slot));
}

void IPlugBase::AddPresetFromNamedParams(const char* name, const NamedParamList& params) {
  WritePresetSlot(AppendPresetSlot(), name, NamedParamValues(params));
}

IPresetSlot* IPlugBase::FindFreePresetSlot() {
  for (int i = 0; i < NPresets(); ++i) {
    IPresetSlot* slot = GetPresetSlot(i);
    if (!slot->initialised) return slot;
  }
  return nullptr;
}

bool IPlugBase::LoadPresetSlot(int idx, bool flaggedOnly) {
  IPresetSlot* slot = GetPresetSlot(idx);
  if (!slot) return false;
  bool ok;
  if (slot->initialised) {
    const int end =
        flaggedOnly ? UnserializeStatePartial(&slot->chunk, 0, true) : UnserializeState(&slot->chunk, 0);
    ok = end > 0;
  } else {
    // A free slot takes the current state, named after the user presets that exist already.
    slot->initialised = true;
    int n = 1;
    for (int i = 0; i < NPresets(); ++i) {
      if (std::strstr(GetPresetSlot(i)->name, "user preset")) ++n;
    }
    std::snprintf(slot->name, sizeof slot->name, "%s %d", "user preset", n);
    ok = SerializeState(&slot->chunk);
  }
  if (!ok) return false;
  mCurrentPresetIdx = idx;
  HandlePresetRestored();
  PushParamsToEditor();
  return true;
}

const char* IPlugBase::GetPresetSlotName(int idx) const {
  const IPresetSlot* slot = GetPresetSlot(idx);
  return slot ? slot->name : "";
}

void IPlugBase::SetPresetSlotName(int idx, const char* name) {
  if (IPresetSlot* slot = GetPresetSlot(idx)) slot->SetName(name);
}

void IPlugBase::ModifyCurrentPreset(const char* name) {
  IPresetSlot* slot = GetPresetSlot(mCurrentPresetIdx);
  if (!slot) return;
  slot->chunk.Clear();
  Trace("ModifyCurrentPreset", __LINE__, "%d %s", mCurrentPresetIdx, slot->name);
  SerializeState(&slot->chunk);
  if (name && name[0] != '\0') slot->SetName(name);
}

void IPlugBase::DropFreePresetSlots() {
  for (int i = 0; i < NPresets();) {
    if (GetPresetSlot(i)->initialised) {
      ++i;
      continue;
    }
    mPresets.Delete(i);
    // The current preset keeps pointing at the same slot when slots before it go.
    if (i < mCurrentPresetIdx) --mCurrentPresetIdx;
  }
  if (mCurrentPresetIdx >= NPresets()) mCurrentPresetIdx = NPresets() > 0 ? NPresets() - 1 : 0;
}

void IPlugBase::ReportAllParamsToHost() {
  IMutexLock lock(mMutex);
  for (int i = 0; i < NParams(); ++i) ReportParamToHost(i, GetParam(i)->GetNormalizedValue());
}
