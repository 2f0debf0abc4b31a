/*
 * Holds the user's playlist list and carries out changes to playlists and their entries. A new
 * controller loads the list cache first, and refresh() reloads it from the service; both take a
 * ticket from one generation, so a load overtaken by a newer one does not set the state. Change
 * methods pack what they need into a Change and hand a free coroutine to runPlaylistChange. That
 * coroutine calls the repository with a fresh token, then invalidates or refreshes what is shown
 * through the container, which reaches whichever controller exists by then.
 */
#include "features/playlists/application/playlists_controller.h"

#include <exception>
#include <set>

#include "core/network/domain/offline_action_exception.h"
#include "core/network/device_link.h"
#include "core/network/network_providers.h"
#include "core/refresh/cache_first.h"
#include "core/telemetry/telemetry_service.h"
#include "core/time/date_time.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/data/http_playlists_repository.h"
#include "features/playlists/data/playlist_cache_store.h"
#include "features/playlists/domain/playlist_exception.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playlists {

using List = std::vector<Playlist>;
using Value = state::AsyncValue<List>;

// What a change's work needs after its controller may have gone: the container (which outlives
// the changes' scope), the service and the token.
struct PlaylistsController::Change {
  state::ProviderContainer* container = nullptr;
  std::shared_ptr<PlaylistsRepository> repository;
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver;
  // Shared rather than a pointer to the controller, so it can still be read after the destructor
  // has set it to false.
  std::shared_ptr<bool> alive;  // the starting controller's: "mounted"

  // Asked for when the work runs, not when the Change is built.
  async::Task<std::string> token() const { return resolver->current(); }
  bool mounted() const { return *alive; }
};

namespace {

using Change = std::shared_ptr<PlaylistsController::Change>;

// The public change methods end here, directly or through removeItems(). The work owns its
// arguments and its Change, so it does not refer back to the calling controller.
template <typename T>
async::Task<T> detached(state::ProviderContainer& container, async::Task<T> work) {
  return runPlaylistChange(container, std::move(work));
}

bool isOffline(state::ProviderContainer& container) {
  return container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

// Throws inside the work's coroutine, so the caller sees it when awaiting the task. The works call
// it before asking for a token, so a change refused here sends nothing.
void requireOnline(const Change& change) {
  if (isOffline(*change->container)) throw network::OfflineActionException();
}

void track(const Change& change, const std::string& name, const telemetry::Properties& properties) {
  // The provider may give no telemetry; the event is then dropped without affecting the change.
  if (auto telemetry = change->container->read(telemetry::telemetryProvider)) telemetry->track(name, properties);
}

// Concerns one playlist's entries only; the counts and covers in the playlist list need
// refreshList() as well.
void invalidateItems(const Change& change, const std::string& playlistId) {
  change->container->invalidate(playlistItemsProvider(playlistId));
}

// Waits for the refresh of the list that is shown now (none when nobody holds one).
async::Task<void> refreshList(Change change) {
  if (!change->container->contains(playlistsControllerProvider)) co_return;
  // The controller is looked up now, so a change begun by an earlier instance refreshes the
  // present one. A failed load ends in that controller's state instead of here, so it does not
  // turn a finished change into an error.
  co_await change->container->controller(playlistsControllerProvider).refresh();
}

// The playlists the current list holds, by id.
std::map<std::string, Playlist> currentIndex(const Change& change) {
  std::map<std::string, Playlist> index;
  if (!change->container->contains(playlistsControllerProvider)) return index;
  // While the list is still loading or has failed without a value, the index stays empty, and
  // fileInto() then treats each playlist as private.
  if (const List* list = change->container->read(playlistsControllerProvider).valueOrNull()) {
    for (const auto& playlist : *list) index.emplace(playlist.id(), playlist);
  }
  return index;
}

// Cuts the ids into runs of at most kPlaylistBatchSize, keeping their order. At 10 a request, 23
// ids become 10, 10 and 3; no ids give no slices.
std::vector<std::vector<std::string>> slicesOf(const std::vector<std::string>& ids) {
  std::vector<std::vector<std::string>> slices;
  for (std::size_t i = 0; i < ids.size(); i += kPlaylistBatchSize) {
    slices.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                        ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + kPlaylistBatchSize)));
  }
  return slices;
}

