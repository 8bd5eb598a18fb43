// A user who once chose "Save as Default" has a default.vrx in the real data folder, and every
// instance of the plug-in starts from it. The tests must not: each test program runs in a home of
// its own. Here a user's home holding such a file (other settings than the plug-in's own start)
// stands in for the real one: cases whose results hang on the starting settings run again in a
// program of their own, pointed at that home as a developer's shell points them (HOME alone, or
// the XDG folders too), and must pass; the user's file is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host_rtas/product/HostProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kUsersDefault =
    "<?xml version=\"1.0\" ?>\n"
    "<PresetXMLTree version=\"1\">\n"
    "    <PluginVendor>Quendrasyn</PluginVendor>\n"
    "    <PluginName>VORNMono</PluginName>\n"
    "    <PluginVersion>2.2.5</PluginVersion>\n"
    "    <Preset name=\"Mine\">\n"
    "        <Parameter>\n"
    "            <Param name=\"Output Gain\" val=\"5.000000\" />\n"
    "            <Param name=\"dEQ Threshold\" val=\"-30.000000\" />\n"
    "            <Param name=\"dEQ Mix\" val=\"50.000000\" />\n"
    "        </Parameter>\n"
    "    </Preset>\n"
    "</PresetXMLTree>\n";

TEST(UserFolders, ADefaultPresetInTheUsersOwnFolderChangesNoResult) {
  vorn::test::TempDir user("vorn_user");
  ASSERT_FALSE(user.Path().empty());
  const std::string home = user.Path().substr(0, user.Path().size() - 1);
  const std::string folder = home + "/.local/share/VORNMono/RTAS/";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  std::ofstream(folder + "default.vrx", std::ios::binary) << kUsersDefault;

  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  const std::string cases = "--gtest_filter='ProductRender.DryMixNullsAgainstTheInput:"
                            "VornHost.TheSameDefaultStateDrawsOnePicture'";
  const struct {
    const char* name;
    std::string environment;
  } shells[] = {
      {"HOME only", "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME='" + home + "'"},
      {"XDG folders", "env HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' XDG_CONFIG_HOME='" + home +
                          "/.config' XDG_CACHE_HOME='" + home + "/.cache'"},
  };
  for (const auto& shell : shells) {
    SCOPED_TRACE(shell.name);
    int status = -1;
    const std::string out = vorn::test::ShellOutput(shell.environment + " " + self + " " + cases + " 2>&1", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 2 tests."), std::string::npos) << out;
    EXPECT_EQ(ReadWholeFile(folder + "default.vrx"), kUsersDefault);
  }
  // Nothing else was written into the user's home either.
  int entries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

}  // namespace
