// Parameter state: the plain block and the XML state block, written and read through the plug-in
// base, against a golden text, python3's XML reader, and a table of hostile inputs.
#include <gtest/gtest.h>
#include <locale.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "StateTestSupport.h"
#include "fakes/FakeGraphics.h"
#include "fakes/TestPlug.h"
#include "support/ScopedLocale.h"

namespace {

using namespace statetest;
using Call = TestPlug::Call;

// Counts only the kParamChange records the fake logged, ignoring host reports. The tests use it to
// check how many change notifications a restore sent.
int ParamChanges(const TestPlug& plug) {
  int n = 0;
  for (const auto& r : plug.records) n += r.call == Call::kParamChange;
  return n;
}

// Writes a two-parameter XML state and checks that the block is a 4-byte length prefix followed by
// exactly the golden text. The same text then goes to a separate XML reader, so the format is
// checked by something other than the plug-in's own parser.
TEST(ParamState, XmlBlockGoldenTextAndIndependentParser) {
  TestPlug plug(2);
  plug.GetParam(0)->ConfigureDouble("Gain", 0.5, 0.0, 1.0, 0.01);
  plug.GetParam(1)->ConfigureDouble("Freq", 1000.0, 20.0, 20000.0, 1.0);
  plug.SetPresetIdentity("V", "N", "1.0");
  plug.SetXMLStateMode(true);
  plug.SetPresetSlotName(0, "Init");
  IChunkBuffer chunk;
  ASSERT_TRUE(plug.SerializeParams(&chunk));

  const std::string golden =
      "<?xml version=\"1.0\" ?>\n"
      "<PresetXMLTree version=\"1\">\n"
      "    <PluginVendor>V</PluginVendor>\n"
      "    <PluginName>N</PluginName>\n"
      "    <PluginVersion>1.0</PluginVersion>\n"
      "    <Preset name=\"Init\">\n"
      "        <Parameter>\n"
      "            <Param name=\"Gain\" val=\"0.500000\" />\n"
      "            <Param name=\"Freq\" val=\"1000.000000\" />\n"
      "        </Parameter>\n"
      "    </Preset>\n"
      "</PresetXMLTree>\n";
  // The prefix is 4 bytes, so the block is the text length plus 4. Any extra byte, such as a
  // stored terminating zero, would fail here.
  ASSERT_EQ(chunk.Size(), 4 + static_cast<int>(golden.size()));
  const unsigned char* b = chunk.GetBytes();
  // The prefix is read little-endian, with byte 0 lowest. A 300-byte text would be stored as 0x2C
  // 0x01 0x00 0x00.
  EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24, static_cast<int>(golden.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 4, golden.size()), golden);

  TempDir dir;
  WriteFile(dir.Path() + "block.xml", golden);
  // The outline gives one line per element: its depth, its tag, its attributes in brackets and
  // then its text. An element without text ends in a space after the bracket.
  EXPECT_EQ(EtreeOutline(dir.Path() + "block.xml"),
            "0 PresetXMLTree [version=1] \n"
            "1 PluginVendor [] V\n"
            "1 PluginName [] N\n"
            "1 PluginVersion [] 1.0\n"
            "1 Preset [name=Init] \n"
            "2 Parameter [] \n"
            "3 Param [name=Gain val=0.500000] \n"
            "3 Param [name=Freq val=1000.000000] \n");
}

