#pragma once

// The support screen's refresh rhythm: every 20 s on the current clock while the application is in
// front of the user. A return to the front refreshes at once and starts the period again; every
// other lifecycle move stops it. Destroying the object stops everything.

#include <chrono>
#include <functional>
#include <memory>

#include "core/async/clock.h"
#include "core/state/provider.h"

namespace corvanta::support {

class SupportPolling {
 public:
  static constexpr std::chrono::seconds kPeriod{20};

  // Starts at once when the application is resumed; `refresh` runs on every tick and return.
  SupportPolling(state::ProviderContainer& container, std::function<void()> refresh);
  ~SupportPolling();
  SupportPolling(const SupportPolling&) = delete;
  SupportPolling& operator=(const SupportPolling&) = delete;

  bool running() const { return timer_ != nullptr; }

 private:
  void start();

  std::function<void()> refresh_;
  std::unique_ptr<async::Timer> timer_;
  state::Subscription lifecycle_;
};

}  // namespace corvanta::support
