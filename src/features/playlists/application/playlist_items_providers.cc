/*
 * Loads a playlist's entries through a network-first source backed by a per-user cache, and loads
 * memberships and merged media straight from the repository. The entries provider collects its
 * dependencies, user id and offline state up front, then hands them to playlistItems, which wires
 * the cache read, the fetch and the cache write together. Without a signed-in user the cache steps
 * do nothing and the entries can come only from the fetch.
 */
#include "features/playlists/application/playlist_items_providers.h"

#include <set>

#include "core/network/network_providers.h"
#include "core/refresh/cache_first.h"
#include "features/authentication/application/auth_controller.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/data/playlist_cache_store.h"
#include "features/playlists/domain/playlist_exception.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playlists {
namespace {

using Items = std::vector<PlaylistItem>;
using Resolver = std::shared_ptr<telegram_sources::AccessTokenResolver>;
using Repository = std::shared_ptr<PlaylistsRepository>;
using Cache = std::shared_ptr<PlaylistCacheStore>;

async::Task<Items> allItems(Repository repository, std::string token, std::string playlistId) {
  Items items;
  std::set<std::string> seen;
  // The limit bounds the offset, not the number of entries kept. Each step advances by a full
  // page, whatever the duplicates removed.
  for (std::int64_t offset = 0; offset < kLoadedItemsLimit; offset += kPlaylistItemsPageSize) {
    ListItemsOptions options{.limit = kPlaylistItemsPageSize, .offset = offset};
    Items page = co_await repository->listItems(token, playlistId, options);
    // Counted before duplicates are dropped, because only a short answer from the service means
    // the end. If a full page were 100 entries and 3 were already seen, 97 would be added and the
    // loop would still go on.
    const auto count = static_cast<std::int64_t>(page.size());
    for (auto& item : page) {
      // Entries can shift between two page requests and arrive twice; the first occurrence keeps
      // its place in the order.
      if (seen.insert(item.id()).second) items.push_back(std::move(item));
    }
    if (count < kPlaylistItemsPageSize) break;
  }
  co_return items;
}

async::Task<Items> fetchItems(Resolver resolver, Repository repository, Cache cache, std::optional<std::string> userId,
                              std::string playlistId) {
  // The exception is kept for later because C++ does not allow co_await inside a catch handler,
  // and the cache removal below has to wait. Exceptions of other types pass straight through to
  // the caller.
  std::exception_ptr failure;
  bool gone = false;
  try {
    const std::string token = co_await resolver->current();
    co_return co_await allItems(repository, token, playlistId);
  } catch (const PlaylistException& error) {
    gone = error.failure() == PlaylistFailure::notFound;
    failure = std::current_exception();
  }
  // The playlist is gone, or no longer shared: its cached entries (and the shelves) go too.
  if (gone && userId) {
    // A failed removal is swallowed so that the caller still receives the original not-found
    // error.
    try {
      co_await cache->removeItems(*userId, playlistId);
    } catch (...) {
    }
  }
  std::rethrow_exception(failure);
}

async::Task<std::optional<Items>> readCachedItems(Cache cache, std::optional<std::string> userId,
                                                  std::string playlistId) {
  if (!userId) co_return std::nullopt;
  co_return co_await cache->readItems(*userId, playlistId);
}

async::Task<void> writeCachedItems(Cache cache, std::optional<std::string> userId, std::string playlistId, Items items,
                                   std::optional<std::int64_t> generation) {
  if (!userId) co_return;
  co_await cache->writeItems(*userId, playlistId, std::move(items), generation);
}

async::Task<Items> playlistItems(Resolver resolver, Repository repository, Cache cache,
                                 std::optional<std::string> userId, std::string playlistId, bool offline) {
  std::optional<std::int64_t> generation;
  // Taken before any read or fetch starts and passed along with the write, so the cache store gets
  // the generation that was current when this load began, not the one at its end.
  if (userId) generation = cache->beginItemsRead(*userId, playlistId);
  refresh::NetworkFirstSources<Items> sources;
  sources.offline = offline;
  // The lambdas capture by value and are not coroutines themselves: each passes copies into a
  // coroutine that owns its parameters, so the work does not depend on the lambda staying alive.
  sources.read = [cache, userId, playlistId] { return readCachedItems(cache, userId, playlistId); };
  sources.fetch = [resolver, repository, cache, userId, playlistId] {
    return fetchItems(resolver, repository, cache, userId, playlistId);
  };
  sources.store = [cache, userId, playlistId, generation](Items items) {
    return writeCachedItems(cache, userId, playlistId, std::move(items), generation);
  };
  co_return co_await refresh::networkFirst(sources);
}

async::Task<std::vector<PlaylistMembership>> mediaMemberships(Resolver resolver, Repository repository,
                                                              std::string mediaId) {
  const std::string token = co_await resolver->current();
  co_return co_await repository->listMemberships(token, mediaId);
}

}  // namespace

// Gives an id only when the authentication state has loaded, its step is authenticated and a
// session exists. In every other case the result is none, which turns the entries cache off for
// that load.
std::optional<std::string> playlistCacheUserId(state::Ref& ref) {
  const authentication::AuthState* auth = ref.read(authentication::authControllerProvider).valueOrNull();
  if (!auth || auth->step != authentication::AuthStep::authenticated || !auth->session) return std::nullopt;
  return auth->session->userId;
}

async::Task<std::vector<library::MediaItem>> loadMergedPlaylistMedia(PlaylistTokenSource tokenSource, std::int64_t limit,
                                                                     std::vector<std::string> playlistIds,
                                                                     std::shared_ptr<PlaylistsRepository> repository,
                                                                     std::int64_t offset) {
  std::vector<library::MediaItem> media;
  // An empty selection ends here, before a token is requested or the service is called.
  if (playlistIds.empty()) co_return media;
  const std::string token = co_await tokenSource();
  Items items = co_await repository->listMergedItems(token, limit, offset, std::move(playlistIds));
  // The repository's order is kept and nothing is deduplicated, so a media item returned for two
  // entries appears twice.
  for (const auto& item : items) media.push_back(item.media());
  co_return media;
}

const state::Family<state::FutureProvider<std::vector<PlaylistItem>>, std::string> playlistItemsProvider(
    [](state::Ref& ref, const std::string& playlistId) {
      // Read once, not watched: a member does not load again by itself when the network returns.
      Resolver resolver = ref.read(telegram_sources::accessTokenResolverProvider);
      Repository repository = ref.read(playlistsRepositoryProvider);
      Cache cache = ref.read(playlistCacheStoreProvider);
      std::optional<std::string> userId = playlistCacheUserId(ref);
      const bool offline = ref.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
      // Only values and shared pointers are passed on, so the coroutine never touches `ref` after
      // this function returns. The offline flag is likewise fixed for the whole load.
      return playlistItems(resolver, repository, cache, userId, playlistId, offline);
    });

// Memberships have no cached copy to fall back on, so a failed token or request becomes the
// provider's error.
const state::Family<state::FutureProvider<std::vector<PlaylistMembership>>, std::string> mediaMembershipsProvider(
    [](state::Ref& ref, const std::string& mediaId) {
      return mediaMemberships(ref.read(telegram_sources::accessTokenResolverProvider),
                              ref.read(playlistsRepositoryProvider), mediaId);
    });

}  // namespace corvanta::playlists
