#pragma once

// A clock for tests: time moves only when the test advances it, and advancing fires every timer that
// falls due, in order of due time (then of creation), without sleeping or spinning the main loop.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "core/async/clock.h"

namespace corvanta::async {

class FakeClock final : public Clock {
 public:
  // Starts at the given wall time (default: 2026-01-01T00:00:00Z) and an arbitrary monotonic origin.
  explicit FakeClock(WallTime start = defaultStart());
  ~FakeClock() override;

  WallTime now() const override { return wall_; }
  MonotonicTime monotonicNow() const override { return monotonic_; }
  std::unique_ptr<Timer> startTimer(Duration delay, std::function<void()> onFire) override;
  std::unique_ptr<Timer> startRepeatingTimer(Duration interval, std::function<void()> onFire) override;

  // Moves both clocks forward by `by`, firing due timers one at a time with the clocks set to each
  // timer's due time. Timers started by a callback fire too when they fall due within the step.
  void advance(Duration by);
  // Fires the timers due now (delay 0) without moving time.
  void fireDue() { advance(Duration::zero()); }
  // Sets the wall clock alone (a change of the system time); no timer fires.
  void setWallTime(WallTime time) { wall_ = time; }

  // Number of timers still waiting to fire.
  std::size_t pendingTimers() const { return timers_.size(); }
  // Time until the earliest timer, if any.
  std::optional<Duration> nextDue() const;

  static WallTime defaultStart();

 private:
  class FakeTimer;
  struct Entry {
    FakeTimer* timer;
  };
  using Key = std::pair<MonotonicTime, std::uint64_t>;

  Key schedule(FakeTimer* timer, MonotonicTime due);
  void unschedule(const Key& key);

  WallTime wall_;
  MonotonicTime monotonic_;
  std::uint64_t sequence_ = 0;
  std::map<Key, Entry> timers_;
  std::shared_ptr<bool> alive_;
};

}  // namespace corvanta::async
