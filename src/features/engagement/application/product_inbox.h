#pragma once

// What the Home inbox card points at: the first unread notification of the inbox and how many more
// wait below it.

#include <cstdint>
#include <optional>

#include "core/state/async_value.h"
#include "features/engagement/domain/engagement.h"

namespace corvanta::engagement {

struct InboxHead {
  std::optional<AppNotification> first;
  std::int64_t more = 0;
  friend bool operator==(const InboxHead&, const InboxHead&) = default;
};

// From the current value (also while it reloads or after an error); none and 0 without one.
InboxHead inboxHeadOf(const state::AsyncValue<NotificationList>& inbox);

}  // namespace corvanta::engagement
