// The preset document helper: layout, the status of every kind of damaged document, the nesting
// guard in front of TinyXML, and the file reader's and writer's safety rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "StateTestSupport.h"
#include "framework/NumberText.h"
#include "framework/state/PresetXml.h"

namespace {

// Identity for PrintPresetXml; ReadPresetXml is given the vendor "V" and name "N" separately.
const PresetIdentity kIdentity{"V", "N", "1.0"};

// One-line document with no blanks between elements; the head and the Preset attributes can be
// replaced so a single part can be damaged.
std::string Doc(const std::string& parameterBody, const std::string& presetAttrs = "name=\"P\"",
                const std::string& head =
                    "<PluginVendor>V</PluginVendor><PluginName>N</PluginName>"
                    "<PluginVersion>1.0</PluginVersion>") {
  return "<?xml version=\"1.0\" ?><PresetXMLTree version=\"1\">" + head + "<Preset " + presetAttrs +
         "><Parameter>" + parameterBody + "</Parameter></Preset></PresetXMLTree>";
}

// Each level is indented by four spaces. Values are printed with six decimals, so 4e-7 prints as
// 0.000000.
TEST(PresetXml, PrintsTheDocumentLayoutWithFixedSixDigitValues) {
  const std::string data = "abc";
  const std::string text =
      PrintPresetXml(kIdentity, "P", {{"Gain", 0.5}, {"Freq", 1000.0}, {"Tiny", 4e-7}}, &data);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" ?>\n"
            "<PresetXMLTree version=\"1\">\n"
            "    <PluginVendor>V</PluginVendor>\n"
            "    <PluginName>N</PluginName>\n"
            "    <PluginVersion>1.0</PluginVersion>\n"
            "    <Data>abc</Data>\n"
            "    <Preset name=\"P\">\n"
            "        <Parameter>\n"
            "            <Param name=\"Gain\" val=\"0.500000\" />\n"
            "            <Param name=\"Freq\" val=\"1000.000000\" />\n"
            "            <Param name=\"Tiny\" val=\"0.000000\" />\n"
            "        </Parameter>\n"
            "    </Preset>\n"
            "</PresetXMLTree>\n");
}

// Printing and then reading keeps leading, trailing and double blanks, &, <, > and both quote
// kinds in the preset and parameter names. Empty data still reads back with hasData set.
TEST(PresetXml, ReadsBackNamesWithBlanksAndMarkupCharacters) {
  const std::string name = "  two  spaces & <tags> \"quoted\" 'single'  ";
  const std::string data = "";
  PresetXmlContent content;
  ASSERT_EQ(
      ReadPresetXml(PrintPresetXml(kIdentity, name, {{"A b&c", -12.0}}, &data).c_str(), "V", "N", &content),
      PresetXmlStatus::kOk);
  EXPECT_EQ(content.presetName, name);
  EXPECT_TRUE(content.hasData);
  EXPECT_EQ(content.data, "");
  ASSERT_EQ(content.params.size(), 1u);
  EXPECT_EQ(content.params[0].name, "A b&c");
  EXPECT_TRUE(content.params[0].hasValue);
  EXPECT_EQ(content.params[0].value, -12.0);
}

