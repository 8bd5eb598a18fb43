// The 137 parameters against a golden file made by tests/plugin/make_param_golden.py from the
// product's parameter list; their display texts; the table of parameters a partial restore carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"
#include "support/TestData.h"

namespace {

using vorn::test::ScopedDataHome;

// Empty fields are kept: "a||b" split on '|' gives "a", "", "b", and an empty string gives one
// empty part. That is why the caller checks f[10].empty() before splitting the value texts.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The part after the last separator is pushed after the loop, so a trailing separator yields a
  // final empty part.
  parts.push_back(cur);
  return parts;
}

// Each test gets a fresh instance and its own data home. The home is declared before plug, so it
// is built first and destroyed last, and it outlives the instance.
class ParamsTest : public ::testing::Test {
 protected:
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug{CreateVORNMonoInstance()};

  // The text is formatted by the parameter's own formatter into a stack buffer. Returning
  // std::string copies it before the buffer goes out of scope.
  std::string Display(int idx, double value) {
    char text[64];
    plug->GetParam(idx)->FormatValue(value, false, text, true);
    return text;
  }
};

TEST_F(ParamsTest, EveryParameterMatchesTheGoldenFile) {
  // Each golden row holds eleven '|'-separated fields: index, name, kind, min, max, step, default,
  // label, shape, partial-restore flag, and the '^'-separated value texts, each written as
  // "value=text".
  std::ifstream in(vorn::test::SourcePath("tests/plugin/data/params_golden.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '|');
    ASSERT_EQ(f.size(), 11u) << line;
    const int idx = std::atoi(f[0].c_str());
    // Rows must run in index order from 0 with no gaps. Together with the final count check, the
    // file must cover every parameter exactly once.
    ASSERT_EQ(idx, rows);
    ++rows;
    SCOPED_TRACE("parameter " + f[0] + " \"" + f[1] + "\"");
    const IParam* p = plug->GetParam(idx);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetName(), f[1].c_str());
    EXPECT_EQ(p->GetKind(), f[2] == "enum" ? kTypeEnum : kTypeDouble);
    EXPECT_EQ(p->GetMin(), std::strtod(f[3].c_str(), nullptr));
    EXPECT_EQ(p->GetMax(), std::strtod(f[4].c_str(), nullptr));
    EXPECT_EQ(p->GetStep(), std::strtod(f[5].c_str(), nullptr));
    EXPECT_EQ(p->GetDefault(), std::strtod(f[6].c_str(), nullptr));
    // A freshly created instance holds every parameter at its default.
    EXPECT_EQ(p->Value(), p->GetDefault());
    EXPECT_STREQ(p->GetLabel(), f[7].c_str());
    EXPECT_STREQ(p->GetGroup(), "");
    EXPECT_EQ(p->GetShape(), std::strtod(f[8].c_str(), nullptr));
    EXPECT_EQ(p->IsPartialRestore(), f[9] == "1");
    std::vector<std::string> texts = f[10].empty() ? std::vector<std::string>() : Split(f[10], '^');
    ASSERT_EQ(p->CountValueTexts(), static_cast<int>(texts.size()));
    for (int t = 0; t < p->CountValueTexts(); ++t) {
      // This sentinel makes a value that the getter never writes show up in the comparison.
      int value = -12345;
      const std::string got = p->GetValueTextAt(t, &value);
      EXPECT_EQ(std::to_string(value) + "=" + got, texts[static_cast<size_t>(t)]);
    }
  }
  EXPECT_EQ(rows, kNumParams);
}

TEST_F(ParamsTest, DisplayTexts) {
  EXPECT_EQ(Display(kCurrentFilterNr, plug->GetParam(kCurrentFilterNr)->Value()), "7");
  EXPECT_EQ(Display(kGUIScale, plug->GetParam(kGUIScale)->Value()), "100%");
  EXPECT_EQ(Display(kdeq_maxgr, -90.0), "OFF");
  EXPECT_EQ(Display(kdeq_attack, 0.0), "Fast");
  EXPECT_EQ(Display(kdeq_attack, 100.0), "Slow");
  EXPECT_EQ(Display(kdeq_release, 100.0), "Slow");
  EXPECT_EQ(Display(kdeq_selectivity, 100.0), "Sharp");
  EXPECT_EQ(Display(BandParam(11, kFilter_Freq), plug->GetParam(BandParam(11, kFilter_Freq))->Value()), "18000.000");
  const IParam* slope = plug->GetParam(BandParam(0, kFilter_Slope));
  for (int v = 0; v < 16; ++v) EXPECT_EQ(std::string(slope->GetValueText(v)).size(), 5u) << v;
}

