#pragma once

#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::telegram_sources {

// Hands out the signed-in user's bearer token. Holds none itself: every call asks the session.
class AccessTokenResolver {
 public:
  virtual ~AccessTokenResolver() = default;
  // A token valid for at least 60 s more (refreshed first when needed).
  virtual async::Task<std::string> current() = 0;
  // A token from a new refresh, whatever the old one's expiry says (after the service refused it).
  virtual async::Task<std::string> refresh() = 0;
  // A token to send a call again with, which the service refused with `refusedToken`: the current
  // one when a refresh has replaced that token since, else a new refresh's. Fails when that token
  // belongs to no session of the current sign-in: a call is renewed only for the session it was
  // sent with. By default, for a resolver that serves one session all its life: `current` when it
  // is another token, else `refresh`.
  virtual async::Task<std::string> renew(std::string refusedToken);
};

// The process-wide resolver every authorised service call uses (media lists, transfers, artwork, ...).
// It asks AuthController::ensureFreshSession on every call; its errors (NoAuthenticatedSession,
// SessionGoneException, the refresh's AuthApiException) reach the caller as they are. Tests override
// it with a fake.
extern const state::Provider<std::shared_ptr<AccessTokenResolver>> accessTokenResolverProvider;

// Makes the shared client's renewal of a refused token (network::accessTokenRenewalProvider) use
// this resolver's `renew`.
state::Override renewRefusedTokensThroughResolver();

}  // namespace corvanta::telegram_sources