// For each status other than kOk, presetName must still read "untouched", so the reader writes
// nothing into content when it fails. Vendor and name are compared case by case, and a comment
// before PluginVendor counts as the wrong first child. An empty PluginVersion is accepted, but a
// missing one is not. The first attribute of Preset must be name. The first child of Parameter
// must be a Param element, while a comment between Params is skipped.
TEST(PresetXml, StatusOfDamagedAndForeignDocuments) {
  const std::string ok = "<Param name=\"A\" val=\"1\" />";
  struct Case {
    const char* what;
    std::string text;
    PresetXmlStatus status;
  } cases[] = {
      {"well formed", Doc(ok), PresetXmlStatus::kOk},
      {"empty text", "", PresetXmlStatus::kNotXml},
      {"not xml", "hello world", PresetXmlStatus::kNotXml},
      {"unclosed element", Doc(ok).substr(0, 120), PresetXmlStatus::kNotXml},
      {"other root", "<Other/>", PresetXmlStatus::kForeign},
      {"vendor case differs",
       Doc(ok, "name=\"P\"", "<PluginVendor>v</PluginVendor><PluginName>N</PluginName><PluginVersion/>"),
       PresetXmlStatus::kForeign},
      {"other plug-in",
       Doc(ok, "name=\"P\"", "<PluginVendor>V</PluginVendor><PluginName>X</PluginName><PluginVersion/>"),
       PresetXmlStatus::kForeign},
      {"vendor as comment",
       Doc(ok, "name=\"P\"",
           "<!--PluginVendor--><PluginVendor>V</PluginVendor><PluginName>N</PluginName><PluginVersion/>"),
       PresetXmlStatus::kForeign},
      {"no version", Doc(ok, "name=\"P\"", "<PluginVendor>V</PluginVendor><PluginName>N</PluginName>"),
       PresetXmlStatus::kForeign},
      {"empty version accepted",
       Doc(ok, "name=\"P\"", "<PluginVendor>V</PluginVendor><PluginName>N</PluginName><PluginVersion/>"),
       PresetXmlStatus::kOk},
      {"other first attribute", Doc(ok, "id=\"1\" name=\"P\""), PresetXmlStatus::kNoPreset},
      {"no preset attribute", Doc(ok, ""), PresetXmlStatus::kNoPreset},
      {"empty parameter list", Doc(""), PresetXmlStatus::kNoParameters},
      {"comment first", Doc("<!-- c -->" + ok), PresetXmlStatus::kNoParameters},
      {"text first", Doc("x" + ok), PresetXmlStatus::kNoParameters},
      {"comment between", Doc(ok + "<!-- c -->" + ok), PresetXmlStatus::kOk},
      {"foreign element", Doc(ok + "<Other />" + ok), PresetXmlStatus::kForeignElement},
  };
  for (const Case& c : cases) {
    PresetXmlContent content;
    content.presetName = "untouched";
    EXPECT_EQ(ReadPresetXml(c.text.c_str(), "V", "N", &content), c.status) << c.what;
    if (c.status != PresetXmlStatus::kOk) {
      EXPECT_EQ(content.presetName, "untouched") << c.what;
    }
  }
  PresetXmlContent content;
  // A null text pointer reads as not XML.
  EXPECT_EQ(ReadPresetXml(nullptr, "V", "N", &content), PresetXmlStatus::kNotXml);
}

// nan, inf, -INFINITY, a missing val, "x1" and the overflowing 1e999 all leave hasValue false. "
// +2.5xyz" reads the leading blanks and sign and stops at the trailing letters, giving 2.5. "0x10"
// is read as hexadecimal 16. The Params a to f are entries 0 to 5, and g and h are 7 and 8.
TEST(PresetXml, ValuesThatAreMissingOrNotFiniteAreMarkedAbsent) {
  PresetXmlContent content;
  ASSERT_EQ(ReadPresetXml(Doc("<Param name=\"a\" val=\"nan\" /><Param name=\"b\" val=\"inf\" />"
                              "<Param name=\"c\" val=\"-INFINITY\" /><Param name=\"d\" />"
                              "<Param name=\"e\" val=\"x1\" /><Param name=\"f\" val=\"1e999\" />"
                              "<Param val=\"3\" /><Param name=\"\" val=\"4\" />"
                              "<Param name=\"g\" val=\" +2.5xyz\" /><Param name=\"h\" val=\"0x10\" />")
                              .c_str(),
                          "V", "N", &content),
            PresetXmlStatus::kOk);
  // The Param without a name is dropped; the one with an empty name is kept for the caller.
  ASSERT_EQ(content.params.size(), 9u);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(content.params[i].hasValue) << content.params[i].name;
  EXPECT_EQ(content.params[6].name, "");
  ASSERT_TRUE(content.params[7].hasValue);
  EXPECT_EQ(content.params[7].value, 2.5);
  ASSERT_TRUE(content.params[8].hasValue);
  EXPECT_EQ(content.params[8].value, 16.0);
}

TEST(PresetXml, DeeplyNestedTextIsRefusedBeforeTinyXmlRecursesIntoIt) {
  // Without the guard this overflows the stack inside the parser.
  std::string deep;
  // 200000 open tags that are never closed, so the depth keeps rising.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  PresetXmlContent content;
  EXPECT_EQ(ReadPresetXml(deep.c_str(), "V", "N", &content), PresetXmlStatus::kNotXml);
  EXPECT_FALSE(IsWellFormedXml(deep.c_str()));
  // Quotes, comments and self-closing elements do not fool the depth count.
  std::string tricky;
  // Each repeat opens one <a> that is never closed. The "/>" inside the quoted attribute, the <b>
  // inside the comment and the self-closing <c/> add no depth, so the depth reaches 100000.
  for (int i = 0; i < 100000; ++i) tricky += "<a x=\"/>\"><!-- <b> --><c/>";
  EXPECT_FALSE(IsWellFormedXml(tricky.c_str()));
  // Stray end tags in front close nothing.
  std::string stray;
  // End tags with nothing open do not bring the count below zero, so the deep part after them is
  // still refused.
  for (int i = 0; i < 200000; ++i) stray += "</x>";
  EXPECT_FALSE(IsWellFormedXml((stray + deep).c_str()));
  // Wide documents are fine.
  std::string wide = "<r>";
  // 1000 siblings that never go deeper than three levels.
  for (int i = 0; i < 1000; ++i) wide += "<a x='1'><b/></a>";
  wide += "</r>";
  EXPECT_TRUE(IsWellFormedXml(wide.c_str()));
}

