/*
 * Identity constants that the group and its effect types hand to the host when they register.
 */
#pragma once
// Who the bundle says it is to the host.

#include "platform/rtas_sdk/LibraryTypes.h"

namespace BundleIdentity {
constexpr const char* kMakerName = "Quendrasyn";
constexpr OSType kMakerID = FourCC("QNDR");
constexpr const char* kProductName = "VORNMono";
constexpr int kProductVersion = 2;
constexpr int kGroupAttribute = 14;
constexpr OSType kPlugInID = FourCC("QN35");
constexpr const char* kTypeText = "EQ";
constexpr const char* kChannelConfig = "2-1";
// Each channel configuration takes the next id here in order, so configurations beyond this
// array's length are not registered.
constexpr OSType kEffectTypeIDs[] = {FourCC("EFN1"), FourCC("EFN2")};
constexpr const char* kTypeName = "VORNMono";
constexpr int kQuery32Answer = 6;
}  // namespace BundleIdentity
