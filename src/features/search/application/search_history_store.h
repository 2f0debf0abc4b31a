#pragma once

// The account's ten most recent searches on the device, newest first, under "search_history_v1_" +
// account id in the synchronous preferences. Every change (record, remove, clear, erase) of every
// instance in the process waits its turn on one chain, so two overlapping changes both survive.

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::search {

class SearchHistoryStore : public storage::LocalUserData {
 public:
  static constexpr const char* kPrefix = "search_history_v1_";
  static constexpr std::size_t kLimit = 10;

  // No store: the process-wide preferences, opened on first use.
  explicit SearchHistoryStore(std::shared_ptr<storage::Preferences> store = nullptr);

  // Puts the trimmed query first (dropping an equal older entry) and keeps ten; blank changes nothing.
  async::Task<void> record(std::string accountId, std::string query);
  // The stored list; empty when absent or not a list of texts.
  async::Task<std::vector<std::string>> list(std::string accountId);
  // Drops every entry equal to the trimmed query; blank changes nothing.
  async::Task<void> remove(std::string accountId, std::string query);
  async::Task<void> clear(std::string accountId);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  std::shared_ptr<storage::Preferences> store();
  static async::Task<void> recordNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                     std::string query);
  static async::Task<void> removeNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                     std::string query);
  static async::Task<void> clearNow(std::shared_ptr<storage::Preferences> store, std::string accountId);
  static async::Task<void> eraseNow(std::shared_ptr<storage::Preferences> store, storage::KeptUsers kept);

  std::shared_ptr<storage::Preferences> store_;
};

extern const state::Provider<std::shared_ptr<SearchHistoryStore>> searchHistoryStoreProvider;

}  // namespace corvanta::search
