#pragma once
// The descriptors as the program found them when it started.
//
// A program started with standard input, output or error closed would give that number (0, 1 or 2)
// to the first file it opens, and what is meant for the stream (a warning, the summary, an output
// sent to "-") would go into that file. So the first thing the program does is to hold each closed
// one open, on nothing a name could lead to but the stream itself: a path-only descriptor of an
// unnamed socket of its own, whose reads and writes fail as on a closed descriptor and which no
// program it starts can open by any name ("No such device or address"). Without /proc (a chroot, a
// small container) no name leads to a descriptor at all, and a path-only descriptor of the root
// folder, which reads and writes as a closed one too, holds the number. Messages to a closed
// standard error are lost and nothing else; a summary written to a closed standard output fails to
// be written, as it did.
//
// A name that leads to a descriptor (/dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N,
// /proc/PID/fd/N, /dev/stdin, /dev/stdout, /dev/stderr, any spelling of them, a symbolic link to
// one) means the file open there when the program started: not what the program itself opens at
// that number later (its input, the plug-in), nor the path the link's text gives (a file deleted or
// replaced since: "NAME (deleted)", "pipe:[...]"). Such a link is recognised by where it lies, in a
// process's fd folder, not by its text. The names on the command line are followed before any file
// is opened (HoldNamedDescriptors), and what is open at each descriptor they lead to is held: a
// copy of this program's descriptor (sharing its offset, as standard output's is shared), a
// path-only descriptor of what another process has open. A closed standard stream, or a descriptor
// where nothing was open, is remembered as closed: such a name reaches no file.
//
// Threads: HoldClosedStandardStreams and HoldNamedDescriptors run once, before any other thread and
// any file; the rest runs on the thread that runs the command.

#include <string>
#include <vector>

// Holds each closed standard stream; false with a message where that cannot be done.
bool HoldClosedStandardStreams(std::string* error);
// Whether standard input (0), output (1) or error (2) was closed when the program started.
bool StandardStreamClosed(int fd);
// "standard input", "standard output" or "standard error".
const char* StandardStreamName(int fd);

// Follows each name, and holds what is open at the descriptor it leads to (see above).
void HoldNamedDescriptors(const std::vector<std::string>& names);

// The descriptor a name leads to, or through (a folder open there).
struct NamedDescriptor {
  bool own = false;       // this program's descriptor (else another process's)
  int number = -1;        // its number in its process
  int held = -1;          // this program's hold of what was open there at the start; -1 where nothing was
  std::string rest;       // the rest of the name, inside the folder open there; "" for the descriptor itself
  std::string whyClosed;  // where nothing was open: "standard input is closed", "descriptor 3 is closed"
};
// The descriptor a name leads to, or null for none. A name not held at the start (the program's own
// "/proc/self/fd/1") is followed now, and one of this program's descriptors taken as it stands.
const NamedDescriptor* DescriptorNamed(const std::string& path);
// The path by which the program reaches what a name meant at the start: the name itself, or a path
// through the descriptor held ("/proc/self/fd/H", and the rest of the name); "" where it leads to a
// descriptor where nothing was open (WhyClosed says so).
std::string PathFromTheStart(const std::string& path);
// Why a name reaches nothing ("standard error is closed", "descriptor 3 is closed"), or "".
std::string WhyClosed(const std::string& path);
// Whether an input's path names standard input: "-", or a name that leads to descriptor 0.
bool NamesStandardInput(const std::string& path);
