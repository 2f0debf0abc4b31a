/*
 * Checks how a library state, an optional loaded chat list, the own chat's id and a saved-messages
 * label become chat rows, and how filters and sorts pick the visible ones. Small builders make the
 * chats, summaries and folders, and a fixture turns edited fields into a state right before a
 * build. all() keeps the rows in list order, while visible holds pointers to the rows that pass
 * the filters, in sort order. Later tests hand earlier rows back in as a starting point and demand
 * the result of a build with fresh title folds. The rest covers layout bounds, empty states, id
 * slots, title folds and the folder editor's order and limit.
 */
#include "features/library/application/chat_list_rows.h"

#include <gtest/gtest.h>

#include "core/localization/case_folding.h"
#include "features/library/application/folder_editor_model.h"

namespace corvanta::library {
namespace {

namespace ts = telegram_sources;
using ts::SourceSyncState;
using ts::SyncError;
using ts::SyncStatus;
using ts::TelegramChat;
using ts::TelegramChatKind;
using ts::TelegramChatSummary;
using ts::TelegramSourceGroup;

// Days of one month, so a larger number is a later time and the recent sort can be read off the
// arguments.
time::DateTime chatListDay(int day) { return time::DateTime::utcFromFields(2026, 3, static_cast<unsigned>(day)); }

// The defaults give a plain, unarchived group without a message time; a test names just the
// property it is about.
TelegramChat listChat(std::int64_t id, std::string title, TelegramChatKind kind = TelegramChatKind::group,
                      bool archived = false, std::optional<time::DateTime> last = std::nullopt) {
  return TelegramChat({.id = id, .title = std::move(title), .kind = kind, .isArchived = archived, .lastMessageAt = last});
}

TelegramChatSummary listSummary(std::int64_t id, std::string title, std::int64_t count = 0,
                                std::optional<time::DateTime> latest = std::nullopt,
                                std::optional<SyncStatus> status = std::nullopt,
                                std::optional<SyncError> error = std::nullopt,
                                TelegramChatKind kind = TelegramChatKind::group) {
  std::optional<SourceSyncState> sync;
  // An error passed without a status is dropped, because the sync record exists only when a status
  // does. A summary without a record therefore stays distinct from one whose scan ran or failed.
  if (status) sync = SourceSyncState({.status = *status, .lastError = error});
  return TelegramChatSummary(
      {.id = id, .title = std::move(title), .kind = kind, .mediaCount = count, .latestMediaAt = latest, .sync = sync});
}

// Marked as imported from Telegram because custom groups do not count among the rows' folders.
TelegramSourceGroup listFolder(std::string id, std::vector<std::int64_t> chats, bool syncs = false) {
  return TelegramSourceGroup({.id = std::move(id),
                              .name = "F",
                              .chatIds = std::move(chats),
                              .source = ts::TelegramSourceGroupSource::telegramImported,
                              .syncs = syncs});
}

// Two overloads, since all() yields rows by value and visible yields pointers to them. A pointer
// list read from a temporary build is fine inside one expression, as the temporary lives until
// that expression ends.
std::vector<std::int64_t> idsOf(const std::vector<ChatListRow>& rows) {
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}
std::vector<std::int64_t> idsOf(const std::vector<const ChatListRow*>& rows) {
  std::vector<std::int64_t> ids;
  for (const auto* row : rows) ids.push_back(row->id);
  return ids;
}

// A test edits the public fields, then calls build(). The state is replaced on each build, so
// f.state describes the latest build and not the edits made since.
struct ChatListFixture {
  LibraryState::Fields fields;
  // Empty optional and empty vector mean different things: without a value build() passes a null
  // list and the library's chats are used, while an empty vector is passed as a real list with no
  // chats.
  std::optional<std::vector<TelegramChat>> loaded;
  // The fixture's chats have ids from 1 up, so zero matches none of them and no row is treated as
  // the own chat.
  std::int64_t own = 0;
  std::string saved = "Saved Messages";
  // Shared by a fixture's builds, so a later build meets folds made for earlier titles and has to
  // notice when a title changed.
  ChatTitleFolds folds;
  LibraryState state;

