#pragma once

// The account settings the service has not accepted yet, per user: the wire keys under
// "account_settings_pending_v1_" + user id, as a list without duplicates in the order they were
// first added. Writes of every user go one after another through one chain.

#include <memory>
#include <string>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::account_settings {

class PendingSettingsStore : public storage::LocalUserData {
 public:
  static constexpr const char* kPrefix = "account_settings_pending_v1_";

  // No store: the process-wide preferences, opened on first use.
  explicit PendingSettingsStore(std::shared_ptr<storage::Preferences> store = nullptr);

  // An absent entry reads as an empty list.
  async::Task<std::vector<std::string>> read(std::string userId);
  // Appends `key` unless it is there already. A storage error reaches the caller.
  async::Task<void> add(std::string userId, std::string key);
  // Removes `keys`; a list that becomes empty stays stored empty.
  async::Task<void> remove(std::string userId, std::vector<std::string> keys);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  static async::Task<void> addNow(std::shared_ptr<storage::Preferences> store, std::string userId, std::string key);
  static async::Task<void> removeNow(std::shared_ptr<storage::Preferences> store, std::string userId,
                                     std::vector<std::string> keys);
  std::shared_ptr<storage::Preferences> store();

  std::shared_ptr<storage::Preferences> store_;
  async::SerialChain writes_;
};

// The one store of the process.
extern const state::Provider<std::shared_ptr<PendingSettingsStore>> pendingSettingsStoreProvider;

}  // namespace corvanta::account_settings
