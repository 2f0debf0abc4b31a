#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace corvanta::widgets {

// A one-shot timer on the main loop. Widgets that time out (the snack bar) take one, so that
// tests drive time with a fake instead of sleeping.
class Timer {
 public:
  // Cancels the pending call when destroyed.
  class Handle {
   public:
    virtual ~Handle() = default;
  };
  virtual ~Timer() = default;
  virtual std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Timers of the clock seam (async::currentClock): main-loop timeouts, or a test's fake clock.
Timer& mainLoopTimer();

}  // namespace corvanta::widgets
