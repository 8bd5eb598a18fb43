#include "platform/desktop/UriList.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FirstFileFromUriList(const std::string& list) {
  size_t start = 0;
  std::string uri;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    uri = line;
    break;
  }
  // A URI carries no raw control bytes (they come percent-encoded); a list that does is not one.
  for (unsigned char c : uri) {
    if (c < 0x20 || c == 0x7F) return std::string();
  }
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::string();
  std::string rest = uri.substr(scheme.size());
  // The host part: empty or "localhost" only; a file on another machine is not ours to open.
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::string();
  const std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::string();
  rest.erase(0, slash);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      if (i + 2 >= rest.size()) return std::string();
      const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::string();
      const char c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return std::string();
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path.size() > 1 || path == "/" ? path : std::string();
}
