#pragma once

// Whether people the user chats with may find the account. It lives only on the service: read from
// the account's settings and changed there, with no local copy. A change shows only once the service
// accepted it; a refused change is kept for `retry`.

#include <memory>
#include <optional>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::account_settings {

class DiscoverableByContactsController : public state::Controller<state::AsyncValue<bool>> {
 public:
  explicit DiscoverableByContactsController(state::Ref& ref);
  ~DiscoverableByContactsController() override { *alive_ = false; }

  // Publishes `on` once the service accepted it; on a refusal publishes the previous value again,
  // keeps `on` for `retry` and raises the error.
  async::Task<void> setEnabled(bool on);
  // Sends the refused value again, unless the service holds it already; nothing to retry: nothing.
  async::Task<void> retry();
  std::optional<bool> retryValue() const { return retryValue_; }

 private:
  static async::Task<bool> load(state::ProviderContainer* container);
  static async::Task<void> change(DiscoverableByContactsController* self, std::shared_ptr<bool> alive, bool on);
  static async::Task<void> retryNow(DiscoverableByContactsController* self, std::shared_ptr<bool> alive, bool wanted);
  void publish(bool value) { setState(state::AsyncValue<bool>::data(value)); }

  state::ProviderContainer* container_;
  std::optional<bool> retryValue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

extern const state::ControllerProvider<DiscoverableByContactsController> discoverableByContactsControllerProvider;

}  // namespace corvanta::account_settings
