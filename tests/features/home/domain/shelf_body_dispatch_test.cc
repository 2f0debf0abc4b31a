// The choice of a Home shelf's body from its key: view, provider, see-all, retry and paging.

#include "features/home/domain/shelf_body_dispatch.h"

#include <gtest/gtest.h>

namespace corvanta::home {
namespace {

using telegram_sources::ShelfContent;
using View = ShelfBodyView;
using Source = ShelfSource;
using SeeAll = ShelfSeeAll;
using More = ShelfLoadMore;

// One row of the table: key and group are the inputs, the rest is the expected plan. Rows are
// filled by position, and provider and retry share a type, as do the two flags, so swapping such
// fields here would still compile and quietly change what the rows mean.
struct ShelfBodyCase {
  std::string key;
  // The content of the personal shelf's group. Empty means either a system key, which needs no
  // group, or a personal shelf whose group is gone.
  std::optional<ShelfContent> group;
  View view;
  Source provider;
  SeeAll seeAll;
  // Usually the same as provider. It differs in three rows, where the shelf is cut from wider
  // data: new_from_channels, recent and channels.
  Source retry;
  More loadMore;
  // The base key, for bodies that serve several shelves and must know which one is meant:
  // "channels:video" passes "channels". It is empty for the other shelves, including personal ones
  // made of chats or a query.
  std::string argument;
  bool hidesWithEmptyLibrary;
  // True for offline and the playlist shelves: these keep their see-all link even when there is
  // nothing to show.
  bool seeAllWhenEmpty;
};

// A key that matches no known shelf, such as something_new, falls through to the category body
// with itself as the argument, so it draws a media row instead of failing. The ":video" ending
// does not change the body: favorites and favorites:video expect the same plan.
TEST(ShelfBodyPlanTest, EachKeyDrawsItsBody) {
  const ShelfBodyCase cases[] = {
      {"saved", {}, View::saved, Source::savedMessagesMedia, SeeAll::own, Source::savedMessagesMedia, More::none, "", false, false},
      {"new_from_channels:video", {}, View::newFromChannels, Source::newFromChannels, SeeAll::own, Source::channelMedia, More::none, "", false, false},
      {"partner_playlists", {}, View::partnerPlaylists, Source::playlists, SeeAll::own, Source::playlists, More::none, "", false, false},
      {"offline", {}, View::media, Source::offlineReady, SeeAll::downloads, Source::offlineReady, More::none, "", false, true},
      // The recent list retries the account's whole recent plays.
      {"recent:video", {}, View::recentList, Source::recentPlays, SeeAll::recent, Source::accountRecentPlays, More::none, "", true, false},
      {"favorites", {}, View::media, Source::favoriteMedia, SeeAll::favorites, Source::favoriteMedia, More::none, "", true, false},
      {"private_playlists", {}, View::privatePlaylists, Source::playlists, SeeAll::privatePlaylists, Source::playlists, More::none, "", true, false},
      {"most_played", {}, View::selfHiding, Source::mostPlayedMedia, SeeAll::shelfList, Source::mostPlayedMedia, More::none, "", false, false},
      {"rediscover:video", {}, View::selfHiding, Source::rediscover, SeeAll::shelfList, Source::rediscover, More::none, "", false, false},
      {"long_plays", {}, View::selfHiding, Source::longPlays, SeeAll::shelfList, Source::longPlays, More::none, "", false, false},
      {"playlist_merge", {}, View::media, Source::playlistShelfMedia, SeeAll::playlistShelf, Source::playlistShelfMedia, More::playlistShelf, "playlist_merge", false, true},
      // The channels shelf is cut from the channel media: its retry fetches those again.
      {"channels:video", {}, View::media, Source::latestCategoryMedia, SeeAll::category, Source::channelMedia, More::indexedByCategory, "channels", false, false},
      {"groups", {}, View::media, Source::latestCategoryMedia, SeeAll::category, Source::latestCategoryMedia, More::indexedByCategory, "groups", false, false},
      {"private", {}, View::media, Source::latestCategoryMedia, SeeAll::category, Source::latestCategoryMedia, More::indexedByCategory, "private", false, false},
      {"something_new", {}, View::media, Source::latestCategoryMedia, SeeAll::category, Source::latestCategoryMedia, More::indexedByCategory, "something_new", false, false},
      // Personal shelves follow their group; a group that is gone draws nothing.
      {"custom:g1", {}, View::none, Source::none, SeeAll::own, Source::none, More::none, "", false, false},
      {"custom:g1:video", ShelfContent::chats, View::media, Source::latestFolderMedia, SeeAll::folderList, Source::latestFolderMedia, More::indexedByChats, "", false, false},
      {"custom:g1", ShelfContent::query, View::media, Source::savedSearchMedia, SeeAll::savedSearch, Source::savedSearchMedia, More::savedSearch, "", false, false},
      {"custom:g1", ShelfContent::playlists, View::media, Source::playlistShelfMedia, SeeAll::playlistShelf, Source::playlistShelfMedia, More::playlistShelf, "custom:g1", false, true},
      // A system key is never read as a group.
      {"favorites:video", ShelfContent::query, View::media, Source::favoriteMedia, SeeAll::favorites, Source::favoriteMedia, More::none, "", true, false},
  };
  for (const auto& c : cases) {
    // Just the key is set and the other fields keep their defaults, so the plan has to follow from
    // the key and the group's content alone.
    HomeShelf shelf;
    shelf.key = c.key;
    const ShelfBodyPlan expected{.view = c.view, .provider = c.provider, .seeAll = c.seeAll, .retry = c.retry,
                                 .loadMore = c.loadMore, .argument = c.argument,
                                 .hidesWithEmptyLibrary = c.hidesWithEmptyLibrary, .seeAllWhenEmpty = c.seeAllWhenEmpty};
    // The whole plan is compared at once, so a field added to ShelfBodyPlan belongs in the table
    // as well. The message prints the key, and "custom:g1" stands in three rows; the expected plan
    // tells them apart.
    EXPECT_EQ(shelfBodyPlan(shelf, c.group), expected) << c.key;
  }
}

}  // namespace
}  // namespace corvanta::home
