// The dialog answer file: whatever its bytes, reading it either fails and queues nothing, or
// queues answers that the services then give out without ever naming a button the box lacks.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/ScriptedServices.h"
#include "tests/support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = vorn::test::TempPattern("vorn-fuzz-answers-XXXXXX");
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
  }
  ::close(fd);
  ScriptedServices services;
  const bool loaded = services.LoadAnswerFile(path);
  ::unlink(path.c_str());
  for (int i = 0; i < 4; ++i) {
    const int answer = services.MessageBox("t", "c", {"Yes", "No"});
    if (answer < -1 || answer > 1) std::abort();
    if (!loaded && answer != -1) std::abort();
    std::string chosen;
    if (services.FileDialog(false, "/d", "", {}, &chosen) && (!loaded || chosen.empty())) std::abort();
    uint16_t rgb[3] = {1, 2, 3};
    if (services.PickColor(rgb) && !loaded) std::abort();
  }
  return 0;
}
