#include "core/async/clock.h"

#include "core/async/main_context.h"
#include "core/glib/source_id.h"

namespace corvanta::async {
namespace {

class SystemTimer final : public Timer {
 public:
  SystemTimer(Duration delay, bool repeating, std::function<void()> onFire)
      : repeating_(repeating), onFire_(std::move(onFire)) {
    source_ = glib::SourceId::timeout(
        delay, [this] { return fire(); }, mainContext());
  }
  bool active() const override { return source_.active(); }

 private:
  bool fire() {
    if (!repeating_) {
      // The source ends with this call; forget it first so that destroying the timer from inside
      // the callback does not touch it again.
      source_ = glib::SourceId();
    }
    const bool keep = repeating_;
    // A local copy: the callback may destroy this timer, and with it onFire_.
    std::function<void()> fn = keep ? onFire_ : std::move(onFire_);
    fn();  // nothing after this line touches members
    return keep;
  }

  bool repeating_;
  std::function<void()> onFire_;
  glib::SourceId source_;
};

SystemClock gSystemClock;
Clock* gCurrentClock = nullptr;

}  // namespace

WallTime SystemClock::now() const { return std::chrono::system_clock::now(); }

MonotonicTime SystemClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

std::unique_ptr<Timer> SystemClock::startTimer(Duration delay, std::function<void()> onFire) {
  return std::make_unique<SystemTimer>(delay, false, std::move(onFire));
}

std::unique_ptr<Timer> SystemClock::startRepeatingTimer(Duration interval, std::function<void()> onFire) {
  return std::make_unique<SystemTimer>(interval, true, std::move(onFire));
}

Clock& currentClock() { return gCurrentClock ? *gCurrentClock : gSystemClock; }

void setCurrentClock(Clock* clock) { gCurrentClock = clock; }

ScopedClockOverride::ScopedClockOverride(Clock& clock) : previous_(gCurrentClock) { gCurrentClock = &clock; }

ScopedClockOverride::~ScopedClockOverride() { gCurrentClock = previous_; }

}  // namespace corvanta::async
