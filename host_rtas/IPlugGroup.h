#pragma once
// The group of the bundle: the maker and product identity, and the effect types parsed from the
// plug-in's channel configuration, each creating one IPlugProcessRTAS per inserted instance.

#include <string>

#include "platform/rtas_sdk/EffectGroup.h"

class IPlugGroup : public CEffectGroup {
 public:
  IPlugGroup();
  // The base's init (which registers the types), then the editor's view class.
  void InitGroup() override;
  void RegisterEffectTypes() override;
};

// The table behind registration, open to tests with other texts.
namespace PlugGroupTables {
// The category code of a type text; 8192 for an unknown text.
int CategoryCode(const char* text);
// The library's channel-format code of a channel count; -1 outside 0..8.
int ChannelFormat(int channels);
// Registers one type per readable "inputs-outputs" token of the configuration text (the side
// chain dropped from inputs >= 2), at most one per id in the type-id list.
void RegisterTypesFromConfig(CEffectGroup* group, const char* channelConfig, const char* typeText,
                             CEffectTypeRTAS::ProcessFactory factory);
}  // namespace PlugGroupTables

CEffectProcess* MakeIPlugProcessRTAS();
