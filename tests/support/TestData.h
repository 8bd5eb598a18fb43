#pragma once
// Where committed test fixtures live, independent of the folder the test runs in.
#include <string>

namespace vorn::test {

// Absolute path of a file below the source tree, e.g. SourcePath("tests/dsp/data/windows.txt").
inline std::string SourcePath(const std::string& relative) {
  return std::string(VORN_SOURCE_DIR) + "/" + relative;
}

}  // namespace vorn::test
