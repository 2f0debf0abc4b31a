#pragma once

// What the appearance needs from the account settings, behind a small seam: the account settings
// controller plugs in here. (Who is signed in comes from the sign-in feature's
// signedInUserIdResolverProvider.)

#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::appearance {

// Sends the interface language to the account's settings as "locale" (nothing: follow the system).
using AccountLocalePush = std::function<async::Task<void>(std::optional<std::string> languageCode)>;
extern const state::Provider<AccountLocalePush> accountLocalePushProvider;

}  // namespace corvanta::appearance
