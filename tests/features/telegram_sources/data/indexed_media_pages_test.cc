/*
 * Runs the repository's indexed media listing against a scripted HTTP server and checks both the
 * query it sends and the items it returns. Tests queue answers, and a listing request takes the
 * next one from the front; with the queue empty it gets a valid empty page. The repository keeps
 * pagination cursors and delta baselines between calls, so most tests make a first call to store
 * such state and a later one to see whether it is used. The order of calls within a test therefore
 * matters.
 */
#include <gtest/gtest.h>

#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"

namespace corvanta::telegram_sources::test {
namespace {

// The text in extra goes in after the items array, so it has to bring its own leading comma: ids
// {"a"} with extra ,"baseline":"v1" give {"items":[...],"baseline":"v1"}.
std::string page(const std::vector<std::string>& ids, const std::string& extra = "") {
  std::string items;
  for (const auto& id : ids) items += (items.empty() ? "" : ",") + mediaJson(id);
  return R"({"items":[)" + items + "]" + extra + "}";
}

class IndexedMediaPagesTest : public ::testing::Test, public RepositoryFixture {
 protected:
  IndexedMediaPagesTest() {
    // The queue is read when a request arrives, not when the handler is installed, so a test can
    // add answers between its calls.
    server_.onHandler("GET", api("/telegram/media"), [this](const RecordedRequest&) {
      // Lets a test call list() without queueing anything when just the sent query matters. This
      // page has neither a cursor nor a baseline.
      if (answers_.empty()) return ScriptedResponse::json(200, page({}));
      // Has to be a copy: the erase below destroys the queued element.
      auto next = answers_.front();
      answers_.erase(answers_.begin());
      return next;
    });
  }
  void answer(int status, std::string body) { answers_.push_back(ScriptedResponse::json(status, std::move(body))); }
  // Waits for the outcome, so lastQuery() right after it describes this call. The query is taken
  // by value, which lets a test send the same one again.
  async::Outcome<std::vector<TelegramIndexedMedia>> list(IndexedMediaQuery query, std::string token = "tk") {
    return run(repository_->listIndexedMedia(std::move(token), std::move(query)));
  }
  // Needs at least one recorded request, so call it after a list().
  std::map<std::string, std::string> lastQuery() const { return queryOf(server_.requests().back()); }
  // Keeps order and duplicates, since the delta tests check both.
  static std::vector<std::string> idsOf(const std::vector<TelegramIndexedMedia>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id());
    return ids;
  }

