#pragma once

// The client configuration in force. It starts as the built-in default (nothing switched off) and is
// replaced by every successful fetch of "/client-config": when first read, at every change of the
// application language and whenever the shell asks (back in the foreground). A failed fetch leaves
// the configuration as it was.
//
//   if (container.read(remoteConfigControllerProvider).isDisabled(RemoteFeature::sharing)) ...
//   co_await container.controller(remoteConfigControllerProvider).refresh();

#include <memory>
#include <string>

#include "core/async/generation.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/config/remote_config.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::config {

class RemoteConfigController : public state::Controller<RemoteConfig> {
 public:
  explicit RemoteConfigController(state::Ref& ref);
  ~RemoteConfigController() override { *alive_ = false; }

  // Never fails. Only the newest of overlapping refreshes may change the state: an older answer that
  // lands later (say, fetched before a change of language) is dropped.
  async::Task<void> refresh();

 private:
  static async::Task<void> fetch(RemoteConfigController* self, std::shared_ptr<bool> alive,
                                 async::Generation::Ticket ticket);

  state::Ref& ref_;
  async::Generation generation_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

// The application's language code: the configuration's texts are read in it, and a change of it
// fetches the configuration again. English here; the start-up's wiring gives the appearance's.
extern const state::Provider<std::string> remoteConfigLanguageProvider;

extern const state::ControllerProvider<RemoteConfigController> remoteConfigControllerProvider;

}  // namespace corvanta::config
