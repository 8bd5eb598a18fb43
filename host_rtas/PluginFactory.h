#pragma once
// The plug-in factory the process calls, defined by the plug-in: builds one instance under a
// process-wide mutex. Declared apart from IPlugRTAS.h so that a plug-in may declare it with its own
// class as the result; the plug-in class must then have IPlugRTAS as its first base, so that the
// pointer is the same either way.

class IPlugRTAS;

IPlugRTAS* CreatePluginInstance();
