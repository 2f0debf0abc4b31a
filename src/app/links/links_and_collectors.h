#pragma once

// What the start-up installs once for the process: the record of fatal signals, the crash reporter
// (which takes over the early crash capture), the telemetry service and the links channel with the
// start-up link. The collectors stay undecided (nothing leaves the device) until `followConsents`
// loads the account's analytics and crash-reports consents, which the signed-in shell calls once per
// signed-in user.
//
//   auto services = app::installLinksAndCollectors(*registry, *host->messenger, startupLink);
//   ...                                     // later, in the signed-in shell's start-up:
//   services->followConsents();

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"

namespace corvanta::engine {
class BinaryMessenger;
}

namespace corvanta::app {

class LinksChannel;

class LinksAndCollectors {
 public:
  LinksAndCollectors(state::ProviderContainer& registry, engine::BinaryMessenger& messenger,
                     std::optional<std::string> startupLink);
  ~LinksAndCollectors();
  LinksAndCollectors(const LinksAndCollectors&) = delete;
  LinksAndCollectors& operator=(const LinksAndCollectors&) = delete;

  // Watches the analytics and crash-reports consent controllers (each load switches its collector).
  void followConsents();

 private:
  state::ProviderContainer& registry_;
  std::unique_ptr<LinksChannel> links_;
  std::vector<state::Subscription> consents_;
};

// Installs everything above; keep the result for the process.
std::unique_ptr<LinksAndCollectors> installLinksAndCollectors(state::ProviderContainer& registry,
                                                              engine::BinaryMessenger& messenger,
                                                              std::optional<std::string> startupLink);

}  // namespace corvanta::app
