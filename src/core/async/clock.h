#pragma once

// The clock seam: wall time, monotonic time and timers. Production code reads time and starts
// timers only through `currentClock()`, so tests swap in a FakeClock and advance time without
// sleeping. Everything here is used from the main thread.

#include <chrono>
#include <functional>
#include <memory>

namespace corvanta::async {

using Duration = std::chrono::milliseconds;
using WallTime = std::chrono::system_clock::time_point;
using MonotonicTime = std::chrono::steady_clock::time_point;

// A running timer. Destroying it stops it; its callback never runs afterwards.
class Timer {
 public:
  virtual ~Timer() = default;
  // True until a one-shot timer has fired (a repeating timer stays active).
  virtual bool active() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  virtual WallTime now() const = 0;
  virtual MonotonicTime monotonicNow() const = 0;

  // Calls `onFire` once after `delay` (0 or negative: on the next main-loop turn).
  [[nodiscard]] virtual std::unique_ptr<Timer> startTimer(Duration delay, std::function<void()> onFire) = 0;
  // Calls `onFire` every `interval` until the timer is destroyed.
  [[nodiscard]] virtual std::unique_ptr<Timer> startRepeatingTimer(Duration interval, std::function<void()> onFire) = 0;
};

// Main-loop timeouts on the main context and the system's clocks.
class SystemClock final : public Clock {
 public:
  WallTime now() const override;
  MonotonicTime monotonicNow() const override;
  std::unique_ptr<Timer> startTimer(Duration delay, std::function<void()> onFire) override;
  std::unique_ptr<Timer> startRepeatingTimer(Duration interval, std::function<void()> onFire) override;
};

// The process-wide clock (a SystemClock unless replaced).
Clock& currentClock();
// Replaces the process-wide clock; null restores the system clock. The caller keeps ownership.
void setCurrentClock(Clock* clock);

// Installs a clock for the lifetime of this object and restores the previous one afterwards.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(Clock& clock);
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

 private:
  Clock* previous_;
};

}  // namespace corvanta::async
