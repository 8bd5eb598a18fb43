// The file list another program hands over with a drop: whatever the bytes, the reader returns
// nothing or an absolute path without NUL bytes, never longer than the list itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desktop/UriList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::string path = FirstFileFromUriList(list);
  if (path.empty()) return 0;
  if (path[0] != '/' || path.find('\0') != std::string::npos || path.size() > size) std::abort();
  return 0;
}
