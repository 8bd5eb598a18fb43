#pragma once
// The host-facing base of the plug-in class: the RTAS binding's IPlugRTAS (and through it
// IPlugBase), which also declares the factory CreatePluginInstance.

#include "framework/HostCode.h"
#include "host_rtas/IPlugRTAS.h"

using VORNMonoHostBase = IPlugRTAS;