// Runs all four combinations of plain or XML block and full or flagged-only restore. Gain and Mode
// are marked with SetPartialRestore(false), so a flagged-only restore must leave those two alone.
TEST(ParamState, RoundTripInBothModesWithAndWithoutFlaggedOnly) {
  for (bool xml : {false, true}) {
    for (bool flaggedOnly : {false, true}) {
      SCOPED_TRACE(std::string(xml ? "xml" : "plain") + (flaggedOnly ? " flagged only" : " all"));
      TestPlug plug(kNParams, "2-1", 1);
      ConfigureParams(plug, xml);
      plug.GetParam(kGain)->SetPartialRestore(false);
      plug.GetParam(kMode)->SetPartialRestore(false);
      SetValues(plug, 0.123456789, 2345.678, 2, 0.0000004);
      IChunkBuffer chunk;
      chunk.Put(static_cast<std::int32_t>(77));  // the block starts behind other data
      ASSERT_TRUE(plug.SerializeParams(&chunk));

      SetValues(plug, 0.9, 30.0, 1, 99.0);
      plug.records.clear();
      // Position 4 skips the leading integer. The result is the position just past the block,
      // which equals the buffer size because the block is last.
      EXPECT_EQ(plug.UnserializeParams(&chunk, 4, flaggedOnly), chunk.Size());
      // XML keeps six decimals, as in the golden text, so 0.123456789 reads back as 0.123457,
      // within 5e-7. The plain block stores the raw double and must match exactly.
      const double tol = xml ? 5e-7 : 0.0;
      EXPECT_NEAR(plug.GetParam(kFreq)->Value(), 2345.678, tol);
      // In XML, Level's 0.0000004 is written as 0.000000 and so reads back as 0.0, while the plain
      // block keeps it exactly.
      EXPECT_EQ(plug.GetParam(kLevel)->Value(), xml ? 0.0 : 0.0000004);
      // A flagged-only restore leaves Gain and Mode at the 0.9 and 1 set after saving.
      EXPECT_NEAR(plug.GetParam(kGain)->Value(), flaggedOnly ? 0.9 : 0.123456789, tol);
      EXPECT_EQ(plug.GetParam(kMode)->Value(), flaggedOnly ? 1.0 : 2.0);
      EXPECT_EQ(ParamChanges(plug), kNParams);  // every parameter is notified, flagged or not
    }
  }
}

// Values outside the range are clamped (Level 999 becomes 100, Freq -5 becomes 20) and an unknown
// name is ignored. A comment between Param elements is allowed, and of the two Gain entries the
// later 0.75 is kept. The Preset name attribute replaces the name of slot 0.
TEST(ParamState, XmlReaderClampsSkipsUnknownNamesAndLetsTheLaterDuplicateWin) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, true);
  IChunkBuffer chunk =
      Block(Doc("<Param name=\"Level\" val=\"999\" /><Param name=\"Freq\" val=\"-5\" /><Param name=\"Nope\" "
                "val=\"1\" />"
                "<Param name=\"Gain\" val=\"0.25\" /><!-- between --><Param name=\"Gain\" val=\"0.75\" />"
                "<Param name=\"Mode\" val=\"2\" />",
                "From doc"));
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), chunk.Size());
  // The values are listed in the order Gain, Freq, Mode, Level.
  EXPECT_EQ(Values(plug), (std::vector<double>{0.75, 20.0, 2.0, 100.0}));
  EXPECT_STREQ(plug.GetPresetSlotName(0), "From doc");
  // The notifications come in index order, after every value is in place.
  ASSERT_EQ(plug.records.size(), static_cast<size_t>(kNParams));
  // Every record was made with the mutex held, so the restore keeps the plug-in lock across the
  // notifications as well as the value writes.
  for (int i = 0; i < kNParams; ++i) {
    EXPECT_EQ(plug.records[static_cast<size_t>(i)].paramIdx, i);
    EXPECT_TRUE(plug.records[static_cast<size_t>(i)].mutexHeld);
  }
}

// Each malformed or mismatched block must be rejected as a whole: a fresh plug-in returns 0, keeps
// its defaults and its slot name, and sends no notification.
TEST(ParamState, HostileXmlBlocksChangeNothing) {
  const std::string ok = "<Param name=\"Gain\" val=\"0.1\" />";
  const std::string valid = Doc(ok);
  struct Case {
    const char* what;
    IChunkBuffer chunk;
    int pos;
  };
  // Three bytes are too few to hold even the 4-byte length prefix.
  IChunkBuffer threeBytes;
  threeBytes.PutBytes("abc", 3);
  // The cases cover the position argument, a length prefix that disagrees with the bytes (set by
  // Block's second argument), the root and identity elements, case-sensitive vendor matching, the
  // order of the Preset attributes, the shape of the Parameter list, and very deep nesting.
  Case cases[] = {
      {"negative position", Block(valid), -1},
      {"position past the end", Block(valid), Block(valid).Size()},
      {"fewer than four bytes", threeBytes, 0},
      {"negative length", Block(valid, -5), 0},
      {"zero length", Block(valid, 0), 0},
      {"length beyond the bytes", Block(valid, static_cast<std::int64_t>(valid.size()) + 1), 0},
      {"length INT_MAX", Block(valid, INT_MAX), 0},
      {"not xml", Block("this is not xml"), 0},
      {"other root", Block("<?xml version=\"1.0\" ?><Other/>"), 0},
      {"vendor differs in case", Block(Doc(ok, "Doc", "v")), 0},
      {"other plug-in", Block(Doc(ok, "Doc", "V", "Other")), 0},
      {"no version",
       Block("<PresetXMLTree><PluginVendor>V</PluginVendor><PluginName>N</PluginName><Preset name=\"x\">"
             "<Parameter>" +
             ok + "</Parameter></Preset></PresetXMLTree>"),
       0},
      {"preset's first attribute is not name",
       Block("<PresetXMLTree><PluginVendor>V</PluginVendor><PluginName>N</PluginName><PluginVersion/>"
             "<Preset id=\"1\" name=\"x\"><Parameter>" +
             ok + "</Parameter></Preset></PresetXMLTree>"),
       0},
      {"comment as first child", Block(Doc("<!-- first -->" + ok)), 0},
      {"empty parameter list", Block(Doc("")), 0},
      {"element among the params", Block(Doc(ok + "<Other />" + ok)), 0},
      {"nesting bomb", Block(Nested(100000)), 0},
  };
  for (Case& c : cases) {
    // A new plug-in for each case means a partial effect from one case cannot hide behind another.
    TestPlug plug(kNParams);
    ConfigureParams(plug, true);
    plug.SetPresetSlotName(0, "kept");
    EXPECT_EQ(plug.UnserializeParams(&c.chunk, c.pos, false), 0) << c.what;
    // These are the defaults ConfigureParams sets: Gain 0.5, Freq 1000, Mode 0 and Level 50.
    EXPECT_EQ(Values(plug), (std::vector<double>{0.5, 1000.0, 0.0, 50.0})) << c.what;
    EXPECT_STREQ(plug.GetPresetSlotName(0), "kept") << c.what;
    EXPECT_EQ(ParamChanges(plug), 0) << c.what;
  }
}

