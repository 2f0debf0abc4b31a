/*
 * Pins the small decisions that shape the Home page: its side padding, the lead card, the picker
 * invite, news counts, hidden shelves and the monthly recap. The rules are plain functions of
 * their arguments, so most tests are tables of inputs and expected results. The library rules take
 * a pointer to a LibraryState, where null means that the library is not known yet, and the tests
 * keep those states in named variables while they are pointed to. Recap months travel as "YYYY-MM"
 * text from the offer through the label to the share text.
 */
#include "features/home/domain/home_page_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "features/library/domain/library_state.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::home {
namespace {

namespace ts = telegram_sources;
using library::LibraryState;
using library::MediaItem;

// The step from 16 to 24 comes at exactly 600. The two widest rows leave a centred column of 840:
// 1000 - 2 * 80 and 1700 - 2 * 430.
TEST(HomeContentPaddingTest, NarrowWideAndCentred) {
  const struct {
    double width;
    double padding;
  } cases[] = {{500, 16}, {599, 16}, {600, 24}, {1000, 80}, {1700, 430}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(homeContentPadding(c.width), c.padding) << c.width;
}

// The offer lasts through the whole of the 7th, hour 23 included, and ends at hour 0 of the 8th.
// January steps back to December of the year before, and a month below ten keeps its leading zero,
// as the keys of the recap months need.
TEST(LastMonthToOfferTest, FirstWeekOnlyAndCarriesTheYear) {
  const struct {
    int year;
    unsigned month, day, hour;
    std::optional<std::string> offered;
  } cases[] = {
      {2026, 3, 1, 0, "2026-02"},  {2026, 3, 7, 23, "2026-02"}, {2026, 3, 8, 0, std::nullopt},
      {2027, 1, 3, 12, "2026-12"}, {2026, 10, 2, 9, "2026-09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lastMonthToOffer(time::DateTime::utcFromFields(c.year, c.month, c.day, c.hour)), c.offered)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// The defaults describe a library that is online with its last sync finished well, so each caller
// changes just the condition it is testing.
LibraryState libraryWith(std::vector<MediaItem> items, ts::SyncStatus status = ts::SyncStatus::ok,
                         library::LibraryConnectionState connection = library::LibraryConnectionState::online) {
  return LibraryState({.items = std::move(items),
                       .syncSummary = ts::LibrarySyncSummary({.status = status}),
                       .connectionState = connection});
}

// The rows follow the order of precedence. Playing wins even over an empty or unknown library,
// then come the skeleton for no library and the first-run card for no items. With items, the
// shuffle card needs a finished sync, an online connection and no earlier sight of an empty
// library; changing one of these gives the summary.
TEST(HomeLeadCardTest, PlayingThenLoadThenEmptyThenShuffleOrFirstResult) {
  const LibraryState empty = libraryWith({});
  const LibraryState full = libraryWith({MediaItem({.id = "a"})});
  const LibraryState failed = libraryWith({MediaItem({.id = "a"})}, ts::SyncStatus::failed);
  const LibraryState scanning = libraryWith({MediaItem({.id = "a"})}, ts::SyncStatus::running);
  const LibraryState refreshing =
      libraryWith({MediaItem({.id = "a"})}, ts::SyncStatus::ok, library::LibraryConnectionState::refreshing);
  // The inputs hold pointers to the states above, so those states must outlive this table.
  const struct {
    const char* name;
    HomeLeadInput input;
    HomeLeadCard card;
  } cases[] = {
      {"playing over an empty library", {.playing = true, .library = &empty}, HomeLeadCard::hero},
      {"playing before the library", {.playing = true}, HomeLeadCard::hero},
      {"no library yet", {}, HomeLeadCard::skeleton},
      {"empty", {.library = &empty}, HomeLeadCard::firstRun},
      {"full", {.library = &full}, HomeLeadCard::shuffle},
      {"seen empty before", {.library = &full, .seenEmpty = true}, HomeLeadCard::summary},
      {"last sync failed", {.library = &failed}, HomeLeadCard::summary},
      {"scanning", {.library = &scanning}, HomeLeadCard::summary},
      {"refreshing", {.library = &refreshing}, HomeLeadCard::summary},
  };
  for (const auto& c : cases) EXPECT_EQ(homeLeadCard(c.input), c.card) << c.name;
}

TEST(PickerInviteTest, OfferedOnlyOnlineIdleWithChatsAndNoKeptFreshFolder) {
  const ts::TelegramChatSummary summary({.id = 1, .title = "Chat"});
  const ts::TelegramSourceGroup keptFresh({.id = "g", .chatIds = {1}, .syncs = true});
  const ts::TelegramSourceGroup keptFreshEmpty({.id = "e", .chatIds = {}, .syncs = true});
  const ts::TelegramSourceGroup notSynced({.id = "n", .chatIds = {1}, .syncs = false});
  const ts::TelegramSourceGroup query({.id = "q", .chatIds = {1}, .content = ts::ShelfContent::query});
  auto state = [&](std::vector<ts::TelegramChatSummary> summaries, std::vector<ts::TelegramSourceGroup> groups,
                   ts::SyncStatus status = ts::SyncStatus::ok, std::vector<ts::TelegramChat> allChats = {}) {
    return LibraryState({.allChats = std::move(allChats),
                         .chatSummaries = std::move(summaries),
                         .syncSummary = ts::LibrarySyncSummary({.status = status}),
                         .sourceGroups = std::move(groups)});
  };
  // Each of these three folders misses one part of what blocks the invite: the first has no chats,
  // the second does not sync, and the third is filled by a query. The folder keptFresh further
  // down has all the parts and blocks it.
  const LibraryState offered = state({summary}, {keptFreshEmpty, notSynced, query});
  EXPECT_TRUE(offersPickerInvite(&offered, true));
  EXPECT_FALSE(offersPickerInvite(&offered, false)) << "offline";
  EXPECT_FALSE(offersPickerInvite(nullptr, true)) << "library unknown";
  const LibraryState scanning = state({summary}, {}, ts::SyncStatus::running);
  EXPECT_FALSE(offersPickerInvite(&scanning, true)) << "scanning";
  const LibraryState folder = state({summary}, {keptFresh});
  EXPECT_FALSE(offersPickerInvite(&folder, true)) << "a kept-fresh folder with chats";
  const LibraryState noChats = state({}, {});
  EXPECT_FALSE(offersPickerInvite(&noChats, true)) << "no chats at all";
  const LibraryState onlyAllChats = state({}, {}, ts::SyncStatus::ok, {ts::TelegramChat({.id = 4})});
  EXPECT_TRUE(offersPickerInvite(&onlyAllChats, true)) << "all chats without summaries";
}

// The counter gives each item its own id and runs on across calls, so the ids depend on what was
// built before; compare chats and titles, not ids.
MediaItem newsItem(std::int64_t chatId, std::string title) {
  static int next = 0;
  return MediaItem({.id = "n" + std::to_string(++next), .chatId = chatId, .sourceTitle = std::move(title)});
}

TEST(NewsSourcesTest, CountsSortsAndPicksTheDrop) {
  // B (2), A (5), C (2), D (1), met in that order; an item without a source title is not counted.
  std::vector<MediaItem> items = {newsItem(2, "B"), newsItem(1, "A"), newsItem(2, "B"), newsItem(3, "C"),
                                  newsItem(1, "A"), newsItem(4, "D"), newsItem(1, "A"), newsItem(3, "C"),
                                  newsItem(1, "A"), newsItem(1, "A"), MediaItem({.id = "x", .chatId = 9})};
  // A SourceCount holds the chat id, the count and the title. Equal counts keep the order of first
  // meeting, so B stands before C, and D, fourth with one item, is not listed.
  EXPECT_EQ(newMediaBySource(items),
            (std::vector<SourceCount>{{1, 5, "A"}, {2, 2, "B"}, {3, 2, "C"}}));
  EXPECT_EQ(biggestChannelDrop(items), (SourceCount{1, 5, "A"}));

  // Two channels of three: the one met first wins; a later title of the same chat is kept.
  std::vector<MediaItem> tie = {newsItem(7, "Old"), newsItem(8, "Eight"), newsItem(7, "Seven"),
                                newsItem(8, "Eight"), newsItem(7, "Seven"), newsItem(8, "Eight")};
  EXPECT_EQ(biggestChannelDrop(tie), (SourceCount{7, 3, "Seven"}));

  // One channel: no subtitle; a drop only from three items on.
  std::vector<MediaItem> one = {newsItem(5, "Solo"), newsItem(5, "Solo")};
  EXPECT_TRUE(newMediaBySource(one).empty());
  EXPECT_EQ(biggestChannelDrop(one), std::nullopt);
  // The third item alone moves the result from no drop to a drop of 3. The single channel matters
  // to newMediaBySource, which returned nothing above, but not to biggestChannelDrop.
  one.push_back(newsItem(5, "Solo"));
  EXPECT_EQ(biggestChannelDrop(one), (SourceCount{5, 3, "Solo"}));
  EXPECT_EQ(biggestChannelDrop({}), std::nullopt);
}

// What counts is whether a list is known, not whether the last load succeeded: an error or a
// reload that still carries an empty list hides the shelf, while loading or failing without one
// does not. Offline, an empty list proves nothing, so the shelf stays.
TEST(HidesWhenEmptyTest, OnlyOnlineWithAKnownEmptyList) {
  using Value = state::AsyncValue<std::vector<MediaItem>>;
  const auto failure = std::make_exception_ptr(std::runtime_error("down"));
  const struct {
    const char* name;
    Value value;
    bool offline;
    bool hides;
  } cases[] = {
      {"empty", Value::data({}), false, true},
      {"empty offline", Value::data({}), true, false},
      {"loading", Value::loading(), false, false},
      {"failed without a list", Value::error(failure), false, false},
      {"failed keeping an empty list", Value::error(failure, std::vector<MediaItem>{}), false, true},
      {"reloading an empty list", Value::data({}).reloading(), false, true},
      {"items", Value::data({MediaItem({.id = "a"})}), false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(hidesWhenEmpty(c.value, c.offline), c.hides) << c.name;
}

TEST(MonthLabelTest, GregorianInEveryLanguageAndRawWhenNotAMonth) {
  EXPECT_EQ(monthLabel("2026-02", "en"), "February 2026");
  // Persian names the Gregorian month, in Persian digits, never the Jalali one.
  const std::string persian = monthLabel("2026-02", "fa");
  // The check looks for the month name and the year separately, so it leaves their order and any
  // text between them open.
  EXPECT_NE(persian.find("فوریه"), std::string::npos) << persian;
  EXPECT_NE(persian.find("۲۰۲۶"), std::string::npos) << persian;
  // A month is four digits, a dash and two digits from 01 to 12, with nothing after them. Other
  // text comes back unchanged, the empty string included, so the label cannot fail on an odd key.
  for (const char* malformed : {"2026-13", "2026-00", "2026/02", "26-02", "2026-2", "", "latest", "2026-02-01"})
    EXPECT_EQ(monthLabel(malformed, "en"), malformed);
}

// The list runs from newest to oldest, so the earlier month is the next entry and the later one is
// the entry before. A month that is not in the list is not compared by date: "2025-06" is older
// than all three, yet it gets the newest month as its earlier neighbour, just as garbage or no
// month does.
TEST(RecapNeighboursTest, StepsByPositionNewestFirst) {
  const std::vector<std::string> months = {"2026-03", "2026-02", "2026-01"};
  const struct {
    std::optional<std::string> month;
    std::optional<std::string> earlier, later;
  } cases[] = {
      {"2026-03", "2026-02", std::nullopt},
      {"2026-02", "2026-01", "2026-03"},
      {"2026-01", std::nullopt, "2026-02"},
      {"2025-06", "2026-03", std::nullopt},
      {"garbage", "2026-03", std::nullopt},
      {std::nullopt, "2026-03", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = recapNeighbours(months, c.month);
    EXPECT_EQ(got.earlier, c.earlier) << c.month.value_or("none");
    EXPECT_EQ(got.later, c.later) << c.month.value_or("none");
  }
  EXPECT_EQ(recapNeighbours({}, "2026-01").earlier, std::nullopt);
}

TEST(RecapFiguresTest, HoursRoundUpAndContentNeedsPlaysOrLibrary) {
  const struct {
    std::int64_t seconds, hours;
  } hours[] = {{0, 0}, {1, 1}, {3600, 1}, {3601, 2}, {7200, 2}};
  // A started hour counts as a whole one: 3600 seconds give 1 and 3601 give 2, while 0 stays 0, so
  // a single second still shows as an hour.
  for (const auto& c : hours) EXPECT_EQ(recapHours(c.seconds), c.hours) << c.seconds;

  EXPECT_FALSE(recapHasContent({}));
  EXPECT_TRUE(recapHasContent({.month = "2026-02", .totalPlays = 3}));
  EXPECT_FALSE(recapHasContent({.totalPlays = 3})) << "plays without a month";
  // recapHasMonth asks for more than a month: library seconds alone do not satisfy it, although
  // the same recap counts as having content on the next line.
  EXPECT_FALSE(recapHasMonth({.month = "2026-02", .librarySeconds = 10}));
  EXPECT_TRUE(recapHasContent({.month = "2026-02", .librarySeconds = 10}));
}

TEST(RecapShareTest, ListsUpToThreeTracks) {
  auto texts = l10n::lookupAppLocalizations("en");
  const ts::MonthRecap recap{.month = "2026-02", .totalPlays = 12};
  std::vector<MediaItem> tracks = {MediaItem({.id = "1", .title = "Song & Co", .artist = "Ann"}),
                                   MediaItem({.id = "2", .title = "Solo"}),
                                   MediaItem({.id = "3", .title = "Third", .artist = "Cy"}),
                                   MediaItem({.id = "4", .title = "Fourth"})};
  const struct {
    std::size_t count;
    const char* tail;
  } cases[] = {{0, ""}, {1, "Song & Co — Ann"}, {2, "Song & Co — Ann, Solo"},
               {3, "Song & Co — Ann, Solo, Third — Cy"}, {4, "Song & Co — Ann, Solo, Third — Cy"}};
  // Each case passes the first count tracks. The fourth is cut from the text, a track without an
  // artist shows its title with no dash, and the "&" stays as typed.
  for (const auto& c : cases) {
    std::vector<MediaItem> some(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(c.count));
    EXPECT_EQ(recapShareText(*texts, "February 2026", recap, some),
              std::string("My February 2026 in music: 12 plays. Played most: ") + c.tail);
  }
}

}  // namespace
}  // namespace corvanta::home
