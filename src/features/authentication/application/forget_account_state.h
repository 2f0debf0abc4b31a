#pragma once

#include "core/storage/local_user_data.h"

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::authentication {

// Drops what the process holds in memory of every user not in `kept`: every user part's forgetting
// (user_parts.h), so that the account's controllers and watchers are built afresh at their next use
// for whoever is signed in then. Stored data stays. Called by the sign-in controller when a session
// ends (keeping nobody) and when a sign-in completes (keeping its user).
void forgetAccountState(state::ProviderContainer& registry, const storage::KeptUsers& kept = {});

}  // namespace corvanta::authentication
