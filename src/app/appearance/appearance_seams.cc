#include "app/appearance/appearance_seams.h"

#include "features/account_settings/application/account_settings_sinks.h"

namespace corvanta::appearance {
namespace {

async::Task<std::optional<std::string>> nobodySignedIn() { co_return std::nullopt; }

}  // namespace

// Until the session stores exist nobody is ever signed in.
UserIdResolver defaultStoredSessionUser() { return nobodySignedIn; }

const state::Provider<UserIdResolver> signedInUserIdResolverProvider(
    [](state::Ref&) { return defaultStoredSessionUser(); }, state::Lifetime::keepAlive);

const state::Provider<AccountLocalePush> accountLocalePushProvider(
    [](state::Ref& ref) { return account_settings::accountLocalePushFor(ref.container()); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::appearance
