#pragma once

// The platforms one user asked to hear about: the set of registered feature keys, grown by `register_`.

#include <memory>
#include <set>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/engagement/application/loaded_controller.h"

namespace corvanta::engagement {

class PlatformInterestController : public LoadedController<std::set<std::string>> {
 public:
  explicit PlatformInterestController(state::ProviderContainer& container);

  // While the set loads: nothing. Otherwise the state loads while the registration runs; success
  // publishes the set with the key, a failure publishes the set shown before again (so the other
  // platform keeps its row) and is raised.
  async::Task<void> register_(std::string featureKey);

 private:
  static async::Task<void> registering(PlatformInterestController* self, std::shared_ptr<bool> alive,
                                       state::ProviderContainer* container, std::set<std::string> before,
                                       std::string featureKey);
  state::ProviderContainer* container_;
};

// Per user id; auto-disposed.
extern const state::Family<state::ControllerProvider<PlatformInterestController>, std::string>
    platformInterestControllerProvider;

}  // namespace corvanta::engagement
