#include "framework/state/CMABStore.h"

#include <cmath>

#include "framework/IChunkBuffer.h"
#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "framework/state/PresetState.h"
#include "framework/state/PresetXml.h"
#include "framework/Trace.h"
#include "framework/state/XmlStateBlock.h"

void CMABStore::AddParam(int paramIdx) {
  if (!owner_ || !owner_->GetParam(paramIdx)) return;
  indices_.push_back(paramIdx);
  stored_.push_back(CurrentValue(paramIdx));
}

double CMABStore::CurrentValue(int paramIdx) const {
  const IParam* p = owner_ ? owner_->GetParam(paramIdx) : nullptr;
  return p ? p->Value() : 0.0;
}

int CMABStore::GetParamIdx(int entry) const {
  return entry >= 0 && entry < NEntries() ? indices_[static_cast<size_t>(entry)] : -1;
}

double CMABStore::GetStoredValue(int entry) const {
  return entry >= 0 && entry < NEntries() ? stored_[static_cast<size_t>(entry)] : 0.0;
}

void CMABStore::SwapWithCurrent() {
  if (swapping_ || !owner_) return;
  struct SwapGuard {
    bool& flag;
    explicit SwapGuard(bool& f) : flag(f) { flag = true; }
    ~SwapGuard() { flag = false; }
  } guard(swapping_);
  // Every current value first: applying one entry may move a later one through its handler
  // (band selection, exclusive solo), and that side effect must not become the stored value.
  std::vector<double> previous(indices_.size());
  for (size_t k = 0; k < indices_.size(); ++k) previous[k] = CurrentValue(indices_[k]);

  for (size_t k = 0; k < indices_.size(); ++k) {
    const int idx = indices_[k];
    IParam* p = owner_->GetParam(idx);
    if (!p) continue;
    if (IGraphicsLink* editor = owner_->GetEditor()) {
      editor->ApplyUserValueToControls(idx, stored_[k], false);
    } else {
      // Without an editor the value still goes the way of a user edit.
      owner_->SetParameterFromGUI(idx, p->ValueToNormalized(stored_[k]));
    }
  }

  for (size_t k = 0; k < indices_.size(); ++k) {
    // A parameter that could not take its stored value (no bound control, an edit the control
    // dropped) keeps that value in the store rather than losing it.
    const bool changed = CurrentValue(indices_[k]) != previous[k];
    if (changed || stored_[k] == previous[k]) stored_[k] = previous[k];
  }
}

void CMABStore::CaptureCurrent() {
  for (size_t k = 0; k < indices_.size(); ++k) stored_[k] = CurrentValue(indices_[k]);
}

bool CMABStore::CMABStore_Serialize(IChunkBuffer* out) const {
  if (!owner_ || !out) return false;
  std::vector<PresetXmlParam> params;
  params.reserve(indices_.size());
  for (size_t k = 0; k < indices_.size(); ++k) {
    const IParam* p = owner_->GetParam(indices_[k]);
    const char* name = p ? p->GetName() : "";
    Trace("CMABStore_Serialize", __LINE__, "%d %s %f", indices_[k], name, stored_[k]);
    params.push_back({name, stored_[k]});
  }
  return AppendXmlStateBlock(PrintPresetXml(PresetIdentityOf(*owner_), "AB", params, nullptr), out);
}

int CMABStore::CMABStore_UnSerialize(IChunkBuffer* in, int pos) {
  if (!owner_ || !in) return 0;
  PresetXmlContent content;
  const int end = ReadXmlStateBlock(*in, pos, PresetIdentityOf(*owner_), &content);
  if (end <= 0) return 0;
  std::vector<double> values = stored_;
  for (const PresetXmlEntry& e : content.params) {
    if (e.name.empty() || !e.hasValue) continue;
    for (size_t k = 0; k < indices_.size(); ++k) {
      const IParam* p = owner_->GetParam(indices_[k]);
      if (p && e.name == p->GetName()) {
        values[k] = e.value;  // unclamped: the range applies when the value is swapped in
        Trace("CMABStore_UnSerialize", __LINE__, "%d %s %f", indices_[k], p->GetName(), e.value);
        break;
      }
    }
  }
  stored_ = std::move(values);
  return end;
}
