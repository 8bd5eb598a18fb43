#pragma once
// A file the host writes (rendered audio, a saved state, a picture), placed the way careful tools
// place their output, and decided before any work starts:
// - standard output ("-", /dev/stdout, /dev/fd/1, /proc/self/fd/1), and any other descriptor of the
//   program's a name leads to (/dev/fd/3, /dev/stderr, a link to one: see StandardStreams.h) that
//   holds no regular file, is written directly through the descriptor held from the start, whatever
//   it is: a pipe, a terminal, or the file the shell redirected standard output to (whose header,
//   where it has one, can then be rewritten at the end, as for a file of our own); one opened for
//   reading only is refused;
// - a regular file open at another such descriptor (`3<>FILE`, `3>>FILE`, one deleted since) is a
//   target like a named one: the bytes go into a file of our own in the temporary folder, copied
//   into the target (see below) only when the whole job has succeeded, where a write through the
//   descriptor would have put them: at its offset, or at the file's end where it appends, over what
//   lies there and never cutting what lies beyond; the descriptor's offset then stands after them;
// - a FIFO, a pipe, a terminal or another device is opened and written directly, as sox writes one
//   (a FIFO waits for its reader here), and so is another process's descriptor of one; another
//   process's descriptor of a regular file is refused;
// - a standard stream closed when the program started, or a descriptor where nothing was open then,
//   takes nothing: an output that reaches it, by any of its names or through links, is refused
//   before any file of the job is opened (OutputsReachFiles), and when opened;
// - a path that names a symbolic link writes the file the link names, not the link;
// - an existing file this user may not write (read-only, on a read-only file system) is refused at
//   once, as cp refuses it, and so is a folder;
// - anything else is written into a file of our own in the target's folder. It has no name where the
//   file system allows (so a job that is interrupted or killed leaves nothing behind), otherwise a
//   hidden one (".NAME.partXXXXXXXX", NAME cut short where the whole would not fit the folder) that
//   the catchable ending signals remove before the signal ends the program (through its folder's
//   descriptor, so also from where that folder was moved meanwhile). Only
//   when the whole job has succeeded does it take the target's place (PlaceTogether): by a rename
//   that keeps the replaced file's mode, owner, group and extended attributes (an ACL among them);
//   or, where the owner, group or attributes cannot be kept (another user's file, an attribute this
//   user may not read), the target has other names (hard links) or no rename can replace it (a
//   file mounted at its path), by copying the finished bytes into the target itself, so that every
//   name sees them and the owner stays. Such a copy holds the target to itself (flock: another
//   render into it waits, saying so on standard error), has its room reserved before the first byte
//   where the file system can reserve it, and keeps the target's old bytes in a file of its own,
//   put back should the copy or a later step fail, together with the target's holes, the room it
//   had allocated ahead and its modification time, the room reserved given back (only the old
//   bytes the copy may overwrite are kept, none where it goes past the end; a target this user may
//   not read, whose old bytes it would overwrite, is copied into only where the room is reserved,
//   and last of all). Everything else that can fail (the other files' hidden names among it) comes
//   before the first target changes, so a SIGKILL during a copy leaves those names behind; the
//   copies come first, then the renames onto new names, both undone on a failure, then the renames
//   over existing files, then the copies' cuts to their new length, and last the copy into a target
//   whose old bytes could not be kept.
// A new file gets the usual mode (0666 less the umask).
//
// Threads: one owner thread. The signal handling is process-wide and only unlinks names listed
// before.

