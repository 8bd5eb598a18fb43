#pragma once
// The preset document: one XML tree that names every stored parameter. It is the body of the XML
// state block in host chunks and preset slots, of preset files and of the A/B store block:
//
//   <?xml version="1.0" ?>
//   <PresetXMLTree version="1">
//       <PluginVendor>vendor</PluginVendor>
//       <PluginName>name</PluginName>
//       <PluginVersion>version</PluginVersion>
//       <Data>optional, files only</Data>
//       <Preset name="preset name">
//           <Parameter>
//               <Param name="Gain" val="0.500000" />
//           </Parameter>
//       </Preset>
//   </PresetXMLTree>
//
// Readers check the whole document before the caller applies anything, so a damaged or foreign
// document changes nothing.
#include <cstddef>
#include <string>
#include <vector>

// The texts that tie a document to its plug-in. The vendor and name are compared byte-wise when a
// document is read; the version is written but never compared.
struct PresetIdentity {
  std::string vendor;
  std::string name;
  std::string version;
};

struct PresetXmlParam {
  std::string name;
  double value = 0.0;
};

// Prints a document with TinyXML's default layout (four-space indent, "\n" line ends) and values
// printed like "%f" in the C locale. A null data writes no Data element.
std::string PrintPresetXml(const PresetIdentity& identity, const std::string& presetName,
                           const std::vector<PresetXmlParam>& params, const std::string* data);

// One Param of a document that was read, in document order. Params without a name attribute are
// dropped by the reader; hasValue is false when "val" is missing, not a number, or not finite.
struct PresetXmlEntry {
  std::string name;
  bool hasValue = false;
  double value = 0.0;
};

struct PresetXmlContent {
  std::string presetName;
  bool hasData = false;
  std::string data;
  std::vector<PresetXmlEntry> params;
};

enum class PresetXmlStatus {
  kOk,
  kNotXml,          // does not parse (or is nested deeper than any preset document)
  kForeign,         // no PresetXMLTree, or another vendor or plug-in, or no PluginVersion
  kNoPreset,        // no Preset element whose first attribute is "name"
  kNoParameters,    // Parameter missing, empty, or its first child is not an element
  kForeignElement,  // an element other than Param among the parameters
};

// Parses and checks a whole document against the vendor and plug-in name. On kOk, out holds its
// content; on any other status out is left as it was.
PresetXmlStatus ReadPresetXml(const char* text, const std::string& vendor, const std::string& name,
                              PresetXmlContent* out);

// True when TinyXML parses the text without error, whatever its elements.
bool IsWellFormedXml(const char* text);

// The largest preset file read at all: a user can pick or drop any file, and a preset is a few
// kilobytes, so anything above this is refused before it is read into memory.
constexpr std::size_t kMaxPresetFileBytes = 4u << 20;

// Reads a regular file of at most kMaxPresetFileBytes into text, with line ends made "\n".
// False when it cannot be opened, is not a regular file, or is too large.
bool ReadPresetFileText(const std::string& path, std::string* text);

// Writes text to a new file beside path and renames it over path, so that an existing file stays
// whole when the write fails. False when anything failed (the temporary file is then removed),
// with errno telling the first failure.
bool ReplaceFileWithText(const std::string& path, const std::string& text);
