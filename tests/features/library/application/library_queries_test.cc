/*
 * Checks how the library answers questions about media, artists and chats. The first half runs the
 * local search functions over a fixed set of five items, without a controller. The second half
 * asks the controller, which sends a request when online and falls back on the published items
 * when offline. There the tests compare the parameters sent, the number of requests and the items
 * returned.
 */
#include <gtest/gtest.h>

#include "tests/features/library/application/library_test_support.h"

namespace corvanta::library::test {
namespace {

using namespace std::chrono_literals;
using S = LibraryConnectionState;

time::DateTime at(int day) { return time::DateTime::utcFromFields(2026, 1, static_cast<unsigned>(day)); }

// ---- the local query engine ----

std::vector<MediaItem> corpus() {
  // The items differ so that each filter has something to tell apart. Only a (30 s) and b (200 s)
  // have a duration; d and e have no date; a, b and e have no source kind; a and b spell the same
  // artist in different case. Only e names a chat, 7, while the others get chat 5 from item().
  return {
      item("a", {.title = "Zebra", .artist = "Ebi", .durationSeconds = 30, .publishedAt = at(3)}),
      item("b", {.title = "apple", .artist = "EBI", .durationSeconds = 200, .publishedAt = at(5), .isFavorite = true}),
      item("c", {.title = "Mango", .artist = "Adele", .sourceKind = "channel", .publishedAt = at(1)}),
      item("d", {.title = "banana", .artist = "Adele", .kind = MediaKind::video, .sourceKind = "group"}),
      item("e", {.chatId = 7, .title = "Cherry", .artist = "Coldplay"}),
  };
}

std::vector<std::string> local(const MediaQuery& q) {
  // The index is built from the very list being searched. As a temporary it lives until the whole
  // expression ends, by which time ids() has copied the strings out.
  auto items = corpus();
  return ids(searchLocalMedia(items, LibrarySearchIndex(items), q));
}

TEST(LocalMediaSearchTest, FiltersSortsAndPages) {
  // A query names only what it changes: {} means no filter, newest first. The expected ids are
  // compared in order, so each row tests the sorting as well as the filter.
  struct Case {
    const char* name;
    MediaQuery query;
    std::vector<std::string> expected;
  };
  // Titles sort without regard to case: apple, banana, Cherry, Mango, Zebra gives b, d, e, c, a. A
  // minimum of 60 s drops only a with its 30 s, since items of unknown length stay unless
  // knownDurationOnly is set. No chat list means all chats, but an empty one matches nothing.
  // Offset 1 with limit 2 cuts a, c out of b, a, c, d, e. Local items carry no play history, so
  // both ways of asking for it give an empty list.
  const Case cases[] = {
      {"newest: dated first, latest first, undated by title", {}, {"b", "a", "c", "d", "e"}},
      {"oldest", {.sort = MediaSort::oldest}, {"c", "a", "b", "d", "e"}},
      {"title", {.sort = MediaSort::title}, {"b", "d", "e", "c", "a"}},
      {"artist then title", {.sort = MediaSort::artist}, {"d", "c", "e", "b", "a"}},
      {"minimum keeps unknown durations", {.minDurationSeconds = 60}, {"b", "c", "d", "e"}},
      {"known durations only", {.minDurationSeconds = 60, .knownDurationOnly = true}, {"b"}},
      {"played only gives nothing", {.playedOnly = true}, {}},
      {"play-history order gives nothing", {.sort = MediaSort::played}, {}},
      {"empty chat list keeps nothing", {.chatIds = std::vector<std::int64_t>{}}, {}},
      {"chat", {.chatIds = std::vector<std::int64_t>{7}}, {"e"}},
      {"kind", {.kind = MediaKind::video}, {"d"}},
      {"favourites", {.favoritesOnly = true}, {"b"}},
      {"category", {.category = "channels"}, {"c"}},
      {"unknown category keeps items without a kind", {.category = "other"}, {"b", "a", "e"}},
      {"artist folded", {.artist = "ebi"}, {"b", "a"}},
      {"query in title or artist", {.query = "ADEL"}, {"c", "d"}},
      {"published window", {.publishedAfter = at(2), .publishedBefore = at(4)}, {"a"}},
      {"offset and limit", {.limit = 2, .offset = 1}, {"a", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(local(c.query), c.expected) << c.name;
}

TEST(LocalMediaSearchTest, RandomOrderFollowsTheSeed) {
  MediaQuery seven{.seed = 7, .sort = MediaSort::random};
  EXPECT_EQ(local(seven), local(seven));
  MediaQuery unseeded{.sort = MediaSort::random};
  MediaQuery zero{.seed = 0, .sort = MediaSort::random};
  // A missing seed counts as seed 0, so an unseeded random order is repeatable too.
  EXPECT_EQ(local(unseeded), local(zero));
  auto all = local(seven);
  // Sorting the shuffled ids shows that the shuffle neither loses nor repeats an item, without
  // tying the test to a particular order.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(LocalMediaSearchTest, PersianAndArabicLettersFoldAlike) {
  // Arabic yeh and kaf fold to their Persian forms.
  std::vector<MediaItem> items{item("fa", {.title = "یکی"}), item("ar", {.title = "يكي"}), item("x", {.title = "abc"})};
  LibrarySearchIndex index(items);
  // The query uses the Arabic spelling and finds both, so the query is folded in the same way as
  // the titles. The Latin title stays out.
  EXPECT_EQ(ids(searchLocalMedia(items, index, {.query = "يكي"})).size(), 2u);
}

TEST(LocalMediaSearchTest, ArtistsMergeSpellingsAndCountBoth) {
  auto items = corpus();
  LibrarySearchIndex index(items);
  auto artists = localArtists(index, std::nullopt, 10, 0);
  // Stops the test before artists[1] is read if fewer than two came back.
  ASSERT_GE(artists.size(), 2u);
  EXPECT_EQ(artists[0].mediaCount, 2);
  EXPECT_EQ(artists[1].mediaCount, 2);
  // Five items give three artists: Ebi and EBI merge into one with 2 items, Adele has 2 and
  // Coldplay 1. The first two tie, so only their counts are checked and not their order.
  EXPECT_EQ(artists.size(), 3u);
  EXPECT_EQ(localArtists(index, "cold", 10, 0).at(0).name, "Coldplay");
  // The text "APP" matches the title "apple" whatever the case, and b is the only favourite in the
  // set.
  EXPECT_EQ(ids(localFavorites(items, index, MediaKind::audio, "APP", 10, 0)), std::vector<std::string>{"b"});
}

// ---- the controller's queries ----

class QueriesTest : public LibraryTest {
 protected:
  // Waits for the startup loading to reach the online state, then clears the log, so that at(0)
  // and the counts refer to the test's own queries.
  void startOnline() {
    start();
    ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
    server_.clearRequests();
  }
  // Runs a query that may wait on the clock, advancing the clock whenever it waits.
  template <typename T>
  async::Outcome<T> runWithClock(async::Task<T> task) {
    async::TaskScope scope;
    // Stays empty until the task ends, which makes it the loop's end condition as well as the
    // result.
    std::optional<async::Outcome<T>> outcome;
    async::spawn(scope, std::move(task), [&](async::Outcome<T> result) { outcome = std::move(result); });
    while (!outcome) {
      // Looks for a timer of exactly 2 s, the pause between two attempts. Accepting any timer
      // would also move the clock while a request was merely waiting for its answer. If neither an
      // outcome nor such a pause turns up, the loop ends instead of running for ever.
      if (!runUntil([&] { return outcome || clock_.nextDue() == 2s; })) break;
      if (!outcome) advance(2s);
    }
    // A task that never finished is reported as a failed outcome with "hung", so the caller's own
    // checks fail in the usual way.
    return outcome ? std::move(*outcome) : async::Outcome<T>{std::nullopt, std::make_exception_ptr(std::runtime_error("hung"))};
  }
};

TEST_F(QueriesTest, SearchMediaAsksTheServiceWithEveryFilter) {
  startOnline();
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("s1")})));
  MediaQuery query{.kind = MediaKind::video, .chatIds = std::vector<std::int64_t>{5, 6}, .favoritesOnly = true,
                   .artist = "Ebi", .query = "rain", .sort = MediaSort::title, .limit = 20, .offset = 40};
  auto outcome = runTask(controller().searchMedia(query));
  ASSERT_TRUE(outcome.ok());
  // The scripted item is audio and is called "Song s1", matching neither the kind nor the text
  // asked for. It is returned all the same: online, the service's selection is taken as it comes.
  EXPECT_EQ(ids(*outcome.value), std::vector<std::string>{"s1"});
  auto sent = queryOf(requestsTo("GET", "/telegram/media").at(0));
  EXPECT_EQ(sent["kind"], "video");
  // Several chats travel as one comma-separated value. Numbers and flags arrive as text, so they
  // are compared with strings.
  EXPECT_EQ(sent["chat_ids"], "5,6");
  EXPECT_EQ(sent["sort"], "title");
  EXPECT_EQ(sent["query"], "rain");
  EXPECT_EQ(sent["artist"], "Ebi");
  EXPECT_EQ(sent["favorites_only"], "true");
  EXPECT_EQ(sent["limit"], "20");
  EXPECT_EQ(sent["offset"], "40");

