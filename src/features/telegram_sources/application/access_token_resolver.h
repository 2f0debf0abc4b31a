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
};

// The process-wide resolver every authorised service call uses (media lists, transfers, artwork, ...).
// Until the session refresh owns it, it hands out the stored session's token as it stands; tests
// override it with a fake.
extern const state::Provider<std::shared_ptr<AccessTokenResolver>> accessTokenResolverProvider;

}  // namespace corvanta::telegram_sources
