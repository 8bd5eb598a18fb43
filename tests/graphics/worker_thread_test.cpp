// The background thread's period, its stop, and its lifetime under repeated creation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/WorkerThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a condition with a generous timeout, so that a loaded machine only makes the test slower.
template <class Condition>
bool WaitFor(Condition done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(WorkerThread, TicksRepeatedlyAndNoTickFollowsStop) {
  std::atomic<int> ticks{0};
  WorkerThread worker;
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(worker.Start([&] { ticks.fetch_add(1); }));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_TRUE(WaitFor([&] { return ticks.load() >= 5; }));
  worker.Stop();
  const auto elapsed = Clock::now() - started;
  EXPECT_FALSE(worker.IsRunning());
  const int afterStop = ticks.load();
  // At least one 10 ms period passes before each tick, however slow the machine: the count can
  // never exceed the time elapsed in periods.
  EXPECT_LE(afterStop, static_cast<int>(elapsed / std::chrono::milliseconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(ticks.load(), afterStop);
  worker.Stop();  // a second stop is harmless
}

TEST(WorkerThread, SleepsAtLeastOnePeriodAfterEveryTick) {
  std::mutex lock;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;  // start, end of each tick
  WorkerThread worker;
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(worker.Start([&] {
    const Clock::time_point begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> g(lock);
    spans.emplace_back(begin, Clock::now());
  }));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> g(lock);
    return spans.size() >= 3;
  }));
  worker.Stop();
  EXPECT_GE(spans[0].first - started, std::chrono::milliseconds(10));
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_GE(spans[i].first - spans[i - 1].second, std::chrono::milliseconds(10)) << "tick " << i;
  }
}

TEST(WorkerThread, StopCutsTheSleepShort) {
  WorkerThread worker;
  ASSERT_TRUE(worker.Start([] {}));
  const Clock::time_point before = Clock::now();
  worker.Stop();
  // A stop never waits for a whole sleep of many periods (generous for a loaded machine).
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
}

TEST(WorkerThread, StopWithoutStartDoesNothing) {
  WorkerThread worker;
  worker.Stop();
  EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, StartWhileRunningKeepsTheFirstThread) {
  std::atomic<int> first{0}, second{0};
  WorkerThread worker;
  ASSERT_TRUE(worker.Start([&] { first.fetch_add(1); }));
  EXPECT_TRUE(worker.Start([&] { second.fetch_add(1); }));
  EXPECT_TRUE(WaitFor([&] { return first.load() >= 3; }));
  worker.Stop();
  EXPECT_EQ(second.load(), 0);
}

}  // namespace