  ChatListRows build(const ChatListFilters& filters = {}) {
    // Must come before the build: edits to fields have no effect on rows until they are copied
    // into a new state here.
    state = LibraryState(fields);
    return buildChatListRows({state, loaded ? &*loaded : nullptr, own, &saved}, filters, folds);
  }
};

TEST(ChatListRows, RecordsComeFromSummaryThenKnownChatAndLaterEntriesWin) {
  ChatListFixture f;
  f.fields.allChats = {listChat(1, "From all", TelegramChatKind::channel), listChat(2, "Two")};
  f.fields.sources = {listChat(1, "From sources", TelegramChatKind::private_, true)};
  f.fields.chatSummaries = {listSummary(2, "Summary two", 7, chatListDay(2))};
  f.loaded = std::vector<TelegramChat>{listChat(2, "Loaded two", TelegramChatKind::group, false, chatListDay(9)),
                                       listChat(1, "Loaded one"), listChat(2, "Loaded two again")};
  // The sort applies to visible alone. Alphabetically "Loaded one" would precede "Summary two",
  // yet all() stays 2, 1 as in the load.
  auto rows = f.build({.sort = ChatSort::alphabetical});
  // The repeated id keeps its first place; the later entries replace the earlier records.
  ASSERT_EQ(idsOf(rows.all()), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(*rows.all()[0].title, "Summary two");
  // The count can come from nowhere but the summary; the chat records built here carry none.
  EXPECT_EQ(rows.all()[0].mediaCount, 7);
  // The later entry has no message time, so the summary's stands.
  EXPECT_EQ(rows.all()[0].latestMediaAt, chatListDay(2));
  // Without a summary the row is the list's own (later) entry; archived comes from the known chat.
  EXPECT_EQ(*rows.all()[1].title, "Loaded one");
  // Chat 1 is a channel in the library's chats and private in the sources, but the load's entry
  // says group and decides the kind. Only the archived flag is taken from the sources' record.
  EXPECT_EQ(rows.all()[1].kind, TelegramChatKind::group);
  EXPECT_TRUE(rows.all()[1].archived());
  EXPECT_EQ(rows.all()[1].mediaCount, 0);
  // Archived (through the sources' record) and hidden by default.
  EXPECT_EQ(idsOf(rows.visible), (std::vector<std::int64_t>{2}));
}

TEST(ChatListRows, WithoutALoadTheLibrarysChatsAreTheRows) {
  ChatListFixture f;
  // Chat 4 has no summary, so its last message time, day 3, is compared with day 5 from chat 3's
  // summary. The titles run the other way, "b" before "a", so a title sort would fail the check
  // below.
  f.fields.allChats = {listChat(3, "b"), listChat(4, "a", TelegramChatKind::group, false, chatListDay(3))};
  f.fields.chatSummaries = {listSummary(3, "b", 1, chatListDay(5))};
  auto rows = f.build();
  EXPECT_EQ(idsOf(rows.visible), (std::vector<std::int64_t>{3, 4}));  // recent: day 5, then day 3
  // A successful empty load is a loaded, empty list: no rows even though the library has chats.
  f.loaded = std::vector<TelegramChat>{};
  EXPECT_TRUE(f.build().all().empty());
}

// The folder's id list sets the order and the membership: from 2, 99, 1, 2 the unknown 99 gets no
// row and the second 2 is dropped, leaving 2, 1.
TEST(ChatListRows, FolderRowsFollowTheFolderAndSkipUnknownChats) {
  ChatListFixture f;
  f.fields.allChats = {listChat(1, "one", TelegramChatKind::group, true, chatListDay(4)), listChat(2, "two")};
  f.fields.chatSummaries = {listSummary(2, "two", 3, chatListDay(1))};
  f.fields.showArchived = false;
  f.fields.sourceGroups = {
      listFolder("f1", {2, 99, 1, 2}),
      TelegramSourceGroup({.id = "c1", .name = "mine", .chatIds = {1}, .source = ts::TelegramSourceGroupSource::custom})};
  auto rows = f.build({.folderId = "f1", .sort = ChatSort::alphabetical});
  ASSERT_EQ(rows.folders().size(), 1u);  // custom shelves are not folders
  ASSERT_NE(rows.folder(), nullptr);
  EXPECT_EQ(idsOf(rows.all()), (std::vector<std::int64_t>{2, 1}));
  // Inside a folder archived chats are shown; the known chat's row has its message time.
  EXPECT_FALSE(rows.archivedHidden());
  // Sorted by title, "one" before "two", which is the reverse of the folder's own order in all().
  EXPECT_EQ(idsOf(rows.visible), (std::vector<std::int64_t>{1, 2}));
  // Chat 1 has no summary, so its row falls back to the last message time of the chat record.
  EXPECT_EQ(rows.all()[1].latestMediaAt, chatListDay(4));
  // A folder that left the library shows every chat (the archived one hidden again).
  auto gone = f.build({.folderId = "gone"});
  // An unknown folder id is not an error: folder() is null and the rows are those of the whole
  // list, with its usual archive rule.
  EXPECT_EQ(gone.folder(), nullptr);
  EXPECT_EQ(idsOf(gone.visible), (std::vector<std::int64_t>{2}));
}

TEST(ChatListRows, FailedScansSurviveEveryFilter) {
  ChatListFixture f;
  // Chat 1 is a channel, archived and titled "Broken", so the kind filter, the query and the
  // archive rule below would each drop it if its scan had not failed.
  f.fields.allChats = {listChat(1, "Broken", TelegramChatKind::channel, true), listChat(2, "Jazz")};
  f.fields.chatSummaries = {listSummary(1, "Broken", 0, std::nullopt, SyncStatus::failed, SyncError::telegramError,
                                        TelegramChatKind::channel)};
  for (const ChatListFilters& filters : {ChatListFilters{.kind = TelegramChatKind::private_},
                                         ChatListFilters{.query = "zzz"}, ChatListFilters{}}) {
    auto ids = idsOf(f.build(filters).visible);
    // front() on an empty vector is undefined, so an empty result has to stop the test here.
    ASSERT_FALSE(ids.empty());
    // With no filter both chats can show and neither has a time, so the title decides and "Broken"
    // still precedes "Jazz".
    EXPECT_EQ(ids.front(), 1) << filters.query;
  }
  // Archived chats hide only under an empty query.
  f.fields.allChats.push_back(listChat(3, "Old jazz", TelegramChatKind::group, true));
  // Chat 1 is here because its scan failed, not because of its title; chat 3 is archived but
  // matches the query. By title they run "Broken", "Jazz", "Old jazz".
  EXPECT_EQ(idsOf(f.build({.query = "jazz", .sort = ChatSort::alphabetical}).visible),
            (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(ChatListRows, QueriesMatchFoldedTitles) {
  ChatListFixture f;
  // Chosen for folding: Latin case, Persian letters and digits, a zero-width non-joiner inside a
  // word, and an empty title. None has a time, so matches come out in title order.
  f.fields.allChats = {listChat(1, "Jazz CLUB"), listChat(2, "کتاب ۱۲"), listChat(3, "می‌خانه"), listChat(4, ""),
                       listChat(5, "Bar")};
  struct Case {
    std::string typed;
    std::vector<std::int64_t> ids;
  };
  // By title, "bar" comes right before "jazz club": no match runs from one title into the next, and a
  // title holding the query twice shows once.
  for (const Case& c : {Case{"club", {1}}, Case{"CLUB", {1}}, Case{"كتاب", {2}}, Case{"12", {2}}, Case{"١٢", {2}},
                        Case{"می خانه", {3}}, Case{"rjazz", {}}, Case{"barjazz", {}}, Case{"a", {5, 1}},
                        Case{"b", {5, 1}}, Case{"r", {5}}}) {
    // The filter gets the query already folded, so "CLUB" arrives as "club". The titles are folded
    // by the builder; both sides need the same folding, or the Arabic kaf and digits typed here
    // would miss the Persian ones.
    auto rows = f.build({.query = localization::localeAwareLowerCase(c.typed)});
    EXPECT_EQ(idsOf(rows.visible), c.ids) << c.typed;
  }
}

TEST(ChatListRows, SortsAndTheOwnChatStandsFirst) {
  ChatListFixture f;
  f.own = 7;
  f.fields.allChats = {listChat(1, "b"), listChat(2, "a"), listChat(3, "c"), listChat(7, "", TelegramChatKind::private_),
                       listChat(4, "d")};
  f.fields.chatSummaries = {listSummary(1, "b", 5, chatListDay(1)), listSummary(2, "a", 5),
                            listSummary(3, "c", 9, chatListDay(8)), listSummary(4, "d", 1, chatListDay(8))};
  // The own chat leads although it has no time. Chats 3 and 4 tie on day 8 and fall back to the
  // title, "c" before "d"; chat 2 has no time and goes last.
  EXPECT_EQ(idsOf(f.build({.sort = ChatSort::recent}).visible), (std::vector<std::int64_t>{7, 3, 4, 1, 2}));
  // Chats 1 and 2 tie at 5. Chat 1 has a time and chat 2 has none, yet 2 comes first, so the tie
  // is settled by title and not by recency.
  EXPECT_EQ(idsOf(f.build({.sort = ChatSort::mostMedia}).visible), (std::vector<std::int64_t>{7, 3, 2, 1, 4}));
  auto alphabetical = f.build({.sort = ChatSort::alphabetical});
  // By its shown label "Saved Messages" chat 7 would sort after "d", so its first place comes from
  // being the own chat.
  EXPECT_EQ(idsOf(alphabetical.visible), (std::vector<std::int64_t>{7, 2, 1, 3, 4}));
  EXPECT_TRUE(alphabetical.visible[0]->ownChat);
  EXPECT_EQ(*alphabetical.visible[0]->title, "Saved Messages");
  // Equal times fall back to the title, then the id.
  f.fields.chatSummaries = {listSummary(1, "same", 0, chatListDay(2)), listSummary(2, "same", 0, chatListDay(2))};
  // Listed as 2, 1 so that the list order cannot produce the expected 1, 2 by accident. The own id
  // is still 7, but it is no longer in the list and gets no row.
  f.fields.allChats = {listChat(2, "same"), listChat(1, "same")};
  EXPECT_EQ(idsOf(f.build().visible), (std::vector<std::int64_t>{1, 2}));
}

TEST(ChatListRows, RetryableFailuresLayoutAndEmptyKinds) {
  LibraryState::Fields fields;
  fields.chatSummaries = {listSummary(1, "a", 0, std::nullopt, SyncStatus::failed, SyncError::chatPrivate),
                          listSummary(2, "b", 0, std::nullopt, SyncStatus::failed, SyncError::telegramError),
                          listSummary(3, "c", 0, std::nullopt, SyncStatus::failed)};
  // A private chat is left out because trying again is not offered for that error. A failure with
  // no recorded error still counts, which is why chat 3 is included.
  EXPECT_EQ(failedChatIds(LibraryState(fields)), (std::vector<std::int64_t>{2, 3}));
  fields.chatSummaries.erase(fields.chatSummaries.begin() + 1, fields.chatSummaries.end());
  // Just the private chat is left, and the answer is no value at all, not an empty list.
  EXPECT_EQ(failedChatIds(LibraryState(fields)), std::nullopt);

  // The width bound is inclusive: 820 gets the column and 819.9 does not. Width alone is not
  // enough, since a zero last argument or a true second one turns the column off even at 2000.
  EXPECT_TRUE(usesFolderColumn(820, false, 1));
  EXPECT_FALSE(usesFolderColumn(819.9, false, 1));
  EXPECT_FALSE(usesFolderColumn(2000, false, 0));
  EXPECT_FALSE(usesFolderColumn(2000, true, 3));
  EXPECT_EQ(chatListSideInset(888), 16);
  EXPECT_EQ(chatListSideInset(1000), 80);

  ChatListFixture f;
  f.fields.allChats = {listChat(1, "x", TelegramChatKind::group, true)};
  auto hidden = f.build();
  // One build serves three checks because the filters passed here, not those of the build, are
  // consulted. A query or a kind filter is named as the cause before the archived chats are.
  EXPECT_EQ(emptyChatListKind({}, hidden, f.state), EmptyChatList::allArchived);
  EXPECT_EQ(emptyChatListKind({.query = "q"}, hidden, f.state), EmptyChatList::query);
  EXPECT_EQ(emptyChatListKind({.kind = TelegramChatKind::channel}, hidden, f.state), EmptyChatList::kindFilter);
  f.fields.allChats.clear();
  auto none = f.build();
  EXPECT_EQ(emptyChatListKind({}, none, f.state), EmptyChatList::waiting);
  // Holds with both flags false and no chats in the state; either flag being true ends it, and so
  // does an unavailable connection further down.
  EXPECT_TRUE(isChatsSetupState(false, f.state, false));
  EXPECT_FALSE(isChatsSetupState(true, f.state, false));
  EXPECT_FALSE(isChatsSetupState(false, f.state, true));
  f.fields.connectionState = LibraryConnectionState::unavailable;
  // The build is needed for its side effect too: it copies the new connection state into f.state,
  // which the next two checks read.
  none = f.build();
  EXPECT_EQ(emptyChatListKind({}, none, f.state), EmptyChatList::unavailable);
  EXPECT_FALSE(isChatsSetupState(false, f.state, false));
}

TEST(ChatListRows, UnsyncedChatsAreNamedIsolated) {
  ChatListFixture f;
  f.fields.allChats = {listChat(1, "Jazz")};
  f.fields.sourceGroups = {listFolder("f", {1, 5}, true)};
  auto rows = f.build();
  // Chat 5 is in the syncing folder but not among the known chats, so its id stands in for a
  // title. U+2068 and U+2069 isolate each name, so a right-to-left title cannot reorder the commas
  // and names around it.
  EXPECT_EQ(unsyncedChatNames(f.state, rows), "\u2068Jazz\u2069, \u20685\u2069");
}

TEST(ChatListRows, OnlyAChangedSummaryCountsAsChanged) {
  LibraryState::Fields fields;
  fields.allChats = {listChat(1, "a"), listChat(2, "b")};
  fields.chatSummaries = {listSummary(1, "a", 1), listSummary(2, "b", 1)};
  const LibraryState before(fields);
  // One summary is replaced between the two states. The row of chat 1 has to compare as unchanged
  // although it comes from a different state.
  fields.chatSummaries[1] = listSummary(2, "b", 2);
  const LibraryState after(fields);
  ChatTitleFolds folds;
  auto old = buildChatListRows({before}, {.sort = ChatSort::alphabetical}, folds);
  auto now = buildChatListRows({after}, {.sort = ChatSort::alphabetical}, folds);
  // The checks below pair rows by position, which means nothing unless both lists hold the same
  // chats in the same order.
  ASSERT_EQ(idsOf(old.visible), idsOf(now.visible));
  EXPECT_TRUE(old.visible[0]->sameContent(*now.visible[0]));
  EXPECT_FALSE(old.visible[1]->sameContent(*now.visible[1]));
  EXPECT_EQ(now.visible[1]->record().mediaCount(), 2);
}

TEST(ChatListRows, AChatRenamedByAnUpdateIsSearchedAndSortedByItsNewTitle) {
  // Equal times, so the recent sort falls back to the titles.
  LibraryState::Fields fields;
  // The rename moves chat 1 from last to first: Blues, Folk, Rock becomes Ambient, Blues, Folk. A
  // fold or a position kept from the old title would leave it at the end.
  fields.allChats = {listChat(1, "Rock"), listChat(2, "Blues"), listChat(3, "Folk")};
  fields.chatSummaries = {listSummary(1, "Rock", 1, chatListDay(3)), listSummary(2, "Blues", 1, chatListDay(3)),
                          listSummary(3, "Folk", 1, chatListDay(3))};
  const LibraryState before(fields);
  fields.allChats[0] = listChat(1, "Ambient");
  fields.chatSummaries[0] = listSummary(1, "Ambient", 1, chatListDay(3));
  const LibraryState after(fields);
  ChatTitleFolds folds;
  // The old titles were folded, and searched, before the update.
  auto shown = buildChatListRows({before}, {.query = "rock"}, folds);
  ASSERT_EQ(idsOf(shown.visible), (std::vector<std::int64_t>{1}));
  // The old rows are read during the call and replaced after it returns, so passing shown as the
  // previous rows and assigning to it is fine. Clearing the query brings the other two chats back.
  shown = buildChatListRows({before}, {}, folds, &shown);
  for (ChatSort sort : {ChatSort::recent, ChatSort::alphabetical}) {
    SCOPED_TRACE(static_cast<int>(sort));
    auto rows = buildChatListRows({after}, {.sort = sort}, folds, &shown);
    EXPECT_EQ(idsOf(rows.visible), (std::vector<std::int64_t>{1, 2, 3}));
    // The index must hold the new fold as well as the new order: "rock" finds nothing and "amb"
    // finds chat 1.
    EXPECT_TRUE(filterChatListRows(rows.index, {.query = "rock", .sort = sort}, &rows).visible.empty());
    EXPECT_EQ(idsOf(filterChatListRows(rows.index, {.query = "amb", .sort = sort}, &rows).visible),
              (std::vector<std::int64_t>{1}));
  }
}

TEST(ChatListRows, AnUpdateOverTheSameChatsFindsTheKnownChatsOfAFreshBuild) {
  // The load, the library's chats and the sources: a later list's record wins.
  struct Case {
    const char* name;
    std::vector<TelegramChat> loaded, allChats, sources;
  };
  const std::vector<Case> cases = {
      {"the library's chats over the load, a source over both",
       {listChat(1, "L1"), listChat(2, "L2"), listChat(3, "L3")},
       {listChat(1, "A1", TelegramChatKind::channel), listChat(2, "A2"), listChat(3, "A3")},
       {listChat(2, "S2", TelegramChatKind::group, true)}},
      {"the library's chats in another order",
       {listChat(1, "L1"), listChat(2, "L2"), listChat(3, "L3")},
       {listChat(3, "A3", TelegramChatKind::group, true), listChat(1, "A1")},
       {}},
      {"a repeated id in the load",
       {listChat(1, "L1"), listChat(2, "L2"), listChat(1, "L1 again", TelegramChatKind::group, true)},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // First the same chats without the records that win, then with them.
    LibraryState::Fields plain;
    // Same ids in the same order as the load, repeats included, so between the two states the
    // records differ but the chats of the list do not.
    for (const auto& chat : c.loaded) plain.allChats.push_back(listChat(chat.id(), "P"));
    const LibraryState before(plain);
    LibraryState::Fields fields;
    fields.allChats = c.allChats;
    fields.sources = c.sources;
    const LibraryState after(fields);
    const std::vector<TelegramChat> plainLoad(plain.allChats);
    // Separate folds keep the fresh build independent; with a shared cache a stale fold could
    // affect both results and go unseen.
    ChatTitleFolds folds, freshFolds;
    // Every title is "P" here, so this query matches all rows and makes the old titles folded
    // before the update replaces them.
    auto shown = buildChatListRows({before, &plainLoad}, {.query = "p"}, folds);
    auto rows = buildChatListRows({after, &c.loaded}, {}, folds, &shown);
    auto fresh = buildChatListRows({after, &c.loaded}, {}, freshFolds);
    // Stops before the loop, which indexes both lists by the same position.
    ASSERT_EQ(idsOf(rows.all()), idsOf(fresh.all()));
    for (std::size_t i = 0; i < rows.all().size(); ++i) {
      EXPECT_EQ(rows.all()[i].chat, fresh.all()[i].chat) << i;
      EXPECT_EQ(*rows.all()[i].title, *fresh.all()[i].title) << i;
      EXPECT_EQ(rows.all()[i].archived(), fresh.all()[i].archived()) << i;
    }
    // Looks the chats up by id as well, since a row could carry the right record while the lookup
    // still returned an earlier one.
    for (const auto& chat : c.loaded) EXPECT_EQ(rows.known(chat.id()), fresh.known(chat.id()));
  }
}

// Many chats, so the sort from the previous rows takes its own path; `round` moves some chats up,
// some down, drops a few and adds others.
LibraryState::Fields chatListShuffledFields(int round) {
  LibraryState::Fields fields;
  for (int i = 0; i < 300; ++i) {
    // Round 1 drops 1, 42, 83 and so on, and another round drops other numbers, so chats also come
    // back between rounds. Chat 5, used as the own chat, is never dropped.
    if (round > 0 && i % 41 == round) continue;
    // Gives days 1 to 27, which leaves 28 free as a day later than all of these. The lines below
    // override in order: number 50 has day 5 in any round.
    int day = 1 + (i * 7) % 27;
    if (round > 0 && i % 17 == 0) day = 28;      // new media: to the top
    if (round > 0 && i % 23 == 0) day = 1;       // to the bottom
    if (i % 50 == 0) day = 5;                    // equal times fall back to the title
    // A new id with the same title and place: number 37 becomes chat 1037, so one chat leaves and
    // another arrives.
    const std::int64_t id = round > 0 && i % 37 == 0 ? 1000 + i : i;
    // The number repeats every 97 and the prefix every 3, so entries 291 apart share a title: 1
    // and 292 are both "chat 13". The alphabetical sort then needs a further tie-break.
    const std::string title = (i % 3 ? "chat " : "Jazz ") + std::to_string((i * 13) % 97);
    fields.allChats.push_back(listChat(id, title, TelegramChatKind::group, i % 29 == 0));
    // The round shifts the count by one, and 39 wraps to 0, so a chat can fall from the top of the
    // media sort to the bottom.
    fields.chatSummaries.push_back(listSummary(id, title, (i * 31 + round) % 40, chatListDay(day)));
  }
  // Summaries in another order than the chats.
  if (round == 2) std::reverse(fields.chatSummaries.begin(), fields.chatSummaries.end());
  return fields;
}

TEST(ChatListRows, SortingFromThePreviousRowsGivesTheOrderOfAFreshSort) {
  for (ChatSort sort : {ChatSort::recent, ChatSort::alphabetical, ChatSort::mostMedia}) {
    for (const std::string query : {"", "jazz"}) {
      SCOPED_TRACE(static_cast<int>(sort));
      ChatTitleFolds folds, freshFolds;
      const LibraryState first(chatListShuffledFields(0));
      const ChatListFilters filters{.query = query, .sort = sort};
      // Starts without the query, so for "jazz" the first round narrows from unfiltered rows and
      // later rounds start from filtered ones.
      auto shown = buildChatListRows({first, nullptr, 5}, {.sort = sort}, folds);
      for (int round : {1, 2, 3}) {
        const LibraryState next(chatListShuffledFields(round));
        auto rows = buildChatListRows({next, nullptr, 5}, filters, folds, &shown);
        auto fresh = buildChatListRows({next, nullptr, 5}, filters, freshFolds);
        ASSERT_EQ(idsOf(rows.visible), idsOf(fresh.visible)) << round;
        // Each round continues from the rows of the round before, so an ordering error would carry
        // forward instead of being reset.
        shown = std::move(rows);
      }
    }
  }
}

TEST(ChatListRows, FiltersOverOneIndexGiveTheRowsOfAFreshBuild) {
  // Kinds in turn, some archived, some failed (shown under any filter), the own chat (5) among them.
  LibraryState::Fields fields = chatListShuffledFields(0);
  // One index serves both lists because round 0 adds a chat and its summary together and does not
  // reverse the summaries.
  for (std::size_t i = 0; i < fields.allChats.size(); ++i) {
    auto chat = fields.allChats[i].fields();
    chat.kind = static_cast<TelegramChatKind>(i % 3);
    fields.allChats[i] = TelegramChat(chat);
    auto summary = fields.chatSummaries[i].fields();
    // The summary gets the same kind as its chat, so the kind filter gives one answer whichever of
    // the two records a row is read from.
    summary.kind = chat.kind;
    if (i % 31 == 3) summary.sync = SourceSyncState({.status = SyncStatus::failed});
    fields.chatSummaries[i] = TelegramChatSummary(summary);
  }
  const LibraryState state(fields);
  const std::string saved = "Saved Messages";
  ChatTitleFolds folds;
  // Built once and used by all steps below; only filtering and sorting happen again.
  const auto index = indexChatListRows({state, nullptr, 5, &saved}, std::nullopt, folds);
  // Typing on (which picks from the rows shown), a kind, another sort and back, a query that is no
  // longer an extension, a cleared query: each from the rows shown before.
  const std::vector<ChatListFilters> steps = {
      {},
      {.query = "j"},
      {.query = "jazz 1"},
      {.query = "jazz 1", .kind = TelegramChatKind::channel},
      {.query = "jazz 12", .kind = TelegramChatKind::channel},
      {.kind = TelegramChatKind::channel},
      {.query = "chat", .sort = ChatSort::alphabetical},
      {.query = "ch", .sort = ChatSort::mostMedia},
      {.query = "c"},
      {.query = "chat"},
      {.query = "at"},
      {},
      {.sort = ChatSort::alphabetical},
  };
  auto shown = filterChatListRows(index, steps[0]);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // Some steps narrow and may pick from the rows shown, as "jazz 1" to "jazz 12" does. Others
    // widen: dropping "jazz 12" and keeping the kind needs channels that the shown rows do not
    // contain, so those must come from the index.
    auto rows = filterChatListRows(index, steps[i], &shown);
    ChatTitleFolds freshFolds;
    auto fresh = buildChatListRows({state, nullptr, 5, &saved}, steps[i], freshFolds);
    ASSERT_EQ(idsOf(rows.visible), idsOf(fresh.visible));
    shown = std::move(rows);
  }
  // The last step sorts by title, and all other titles start with "chat" or "Jazz", so "Saved
  // Messages" leads only because it is the own chat.
  EXPECT_EQ(shown.visible.front()->id, 5);
}

TEST(ChatListRows, IdSlotsGrowAndFindEveryId) {
  ChatIdSlots slots;
  EXPECT_EQ(slots.find(7), nullptr);
  // Odd numbers become negative multiples of 65536, whose low 16 bits are all zero, so slots
  // chosen by low bits alone would crowd together. Number 0 stores id 0, which must be found like
  // any other.
  for (std::int64_t i = 0; i < 1000; ++i) slots.insert(i % 2 ? -i * 65536 : i, static_cast<std::uint32_t>(i));
  // An id stored again keeps its number.
  EXPECT_EQ(slots.insert(0, 99), 0u);
  EXPECT_EQ(slots.size(), 1000u);
  for (std::int64_t i = 0; i < 1000; ++i) {
    const std::uint32_t* found = slots.find(i % 2 ? -i * 65536 : i);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, static_cast<std::uint32_t>(i));
  }
  // Only odd numbers were stored in the negative form, so this id looks like its neighbours but
  // was never inserted.
  EXPECT_EQ(slots.find(-2 * 65536), nullptr);
  slots.reset(4);
  EXPECT_EQ(slots.find(3), nullptr);
}

TEST(ChatListRows, TitleFoldsFollowRenamesInAnyOrder) {
  ChatTitleFolds folds;
  // Opens one walk over the chats; each later walk begins with its own call.
  folds.beginPass();
  EXPECT_EQ(folds.fold(1, "Alpha"), "alpha");
  EXPECT_EQ(folds.fold(2, "Beta"), "beta");
  // The same order, one chat renamed; then another order.
  folds.beginPass();
  // Same chat at the same place in the walk, but a new title: id and position are not enough to
  // reuse a fold.
  EXPECT_EQ(folds.fold(1, "Gamma"), "gamma");
  EXPECT_EQ(folds.fold(2, "Beta"), "beta");
  folds.beginPass();
  // Chat 3 now stands where chat 1 was, and the other two are asked for in reverse, so folds have
  // to be found by id when the order does not help.
  EXPECT_EQ(folds.fold(3, "Delta"), "delta");
  EXPECT_EQ(folds.fold(2, "Beta"), "beta");
  EXPECT_EQ(folds.fold(1, "Gamma"), "gamma");
}

TEST(FolderEditorModel, OrderSelectionFirstAndDuplicatesKeepTheirPlace) {
  ChatTitleFolds folds;
  std::vector<TelegramChat> loaded = {listChat(1, "b"), listChat(2, "a"), listChat(3, "c"), listChat(1, "z")};
  // The selected chat 3 comes first although "c" is not the lowest title; the others follow by
  // title.
  auto ordered = orderedEditorChats(loaded, {}, {3}, "", folds);
  std::vector<std::int64_t> ids;
  for (const auto& c : ordered) ids.push_back(c.id());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 1}));
  // Chat 1 appears twice in the load and shows once, with the title of its later entry.
  EXPECT_EQ(ordered[2].title(), "z");
  // An empty answer falls back; the query hides chats without touching the selection.
  auto fallback = orderedEditorChats({}, {listChat(9, "Jazz"), listChat(8, "Rock")}, {8}, "jaz", folds);
  // Chat 8 is selected, but "Rock" does not match "jaz", so being selected does not keep a chat in
  // a searched list.
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].id(), 9);
}

TEST(FolderEditorModel, TheTwentyFirstChatIsRefused) {
  std::vector<std::int64_t> initial;
  for (int i = 1; i <= 19; ++i) initial.push_back(i);
  initial.push_back(3);  // a repeated id counts once
  // Twenty entries but 19 different ids, so one place is still free under the limit of 20.
  FolderEditorSelection selection(initial);
  EXPECT_FALSE(selection.full());
  EXPECT_TRUE(selection.toggle(100));
  EXPECT_TRUE(selection.full());
  EXPECT_FALSE(selection.toggle(101));
  // Removing is allowed while full and frees the place that lets 101 in after its first refusal.
  EXPECT_TRUE(selection.toggle(5));  // untick
  EXPECT_TRUE(selection.toggle(101));
  std::vector<std::int64_t> expected;
  for (int i = 1; i <= 19; ++i)
    if (i != 5) expected.push_back(i);
  expected.push_back(100);
  expected.push_back(101);
  // Removal leaves the order of the rest alone and new ids go to the end, so 101 does not take the
  // place of 5.
  EXPECT_EQ(selection.ids(), expected);
}

}  // namespace
}  // namespace corvanta::library
