/*
 * Keeps a list of setting keys per user in the preferences. `add` and `remove` read the whole
 * list, change it and write it back, and they go through `writes_` so that two changes cannot both
 * start from the same old list and lose one. `read` does not join that chain, so it can return the
 * list as it was before a change still waiting there.
 */
#include "features/account_settings/data/pending_settings_store.h"

#include <algorithm>

#include "core/storage/preferences.h"

namespace corvanta::account_settings {

namespace {

std::vector<std::string> listOf(const storage::Preferences& store, const std::string& userId) {
  return store.getStringList(PendingSettingsStore::kPrefix + userId).value_or(std::vector<std::string>{});
}

}  // namespace

PendingSettingsStore::PendingSettingsStore(std::shared_ptr<storage::Preferences> store) : store_(std::move(store)) {}

std::shared_ptr<storage::Preferences> PendingSettingsStore::store() {
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

async::Task<std::vector<std::string>> PendingSettingsStore::read(std::string userId) {
  co_return listOf(*store(), userId);
}

async::Task<void> PendingSettingsStore::add(std::string userId, std::string key) {
  co_await writes_.run(addNow(store(), std::move(userId), std::move(key)));
}

async::Task<void> PendingSettingsStore::remove(std::string userId, std::vector<std::string> keys) {
  co_await writes_.run(removeNow(store(), std::move(userId), std::move(keys)));
}

// Static and given the preferences as a shared pointer, so the write holds what it needs by
// itself.
async::Task<void> PendingSettingsStore::addNow(std::shared_ptr<storage::Preferences> store, std::string userId,
                                               std::string key) {
  auto list = listOf(*store, userId);
  // Adding "a" to [a, b] leaves [a, b], with "a" in its old place; adding "c" gives [a, b, c]. The
  // list is written back in both cases.
  if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(std::move(key));
  storage::PreferenceWrite write = store->setStringList(kPrefix + userId, std::move(list));
  co_await write;
}

async::Task<void> PendingSettingsStore::removeNow(std::shared_ptr<storage::Preferences> store, std::string userId,
                                                  std::vector<std::string> keys) {
  auto list = listOf(*store, userId);
  // Keys that are not in the list are ignored: removing [b, x] from [a, b, c] leaves [a, c].
  std::erase_if(list, [&keys](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); });
  storage::PreferenceWrite write = store->setStringList(kPrefix + userId, std::move(list));
  co_await write;
}

async::Task<void> PendingSettingsStore::eraseExcept(storage::KeptUsers kept) {
  co_await storage::erasePrefixedKeys(kPrefix, std::move(kept), store());
}

const state::Provider<std::shared_ptr<PendingSettingsStore>> pendingSettingsStoreProvider(
    [](state::Ref&) { return std::make_shared<PendingSettingsStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::account_settings
