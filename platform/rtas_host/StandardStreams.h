#pragma once
// The standard streams as the program found them. A program started with standard input, output or
// error closed would give that number (0, 1 or 2) to the first file it opens, and what is meant for
// the stream (a warning, the summary, an output sent to "-") would go into that file. So the first
// thing the program does is to hold each closed one open, on nothing a name could lead to but the
// stream itself: a path-only descriptor of an unnamed socket of its own. Every read or write of it
// fails as on a closed descriptor, opening any name of it (/dev/stderr, /dev/fd/0, a link to them)
// fails ("No such device or address") in this program and in the programs it starts, and its
// device and inode are the stream's alone, so that an output reaching it by any chain of names is
// recognised. Messages to a closed standard error are lost and nothing else; a summary written to a
// closed standard output fails to be written, as it did.
//
// Threads: HoldClosedStandardStreams runs once, before any other thread and any file; the rest only
// reads what it found.

#include <string>

// Holds each closed standard stream; false with a message where that cannot be done.
bool HoldClosedStandardStreams(std::string* error);
// Whether standard input (0), output (1) or error (2) was closed when the program started.
bool StandardStreamClosed(int fd);
// The standard stream closed at the start that a path leads to, through any chain of names
// ("/dev/stderr", "/proc/self/fd/0", a symbolic link to either), or -1 for none.
int ClosedStandardStreamAt(const std::string& path);
// "standard input", "standard output" or "standard error".
const char* StandardStreamName(int fd);
// Whether an input's path names standard input: "-" or one of the system's names for it.
bool NamesStandardInput(const std::string& path);
