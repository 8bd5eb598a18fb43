// The state chunk (writer and all-or-nothing reader), the preset chunk the preset makers write, and
// the threshold entry points the A/B commands and the reset action share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/state/PresetState.h"
#include "framework/state/PresetXml.h"
#include "framework/state/XmlStateBlock.h"
#include "plugin/StateChunk.h"
#include "plugin/VORNMono.h"

namespace {

void PatchWord(IChunkBuffer* out, int at, uint32_t value) {
  unsigned char* p = out->GetBytes() + at;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Appends tag and a length word, runs payload, then writes the payload's length into the word.
// False when the payload failed or the buffer refused an append.
template <typename Payload>
bool PutSection(IChunkBuffer* out, uint32_t tag, Payload payload) {
  const int start = out->Size();
  if (out->Put(static_cast<int32_t>(tag)) != start + 4 || out->Put(int32_t{0}) != start + 8) return false;
  const bool ok = payload();
  PatchWord(out, start + 4, static_cast<uint32_t>(out->Size() - (start + 8)));
  return ok;
}

bool PutThresholdPayload(IChunkBuffer* out, const std::string& name, const std::string& folder,
                         const CustomThresholdSpectrum& t) {
  const int start = out->Size();
  const int n = std::clamp(static_cast<int>(t.count), 0, kCustomThresholdBands);
  out->Put(kCustomThresholdSectionVersion);
  out->PutText(name.data(), static_cast<int>(name.size()));
  out->PutText(folder.data(), static_cast<int>(folder.size()));
  out->Put(static_cast<int32_t>(n));
  for (int i = 0; i < n; ++i) out->Put(t.frequencies[i]);
  for (int i = 0; i < n; ++i) out->Put(t.levels[i]);
  const long long expected = 16LL + static_cast<long long>(name.size()) + static_cast<long long>(folder.size()) + 16LL * n;
  return out->Size() - start == expected;
}

// Bool, int and enum parameters take whole numbers.
double ByKind(const IParam& param, double value) {
  const ParamKind kind = param.GetKind();
  return (kind == kTypeBool || kind == kTypeInt || kind == kTypeEnum) ? std::round(value) : value;
}

// Reads words, doubles and texts that must lie before a limit (the chunk's end or a section's).
// Positions are 64-bit throughout: a length word from the chunk can never wrap a position.
class ChunkReader {
 public:
  ChunkReader(const IChunkBuffer& in, long long limit) : in_(in), limit_(limit) {}
  long long Limit() const { return limit_; }
  bool Fits(long long pos, long long bytes) const { return pos >= 0 && bytes >= 0 && pos + bytes <= limit_; }
  bool Word(long long pos, uint32_t* out) const {
    if (!Fits(pos, 4)) return false;
    int32_t v = 0;
    in_.Get(&v, static_cast<int>(pos));
    *out = static_cast<uint32_t>(v);
    return true;
  }
  bool Doubles(long long pos, int n, double* out) const {
    if (!Fits(pos, 8LL * n)) return false;
    for (int i = 0; i < n; ++i) in_.Get(&out[i], static_cast<int>(pos + 8LL * i));
    return true;
  }
  // Length word and bytes; *end := the position after them.
  bool Text(long long pos, std::string* out, long long* end) const {
    if (!Fits(pos, 4)) return false;
    const int e = in_.GetText(out, static_cast<int>(pos));
    if (e < 0 || e > limit_) return false;
    *end = e;
    return true;
  }
  // A section's tag and length word at pos: the tag must be `tag` and the payload must lie inside.
  StateChunkStatus Section(long long pos, uint32_t tag, long long* payloadAt, uint32_t* length) const {
    uint32_t word = 0;
    if (!Word(pos, &word)) return StateChunkStatus::kCut;
    if (word != tag) return StateChunkStatus::kDamaged;
    if (!Word(pos + 4, length)) return StateChunkStatus::kCut;
    *payloadAt = pos + 8;
    return Fits(*payloadAt, *length) ? StateChunkStatus::kOk : StateChunkStatus::kCut;
  }

 private:
  const IChunkBuffer& in_;
  long long limit_;
};

// One XML state block that must fill its section exactly.
StateChunkStatus CheckXmlSection(const IChunkBuffer& in, long long at, uint32_t length,
                                 const PresetIdentity& identity) {
  PresetXmlContent content;
  const long long end = ReadXmlStateBlock(in, static_cast<int>(at), identity, &content);
  return end > 0 && end - at == length ? StateChunkStatus::kOk : StateChunkStatus::kDamaged;
}

// A threshold section's payload, read whole inside its length: version 1, name, folder, the band
// count of the spectra this plug-in holds and both arrays, a spectrum the engine can use.
StateChunkStatus ReadThresholdPayload(const IChunkBuffer& in, long long at, uint32_t length,
                                      ThresholdSectionPlan* plan) {
  const ChunkReader r(in, at + length);
  uint32_t version = 0, count = 0;
  long long pos = 0;
  if (!r.Word(at, &version) || version != static_cast<uint32_t>(kCustomThresholdSectionVersion) ||
      !r.Text(at + 4, &plan->name, &pos) || !r.Text(pos, &plan->folder, &pos) || !r.Word(pos, &count) ||
      count != static_cast<uint32_t>(kCustomThresholdBands) ||
      !r.Doubles(pos + 4, kCustomThresholdBands, plan->frequencies) ||
      !r.Doubles(pos + 4 + 8LL * kCustomThresholdBands, kCustomThresholdBands, plan->levels) ||
      pos + 4 + 16LL * kCustomThresholdBands != r.Limit() ||
      !IsValidThresholdSpectrum(kCustomThresholdBands, plan->frequencies, plan->levels))
    return StateChunkStatus::kDamaged;
  plan->present = true;
  return StateChunkStatus::kOk;
}

}  // namespace

bool VORNMono::SerializeState(IChunkBuffer* out) {
  IMutexLock lock(mMutex);
  if (!out) return false;
  const int start = out->Size();
  bool ok = out->Put(static_cast<int32_t>(kStateChunkMagic)) == start + 4;
  ok = out->Put(kStateChunkVersion) == start + 8 && ok;
  ok = PutSection(out, kParamsSectionTag, [&] { return SerializeParams(out); }) && ok;
  ok = PutSection(out, kABStoreSectionTag, [&] { return CMABStore_Serialize(out); }) && ok;
  ok = PutSection(out, kCustomThresholdSectionTag,
                  [&] { return PutThresholdPayload(out, mCurrentThresholdName, audioFolder, mCurrentThreshold); }) &&
       ok;
  ok = PutSection(out, kCustomThresholdBSectionTag,
                  [&] { return PutThresholdPayload(out, mOtherThresholdName, audioFolder, mOtherThreshold); }) &&
       ok;
  return ok;
}

int VORNMono::UnserializeState(IChunkBuffer* in, int pos) { return UnserializeStatePartial(in, pos, false); }

StateChunkStatus PlanStateChunk(const IChunkBuffer& in, int pos, const PresetIdentity& identity, bool partial,
                                StateChunkPlan* plan) {
  using Status = StateChunkStatus;
  const ChunkReader r(in, in.Size());
  uint32_t word = 0, length = 0;
  long long at = 0;
  if (!r.Word(pos, &word)) return Status::kCut;
  if (word != kStateChunkMagic) return Status::kDamaged;
  if (!r.Word(pos + 4LL, &word)) return Status::kCut;
  if (word != static_cast<uint32_t>(kStateChunkVersion)) return Status::kDamaged;

  // Every section is read whole or the chunk is refused: a stop part-way would apply the sections
  // before it and silently drop the rest.
  Status status = r.Section(pos + 8LL, kParamsSectionTag, &at, &length);
  if (status != Status::kOk) return status;
  if (length == 0 || CheckXmlSection(in, at, length, identity) != Status::kOk) return Status::kDamaged;
  plan->paramsAt = static_cast<int>(at);

  // Checked even when a partial read skips it: a damaged block marks a damaged chunk.
  status = r.Section(at + length, kABStoreSectionTag, &at, &length);
  if (status != Status::kOk) return status;
  if (length > 0 && CheckXmlSection(in, at, length, identity) != Status::kOk) return Status::kDamaged;
  plan->abAt = length > 0 && !partial ? static_cast<int>(at) : -1;
  at += length;

  // A preset chunk ends here; a state chunk goes on with both threshold sections.
  if (at != r.Limit()) {
    plan->thresholds = true;
    const uint32_t tags[2] = {kCustomThresholdSectionTag, kCustomThresholdBSectionTag};
    ThresholdSectionPlan* sections[2] = {&plan->current, &plan->other};
    for (int k = 0; k < 2; ++k) {
      status = r.Section(at, tags[k], &at, &length);
      if (status != Status::kOk) return status;
      if (length > 0 && ReadThresholdPayload(in, at, length, sections[k]) != Status::kOk) return Status::kDamaged;
      at += length;
    }
  }
  if (at != r.Limit()) return Status::kDamaged;  // bytes no section accounts for
  plan->end = static_cast<int>(at);
  return Status::kOk;
}

int VORNMono::UnserializeStatePartial(IChunkBuffer* in, int pos, bool partial) {
  IMutexLock lock(mMutex);
  if (!in || in->Size() == 0 || pos < 0) return 0;
  uint32_t word = 0;
  // Without the magic the bytes are plain parameter data: this plug-in keeps its parameters as one
  // XML block, taken only when it fills the chunk (the framework's reader then checks it whole).
  if (!ChunkReader(*in, in->Size()).Word(pos, &word) || word != kStateChunkMagic) {
    PresetXmlContent content;
    if (ReadXmlStateBlock(*in, pos, PresetIdentityOf(*this), &content) != in->Size()) return 0;
    return UnserializeParams(in, pos, partial);
  }
  StateChunkPlan plan;
  switch (PlanStateChunk(*in, pos, PresetIdentityOf(*this), partial, &plan)) {
    case StateChunkStatus::kOk: return ApplyStatePlan(in, plan, partial);
    case StateChunkStatus::kCut: return -1;
    case StateChunkStatus::kDamaged: return 0;
  }
  return 0;
}

int VORNMono::ApplyStatePlan(IChunkBuffer* in, const StateChunkPlan& plan, bool partial) {
  // A restored "Parameter AB" only stores its mirror, also while the editor's mouse is down: the
  // restore is not the user's click on the A/B switch.
  mRestoringState = true;
  const int applied = UnserializeParams(in, plan.paramsAt, partial);
  mRestoringState = false;
  if (applied <= 0) return applied;
  if (plan.abAt >= 0) CMABStore_UnSerialize(in, plan.abAt);
  auto take = [](const ThresholdSectionPlan& from, std::string* name, CustomThresholdSpectrum* to) {
    *name = from.name;
    std::copy(std::begin(from.frequencies), std::end(from.frequencies), to->frequencies);
    std::copy(std::begin(from.levels), std::end(from.levels), to->levels);
  };
  if (plan.current.present) {
    take(plan.current, &mCurrentThresholdName, &mCurrentThreshold);
    audioFolder = plan.current.folder;
    // The engine, the menu's label and the display follow the restored spectrum at once, also in an
    // instance that is already running.
    PushCustomThreshold();
  }
  if (plan.other.present) take(plan.other, &mOtherThresholdName, &mOtherThreshold);
  return plan.end;
}

// ---- Preset chunks ----

void VORNMono::WritePresetChunk(IPresetSlot* slot, const char* name, const std::vector<double>& values) {
  if (!slot) return;
  // A cleared slot: the reader starts at the front and must meet the magic there.
  slot->chunk.Clear();
  slot->initialised = true;
  slot->SetName(name);
  IChunkBuffer* out = &slot->chunk;
  out->Put(static_cast<int32_t>(kStateChunkMagic));
  out->Put(kStateChunkVersion);
  PutSection(out, kParamsSectionTag, [&] { return WritePresetValues(values, out, slot->name); });
  out->Put(static_cast<int32_t>(kABStoreSectionTag));
  out->Put(int32_t{0});
}

void VORNMono::MakePreset(const char* name, const std::vector<double>& values) {
  IPresetSlot* slot = FindFreePresetSlot();
  if (!slot) return;
  std::vector<double> all = CurrentParamValues();
  for (int i = 0; i < NParams() && static_cast<size_t>(i) < values.size(); ++i)
    all[static_cast<size_t>(i)] = ByKind(*GetParam(i), values[static_cast<size_t>(i)]);
  WritePresetChunk(slot, name, all);
}

void VORNMono::MakePresetFromNamedParams(const char* name, const NamedParamList& params) {
  if (IPresetSlot* slot = FindFreePresetSlot()) WritePresetChunk(slot, name, NamedParamValues(params));
}

void VORNMono::SetPresetFromNamedParams(int slotIdx, const char* name, const NamedParamList& params) {
  IPresetSlot* slot = GetPresetSlot(slotIdx);
  if (slot && !params.empty()) WritePresetChunk(slot, name, NamedParamValues(params));
}

void VORNMono::FillPresetFromNamedParams(IPresetSlot* slot, const char* name, const NamedParamList& params) {
  WritePresetChunk(slot, name, NamedParamValues(params));
}

void VORNMono::FillPresetWithDefaults(IPresetSlot* slot, const char* name) {
  WritePresetChunk(slot, name, DefaultParamValues());
}

void VORNMono::AddPresetFromNamedParams(const char* name, const NamedParamList& params) {
  WritePresetChunk(AppendPresetSlot(), name, NamedParamValues(params));
}

// ---- Threshold entry points ----

void VORNMono::CopyCurrentThresholdToOther() {
  mOtherThresholdName = mCurrentThresholdName;
  const int n = std::clamp(static_cast<int>(mOtherThreshold.count), 0, kCustomThresholdBands);
  std::copy(mCurrentThreshold.frequencies, mCurrentThreshold.frequencies + n, mOtherThreshold.frequencies);
  std::copy(mCurrentThreshold.levels, mCurrentThreshold.levels + n, mOtherThreshold.levels);
  mOtherThreshold.loaded = mCurrentThreshold.loaded;
}

void VORNMono::ResetCurrentThresholdToFlat() {
  // The engine and a running recording read the arrays: they change under the mutex.
  IMutexLock lock(mMutex);
  ResetCustomThreshold(false);
  mCurrentThresholdName = kEmptyThresholdName;
  mThresholdDisplayName = mCurrentThresholdName;
  PushCustomThreshold();
  mCurrentThreshold.loaded = false;
}
