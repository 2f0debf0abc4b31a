/*
 * Keeps two lists per account in the preferences: the recent media as JSON, newest play first, and
 * the ids of plays still to be sent. Changes to either list read, edit and write back a whole
 * value, so they go through changes_ under the account id instead of running side by side.
 * syncRecentPlays works through the pending ids, and accountRecentPlaysProvider loads the
 * library's list network first, storing the answer over the recent list.
 */
#include "features/home/application/recent_plays_store.h"

#include <algorithm>

#include "core/json/json_reader.h"
#include "core/network/network_providers.h"
#include "core/refresh/cache_first.h"
#include "core/storage/preferences.h"
#include "features/library/application/library_controller.h"
#include "features/library/domain/media_item_json.h"

namespace corvanta::home {

RecentPlaysStore::RecentPlaysStore(std::shared_ptr<storage::Preferences> store) : store_(std::move(store)) {}

std::shared_ptr<storage::Preferences> RecentPlaysStore::store() {
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

namespace {

// Unreadable JSON gives an empty list, so the next recordNow starts the history afresh with the
// one item just played.
std::vector<library::MediaItem> storedRecentList(const storage::Preferences& store, const std::string& accountId) {
  try {
    auto text = store.getString(RecentPlaysStore::kRecentPrefix + accountId);
    if (!text) return {};
    json::JsonDocument document = json::JsonDocument::parse(*text);
    return library::MediaItemJson::readList(document.root());
  } catch (const std::exception&) {
    return {};
  }
}

// Unlike the recent list, an error is not caught here. Taken for an empty list, it would let
// markPendingNow write back just the new id and lose the plays still waiting.
std::vector<std::string> storedPendingList(const storage::Preferences& store, const std::string& accountId) {
  return store.getStringList(RecentPlaysStore::kPendingPrefix + accountId).value_or(std::vector<std::string>{});
}

}  // namespace

// Reads directly, outside changes_, so it does not wait for changes that are still queued.
async::Task<std::vector<library::MediaItem>> RecentPlaysStore::list(std::string accountId) {
  co_return storedRecentList(*store(), accountId);
}

async::Task<void> RecentPlaysStore::replace(std::string accountId, std::vector<library::MediaItem> items) {
  // The id is copied into the task because the next line moves it into the chain call; the other
  // queued methods do the same.
  auto replacing = replaceNow(store(), accountId, std::move(items));
  co_await changes_.run(std::move(accountId), std::move(replacing));
}

async::Task<void> RecentPlaysStore::replaceNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                               std::vector<library::MediaItem> items) {
  // Cuts from the back, where the oldest plays stand.
  if (items.size() > kLimit) items.erase(items.begin() + kLimit, items.end());
  storage::PreferenceWrite write = store->setString(kRecentPrefix + accountId, library::MediaItemJson::encodeList(items));
  co_await write;
}

async::Task<void> RecentPlaysStore::record(std::string accountId, library::MediaItem item) {
  auto recording = recordNow(store(), accountId, std::move(item));
  co_await changes_.run(std::move(accountId), std::move(recording));
}

async::Task<void> RecentPlaysStore::recordNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                              library::MediaItem item) {
  // The item is copied and not moved, since its id is still compared in the loop. Playing b with
  // a, b, c stored gives b, a, c; a new item on a full list pushes out the last one.
  std::vector<library::MediaItem> items{item};
  for (auto& kept : storedRecentList(*store, accountId)) {
    if (items.size() == kLimit) break;
    if (kept.id() != item.id()) items.push_back(std::move(kept));
  }
  storage::PreferenceWrite write = store->setString(kRecentPrefix + accountId, library::MediaItemJson::encodeList(items));
  co_await write;
}

async::Task<void> RecentPlaysStore::markPending(std::string accountId, std::string mediaId) {
  auto marking = markPendingNow(store(), accountId, std::move(mediaId));
  co_await changes_.run(std::move(accountId), std::move(marking));
}

async::Task<void> RecentPlaysStore::markPendingNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                                   std::string mediaId) {
  auto ids = storedPendingList(*store, accountId);
  // Removing the id before appending it keeps it once, at the place of its latest play: a, b with
  // a played again becomes b, a.
  if (auto found = std::find(ids.begin(), ids.end(), mediaId); found != ids.end()) ids.erase(found);
  ids.push_back(std::move(mediaId));
  // Drops the surplus from the front, so the ids that have waited longest are given up first.
  if (ids.size() > kLimit) ids.erase(ids.begin(), ids.end() - kLimit);
  storage::PreferenceWrite write = store->setStringList(kPendingPrefix + accountId, std::move(ids));
  co_await write;
}

