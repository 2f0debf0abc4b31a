/*
 * Keeps one user's library state current: it shows what the device has stored, reloads from the
 * network, asks for scans and polls until a scan has settled. Full reloads go through load, which
 * merges pending favourite flags, picks the data version and saves the result; polls replace only
 * the media and summaries. A read generation decides whether an answer may still be published, and
 * a poll generation does the same for a chain of polls. beginRead moves both, so it has to run
 * before the request whose answer it guards.
 */
#include "features/library/application/library_controller.h"

#include <glib.h>

#include <map>
#include <set>
#include <tuple>

#include "core/async/awaiters.h"
#include "core/async/clock.h"
#include "core/async/when_all.h"
#include "core/json/json_writer.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "features/library/application/library_controller_guard.h"
#include "features/library/domain/media_mapping.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"

namespace corvanta::library {

namespace ts = telegram_sources;
using state::AsyncValue;

// Lets several callers wait for one running refresh. It is held by shared pointer, so a waiter can
// still look at it after the controller has let go of it.
struct LibraryController::RefreshFlight {
  bool done = false;
  std::vector<async::Completion<void>> waiters;
  void finish() {
    done = true;
    // The list is moved out before anyone is resumed, since a resumed caller may run code that
    // reaches this flight again. `done` is already set by then, so a late caller passes waitFlight
    // without joining a list nobody will resolve.
    auto waiting = std::move(waiters);
    for (auto& completion : waiting) completion.resolve();
  }
};

namespace {

time::DateTime nowUtc() {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
}

void writeTime(json::JsonWriter& w, std::string_view key, const std::optional<time::DateTime>& t) {
  w.key(key);
  if (t) w.string(time::toIso8601String(*t));
  else w.null();
}

void writeChat(json::JsonWriter& w, const ts::TelegramChat& c) {
  w.beginObject();
  w.field("id", c.id());
  w.field("title", c.title());
  w.field("kind", ts::telegramChatKindName(c.kind()));
  w.field("selected", c.selected());
  w.field("directlySelected", c.directlySelected());
  w.field("hasApp", c.hasApp());
  w.field("isArchived", c.isArchived());
  writeTime(w, "lastMessageAt", c.lastMessageAt());
  w.endObject();
}

void writeSummary(json::JsonWriter& w, const ts::TelegramChatSummary& s) {
  w.beginObject();
  w.field("id", s.id());
  w.field("title", s.title());
  w.field("kind", ts::telegramChatKindName(s.kind()));
  w.field("mediaCount", s.mediaCount());
  w.field("playCount", s.playCount());
  w.field("hiddenFromHome", s.hiddenFromHome());
  writeTime(w, "latestMediaAt", s.latestMediaAt());
  w.key("sync");
  if (s.sync()) {
    w.beginObject();
    w.field("status", ts::syncStatusName(s.sync()->status()));
    writeTime(w, "lastSuccessAt", s.sync()->lastSuccessAt());
    w.key("lastError");
    // The error is written as its number, and a missing one as null, so both the appearance and
    // the change of an error alter the signature.
    if (s.sync()->lastError()) w.integer(static_cast<std::int64_t>(*s.sync()->lastError()));
    else w.null();
    w.endObject();
  } else {
    w.null();
  }
  w.endObject();
}

void writeGroup(json::JsonWriter& w, const ts::TelegramSourceGroup& g) {
  w.beginObject();
  w.field("id", g.id());
  w.field("name", g.name());
  w.field("chatIds", g.chatIds());
  w.field("position", g.position());
  w.field("source", ts::telegramSourceGroupSourceName(g.source()));
  w.field("content", ts::shelfContentName(g.content()));
  w.field("syncs", g.syncs());
  w.key("filters");
  if (g.filters()) g.filters()->writeJson(w);
  else w.null();
  w.key("defaultKind");
  if (g.defaultKind()) w.string(ts::telegramDefaultGroupKindName(*g.defaultKind()));
  else w.null();
  w.endObject();
}

// A deterministic text of everything a screen shows, so that a repeated answer keeps its version.
std::string contentSignature(const std::vector<MediaItem>& items, const LibraryState* library) {
  json::JsonTextWriter w;
  w.beginObject();
  // With a null library only the items are written. Such a text never equals one that has the
  // structure part, so the first full load after a start from stored items gets a new version even
  // when the items are the same.
  if (library) {
    w.key("structure");
    w.beginObject();
    // A constant takes the place of the save time; a real one would make every signature differ.
    w.field("savedAt", "1970-01-01T00:00:00.000Z");
    for (auto [key, chats] : {std::pair{"sources", &library->sources()}, std::pair{"allChats", &library->allChats()}}) {
      w.key(key);
      w.beginArray();
      for (const auto& chat : *chats) writeChat(w, chat);
      w.endArray();
    }
    w.key("chatSummaries");
    w.beginArray();
    for (const auto& summary : library->chatSummaries()) writeSummary(w, summary);
    w.endArray();
    w.key("sourceGroups");
    w.beginArray();
    for (const auto& group : library->sourceGroups()) writeGroup(w, group);
    w.endArray();
    // Written as null whatever the state holds, so a new paging cursor alone does not raise the
    // version.
    w.nullField("allChatsNextCursor");
    w.endObject();
    w.key("groupSettings");
    w.beginArray();
    for (const auto& group : library->sourceGroups()) {
      w.beginObject();
      w.field("id", group.id());
      w.field("syncs", group.syncs());
      w.field("content", ts::shelfContentName(group.content()));
      w.key("filters");
      if (group.filters()) group.filters()->writeJson(w);
      else w.null();
      w.endObject();
    }
    w.endArray();
  }
  w.key("items");
  w.beginArray();
  for (const auto& item : items) {
    item.writeJson(w);
    // The stored form leaves these out; they still change what screens show.
    w.beginObject();
    w.field("playCount", item.playCount());
    writeTime(w, "lastPlayedAt", item.lastPlayedAt());
    w.field("copies", item.copies());
    w.field("hidden", item.hidden());
    w.field("detailsEdited", item.detailsEdited());
    w.field("forwardedFromChatId", item.forwardedFromChatId());
    w.field("forwardedFromMessageId", item.forwardedFromMessageId());
    w.field("hashtags", item.hashtags());
    w.field("views", item.views());
    w.endObject();
  }
  w.endArray();
  w.endObject();
  return w.take();
}

async::Task<std::vector<ts::TelegramIndexedMedia>> fetchWith(std::shared_ptr<ts::TelegramSourcesRepository> repository,
                                                             std::string token, LibraryFilters filters,
                                                             std::int64_t limit, std::int64_t offset,
                                                             ts::PaginationScope scope) {
  // An empty list means that no chat can match, so the answer is empty without a request. An
  // absent list is different: it goes into the query as it is.
  if (filters.chatIds() && filters.chatIds()->empty()) co_return std::vector<ts::TelegramIndexedMedia>{};
  ts::IndexedMediaQuery query;
  query.query = filters.query();
  query.chatIds = filters.chatIds();
  if (filters.kind()) {
    query.kind = *filters.kind() == MediaKind::video ? ts::TelegramIndexedMediaKind::video
                                                     : ts::TelegramIndexedMediaKind::audio;
  }
  query.minDurationSeconds = filters.minDurationSeconds();
  query.knownDurationOnly = filters.knownDurationOnly();
  query.favoritesOnly = filters.favoritesOnly();
  query.playedOnly = filters.playedOnly();
  query.category = filters.category();
  query.sort = filters.sort();
  query.seed = filters.seed();
  query.artist = filters.artist();
  query.publishedAfter = filters.publishedAfter();
  query.publishedBefore = filters.publishedBefore();
  query.limit = limit;
  query.offset = offset;
  query.paginationScope = std::move(scope);
  co_return co_await repository->listIndexedMedia(std::move(token), std::move(query));
}

// The five requests of a load, together; the first failure fails the load.
async::Task<LibraryState> loadWith(std::shared_ptr<ts::TelegramSourcesRepository> repository, std::string token,
                                   LibraryFilters filters, const void* scope, std::int64_t dataVersion) {
  // The filters are copied into this call, which is why they can be moved into the state further
  // down.
  auto media = fetchWith(repository, token, filters, LibraryController::kFirstPageSize, 0, scope);
  auto chats = repository->listChatsPage(token, LibraryController::kChatsPageSize, std::nullopt);
  auto sources = repository->listSelectedSources(token);
  auto groups = repository->listSourceGroups(token);
  auto summaries = repository->listSourceSummaries(token);
  auto all = async::whenAll(std::move(media), std::move(chats), std::move(sources), std::move(groups),
                            std::move(summaries));
  // The parts come back in the order they were given to whenAll, so this list and that call must
  // be changed together.
  auto [page, chatPage, selected, sourceGroups, summary] = co_await std::move(all);
  LibraryState::Fields f;
  f.items = mappedMedia(page);
  // Counts the raw answer, not the mapped items. A full page is taken to mean that more follows,
  // so a library of exactly kFirstPageSize entries also reports more until the next page comes
  // back empty.
  f.hasMore = static_cast<std::int64_t>(page.size()) == LibraryController::kFirstPageSize;
  f.filters = std::move(filters);
  f.sources = std::move(selected);
  f.allChats = std::move(chatPage.items);
  f.allChatsNextCursor = std::move(chatPage.nextCursor);
  f.chatSummaries = std::move(summary.items);
  f.syncSummary = std::move(summary.sync);
  f.sourceGroups = std::move(sourceGroups);
  f.connectionState = LibraryConnectionState::online;
  f.dataVersion = dataVersion;
  f.cachedAt = nowUtc();
  co_return LibraryState(std::move(f));
}

}  // namespace

// The waits between polls after a scan: 2, 4, 8, 16 and 32 seconds, 62 in all, then twenty of 30
// seconds. That makes 25 polls over 662 seconds of waiting, a little over eleven minutes, before
// the chain gives up.
const std::vector<std::chrono::milliseconds>& LibraryController::postSyncDelays() {
  static const std::vector<std::chrono::milliseconds> delays = [] {
    std::vector<std::chrono::milliseconds> out;
    for (int seconds : {2, 4, 8, 16, 32}) out.emplace_back(std::chrono::seconds(seconds));
    for (int i = 0; i < 20; ++i) out.emplace_back(std::chrono::seconds(30));
    return out;
  }();
  return delays;
}

LibraryController::LibraryController(state::Ref& ref, std::string userId)
    : Controller(AsyncValue<LibraryState>::loading()), ref_(ref), userId_(std::move(userId)) {
  // Both flags are set before the listener and the build start, because onNetworkStatus compares
  // with lastOffline_ and build reads buildOffline_.
  lastOffline_ = isOffline();
  buildOffline_ = lastOffline_;
  ref_.listen(network::networkStatusControllerProvider, [this](const network::NetworkStatus& status) {
    onNetworkStatus(status == network::NetworkStatus::offline);
  });
  async::spawn(scope_, build());
}

// The alive flag is cleared first: coroutines hold their own copy of the pointer and test it after
// a wait, before they touch any member.
LibraryController::~LibraryController() {
  *alive_ = false;
  pollTimer_.reset();
  // Callers waiting for a refresh go on and find the controller gone.
  if (refreshInFlight_) refreshInFlight_->finish();
}

std::shared_ptr<ts::TelegramSourcesRepository> LibraryController::repository() {
  return ref_.read(ts::telegramSourcesRepositoryProvider);
}

bool LibraryController::isOffline() {
  return ref_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

// True also while the state is still marked unavailable although the network is back, because what
// is shown then is stored data until a reload succeeds.
bool LibraryController::useCache() {
  const LibraryState* s = published();
  if (!s) return false;
  if (s->connectionState() == LibraryConnectionState::unavailable) return true;
  return isOffline();
}

// Starts a new read and makes the older ones stale. Moving the poll generation stops a poll that
// is already waiting for its answer, which resetting the timer alone could not do. The returned
// number belongs to the caller, who compares it after each wait through isCurrent.
std::uint64_t LibraryController::beginRead() {
  pollTimer_.reset();
  ++pollGeneration_;
  if (const LibraryState* s = published(); s && s->isLoadingMoreChats()) {
    publishChanges({.isLoadingMoreChats = false});
  }
  return ++readGeneration_;
}

void LibraryController::publish(LibraryState next) {
  // The search index is brought up to date before the state is set, so whoever reacts to the new
  // state finds an index for the same items. A change that leaves the items alone, such as a new
  // connection state, skips the rebuild.
  if (!index_.describes(next.items())) index_ = LibrarySearchIndex(next.items());
  setState(AsyncValue<LibraryState>::data(std::move(next)));
}

void LibraryController::publishChanges(LibraryState::Changes changes) {
  // Does nothing while no state is published, so callers need no check of their own.
  if (const LibraryState* s = published()) publish(s->copyWith(std::move(changes)));
}

// The same content without any way to page on, since further pages need the network.
LibraryState LibraryController::offline(const LibraryState& s) const {
  return s.copyWith({.hasMore = false,
                     .clearAllChatsNextCursor = true,
                     .isLoadingMoreChats = false,
                     .connectionState = LibraryConnectionState::unavailable});
}

LibraryState LibraryController::afterFailure(const LibraryState& s, std::exception_ptr error) {
  // Only a network failure, or being offline by now, makes the library unavailable. Another error,
  // such as a refusal by the server, shows that the connection works, so the content stays and the
  // state goes back to online.
  if (network::isNetworkFailure(error) || isOffline()) return offline(s);
  return s.copyWith({.connectionState = LibraryConnectionState::online});
}

// Touches only the refreshing state; a library marked unavailable in the meantime stays so.
void LibraryController::clearRefreshing() {
  const LibraryState* s = published();
  if (s && s->connectionState() == LibraryConnectionState::refreshing) {
    publishChanges({.connectionState = LibraryConnectionState::online});
  }
}

void LibraryController::onNetworkStatus(bool offlineNow) {
  const bool wasOffline = lastOffline_;
  lastOffline_ = offlineNow;
  const LibraryState* s = published();
  if (!offlineNow) {
    // Reloads only on a real change from offline to online and only when there is a state to
    // renew. Without one, the running build or the next refresh fetches the data. No scan is asked
    // for.
    if (s && wasOffline) async::spawn(scope_, refreshFromNetwork(false));
    return;
  }
  if (!s) {
    buildOffline_ = true;  // the build that is running finishes offline
    return;
  }
  // Skipped when already unavailable, so a repeated offline status does not publish again.
  if (s->connectionState() != LibraryConnectionState::unavailable) publish(offline(*s));
}

LibraryController::Action<std::vector<ts::TelegramIndexedMedia>> LibraryController::fetchAction(
    LibraryFilters filters, std::int64_t limit, std::int64_t offset, ts::PaginationScope scope) {
  auto repo = repository();
  // The captures are copies and are not moved from, so the action can be called more than once,
  // each time with the token it is handed.
  return [repo, filters, limit, offset, scope](std::string token) {
    return fetchWith(repo, std::move(token), filters, limit, offset, scope);
  };
}

LibraryController::Action<std::string> LibraryController::scanAction(std::optional<std::vector<std::int64_t>> chatIds) {
  // An empty list counts as no list here, unlike in fetchWith, where it means that nothing
  // matches.
  if (chatIds && chatIds->empty()) chatIds.reset();
  auto repo = repository();
  return [repo, chatIds](std::string token) { return repo->syncSources(std::move(token), chatIds); };
}

// ---- loading --------------------------------------------------------------------------------------

async::Task<void> LibraryController::build() {
  // Reads the device first and then takes one of three ways: stored items without a snapshot are
  // shown as unavailable, an empty device waits for the network, and a snapshot is shown at once
  // while a refresh runs.
  auto store = ref_.read(offline_library::offlineLibraryStoreProvider);
  auto readDownloaded = store->read(userId_);
  auto readCached = store->readCachedMedia(userId_);
  auto readSnapshot = store->readSnapshot(userId_);
  auto readTruncated = store->cachedMediaWasTruncated(userId_);
  auto reads = async::whenAll(std::move(readDownloaded), std::move(readCached), std::move(readSnapshot),
                              std::move(readTruncated));
  std::vector<MediaItem> downloaded, cached;
  std::optional<OfflineLibrarySnapshot> snapshot;
  bool truncated = false;
  try {
    std::tie(downloaded, cached, snapshot, truncated) = co_await std::move(reads);
  } catch (...) {
    // The store gives nothing for what it cannot read; anything else starts as an empty device.
  }

  // Cached items come first and win over downloaded ones. With A and B cached and B and C
  // downloaded the list is A, B, C, with B in its cached form.
  std::vector<MediaItem> items = cached;
  std::set<std::string> cachedIds;
  for (const auto& item : cached) cachedIds.insert(item.id());
  for (auto& item : downloaded) {
    if (!cachedIds.count(item.id())) items.push_back(std::move(item));
  }

  // Without a snapshot there are no chats or shelves to show, only media, so the state says
  // unavailable until the refresh brings the rest.
  if (!snapshot && !items.empty()) {
    if (!buildOffline_) async::spawn(scope_, refreshFromNetwork(true));
    LibraryState::Fields f;
    f.items = std::move(items);
    f.connectionState = LibraryConnectionState::unavailable;
    // Signed from the cached list alone; items that were added only from the downloads do not
    // enter the signature.
    f.dataVersion = versionFor(cached, LibraryFilters(), nullptr);
    f.cacheTruncated = truncated;
    publish(LibraryState(std::move(f)));
    co_return;
  }

  if (!snapshot) {
    std::optional<LibraryState> loaded;
    std::exception_ptr failure;
    try {
      loaded.emplace(co_await load(LibraryFilters(), std::nullopt));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The one way in which build ends in an error: nothing is stored and the load failed.
      // refresh then finds no published state and starts over with a full load.
      setState(AsyncValue<LibraryState>::error(failure));
      co_return;
    }
    // Tested after the load because onNetworkStatus may have set the flag while the load was
    // running.
    if (buildOffline_) {
      publish(offline(*loaded));
    } else if (loaded->items().empty() && !loaded->syncSummary().lastSuccessAt()) {
      publish(std::move(*loaded));  // nothing was ever scanned: no scan is asked for
    } else {
      // This state stays at refreshing until a poll applies its result, the chain runs out of
      // delays, or the scan request fails.
      async::spawn(scope_, queueFirstScan());
      publish(loaded->copyWith({.connectionState = LibraryConnectionState::refreshing}));
    }
    co_return;
  }

  if (!buildOffline_) async::spawn(scope_, refreshFromNetwork(true));
  LibraryState::Fields f;
  f.items = std::move(items);
  f.sources = snapshot->sources;
  f.allChats = snapshot->allChats;
  f.allChatsNextCursor = snapshot->allChatsNextCursor;
  f.chatSummaries = snapshot->chatSummaries;
  f.sourceGroups = snapshot->sourceGroups;
  f.connectionState = LibraryConnectionState::refreshing;
  f.dataVersion = versionFor(cached, LibraryFilters(), nullptr);
  f.cachedAt = snapshot->savedAt;
  f.cacheTruncated = truncated;
  LibraryState first(std::move(f));
  // The state is built as refreshing and turned into its offline form here, because buildOffline_
  // also decides above whether a refresh was started at all.
  publish(buildOffline_ ? offline(first) : std::move(first));
}

async::Task<LibraryState> LibraryController::load(LibraryFilters filters, std::optional<std::uint64_t> generation) {
  // A copy of the pointer that outlives the controller; after the wait below `this` may be gone,
  // and only the local copy can tell.
  auto alive = alive_;
  // Without a number the load joins the read that is current now instead of starting a new one, so
  // a beginRead during the wait makes it stale.
  const std::uint64_t g = generation.value_or(readGeneration_);
  auto repo = repository();
  const void* scope = this;
  const std::int64_t version = dataVersion_;
  Action<LibraryState> action = [repo, filters, scope, version](std::string token) {
    return loadWith(repo, std::move(token), filters, scope, version);
  };
  LibraryState loaded = co_await authorized<LibraryState>(action);
  // A stale answer goes back as it came: it takes no version and is not saved, so it cannot
  // overwrite a newer snapshot. `refresh`, `runRefresh` and `retrySync` check the generation again
  // before they publish.
  if (!*alive || !isCurrent(g)) co_return loaded;

  // The user's favourite changes still on their way keep their new flag.
  std::set<std::string> pending;
  // Read after the wait, so a tap made during the load counts too. If the user has just marked an
  // item and the answer still says it is no favourite, the item keeps the mark as long as its id
  // is among the pending ones.
  std::map<std::string, bool> flags;
  std::int64_t favoritesVersion = 0;
  if (const LibraryState* s = published()) {
    pending = s->updatingFavoriteIds();
    for (const auto& item : s->items()) {
      if (pending.count(item.id())) flags[item.id()] = item.isFavorite();
    }
    favoritesVersion = s->favoritesVersion();
  }
  std::vector<MediaItem> items;
  items.reserve(loaded.items().size());
  for (const auto& item : loaded.items()) {
    auto flag = flags.find(item.id());
    items.push_back(flag == flags.end() ? item : item.copyWith({.isFavorite = flag->second}));
  }
  // Taken from the merged items, so the signature describes what will be shown rather than the raw
  // answer.
  const std::int64_t dataVersion = versionFor(items, filters, &loaded);
  LibraryState result = loaded.copyWith({.items = std::move(items),
                                         .updatingFavoriteIds = std::move(pending),
                                         .dataVersion = dataVersion,
                                         .favoritesVersion = favoritesVersion});
  // Both writes run on their own; the load does not wait for the disk.
  async::spawn(scope_, rememberDownloadedItems(result.items()));
  saveSnapshotLater(result);
  co_return result;
}

std::int64_t LibraryController::versionFor(const std::vector<MediaItem>& items, const LibraryFilters& filters,
                                           const LibraryState* library) {
  // A filtered list is only a part of the library. It leaves the stored signature alone and takes
  // the current version; otherwise switching a filter on and off would look like new data twice.
  if (!filters.selectsEverything()) return dataVersion_;
  std::string signature = contentSignature(items, library);
  if (signature == lastSignature_) return dataVersion_;
  lastSignature_ = std::move(signature);
  // With version 4, an answer with the same text returns 4 again, and a changed one returns 5 and
  // becomes the text to compare with next.
  return ++dataVersion_;
}

async::Task<void> LibraryController::refresh(bool sync) {
  auto alive = alive_;
  // The known status may be out of date, so it is checked again before the refresh relies on it.
  if (isOffline()) {
    co_await ref_.controller(network::networkStatusControllerProvider).recheck();
    if (!*alive) co_return;
  }
  // Reached when build failed or has not published yet. There is no content to keep on screen, so
  // the state goes to loading and ends in either data or an error.
  if (!published()) {
    const std::uint64_t g = beginRead();
    setState(AsyncValue<LibraryState>::loading());
    std::optional<LibraryState> loaded;
    std::exception_ptr failure;
    try {
      loaded.emplace(co_await load(LibraryFilters(), g));
    } catch (...) {
      failure = std::current_exception();
    }
    // The alive flag has to be tested first, since isCurrent reads a member.
    if (!*alive || !isCurrent(g)) co_return;
    if (loaded) publish(std::move(*loaded));
    else setState(AsyncValue<LibraryState>::error(failure));
    co_return;
  }
  co_await refreshFromNetwork(sync);
}

async::Task<void> LibraryController::waitFlight(std::shared_ptr<RefreshFlight> flight) {
  // Needed because finish resolves its waiters only once; a completion added afterwards would
  // never be resumed.
  if (flight->done) co_return;
  auto start = [flight](async::Completion<void> completion) { flight->waiters.push_back(std::move(completion)); };
  co_await async::fromCallback<void>(start);
}

async::Task<void> LibraryController::refreshFromNetwork(bool sync) {
  auto alive = alive_;
  if (!refreshInFlight_) {
    auto flight = std::make_shared<RefreshFlight>();
    refreshInFlight_ = flight;
    // Remembered so that later callers can tell whether the running refresh also covers their wish
    // for a scan.
    refreshInFlightSyncs_ = sync;
    // The refresh runs in the controller's own scope, so a caller that goes away does not stop it.
    async::spawn(scope_, runRefresh(sync), [this, flight](async::Outcome<void>) {
      // Compared first, so that the end of this refresh cannot clear the entry of a newer one.
      if (refreshInFlight_ == flight) refreshInFlight_.reset();
      // Comes after the reset: a resumed caller that still wants a scan must find the place free,
      // or it would join a flight that is already done.
      flight->finish();
    });
    co_await waitFlight(flight);
    co_return;
  }
  // Worked out before the wait, as the flag may belong to another refresh afterwards. A caller who
  // wants a scan while a plain reload runs waits for it and then asks again; if the running one
  // scans, joining it is enough.
  const bool wantsScan = sync && !refreshInFlightSyncs_;
  auto flight = refreshInFlight_;
  co_await waitFlight(flight);
  if (!*alive) co_return;
  if (wantsScan) co_await refreshFromNetwork(true);
}

async::Task<void> LibraryController::runRefresh(bool sync) {
  const std::uint64_t g = beginRead();
  std::optional<LibraryState> previous;
  // A copy, because the publishing below replaces the state the pointer refers to.
  if (const LibraryState* s = published()) previous = *s;
  if (isOffline()) {
    if (previous) publish(offline(*previous));
    co_return;
  }
  if (previous) publish(previous->copyWith({.connectionState = LibraryConnectionState::refreshing}));
  std::exception_ptr failure;
  try {
    ScanRequest scan;
    // The scan is requested before the load. A 404 or 429 still lets the load run, while other
    // failures leave through the catch below and skip it.
    if (sync) scan = co_await requestScan(std::nullopt);
    LibraryState loaded = co_await load(LibraryFilters(), g);
    if (!isCurrent(g)) co_return;
    // load builds a fresh state, so the archive switch has to be carried over by hand.
    publish(loaded.copyWith({.showArchived = previous ? previous->showArchived() : false,
                             .syncThrottled = scan.throttled,
                             .syncThrottledSeconds = scan.throttleSeconds}));
    // Must follow the publish: the poll chain takes its starting count from the published summary.
    if (scan.started) schedulePostSyncRefresh(scan.status == "no_sources");
  } catch (...) {
    failure = std::current_exception();
  }
  // When a newer read has begun, the outcome is its business, and this failure must not change the
  // state.
  if (!failure || !isCurrent(g)) co_return;
  // Starts from the state as it is now, so that changes published during the wait are kept; the
  // copy from the beginning is only the fallback.
  if (const LibraryState* s = published()) {
    LibraryState base = *s;
    publish(afterFailure(base, failure));
  } else if (previous) {
    publish(afterFailure(*previous, failure));
  }
}

async::Task<LibraryController::ScanRequest> LibraryController::requestScan(
    std::optional<std::vector<std::int64_t>> chatIds) {
  ScanRequest request;
  std::exception_ptr failure;
  std::optional<int> status;
  std::optional<std::int64_t> retryAfter;
  auto action = scanAction(std::move(chatIds));
  try {
    request.status = co_await authorized<std::string>(action);
    request.started = true;
    co_return request;
  } catch (const ts::TelegramSourcesException& error) {
    failure = std::current_exception();
    // An error without a status code differs from both 404 and 429 and is therefore thrown on.
    // Exceptions of other types are not caught here at all.
    status = error.statusCode();
    retryAfter = error.retryAfterSeconds();
  }
  // A refused scan does not stop the reload; 429 tells the screens to wait.
  if (status != 404 && status != 429) std::rethrow_exception(failure);
  // After a 404 the request is neither started nor throttled, so the reload runs without polls.
  // After a 429 the waiting time, if one was given, goes along with the flag.
  request.throttled = status == 429;
  request.throttleSeconds = retryAfter;
  co_return request;
}

// Hands the save to the chain and returns at once. The state is taken by value because the
// published one may change before the write runs.
void LibraryController::saveSnapshotLater(LibraryState state) {
  auto save = snapshotChain_.run(saveSnapshot(std::move(state)));
  async::spawn(scope_, std::move(save));
}

async::Task<void> LibraryController::saveSnapshot(LibraryState state) {
  auto store = ref_.read(offline_library::offlineLibraryStoreProvider);
  OfflineLibrarySnapshot snapshot;
  snapshot.savedAt = nowUtc();
  snapshot.sources = state.sources();
  snapshot.allChats = state.allChats();
  snapshot.chatSummaries = state.chatSummaries();
  snapshot.sourceGroups = state.sourceGroups();
  snapshot.allChatsNextCursor = state.allChatsNextCursor();
  auto writeSnapshot = store->writeSnapshot(userId_, std::move(snapshot));
  // Only an unfiltered state may replace the cached media. A filtered one holds just the matches,
  // and writing it as the whole list would drop the others.
  auto writeMedia = state.filters().selectsEverything() ? store->writeCachedMedia(userId_, state.items())
                                                        : store->refreshCachedMedia(userId_, state.items());
  auto both = async::whenAll(std::move(writeSnapshot), std::move(writeMedia));
  try {
    co_await std::move(both);
  } catch (...) {
    // The state in memory is unaffected; the next save tries again.
  }
}

async::Task<void> LibraryController::rememberDownloadedItems(std::vector<MediaItem> items) {
  auto cache = ref_.read(offlineMediaCacheLookupProvider);
  auto store = ref_.read(offline_library::offlineLibraryStoreProvider);
  const std::string userId = userId_;
  try {
    std::vector<async::Task<std::optional<std::string>>> lookups;
    // Started in item order, because files[i] is matched with items[i] below.
    for (const auto& item : items) lookups.push_back(cache->cachedFile(userId, item.id(), false));
    auto all = async::whenAll(std::move(lookups));
    auto files = co_await std::move(all);
    std::vector<MediaItem> downloaded;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (files[i]) downloaded.push_back(items[i]);
    }
    if (!downloaded.empty()) co_await store->upsertAll(userId, std::move(downloaded));
  } catch (...) {
    // Only the stored records of downloads stay older; nothing else depends on them.
  }
}

// ---- scan polling ---------------------------------------------------------------------------------

async::Task<void> LibraryController::queueFirstScan() {
  bool failed = false;
  auto action = scanAction(std::nullopt);
  try {
    std::string status = co_await authorized<std::string>(action);
    schedulePostSyncRefresh(status == "no_sources");
  } catch (...) {
    failed = true;
  }
  if (failed) clearRefreshing();
}

void LibraryController::schedulePostSyncRefresh(bool awaitFirstMedia) {
  // A new generation ends the chain before it, even one whose poll is waiting for an answer.
  const std::uint64_t t = ++pollGeneration_;
  pollTimer_.reset();
  const LibraryState* s = published();
  // Without a state the starting count is -1, which equals no real count, so the first poll
  // fetches the media.
  schedulePostSyncPoll({0, awaitFirstMedia, t, s ? s->syncSummary().itemsIndexed() : -1});
}

void LibraryController::schedulePostSyncPoll(PollChain chain) {
  if (chain.generation != pollGeneration_) return;
  const auto& delays = postSyncDelays();
  // All delays are used up: polling stops, and the screen must not stay at refreshing even if the
  // scan is still running.
  if (chain.number >= static_cast<int>(delays.size())) {
    clearRefreshing();
    return;
  }
  // One timer per poll; the next is started only after the poll has finished, so a slow answer
  // cannot make polls overlap.
  pollTimer_ = async::currentClock().startTimer(delays[static_cast<std::size_t>(chain.number)],
                                                [this, chain] { async::spawn(scope_, pollPostSync(chain)); });
}

async::Task<void> LibraryController::pollPostSync(PollChain chain) {
  const std::uint64_t t = chain.generation;
  if (t != pollGeneration_) co_return;
  PollChain next = chain;
  next.number += 1;
  try {
    auto repo = repository();
    Action<ts::SourceSummaries> action = [repo](std::string token) {
      return repo->listSourceSummaries(std::move(token));
    };
    ts::SourceSummaries summaries = co_await authorized<ts::SourceSummaries>(action);
    // The user may have started a new read during the wait; its beginRead moved the generation, so
    // this older answer is dropped.
    if (t != pollGeneration_) co_return;
    publishChanges({.chatSummaries = summaries.items, .syncSummary = summaries.sync});
    const std::int64_t indexed = summaries.sync.itemsIndexed();
    const bool running = summaries.sync.status() == ts::SyncStatus::running;
    std::vector<MediaItem> applied;
    // Media is fetched unless the scan is running with an unchanged count. With a last count of
    // 40, another 40 while running is skipped and 55 is fetched; once the scan has stopped, the
    // media is fetched even at 40, to pick up its final result.
    if (!(indexed == chain.lastIndexed && running)) applied = co_await applyScannedMedia(t, summaries);
    if (t != pollGeneration_) co_return;
    // A stopped scan ends the chain, except after a "no_sources" answer: then the polls go on
    // until the first items arrive or the delays run out.
    if (!running && (!chain.awaitFirstMedia || !applied.empty())) co_return;
    // Set only after the media was applied. If that fetch throws, the old count stays, and the
    // next poll tries again instead of seeing no change.
    next.lastIndexed = indexed;
  } catch (...) {
    // The chain goes on at its next poll with the count it had.
  }
  schedulePostSyncPoll(next);
}

async::Task<std::vector<MediaItem>> LibraryController::applyScannedMedia(std::uint64_t chain,
                                                                         ts::SourceSummaries summaries) {
  auto alive = alive_;
  const LibraryState* current = published();
  if (!current) co_return std::vector<MediaItem>{};
  LibraryState base = *current;
  // Takes the current generation and does not call beginRead, which would move the poll generation
  // and end the very chain that called this.
  const std::uint64_t g = readGeneration_;
  // Asks with the filters in use, so a poll does not change the view, whereas the full reloads go
  // back to the default filters.
  auto action = fetchAction(base.filters(), kFirstPageSize, 0, static_cast<const void*>(this));
  auto media = co_await authorized<std::vector<ts::TelegramIndexedMedia>>(action);
  // An empty result also stands for an answer that came too late, so the caller checks its
  // generation before it reads anything into it.
  if (!*alive || chain != pollGeneration_ || !isCurrent(g)) co_return std::vector<MediaItem>{};
  std::vector<MediaItem> items = mappedMedia(media);
  // The new summaries go in before the version is taken, so a change in them raises it even when
  // the items are the same.
  LibraryState library = base.copyWith({.chatSummaries = summaries.items});
  const std::int64_t version = versionFor(items, base.filters(), &library);
  LibraryState next = base.copyWith({.items = items,
                                     .hasMore = static_cast<std::int64_t>(media.size()) == kFirstPageSize,
                                     .chatSummaries = summaries.items,
                                     .syncSummary = summaries.sync,
                                     .connectionState = LibraryConnectionState::online,
                                     .dataVersion = version,
                                     .cachedAt = nowUtc()});
  // Published as a copy, because the same state is moved into the save right after.
  publish(next);
  saveSnapshotLater(std::move(next));
  co_return items;
}

// Asks for a scan, of the given chats if there are any, and reloads afterwards. Unlike runRefresh
// it is not shared between callers, and it records no throttling in the state.
async::Task<void> LibraryController::retrySync(std::optional<std::vector<std::int64_t>> chatIds,
                                               bool propagateFailure) {
  auto alive = alive_;
  const std::uint64_t g = beginRead();
  std::optional<LibraryState> previous;
  if (const LibraryState* s = published()) {
    previous = *s;
    publish(s->copyWith({.connectionState = LibraryConnectionState::refreshing}));
  }
  ScanRequest scan;
  std::exception_ptr scanFailure;
  auto action = scanAction(std::move(chatIds));
  try {
    scan.status = co_await authorized<std::string>(action);
    scan.started = true;
  } catch (...) {
    scanFailure = std::current_exception();
  }
  // Only here does a failed scan stop the reload. Otherwise the failure is dropped, the library is
  // still loaded, and no polls follow because `started` stays false.
  if (scanFailure && propagateFailure) {
    // The refreshing state set above is ended before the throw, but only if no newer read has
    // taken it over.
    if (*alive && isCurrent(g)) clearRefreshing();
    std::rethrow_exception(scanFailure);
  }
  if (!*alive) co_return;
  std::exception_ptr failure;
  try {
    LibraryState loaded = co_await load(LibraryFilters(), g);
    if (!*alive || !isCurrent(g)) co_return;
    publish(loaded.copyWith({.showArchived = previous ? previous->showArchived() : false}));
    // Follows the publish for the same reason as in runRefresh: the chain reads its starting count
    // from there.
    if (scan.started) schedulePostSyncRefresh(scan.status == "no_sources");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !*alive || !isCurrent(g)) co_return;
  if (const LibraryState* s = published()) {
    LibraryState base = *s;
    publish(afterFailure(base, failure));
  } else if (previous) {
    publish(afterFailure(*previous, failure));
  }
}

// Fetches the first page again and hands back the summaries already shown, so they stay as they
// are. Passing the current poll generation leaves a running chain untouched, and without a
// published state nothing is requested.
async::Task<void> LibraryController::refreshIndexedMedia() {
  ts::SourceSummaries summaries;
  if (const LibraryState* s = published()) {
    summaries.items = s->chatSummaries();
    summaries.sync = s->syncSummary();
  }
  co_await applyScannedMedia(pollGeneration_, std::move(summaries));
}

// False also for an unknown chat and for one whose first scan has not succeeded yet; a later
// failed scan does not matter as long as a success time is recorded.
bool LibraryController::hasCompletedScan(std::int64_t chatId) const {
  const LibraryState* s = published();
  if (!s) return false;
  for (const auto& summary : s->chatSummaries()) {
    if (summary.id() == chatId) return summary.sync() && summary.sync()->lastSuccessAt().has_value();
  }
  return false;
}

// Keyed by user id, so the state, generations and timers of one user are not shared with another.
const state::Family<state::ControllerProvider<LibraryController>, std::string> libraryControllerProvider(
    [](state::Ref& ref, const std::string& userId) { return std::make_unique<LibraryController>(ref, userId); });

}  // namespace corvanta::library