// An XML value that is NaN, infinite, missing, too large for a double (-1e999) or not a number is
// skipped, and that parameter keeps its default. The block still counts as read and the call
// returns its end.
TEST(ParamState, NonFiniteOrMissingValuesNeverReachAParameter) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, true);
  IChunkBuffer chunk =
      Block(Doc("<Param name=\"Gain\" val=\"nan\" /><Param name=\"Freq\" val=\"inf\" />"
                "<Param name=\"Mode\" /><Param name=\"Level\" val=\"-1e999\" />"
                "<Param name=\"Level\" val=\"abc\" />"));
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), chunk.Size());
  EXPECT_EQ(Values(plug), (std::vector<double>{0.5, 1000.0, 0.0, 50.0}));

  // The plain block: a NaN or infinite double keeps the old value, the others are applied.
  TestPlug plain(kNParams);
  ConfigureParams(plain, false);
  IChunkBuffer doubles;
  doubles.Put(std::numeric_limits<double>::quiet_NaN());
  doubles.Put(std::numeric_limits<double>::infinity());
  doubles.Put(2.0);
  doubles.Put(-std::numeric_limits<double>::infinity());
  // Four doubles make 32 bytes. NaN and the two infinities leave Gain, Freq and Level alone, and
  // only Mode takes 2.
  EXPECT_EQ(plain.UnserializeParams(&doubles, 0, false), 32);
  EXPECT_EQ(Values(plain), (std::vector<double>{0.5, 1000.0, 2.0, 50.0}));
}

// A 10000-byte preset name is cut to the 255-byte slot field, and the Gain value in the same block
// is still applied.
TEST(ParamState, LongPresetNamesAreCutToTheSlotField) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, true);
  IChunkBuffer chunk = Block(Doc("<Param name=\"Gain\" val=\"0.25\" />", std::string(10000, 'n')));
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), chunk.Size());
  EXPECT_EQ(std::string(plug.GetPresetSlotName(0)), std::string(255, 'n'));
  EXPECT_EQ(plug.GetParam(kGain)->Value(), 0.25);

  // A cut never splits a UTF-8 character, so the state written with the name still reads back.
  const std::string euros = std::string(254, 'e') + "\xE2\x82\xAC\xE2\x82\xAC";
  plug.SetPresetSlotName(0, euros.c_str());
  EXPECT_EQ(std::string(plug.GetPresetSlotName(0)), std::string(254, 'e'));
  plug.SetPresetSlotName(0, (std::string(252, 'e') + "\xE2\x82\xAC\xE2\x82\xAC").c_str());
  EXPECT_EQ(std::string(plug.GetPresetSlotName(0)), std::string(252, 'e') + "\xE2\x82\xAC");
  // Saving and reloading the cut name shows that the kept bytes are valid in the written XML.
  IChunkBuffer saved;
  ASSERT_TRUE(plug.SerializeParams(&saved));
  plug.SetPresetSlotName(0, "other");
  EXPECT_EQ(plug.UnserializeParams(&saved, 0, false), saved.Size());
  EXPECT_EQ(std::string(plug.GetPresetSlotName(0)), std::string(252, 'e') + "\xE2\x82\xAC");
}

