/*
 * Counts, per thread, the locks and file or stream I/O calls made while a ScopedRenderPath is
 * alive, by defining the libc and pthread entry points itself and passing each call on to the real
 * one. Each wrapper first notes the call, then forwards it through a pointer looked up once. All
 * state is thread_local, so only calls on the thread that built the scope are counted. The
 * constructor zeroes the counts and switches counting on, and the destructor switches it off.
 */
#include "tests/battery/realtime/RenderPathTrap.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// Gates all counting; calls made outside a scope, or on other threads, pass through uncounted.
thread_local bool tInside = false;
// The first lock address seen in the scope; any later lock on a different address also counts as
// another mutex. Locks on A, A, B give locks 3 and otherMutexLocks 1.
thread_local const void* tFirstMutex = nullptr;
thread_local battery::RenderPathCounts tCounts;

template <typename F>
F Next(F& cache, const char* name) {
  // RTLD_NEXT finds the definition after this one in lookup order, so the call reaches the real
  // function rather than this wrapper again; the result is cached in the caller's static.
  if (!cache) cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return cache;
}

void NoteLock(const void* m) {
  if (!tInside) return;
  ++tCounts.locks;
  if (!tFirstMutex) tFirstMutex = m;
  else if (m != tFirstMutex) ++tCounts.otherMutexLocks;
}

void NoteIo(const char* what) {
  if (!tInside) return;
  // The post-increment makes only the first I/O call of the scope record its name.
  if (tCounts.io++ == 0) tCounts.firstIo = what;
}
}  // namespace

namespace battery {
ScopedRenderPath::ScopedRenderPath() {
  tCounts = RenderPathCounts{};
  tFirstMutex = nullptr;
  tInside = true;
}
ScopedRenderPath::~ScopedRenderPath() { tInside = false; }
RenderPathCounts ScopedRenderPath::Counts() const { return tCounts; }
const void* ScopedRenderPath::FirstMutex() const { return tFirstMutex; }
}  // namespace battery

extern "C" {

// The call is counted before it is forwarded, so a lock that blocks or fails still counts; trylock
// and the rwlock calls count like a lock.
int pthread_mutex_lock(pthread_mutex_t* m) {
  static int (*next)(pthread_mutex_t*) = nullptr;
  NoteLock(m);
  return Next(next, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  static int (*next)(pthread_mutex_t*) = nullptr;
  NoteLock(m);
  return Next(next, "pthread_mutex_trylock")(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  static int (*next)(pthread_rwlock_t*) = nullptr;
  NoteLock(l);
  return Next(next, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  static int (*next)(pthread_rwlock_t*) = nullptr;
  NoteLock(l);
  return Next(next, "pthread_rwlock_wrlock")(l);
}

int open(const char* path, int flags, ...) {
  static int (*next)(const char*, int, ...) = nullptr;
  NoteIo("open");
  va_list ap;
  va_start(ap, flags);
  // A variadic function cannot pass on its own "...", so the mode is taken out as an int (mode_t
  // arrives promoted) and handed to the real call explicitly.
  const mode_t mode = static_cast<mode_t>(va_arg(ap, int));
  va_end(ap);
  return Next(next, "open")(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  static int (*next)(int, const char*, int, ...) = nullptr;
  NoteIo("openat");
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(ap, int));
  va_end(ap);
  return Next(next, "openat")(dir, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  static int (*next)(const char*, int, ...) = nullptr;
  NoteIo("open64");
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(ap, int));
  va_end(ap);
  return Next(next, "open64")(path, flags, mode);
}
ssize_t read(int fd, void* buffer, size_t n) {
  static ssize_t (*next)(int, void*, size_t) = nullptr;
  NoteIo("read");
  return Next(next, "read")(fd, buffer, n);
}
ssize_t write(int fd, const void* buffer, size_t n) {
  static ssize_t (*next)(int, const void*, size_t) = nullptr;
  NoteIo("write");
  return Next(next, "write")(fd, buffer, n);
}
int close(int fd) {
  static int (*next)(int) = nullptr;
  NoteIo("close");
  return Next(next, "close")(fd);
}
FILE* fopen(const char* path, const char* mode) {
  static FILE* (*next)(const char*, const char*) = nullptr;
  NoteIo("fopen");
  return Next(next, "fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  static FILE* (*next)(const char*, const char*) = nullptr;
  NoteIo("fopen64");
  return Next(next, "fopen64")(path, mode);
}
size_t fread(void* buffer, size_t size, size_t n, FILE* f) {
  static size_t (*next)(void*, size_t, size_t, FILE*) = nullptr;
  NoteIo("fread");
  return Next(next, "fread")(buffer, size, n, f);
}
size_t fwrite(const void* buffer, size_t size, size_t n, FILE* f) {
  static size_t (*next)(const void*, size_t, size_t, FILE*) = nullptr;
  NoteIo("fwrite");
  return Next(next, "fwrite")(buffer, size, n, f);
}
int fflush(FILE* f) {
  static int (*next)(FILE*) = nullptr;
  NoteIo("fflush");
  return Next(next, "fflush")(f);
}

}  // extern "C"
