/*
 * Holds the one process-wide host function table and the state behind it. The static entry points
 * the plug-in calls reach the single instance through Get(). They answer from the configured
 * version word, gestalt value and quantum, and they queue the rebuild tokens they receive. Tokens
 * are copied into a mutex-guarded queue on arrival. TakeTokens empties the whole queue, while
 * TakeRebuildRequests removes only the well-formed tokens of one process id.
 */
#include "platform/rtas_host/HostServices.h"

#include <cstring>

namespace {

// Little-endian whatever the machine's byte order: bytes 01 00 00 00 read as 1.
uint32_t ReadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

HostServices& HostServices::Get() {
  // Built on first use, which also installs the table; a function-local static is initialised
  // once, even when the first calls come at the same time.
  static HostServices services;
  return services;
}

HostServices::HostServices() {
  mTable.getVersion = &HostServices::GetVersion;
  mTable.gestalt = &HostServices::Gestalt;
  mTable.getMaximumRTASQuantum = &HostServices::MaximumQuantum;
  mTable.dispatchToken = &HostServices::DispatchToken;
  mTable.unregisterDirectMidiClient = &HostServices::UnregisterMidiClient;
  // The host's own copy of the library answers from the same table as the plug-in's.
  InstallHostFunctions(&mTable);
}

int16_t HostServices::GetVersion() {
  // Every call is counted, so VersionCalls() reports how often the plug-in asked.
  ++Get().mVersionCalls;
  return Get().mVersionWord;
}

int HostServices::Gestalt(OSType selector, int32_t* answer) {
  // A null answer is refused with -1. Only the quantum selector gets the configured value; every
  // other selector is answered with 0 and success.
  if (!answer) return -1;
  *answer = selector == kGestaltQuantumSelector ? Get().mGestalt : 0;
  return 0;
}

int HostServices::MaximumQuantum() {
  return Get().mQuantum;
}

int HostServices::DispatchToken(void* token) {
  if (!token) return -1;
  // The token must point to at least 38 readable bytes. It is copied at once, before the lock is
  // taken, so the queue never refers to the caller's memory.
  Token copy;
  std::memcpy(copy.data(), token, copy.size());
  std::lock_guard<std::mutex> lock(Get().mLock);
  Get().mTokens.push_back(copy);
  return 0;
}

void HostServices::UnregisterMidiClient(void*) {}

std::vector<HostServices::Token> HostServices::TakeTokens() {
  std::lock_guard<std::mutex> lock(mLock);
  std::vector<Token> out;
  // Swapping hands over the whole queue under the lock and leaves it empty.
  out.swap(mTokens);
  return out;
}

bool HostServices::ParseToken(const Token& t, int32_t* processId) {
  const unsigned char* p = t.data();
  // Each field is read little-endian. The id at offset 0 must equal the one at offset 20, and byte
  // 36 must hold 38 with byte 37 zero; only then is the id reported, as a signed value.
  const bool ok = ReadLE32(p + 4) == FourCC("SETV") && ReadLE32(p + 8) == FourCC("WNRS") &&
                  ReadLE32(p + 12) == FourCC("DGDN") && ReadLE32(p + 16) == FourCC("Proc") &&
                  ReadLE32(p) == ReadLE32(p + 20) && ReadLE32(p + 24) == 0 && ReadLE32(p + 28) == 0 &&
                  ReadLE32(p + 32) == 0 && p[36] == 38 && p[37] == 0;
  if (ok && processId) *processId = static_cast<int32_t>(ReadLE32(p));
  return ok;
}

int HostServices::TakeRebuildRequests(int32_t processId) {
  std::lock_guard<std::mutex> lock(mLock);
  int n = 0;
  // erase returns the next element, so the iterator moves on only when nothing was removed; tokens
  // of other processes, and malformed ones, keep their order.
  for (auto it = mTokens.begin(); it != mTokens.end();) {
    int32_t id = 0;
    if (ParseToken(*it, &id) && id == processId) {
      it = mTokens.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}
