#pragma once

// What the account settings need from areas that own their own state: Home's mark of what is new
// since the last visit. Who is signed in comes from the sign-in feature's
// signedInUserIdResolverProvider.

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"

namespace corvanta::account_settings {

// Home's new-since mark, per user.
class HomeNewSeenMark {
 public:
  virtual ~HomeNewSeenMark() = default;
  virtual async::Task<std::optional<time::DateTime>> read(std::string userId) = 0;
  // Keeps the later of the stored and the given time (in UTC) and tells whoever shows the mark.
  virtual async::Task<void> adopt(std::string userId, time::DateTime seenAt) = 0;
};

// Home's store of marks (home::HomeStore).
extern const state::Provider<std::shared_ptr<HomeNewSeenMark>> homeNewSeenMarkProvider;

}  // namespace corvanta::account_settings