TEST(ParamDescriptors, RowsCoverExactlyTheFlaggedParameters) {
  int rows = 0;
  std::set<int> seen;
  // The table ends at the first row with a null identifier. That terminator row must also have a
  // zero index, a zero kind and a null format.
  for (; ParamDescriptorTable[rows].identifier; ++rows) {
    const ParamDescriptor& d = ParamDescriptorTable[rows];
    EXPECT_TRUE(seen.insert(d.paramIdx).second) << "index twice: " << d.paramIdx;
    const std::string format = d.format;
    // Kind 4 rows use double formats with two or three decimals; every other kind uses an integer
    // format.
    EXPECT_TRUE(d.kind == 4 ? (format == "%.2lf" || format == "%.3lf") : format == "%d") << rows;
  }
  EXPECT_EQ(rows, kParamDescriptorCount);
  EXPECT_EQ(ParamDescriptorTable[rows].paramIdx, 0);
  EXPECT_EQ(ParamDescriptorTable[rows].kind, 0);
  EXPECT_EQ(ParamDescriptorTable[rows].format, nullptr);

  static const char* const kFields[7] = {"kFilter_Active", "kFilter_Type", "kFilter_Source", "kFilter_Slope",
                                         "kFilter_Gain",   "kFilter_Freq", "kFilter_Q"};
  static const int kKinds[7] = {2, 3, 3, 3, 4, 4, 4};
  for (int b = 0; b < kNumBands; ++b)
    for (int k = 0; k < 7; ++k) {
      // The first rows are the band fields, seven per band in kFields order. Each band spans eight
      // parameters starting at index 4, and its eighth field has no row. For example, band 2's
      // Gain (k=4) is row 18 and parameter 4+16+4=24.
      const ParamDescriptor& d = ParamDescriptorTable[7 * b + k];
      EXPECT_EQ(d.identifier, std::string(kFields[k]) + "+" + std::to_string(b) + "*FILTER_PARAM");
      EXPECT_EQ(d.paramIdx, 4 + 8 * b + k);
      EXPECT_EQ(d.kind, kKinds[k]);
    }

  const std::set<int> unflagged = [] {
    // The set holds 9 listed indices, one eighth field per band (11, 19, … 99), and 121 to 133
    // inclusive (13 indices). The assertion of 34 therefore holds only with twelve bands.
    std::set<int> s = {0, 2, 100, 109, 110, 118, 119, 135, 136};
    for (int b = 0; b < kNumBands; ++b) s.insert(4 + 8 * b + 7);
    for (int i = 121; i <= 133; ++i) s.insert(i);
    return s;
  }();
  EXPECT_EQ(unflagged.size(), 34u);
  // A parameter has a descriptor row exactly when it is outside the unflagged set.
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(seen.count(i) == 1, unflagged.count(i) == 0) << i;
}

TEST_F(ParamsTest, PartialPresetLoadLeavesUnflaggedParametersAlone) {
  // Every parameter away from its default, saved, then every parameter back to its default and the
  // file loaded as a preset: only flagged parameters take the file's values.
  for (int i = 0; i < kNumParams; ++i) {
    IParam* p = plug->GetParam(i);
    // Each parameter moves to its max, or to its min when the default equals the max. Every value
    // then differs from its default unless min equals max.
    p->SetValue(p->GetDefault() == p->GetMax() ? p->GetMin() : p->GetMax());
  }
  const std::string folder = home.Root() + "/";
  // path starts as the folder, and the save writes the file's full path back through the pointer.
  std::string path = folder;  // the save turns it into the file's path
  std::string name = "All Moved";
  ASSERT_TRUE(plug->SavePresetXMLFile("Quendrasyn", "VORNMono", "2.2.5", &path, "moved", ".vrx", &name, false,
                                      false, std::string()));
  for (int i = 0; i < kNumParams; ++i) plug->GetParam(i)->SetValue(plug->GetParam(i)->GetDefault());
  ASSERT_TRUE(plug->LoadPresetXMLFileWithData("Quendrasyn", "VORNMono", "2.2.5", folder, "moved", ".vrx", &name,
                                              true, false, nullptr));
  // After reloading from all-default values, flagged parameters must show the saved (moved) value
  // and all others must still equal their default.
  for (int i = 0; i < kNumParams; ++i) {
    const IParam* p = plug->GetParam(i);
    if (p->IsPartialRestore())
      EXPECT_NE(p->Value(), p->GetDefault()) << i;
    else
      EXPECT_EQ(p->Value(), p->GetDefault()) << i;
  }
}

}  // namespace
