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

// Positions are 64-bit throughout: a length word from the chunk can never wrap a position.
class ChunkReader {
 public:
  explicit ChunkReader(const IChunkBuffer& in) : in_(in), size_(in.Size()) {}
  long long Size() const { return size_; }
  long long Left(long long pos) const { return size_ - pos; }
  bool Word(long long pos, uint32_t* out) const {
    if (pos < 0 || pos + 4 > size_) return false;
    int32_t v = 0;
    in_.Get(&v, static_cast<int>(pos));
    *out = static_cast<uint32_t>(v);
    return true;
  }
  bool Doubles(long long pos, int n, double* out) const {
    if (pos < 0 || pos + 8LL * n > size_) return false;
    for (int i = 0; i < n; ++i) in_.Get(&out[i], static_cast<int>(pos + 8LL * i));
    return true;
  }
  // Length word and bytes; end := the position after them. False when they do not lie inside.
  bool Text(long long pos, std::string* out, long long* end) const {
    if (pos < 0 || pos + 4 > size_) return false;
    const int e = in_.GetText(out, static_cast<int>(pos));
    if (e < 0) return false;
    *end = e;
    return true;
  }

 private:
  const IChunkBuffer& in_;
  long long size_;
};

// What a threshold section asks to apply.
struct ThresholdPlan {
  bool read = false;    // name and folder were read (version 1)
  bool arrays = false;  // and the band arrays too
  std::string name, folder;
  double frequencies[kCustomThresholdBands] = {};
  double levels[kCustomThresholdBands] = {};
};

enum class SectionEnd { kNext, kStop };

