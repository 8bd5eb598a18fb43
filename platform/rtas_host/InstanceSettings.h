#pragma once
// What a user asks of an instance's settings on the command line, applied as a host applies them:
// a saved state chunk, one of the plug-in's presets, then single control values, in that order.

#include <string>
#include <vector>

#include "platform/rtas_host/HostInstance.h"

struct InstanceSettings {
  std::string stateFile;                 // a chunk written by --save-state
  std::string preset;                    // a name, or a number from 1
  std::vector<std::string> assignments;  // "Control Name=value"
};

// Reads a state file into a whole chunk (header and payload); false with a message when it cannot
// be read or is not a state of a plug-in with that chunk id.
bool ReadStateFile(const std::string& path, OSType chunkId, std::vector<unsigned char>* chunk,
                   std::string* error);
// Writes the chunk through a temporary file renamed into place; false with a message.
bool WriteStateFile(const std::string& path, const std::vector<unsigned char>& chunk, std::string* error);

// Checks the request against the instance without changing it: files readable, names known,
// values in range. False with a message naming what is wrong.
bool CheckSettings(HostInstance& instance, const InstanceSettings& settings, std::string* error);
// Applies the request; false with a message (the instance may then be partly set).
bool ApplySettings(HostInstance& instance, const InstanceSettings& settings, std::string* error);
// The preset's index, or -1; "" matches nothing.
int FindPreset(HostInstance& instance, const std::string& preset);
// Parses "Name=value" for the instance: the control index and its host value; false with a message
// (unknown name, unreadable value, value out of range with the range).
bool ParseAssignment(HostInstance& instance, const std::string& text, int* control, int32_t* hostValue,
                     std::string* error);
// A control's range and default as text, e.g. "-48 .. 30, default 0" or "Off | On, default Off".
std::string DescribeControl(const CPluginControl& control);
