#pragma once

#include <string>

#include "core/async/task.h"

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

}  // namespace corvanta::telegram_sources
