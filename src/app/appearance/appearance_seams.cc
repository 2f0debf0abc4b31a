#include "app/appearance/appearance_seams.h"

namespace corvanta::appearance {
namespace {

async::Task<std::optional<std::string>> nobodySignedIn() { co_return std::nullopt; }

async::Task<void> keepLocal(std::optional<std::string>) { co_return; }

}  // namespace

// Until the session stores exist nobody is ever signed in.
UserIdResolver defaultStoredSessionUser() { return nobodySignedIn; }

const state::Provider<UserIdResolver> signedInUserIdResolverProvider(
    [](state::Ref&) { return defaultStoredSessionUser(); }, state::Lifetime::keepAlive);

const state::Provider<AccountLocalePush> accountLocalePushProvider([](state::Ref&) { return AccountLocalePush(keepLocal); },
                                                                   state::Lifetime::keepAlive);

}  // namespace corvanta::appearance
