// Parameter state of the plug-in base: the plain block (one double per parameter) and the XML
// state block, their comparison with the current values, and the push of all values to the editor.
// Readers check a whole block or document before they apply anything.

#include <cfloat>
#include <cmath>

#include "framework/IPlugBase.h"
#include "framework/state/PresetState.h"
#include "framework/Trace.h"
#include "framework/state/XmlStateBlock.h"

bool IPlugBase::SerializePresetParam2XMLString(const double* values, IChunkBuffer* out,
                                               const char* presetName) {
  if (!out || (!values && NParams() > 0)) return false;
  std::vector<PresetXmlParam> params;
  params.reserve(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) {
    const char* name = GetParam(i)->GetName();
    Trace("SerializePresetParam2XMLString", __LINE__, "%d %s %f", i, name, values[i]);
    params.push_back({name, values[i]});
  }
  return AppendXmlStateBlock(
      PrintPresetXml(PresetIdentityOf(*this), presetName ? presetName : "", params, nullptr), out);
}

bool IPlugBase::SerializeParams2XMLString(IChunkBuffer* out) {
  if (!PermitsStateAccess(kStateWriteXml)) return true;
  const std::vector<double> values = CurrentParamValues();
  return SerializePresetParam2XMLString(values.data(), out, GetPresetSlotName(0));
}

int IPlugBase::UnSerializeXMLString2Params(IChunkBuffer* in, int pos, bool flaggedOnly) {
  if (!in) return 0;
  PresetXmlContent content;
  const int end = ReadXmlStateBlock(*in, pos, PresetIdentityOf(*this), &content);
  if (end <= 0) return 0;  // nothing applied, not even the preset name

  if (IPresetSlot* slot = GetPresetSlot(0)) slot->SetName(content.presetName.c_str());
  if (PermitsStateAccess(kStateApplyXml)) {
    for (const PresetXmlEntry& e : content.params) {
      if (e.name.empty() || !e.hasValue) continue;  // a Param without a usable value changes nothing
      const int idx = FindParamByName(*this, e.name);
      IParam* param = GetParam(idx);
      if (!param || (flaggedOnly && !param->IsPartialRestore())) continue;
      param->SetValue(param->ClampToRange(e.value));
      Trace("UnSerializeXMLString2Params", __LINE__, "%d %s %f", idx, param->GetName(), param->Value());
    }
  }
  if (!mLoading) {
    for (int i = 0; i < NParams(); ++i) HandleParamChange(i);
  }
  return end;
}

bool IPlugBase::SerializeParams(IChunkBuffer* out) {
  IMutexLock lock(mMutex);
  if (!out) return false;
  if (IsXMLStateMode()) return SerializeParams2XMLString(out);
  if (!PermitsStateAccess(kStateWritePlain)) return true;
  const int before = out->Size();
  for (int i = 0; i < NParams(); ++i) {
    const double value = GetParam(i)->Value();
    Trace("SerializeParams", __LINE__, "%d %s %f", i, GetParam(i)->GetName(), value);
    // An append the buffer refuses must not leave a block that reads back as something else.
    if (out->Put(value) != before + 8 * (i + 1)) {
      out->Resize(before);
      return false;
    }
  }
  return true;
}

int IPlugBase::UnserializeParams(IChunkBuffer* in, int pos, bool flaggedOnly) {
  IMutexLock lock(mMutex);
  if (IsXMLStateMode()) return UnSerializeXMLString2Params(in, pos, flaggedOnly);
  const bool permitted = PermitsStateAccess(kStateApplyPlain);
  if (NParams() > 0 && pos >= 0) {
    const long long end = static_cast<long long>(pos) + 8LL * NParams();
    if (!in || end > in->Size()) {
      pos = -1;  // a block that ends early applies nothing
    } else {
      for (int i = 0; i < NParams(); ++i) {
        double v = 0.0;
        in->Get(&v, pos + 8 * i);
        IParam* param = GetParam(i);
        // A value that is not a finite number leaves the parameter as it was.
        if (!permitted || (flaggedOnly && !param->IsPartialRestore()) || !std::isfinite(v)) continue;
        param->SetValue(param->ClampToRange(v));
        Trace("UnserializeParams", __LINE__, "%d %s %f", i, param->GetName(), param->Value());
      }
      pos = static_cast<int>(end);
    }
  }
  if (!mLoading) {
    for (int i = 0; i < NParams(); ++i) HandleParamChange(i);
  }
  return pos;
}

bool IPlugBase::MatchesCurrentState(const unsigned char* data, int dataSize, int startIndex) {
  if (IsXMLStateMode()) return false;
  if (NParams() == 0) return true;
  if (!data || dataSize < 0 || startIndex < 0) return false;
  const long long start = 8LL * startIndex;
  if (start + 8LL * NParams() > dataSize) return false;
  IChunkBuffer stored;
  stored.PutBytes(data + start, 8 * NParams());
  for (int i = 0; i < NParams(); ++i) {
    double s = 0.0;
    stored.Get(&s, 8 * i);
    if (!std::isfinite(s) || std::fabs(s) > FLT_MAX) return false;
    const float a = static_cast<float>(GetParam(i)->Value());
    const float b = static_cast<float>(s);
    if (!(std::fabs(a - b) < 1e-5f)) return false;
  }
  return true;
}

void IPlugBase::PushParamsToEditor() {
  IGraphicsLink* editor = GetEditor();
  if (!editor) return;
  for (int i = 0; i < NParams(); ++i) editor->ApplyParamValueToControls(i, GetParam(i)->Value(), false);
}