TEST(ParamState, ANameFromALatin1DocumentIsWrittenSoThatItReadsBack) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, true);
  // TinyXML keeps the byte 0xE9 of a document that declares Latin-1; written into a document
  // without that declaration it would start a UTF-8 character and swallow the closing quote.
  std::string latin1 = Doc("<Param name=\"Gain\" val=\"0.25\" />", "caf\xE9");
  // Replaces everything before "?>" with a declaration that names ISO-8859-1, so the reader treats
  // 0xE9 as a Latin-1 byte.
  latin1.replace(0, latin1.find("?>"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ");
  IChunkBuffer in = Block(latin1);
  ASSERT_EQ(plug.UnserializeParams(&in, 0, false), in.Size());
  EXPECT_STREQ(plug.GetPresetSlotName(0), "caf\xE9");
  IChunkBuffer saved;
  ASSERT_TRUE(plug.SerializeParams(&saved));
  plug.SetPresetSlotName(0, "other");
  EXPECT_EQ(plug.UnserializeParams(&saved, 0, false), saved.Size());
  // When written, the byte that is not valid UTF-8 becomes '?', so the reloaded name is "caf?"
  // rather than the original byte.
  EXPECT_STREQ(plug.GetPresetSlotName(0), "caf?");
}

// Each name must be escaped when written so that the reader returns it byte for byte. That covers
// runs of spaces, leading and trailing blanks, markup characters, a tab and a newline, which XML
// attribute normalisation would otherwise turn into spaces.
TEST(ParamState, NamesWithBlanksAndMarkupSurviveTheRoundTrip) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, true);
  const char* names[] = {"two  spaces", " leading", "trailing ", "& < > \" '", "tab\there", "line\nbreak"};
  for (const char* name : names) {
    plug.SetPresetSlotName(0, name);
    IChunkBuffer chunk;
    ASSERT_TRUE(plug.SerializeParams(&chunk));
    plug.SetPresetSlotName(0, "x");
    EXPECT_GT(plug.UnserializeParams(&chunk, 0, false), 0) << name;
    EXPECT_STREQ(plug.GetPresetSlotName(0), name);
  }
}

// The third double is followed by nothing, so the plain reader returns -1 and applies none of the
// values, not even the three that were complete. Every parameter is still notified.
TEST(ParamState, PlainBlockThatEndsEarlyAppliesNothingButNotifiesEveryParameter) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, false);
  IChunkBuffer chunk;
  chunk.Put(0.25);
  chunk.Put(500.0);
  chunk.Put(1.0);  // the fourth value is missing
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), -1);
  EXPECT_EQ(Values(plug), (std::vector<double>{0.5, 1000.0, 0.0, 50.0}));
  EXPECT_EQ(ParamChanges(plug), kNParams);
  plug.records.clear();
  // A negative start position is returned unchanged, and it still triggers one notification per
  // parameter.
  EXPECT_EQ(plug.UnserializeParams(&chunk, -3, false), -3);
  EXPECT_EQ(ParamChanges(plug), kNParams);
  // Out-of-range doubles are clamped.
  IChunkBuffer wide;
  // -1 becomes Gain 0, 1e9 becomes Freq 20000, 7 becomes Mode 2 and 100.5 becomes Level 100.
  for (double v : {-1.0, 1e9, 7.0, 100.5}) wide.Put(v);
  EXPECT_EQ(plug.UnserializeParams(&wide, 0, false), 32);
  EXPECT_EQ(Values(plug), (std::vector<double>{0.0, 20000.0, 2.0, 100.0}));
}

// When PermitsStateAccess returns false, SerializeParams succeeds but writes nothing.
// UnserializeParams consumes the block and returns its end without applying a value, yet still
// notifies every parameter.
TEST(ParamState, RefusedAccessWritesNothingAndAppliesNothing) {
  struct Refusing : TestPlug {
    Refusing() : TestPlug(kNParams) {}
    bool PermitsStateAccess(int) override { return false; }
  };
  for (bool xml : {false, true}) {
    Refusing plug;
    ConfigureParams(plug, xml);
    IChunkBuffer out;
    EXPECT_TRUE(plug.SerializeParams(&out));
    EXPECT_EQ(out.Size(), 0);
    TestPlug writer(kNParams);
    ConfigureParams(writer, xml);
    SetValues(writer, 0.1, 100.0, 1.0, 10.0);
    IChunkBuffer in;
    ASSERT_TRUE(writer.SerializeParams(&in));
    EXPECT_EQ(plug.UnserializeParams(&in, 0, false), in.Size());
    EXPECT_EQ(Values(plug), (std::vector<double>{0.5, 1000.0, 0.0, 50.0}));
    EXPECT_EQ(ParamChanges(plug), kNParams);
  }
}

