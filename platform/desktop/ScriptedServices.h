#pragma once
// PlatformServices answered from a script instead of a person: queues of answers filled by a test
// (or read from an answer file), and a transcript of every call. A call without a queued answer
// ends without a choice (message box -1, dialogs cancelled). Thread-safe.
//
// Answer file: one answer per line, "#" starts a comment:
//   message <button index 0..2, -1 for none>
//   file <path>            file -            (cancel)
//   color <r16> <g16> <b16> (each 0..65535)  color -
//   link <0|1>             (whether opening succeeds; default 1)

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/PlatformServices.h"

class ScriptedServices : public PlatformServices {
 public:
  ScriptedServices() = default;
  // False when the file cannot be read or has a line it does not understand (nothing is queued).
  bool LoadAnswerFile(const std::string& path);

  void PushMessageAnswer(int buttonIndex);
  void PushFileAnswer(const std::string& path);  // "" cancels
  void PushColorAnswer(bool ok, uint16_t r = 0, uint16_t g = 0, uint16_t b = 0);
  void SetLinkResult(bool ok);
  // Cursor backend: where the pointer is, and whether hide or show fail.
  void SetPointer(int x, int y);
  void SetCursorFailures(bool hideFails, bool showFails);

  std::vector<std::string> Transcript() const;
  void ClearTranscript();

  int MessageBox(const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons) override;
  bool FileDialog(bool save, const std::string& startDir, const std::string& defaultName,
                  const std::vector<std::string>& types, std::string* chosen) override;
  bool PickColor(uint16_t rgb[3]) override;
  bool OpenTarget(const std::string& target, bool asUrl) override;
  bool HideCursor() override;
  bool ShowCursor() override;
  bool PointerPos(int* x, int* y) override;
  void MoveCursor(int x, int y) override;

 private:
  struct Color {
    bool ok;
    uint16_t rgb[3];
  };
  void Log(const std::string& line);

  mutable std::mutex mMutex;
  std::deque<int> mMessageAnswers;
  std::deque<std::string> mFileAnswers;
  std::deque<Color> mColorAnswers;
  bool mLinkResult = true;
  int mPointerX = 0, mPointerY = 0;
  bool mHideFails = false, mShowFails = false;
  std::vector<std::string> mTranscript;
};
