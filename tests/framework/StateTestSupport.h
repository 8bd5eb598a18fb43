#pragma once
// Shared pieces of the preset and state tests: a small parameter set on the test plug-in, blocks
// built byte by byte, a temporary folder, and python3's xml.etree as an independent XML reader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/TestPlug.h"
#include "framework/IChunkBuffer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace statetest {

enum { kGain = 0, kFreq = 1, kMode = 2, kLevel = 3, kNParams = 4 };

// Gain 0..1 (0.5), Freq 20..20000 Hz (1000), Mode an enum of 3 (0), Level 0..100 (50); identity
// V / N / 1.0. Every parameter takes part in partial restores until a test says otherwise.
inline void ConfigureParams(IPlugBase& plug, bool xml) {
  plug.GetParam(kGain)->ConfigureDouble("Gain", 0.5, 0.0, 1.0, 0.001);
  plug.GetParam(kFreq)->ConfigureDouble("Freq", 1000.0, 20.0, 20000.0, 1.0);
  plug.GetParam(kMode)->ConfigureEnum("Mode", 0, 3);
  plug.GetParam(kLevel)->ConfigureDouble("Level", 50.0, 0.0, 100.0, 0.1);
  plug.SetPresetIdentity("V", "N", "1.0");
  plug.SetXMLStateMode(xml);
}

inline void SetValues(IPlugBase& plug, double gain, double freq, double mode, double level) {
  plug.GetParam(kGain)->SetValue(gain);
  plug.GetParam(kFreq)->SetValue(freq);
  plug.GetParam(kMode)->SetValue(mode);
  plug.GetParam(kLevel)->SetValue(level);
}

inline std::vector<double> Values(const IPlugBase& plug) {
  std::vector<double> v;
  for (int i = 0; i < plug.NParams(); ++i) v.push_back(plug.GetParam(i)->Value());
  return v;
}

// An XML state block: the int32 length word (written here byte by byte, little-endian), then text.
constexpr std::int64_t kTextLength = INT64_MIN;  // the length word states the text's own length
inline IChunkBuffer Block(const std::string& text, std::int64_t lengthWord = kTextLength) {
  const std::uint32_t l = static_cast<std::uint32_t>(
      lengthWord == kTextLength ? static_cast<std::int64_t>(text.size()) : lengthWord);
  const unsigned char word[4] = {static_cast<unsigned char>(l), static_cast<unsigned char>(l >> 8),
                                 static_cast<unsigned char>(l >> 16), static_cast<unsigned char>(l >> 24)};
  IChunkBuffer chunk;
  chunk.PutBytes(word, 4);
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return chunk;
}

inline std::string TextOfBlock(const IChunkBuffer& chunk, int pos = 0) {
  std::string text;
  chunk.GetText(&text, pos);
  return text;
}

// A preset document for identity V / N with the given Parameter body.
inline std::string Doc(const std::string& body, const std::string& presetName = "Doc",
                       const std::string& vendor = "V", const std::string& name = "N") {
  return "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\"><PluginVendor>" + vendor +
         "</PluginVendor><PluginName>" + name +
         "</PluginName><PluginVersion>9</PluginVersion><Preset name=\"" + presetName + "\"><Parameter>" +
         body + "</Parameter></Preset></PresetXMLTree>\n";
}

// Elements nested depth deep and never closed.
inline std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  return s;
}

using TempDir = vorn::test::TempDir;

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// python3's xml.etree reads the file: one line per element in document order, with its depth, tag,
// attributes in document order and stripped text. "parse error" when it does not parse.
inline std::string EtreeOutline(const std::string& xmlPath) {
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "try:\n"
      "    root = ET.parse(sys.argv[1]).getroot()\n"
      "except ET.ParseError:\n"
      "    print('parse error'); sys.exit(0)\n"
      "def walk(e, d):\n"
      "    attrs = ' '.join('%s=%s' % kv for kv in e.attrib.items())\n"
      "    print('%d %s [%s] %s' % (d, e.tag, attrs, (e.text or '').strip()))\n"
      "    for c in e: walk(c, d + 1)\n"
      "walk(root, 0)\n";
  const std::string scriptPath = xmlPath + ".outline.py";
  WriteFile(scriptPath, script);
  const std::string out = vorn::test::ShellOutput("python3 '" + scriptPath + "' '" + xmlPath + "'");
  std::remove(scriptPath.c_str());
  return out;
}

}  // namespace statetest
