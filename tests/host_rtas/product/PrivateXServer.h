#pragma once
// An X server of a test's own (Xvfb), which the test can take away from the programs using it, and
// a look at its top-level windows. The server ends with the test program, however that ends. Kept
// apart from Xlib's headers, whose names clash with the host's.
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PrivateXServer {
 public:
  // Ok() is false where Xvfb is not installed or does not start. screen: "WIDTHxHEIGHTxDEPTH";
  // options: more of the server's own ("-maxclients", "64").
  explicit PrivateXServer(const std::string& screen = "1600x1200x24",
                          const std::vector<std::string>& options = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool Ok() const { return !mDisplay.empty(); }
  const std::string& Display() const { return mDisplay; }
  pid_t Pid() const { return mPid; }
  // Whether a viewable top-level window has this title.
  bool HasWindowNamed(const char* title) const;
  // Ends the server at once (SIGKILL), as a crash does.
  void Kill();

 private:
  pid_t mPid = -1;
  std::string mDisplay;
};

// A display of the test's own in front of a private server: every connection made to it is passed
// on to the server, until the test has it go as a server goes, at a chosen step of a connection
// opened from then on: every connection through it is dropped there and then (what came in the
// same read is not passed on), and none is taken any more. The programs on it see their display go
// at that step, while the server stays for the test's own connections. Ends with the test program.
class VanishingXDisplay {
 public:
  // The steps of a connection.
  enum class Step {
    kSetUp,         // the client has sent its set-up: the server's answer never comes
    kFirstRequest,  // the client has the server's answer, and sends its first request
    kRequest,       // the client sends its count-th request of a kind (its major opcode)
    kEvent,         // the server sends the client its count-th event of a kind (its type)
  };
  explicit VanishingXDisplay(const PrivateXServer& server);
  ~VanishingXDisplay();
  VanishingXDisplay(const VanishingXDisplay&) = delete;
  VanishingXDisplay& operator=(const VanishingXDisplay&) = delete;

  bool Ok() const { return !mDisplay.empty(); }
  const std::string& Display() const { return mDisplay; }
  // The display goes at `step` of the nth connection made from now on (1: the next one); `kind`
  // and `count` for a request's or an event's step.
  void GoAt(int nth, Step step, int kind = 0, int count = 1);
  bool Gone() const { return mGone; }

 private:
  struct Packets;
  struct Passage;
  void Run();

  std::string mServer, mDisplay;
  int mListener = -1;
  int mStop[2] = {-1, -1};
  std::mutex mMutex;
  int mAccepted = 0;  // under mMutex, as the ones below
  int mGoesAt = 0;    // the number of the connection at whose step it goes; 0: none
  Step mStep = Step::kSetUp;
  int mKind = 0, mCount = 1;
  std::atomic<bool> mGone{false};
  std::thread mThread;
};
