// The state chunk (writer and a reader that checks the chunk before it applies it), the preset chunk
// the preset makers write, and the threshold entry points the A/B commands and the reset action share.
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

// Reads words, doubles and texts that must lie inside the chunk. Positions are 64-bit throughout:
// a length word from the chunk can never wrap a position.
class ChunkReader {
 public:
  explicit ChunkReader(const IChunkBuffer& in) : in_(in), limit_(in.Size()) {}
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
  // A word cut short by the end of the chunk is no tag: reading stops before it.
  bool IsTag(long long pos, uint32_t tag) const {
    uint32_t word = 0;
    return Word(pos, &word) && word == tag;
  }
  // The length word after the tag at tagAt; false when it, or the payload it declares, runs past
  // the end of the chunk.
  bool SectionPayload(long long tagAt, long long* payloadAt, uint32_t* length) const {
    if (!Word(tagAt + 4, length)) return false;
    *payloadAt = tagAt + 8;
    return Fits(*payloadAt, *length);
  }

 private:
  const IChunkBuffer& in_;
  long long limit_;
};

// The end of the XML state block at pos, or 0 when it does not read as this plug-in's document.
int XmlBlockEnd(const IChunkBuffer& in, long long pos, const PresetIdentity& identity) {
  PresetXmlContent content;
  return ReadXmlStateBlock(in, static_cast<int>(pos), identity, &content);
}

// A threshold section whose tag lies at tagAt; *next := where reading goes on. An empty section
// and one of another section version are not read; with another band count only name and folder
// are. Taken arrays must make a spectrum the engine can use.
StateChunkStatus ReadThresholdSection(const ChunkReader& r, long long tagAt, ThresholdSectionPlan* plan,
                                      long long* next) {
  using Status = StateChunkStatus;
  long long at = 0;
  uint32_t length = 0, version = 0, count = 0;
  if (!r.SectionPayload(tagAt, &at, &length)) return Status::kCut;
  if (length == 0) {
    *next = at;
    return Status::kOk;
  }
  if (!r.Word(at, &version)) return Status::kCut;
  if (version != static_cast<uint32_t>(kCustomThresholdSectionVersion)) {
    *next = at + 4;
    return Status::kOk;
  }
  if (!r.Text(at + 4, &plan->name, &at) || !r.Text(at, &plan->folder, &at) || !r.Word(at, &count))
    return Status::kCut;
  plan->read = true;
  at += 4;
  if (count == static_cast<uint32_t>(kCustomThresholdBands)) {
    if (!r.Doubles(at, kCustomThresholdBands, plan->frequencies) ||
        !r.Doubles(at + 8LL * kCustomThresholdBands, kCustomThresholdBands, plan->levels))
      return Status::kCut;
    if (!IsValidThresholdSpectrum(kCustomThresholdBands, plan->frequencies, plan->levels))
      return Status::kDamaged;
    plan->arrays = true;
    at += 16LL * kCustomThresholdBands;
  }
  *next = at;
  return Status::kOk;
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
  const ChunkReader r(in);
  auto stopAt = [plan](long long at) {
    plan->end = static_cast<int>(at);
    return Status::kOk;
  };
  uint32_t word = 0, length = 0;
  long long at = pos;
  if (!r.Word(at, &word)) return Status::kCut;
  if (word != kStateChunkMagic) return Status::kDamaged;
  if (!r.Word(at + 4, &word)) return Status::kCut;
  at += 8;
  // Another chunk version is not read at all.
  if (word != static_cast<uint32_t>(kStateChunkVersion) || !r.IsTag(at, kParamsSectionTag)) return stopAt(at);
  if (!r.SectionPayload(at, &at, &length)) return Status::kCut;
  if (length == 0) return stopAt(at);
  const int paramsEnd = XmlBlockEnd(in, at, identity);
  if (paramsEnd <= 0) return Status::kDamaged;
  plan->paramsAt = static_cast<int>(at);
  at = paramsEnd;

  if (!r.IsTag(at, kABStoreSectionTag)) return stopAt(at);
  if (!r.SectionPayload(at, &at, &length)) return Status::kCut;
  if (length > 0) {
    // Checked even when a partial read skips it by its length: a damaged block marks a damaged chunk.
    const int abEnd = XmlBlockEnd(in, at, identity);
    if (abEnd <= 0) return Status::kDamaged;
    if (partial) {
      at += length;
    } else {
      plan->abAt = static_cast<int>(at);
      at = abEnd;
    }
  }

  // A preset chunk ends here; a state chunk goes on with both threshold sections.
  if (!r.IsTag(at, kCustomThresholdSectionTag)) return stopAt(at);
  Status status = ReadThresholdSection(r, at, &plan->current, &at);
  if (status != Status::kOk) return status;
  if (!r.IsTag(at, kCustomThresholdBSectionTag)) return stopAt(at);
  status = ReadThresholdSection(r, at, &plan->other, &at);
  if (status != Status::kOk) return status;
  return stopAt(at);  // whatever a later version wrote after the other side is left unread
}

int VORNMono::UnserializeStatePartial(IChunkBuffer* in, int pos, bool partial) {
  IMutexLock lock(mMutex);
  if (!in || in->Size() == 0 || pos < 0) return 0;
  uint32_t word = 0;
  // Without the magic the bytes are plain parameter data: this plug-in keeps its parameters as one
  // XML block, taken only when it fills the chunk (the framework's reader then checks it whole).
  if (!ChunkReader(*in).Word(pos, &word) || word != kStateChunkMagic) {
    if (XmlBlockEnd(*in, pos, PresetIdentityOf(*this)) != in->Size()) return 0;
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
  if (plan.paramsAt >= 0) {
    // A restored "Parameter AB" only stores its mirror, also while the editor's mouse is down: the
    // restore is not the user's click on the A/B switch.
    mRestoringState = true;
    const int applied = UnserializeParams(in, plan.paramsAt, partial);
    mRestoringState = false;
    if (applied <= 0) return applied;
  }
  if (plan.abAt >= 0) CMABStore_UnSerialize(in, plan.abAt);
  auto take = [](const ThresholdSectionPlan& from, std::string* name, CustomThresholdSpectrum* to) {
    *name = from.name;
    if (!from.arrays) return;
    std::copy(std::begin(from.frequencies), std::end(from.frequencies), to->frequencies);
    std::copy(std::begin(from.levels), std::end(from.levels), to->levels);
  };
  if (plan.current.read) {
    take(plan.current, &mCurrentThresholdName, &mCurrentThreshold);
    audioFolder = plan.current.folder;
    // The engine, the menu's label and the display follow the restored spectrum at once, also in an
    // instance that is already running, and also when only the name came with it.
    PushCustomThreshold();
  }
  if (plan.other.read) take(plan.other, &mOtherThresholdName, &mOtherThreshold);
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