// ---- list changes ----------------------------------------------------------------------------------

async::Task<Playlist> createWork(Change change, std::string name, bool archiveToSaved, PlaylistKind kind) {
  requireOnline(change);
  const std::string token = co_await change->token();
  Playlist created = co_await change->repository->createPlaylist(token, name, kind, archiveToSaved);
  // Reached only after the service has accepted the playlist; a refused request leaves the
  // coroutine above, with no event and no refresh.
  track(change, "playlist_created", {{"kind", std::string(playlistKindName(kind))}});
  co_await refreshList(change);
  co_return created;
}

async::Task<Playlist> createPartnerWork(Change change, PlaylistKind kind, std::vector<std::string> mediaIds,
                                        std::string name, std::string noticeLocale, bool notifyPartner,
                                        std::int64_t partnerChatId) {
  requireOnline(change);
  const std::string token = co_await change->token();
  // Counted before the ids are moved into the request, after which the vector's size no longer
  // tells how many were sent.
  const auto seeded = static_cast<std::int64_t>(mediaIds.size());
  Playlist created = co_await change->repository->createPartnerPlaylist(
      token, name, kind, partnerChatId, std::move(mediaIds), notifyPartner, kPartnerNoticeTextVersion, noticeLocale);
  track(change, "partner_playlist_created", {{"kind", std::string(playlistKindName(kind))}, {"seeded", seeded}});
  co_await refreshList(change);
  co_return created;
}

async::Task<void> renameWork(Change change, std::string playlistId, std::string name) {
  requireOnline(change);
  const std::string token = co_await change->token();
  // A refusal goes straight to the caller without a refresh, unlike the removal and move works
  // below, which reload after a failure too.
  co_await change->repository->renamePlaylist(token, name, playlistId);
  co_await refreshList(change);
}

async::Task<void> deleteWork(Change change, std::string playlistId) {
  requireOnline(change);
  const std::string token = co_await change->token();
  co_await change->repository->deletePlaylist(token, playlistId);
  // The deleted playlist's entries are marked stale before the wait for the list, so they do not
  // depend on how long that reload takes.
  invalidateItems(change, playlistId);
  co_await refreshList(change);
}

async::Task<void> archiveFlagWork(Change change, std::string playlistId, bool enabled) {
  requireOnline(change);
  const std::string token = co_await change->token();
  co_await change->repository->setPlaylistArchive(token, enabled, playlistId);
  co_await refreshList(change);
}

async::Task<PlaylistQueryAddResult> addQueryWork(Change change, std::string playlistId, PlaylistMediaQuery query) {
  requireOnline(change);
  const std::string token = co_await change->token();
  PlaylistQueryAddResult counts = co_await change->repository->addItemsFromQuery(token, playlistId, std::move(query));
  co_await refreshList(change);
  co_return counts;
}

async::Task<void> markSeenWork(Change change, std::string playlistId) {
  // Being offline is no error here: the mark is skipped silently, where the other changes throw.
  if (isOffline(*change->container)) co_return;
  const std::string token = co_await change->token();
  ListItemsOptions firstPage{.markSeen = true};
  // The request is sent for its markSeen effect and the returned page is ignored; the refresh then
  // fetches the list with its current unseen counts.
  co_await change->repository->listItems(token, playlistId, firstPage);
  co_await refreshList(change);
}

// ---- entry changes ---------------------------------------------------------------------------------

async::Task<void> addMediaWork(Change change, std::string mediaId, std::string playlistId) {
  requireOnline(change);
  const std::string token = co_await change->token();
  std::exception_ptr failure;
  try {
    co_await change->repository->addItem(token, mediaId, playlistId);
  } catch (const PlaylistException& error) {
    failure = std::make_exception_ptr(error.inPlaylist(playlistId));
  }
  if (failure) std::rethrow_exception(failure);
  invalidateItems(change, playlistId);
  co_await refreshList(change);
}

// Removes one entry per request, in order. The first failure stops the loop, and the entries
// removed before it stay removed.
async::Task<void> removeAll(Change change, std::string token, std::vector<std::string> itemIds, std::string playlistId) {
  for (const auto& itemId : itemIds) co_await change->repository->removeItem(token, itemId, playlistId);
}

