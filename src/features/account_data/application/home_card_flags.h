#pragma once

// The two per-account flags of the Home cards of this feature: the receipt key the user last opened
// from the privacy receipt card, and whether the invite-code card was dismissed. The Home store
// keeps them (under "privacy_receipt_v1_" and "invite_code_dismissed_v1_" followed by the account
// id) and erases them in the local data wipe; the cards reach them only through this port.

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::account_data {

class HomeCardFlags {
 public:
  virtual ~HomeCardFlags() = default;
  // The stored receipt key, or none.
  virtual async::Task<std::optional<std::string>> readReceiptSeen(std::string accountId) = 0;
  // Ends when the key is stored; raises the storage error.
  virtual async::Task<void> writeReceiptSeen(std::string accountId, std::string receiptKey) = 0;
  // False when never stored.
  virtual async::Task<bool> readInviteCodeDismissed(std::string accountId) = 0;
  virtual async::Task<void> writeInviteCodeDismissed(std::string accountId) = 0;
};

// Kept alive: the Home store's flags.
extern const state::Provider<std::shared_ptr<HomeCardFlags>> homeCardFlagsProvider;

}  // namespace corvanta::account_data
