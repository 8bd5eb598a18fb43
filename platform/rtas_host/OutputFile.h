#pragma once
// A file the host writes (rendered audio, a saved state, a picture), placed the way careful tools
// place their output, and decided before any work starts:
// - a path that names a symbolic link writes the file the link names, not the link;
// - a FIFO or a device is opened and written directly, as sox writes one (a FIFO waits for its
//   reader here);
// - any other path is written into a new file in the target's folder that replaces the target only
//   when everything has been written (so a failed job leaves the old file whole, and a reader never
//   sees half a file). Made now, it also shows at once that the folder is missing or not writable.
// A new file gets the usual mode (0666 less the umask); a replaced file keeps the mode it had.
//
// Threads: one owner thread.

#include <sys/types.h>

#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // `what` names the file in messages ("output", "state file"). False with a message.
  bool Open(const std::string& path, const char* what, std::string* error);
  bool IsOpen() const { return mFd >= 0; }
  int Fd() const { return mFd; }
  // Whether the bytes go into a file of our own that can be rewritten (not a FIFO or a device).
  bool Replaces() const { return !mTemp.empty(); }
  const std::string& Path() const { return mPath; }

  // Writes all bytes; false with a message.
  bool Write(const void* data, size_t bytes, std::string* error);
  // Rewrites bytes at an offset; only for a file of our own.
  bool WriteAt(const void* data, size_t bytes, off_t offset, std::string* error);
  // Flushes everything to the disk and closes; false with a message. Nothing is in place yet.
  bool Close(std::string* error);
  // Puts a closed file in place of the target (a direct output is already there).
  bool Place(std::string* error);
  // Forgets the job: the temporary file goes, the target stays as it was.
  void Discard();

 private:
  bool Fail(const std::string& why, std::string* error) const;

  std::string mWhat, mPath, mTarget, mTemp;
  int mFd = -1;
  bool mKeepMode = false;
  mode_t mMode = 0;
};

// Whether two paths name one existing file (through any links or folder spellings), or would
// create the same new file.
bool SameFile(const std::string& a, const std::string& b);
