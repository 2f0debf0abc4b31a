/*
 * Stores each account's recent searches as a string list in the preferences. The public changes
 * wrap a static ...Now task, which reads the list, edits it and writes it back, and hand that task
 * to one process-wide chain. Reading through list() does not go through the chain, so it can
 * return the list as it was before a change that is still waiting.
 */
#include "features/search/application/search_history_store.h"

#include <algorithm>

#include "core/async/serial_chain.h"
#include "core/localization/unicode_text.h"
#include "core/storage/preferences.h"

namespace corvanta::search {

namespace {

// Shared by every instance: each change reads the whole list and writes it back.
async::SerialChain& historyChanges() {
  static async::SerialChain chain;
  return chain;
}

std::string historyKey(const std::string& accountId) { return SearchHistoryStore::kPrefix + accountId; }

std::vector<std::string> storedHistory(const storage::Preferences& store, const std::string& accountId) {
  // A value that is not a list of texts reads as nothing stored.
  return store.getStringList(historyKey(accountId)).value_or(std::vector<std::string>{});
}

}  // namespace

SearchHistoryStore::SearchHistoryStore(std::shared_ptr<storage::Preferences> store) : store_(std::move(store)) {}

// Opens the shared preferences on the first call when the constructor got none, and keeps them for
// later calls.
std::shared_ptr<storage::Preferences> SearchHistoryStore::store() {
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

async::Task<std::vector<std::string>> SearchHistoryStore::list(std::string accountId) {
  co_return storedHistory(*store(), accountId);
}

async::Task<void> SearchHistoryStore::record(std::string accountId, std::string query) {
  // The stored list is read inside the task given to the chain, not here; read earlier, it could
  // miss a change queued ahead and then overwrite it. The task holds its own shared pointer to the
  // store.
  co_await historyChanges().run(recordNow(store(), std::move(accountId), std::move(query)));
}

async::Task<void> SearchHistoryStore::remove(std::string accountId, std::string query) {
  co_await historyChanges().run(removeNow(store(), std::move(accountId), std::move(query)));
}

async::Task<void> SearchHistoryStore::clear(std::string accountId) {
  co_await historyChanges().run(clearNow(store(), std::move(accountId)));
}

async::Task<void> SearchHistoryStore::eraseExcept(storage::KeptUsers kept) {
  co_await historyChanges().run(eraseNow(store(), std::move(kept)));
}

async::Task<void> SearchHistoryStore::recordNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                                std::string query) {
  std::string trimmed(localization::trimWhiteSpace(query));
  if (trimmed.empty()) co_return;
  std::vector<std::string> entries{trimmed};
  // The comparison is exact, so "Jazz" and "jazz" stay two entries.
  for (auto& entry : storedHistory(*store, accountId)) {
    if (entry != trimmed) entries.push_back(std::move(entry));
  }
  // With ten other entries stored, a new query makes eleven and the last, the oldest, is cut.
  // Repeating a stored query only moves it to the front.
  if (entries.size() > kLimit) entries.resize(kLimit);
  co_await store->setStringList(historyKey(accountId), std::move(entries));
}

async::Task<void> SearchHistoryStore::removeNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                                std::string query) {
  std::string trimmed(localization::trimWhiteSpace(query));
  if (trimmed.empty()) co_return;
  auto entries = storedHistory(*store, accountId);
  std::erase(entries, trimmed);
  // Removing the last entry leaves an empty list under the key, while clearNow() drops the key
  // itself; storedHistory() reads both as empty.
  co_await store->setStringList(historyKey(accountId), std::move(entries));
}

async::Task<void> SearchHistoryStore::clearNow(std::shared_ptr<storage::Preferences> store, std::string accountId) {
  co_await store->remove(historyKey(accountId));
}

async::Task<void> SearchHistoryStore::eraseNow(std::shared_ptr<storage::Preferences> store, storage::KeptUsers kept) {
  co_await storage::erasePrefixedKeys(kPrefix, std::move(kept), std::move(store));
}

const state::Provider<std::shared_ptr<SearchHistoryStore>> searchHistoryStoreProvider(
    [](state::Ref&) { return std::make_shared<SearchHistoryStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::search
