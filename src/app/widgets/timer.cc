#include "app/widgets/timer.h"

#include "core/async/clock.h"

namespace corvanta::widgets {

namespace {

class SeamTimerHandle final : public Timer::Handle {
 public:
  explicit SeamTimerHandle(std::unique_ptr<async::Timer> timer) : timer_(std::move(timer)) {}

 private:
  std::unique_ptr<async::Timer> timer_;
};

// The clock seam's timers, so that a test's fake clock drives snack bars as it drives every
// other wait.
class SeamTimer final : public Timer {
 public:
  std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return std::make_unique<SeamTimerHandle>(async::currentClock().startTimer(delay, std::move(fire)));
  }
};

}  // namespace

Timer& mainLoopTimer() {
  static SeamTimer timer;
  return timer;
}

}  // namespace corvanta::widgets