  server_.clearRequests();
  // A chat list that is present but empty can match nothing, so the answer is an empty success
  // with no request at all.
  auto none = runTask(controller().searchMedia({.chatIds = std::vector<std::int64_t>{}}));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value->empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(QueriesTest, OfflineQueriesAreAnsweredFromThePublishedItems) {
  // The cached media and the lost connection must both be in place before start(), because the
  // controller takes its first state from them.
  store_->user(kUser).cachedMedia = corpus();
  goOffline();
  start();
  // Checked without runUntil: the unavailable state has to be there as soon as start() returns.
  ASSERT_TRUE(connectionIs(S::unavailable));
  auto found = runTask(controller().searchMedia({.query = "adele"}));
  ASSERT_TRUE(found.ok());
  // Both items are by Adele. c has a date and d has none, so the default newest order puts c
  // first.
  EXPECT_EQ(ids(*found.value), (std::vector<std::string>{"c", "d"}));
  auto favourites = runTask(controller().loadFavorites(MediaKind::audio));
  EXPECT_EQ(ids(*favourites.value), std::vector<std::string>{"b"});
  auto queue = runTask(controller().loadQueue({5}, MediaKind::audio, 600));
  // d is left out as a video and e because it is in chat 7. The 600 s minimum would drop a and b
  // if it were applied. The order is that of the stored list, not newest first, which would begin
  // with b.
  EXPECT_EQ(ids(*queue.value), (std::vector<std::string>{"a", "b", "c"}));  // no duration test locally
  // Copies and the month recap cannot be worked out from the local items, so offline they come
  // back empty and not as failures.
  auto copies = runTask(controller().loadCopies(corpus()[0]));
  EXPECT_TRUE(copies.value->empty());
  auto recap = runTask(controller().loadMonthRecap());
  EXPECT_EQ(recap.value->recap.totalPlays, 0);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(QueriesTest, AQueueOfOneChatUsesTheChatDiscoveryAndOfSeveralOneMediaPage) {
  startOnline();
  server_.on("GET", api("/telegram/media/chats/5"),
             ScriptedResponse::json(200, itemsJson({mediaJson("short", 5, R"("duration_seconds":30)"),
                                                    mediaJson("long", 5, R"("duration_seconds":300)"),
                                                    mediaJson("unknown")})));
  // kUserMinimumDuration asks the controller to look up the user's own setting, which the fake
  // gives as 60 s. The service's answer contains all three items, so the 30 s one is dropped after
  // it arrives, while the one of unknown length stays.
  auto one = runTask(controller().loadQueue({5}, MediaKind::audio, kUserMinimumDuration));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(ids(*one.value), (std::vector<std::string>{"long", "unknown"}));
  EXPECT_EQ(minimum_->reads, 1);
  EXPECT_EQ(queryOf(requestsTo("GET", "/telegram/media/chats/5").at(0))["kind"], "audio");
  EXPECT_EQ(count("GET", "/telegram/media"), 0u);

  auto several = runTask(controller().loadQueue({5, 6}, MediaKind::video, std::nullopt));
  ASSERT_TRUE(several.ok());
  auto sent = queryOf(requestsTo("GET", "/telegram/media").at(0));
  EXPECT_EQ(sent["limit"], "30");
  EXPECT_EQ(sent["kind"], "video");
  // With std::nullopt as the minimum the parameter is left out altogether, not sent as 0.
  EXPECT_EQ(sent.count("min_duration_seconds"), 0u);

  // The last two arguments are the minimum duration, 45, and the offset, 30. A later page asks for
  // 200 items, where the first queue request asked for 30.
  auto page = runTask(controller().loadQueuePage({5, 6}, MediaKind::audio, 45, 30));
  ASSERT_TRUE(page.ok());
  // Index 1, because the log still holds the queue request made just before on the same path.
  sent = queryOf(requestsTo("GET", "/telegram/media").at(1));
  EXPECT_EQ(sent["limit"], "200");
  EXPECT_EQ(sent["offset"], "30");
  EXPECT_EQ(sent["min_duration_seconds"], "45");
}

TEST_F(QueriesTest, AChatStillBeingIndexedIsAskedFourTimesThenRefused) {
  startOnline();
  server_.on("POST", api("/telegram/media/prepare"), ScriptedResponse::json(500, "{}"));  // ignored
  // The fixture's default media answer is empty, which for a chat page is read as not indexed yet.
  // The controller asks once for preparation, whose 500 does no harm, and tries four times with 2
  // s pauses, which runWithClock skips. Then it gives up with an exception.
  auto refused = runWithClock(controller().loadChatMediaPage(5, MediaKind::audio, 50));
  EXPECT_TRUE(failedWith<ChatStillIndexingException>(refused));
  EXPECT_EQ(count("GET", "/telegram/media"), 4u);
  EXPECT_EQ(count("POST", "/telegram/media/prepare"), 1u);

  server_.clearRequests();
  // With a search text an empty page is a real answer, nothing found, so it succeeds where the
  // plain page was refused.
  auto searched = runWithClock(controller().loadChatMediaPage(5, MediaKind::audio, 50, 0, "rain"));
  ASSERT_TRUE(searched.ok());
  EXPECT_TRUE(searched.value->empty());

  server_.clearRequests();
  // The same holds for the played order: a chat may simply have no plays. The count of 1 shows
  // that the first empty page is accepted without a retry.
  auto played = runWithClock(controller().loadChatMediaPage(5, MediaKind::audio, 50, 0, std::nullopt, MediaSort::played));
  ASSERT_TRUE(played.ok());
  EXPECT_TRUE(played.value->empty());
  EXPECT_EQ(count("GET", "/telegram/media"), 1u);
}

TEST_F(QueriesTest, MoreChatsAreAppendedAndAFailedPageCanBeAskedAgain) {
  // Scripted before the start because the first page of chats, with its cursor, is part of the
  // startup loading.
  server_.on("GET", api("/telegram/chats"),
             ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"A"}],"next_cursor":"c1"})"));
  startOnline();
  ASSERT_EQ(published()->allChatsNextCursor(), "c1");
  server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(500, "{}"));
  // The failed page does not fail the task. It is recorded in the state as a flag, and the cursor
  // is kept, so the same page can be asked for again.
  ASSERT_TRUE(runTask(controller().loadMoreChats()).ok());
  EXPECT_TRUE(published()->didFailLoadingMoreChats());
  EXPECT_EQ(published()->allChatsNextCursor(), "c1");
  // This page repeats chat 5 from the first page and holds chat 6 twice. Appending skips ids
  // already present, which leaves two chats. The missing next_cursor means there are no more
  // pages.
  server_.on("GET", api("/telegram/chats"),
             ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"A"},{"id":6,"title":"B"},{"id":6,"title":"B"}]})"));
  ASSERT_TRUE(runTask(controller().loadMoreChats()).ok());
  EXPECT_FALSE(published()->didFailLoadingMoreChats());
  EXPECT_FALSE(published()->allChatsNextCursor());
  ASSERT_EQ(published()->allChats().size(), 2u);
  EXPECT_EQ(published()->allChats()[1].id(), 6);
  auto sent = requestsTo("GET", "/telegram/chats");
  // The last request is the retry, and it carries the same cursor as the attempt that failed.
  EXPECT_EQ(queryOf(sent.back())["cursor"], "c1");
  EXPECT_EQ(queryOf(sent.back())["limit"], "50");
}

