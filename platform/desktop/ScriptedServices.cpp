/*
 * Stands in for the platform's dialogs and cursor calls with answers queued ahead of time instead
 * of a person. LoadAnswerFile and the Push and Set methods fill the queues and settings. Each
 * dialog call takes the front answer of its queue, or gives no choice when the queue is empty, and
 * appends one line to the transcript telling the call and its outcome. Each method that touches
 * shared state holds mMutex for its whole work, and Log relies on that.
 */
#include "platform/desktop/ScriptedServices.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
// A whole decimal number in [lo, hi]; false for anything else (signs, junk, overflow).
bool ReadNumber(const std::string& word, long lo, long hi, long* out) {
  // The empty check matters: strtol reads "" as 0 with end on the terminator, which would pass.
  if (word.empty() || word.size() > 12) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  // Any trailing character rejects the word: for "3x", end stops on 'x'.
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  // No separator goes before the first part, so {"OK","Cancel"} with "/" gives "OK/Cancel".
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}
}  // namespace

bool ScriptedServices::LoadAnswerFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  // The file is parsed into a scratch object, so a bad line returns false with nothing queued.
  // Answers are merged only after every line has been read.
  ScriptedServices parsed;
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    // Everything from the first '#' is dropped, so a comment may follow an answer on the same
    // line.
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind, arg;
    // A blank or comment-only line is skipped, but a kind with no argument fails the whole file.
    if (!(words >> kind)) continue;
    if (!(words >> arg)) return false;
    if (kind == "message") {
      long button = 0;
      if (!ReadNumber(arg, -1, 2, &button)) return false;
      parsed.mMessageAnswers.push_back(static_cast<int>(button));
    } else if (kind == "file") {
      // A lone "-" queues the empty path, which FileDialog treats as a cancel.
      parsed.mFileAnswers.push_back(arg == "-" ? std::string() : arg);
    } else if (kind == "color") {
      Color c{false, {0, 0, 0}};
      // "-" queues an answer with ok false, which PickColor treats as a cancel.
      if (arg != "-") {
        std::string g, b;
        long channels[3] = {0, 0, 0};
        if (!(words >> g >> b) || !ReadNumber(arg, 0, 65535, &channels[0]) || !ReadNumber(g, 0, 65535, &channels[1]) ||
            !ReadNumber(b, 0, 65535, &channels[2])) {
          return false;
        }
        c = Color{true, {static_cast<uint16_t>(channels[0]), static_cast<uint16_t>(channels[1]),
                         static_cast<uint16_t>(channels[2])}};
      }
      parsed.mColorAnswers.push_back(c);
    } else if (kind == "link") {
      // Any argument but "0" means success, and the file's last link line wins.
      parsed.mLinkResult = arg != "0";
    } else {
      return false;
    }
  }
  // Queued answers go behind those already pushed. The link result is always replaced, with true
  // when the file has no link line, since parsed starts at the default.
  std::lock_guard<std::mutex> lock(mMutex);
  for (int a : parsed.mMessageAnswers) mMessageAnswers.push_back(a);
  for (auto& f : parsed.mFileAnswers) mFileAnswers.push_back(f);
  for (auto& c : parsed.mColorAnswers) mColorAnswers.push_back(c);
  mLinkResult = parsed.mLinkResult;
  return true;
}

void ScriptedServices::PushMessageAnswer(int buttonIndex) {
  std::lock_guard<std::mutex> lock(mMutex);
  mMessageAnswers.push_back(buttonIndex);
}

void ScriptedServices::PushFileAnswer(const std::string& path) {
  std::lock_guard<std::mutex> lock(mMutex);
  mFileAnswers.push_back(path);
}

void ScriptedServices::PushColorAnswer(bool ok, uint16_t r, uint16_t g, uint16_t b) {
  std::lock_guard<std::mutex> lock(mMutex);
  mColorAnswers.push_back(Color{ok, {r, g, b}});
}

void ScriptedServices::SetLinkResult(bool ok) {
  std::lock_guard<std::mutex> lock(mMutex);
  mLinkResult = ok;
}

