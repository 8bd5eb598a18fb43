#pragma once
// Reading the text/uri-list a file manager hands over when a file is dropped on a window.

#include <string>

// The local path of the list's first entry when that entry is a file: URI ("file:///a%20b.wav"
// or "file://localhost/..."), percent-decoded; "" when the first entry is anything else (another
// scheme, another host, a relative or malformed path). Comment lines ("#...") are skipped.
std::string FirstFileFromUriList(const std::string& list);
