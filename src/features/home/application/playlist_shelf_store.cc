/*
 * Resolves a shelf in two stages. playlistShelfSourcesProvider turns the layout's ids into
 * playlists of one kind; playlistShelfMediaProvider waits for that result, takes a read token from
 * the cache and loads the merged media network first, with the cache as the stored copy.
 * morePlaylistShelfMedia starts from the same sources but goes straight to the service, without
 * reading or writing the cache.
 */
#include "features/home/application/playlist_shelf_store.h"

#include <map>
#include <memory>
#include <utility>

#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/refresh/cache_first.h"
#include "core/state/controller_future.h"
#include "features/home/application/home_layout_controller.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/data/playlist_cache_store.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::home {

using library::MediaItem;
using playlists::Playlist;

// Looking at the front is enough for a shelf's sources, because playlistShelfSources has already
// dropped playlists of another kind.
std::optional<library::MediaKind> playlistShelfKind(const std::vector<Playlist>& playlists) {
  if (playlists.empty()) return std::nullopt;
  return playlists.front().kind() == playlists::PlaylistKind::audio ? library::MediaKind::audio
                                                                     : library::MediaKind::video;
}

namespace {

async::Task<std::vector<Playlist>> playlistShelfSources(state::ProviderContainer* container, std::string shelfKey) {
  const HomeLayout layout = co_await state::controllerFutureOf(container, &homeLayoutControllerProvider);
  const std::vector<std::string> ids = layout.playlistIdsFor(shelfKey);
  // A shelf without ids ends here and does not wait for the playlists to load.
  if (ids.empty()) co_return std::vector<Playlist>{};
  const std::vector<Playlist> all = co_await state::controllerFutureOf(container, &playlists::playlistsControllerProvider);
  // The map points into `all`, which must stay alive and unchanged until the loop below has copied
  // its matches.
  std::map<std::string, const Playlist*> byId;
  for (const auto& playlist : all) byId.emplace(playlist.id(), &playlist);
  std::vector<Playlist> found;
  // Walks the ids and not the playlists, which keeps the layout's order. The first playlist found,
  // not the first id, sets the kind: for a (deleted), b (video), c (audio), d (video) the result
  // is b, d.
  for (const auto& id : ids) {
    auto it = byId.find(id);
    if (it == byId.end()) continue;
    if (!found.empty() && it->second->kind() != found.front().kind()) continue;
    found.push_back(*it->second);
  }
  co_return found;
}

// Collected by the provider before the coroutine starts; the shared pointers keep the services
// alive while the load is suspended.
struct PlaylistShelfServices {
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver;
  std::shared_ptr<playlists::PlaylistsRepository> repository;
  std::shared_ptr<playlists::PlaylistCacheStore> cache;
  bool offline = false;
};

// Takes the resolver by value so that the coroutine itself owns it until the token has arrived.
async::Task<std::string> playlistShelfToken(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver) {
  co_return co_await resolver->current();
}

async::Task<std::vector<MediaItem>> playlistShelfMedia(state::ProviderContainer* container,
                                                       PlaylistShelfServices services, PlaylistShelfArgs args) {
  const std::vector<Playlist> sources = co_await state::futureOf(container, &playlistShelfSourcesProvider(args));
  const auto kind = playlistShelfKind(sources);
  // Returns before the cache is touched, so a shelf whose playlists are all gone comes back empty
  // and not with its earlier media.
  if (!kind) co_return std::vector<MediaItem>{};
  std::vector<std::string> ids;
  for (const auto& playlist : sources) ids.push_back(playlist.id());
  // Only the latest load of the shelf file writes it: an earlier one that ends later is dropped.
  const std::int64_t readToken = services.cache->beginShelfRead(args.accountId, args.shelfKey, *kind);

  // Copied into locals so that each closure below owns just what it uses, independently of
  // `services`.
  auto resolver = services.resolver;
  auto repository = services.repository;
  auto cache = services.cache;
  refresh::NetworkFirstSources<std::vector<MediaItem>> network;
  network.fetch = [resolver, repository, ids] {
    return playlists::loadMergedPlaylistMedia([resolver] { return playlistShelfToken(resolver); },
                                              kPlaylistShelfLimit, ids, repository);
  };
  network.offline = services.offline;
  network.read = [cache, args, kind] { return cache->readShelf(args.accountId, args.shelfKey, *kind); };
  network.store = [cache, args, kind, readToken](std::vector<MediaItem> media) {
    return cache->writeShelf(args.accountId, args.shelfKey, *kind, std::move(media), readToken);
  };
  co_return co_await refresh::networkFirst(std::move(network));
}

}  // namespace

// Pages by position in the merged list: offset 12, just past a full shelf, asks for positions 12
// to 61. There is no stored fallback, so a failed load reaches the caller.
async::Task<std::vector<MediaItem>> morePlaylistShelfMedia(state::ProviderContainer* container,
                                                           PlaylistShelfArgs args, std::int64_t offset) {
  const std::vector<Playlist> sources = co_await state::futureOf(container, &playlistShelfSourcesProvider(args));
  if (sources.empty()) co_return std::vector<MediaItem>{};
  std::vector<std::string> ids;
  for (const auto& playlist : sources) ids.push_back(playlist.id());
  auto resolver = container->read(telegram_sources::accessTokenResolverProvider);
  auto repository = container->read(playlists::playlistsRepositoryProvider);
  playlists::PlaylistTokenSource token = [resolver] { return playlistShelfToken(resolver); };
  auto page = playlists::loadMergedPlaylistMedia(std::move(token), 50, std::move(ids), std::move(repository), offset);
  co_return co_await std::move(page);
}

const state::Family<state::FutureProvider<std::vector<Playlist>>, PlaylistShelfArgs> playlistShelfSourcesProvider(
    [](state::Ref& ref, const PlaylistShelfArgs& args) {
      // Both values are ignored here; watching them makes the sources run again when the layout or
      // the playlists change, while the coroutine awaits the loaded values through the container.
      ref.watch(homeLayoutControllerProvider);
      ref.watch(playlists::playlistsControllerProvider);
      return playlistShelfSources(&ref.container(), args.shelfKey);
    });

const state::Family<state::FutureProvider<std::vector<MediaItem>>, PlaylistShelfArgs> playlistShelfMediaProvider(
    [](state::Ref& ref, const PlaylistShelfArgs& args) {
      // Read and not watched: going offline or online does not reload the shelf by itself, and
      // `offline` stays as it was when this load began. Only a change of the sources, watched
      // below, starts a new load.
      PlaylistShelfServices services{
          .resolver = ref.read(telegram_sources::accessTokenResolverProvider),
          .repository = ref.read(playlists::playlistsRepositoryProvider),
          .cache = ref.read(playlists::playlistCacheStoreProvider),
          .offline = ref.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline,
      };
      ref.watch(playlistShelfSourcesProvider(args));
      return playlistShelfMedia(&ref.container(), std::move(services), args);
    });

}  // namespace corvanta::home