#include <sys/types.h>
#include <time.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct NamedDescriptor;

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
  // Whether the bytes go into a file of our own that can be rewritten and read back (not written
  // directly).
  bool Replaces() const { return mKind == Kind::kFile; }
  // Whether bytes already written can be rewritten (WriteAt): a file of our own, or a direct output
  // that is a regular file (standard output redirected to one).
  bool Rewritable() const { return mKind == Kind::kFile || mDirectStart >= 0; }
  const std::string& Path() const { return mPath; }

  // Writes all bytes; false with a message.
  bool Write(const void* data, size_t bytes, std::string* error);
  // Rewrites bytes at an offset from the first byte written; only where Rewritable().
  bool WriteAt(const void* data, size_t bytes, off_t offset, std::string* error);
  // Ends the writing: a file of our own is flushed to the disk and waits to be placed; a direct
  // output is closed, so that its reader sees the end. False with a message.
  bool Close(std::string* error);
  // Puts a closed file in place of its target (a direct output is already there).
  bool Place(std::string* error);
  // Abandons the job: the file of our own goes, the target stays as it was. Safe at any point.
  void Discard();
  // "cannot write <what> "<path>": why", as every failure of this output reads.
  bool Fail(const std::string& why, std::string* error) const;

  // Whether a path is written directly (standard output, a FIFO, a device) rather than replaced.
  static bool WritesDirectly(const std::string& path);
  // Whether a name stands for standard output: "-", /dev/stdout, /dev/fd/1 or /proc/self/fd/1.
  static bool NamesStandardOutput(const std::string& path);
  // Behave as on a file system without unnamed files, with hidden named temporaries (for tests).
  static void UseNamedTemporaries(bool on);
  // Behave as on a file system without fallocate, which reserves no room and makes no holes (for
  // tests).
  static void ReserveNoRoom(bool on);
  // Calls `call` after each part of the bytes copied into a target written in place, with the bytes
  // copied so far; a number it returns fails that part's write as that error would (for tests: a
  // kill or a failed write in the middle of the copy). Null for none.
  static void WhileCopyingInPlace(int (*call)(off_t copied));
  // Calls `call` before a target written in place is cut to the new length, with its path; a number
  // it returns fails the cut as that error would (for tests: a disk error there). Null for none.
  static void WhenCuttingToSize(int (*call)(const std::string& path));
  // Calls `call` before each write of a failed job's old bytes back into a target written in place,
  // with the offset it goes to; a number it returns fails that write as that error would (for
  // tests: a disk error while the old bytes are put back). Null for none.
  static void WhilePuttingBack(int (*call)(off_t at));

 private:
  friend bool PlaceTogether(std::initializer_list<OutputFile*> files, std::string* error);
  enum class Kind { kNone, kDirect, kFile };

  // `reached`: the path the name reaches the file by (PathFromTheStart); `named`: the descriptor of
  // this program's, or another process's, that the name leads to, or null.
  bool OpenDirect(const NamedDescriptor* named, const std::string& reached, std::string* error);
  bool OpenFile(const std::string& reached, std::string* error);
  // A regular file open at one of the program's descriptors, held as `held`.
  bool OpenHeldFile(int held, std::string* error);
  bool ChooseTemporaryStem(std::string* error);
  bool MakeTemporary(std::string* error);
  bool NameTemporary(std::string* error);
  bool OpenFolder(std::string* error);
  void ForgetName();
  // Placing in two steps: everything that can fail without touching the target, then the change.
  bool PrepareToPlace(std::string* error);
  bool KeepOldBytes(bool reserved, std::string* error);
  // Takes a target written in place to itself, saying when another process holds it unless
  // *saidSo (which it then sets).
  void Lock(bool* saidSo);
  bool Commit(std::string* error);
  bool CutToSize(std::string* error);
  // Undoes what PrepareToPlace and Commit did where it can (a target written in place gets its old
  // bytes, room and time back and the room reserved for it given back, a new file goes), saying in
  // *error what it could not.
  void Undo(std::string* error);
  // A failed job's target written in place as it was: "" or what could not be made so.
  std::string PutOldBytesBack();
  // Whether a target written in place has its old bytes kept (this user may read it).
  bool KeepsOldBytes() const { return mOldBytesFd >= 0; }
  // Whether a target written in place may have been given any of the new bytes.
  bool Touched() const { return mTouched > mTargetAt; }
  // `output "PATH"`, as messages name the file.
  std::string Named() const;
  // A write of the job's bytes that failed with errno `why`: one into the temporary folder where they
  // wait (a descriptor's file) names that folder, whose room or access it lacked, not the target's.
  bool FailWriting(int why, std::string* error) const;
  // Gives the file of our own the target's owner, mode and attributes; false where they cannot all
  // be kept (or the target has other names), and the target is to be written in place.
  bool TakesTargetsPlace();

  Kind mKind = Kind::kNone;
  std::string mWhat, mPath, mTarget, mName;       // mName: the temporary's name while it has one
  std::string mStem;                              // the temporary's hidden name, before its random end
  int mFd = -1;                                   // the bytes' file: the temporary, or the direct output
  int mTargetFd = -1;                             // the target, kept open when it is written in place
  int mOldBytesFd = -1;                           // a copy of its old bytes, while it is written in place
  off_t mOldSize = 0, mNewSize = 0;               // its size before and after
  std::vector<std::pair<off_t, off_t>> mOldData;  // where it held data, [begin, end): the rest holes
  std::vector<std::pair<off_t, off_t>> mOldRoom;  // where it had room besides its data: holes, past its end
  struct timespec mOldModified {};                // its modification time
  bool mReserving = false;                        // room was asked for (and may be held, in part)
  off_t mTouched = 0;                             // how far it may have been written
  bool mInPlace = false;                          // to be written in place, as decided at the start
  int mHeldFd = -1;                               // a descriptor's file: a copy of the descriptor
  std::string mWaitsIn;                           // the folder its bytes wait in, meanwhile
  off_t mTargetAt = 0;                            // where in the target the new bytes begin
  off_t mHeldOffset = -1;                         // the descriptor's offset before, once known
  bool mCreates = false;                          // renamed onto a name nothing had
  bool mPlaced = false;                           // in place (Commit)
  int mFolderFd = -1;                             // the folder holding mName, while it has one
  int mSlot = -1;                                 // where mName is listed for the signal handler
  off_t mDirectStart = -1;                        // a direct output's first byte, when it is a regular file
  bool mClosed = false;
};

