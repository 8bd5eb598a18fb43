#pragma once
// The stand-in host's side of the host functions: the version word, the quantum query, and the
// editor rebuild requests it receives. One set per host program; tests configure it.
//
// Threads: the plug-in may call the functions from any thread; the settings are written before
// instances exist and the token queue has its own lock.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/rtas_sdk/HostFunctions.h"

// The version this host announces when it runs the plug-in for a user (render, editor): 10.0.
constexpr int16_t kUserSessionVersionWord = 0x0A00;

class HostServices {
 public:
  using Token = std::array<unsigned char, 38>;

  static HostServices& Get();
  // The table to hand to a bundle at load (and to install in a statically linked plug-in).
  const HostFunctions* Functions() const { return &mTable; }

  void Configure(int16_t versionWord, int32_t quantumGestalt, int quantum) {
    mVersionWord = versionWord;
    mGestalt = quantumGestalt;
    mQuantum = quantum;
  }
  int VersionCalls() const { return mVersionCalls; }
  void ResetCounters() { mVersionCalls = 0; }

  // Rebuild requests received since the last call, oldest first.
  std::vector<Token> TakeTokens();
  // The well-formed requests for one process, taken out of the queue; the others stay.
  int TakeRebuildRequests(int32_t processId);
  // Reads a well-formed request: the four codes, the same process id twice, zeros, length 38.
  static bool ParseToken(const Token& token, int32_t* processId);

 private:
  HostServices();
  static int16_t GetVersion();
  static int Gestalt(OSType selector, int32_t* answer);
  static int MaximumQuantum();
  static int DispatchToken(void* token);
  static void UnregisterMidiClient(void* client);

  HostFunctions mTable;
  int16_t mVersionWord = 0x0800;
  int32_t mGestalt = 0;
  int mQuantum = 0;
  int mVersionCalls = 0;
  std::mutex mLock;
  std::vector<Token> mTokens;
};
