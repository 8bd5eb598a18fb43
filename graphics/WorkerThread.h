#pragma once
// The editor's background thread: it calls its tick every 10 ms (sleeping after each tick, so the
// period is 10 ms plus the tick's length) from Start until Stop. Stop wakes a sleeping thread at
// once and returns only after the thread has ended, so no tick runs after Stop returns.
//
// Start and Stop belong to one owning thread; the tick runs on the worker. A failed thread
// creation leaves the object stopped and makes Start return false.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class WorkerThread {
 public:
  static constexpr std::chrono::milliseconds kPeriod{10};
  static constexpr int kRequestedPriority = 32;  // clamped to the range of the thread's policy

  WorkerThread() = default;
  ~WorkerThread() { Stop(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Creates the thread running tick; true when it runs (also when it was already running).
  bool Start(std::function<void()> tick);
  // Ends the thread and waits for it; nothing when it was never started.
  void Stop();
  bool IsRunning() const { return mRunning.load(); }

 private:
  void Main();

  std::function<void()> mTick;
  std::atomic<bool> mRunning{false};
  bool mStarted = false;  // a thread exists and must be joined
  std::mutex mLock;       // with mWake: lets Stop cut a sleep short
  std::condition_variable mWake;
  std::thread mThread;
};
