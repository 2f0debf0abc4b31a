/*
 * Turns the library's enumerations into text and back, and derives new states and answers from an
 * existing LibraryState. The names of sorts and collections come from two constant tables indexed
 * by enumerator value, so table and enumeration must change together. copyWith edits a copy of the
 * fields and leaves the original untouched, while the questions at the end are computed from the
 * fields on each call.
 */
#include "features/library/domain/library_state.h"

namespace corvanta::library {

namespace ts = telegram_sources;

std::string_view libraryConnectionStateName(LibraryConnectionState state) {
  switch (state) {
    case LibraryConnectionState::refreshing: return "refreshing";
    case LibraryConnectionState::unavailable: return "unavailable";
    case LibraryConnectionState::online: break;
  }
  return "online";
}

namespace {
struct SortInfo {
  MediaSort sort;
  std::string_view name;
  std::string_view wireName;
};
// Rows must stand in the order of MediaSort, because both name functions index by the enumerator's
// value; a misplaced row would silently give another sort's name. The two names differ only for
// newest.
constexpr SortInfo kSorts[] = {
    {MediaSort::newest, "newest", "recent"},       {MediaSort::oldest, "oldest", "oldest"},
    {MediaSort::title, "title", "title"},          {MediaSort::artist, "artist", "artist"},
    {MediaSort::played, "played", "played"},       {MediaSort::unplayed, "unplayed", "unplayed"},
    {MediaSort::forgotten, "forgotten", "forgotten"}, {MediaSort::relevance, "relevance", "relevance"},
    {MediaSort::random, "random", "random"},
};
// The position is the enumerator's value in both directions: "songs" at index 1 is
// LibraryCollection::songs.
constexpr std::string_view kCollections[] = {"chats", "songs", "videos", "artists", "favorites", "playlists",
                                             "downloads"};
}  // namespace

std::string_view mediaSortName(MediaSort sort) { return kSorts[static_cast<int>(sort)].name; }
std::string_view mediaSortWireName(MediaSort sort) { return kSorts[static_cast<int>(sort)].wireName; }

// The filter value "favorited" is not in the table, so it too reads as newest.
MediaSort mediaSortFromWireName(std::string_view wireName) {
  for (const auto& s : kSorts) {
    if (s.wireName == wireName) return s.sort;
  }
  return MediaSort::newest;
}

bool readsPlayHistory(MediaSort sort) {
  return sort == MediaSort::played || sort == MediaSort::unplayed || sort == MediaSort::forgotten;
}

std::string_view libraryCollectionName(LibraryCollection collection) {
  return kCollections[static_cast<int>(collection)];
}

std::optional<LibraryCollection> parseLibraryCollection(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kCollections)); ++i) {
    if (kCollections[i] == name) return static_cast<LibraryCollection>(i);
  }
  return std::nullopt;
}

std::string toText(LibraryConnectionState state) {
  return "LibraryConnectionState." + std::string(libraryConnectionStateName(state));
}
std::string toText(MediaSort sort) { return "MediaSort." + std::string(mediaSortName(sort)); }
std::string toText(LibraryCollection collection) {
  return "LibraryCollection." + std::string(libraryCollectionName(collection));
}

// Tests presence, not content: an empty query text or an empty chatIds list still counts as a
// restriction and gives false.
bool LibraryFilters::selectsEverything() const {
  return !f_.query && !f_.chatIds && !f_.kind && !f_.minDurationSeconds && !f_.artist && !f_.publishedAfter &&
         !f_.publishedBefore && !f_.category && !f_.knownDurationOnly && !f_.favoritesOnly && !f_.playedOnly;
}

// Changes comes by value so that its lists can be moved into the new state instead of copied
// again.
LibraryState LibraryState::copyWith(Changes c) const {
  Fields f = f_;
  if (c.items) f.items = std::move(*c.items);
  if (c.updatingFavoriteIds) f.updatingFavoriteIds = std::move(*c.updatingFavoriteIds);
  if (c.hasMore) f.hasMore = *c.hasMore;
  if (c.allChats) f.allChats = std::move(*c.allChats);
  // An absent cursor in Changes means keep, so removal needs its own flag, tested first.
  if (c.clearAllChatsNextCursor) f.allChatsNextCursor.reset();
  else if (c.allChatsNextCursor) f.allChatsNextCursor = std::move(c.allChatsNextCursor);
  if (c.isLoadingMoreChats) f.isLoadingMoreChats = *c.isLoadingMoreChats;
  if (c.didFailLoadingMoreChats) f.didFailLoadingMoreChats = *c.didFailLoadingMoreChats;
  if (c.chatSummaries) f.chatSummaries = std::move(*c.chatSummaries);
  if (c.syncSummary) f.syncSummary = std::move(*c.syncSummary);
  if (c.sourceGroups) f.sourceGroups = std::move(*c.sourceGroups);
  if (c.showArchived) f.showArchived = *c.showArchived;
  if (c.connectionState) f.connectionState = *c.connectionState;
  if (c.dataVersion) f.dataVersion = *c.dataVersion;
  if (c.favoritesVersion) f.favoritesVersion = *c.favoritesVersion;
  // A copy can replace this time but cannot clear it.
  if (c.cachedAt) f.cachedAt = c.cachedAt;
  if (c.syncThrottled) {
    f.syncThrottled = *c.syncThrottled;
    f.syncThrottledSeconds = c.syncThrottledSeconds;
  }
  return LibraryState(std::move(f));
}

bool LibraryState::isSyncing() const {
  return f_.connectionState == LibraryConnectionState::refreshing || f_.syncSummary.status() == ts::SyncStatus::running;
}

// Collects first, then subtracts: folder chats 5, 7 and 9 with 7 among the sources leave 5 and 9.
// The set merges a chat named by several folders.
std::set<std::int64_t> LibraryState::unsyncedFolderChatIds() const {
  std::set<std::int64_t> ids;
  for (const auto& group : f_.sourceGroups) {
    if (!group.syncs() || group.content() != ts::ShelfContent::chats) continue;
    ids.insert(group.chatIds().begin(), group.chatIds().end());
  }
  // Erasing an id that is not in the set does nothing, so sources outside the folders need no
  // check.
  for (const auto& chat : f_.sources) ids.erase(chat.id());
  return ids;
}

}  // namespace corvanta::library
