#pragma once
// Text and folder helpers the editor's menus share: the middle ellipsis of shown names, cuts of
// UTF-8 text on character boundaries, and the listing of a folder's files of one extension for a
// menu.

#include <string>
#include <vector>

// A name of at least maxLength characters (code points, so a UTF-8 character is never split) as its
// first maxLength / 2 - 2 characters, " ... " and its last maxLength - maxLength / 2 - 3: exactly
// maxLength characters. Shorter names, and any name when maxLength is below 7, stay unchanged.
std::string EllipsizeMiddle(const std::string& text, int maxLength);

// The first maxChars characters (code points) of text.
std::string FirstCharacters(const std::string& text, int maxChars);

// One file of a menu listing: the text the item shows (the name without the extension) and the
// name of the file itself, which is what a pick must open.
struct MenuFile {
  std::string text;
  std::string fileName;
};

// The regular files of folder whose names end in extension (".cth") and have something before it,
// in byte order of their names (never the locale's collation), at most limit + 1 of them. Links and
// folders are not listed; when the file system gives no entry type the entry is looked up. An
// unreadable or missing folder lists nothing.
std::vector<MenuFile> ListMenuFiles(const std::string& folder, const std::string& extension, int limit);
