/*
 * Calls the given refresh from a repeating timer that exists only while the application is
 * resumed. The lifecycle listener creates and drops that timer.
 */
#include "features/support/application/support_polling.h"

#include "core/platform/app_lifecycle.h"

namespace corvanta::support {

SupportPolling::SupportPolling(state::ProviderContainer& container, std::function<void()> refresh)
    : refresh_(std::move(refresh)) {
  lifecycle_ = container.listen(platform::appLifecycleProvider, [this](platform::AppLifecycleState state) {
    if (state == platform::AppLifecycleState::resumed) {
      start();
      refresh_();
    } else {
      timer_.reset();
    }
  });
  if (container.controller(platform::appLifecycleProvider).isResumed()) start();
}

SupportPolling::~SupportPolling() {
  // The listener goes first, so that it cannot start another timer.
  lifecycle_.cancel();
  timer_.reset();
}

void SupportPolling::start() {
  timer_ = async::currentClock().startRepeatingTimer(kPeriod, [this] { refresh_(); });
}

}  // namespace corvanta::support
