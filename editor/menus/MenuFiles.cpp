/*
 * Provides the menu helpers for UTF-8 text and folder listings. CharacterStarts finds where each
 * code point begins, so EllipsizeMiddle and FirstCharacters cut only on character boundaries.
 * ListMenuFiles scans a folder with scandir in strcmp order and keeps the regular files whose
 * names end in the extension.
 */
#include "editor/menus/MenuFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

// A UTF-8 continuation byte has the form 10xxxxxx; every other byte starts a character.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offsets where each character starts, plus the end.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if (!IsContinuationByte(static_cast<unsigned char>(text[i]))) starts.push_back(i);
  // The end offset lets starts[count] serve as the cut after the last character: "aé" (3 bytes)
  // gives {0, 1, 3} and count 2.
  starts.push_back(text.size());
  return starts;
}

// Byte order, whatever the locale: alphasort collates with strcoll.
int ByteOrder(const struct dirent** a, const struct dirent** b) { return std::strcmp((*a)->d_name, (*b)->d_name); }

bool IsRegularFile(const std::string& folder, const struct dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + entry->d_name;
  // lstat, not stat, so a symbolic link is judged as itself and left out.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string EllipsizeMiddle(const std::string& text, int maxLength) {
  if (maxLength < 7) return text;
  const std::vector<size_t> starts = CharacterStarts(text);
  const int count = static_cast<int>(starts.size()) - 1;
  if (count < maxLength) return text;
  const int head = maxLength / 2 - 2;
  const int tail = maxLength - maxLength / 2 - 3;
  // With maxLength 10 and a 12-character name, head is 3 and tail is 2, giving characters 0..2, "
  // ... " and characters 10..11.
  return text.substr(0, starts[head]) + " ... " + text.substr(starts[count - tail]);
}

std::string FirstCharacters(const std::string& text, int maxChars) {
  if (maxChars <= 0) return std::string();
  const std::vector<size_t> starts = CharacterStarts(text);
  const int count = static_cast<int>(starts.size()) - 1;
  if (count <= maxChars) return text;
  return text.substr(0, starts[maxChars]);
}

std::vector<MenuFile> ListMenuFiles(const std::string& folder, const std::string& extension, int limit) {
  std::vector<MenuFile> files;
  if (folder.empty() || extension.empty()) return files;
  struct dirent** entries = nullptr;
  const int n = ::scandir(folder.c_str(), &entries, nullptr, ByteOrder);
  if (n < 0) return files;
  for (int i = 0; i < n; ++i) {
    const std::string name = entries[i]->d_name;
    // Only names that end in the extension: the item's text plus the extension is the file.
    const bool matches = name.size() > extension.size() &&
                         name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    // IsRegularFile comes last, so the lookup runs only for matching names within the limit.
    if (matches && static_cast<int>(files.size()) <= limit && IsRegularFile(folder, entries[i]))
      files.push_back({name.substr(0, name.size() - extension.size()), name});
    // Every entry is freed, whether or not it was kept, because the MenuFile holds its own copies
    // of the name.
    std::free(entries[i]);
  }
  std::free(entries);
  return files;
}
