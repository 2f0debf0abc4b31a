/*
 * Maps a Home shelf to the plan for its body: which view draws it, which source feeds it, what a
 * retry refetches, and where "see all" and "load more" lead. Personal shelves are decided by their
 * group's content, system shelves by their base key, and the first match returns. Nothing is
 * fetched here; the plan only names sources. Fields that a branch does not name keep the defaults
 * of ShelfBodyPlan.
 */
#include "features/home/domain/shelf_body_dispatch.h"

namespace corvanta::home {

ShelfBodyPlan shelfBodyPlan(const HomeShelf& shelf, std::optional<telegram_sources::ShelfContent> groupContent) {
  ShelfBodyPlan plan;
  if (shelf.isPersonal()) {
    // While the group's content is not known, a personal shelf gets the default plan.
    if (!groupContent) return plan;
    switch (*groupContent) {
      case telegram_sources::ShelfContent::playlists:
        // The argument is the whole key, so a video variant passes its ":video" along.
        return {.view = ShelfBodyView::media, .provider = ShelfSource::playlistShelfMedia,
                .seeAll = ShelfSeeAll::playlistShelf, .retry = ShelfSource::playlistShelfMedia,
                .loadMore = ShelfLoadMore::playlistShelf, .argument = shelf.key, .seeAllWhenEmpty = true};
      case telegram_sources::ShelfContent::query:
        return {.view = ShelfBodyView::media, .provider = ShelfSource::savedSearchMedia,
                .seeAll = ShelfSeeAll::savedSearch, .retry = ShelfSource::savedSearchMedia,
                .loadMore = ShelfLoadMore::savedSearch};
      case telegram_sources::ShelfContent::chats:
        // Leaves the switch for the folder plan below, which is also where a content value without
        // a case would end.
        break;
    }
    return {.view = ShelfBodyView::media, .provider = ShelfSource::latestFolderMedia,
            .seeAll = ShelfSeeAll::folderList, .retry = ShelfSource::latestFolderMedia,
            .loadMore = ShelfLoadMore::indexedByChats};
  }

  // From here groupContent plays no part. Comparing base keys gives "saved" and "saved:video" the
  // same plan. A key that matches none of the tests, such as "groups", reaches the category plan
  // at the end with its base key as the argument.
  const std::string_view base = shelf.baseKey();
  if (base == kSavedShelf)
    return {.view = ShelfBodyView::saved, .provider = ShelfSource::savedMessagesMedia,
            .retry = ShelfSource::savedMessagesMedia};
  // What is shown and what is refetched differ here: the shelf reads newFromChannels, but a retry
  // goes to channelMedia.
  if (base == kNewFromChannelsShelf)
    return {.view = ShelfBodyView::newFromChannels, .provider = ShelfSource::newFromChannels,
            .retry = ShelfSource::channelMedia};
  // Shares its source with the private playlists shelf further down; the view tells the two apart.
  if (base == kPartnerPlaylistsShelf)
    return {.view = ShelfBodyView::partnerPlaylists, .provider = ShelfSource::playlists,
            .retry = ShelfSource::playlists};
  // See all stays on offer when this shelf is empty, unlike on the other fixed system shelves
  // around it.
  if (base == kOfflineShelf)
    return {.view = ShelfBodyView::media, .provider = ShelfSource::offlineReady, .seeAll = ShelfSeeAll::downloads,
            .retry = ShelfSource::offlineReady, .seeAllWhenEmpty = true};
  // Like the news shelf, this one retries a source other than the one it reads: accountRecentPlays
  // behind recentPlays. It is also marked to hide with an empty library, as are favorites and
  // private playlists.
  if (base == kRecentShelf)
    return {.view = ShelfBodyView::recentList, .provider = ShelfSource::recentPlays, .seeAll = ShelfSeeAll::recent,
            .retry = ShelfSource::accountRecentPlays, .hidesWithEmptyLibrary = true};
  if (base == kFavoritesShelf)
    return {.view = ShelfBodyView::media, .provider = ShelfSource::favoriteMedia, .seeAll = ShelfSeeAll::favorites,
            .retry = ShelfSource::favoriteMedia, .hidesWithEmptyLibrary = true};
  if (base == kPrivatePlaylistsShelf)
    return {.view = ShelfBodyView::privatePlaylists, .provider = ShelfSource::playlists,
            .seeAll = ShelfSeeAll::privatePlaylists, .retry = ShelfSource::playlists, .hidesWithEmptyLibrary = true};
  // These three shelves differ only in their source, which serves for both showing and retrying,
  // so a small table replaces three equal branches.
  for (auto [key, source] : {std::pair{kMostPlayedShelf, ShelfSource::mostPlayedMedia},
                             std::pair{kRediscoverShelf, ShelfSource::rediscover},
                             std::pair{kLongPlaysShelf, ShelfSource::longPlays}}) {
    if (base == key)
      return {.view = ShelfBodyView::selfHiding, .provider = source, .seeAll = ShelfSeeAll::shelfList, .retry = source};
  }
  // Either kind draws the one merged playlist shelf.
  if (base == kPlaylistMergeShelf)
    return {.view = ShelfBodyView::media, .provider = ShelfSource::playlistShelfMedia,
            .seeAll = ShelfSeeAll::playlistShelf, .retry = ShelfSource::playlistShelfMedia,
            .loadMore = ShelfLoadMore::playlistShelf, .argument = std::string(kPlaylistMergeShelf),
            .seeAllWhenEmpty = true};
  // The channels shelf is cut from the channel media: a retry fetches those again.
  return {.view = ShelfBodyView::media, .provider = ShelfSource::latestCategoryMedia, .seeAll = ShelfSeeAll::category,
          .retry = base == kChannelsShelf ? ShelfSource::channelMedia : ShelfSource::latestCategoryMedia,
          .loadMore = ShelfLoadMore::indexedByCategory, .argument = std::string(base)};
}

}  // namespace corvanta::home
