/*
 * Runs whenAll over coroutines that sleep on a fake clock and write to a shared log, so the log
 * shows the order of finishing while the result shows the order of the arguments. Each test
 * overrides the clock before it spawns, then advances it by hand. The cases cover mixed result
 * types, failing children and a waiter cancelled by the end of its scope.
 */
#include "core/async/when_all.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/fake_clock.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::async {
namespace {

using namespace std::chrono_literals;

// A negative value selects failure. The line is logged before the throw, so a failing child still
// proves that its wait ended.
Task<int> after(Duration wait, int value, std::vector<std::string>* log) {
  co_await delay(wait);
  log->push_back("done " + std::to_string(value));
  if (value < 0) throw std::runtime_error("failed " + std::to_string(value));
  co_return value;
}

Task<void> touch(std::vector<std::string>* log) {
  log->push_back("void ran");
  co_return;
}

Task<std::string> joinMixed(std::vector<std::string>* log) {
  auto [a, nothing, b] = co_await whenAll(after(3s, 1, log), touch(log), after(2s, 2, log));
  (void)nothing;
  co_return std::to_string(a) + "," + std::to_string(b);
}

TEST(WhenAllTest, RunsTogetherAndKeepsArgumentOrder) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  TaskScope scope;
  std::optional<std::string> result;
  spawn(scope, joinMixed(&log), [&result](Outcome<std::string> o) { result = o.get(); });
  clock.advance(3s);  // both timers ran at the same time: 3 s in all, not 5
  corvanta::test::runUntil([&result] { return result.has_value(); });
  EXPECT_EQ(result, "1,2");
  EXPECT_EQ(log, (std::vector<std::string>{"void ran", "done 2", "done 1"}));
}

Task<std::vector<int>> joinMany(std::vector<std::string>* log, bool withFailures) {
  std::vector<Task<int>> tasks;
  tasks.push_back(after(1s, 10, log));
  tasks.push_back(after(2s, withFailures ? -2 : 20, log));
  // With failures, -3 is thrown at 0 s and -2 only at 2 s, so the earliest error is not the first
  // in the vector.
  tasks.push_back(after(0s, withFailures ? -3 : 30, log));
  co_return co_await whenAll(std::move(tasks));
}

TEST(WhenAllTest, WaitsForEveryTaskThenThrowsTheFirstErrorInOrder) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  TaskScope scope;
  std::optional<Outcome<std::vector<int>>> ok, failed;
  spawn(scope, joinMany(&log, false), [&ok](Outcome<std::vector<int>> o) { ok = std::move(o); });
  spawn(scope, joinMany(&log, true), [&failed](Outcome<std::vector<int>> o) { failed = std::move(o); });
  clock.advance(2s);
  corvanta::test::runUntil([&] { return ok.has_value() && failed.has_value(); });
  EXPECT_EQ(ok->get(), (std::vector<int>{10, 20, 30}));
  try {
    failed->get();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "failed -2");
  }
  EXPECT_EQ(log.size(), 6u);  // no task was left behind
}

TEST(WhenAllTest, CancellingTheWaiterCancelsEveryChild) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  {
    // The end of this block destroys the scope while the 2 s child still waits, so its timer must
    // go and "done 20" must not be logged.
    TaskScope scope;
    spawn(scope, joinMany(&log, false));
    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"done 30", "done 10"}));
  }
  corvanta::test::drainMainLoop();
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(5s);
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace corvanta::async
