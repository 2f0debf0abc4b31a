/*
 * Loads one boolean of the account settings, shows it as an async value and pushes changes to it
 * through the account settings controller. The constructor starts the load; `setEnabled` and
 * `retry` lead to `change`, which publishes after the push has ended. The work runs in static
 * coroutines that carry a shared flag, cleared by the destructor, and test it after their waits
 * before they write to the controller.
 */
#include "features/account_settings/application/discoverable_by_contacts_controller.h"

#include "core/json/json_reader.h"
#include "features/account_settings/application/account_settings_controller.h"

namespace corvanta::account_settings {

namespace {

// Absent or null reads as true; any other type than a boolean is refused.
async::Task<bool> readDiscoverable(state::ProviderContainer* container) {
  auto reading = container->controller(accountSettingsControllerProvider).read();
  json::JsonDocument answer = co_await std::move(reading);
  co_return answer.root().asObject().boolOr(kDiscoverableKey, true);
}

async::Task<void> nothingToRetry() { co_return; }

}  // namespace

DiscoverableByContactsController::DiscoverableByContactsController(state::Ref& ref)
    : Controller(state::AsyncValue<bool>::loading()), container_(&ref.container()) {
  async::spawn(tasks_, load(container_), [this](async::Outcome<bool> outcome) {
    setState(outcome.ok() ? state::AsyncValue<bool>::data(*outcome.value) : state().withError(outcome.error));
  });
}

async::Task<bool> DiscoverableByContactsController::load(state::ProviderContainer* container) {
  co_return co_await readDiscoverable(container);
}

async::Task<void> DiscoverableByContactsController::setEnabled(bool on) { return change(this, alive_, on); }

async::Task<void> DiscoverableByContactsController::change(DiscoverableByContactsController* self,
                                                           std::shared_ptr<bool> alive, bool on) {
  const bool* shown = self->state().valueOrNull();
  // Before the first load there is no shown value; true matches what an absent key reads as.
  const bool previous = shown ? *shown : true;
  std::exception_ptr failure;
  try {
    auto pushing = self->container_->controller(accountSettingsControllerProvider).pushDiscoverable(on);
    co_await std::move(pushing);
  } catch (...) {
    failure = std::current_exception();
  }
  // The caller still gets the error below when the controller is gone; just the state is left
  // alone.
  if (*alive) {
    if (failure) {
      // With true shown and `setEnabled(false)` refused, false is kept for `retry` and true is
      // published again.
      self->retryValue_ = on;
      self->publish(previous);
    } else {
      self->retryValue_.reset();
      self->publish(on);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> DiscoverableByContactsController::retry() {
  if (!retryValue_) return nothingToRetry();
  return retryNow(this, alive_, *retryValue_);
}

async::Task<void> DiscoverableByContactsController::retryNow(DiscoverableByContactsController* self,
                                                             std::shared_ptr<bool> alive, bool wanted) {
  // A call that failed here may still have reached the service, so its value is read before
  // anything is sent again. If this read throws, `retryValue_` stays for another try.
  const bool held = co_await readDiscoverable(self->container_);
  if (!*alive) co_return;
  if (held == wanted) {
    self->retryValue_.reset();
    self->publish(held);
    co_return;
  }
  co_await change(self, alive, wanted);
}

const state::ControllerProvider<DiscoverableByContactsController> discoverableByContactsControllerProvider(
    [](state::Ref& ref) { return std::make_unique<DiscoverableByContactsController>(ref); }, state::Lifetime::keepAlive);

}  // namespace corvanta::account_settings
