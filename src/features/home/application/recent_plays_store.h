#pragma once

// The account's recent plays kept on the device: the list the service last gave (or the plays
// recorded here), most recent first, at most 20, under "recent_plays_v1_" + account id; and the
// plays not yet sent to the service under "recent_plays_pending_v1_" + account id. Every change of
// an account's two keys runs in that account's turn, so no change overwrites another one's.

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/user_write_chains.h"
#include "features/library/domain/media_item.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::home {

class RecentPlaysStore : public storage::LocalUserData {
 public:
  static constexpr const char* kRecentPrefix = "recent_plays_v1_";
  static constexpr const char* kPendingPrefix = "recent_plays_pending_v1_";
  static constexpr std::size_t kLimit = 20;

  // No store: the process-wide preferences, opened on first use.
  explicit RecentPlaysStore(std::shared_ptr<storage::Preferences> store = nullptr);

  // The stored list; empty when nothing is stored or it cannot be read. Entries that are not
  // objects are skipped.
  async::Task<std::vector<library::MediaItem>> list(std::string accountId);
  // Stores the first 20 items. A storage error reaches the caller.
  async::Task<void> replace(std::string accountId, std::vector<library::MediaItem> items);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  static async::Task<void> replaceNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                      std::vector<library::MediaItem> items);
  std::shared_ptr<storage::Preferences> store();

  std::shared_ptr<storage::Preferences> store_;
  storage::UserWriteChains changes_{async::SerialChain::OnPreviousError::run};
};

extern const state::Provider<std::shared_ptr<RecentPlaysStore>> recentPlaysStoreProvider;

// The account's recent plays: the service's (stored on the way), or the stored ones while offline
// or when the service cannot be reached. Never retried automatically.
extern const state::Family<state::FutureProvider<std::vector<library::MediaItem>>, std::string>
    accountRecentPlaysProvider;

}  // namespace corvanta::home