async::Task<void> removeItemsWork(Change change, std::vector<std::string> itemIds, std::string playlistId) {
  // Nothing to do counts as success even while offline, since this comes before the online check.
  if (itemIds.empty()) co_return;
  requireOnline(change);
  // Some entries may be gone when a later one fails, so the error is held until the entries and
  // list are reloaded, then rethrown. It also has to leave the handler first, because co_await is
  // not allowed inside a catch block.
  std::exception_ptr failure;
  try {
    const std::string token = co_await change->token();
    co_await removeAll(change, token, std::move(itemIds), playlistId);
  } catch (...) {
    failure = std::current_exception();
  }
  invalidateItems(change, playlistId);
  co_await refreshList(change);
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> moveItemWork(Change change, std::string itemId, std::string playlistId, std::int64_t position) {
  requireOnline(change);
  std::exception_ptr failure;
  try {
    const std::string token = co_await change->token();
    co_await change->repository->moveItem(token, itemId, playlistId, position);
  } catch (...) {
    failure = std::current_exception();
  }
  // Unlike the other changes, a move reloads only while the controller that started it exists. It
  // does so after a failure too, so the order shown is read from the service again.
  if (change->mounted()) {
    invalidateItems(change, playlistId);
    co_await refreshList(change);
  }
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> archiveItemWork(Change change, std::string itemId, std::string playlistId) {
  requireOnline(change);
  std::exception_ptr failure;
  try {
    const std::string token = co_await change->token();
    co_await change->repository->archiveItem(token, itemId, playlistId);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the entries are reloaded, on success and failure alike; the playlist list is not
  // refreshed for a copy.
  invalidateItems(change, playlistId);
  if (failure) std::rethrow_exception(failure);
}

async::Task<ArchiveResult> archiveItemsWork(Change change, std::vector<std::string> itemIds, std::string playlistId) {
  if (itemIds.empty()) co_return ArchiveResult{};
  requireOnline(change);
  std::exception_ptr failure;
  ArchiveResult total;
  try {
    const std::string token = co_await change->token();
    auto slices = slicesOf(itemIds);
    for (auto& slice : slices) {
      // Slices go out one after another and their results are summed. If the third of three slices
      // fails, the first two stay done: the caller gets the error instead of the partial total,
      // and the invalidation below brings in what was copied.
      ArchiveResult part = co_await change->repository->archiveItems(token, std::move(slice), playlistId);
      total = total + part;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  invalidateItems(change, playlistId);
  if (failure) std::rethrow_exception(failure);
  co_return total;
}

// An absent emoji is passed on to the service as it is. As with a copy, only the entries are
// invalidated, before a failure is rethrown.
async::Task<void> reactWork(Change change, std::optional<std::string> emoji, std::string itemId, std::string playlistId) {
  requireOnline(change);
  std::exception_ptr failure;
  try {
    const std::string token = co_await change->token();
    co_await change->repository->reactToItem(token, std::move(emoji), itemId, playlistId);
  } catch (...) {
    failure = std::current_exception();
  }
  invalidateItems(change, playlistId);
  if (failure) std::rethrow_exception(failure);
}

// Files `mediaIds` into each playlist in turn, 10 ids a request: partner playlists of the current
// list through the partner chat, anything else (an unknown id included) as private.
async::Task<FilingResult> fileInto(Change change, std::vector<std::string> mediaIds,
                                   std::vector<std::string> playlistIds) {
  // Does not test for a connection itself; both callers run requireOnline() first. Without media
  // ids it returns before a token is asked for.
  FilingResult result;
  if (mediaIds.empty()) co_return result;
  const std::string token = co_await change->token();
  // Read once, so a list refresh during the requests cannot change how the remaining playlists are
  // treated.
  const std::map<std::string, Playlist> index = currentIndex(change);
  // Built once and copied into each request, because the same slices serve every playlist: 23
  // media into 2 playlists make 6 requests.
  const auto slices = slicesOf(mediaIds);
  for (const auto& playlistId : playlistIds) {
    auto known = index.find(playlistId);
    const bool partner = known != index.end() && known->second.type() == PlaylistType::partner;
    for (const auto& slice : slices) {
      // Two plain awaits: g++ 12 destroys the result of a conditional over two co_awaits twice.
      ForwardResult answer;
      if (partner) {
        answer = co_await change->repository->forwardToPartnerChat(token, slice, playlistId);
      } else {
        answer = co_await change->repository->addItems(token, slice, playlistId);
      }
      for (const auto& skip : answer.skipped) {
        // A media that is already in the playlist is not reported as skipped. It appears in the
        // result only if the service also returns it among the items.
        if (skip.reason != ForwardSkipReason::alreadyInPlaylist) result.skipped.push_back(skip);
      }
      // The key is created on the first added item, so a playlist that received nothing has no
      // entry in addedByPlaylist. Later slices append to the same list.
      for (const auto& item : answer.items) result.addedByPlaylist[playlistId].push_back(item.media().id());
    }
    invalidateItems(change, playlistId);
  }
  co_return result;
}

async::Task<FilingResult> addMediaToPlaylistsWork(Change change, std::vector<std::string> mediaIds,
                                                  std::vector<std::string> playlistIds) {
  requireOnline(change);
  // The media ids are passed as a copy because the loop below still needs them to invalidate each
  // media's memberships.
  FilingResult result = co_await fileInto(change, mediaIds, std::move(playlistIds));
  for (const auto& mediaId : mediaIds) change->container->invalidate(mediaMembershipsProvider(mediaId));
  co_await refreshList(change);
  co_return result;
}

async::Task<void> removeMemberships(Change change, std::vector<PlaylistMembership> removals) {
  const std::string token = co_await change->token();
  // Grouped by playlist, the groups in the order their playlists first appear.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& removal : removals) {
    // A linear search over a vector keeps the order of first appearance, which a map would lose.
    // Removals (P1, a), (P2, b), (P1, c) become P1 with a and c, then P2 with b.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == removal.playlistId; });
    if (group == groups.end()) {
      groups.emplace_back(removal.playlistId, std::vector<std::string>{});
      group = std::prev(groups.end());
    }
    group->second.push_back(removal.itemId);
  }
  for (auto& [playlistId, itemIds] : groups) {
    std::exception_ptr failure;
    try {
      co_await removeAll(change, token, std::move(itemIds), playlistId);
    } catch (...) {
      failure = std::current_exception();
    }
    // Runs before the rethrow, since part of the group may already be removed. A failure ends the
    // loop, so later playlists keep their entries.
    invalidateItems(change, playlistId);
    if (failure) std::rethrow_exception(failure);
  }
}

async::Task<FilingResult> applyMembershipsWork(Change change, std::vector<std::string> playlistIds, std::string mediaId,
                                               std::vector<PlaylistMembership> removals) {
  requireOnline(change);
  // Worked out before both vectors are moved away. With nothing to add or remove, the list refresh
  // is skipped.
  const bool changesList = !playlistIds.empty() || !removals.empty();
  std::vector<std::string> single{mediaId};
  // Additions come first: if they throw, no removal has started, so a media being moved does not
  // lose its old place before it has a new one.
  FilingResult result = co_await fileInto(change, std::move(single), std::move(playlistIds));
  // A failed removal is held until the memberships and the list are reloaded. The caller then gets
  // the error and not the filing result, although the additions stand.
  std::exception_ptr failure;
  if (!removals.empty()) {
    try {
      co_await removeMemberships(change, std::move(removals));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  change->container->invalidate(mediaMembershipsProvider(mediaId));
  if (changesList) co_await refreshList(change);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// ---- the list ----------------------------------------------------------------------------------

async::Task<std::optional<refresh::Cached<List>>> readCachedList(std::shared_ptr<PlaylistCacheStore> cache,
                                                                 std::optional<std::string> userId) {
  // No user or no stored list both mean that there is nothing cached to show.
  if (!userId) co_return std::nullopt;
  std::optional<List> list = co_await cache->readList(*userId);
  if (!list) co_return std::nullopt;
  // The version is computed from the cached list itself, with the same function fetchIfChanged()
  // applies to the service's list, so the two can be compared.
  std::string version = playlistListVersion(*list);
  co_return refresh::Cached<List>{std::move(*list), std::move(version), false};
}

async::Task<List> fetchPlaylists(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                 std::shared_ptr<PlaylistsRepository> repository) {
  const std::string token = co_await resolver->current();
  co_return co_await repository->listPlaylists(token);
}

async::Task<refresh::Fetched<List>> fetchIfChanged(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                                   std::shared_ptr<PlaylistsRepository> repository,
                                                   std::optional<std::string> cachedVersion) {
  List list = co_await fetchPlaylists(resolver, repository);
  std::string version = playlistListVersion(list);
  // An absent cached version equals no string, so without a cache the full list is returned.
  if (cachedVersion == version) co_return refresh::Fetched<List>::notModified();
  co_return refresh::Fetched<List>(std::move(list), std::move(version));
}

async::Task<void> storeList(std::shared_ptr<bool> alive, async::Generation::Ticket ticket,
                            std::shared_ptr<PlaylistCacheStore> cache, std::optional<std::string> userId, List list) {
  // Checked just before writing: a load that was overtaken must not put its older list over the
  // one a newer load stored.
  if (!*alive || !ticket.isCurrent() || !userId) co_return;
  co_await cache->writeList(*userId, std::move(list));
}

}  // namespace

// Builds a fingerprint of the list by joining its fields, to be compared for equality. The
// playlists' order and their covers' order count too, so a mere reordering is an update. A field
// that is not among the parts does not count as a change, so a new one that the screens show
// belongs here as well.
std::string playlistListVersion(const std::vector<Playlist>& playlists) {
  std::string version;
  for (const auto& p : playlists) {
    if (!version.empty()) version += '|';
    std::string covers;
    for (const auto& id : p.coverMediaIds()) {
      if (!covers.empty()) covers += ',';
      covers += id;
    }
    // Each playlist gives 13 parts: an absent partner status or update time becomes an empty part
    // instead of shifting the rest. The time is taken in UTC, so the same instant gives the same
    // text in every time zone.
    const std::string parts[] = {
        p.id(),
        p.name(),
        std::to_string(p.itemCount()),
        std::to_string(p.unseenCount()),
        std::to_string(p.unseenEventCount()),
        p.archiveToSaved() ? "true" : "false",
        p.partnerStatus() ? std::string(partnerStatusName(*p.partnerStatus())) : std::string(),
        p.viewerIsOwner() ? "true" : "false",
        std::string(playlistTypeName(p.type())),
        std::string(playlistKindName(p.kind())),
        std::to_string(p.totalDurationSeconds()),
        covers,
        p.updatedAt() ? time::toIso8601String(p.updatedAt()->toUtc()) : std::string(),
    };
    // A flag instead of testing `version` for emptiness, because from the second playlist on
    // `version` already holds the earlier ones.
    bool first = true;
    for (const auto& part : parts) {
      if (!first) version += ':';
      version += part;
      first = false;
    }
  }
  return version;
}

PlaylistsController::PlaylistsController(state::Ref& ref) : Controller(Value::loading()), ref_(ref) {
  // The outcome is ignored because build() puts a failed load into the state itself.
  async::spawn(tasks_, build(this, alive_, generation_.next()), [](async::Outcome<void>) {});
}

// Coroutines and callbacks that outlive the controller hold this flag and test it before they
// touch `self`.
PlaylistsController::~PlaylistsController() { *alive_ = false; }

async::Task<void> PlaylistsController::build(PlaylistsController* self, Alive alive, async::Generation::Ticket ticket) {
  // The dependencies are read before the first suspension, while `self` is sure to exist; the
  // fetch and store callbacks below capture these copies instead of the controller.
  auto cache = self->ref_.read(playlistCacheStoreProvider);
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  auto repository = self->ref_.read(playlistsRepositoryProvider);
  const std::optional<std::string> userId = playlistCacheUserId(self->ref_);
  // No report yet counts as a link.
  const bool hasLink = self->ref_.read(network::deviceHasLinkProvider).value_or(true);

  refresh::CacheFirstSources<List> sources;
  sources.read = [cache, userId] { return readCachedList(cache, userId); };
  // The link is a snapshot from the start of the build, while `alive` is read at the moment of
  // asking.
  sources.canRefresh = [alive, hasLink] { return *alive && hasLink; };
  sources.fetch = [resolver, repository](std::optional<std::string> version) {
    return fetchIfChanged(resolver, repository, std::move(version));
  };
  sources.store = [alive, ticket, cache, userId](List list, std::optional<std::string>) {
    return storeList(alive, ticket, cache, userId, std::move(list));
  };
  sources.onRefreshed = [self, alive, ticket](refresh::Cached<List> value, refresh::RefreshOutcome outcome) {
    // Only an updated list replaces the one on screen. A result that arrives after a refresh() has
    // taken a newer ticket is ignored.
    if (outcome == refresh::RefreshOutcome::updated && *alive && ticket.isCurrent()) {
      self->setState(Value::data(std::move(value.value)));
    }
  };

  std::exception_ptr failure;
  std::optional<List> shown;
  try {
    refresh::Cached<List> cached = co_await refresh::cacheFirst(&self->tasks_, sources);
    shown = std::move(cached.value);
  } catch (...) {
    failure = std::current_exception();
  }
  // A refresh() started during this wait has taken a newer ticket, so its result wins and this one
  // is dropped, errors included.
  if (!*alive || !ticket.isCurrent()) co_return;
  self->setState(failure ? self->state().withError(failure) : Value::data(std::move(*shown)));
}

async::Task<void> PlaylistsController::refresh() { return refreshList(this, alive_); }

async::Task<void> PlaylistsController::refreshList(PlaylistsController* self, Alive alive) {
  if (!*alive) co_return;
  // Taking a ticket outdates the build or refresh still under way, so the load started last
  // decides the state even if an earlier one answers later.
  const auto ticket = self->generation_.next();
  auto cache = self->ref_.read(playlistCacheStoreProvider);
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  auto repository = self->ref_.read(playlistsRepositoryProvider);
  const std::optional<std::string> userId = playlistCacheUserId(self->ref_);

  std::exception_ptr failure;
  std::optional<List> list;
  try {
    list = co_await fetchPlaylists(resolver, repository);
  } catch (...) {
    failure = std::current_exception();
  }
  // Stored before it is shown, and only for the newest load of a signed-in user. A failed write is
  // swallowed, because the list is still good to show. The list is copied into the cache since the
  // state needs it afterwards.
  if (list && *alive && ticket.isCurrent() && userId) {
    try {
      co_await cache->writeList(*userId, *list);
    } catch (...) {
    }
  }
  // Tested again because the fetch and the cache write both suspend, which leaves time for the
  // controller to go or a newer load to begin.
  if (!*alive || !ticket.isCurrent()) co_return;
  if (!failure) {
    self->setState(Value::data(std::move(*list)));
  } else if (const List* shown = self->state().valueOrNull()) {
    // A failed reload keeps the list on screen, without the error.
    self->setState(Value::data(*shown));
  } else {
    // With no earlier list to fall back on, the failure becomes visible.
    self->setState(self->state().withError(failure));
  }
}

// Collects everything while the controller and its ref still exist. The work holds the repository
// and the resolver by shared ownership, so replacing a provider's value does not pull them away
// from a running change.
std::shared_ptr<PlaylistsController::Change> PlaylistsController::change() {
  auto change = std::make_shared<Change>();
  change->container = &ref_.container();
  change->repository = ref_.read(playlistsRepositoryProvider);
  change->resolver = ref_.read(telegram_sources::accessTokenResolverProvider);
  change->alive = alive_;
  return change;
}

async::Task<Playlist> PlaylistsController::create(std::string name, bool archiveToSaved, PlaylistKind kind) {
  // change() is evaluated here, in the caller's own step, so createWork() starts with its
  // dependencies already resolved. The other methods follow the same pattern.
  return detached(ref_.container(), createWork(change(), std::move(name), archiveToSaved, kind));
}

async::Task<Playlist> PlaylistsController::createPartner(PlaylistKind kind, std::vector<std::string> mediaIds,
                                                         std::string name, std::string noticeLocale, bool notifyPartner,
                                                         std::int64_t partnerChatId) {
  return detached(ref_.container(), createPartnerWork(change(), kind, std::move(mediaIds), std::move(name),
                                                      std::move(noticeLocale), notifyPartner, partnerChatId));
}

async::Task<void> PlaylistsController::rename(std::string playlistId, std::string name) {
  return detached(ref_.container(), renameWork(change(), std::move(playlistId), std::move(name)));
}

async::Task<void> PlaylistsController::deletePlaylist(std::string playlistId) {
  return detached(ref_.container(), deleteWork(change(), std::move(playlistId)));
}

async::Task<void> PlaylistsController::setArchiveToSaved(std::string playlistId, bool enabled) {
  return detached(ref_.container(), archiveFlagWork(change(), std::move(playlistId), enabled));
}

async::Task<PlaylistQueryAddResult> PlaylistsController::addQueryToPlaylist(std::string playlistId,
                                                                            PlaylistMediaQuery query) {
  return detached(ref_.container(), addQueryWork(change(), std::move(playlistId), std::move(query)));
}

async::Task<void> PlaylistsController::markSeen(std::string playlistId) {
  return detached(ref_.container(), markSeenWork(change(), std::move(playlistId)));
}

async::Task<void> PlaylistsController::addMedia(std::string mediaId, std::string playlistId) {
  return detached(ref_.container(), addMediaWork(change(), std::move(mediaId), std::move(playlistId)));
}

async::Task<void> PlaylistsController::removeItems(std::vector<std::string> itemIds, std::string playlistId) {
  return detached(ref_.container(), removeItemsWork(change(), std::move(itemIds), std::move(playlistId)));
}

async::Task<void> PlaylistsController::removeItem(std::string itemId, std::string playlistId) {
  // A single removal takes the list path, so it gets the same reload after failure.
  std::vector<std::string> one{std::move(itemId)};
  return removeItems(std::move(one), std::move(playlistId));
}

async::Task<void> PlaylistsController::moveItem(std::string itemId, std::string playlistId, std::int64_t position) {
  return detached(ref_.container(), moveItemWork(change(), std::move(itemId), std::move(playlistId), position));
}

async::Task<void> PlaylistsController::archiveItem(std::string itemId, std::string playlistId) {
  return detached(ref_.container(), archiveItemWork(change(), std::move(itemId), std::move(playlistId)));
}

async::Task<ArchiveResult> PlaylistsController::archiveItems(std::vector<std::string> itemIds, std::string playlistId) {
  return detached(ref_.container(), archiveItemsWork(change(), std::move(itemIds), std::move(playlistId)));
}

async::Task<void> PlaylistsController::reactToItem(std::optional<std::string> emoji, std::string itemId,
                                                   std::string playlistId) {
  return detached(ref_.container(), reactWork(change(), std::move(emoji), std::move(itemId), std::move(playlistId)));
}

async::Task<FilingResult> PlaylistsController::addMediaToPlaylists(std::vector<std::string> mediaIds,
                                                                   std::vector<std::string> playlistIds) {
  return detached(ref_.container(), addMediaToPlaylistsWork(change(), std::move(mediaIds), std::move(playlistIds)));
}

async::Task<FilingResult> PlaylistsController::applyMemberships(std::vector<std::string> playlistIds, std::string mediaId,
                                                                std::vector<PlaylistMembership> removals) {
  return detached(ref_.container(),
                  applyMembershipsWork(change(), std::move(playlistIds), std::move(mediaId), std::move(removals)));
}

// Changes run here, not on the controller's scope: a rebuilt or disposed controller must not cancel
// a change already sent to the service.
const state::Provider<std::shared_ptr<async::TaskScope>> playlistChangesScopeProvider(
    [](state::Ref&) { return std::make_shared<async::TaskScope>(); }, state::Lifetime::keepAlive);

// Invalidates the controller's provider instead of reloading in place: a new controller starts
// from loading and reads the cache first, while refresh() keeps the shown list until the answer is
// in.
void invalidatePlaylists(state::ProviderContainer& container) { container.invalidate(playlistsControllerProvider); }

const state::Provider<std::shared_ptr<PlaylistsRepository>> playlistsRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<PlaylistsRepository> {
      // Watched, not read: a new base URL or client gives a new repository. Changes already
      // running keep the one they hold.
      return std::make_shared<HttpPlaylistsRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                       ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

// There may be no controller at a given moment, which is why refreshList() and currentIndex() ask
// contains() first.
const state::ControllerProvider<PlaylistsController> playlistsControllerProvider(
    [](state::Ref& ref) { return std::make_unique<PlaylistsController>(ref); });

}  // namespace corvanta::playlists
