/*
 * Runs a tick callback on its own thread once per kPeriod until stopped. Start stores the tick and
 * launches Main. Main waits on the condition variable with a timeout, so Stop, by clearing
 * mRunning under the lock and notifying, ends the wait at once. The join then returns after any
 * tick in progress.
 */
#include "graphics/WorkerThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <system_error>

bool WorkerThread::Start(std::function<void()> tick) {
  // A second Start while running keeps the first tick and reports success.
  if (mStarted) return true;
  mTick = std::move(tick);
  mRunning.store(true);
  try {
    mThread = std::thread(&WorkerThread::Main, this);
  } catch (const std::system_error&) {
    mRunning.store(false);
    return false;
  }
  mStarted = true;

  // Under the default time-sharing policy the range is 0..0, so this changes nothing there.
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(mThread.native_handle(), &policy, &param) == 0) {
    const int lo = sched_get_priority_min(policy);
    const int hi = sched_get_priority_max(policy);
    if (lo >= 0 && hi >= lo) {
      param.sched_priority = std::clamp(kRequestedPriority, lo, hi);
      pthread_setschedparam(mThread.native_handle(), policy, &param);
    }
  }
  return true;
}

void WorkerThread::Stop() {
  if (!mStarted) return;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mRunning.store(false);
  }
  mWake.notify_all();
  mThread.join();
  mStarted = false;
}

void WorkerThread::Main() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mLock);
      const auto until = std::chrono::steady_clock::now() + kPeriod;
      // The predicate is true only once mRunning is false; a plain timeout falls through to the
      // tick.
      if (mWake.wait_until(lock, until, [this] { return !mRunning.load(); })) return;
    }
    if (!mRunning.load()) return;
    if (mTick) mTick();
  }
}