// FormatFixed6 must match "%f": 6e-7 rounds up to 0.000001, and the most negative double needs a
// buffer of several hundred characters. ParseFiniteDouble skips leading blanks and reads
// exponents. A failed parse leaves the target alone, so v is still -325.
TEST(NumberText, FormatsAndParsesLikeTheCLocale) {
  EXPECT_EQ(FormatFixed6(0.5), "0.500000");
  EXPECT_EQ(FormatFixed6(-12.0), "-12.000000");
  EXPECT_EQ(FormatFixed6(4e-7), "0.000000");
  EXPECT_EQ(FormatFixed6(6e-7), "0.000001");
  EXPECT_EQ(FormatFixed6(1e9), "1000000000.000000");
  char expected[400];
  std::snprintf(expected, sizeof expected, "%f", -1.7976931348623157e308);
  EXPECT_EQ(FormatFixed6(-1.7976931348623157e308), expected);
  double v = 0;
  EXPECT_TRUE(ParseFiniteDouble("  -3.25e2", &v));
  EXPECT_EQ(v, -325.0);
  EXPECT_FALSE(ParseFiniteDouble("", &v));
  EXPECT_FALSE(ParseFiniteDouble(nullptr, &v));
  EXPECT_FALSE(ParseFiniteDouble("nan", &v));
  EXPECT_EQ(v, -325.0);
}

// The reader turns CRLF and a lone CR into LF. A file of exactly kMaxPresetFileBytes is read,
// while one byte more is refused and leaves text alone. A missing file and a directory are refused
// too. Opening a FIFO for reading with no writer would block, so the test would hang if the reader
// opened it.
TEST(PresetFileText, ReaderRefusesLargeAndNonRegularFilesAndNormalisesLineEnds) {
  statetest::TempDir dir;
  const std::string folder = dir.Path();
  std::string text;
  statetest::WriteFile(folder + "crlf.vrx", "a\r\nb\rc\n");
  ASSERT_TRUE(ReadPresetFileText(folder + "crlf.vrx", &text));
  EXPECT_EQ(text, "a\nb\nc\n");
  statetest::WriteFile(folder + "cap.vrx", std::string(kMaxPresetFileBytes, ' '));
  EXPECT_TRUE(ReadPresetFileText(folder + "cap.vrx", &text));
  statetest::WriteFile(folder + "big.vrx", std::string(kMaxPresetFileBytes + 1, ' '));
  text = "untouched";
  EXPECT_FALSE(ReadPresetFileText(folder + "big.vrx", &text));
  EXPECT_EQ(text, "untouched");
  EXPECT_FALSE(ReadPresetFileText(folder + "missing.vrx", &text));
  EXPECT_FALSE(ReadPresetFileText(folder, &text));
  ASSERT_EQ(mkfifo((folder + "fifo.vrx").c_str(), 0600), 0);
  EXPECT_FALSE(ReadPresetFileText(folder + "fifo.vrx", &text));  // must not block
}

// The replaced file holds the new text, and the folder lists only p.vrx, so no temporary file is
// left. A folder that does not exist makes the replace fail.
TEST(PresetFileText, WriterReplacesTheFileAndLeavesNoTemporary) {
  statetest::TempDir dir;
  const std::string folder = dir.Path();
  const std::string path = folder + "p.vrx";
  statetest::WriteFile(path, "old");
  ASSERT_TRUE(ReplaceFileWithText(path, "new text"));
  EXPECT_EQ(statetest::ReadFile(path), "new text");
  EXPECT_EQ(vorn::test::RunShell("test $(ls -A '" + folder + "' | wc -l) -eq 1"), 0);
  EXPECT_FALSE(ReplaceFileWithText(folder + "no/such/folder/p.vrx", "x"));
}

}  // namespace
