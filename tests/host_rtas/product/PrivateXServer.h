#pragma once
// An X server of a test's own (Xvfb), which the test can take away from the programs using it, and
// a look at its top-level windows. The server ends with the test program, however that ends. Kept
// apart from Xlib's headers, whose names clash with the host's.
#include <sys/types.h>

#include <string>

class PrivateXServer {
 public:
  // Ok() is false where Xvfb is not installed or does not start. screen: "WIDTHxHEIGHTxDEPTH".
  explicit PrivateXServer(const std::string& screen = "1600x1200x24");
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
