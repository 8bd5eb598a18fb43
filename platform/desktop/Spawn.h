#pragma once
// Starting helper programs (dialog tools, the link opener) with posix_spawnp and an argument
// vector: no shell ever sees the arguments, so a file name or URL is passed as it stands.

#include <functional>
#include <string>
#include <vector>

// Optional observers of a run: started gets the child's id right after it starts; finishing runs
// just before the child is reaped (until then its id cannot be reused, so signalling it between
// the two is safe).
struct SpawnWatch {
  std::function<void(int pid)> started;
  std::function<void()> finishing;
};

struct SpawnResult {
  bool started = false;  // false: the program could not be started (not installed ...)
  int exitCode = -1;     // -1 when it did not exit normally
  std::string output;    // its standard output, when asked for
};

// Runs argv[0] (looked up in PATH) and waits for it. With captureOutput the program's standard
// output is collected (at most maxOutput bytes are kept). Safe to call from any thread.
SpawnResult RunProgram(const std::vector<std::string>& argv, bool captureOutput, size_t maxOutput = 65536,
                       const SpawnWatch* watch = nullptr);
// Starts argv[0] and does not wait; a background thread reaps it. False when it could not start.
bool StartProgram(const std::vector<std::string>& argv);
