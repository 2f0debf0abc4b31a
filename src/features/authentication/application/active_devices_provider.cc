#include "features/authentication/application/active_devices_provider.h"

#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::authentication {
namespace {

// The container outlives the provider's element, and the element cancels this task when it goes.
async::Task<ActiveDevices> loadActiveDevices(state::ProviderContainer* container) {
  auto resolver = container->read(telegram_sources::accessTokenResolverProvider);
  const std::string token = co_await resolver->current();
  auto repository = container->read(authenticationRepositoryProvider);
  ActiveDevices result;
  result.sessions = co_await repository->listDevices(token);

  // The user of the sign-in state as it is now, after the list arrived.
  std::optional<std::string> userId;
  if (const AuthState* state = container->read(authControllerProvider).valueOrNull(); state && state->session)
    userId = state->session->userId;
  if (userId) result.currentId = container->read(deviceIdentityStoreProvider)->read(*userId);
  co_return result;
}

}  // namespace

const state::FutureProvider<ActiveDevices> activeDevicesProvider(
    [](state::Ref& ref) { return loadActiveDevices(&ref.container()); });

}  // namespace corvanta::authentication
