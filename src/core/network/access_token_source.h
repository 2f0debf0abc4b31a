#pragma once

// The signed-in user's bearer token, for the service calls that core makes itself (artwork, crash
// reports, telemetry). The sign-in owns the token; the start-up's wiring hands it in here.

#include <functional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::network {

// Gives a token to send now (refreshed first when needed); fails when nobody is signed in.
using AccessTokenSource = std::function<async::Task<std::string>()>;

// Fails here, as when nobody is signed in; the start-up's wiring gives the sign-in's tokens.
extern const state::Provider<AccessTokenSource> accessTokenSourceProvider;

// Gives a token to use in place of `refusedToken`, which the service answered with 401: the token
// the sign-in holds now when a refresh of the same session already replaced it, else the token of a
// forced refresh. Fails when nobody is signed in, when the refused token's session has ended (a
// call is never sent again as whoever signed in since), or when the refresh fails.
using AccessTokenRenewal = std::function<async::Task<std::string>(std::string refusedToken)>;

// Fails here, as when nobody is signed in; the start-up's wiring gives the sign-in's refresh.
extern const state::Provider<AccessTokenRenewal> accessTokenRenewalProvider;

}  // namespace corvanta::network
