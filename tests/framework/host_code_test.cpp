#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/HostCode.h"

namespace {

TEST(HostCode, NameToCodeToDisplayName) {
  struct Case {
    const char* name;
    int code;
    const char* display;
  };
  const Case cases[] = {
      {"ProTools", 2, "ProTools"},
      {"Live 9", 9, "Live"},
      {"LiveProfessor 2", 45, "LiveProfessor"},  // the longer key is tested first
      {"Adobe Audition CC", 17, "Audition"},
      {"GoldWave", 17, "Audition"},  // "gold" comes before "gwvst"
      {"GWVST host", 31, "GoldWave"},
      {"Digital Performer", 23, "DigitalPerformer"},
      {"digital protools", 23, "DigitalPerformer"},  // earliest key in the table, not in the name
      {"Vegas Pro", 6, "Unknown"},
      {"", 0, "Unknown"},
      {"Some Unheard-of Host", 0, "Unknown"},
      {"REAPER64", 1, "Reaper"},
      {"bitwig", 0, "Unknown"},
      {"Bitwig Studio", 33, "Bitwig"},
      {"iZotope RX 10", 37, "iZotope RX Audio Editor"},
      {"izotoperx", 0, "Unknown"},
      {"Blue Cat's VST Host", 39, "Blue Cat's VST Host"},
      {"Wavosaur", 44, "Wavosaur"},
      {"Cubase with Nuendo", 3, "Cubase"},
      {"Ableton Live Suite", 9, "Live"},
      {"FRUITY LOOPS", 7, "FLStudio"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchHostName(c.name), c.code) << c.name;
    EXPECT_STREQ(HostCodeToName(MatchHostName(c.name)), c.display) << c.name;
  }
  EXPECT_EQ(MatchHostName(nullptr), 0);
}

TEST(HostCode, DisplayNamesOfEveryCode) {
  for (int code : {-1, 0, 6, 10, 11, 19, 46, 1000}) EXPECT_STREQ(HostCodeToName(code), "Unknown") << code;
  EXPECT_STREQ(HostCodeToName(1), "Reaper");
  EXPECT_STREQ(HostCodeToName(5), "Sonar");
  EXPECT_STREQ(HostCodeToName(45), "LiveProfessor");
  // The longest display name fits the 24 characters callers used to reserve.
  size_t longest = 0;
  for (int code = 0; code <= 45; ++code) longest = std::max(longest, std::strlen(HostCodeToName(code)));
  EXPECT_EQ(longest, 23u);
}

TEST(HostCode, FormatAndArchitectureNames) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {{0, "VST2"}, {1, "VST3"}, {2, "AU"}, {3, "RTAS"},
                        {4, "AAX"},  {5, "App"},  {6, ""},   {-1, ""}};
  for (const Case& c : cases) EXPECT_STREQ(PluginFormatName(c.code), c.name) << c.code;
  EXPECT_STREQ(PluginArchName(), "x32");
}

// Host names come from outside: any length is matched without a fixed buffer, and the bounded
// lower-casing copy never writes past its field.
TEST(HostCode, LongNamesAndBoundedLowerCaseCopy) {
  const std::string padding(5000, 'x');
  EXPECT_EQ(MatchHostName((padding + "ProTools").c_str()), 2);
  char out[8];
  std::memset(out, '#', sizeof out);
  CopyLowerCase(out, 5, "ABCDEFGH");
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(out[5], '#');
  CopyLowerCase(out, sizeof out, "\xC4Mix");  // bytes above 127 go through tolower unharmed
  EXPECT_STREQ(out, "\xC4mix");
  CopyLowerCase(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
}

}  // namespace
