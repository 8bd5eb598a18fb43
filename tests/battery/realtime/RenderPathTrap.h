#pragma once
// Counts what a thread does while it is marked as inside the render path: mutex locks (by mutex),
// and calls that reach files or streams (open, read, write, close, fopen, fread, fwrite, fflush).
// The test program defines these C functions itself, so every call the product library makes
// binds here first and is passed on to the next definition (the C library, or a sanitizer's).

#include <cstddef>

namespace battery {

struct RenderPathCounts {
  std::size_t locks = 0;            // every lock or try-lock of any mutex
  std::size_t otherMutexLocks = 0;  // locks of a mutex other than the first one of the block
  std::size_t io = 0;
  const char* firstIo = nullptr;    // the name of the first I/O call seen
};

class ScopedRenderPath {
 public:
  ScopedRenderPath();
  ~ScopedRenderPath();
  ScopedRenderPath(const ScopedRenderPath&) = delete;
  ScopedRenderPath& operator=(const ScopedRenderPath&) = delete;
  // What this thread did since construction. The first mutex locked in the scope is taken as the
  // plug-in's own (the render callback takes it before anything else); any other counts apart.
  RenderPathCounts Counts() const;
  const void* FirstMutex() const;
};

}  // namespace battery
