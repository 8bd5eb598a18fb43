#pragma once
// Starting helper programs (dialog tools, the link opener) with an argument vector: no shell ever
// sees the arguments, so a file name or URL is passed as it stands.
//
// A program we wait for (RunProgram: a dialog, until a person answers) is ours for that time only,
// all of it, the children it starts included: it ends when its answer is no longer wanted, and with
// the process that started it, however that process ends (a signal, a crash, SIGKILL). A keeper
// process of ours runs it in a process group of its own and holds a line to this process; when the
// line goes (the wait was stopped, or this process ended) or the program has ended, the keeper ends
// the program's whole group (SIGTERM, SIGKILL for what is still there a second later).

#include <functional>
#include <string>
#include <vector>

struct SpawnResult {
  bool started = false;  // false: the program could not be started (not installed ...)
  bool stopped = false;  // the wait was stopped: the program was ended unanswered
  int exitCode = -1;     // -1 when it did not exit normally
  std::string output;    // its standard output, when asked for
};

// How often a wait asks whether it is to stop.
constexpr int kSpawnStopCheckMs = 50;

// Runs argv[0] (looked up in PATH) and waits for it to end, or until `stop` (asked every
// kSpawnStopCheckMs while it runs; none: never) returns true. With captureOutput the program's
// standard output is collected (at most maxOutput bytes are kept) until the program has ended: what
// a child it left behind would still print is not waited for. Safe to call from any thread.
SpawnResult RunProgram(const std::vector<std::string>& argv, bool captureOutput, size_t maxOutput = 65536,
                       const std::function<bool()>& stop = nullptr);
// Starts argv[0] and does not wait; a background thread reaps it. False when it could not start.
bool StartProgram(const std::vector<std::string>& argv);
