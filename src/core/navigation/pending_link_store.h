#pragma once

// The one pending deep link, kept in the preferences for an hour under "pending_incoming_link" as
// {"uri", "user" (id or null), "expires" (ms since the epoch)}. The entry carries its owner, so the
// per-user erasure keeps it only for a kept user (or, while some user is kept, when it has none).
// Writes run one after another; a read waits for them. A broken or expired entry is removed on read.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::navigation {

struct StoredPendingLink {
  std::chrono::system_clock::time_point expiresAt;  // whole milliseconds
  std::string uri;
  std::optional<std::string> userId;
};

class PendingLinkStore : public storage::LocalUserData {
 public:
  static constexpr const char* kKey = "pending_incoming_link";
  static constexpr std::chrono::seconds kLifetime{3600};

  // Default: the process-wide preferences.
  explicit PendingLinkStore(std::shared_ptr<storage::Preferences> preferences = nullptr);

  // No uri: removes the entry. No expiry: one hour from now.
  async::Task<void> save(std::optional<std::string> uri, std::optional<std::string> userId,
                         std::optional<std::chrono::system_clock::time_point> expiresAt = std::nullopt);
  async::Task<std::optional<StoredPendingLink>> read();
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  async::Task<void> write(std::optional<std::string> uri, std::optional<std::string> userId,
                          std::optional<std::chrono::system_clock::time_point> expiresAt);
  async::Task<std::optional<StoredPendingLink>> readNow();
  storage::Preferences& preferences();

  std::shared_ptr<storage::Preferences> preferences_;
  async::SerialChain chain_;
};

extern const state::Provider<std::shared_ptr<PendingLinkStore>> pendingLinkStoreProvider;

}  // namespace corvanta::navigation
