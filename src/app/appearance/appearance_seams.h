#pragma once

// What the appearance needs from the session and the account settings, behind small seams: the
// session stores and the account settings controller plug in here.

#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::appearance {

// Gives the id of the signed-in user, or nothing; may fail.
using UserIdResolver = std::function<async::Task<std::optional<std::string>>()>;

// The user id of the stored session (nothing when none is stored), kept for the process.
extern const state::Provider<UserIdResolver> signedInUserIdResolverProvider;

// Reads the user id of the session stored by the default session store, before the provider registry
// exists. Fails when the store cannot be read.
UserIdResolver defaultStoredSessionUser();

// Sends the interface language to the account's settings as "locale" (nothing: follow the system).
using AccountLocalePush = std::function<async::Task<void>(std::optional<std::string> languageCode)>;
extern const state::Provider<AccountLocalePush> accountLocalePushProvider;

}  // namespace corvanta::appearance
