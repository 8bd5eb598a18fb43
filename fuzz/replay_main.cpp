// Without libFuzzer, a fuzz target is linked with this driver: it feeds every file of the seed
// corpus folders (or single files) named on the command line to the target once, so the corpus
// stays a regression test under the sanitizers of the ordinary test build.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ReplayFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!IsDirectory(arg)) {
      failures += ReplayFile(arg);
      ++files;
      continue;
    }
    DIR* dir = opendir(arg.c_str());
    if (!dir) continue;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name == "README.md") continue;  // the corpus's notes
      failures += ReplayFile(arg + "/" + name);
      ++files;
    }
    closedir(dir);
  }
  // An empty corpus is a broken test, not a pass.
  if (files == 0) {
    std::fprintf(stderr, "no corpus files found\n");
    return 1;
  }
  std::printf("replayed %d inputs\n", files);
  return failures == 0 ? 0 : 1;
}
