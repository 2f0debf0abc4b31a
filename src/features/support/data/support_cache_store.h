#pragma once

// Per signed-in user, in the shared preferences: the last conversation read from the service (at
// most its last 100 messages), the outbox of messages not yet seen on the service, and the seen
// mark up to which the user has read support's answers. Holds nothing itself. Reads never fail: a
// damaged or missing entry reads as absent.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "features/support/domain/support_records.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::support {

class SupportCacheStore final : public storage::LocalUserData {
 public:
  static constexpr const char* kConversationPrefix = "support_conversation_v1_";
  static constexpr const char* kPendingPrefix = "support_pending_v1_";
  static constexpr const char* kSeenPrefix = "support_seen_v1_";
  static constexpr std::size_t kKeptMessages = 100;

  // Without preferences, the process-wide ones (looked up at each call).
  explicit SupportCacheStore(std::shared_ptr<storage::Preferences> preferences = nullptr);

  // The cached conversation; none when absent or unreadable.
  async::Task<std::optional<SupportConversation>> read(std::string userId);
  // Stores the conversation's last 100 messages, without its sync error; storage errors reach the caller.
  async::Task<void> write(std::string userId, SupportConversation conversation);
  // What write() keeps of a conversation: callers holding a long one pass this rather than a copy.
  static SupportConversation keptPart(const SupportConversation& conversation);
  // The outbox in stored order; a damaged element is left out, anything unreadable gives none.
  async::Task<std::vector<PendingSupportMessage>> readPending(std::string userId);
  // An empty outbox removes the key. Storage errors are logged, not raised.
  async::Task<void> writePending(std::string userId, std::vector<PendingSupportMessage> entries);
  async::Task<std::optional<time::DateTime>> readSeenAt(std::string userId);
  // Stores the time in UTC; storage errors reach the caller.
  async::Task<void> writeSeenAt(std::string userId, time::DateTime seenAt);

  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  std::shared_ptr<storage::Preferences> preferences() const;

  std::shared_ptr<storage::Preferences> preferences_;
};

// One store over the process-wide preferences; never disposed for being unwatched.
extern const state::Provider<std::shared_ptr<SupportCacheStore>> supportCacheStoreProvider;

}  // namespace corvanta::support