async::Task<std::vector<std::string>> RecentPlaysStore::pending(std::string accountId) {
  // Queued like a change, so the answer includes the marks that were queued before it.
  auto reading = pendingNow(store(), accountId);
  co_return co_await changes_.run(std::move(accountId), std::move(reading));
}

async::Task<std::vector<std::string>> RecentPlaysStore::pendingNow(std::shared_ptr<storage::Preferences> store,
                                                                   std::string accountId) {
  co_return storedPendingList(*store, accountId);
}

async::Task<void> RecentPlaysStore::markSynced(std::string accountId, std::string mediaId) {
  auto marking = markSyncedNow(store(), accountId, std::move(mediaId));
  co_await changes_.run(std::move(accountId), std::move(marking));
}

async::Task<void> RecentPlaysStore::markSyncedNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                                  std::string mediaId) {
  // Reads the list again instead of relying on the one syncRecentPlays holds, so other ids marked
  // pending during the sending are kept. An id that is no longer there leaves the list as it was.
  auto ids = storedPendingList(*store, accountId);
  if (auto found = std::find(ids.begin(), ids.end(), mediaId); found != ids.end()) ids.erase(found);
  storage::PreferenceWrite write = store->setStringList(kPendingPrefix + accountId, std::move(ids));
  co_await write;
}

// Sends from a copy of the pending list, longest waiting first, and takes each id off as soon as
// it is sent. With a, b, c pending and b failing, a is gone and b, c remain; the failure itself is
// not reported. Only the send is inside the try: an error from markSynced reaches the caller with
// the id possibly still pending, so `send` must cope with the same id twice.
async::Task<void> syncRecentPlays(RecentPlaySend send, std::shared_ptr<RecentPlaysStore> store, std::string accountId) {
  const std::vector<std::string> ids = co_await store->pending(accountId);
  for (const auto& id : ids) {
    try {
      co_await send(id);
    } catch (...) {
      co_return;  // this play and the ones after it wait for the next run
    }
    co_await store->markSynced(accountId, id);
  }
}

async::Task<void> RecentPlaysStore::eraseExcept(storage::KeptUsers kept) {
  // Both key prefixes of the store; a further one must be added here to be erased with the
  // account.
  storage::UserDataLayout layout{.keyPrefixes = {kRecentPrefix, kPendingPrefix}, .folders = {}};
  co_await storage::eraseUserData(std::move(layout), std::move(kept), store());
}

// One store kept alive for the container, because changes_ can only order changes made through the
// same object.
const state::Provider<std::shared_ptr<RecentPlaysStore>> recentPlaysStoreProvider(
    [](state::Ref&) { return std::make_shared<RecentPlaysStore>(); }, state::Lifetime::keepAlive);

namespace {

// Asks the account's library, keeping its controller alive until the answer is in.
async::Task<std::vector<library::MediaItem>> fetchRecentPlays(state::ProviderContainer* container,
                                                             std::string accountId) {
  const auto& provider = library::libraryControllerProvider(accountId);
  // Subscribed before the controller is fetched, and held in the coroutine frame across the await
  // below. The callback is empty because only the subscription itself matters.
  state::Subscription keep = container->listen(provider, [](const auto&) {});
  library::LibraryController& library = container->controller(provider);
  co_return co_await library.listRecentPlays();
}

async::Task<std::optional<std::vector<library::MediaItem>>> storedRecentPlays(std::shared_ptr<RecentPlaysStore> store,
                                                                             std::string accountId) {
  // The optional is filled even when nothing is stored: networkFirst then gets an empty list, not
  // a missing one.
  co_return co_await store->list(std::move(accountId));
}

async::Task<std::vector<library::MediaItem>> recentPlaysOf(state::ProviderContainer* container,
                                                          std::shared_ptr<RecentPlaysStore> store, bool offline,
                                                          std::string accountId) {
  refresh::NetworkFirstSources<std::vector<library::MediaItem>> sources;
  sources.offline = offline;
  sources.fetch = [container, accountId] { return fetchRecentPlays(container, accountId); };
  sources.read = [store, accountId] { return storedRecentPlays(store, accountId); };
  // Replaces the recent list only; the pending ids have their own key and still wait for
  // syncRecentPlays.
  sources.store = [store, accountId](std::vector<library::MediaItem> items) {
    return store->replace(accountId, std::move(items));
  };
  co_return co_await refresh::networkFirst(std::move(sources));
}

}  // namespace

const state::Family<state::FutureProvider<std::vector<library::MediaItem>>, std::string> accountRecentPlaysProvider(
    [](state::Ref& ref, const std::string& accountId) {
      auto store = ref.watch(recentPlaysStoreProvider);
      // Watched, so a change of the network status runs the provider again, and coming back online
      // asks the library anew.
      const bool offline = ref.watch(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
      return recentPlaysOf(&ref.container(), std::move(store), offline, accountId);
    });

}  // namespace corvanta::home
