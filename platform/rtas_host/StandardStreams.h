#pragma once
// The standard streams as the program found them. A program started with standard input, output or
// error closed would give that number (0, 1 or 2) to the first file it opens, and what is meant for
// the stream (a warning, the summary, an output sent to "-") would go into that file. So the first
// thing the program does is to hold each closed one open on /dev/null, as careful tools do, the
// wrong way round (standard input for writing, output and error for reading): every read or write
// of it still fails as on a closed descriptor. Messages to a closed standard error are lost and
// nothing else; a summary written to a closed standard output fails to be written, as it did.
//
// Threads: HoldClosedStandardStreams runs once, before any other thread and any file; the rest only
// reads what it found.

#include <string>

// Holds each closed standard stream; false with a message where /dev/null cannot be opened.
bool HoldClosedStandardStreams(std::string* error);
// Whether standard input (0), output (1) or error (2) was closed when the program started.
bool StandardStreamClosed(int fd);
// Whether an input's path names standard input: "-" or one of the system's names for it.
bool NamesStandardInput(const std::string& path);
