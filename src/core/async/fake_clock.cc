/*
 * Keeps simulated time and fires timers from a map ordered by due time, then by arming order.
 * Starting a timer puts a raw pointer to it in the map; advance() takes out the earliest due
 * entry, moves both clocks up to it and calls fire(), which arms a repeating timer again. A timer
 * destroyed while scheduled removes its own entry, so no dangling pointer stays behind.
 */
#include "core/async/fake_clock.h"

#include <optional>

namespace corvanta::async {

class FakeClock::FakeTimer final : public Timer {
 public:
  FakeTimer(FakeClock& clock, Duration interval, bool repeating, std::function<void()> onFire)
      : clock_(&clock), alive_(clock.alive_), interval_(interval), repeating_(repeating), onFire_(std::move(onFire)) {}
  ~FakeTimer() override {
    // The weak flag expires with the clock, after which clock_ dangles and must not be used.
    if (scheduled_ && !alive_.expired()) clock_->unschedule(key_);
  }
  bool active() const override { return scheduled_; }

  void arm(MonotonicTime due) {
    key_ = clock_->schedule(this, due);
    scheduled_ = true;
  }
  // Called by the clock after it removed this timer's entry.
  void fire(MonotonicTime due) {
    scheduled_ = false;
    // Arming before the callback lets a callback that destroys this timer remove the new entry
    // too. The next due time counts from the last one: an interval of 10 ms under advance(25 ms)
    // fires at 10 and 20, then waits for 30. The 1 ms minimum keeps advance() from looping forever
    // on a zero interval.
    if (repeating_) arm(due + std::max(interval_, Duration(1)));
    std::function<void()> fn = repeating_ ? onFire_ : std::move(onFire_);
    fn();  // may destroy this timer
  }

 private:
  FakeClock* clock_;
  std::weak_ptr<bool> alive_;
  Duration interval_;
  bool repeating_;
  std::function<void()> onFire_;
  Key key_{};
  bool scheduled_ = false;
};

FakeClock::FakeClock(WallTime start)
    : wall_(start), monotonic_(MonotonicTime(std::chrono::hours(1000))), alive_(std::make_shared<bool>(true)) {}

FakeClock::~FakeClock() {
  alive_.reset();
  // Timers that outlive the clock simply never fire.
}

WallTime FakeClock::defaultStart() {
  return WallTime(std::chrono::seconds(1767225600));  // 2026-01-01T00:00:00Z
}

std::unique_ptr<Timer> FakeClock::startTimer(Duration delay, std::function<void()> onFire) {
  auto timer = std::make_unique<FakeTimer>(*this, delay, false, std::move(onFire));
  timer->arm(monotonic_ + std::max(delay, Duration::zero()));
  return timer;
}

std::unique_ptr<Timer> FakeClock::startRepeatingTimer(Duration interval, std::function<void()> onFire) {
  auto timer = std::make_unique<FakeTimer>(*this, interval, true, std::move(onFire));
  timer->arm(monotonic_ + std::max(interval, Duration(1)));
  return timer;
}

FakeClock::Key FakeClock::schedule(FakeTimer* timer, MonotonicTime due) {
  Key key{due, sequence_++};
  timers_.emplace(key, Entry{timer});
  return key;
}

void FakeClock::unschedule(const Key& key) { timers_.erase(key); }

void FakeClock::advance(Duration by) {
  const MonotonicTime target = monotonic_ + std::max(by, Duration::zero());
  // The earliest entry is looked up afresh on each pass, since a callback may add or destroy
  // timers.
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto it = timers_.begin();
    const MonotonicTime due = it->first.first;
    FakeTimer* timer = it->second.timer;
    timers_.erase(it);
    if (due > monotonic_) {
      wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(due - monotonic_);
      monotonic_ = due;
    }
    timer->fire(due);
  }
  wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(target - monotonic_);
  monotonic_ = target;
}

std::optional<Duration> FakeClock::nextDue() const {
  if (timers_.empty()) return std::nullopt;
  return std::chrono::duration_cast<Duration>(timers_.begin()->first.first - monotonic_);
}

}  // namespace corvanta::async