TEST(ParamState, MatchesCurrentStateInSinglePrecision) {
  TestPlug plug(2);
  plug.GetParam(0)->ConfigureDouble("A", 0.1, 0.0, 1.0, 0.000001);
  plug.GetParam(1)->ConfigureDouble("B", 0.5, 0.0, 1.0, 0.000001);
  // The doubles are read starting startIndex doubles in. A difference of 1e-6 counts as a match,
  // 2e-5 does not, and NaN never matches.
  auto data = [](double first, double second) {
    IChunkBuffer c;
    c.Put(-1.0);  // one double in front: startIndex 1
    c.Put(first);
    c.Put(second);
    return c;
  };
  IChunkBuffer same = data(0.100001, 0.5), apart = data(0.10002, 0.5), nan = data(0.1, std::nan(""));
  EXPECT_TRUE(plug.MatchesCurrentState(same.GetBytes(), same.Size(), 1));
  EXPECT_FALSE(plug.MatchesCurrentState(apart.GetBytes(), apart.Size(), 1));
  EXPECT_FALSE(plug.MatchesCurrentState(nan.GetBytes(), nan.Size(), 1));
  EXPECT_FALSE(plug.MatchesCurrentState(same.GetBytes(), same.Size() - 1, 1));  // short data
  // startIndex 2 needs four doubles (32 bytes), but the buffer holds three (24 bytes).
  EXPECT_FALSE(plug.MatchesCurrentState(same.GetBytes(), same.Size(), 2));
  EXPECT_FALSE(plug.MatchesCurrentState(same.GetBytes(), same.Size(), -1));
  EXPECT_FALSE(plug.MatchesCurrentState(nullptr, 0, 0));
  plug.SetXMLStateMode(true);
  // In XML mode the comparison always fails, even on matching data.
  EXPECT_FALSE(plug.MatchesCurrentState(same.GetBytes(), same.Size(), 1));
}

// PushParamsToEditor sends plain values rather than normalized ones, one per parameter in index
// order. The attach pushes are cleared first so they are not counted.
TEST(ParamState, PushParamsToEditorShowsPlainValues) {
  TestPlug plug(kNParams);
  ConfigureParams(plug, false);
  plug.PushParamsToEditor();  // no editor: nothing happens
  auto* editor = new FakeGraphics(&plug);
  plug.AttachEditor(editor);
  editor->ClearRecords();
  plug.PushParamsToEditor();
  ASSERT_EQ(editor->ParamPushes().size(), static_cast<size_t>(kNParams));
  EXPECT_EQ(editor->ParamPushes()[kFreq].paramIdx, kFreq);
  EXPECT_EQ(editor->ParamPushes()[kFreq].value, 1000.0);
  EXPECT_FALSE(editor->ParamPushes()[kFreq].normalized);
}

TEST(ParamState, XmlNumbersIgnoreADecimalCommaLocale) {
  vorn::test::ScopedDecimalCommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << locale.SkipReason();
  char probe[32];
  // The probe proves the decimal comma really reaches printf, so the checks below are not passing
  // for free.
  std::snprintf(probe, sizeof probe, "%f", 0.5);
  ASSERT_STREQ(probe, "0,500000") << "the locale is active for printf";

  TestPlug plug(kNParams);
  ConfigureParams(plug, true);
  SetValues(plug, 0.5, 1234.5, 1.0, 12.25);
  IChunkBuffer chunk;
  ASSERT_TRUE(plug.SerializeParams(&chunk));
  const std::string text = TextOfBlock(chunk);
  EXPECT_NE(text.find("val=\"0.500000\""), std::string::npos) << text;
  EXPECT_NE(text.find("val=\"1234.500000\""), std::string::npos) << text;
  // The values are changed before the reload, so finding the saved values again shows the reader
  // parsed the '.' numbers under the comma locale.
  SetValues(plug, 0.0, 20.0, 0.0, 0.0);
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), chunk.Size());
  EXPECT_EQ(Values(plug), (std::vector<double>{0.5, 1234.5, 1.0, 12.25}));
}

}  // namespace
