/*
 * Checks the clocks behind the async code. A fake clock stands still until a test advances it and
 * fires due timers inside that call, so its tests need no main loop. The system clock's timers
 * fire from the main loop, which the last test has to spin. With both, the returned handle owns
 * the timer: destroying it stops the timer.
 */
#include "core/async/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async/fake_clock.h"
#include "tests/support/main_loop.h"

namespace corvanta::async {
namespace {

using namespace std::chrono_literals;

TEST(FakeClockTest, AdvanceFiresDueTimersInOrderAtTheirOwnTime) {
  FakeClock clock;
  const WallTime start = clock.now();
  std::vector<std::string> log;
  // Whole seconds since the start, read inside the callback. It shows that the clock stands at the
  // timer's own due time and not yet at the end of the advance.
  auto at = [&clock, start] { return std::to_string((clock.now() - start) / 1s); };
  // Keeps the inner timer alive after the callback that starts it returns.
  std::unique_ptr<Timer> chained;
  auto t8 = clock.startTimer(8s, [&] { log.push_back("8@" + at()); });
  auto t2 = clock.startTimer(2s, [&] {
    log.push_back("2@" + at());
    // A timer started by a callback fires within the same step when it falls due.
    chained = clock.startTimer(2s, [&] { log.push_back("chained@" + at()); });
  });
  auto t4 = clock.startTimer(4s, [&] { log.push_back("4@" + at()); });
  auto cancelled = clock.startTimer(3s, [&] { log.push_back("cancelled"); });
  cancelled.reset();

  clock.advance(1s);
  EXPECT_TRUE(log.empty());
  clock.advance(4s);
  // The clock went from 1s to 5s. The chained timer is due at 2 + 2 = 4s, the same moment as t4,
  // and comes second because it was started later.
  EXPECT_EQ(log, (std::vector<std::string>{"2@2", "4@4", "chained@4"}));
  EXPECT_EQ(at(), "5");
  EXPECT_FALSE(t2->active());
  EXPECT_TRUE(t8->active());
  // Due at 8s, and the clock stands at 5s.
  EXPECT_EQ(clock.nextDue(), Duration(3s));
  clock.advance(3s);
  EXPECT_EQ(log.back(), "8@8");
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FakeClockTest, RepeatingTimerFiresEachIntervalUntilDestroyed) {
  FakeClock clock;
  int fired = 0;
  auto poll = clock.startRepeatingTimer(20s, [&fired] { ++fired; });
  clock.advance(65s);
  // Fires at 20, 40 and 60 seconds; the remaining 5 seconds are not enough for a fourth.
  EXPECT_EQ(fired, 3);
  poll.reset();
  clock.advance(60s);
  EXPECT_EQ(fired, 3);
}

TEST(FakeClockTest, TimerDestroyedFromItsOwnCallbackAndWallTimeSet) {
  FakeClock clock;
  std::unique_ptr<Timer> self;
  int fired = 0;
  self = clock.startRepeatingTimer(1s, [&] {
    ++fired;
    // The timer goes while its own callback runs, so the four further ticks within the 5 seconds
    // do not come.
    self.reset();
  });
  clock.advance(5s);
  EXPECT_EQ(fired, 1);

  const auto monotonic = clock.monotonicNow();
  // Changing the date must not disturb measured durations, so the monotonic time stays put.
  clock.setWallTime(FakeClock::defaultStart() + std::chrono::hours(24));
  EXPECT_EQ(clock.now(), FakeClock::defaultStart() + std::chrono::hours(24));
  EXPECT_EQ(clock.monotonicNow(), monotonic);
}

TEST(ClockTest, CurrentClockIsReplaceableAndSystemTimersRunOnTheMainLoop) {
  FakeClock fake;
  {
    ScopedClockOverride useClock(fake);
    EXPECT_EQ(&currentClock(), &fake);
  }
  EXPECT_NE(&currentClock(), &fake);

  bool fired = false;
  auto timer = currentClock().startTimer(0ms, [&fired] { fired = true; });
  EXPECT_FALSE(fired);  // never in place
  EXPECT_TRUE(corvanta::test::runUntil([&fired] { return fired; }));
  EXPECT_FALSE(timer->active());

  bool stopped = false;
  auto other = currentClock().startTimer(0ms, [&stopped] { stopped = true; });
  // Already due but not yet fired: destroying it before the loop runs still stops it.
  other.reset();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace corvanta::async