void ScriptedServices::SetPointer(int x, int y) {
  std::lock_guard<std::mutex> lock(mMutex);
  mPointerX = x;
  mPointerY = y;
}

void ScriptedServices::SetCursorFailures(bool hideFails, bool showFails) {
  std::lock_guard<std::mutex> lock(mMutex);
  mHideFails = hideFails;
  mShowFails = showFails;
}

std::vector<std::string> ScriptedServices::Transcript() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mTranscript;
}

void ScriptedServices::ClearTranscript() {
  std::lock_guard<std::mutex> lock(mMutex);
  mTranscript.clear();
}

// Takes no lock of its own: every caller already holds mMutex.
void ScriptedServices::Log(const std::string& line) { mTranscript.push_back(line); }

int ScriptedServices::MessageBox(const std::string& text, const std::string& caption,
                                 const std::vector<std::string>& buttons) {
  std::lock_guard<std::mutex> lock(mMutex);
  int answer = -1;
  if (!mMessageAnswers.empty()) {
    answer = mMessageAnswers.front();
    mMessageAnswers.pop_front();
  }
  // An index past the last button is reported as -1, like an empty queue: 2 with buttons {Yes, No}
  // gives -1.
  if (answer >= static_cast<int>(buttons.size())) answer = -1;
  Log("message [" + caption + "] " + text + " {" + Join(buttons, "/") + "} -> " + std::to_string(answer));
  return answer;
}

bool ScriptedServices::FileDialog(bool save, const std::string& startDir, const std::string& defaultName,
                                  const std::vector<std::string>& types, std::string* chosen) {
  std::lock_guard<std::mutex> lock(mMutex);
  std::string answer;
  if (!mFileAnswers.empty()) {
    answer = mFileAnswers.front();
    mFileAnswers.pop_front();
  }
  Log(std::string(save ? "save" : "open") + " in " + startDir + " name " + defaultName + " types " +
      Join(types, " ") + " -> " + (answer.empty() ? "cancel" : answer));
  // An empty answer, queued or from an empty queue, cancels and leaves *chosen untouched.
  if (answer.empty()) return false;
  if (chosen) *chosen = answer;
  return true;
}

bool ScriptedServices::PickColor(uint16_t rgb[3]) {
  std::lock_guard<std::mutex> lock(mMutex);
  Color c{false, {0, 0, 0}};
  if (!mColorAnswers.empty()) {
    c = mColorAnswers.front();
    mColorAnswers.pop_front();
  }
  // The log line shows the colour the picker was opened with, then what it returns.
  Log("color " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + " -> " +
      (c.ok ? std::to_string(c.rgb[0]) + " " + std::to_string(c.rgb[1]) + " " + std::to_string(c.rgb[2])
            : std::string("cancel")));
  if (!c.ok) return false;
  // rgb is overwritten only for an answer with ok set.
  for (int i = 0; i < 3; ++i) rgb[i] = c.rgb[i];
  return true;
}

bool ScriptedServices::OpenTarget(const std::string& target, bool asUrl) {
  std::lock_guard<std::mutex> lock(mMutex);
  Log(std::string(asUrl ? "url " : "file ") + target);
  return mLinkResult;
}

bool ScriptedServices::HideCursor() {
  std::lock_guard<std::mutex> lock(mMutex);
  Log(mHideFails ? "hide cursor failed" : "hide cursor");
  return !mHideFails;
}

bool ScriptedServices::ShowCursor() {
  std::lock_guard<std::mutex> lock(mMutex);
  Log(mShowFails ? "show cursor failed" : "show cursor");
  return !mShowFails;
}

bool ScriptedServices::PointerPos(int* x, int* y) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (x) *x = mPointerX;
  if (y) *y = mPointerY;
  // Always succeeds, with the last SetPointer or MoveCursor position, or (0, 0) before either.
  return true;
}

void ScriptedServices::MoveCursor(int x, int y) {
  std::lock_guard<std::mutex> lock(mMutex);
  Log("move cursor " + std::to_string(x) + " " + std::to_string(y));
  // Moving the cursor also moves the pointer that PointerPos reports.
  mPointerX = x;
  mPointerY = y;
}
