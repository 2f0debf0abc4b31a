/*
 * Keeps one layout body per user in the preferences, under a prefix plus the user id. Reads and
 * writes turn storage exceptions into an empty result or a logged, dropped write.
 */
#include "features/home/application/home_layout_store.h"

#include <glib.h>

#include "core/storage/preferences.h"

namespace corvanta::home {

HomeLayoutStore::HomeLayoutStore(std::shared_ptr<storage::Preferences> store) : store_(std::move(store)) {}

std::shared_ptr<storage::Preferences> HomeLayoutStore::store() {
  // A null store_ is filled here, inside the try of read and write, so a failure to open the
  // preferences counts as a failed read or write.
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

async::Task<std::optional<std::string>> HomeLayoutStore::read(std::string userId) {
  try {
    co_return store()->getString(kPrefix + userId);
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

async::Task<void> HomeLayoutStore::write(std::string userId, std::string body) {
  bool failed = false;
  try {
    // Awaited within the try, so failures during the write are caught too.
    storage::PreferenceWrite writing = store()->setString(kPrefix + userId, std::move(body));
    co_await writing;
  } catch (const std::exception&) {
    failed = true;
  }
  // The next successful read stores the layout again.
  if (failed) g_debug("The Home layout could not be stored");
}

async::Task<void> HomeLayoutStore::eraseExcept(storage::KeptUsers kept) {
  co_await storage::erasePrefixedKeys(kPrefix, std::move(kept), store());
}

const state::Provider<std::shared_ptr<HomeLayoutStore>> homeLayoutStoreProvider(
    [](state::Ref&) { return std::make_shared<HomeLayoutStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::home
