/*
 * Loads the set of registered feature keys and adds to it one registration at a time. During a
 * registration the loading state replaces the set, while a copy travels through the coroutine and
 * is published again at the end, with the new key on success and unchanged on failure.
 */
#include "features/engagement/application/platform_interest_controller.h"

#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/data/platform_interest_repository.h"

namespace corvanta::engagement {

namespace {

async::Task<std::set<std::string>> loadInterests(state::ProviderContainer* container) {
  auto repository = container->read(platformInterestRepositoryProvider);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->read(std::move(token));
}

async::Task<void> stillLoading() { co_return; }

}  // namespace

PlatformInterestController::PlatformInterestController(state::ProviderContainer& container)
    : LoadedController([c = &container] { return loadInterests(c); }), container_(&container) {}

async::Task<void> PlatformInterestController::register_(std::string featureKey) {
  // This also keeps registrations from overlapping: the first call sets the loading state below,
  // so a second call returns at once and its key is not sent.
  if (state().isLoading()) return stillLoading();
  const std::set<std::string>* shown = current();
  // Copied before setState, because `shown` points into the state that is about to be replaced.
  std::set<std::string> before = shown ? *shown : std::set<std::string>{};
  setState(state::AsyncValue<std::set<std::string>>::loading());
  return registering(this, alive(), container_, std::move(before), std::move(featureKey));
}

async::Task<void> PlatformInterestController::registering(PlatformInterestController* self,
                                                          std::shared_ptr<bool> alive,
                                                          state::ProviderContainer* container,
                                                          std::set<std::string> before, std::string featureKey) {
  // Held until after the try block, so that the old set is published before the caller sees the
  // exception.
  std::exception_ptr failure;
  try {
    auto repository = container->read(platformInterestRepositoryProvider);
    std::string token = co_await engagementToken(container);
    co_await repository->register_(std::move(token), featureKey);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A disposed controller gets no state, but the failure is still raised to the caller.
    if (*alive) self->publishValue(std::move(before));
    std::rethrow_exception(failure);
  }
  // The coroutine shares the flag but does not own the controller, so `self` may be used only
  // after this check.
  if (!*alive) co_return;
  before.insert(featureKey);
  self->publishValue(std::move(before));
}

// The user id only separates the instances; the load itself goes by the token of the signed-in
// user.
const state::Family<state::ControllerProvider<PlatformInterestController>, std::string>
    platformInterestControllerProvider([](state::Ref& ref, const std::string&) {
      return std::make_unique<PlatformInterestController>(ref.container());
    });

}  // namespace corvanta::engagement
