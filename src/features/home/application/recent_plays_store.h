#pragma once

// The account's recent plays kept on the device: the list the service last gave (or the plays
// recorded here), most recent first, at most 20, under "recent_plays_v1_" + account id; and the
// plays not yet sent to the service under "recent_plays_pending_v1_" + account id. Every change of
// an account's two keys runs in that account's turn, so no change overwrites another one's.
//
//   co_await store->record(userId, item);        // first in the recent list
//   co_await store->markPending(userId, item.id());
//   co_await library.recordPlay(item.id());
//   co_await store->markSynced(userId, item.id());

#include <functional>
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

  // Puts `item` first in the recent list, dropping an earlier entry of the same media id and
  // everything after the 20th. An unreadable stored list counts as empty.
  async::Task<void> record(std::string accountId, library::MediaItem item);
  // Appends the id to the pending plays (moving it there when it was already pending), keeping
  // the newest 20.
  async::Task<void> markPending(std::string accountId, std::string mediaId);
  // The pending plays, oldest first; empty when none are stored. Waits for the account's earlier
  // changes, so it sees them.
  async::Task<std::vector<std::string>> pending(std::string accountId);
  // Removes the first occurrence of the id from the pending plays (stored again even when the id
  // was not there).
  async::Task<void> markSynced(std::string accountId, std::string mediaId);

 private:
  // Each change reads its list and writes the changed one with no wait in between: the
  // preferences are read from memory and a change is seen at once, so the account's turn is all
  // the ordering it needs.
  static async::Task<void> replaceNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                      std::vector<library::MediaItem> items);
  static async::Task<void> recordNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                     library::MediaItem item);
  static async::Task<void> markPendingNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                          std::string mediaId);
  static async::Task<std::vector<std::string>> pendingNow(std::shared_ptr<storage::Preferences> store,
                                                          std::string accountId);
  static async::Task<void> markSyncedNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                         std::string mediaId);
  std::shared_ptr<storage::Preferences> store();

  std::shared_ptr<storage::Preferences> store_;
  storage::UserWriteChains changes_{async::SerialChain::OnPreviousError::run};
};

extern const state::Provider<std::shared_ptr<RecentPlaysStore>> recentPlaysStoreProvider;

// Tells the service of one play (in the app, LibraryController::recordPlay of the signed-in user).
using RecentPlaySend = std::function<async::Task<void>(std::string mediaId)>;

// Sends the account's pending plays as they stood at the start, oldest first, marking each one
// synced once it was accepted. The first failed send ends the run quietly: that play and the ones
// after it stay pending for the next run.
async::Task<void> syncRecentPlays(RecentPlaySend send, std::shared_ptr<RecentPlaysStore> store, std::string accountId);

// The account's recent plays: the service's (stored on the way), or the stored ones while offline
// or when the service cannot be reached. Never retried automatically.
extern const state::Family<state::FutureProvider<std::vector<library::MediaItem>>, std::string>
    accountRecentPlaysProvider;

}  // namespace corvanta::home
