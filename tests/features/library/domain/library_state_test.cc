/*
 * Pins down the value types behind the library screen: the state with its copy rules, the filters,
 * and the names of sort orders and collections. States are changed by making a copy with some
 * fields replaced, so much of the checking is about what a copy keeps, what it drops and what it
 * derives. The enum tests walk through the values by number and compare the names in order, which
 * also fixes the order of declaration.
 */
#include "features/library/domain/library_state.h"

#include <gtest/gtest.h>

namespace corvanta::library {
namespace {

namespace ts = telegram_sources;

// Groups share one id and name; the cases differ in chats, content and the sync flag.
ts::TelegramSourceGroup group(std::vector<std::int64_t> chatIds, bool syncs, ts::ShelfContent content) {
  return ts::TelegramSourceGroup({.id = "g", .name = "n", .chatIds = std::move(chatIds), .content = content, .syncs = syncs});
}

// Starts from values that differ from the defaults, so a copy that loses one of them is noticed.
LibraryState loaded() {
  return LibraryState({.items = {MediaItem({.id = "a"})},
                       .filters = LibraryFilters(),
                       .sources = {ts::TelegramChat({.id = 1, .title = "one"})},
                       .allChatsNextCursor = "c1",
                       .syncThrottled = true,
                       .syncThrottledSeconds = 30,
                       .cacheTruncated = true});
}

TEST(LibraryStateTest, CopyRulesForCursorAndThrottle) {
  LibraryState s = loaded();
  // A field left out of a copy means "keep", so emptying the cursor needs a flag of its own. When
  // both the flag and a new cursor are given, the flag wins.
  EXPECT_EQ(s.copyWith({.allChatsNextCursor = "c2", .clearAllChatsNextCursor = true}).allChatsNextCursor(), std::nullopt);
  EXPECT_EQ(s.copyWith({.allChatsNextCursor = "c2"}).allChatsNextCursor(), "c2");
  EXPECT_EQ(s.copyWith({}).allChatsNextCursor(), "c1");

  // Ending the throttle also drops its remaining seconds: the 30 from the start state must not
  // outlive the flag they belong to.
  auto unthrottled = s.copyWith({.syncThrottled = false});
  EXPECT_FALSE(unthrottled.syncThrottled());
  EXPECT_EQ(unthrottled.syncThrottledSeconds(), std::nullopt);
  // A copy that says nothing about the throttle keeps both the flag and the 30 seconds, while an
  // empty item list is a real new value and replaces the old one.
  auto itemsOnly = s.copyWith({.items = std::vector<MediaItem>{}});
  EXPECT_TRUE(itemsOnly.syncThrottled());
  EXPECT_EQ(itemsOnly.syncThrottledSeconds(), 30);
  EXPECT_TRUE(itemsOnly.items().empty());
  EXPECT_EQ(s.copyWith({.syncThrottled = true, .syncThrottledSeconds = 5}).syncThrottledSeconds(), 5);

  // Filters, sources and the truncation flag survive every copy.
  auto copy = s.copyWith({.hasMore = true, .connectionState = LibraryConnectionState::unavailable, .dataVersion = 9});
  EXPECT_EQ(copy.sources().size(), 1u);
  EXPECT_TRUE(copy.cacheTruncated());
  EXPECT_TRUE(copy.filters().selectsEverything());
  EXPECT_TRUE(copy.hasMore());
  EXPECT_EQ(copy.dataVersion(), 9);
}

TEST(LibraryStateTest, InitialStateAndDerivedValues) {
  LibraryState initial;
  EXPECT_TRUE(initial.sources().empty());
  EXPECT_EQ(initial.syncSummary().status(), ts::SyncStatus::idle);
  EXPECT_TRUE(initial.syncSummary().isRetryable());
  EXPECT_TRUE(initial.filters().selectsEverything());
  EXPECT_FALSE(initial.isSyncing());

  // Two separate signs count as syncing: a summary that is running, or a connection that is
  // refreshing. Either is enough.
  auto running = initial.copyWith({.syncSummary = ts::LibrarySyncSummary({.status = ts::SyncStatus::running})});
  EXPECT_TRUE(running.isSyncing());
  EXPECT_TRUE(initial.copyWith({.connectionState = LibraryConnectionState::refreshing}).isSyncing());

  // Edits a copy of the fields and builds a new state from it, since the groups and sources are
  // set here without going through copyWith.
  auto f = loaded().fields();
  f.sourceGroups = {group({1, 2, 3}, true, ts::ShelfContent::chats), group({4}, false, ts::ShelfContent::chats),
                    group({5}, true, ts::ShelfContent::playlists), group({6}, true, ts::ShelfContent::query),
                    group({3, 7}, true, ts::ShelfContent::chats)};
  // Chat 1 is already a source, chat 4 sits in a group that does not sync, and 5 and 6 belong to
  // groups whose content is not chats. That leaves 2, 3 and 7, with 3 listed once although two
  // groups hold it.
  EXPECT_EQ(LibraryState(f).unsyncedFolderChatIds(), (std::set<std::int64_t>{2, 3, 7}));
  // Once each of those chats is a source, nothing is left over.
  f.sources = {ts::TelegramChat({.id = 1}), ts::TelegramChat({.id = 2}), ts::TelegramChat({.id = 3}),
               ts::TelegramChat({.id = 7})};
  EXPECT_TRUE(LibraryState(f).unsyncedFolderChatIds().empty());
}

TEST(LibraryStateTest, FiltersSelectEverythingOnlyWithoutRestrictions) {
  // Sort order and seed change the sequence of the items, not which of them are selected.
  EXPECT_TRUE(LibraryFilters({.sort = "random", .seed = 7}).selectsEverything());
  EXPECT_FALSE(LibraryFilters({.favoritesOnly = true}).selectsEverything());
  // What counts is that a restriction is present, not what it holds: an empty chat list and an
  // empty query both restrict, unlike an absent one.
  EXPECT_FALSE(LibraryFilters({.chatIds = std::vector<std::int64_t>{}}).selectsEverything());
  EXPECT_FALSE(LibraryFilters({.query = ""}).selectsEverything());
  EXPECT_FALSE(LibraryFilters({.knownDurationOnly = true}).selectsEverything());
}

TEST(LibraryStateTest, SortsAndCollectionsInOrderWithTheirNames) {
  std::vector<std::string> wire, text;
  // Relies on the values being numbered from 0 without gaps and on random being the last. A value
  // added after it would be skipped until this bound is moved.
  for (int i = 0; i <= static_cast<int>(MediaSort::random); ++i) {
    auto sort = static_cast<MediaSort>(i);
    wire.emplace_back(mediaSortWireName(sort));
    EXPECT_EQ(mediaSortFromWireName(mediaSortWireName(sort)), sort);
  }
  // The first name shows that the wire form is separate from the enum: newest is written as
  // "recent".
  EXPECT_EQ(wire, (std::vector<std::string>{"recent", "oldest", "title", "artist", "played", "unplayed", "forgotten",
                                            "relevance", "random"}));
  EXPECT_EQ(mediaSortFromWireName("newest"), MediaSort::newest);
  // A name that is not known falls back to newest instead of failing.
  EXPECT_EQ(mediaSortFromWireName("favorited"), MediaSort::newest);
  EXPECT_EQ(toText(MediaSort::newest), "MediaSort.newest");
  EXPECT_TRUE(readsPlayHistory(MediaSort::forgotten));
  EXPECT_FALSE(readsPlayHistory(MediaSort::relevance));
  EXPECT_EQ(toText(LibraryConnectionState::unavailable), "LibraryConnectionState.unavailable");

  std::vector<std::string> collections;
  // The same walk as for the sorts, with downloads as the last value.
  for (int i = 0; i <= static_cast<int>(LibraryCollection::downloads); ++i) {
    auto c = static_cast<LibraryCollection>(i);
    collections.emplace_back(libraryCollectionName(c));
    EXPECT_EQ(parseLibraryCollection(libraryCollectionName(c)), c);
  }
  EXPECT_EQ(collections, (std::vector<std::string>{"chats", "songs", "videos", "artists", "favorites", "playlists",
                                                   "downloads"}));
  // Names of collections match by exact case, and an unknown one yields no value; there is no
  // fallback as there is for sorts.
  EXPECT_EQ(parseLibraryCollection("Songs"), std::nullopt);
  EXPECT_EQ(toText(LibraryCollection::favorites), "LibraryCollection.favorites");
}

}  // namespace
}  // namespace corvanta::library
