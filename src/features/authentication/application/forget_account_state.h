#pragma once

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::authentication {

// Drops the in-memory state of the signed-in account (controllers and watchers) so that its next use
// builds it for whoever is signed in then. Stored data stays. Called by the sign-in controller when a
// session ends and when a sign-in completes (of another user or of the same one again).
void forgetAccountState(state::ProviderContainer& registry);

}  // namespace corvanta::authentication