// Puts closed outputs in place (those not opened, or written directly, are skipped). Everything that
// can fail without changing a target (a folder at a target's path, a folder that takes no name, a
// hidden file no longer beside its target, a target to be written in place no longer at its path,
// the room and the old bytes of a copy in place, the hidden names) is done for every one of them
// before the first changes its target, and a job no order can undo (two targets whose old bytes
// cannot be kept, or one and a rename over an existing file) is refused then; a failure after that
// undoes what can be undone (see the header's comment). While they are being placed, an ending
// signal waits and then ends the program as it would have. False with a message.
bool PlaceTogether(std::initializer_list<OutputFile*> files, std::string* error);

// Whether two paths name one existing file (through any links or folder spellings), or would
// create the same new file (the same name in one folder, by the folder's device and inode).
bool SameFile(const std::string& a, const std::string& b);

// A file named on the command line, with what it is in messages ("the input", "picture").
struct NamedPath {
  std::string path;
  const char* what;
};

// Refuses, with a message, an output that is one of the inputs or an earlier output. Standard input
// and output are compared as what they are (the file redirected to, or the pipe), by whichever of
// their names they are given; empty paths are skipped.
bool OutputsApart(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs,
                  std::string* error);

// Refuses, with the message opening it gives, an output that reaches no file: a standard stream
// closed when the program started, or a descriptor where nothing was open then (StandardStreams.h).
// Asked before any file of the job is opened; empty paths are skipped.
bool OutputsReachFiles(const std::vector<NamedPath>& outputs, std::string* error);

// Refuses, with a message, an output that is the regular file standard error goes to (by any of its
// names, standard output's among them): the messages written there meanwhile, and the render's
// summary where an output takes standard output, would be mixed into it. Standard error on a pipe,
// a terminal or a device (/dev/null) takes an output as it did; empty paths are skipped.
bool OutputsOffStandardError(const std::vector<NamedPath>& outputs, std::string* error);

// The folder for temporary files: $TMPDIR, else /tmp.
std::string TemporaryFolder();
// A file of our own in a folder, without a name (or with one for a moment, where the file system has
// no unnamed files); -1 with errno.
int OpenUnnamedTemporary(const std::string& folder);
