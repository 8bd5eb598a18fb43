#pragma once
// Builds fixture instances in-process the way the stand-in host does: the group's one effect type
// makes the process, the host sets rate and format and builds the controls.

#include <memory>

#include "FixturePlug.h"
#include "host_rtas/BundleIdentity.h"
#include "host_rtas/IPlugGroup.h"
#include "host_rtas/IPlugProcess.h"
#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/HostServices.h"

struct FixtureHost {
  explicit FixtureHost(const FixturePlug::Settings& settings = FixturePlug::Settings(),
                       HostInstance::Setup setup = HostInstance::Setup()) {
    InstallHostFunctions(HostServices::Get().Functions());
    HostServices::Get().TakeTokens();
    FixturePlug::NextSettings() = settings;
    group.InitGroup();
    instance = std::make_unique<HostInstance>(group.EffectTypeAt(0), setup);
    process = dynamic_cast<IPlugProcessRTAS*>(instance->Process());
    plug = process ? static_cast<FixturePlug*>(process->GetPlugIn()) : nullptr;
  }
  ~FixtureHost() {
    instance.reset();
    ClearViewCreators();
    FixturePlug::NextSettings() = FixturePlug::Settings();
    HostServices::Get().Configure(0x0800, 0, 0);
  }

  IPlugGroup group;
  std::unique_ptr<HostInstance> instance;
  IPlugProcessRTAS* process = nullptr;
  FixturePlug* plug = nullptr;
};
