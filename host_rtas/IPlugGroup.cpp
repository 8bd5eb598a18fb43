/*
 * Builds the plug-in group the host loads: maker and product identity at construction, the view
 * creator at init, and one effect type per channel configuration in BundleIdentity's text.
 * RegisterTypesFromConfig walks the space-separated configuration. It maps each input-output pair
 * through ChannelFormat and the type text through CategoryCode, and gives every new type the same
 * process factory.
 */
#include "host_rtas/IPlugGroup.h"

#include <cstdio>
#include <cstring>

#include "host_rtas/BundleIdentity.h"
#include "host_rtas/IPlugCustomUI.h"
#include "host_rtas/IPlugProcess.h"

namespace PlugGroupTables {

int CategoryCode(const char* text) {
  static const struct {
    const char* text;
    int code;
  } kCategories[] = {{"None", 0},        {"EQ", 1},          {"Dynamics", 2},
                     {"PitchShift", 4},  {"Reverb", 8},      {"Delay", 16},
                     {"Modulation", 32}, {"Harmonic", 64},   {"NoiseReduction", 128},
                     {"Dither", 256},    {"SoundField", 512}};
  for (const auto& c : kCategories)
    if (text && std::strcmp(text, c.text) == 0) return c.code;
  // A null or unmatched text gets 8192.
  return 8192;
}

int ChannelFormat(int channels) {
  static const int kFormats[] = {-1, 0, 1, 2, 3, 5, 6, 8, 12};
  // The index is a channel count; a count of 0 or above 8 gives -1.
  return (channels >= 0 && channels <= 8) ? kFormats[channels] : -1;
}

void RegisterTypesFromConfig(CEffectGroup* group, const char* channelConfig, const char* typeText,
                             CEffectTypeRTAS::ProcessFactory factory) {
  if (!group || !channelConfig) return;
  constexpr int kIDs = static_cast<int>(sizeof BundleIdentity::kEffectTypeIDs / sizeof(OSType));
  const int category = CategoryCode(typeText);
  int nextID = 0;
  // Stops at the end of the text or once every id in kEffectTypeIDs is used; for "2-1" one type is
  // made.
  for (const char* token = channelConfig; token && nextID < kIDs;) {
    int inputs = 0, outputs = 0;
    // A token that does not begin with two numbers joined by a dash is skipped and uses no id.
    if (std::sscanf(token, "%d-%d", &inputs, &outputs) == 2) {
      // For "2-1" this gives ChannelFormat(1) for both input and output, which is 0 each.
      if (inputs >= 2) inputs -= 1;  // the last input is the side chain, not part of the format
      auto* type =
          new CEffectTypeRTAS(BundleIdentity::kEffectTypeIDs[nextID++], BundleIdentity::kPlugInID, category);
      type->SetDisplayName(BundleIdentity::kTypeName);
      type->SetQuery32Answer(BundleIdentity::kQuery32Answer);
      type->SetChannelFormats(ChannelFormat(inputs), ChannelFormat(outputs), 0);
      type->AddTypeAttribute(8);
      type->AddTypeAttribute(48);
      type->AddTypeAttribute(55);
      type->SetProcessFactory(factory);
      type->AddTypeAttribute(5);
      group->AppendEffectType(type);
    }
    // The next token starts after the first space; without a space, the loop ends.
    const char* space = std::strchr(token, ' ');
    token = space ? space + 1 : nullptr;
  }
}

}  // namespace PlugGroupTables

IPlugGroup::IPlugGroup() {
  SetMakerIdentity(BundleIdentity::kMakerName, BundleIdentity::kMakerID);
  SetProductIdentity(BundleIdentity::kProductName, BundleIdentity::kProductVersion);
  AddGroupAttribute(BundleIdentity::kGroupAttribute);
}

void IPlugGroup::InitGroup() {
  RunBaseInit();
  RegisterViewCreator("IPlugDigiView", MakeIPlugDigiView);
}

void IPlugGroup::RegisterEffectTypes() {
  PlugGroupTables::RegisterTypesFromConfig(this, BundleIdentity::kChannelConfig, BundleIdentity::kTypeText,
                                           MakeIPlugProcessRTAS);
}

CEffectProcess* MakeIPlugProcessRTAS() {
  return new IPlugProcessRTAS(BundleIdentity::kPlugInID);
}