  std::vector<ScriptedResponse> answers_;
};

TEST_F(IndexedMediaPagesTest, SendsEveryFilterWithItsWireName) {
  IndexedMediaQuery q;
  // The space, "&" and "=" would break the query string if sent raw, and the non-Latin letters
  // need encoding too. The check below compares the decoded text.
  q.query = "نی & =x";
  // Deliberately not ascending: the ids are expected on the wire as "2,1", in the caller's order.
  q.chatIds = std::vector<std::int64_t>{2, 1};
  q.kind = TelegramIndexedMediaKind::video;
  q.minDurationSeconds = 60;
  q.knownDurationOnly = true;
  q.favoritesOnly = true;
  q.playedOnly = true;
  // An empty category or artist is still sent, as an empty value, whereas an empty query text is
  // left out (see the second half of this test).
  q.category = "";
  q.sort = "most_played";
  q.seed = 9;
  q.artist = "";
  // 1767225600 seconds after the epoch is midnight UTC on 2026-01-01, expected on the wire with
  // milliseconds and a "Z".
  q.publishedAfter = time::DateTime::utc(time::Instant(std::chrono::seconds(1767225600)));
  q.limit = 40;
  answer(200, page({"a"}));
  ASSERT_TRUE(list(q).ok());
  const std::map<std::string, std::string> expected = {
      {"limit", "40"},        {"query", "نی & =x"},          {"chat_ids", "2,1"},
      {"kind", "video"},      {"min_duration_seconds", "60"}, {"known_duration_only", "true"},
      {"favorites_only", "true"}, {"played_only", "true"},   {"category", ""},
      {"sort", "most_played"}, {"seed", "9"},                {"artist", ""},
      {"published_after", "2026-01-01T00:00:00.000Z"},       {"delta_supported", "true"},
  };
  // Comparing whole maps also catches a parameter that should not have been sent.
  EXPECT_EQ(lastQuery(), expected);
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tk");

  // Empty texts and lists and unset flags are left out; "sort" and "limit" always go.
  IndexedMediaQuery plain;
  plain.query = "";
  plain.chatIds = std::vector<std::int64_t>{};
  ASSERT_TRUE(list(plain).ok());
  EXPECT_EQ(lastQuery(), (std::map<std::string, std::string>{
                             {"limit", "100"}, {"sort", "recent"}, {"delta_supported", "true"}}));
}

TEST_F(IndexedMediaPagesTest, TheNextPageOfAScopeUsesTheCursor) {
  IndexedMediaQuery first;
  first.limit = 2;
  answer(200, page({"a", "b"}, R"(,"next_cursor":"c2")"));
  ASSERT_TRUE(list(first).ok());
  EXPECT_FALSE(lastQuery().count("offset"));
  EXPECT_FALSE(lastQuery().count("cursor"));

  IndexedMediaQuery second = first;
  // Offset 2 is where the first page of two items ended, so the stored cursor "c2" fits this
  // request and replaces the offset.
  second.offset = 2;
  answer(200, page({"c"}));
  ASSERT_TRUE(list(second).ok());
  EXPECT_EQ(lastQuery().at("cursor"), "c2");
  EXPECT_FALSE(lastQuery().count("offset"));

  // That answer had no cursor: the scope's cursor is gone, the next page goes by offset.
  IndexedMediaQuery third = first;
  // Two items from the first page plus one from the second.
  third.offset = 3;
  ASSERT_TRUE(list(third).ok());
  EXPECT_EQ(lastQuery().at("offset"), "3");
  EXPECT_FALSE(lastQuery().count("cursor"));
}

TEST_F(IndexedMediaPagesTest, CursorsAreKeptApartByOffsetScopeTokenAndFilters) {
  IndexedMediaQuery first;
  first.limit = 2;
  first.paginationScope = std::string("search");
  answer(200, page({"a", "b"}, R"(,"next_cursor":"c2")"));
  ASSERT_TRUE(list(first).ok());

  struct Case {
    const char* name;
    std::function<void(IndexedMediaQuery&)> change;
    std::string token;
  };
  // Each case changes one thing from the request that would find the cursor, so a failure points
  // at the part missing from the lookup.
  const std::vector<Case> cases = {
      {"another scope", [](IndexedMediaQuery& q) { q.paginationScope = std::string("queue"); }, "tk"},
      {"an object scope", [](IndexedMediaQuery& q) { q.paginationScope = static_cast<const void*>(&q); }, "tk"},
      {"another token", [](IndexedMediaQuery&) {}, "other"},
      {"other filters", [](IndexedMediaQuery& q) { q.sort = "title"; }, "tk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedMediaQuery q = first;
    q.offset = 2;
    c.change(q);
    ASSERT_TRUE(list(q, c.token).ok());
    EXPECT_FALSE(lastQuery().count("cursor"));
  }
  // Has to come after the loop: the calls above got pages without a cursor, and such an answer
  // clears the cursor of its own scope.
  IndexedMediaQuery same = first;
  same.offset = 2;
  ASSERT_TRUE(list(same).ok());
  EXPECT_EQ(lastQuery().at("cursor"), "c2") << "the unrelated calls left the scope's cursor alone";
  EXPECT_FALSE(lastQuery().count("offset"));
}

TEST_F(IndexedMediaPagesTest, ARepeatedRequestNamesItsBaselineAndMergesTheDelta) {
  IndexedMediaQuery q;
  answer(200, page({"a", "b"}, R"(,"baseline":"v1")"));
  ASSERT_TRUE(list(q).ok());
  EXPECT_FALSE(lastQuery().count("delta_from"));

  // Traced: the baseline holds a and b, "a" is removed, "c" is added, and the order list then
  // gives b, c.
  answer(200, R"({"delta":true,"baseline":"v2","removed_ids":["a"],"items":[)" + mediaJson("c") +
                  R"(],"order":["b","c"]})");
  auto merged = list(q);
  ASSERT_TRUE(merged.ok()) << errorText(merged);
  EXPECT_EQ(lastQuery().at("delta_from"), "v1");
  EXPECT_EQ(idsOf(*merged.value), (std::vector<std::string>{"b", "c"}));

  // The merged answer is the new baseline.
  answer(200, R"({"delta":true,"removed_ids":[],"items":[],"order":["c","b","c"]})");
  // This delta brings no items, so b and c both come from the merged list. "c" stands twice in the
  // order and is returned twice.
  auto again = list(q);
  ASSERT_TRUE(again.ok()) << errorText(again);
  EXPECT_EQ(lastQuery().at("delta_from"), "v2");
  EXPECT_EQ(idsOf(*again.value), (std::vector<std::string>{"c", "b", "c"}));
}

TEST_F(IndexedMediaPagesTest, AnIncompleteDeltaDropsTheBaseline) {
  IndexedMediaQuery q;
  answer(200, page({"a"}, R"(,"baseline":"v1")"));
  ASSERT_TRUE(list(q).ok());
  // "zz" is neither in the baseline nor among the delta's items, so the order cannot be filled.
  answer(200, R"({"delta":true,"removed_ids":[],"items":[],"order":["a","zz"]})");
  auto broken = list(q);
  EXPECT_TRUE(network::test::failedWith<json::JsonFormatError>(broken));
  EXPECT_NE(errorText(broken).find("Media delta is incomplete"), std::string::npos);
  // With the baseline dropped, this call asks for a full page again instead of failing on the same
  // delta.
  ASSERT_TRUE(list(q).ok());
  EXPECT_FALSE(lastQuery().count("delta_from"));
}

TEST_F(IndexedMediaPagesTest, ADeltaWithoutABaselineFails) {
  // Even a delta that changes nothing is refused when no earlier answer exists to apply it to.
  answer(200, R"({"delta":true,"removed_ids":[],"items":[],"order":[]})");
  auto outcome = list(IndexedMediaQuery{});
  EXPECT_TRUE(network::test::failedWith<json::JsonFormatError>(outcome));
  EXPECT_NE(errorText(outcome).find("Media delta has no baseline"), std::string::npos);
}

TEST_F(IndexedMediaPagesTest, TheThirtyThirdRequestEvictsTheOldestBaseline) {
  // The seed is part of the request, so each number gets a baseline of its own.
  auto nth = [](int i) {
    IndexedMediaQuery q;
    q.seed = i;
    return q;
  };
  for (int i = 0; i < 32; ++i) {
    answer(200, page({"a"}, R"(,"baseline":"b)" + std::to_string(i) + "\""));
    ASSERT_TRUE(list(nth(i)).ok());
  }
  // Rewriting request 0 makes it the newest, so request 1 is the one to go.
  answer(200, page({"a"}, R"(,"baseline":"b0x")"));
  ASSERT_TRUE(list(nth(0)).ok());
  // Nothing is queued, so request 32 gets the page without a baseline. It is still expected to
  // push out request 1 while the count stays at 32.
  ASSERT_TRUE(list(nth(32)).ok());
  EXPECT_EQ(repository_->deltaBaselineCount(), 32u);
  ASSERT_TRUE(list(nth(0)).ok());
  EXPECT_EQ(lastQuery().at("delta_from"), "b0x");
  ASSERT_TRUE(list(nth(1)).ok());
  EXPECT_FALSE(lastQuery().count("delta_from"));
}

TEST_F(IndexedMediaPagesTest, FilterTextCannotForgeAnotherRequestsKey) {
  // Unencoded, both would be "artist=x&sort=recent&sort=recent" once joined and sorted.
  IndexedMediaQuery one;
  one.artist = "x&sort=recent";
  IndexedMediaQuery two;
  two.artist = "x";
  answer(200, page({"a"}, R"(,"baseline":"one")"));
  ASSERT_TRUE(list(one).ok());
  // If the two keys were equal, this call would find the baseline "one" and send it as delta_from.
  ASSERT_TRUE(list(two).ok());
  EXPECT_FALSE(lastQuery().count("delta_from"));
  // Different id orders are different filters.
  IndexedMediaQuery ab;
  ab.chatIds = std::vector<std::int64_t>{1, 2};
  IndexedMediaQuery ba;
  ba.chatIds = std::vector<std::int64_t>{2, 1};
  answer(200, page({"a"}, R"(,"baseline":"ab")"));
  ASSERT_TRUE(list(ab).ok());
  ASSERT_TRUE(list(ba).ok());
  EXPECT_FALSE(lastQuery().count("delta_from"));
}

TEST_F(IndexedMediaPagesTest, OnlyTheListingReadsCloseMatch) {
  answer(200, R"({"items":[)" + mediaJson("a", true) + "]}");
  auto listed = list(IndexedMediaQuery{});
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE((*listed.value)[0].fields().closeMatch);
  // The single-item route serves the same JSON with close_match set, so the different result comes
  // from how it is read, not from the data.
  server_.on("GET", api("/telegram/media/a"), ScriptedResponse::json(200, R"({"items":[)" + mediaJson("a", true) + "]}"));
  auto single = run(repository_->getMedia("tk", "a"));
  ASSERT_TRUE(single.ok());
  EXPECT_FALSE((*single.value)[0].fields().closeMatch);
}

TEST_F(IndexedMediaPagesTest, RefusalsUseTheListingsFallback) {
  // The body is not JSON and offers no message, so the listing's own text is expected.
  answer(503, "busy");
  auto error = sourcesError(list(IndexedMediaQuery{}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->failure(), TelegramSourcesFailure::unavailable);
  EXPECT_EQ(error->message(), "Loading chat media failed");
}

TEST_F(IndexedMediaPagesTest, OnlyTheLaterOfTwoOverlappingCallsStoresItsBaseline) {
  // The first answer is slow, so the second call (started later) finishes first.
  auto slow = ScriptedResponse::withMode(ScriptedResponse::Mode::slow, page({"a"}, R"(,"baseline":"old")"));
  // The body is 95 bytes, so it goes out in 24 pieces and takes about a tenth of a second, long
  // enough for the second call to overtake it.
  slow.chunkSize = 4;
  slow.chunkDelay = std::chrono::milliseconds(5);
  answers_.push_back(slow);
  answer(200, page({"b"}, R"(,"baseline":"new")"));
  std::optional<async::Outcome<std::vector<TelegramIndexedMedia>>> first, second;
  async::spawn(tasks_, repository_->listIndexedMedia("tk", IndexedMediaQuery{}), [&](auto o) { first = std::move(o); });
  // The first request must reach the server before the second call starts; otherwise the second
  // could take the slow answer from the queue.
  corvanta::test::runUntil([&] { return server_.requests().size() == 1; });
  async::spawn(tasks_, repository_->listIndexedMedia("tk", IndexedMediaQuery{}), [&](auto o) { second = std::move(o); });
  corvanta::test::runUntil([&] { return first && second; });
  ASSERT_TRUE(first->ok());
  ASSERT_TRUE(second->ok());
  EXPECT_EQ((*first->value)[0].id(), "a") << "the older call still returns its own page";
  // A third call makes the stored baseline visible through its delta_from.
  ASSERT_TRUE(list(IndexedMediaQuery{}).ok());
  EXPECT_EQ(lastQuery().at("delta_from"), "new");
}

}  // namespace
}  // namespace corvanta::telegram_sources::test