// Reads the threshold section whose length word is at e. On success *next is where the following
// tag is expected (kNext) or where reading ends (kStop); otherwise the reader's failure result
// (-1 past the end, 0 corrupt) is returned through *failure.
bool ReadThresholdSection(const ChunkReader& r, long long e, int bandCount, ThresholdPlan* plan, long long* next,
                          int* failure) {
  uint32_t length = 0;
  if (!r.Word(e, &length) || length > static_cast<unsigned long long>(r.Left(e + 4))) {
    *failure = -1;
    return false;
  }
  if (length == 0) {
    *next = e + 4;
    return true;
  }
  uint32_t version = 0;
  if (!r.Word(e + 4, &version)) {
    *failure = -1;
    return false;
  }
  if (version != static_cast<uint32_t>(kCustomThresholdSectionVersion)) {
    // Not this version's layout: nothing of it is read; the next tag is looked for after the word.
    *next = e + 8;
    return true;
  }
  long long pos = 0;
  if (!r.Text(e + 8, &plan->name, &pos) || !r.Text(pos, &plan->folder, &pos)) {
    *failure = -1;
    return false;
  }
  uint32_t count = 0;
  if (!r.Word(pos, &count)) {
    *failure = -1;
    return false;
  }
  pos += 4;
  plan->read = true;
  if (count != static_cast<uint32_t>(bandCount)) {
    *next = pos;  // another band grid: name and folder only
    return true;
  }
  if (!r.Doubles(pos, bandCount, plan->frequencies) || !r.Doubles(pos + 8LL * bandCount, bandCount, plan->levels)) {
    *failure = -1;
    return false;
  }
  pos += 16LL * bandCount;
  // A length word that disagrees with the content, or numbers the engine cannot use, mark a damaged
  // chunk: nothing of it is taken.
  if (pos - (e + 4) != length || !IsValidThresholdSpectrum(bandCount, plan->frequencies, plan->levels)) {
    *failure = 0;
    return false;
  }
  plan->arrays = true;
  *next = pos;
  return true;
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

int VORNMono::UnserializeStatePartial(IChunkBuffer* in, int pos, bool partial) {
  IMutexLock lock(mMutex);
  if (!in || in->Size() == 0 || pos < 0) return 0;
  const ChunkReader r(*in);
  uint32_t word = 0;
  // Without the magic the bytes are a plain parameter block (the framework's reader checks it whole).
  if (!r.Word(pos, &word) || word != kStateChunkMagic) return UnserializeParams(in, pos, partial);
  if (!r.Word(pos + 4LL, &word)) return -1;
  if (word != static_cast<uint32_t>(kStateChunkVersion)) return 0;
  if (!r.Word(pos + 8LL, &word)) return -1;
  if (word != kParamsSectionTag) return 0;
  if (!r.Word(pos + 12LL, &word)) return -1;
  if (word == 0) return 0;
  if (word > static_cast<unsigned long long>(r.Left(pos + 16LL))) return -1;
  const long long paramsAt = pos + 16LL;

  // ---- Check everything first ----
  const PresetIdentity identity = PresetIdentityOf(*this);
  PresetXmlContent content;
  const long long paramsEnd = ReadXmlStateBlock(*in, static_cast<int>(paramsAt), identity, &content);
  if (paramsEnd <= 0 || paramsEnd - paramsAt != word) return 0;

  long long end = paramsEnd;
  bool readAB = false;
  ThresholdPlan current, other;
  bool currentSection = false, otherSection = false;
  int failure = 0;
  [&] {
    if (!r.Word(end, &word)) {
      failure = -1;  // a state chunk always goes on with the A/B section
      return;
    }
    if (word != kABStoreSectionTag) return;
    uint32_t length = 0;
    if (!r.Word(end + 4, &length) || length > static_cast<unsigned long long>(r.Left(end + 8))) {
      failure = -1;
      return;
    }
    const long long abAt = end + 8;
    // Checked even when a partial read skips it: a damaged block marks a damaged chunk.
    if (length != 0) {
      PresetXmlContent ab;
      const long long abEnd = ReadXmlStateBlock(*in, static_cast<int>(abAt), identity, &ab);
      if (abEnd <= 0 || abEnd - abAt != length) {
        failure = 0;
        end = -1;
        return;
      }
      readAB = !partial;
    }
    end = abAt + length;
    // A preset chunk ends here; a few bytes that cannot even hold a tag are a cut chunk.
    if (end == r.Size()) return;
    if (!r.Word(end, &word)) {
      failure = -1;
      return;
    }
    if (word != kCustomThresholdSectionTag) return;
    long long next = 0;
    if (!ReadThresholdSection(r, end + 4, mCurrentThreshold.count, &current, &next, &failure)) {
      end = -1;
      return;
    }
    currentSection = true;
    end = next;
    if (!r.Word(end, &word)) {
      failure = -1;  // the other side's section belongs to every chunk that has the current one
      end = -1;
      return;
    }
    if (word != kCustomThresholdBSectionTag) return;
    if (!ReadThresholdSection(r, end + 4, mOtherThreshold.count, &other, &next, &failure)) {
      end = -1;
      return;
    }
    otherSection = true;
    end = next;
  }();
  if (failure < 0 || end < 0) return failure < 0 ? -1 : 0;

  // ---- Apply ----
  const int applied = UnserializeParams(in, static_cast<int>(paramsAt), partial);
  if (applied <= 0) return applied;
  if (readAB) CMABStore_UnSerialize(in, static_cast<int>(paramsEnd + 8));
  if (currentSection && current.read) {
    mCurrentThresholdName = current.name;
    audioFolder = current.folder;
    if (current.arrays) {
      std::copy(std::begin(current.frequencies), std::end(current.frequencies), mCurrentThreshold.frequencies);
      std::copy(std::begin(current.levels), std::end(current.levels), mCurrentThreshold.levels);
    }
    PushCustomThreshold();
  }
  if (otherSection && other.read) {
    mOtherThresholdName = other.name;
    if (other.arrays) {
      std::copy(std::begin(other.frequencies), std::end(other.frequencies), mOtherThreshold.frequencies);
      std::copy(std::begin(other.levels), std::end(other.levels), mOtherThreshold.levels);
    }
  }
  return static_cast<int>(end);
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

bool VORNMono::LoadPresetXMLFile(const std::string& vendor, const std::string& name, const std::string&,
                                 IPresetSlot* slot, const std::string& folder, const std::string& file,
                                 const std::string& ext, bool flaggedOnly) {
  if (!slot) return false;
  std::string text;
  PresetXmlContent content;
  if (!ReadPresetFileText(folder + file + ext, &text) ||
      ReadPresetXml(text.c_str(), vendor, name, &content) != PresetXmlStatus::kOk)
    return false;  // slot untouched
  std::vector<double> values = DefaultParamValues();
  for (const PresetXmlEntry& e : content.params) {
    if (!e.hasValue) continue;
    const int idx = FindParamByName(*this, e.name);
    const IParam* param = GetParam(idx);
    if (!param || (flaggedOnly && !param->IsPartialRestore())) continue;
    values[static_cast<size_t>(idx)] = param->ClampToRange(e.value);
  }
  WritePresetChunk(slot, content.presetName.c_str(), values);
  return true;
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
