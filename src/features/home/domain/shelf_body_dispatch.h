#pragma once

// Which body draws a Home shelf, chosen from its key (and, for a personal shelf, the content of its
// source group): the view, the provider that fills it, where its see-all leads and which provider a
// retry fetches again. The widgets follow this choice; nothing here draws.

#include <optional>
#include <string>

#include "features/home/domain/home_layout.h"
#include "features/telegram_sources/domain/source_group.h"

namespace corvanta::home {

enum class ShelfBodyView {
  // Draws nothing: a personal shelf whose group is gone.
  none,
  // The bodies with rules of their own: Saved Messages with its capsule, the channel news and the
  // partner playlists.
  saved,
  newFromChannels,
  partnerPlaylists,
  // A row of media that hides itself online once its list is known to be empty.
  selfHiding,
  // A row of media.
  media,
  // The short list of recent plays.
  recentList,
  // Cards of the private playlists.
  privatePlaylists,
};

enum class ShelfSource {
  none,
  savedMessagesMedia,
  newFromChannels,
  offlineReady,
  recentPlays,
  accountRecentPlays,
  mostPlayedMedia,
  rediscover,
  longPlays,
  favoriteMedia,
  playlists,
  playlistShelfMedia,
  latestCategoryMedia,
  channelMedia,
  latestFolderMedia,
  savedSearchMedia,
};

enum class ShelfSeeAll {
  // The body's own (the news, Saved Messages, the partner shelf), or none.
  own,
  downloads,
  recent,
  shelfList,
  favorites,
  privatePlaylists,
  playlistShelf,
  category,
  folderList,
  savedSearch,
};

enum class ShelfLoadMore { none, indexedByCategory, indexedByChats, playlistShelf, savedSearch };

struct ShelfBodyPlan {
  ShelfBodyView view = ShelfBodyView::none;
  ShelfSource provider = ShelfSource::none;
  ShelfSeeAll seeAll = ShelfSeeAll::own;
  ShelfSource retry = ShelfSource::none;
  ShelfLoadMore loadMore = ShelfLoadMore::none;
  // The category of a category shelf; the shelf key of a playlist shelf.
  std::string argument{};
  // Drawn as nothing while the library is known to hold no items.
  bool hidesWithEmptyLibrary = false;
  // The see-all shows even on an empty list.
  bool seeAllWhenEmpty = false;

  friend bool operator==(const ShelfBodyPlan&, const ShelfBodyPlan&) = default;
};

// `groupContent`: the content of a personal shelf's group, none when the group is not among the
// account's groups (ignored for system shelves). Keys no row names (including "channels", "groups"
// and "private") are category shelves.
ShelfBodyPlan shelfBodyPlan(const HomeShelf& shelf, std::optional<telegram_sources::ShelfContent> groupContent);

}  // namespace corvanta::home