TEST_F(QueriesTest, TheOtherListsAskTheirEndpoints) {
  startOnline();
  server_.on("GET", api("/telegram/artists"),
             ScriptedResponse::json(200, R"({"items":[{"name":"Ebi","media_count":4,"play_count":9}]})"));
  server_.on("GET", api("/telegram/media/search-telegram"), ScriptedResponse::json(200, itemsJson({mediaJson("t1")})));
  server_.on("GET", api("/telegram/media/m1/copies"), ScriptedResponse::json(200, itemsJson({mediaJson("m9")})));
  server_.on("GET", api("/telegram/chats/5/index"),
             ScriptedResponse::json(200, R"({"chat_id":5,"indexed_count":12,"window":100})"));
  auto artists = runTask(controller().listArtists(10, 0, "eb"));
  ASSERT_TRUE(artists.ok());
  EXPECT_EQ(artists.value->at(0).playCount, 9);
  EXPECT_EQ(queryOf(requestsTo("GET", "/telegram/artists").at(0))["query"], "eb");
  auto found = runTask(controller().searchTelegram("rain"));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(ids(*found.value), std::vector<std::string>{"t1"});
  // Only the id of the item matters here, since it forms the path of the copies request.
  auto copies = runTask(controller().loadCopies(item("m1")));
  ASSERT_TRUE(copies.ok());
  EXPECT_EQ(ids(*copies.value), std::vector<std::string>{"m9"});
  auto index = runTask(controller().readChatIndex(5));
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index.value->indexedCount(), 12);
  // Nothing is scripted for this call: the chat and the source both come from the fixture's
  // default answers, each with the single id 5.
  auto selection = runTask(controller().loadChannelSelection());
  ASSERT_TRUE(selection.ok());
  EXPECT_EQ(selection.value->chats.size(), 1u);
  EXPECT_EQ(selection.value->sources.at(0).id(), 5);
}

}  // namespace
}  // namespace corvanta::library::test
