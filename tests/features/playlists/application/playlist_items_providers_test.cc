/*
 * Drives the playlist entry providers against a scripted HTTP server and checks three things: what
 * they load, which requests they send and which cache files remain. A test scripts its answers and
 * seeds its cache files, then reads through container_, which start() must have built. Paging is
 * simulated by a handler that cuts its slice from the offset in the query, so the recorded queries
 * show how far the loading went. Sign-in, link state and time are replaced by test doubles too,
 * which lets a refused token, a lost link and a time-out be produced on demand.
 */
#include "features/playlists/application/playlist_items_providers.h"

#include "core/async/fake_clock.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/features/playlists/application/playlists_test_support.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::runTask;
using corvanta::test::ScriptedResponse;

// The media id is the entry id with "m-" in front, so entry "b" carries media "m-b" and a test can
// tell which of the two ids a result holds.
std::string entryWire(const std::string& id) {
  return R"({"id":")" + id + R"(","media":{"id":"m-)" + id + R"(","chat_id":1,"title":"t"}})";
}

// Answers pages of a playlist of `total` entries; `repeatFirst` puts the first entry again on the
// second page.
corvanta::test::TestHttpServer::Handler pagesOf(int total, bool repeatFirst = false) {
  // Both values are captured by copy because the server calls the handler long after pagesOf has
  // returned.
  return [total, repeatFirst](const corvanta::test::RecordedRequest& request) {
    int offset = 0;
    // A query without an offset means the first page. The 7 skips "offset=", and std::stoi stops
    // at the first character that is not a digit, so a parameter after it would do no harm.
    if (auto at = request.query.find("offset="); at != std::string::npos) offset = std::stoi(request.query.substr(at + 7));
    std::vector<std::string> items;
    // A page holds at most 200 entries. With a total of 450, offset 400 yields e400 to e449, a
    // short page of 50; an offset at or past the total yields an empty page.
    for (int i = offset; i < std::min(total, offset + 200); ++i) items.push_back(entryWire("e" + std::to_string(i)));
    // e0 takes the place of e200, so a total of 250 still sends 250 entries but just 249 different
    // ones. The total must exceed 200, or there is no items[0] to overwrite here.
    if (repeatFirst && offset == 200) items[0] = entryWire("e0");
    return ScriptedResponse::json(200, pageOf(items));
  };
}

class PlaylistItemsProvidersTest : public PlaylistsFixture {
 protected:
  // Lists the offset of each recorded request, whatever its path, so clear the requests first to
  // look at one playlist. It takes the rest of the query after "offset=", which makes a plain
  // number only while the offset is the last parameter.
  std::vector<std::string> offsetsAsked() const {
    std::vector<std::string> offsets;
    for (const auto& r : server_.requests()) {
      auto at = r.query.find("offset=");
      offsets.push_back(at == std::string::npos ? "0" : r.query.substr(at + 7));
    }
    return offsets;
  }
  // Gives 0 for loading and failed states as well as for an empty list, so check hasValue() before
  // relying on it.
  std::size_t count(const state::AsyncValue<std::vector<PlaylistItem>>& value) {
    return value.valueOrNull() ? value.valueOrNull()->size() : 0;
  }
};

TEST_F(PlaylistItemsProvidersTest, EntriesLoadPageByPageUpToTheLimit) {
  struct Case {
    const char* playlist;
    int total;
    bool repeat;
    std::vector<std::string> offsets;
    std::size_t loaded;
  };
  // 450 entries arrive as 200, 200 and 50, and the short page ends the loading. 1200 entries stop
  // at 1000 after five full pages, though the service has more. In the last row the repeated e0 is
  // dropped, leaving 249 of 250.
  const std::vector<Case> cases{
      {"a", 450, false, {"0", "200", "400"}, 450},
      {"b", 1200, false, {"0", "200", "400", "600", "800"}, 1000},
      {"c", 250, true, {"0", "200"}, 249},
  };
  start();
  // All cases share one container, so each uses its own playlist id to get a provider that has
  // loaded nothing yet.
  for (const auto& c : cases) {
    server_.clearRequests();
    server_.onHandler("GET", api(std::string("/playlists/") + c.playlist + "/items"), pagesOf(c.total, c.repeat));
    const auto& value = watchItems(c.playlist);
    ASSERT_TRUE(value.hasValue()) << c.playlist;
    EXPECT_EQ(count(value), c.loaded) << c.playlist;
    EXPECT_EQ(offsetsAsked(), c.offsets) << c.playlist;
  }
  // The cache file may appear after the value does, so the test waits for it instead of checking
  // at once.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return dir_.exists(cacheFile("items-b.json")); }));
}

// A playlist page answered 401 (the service ended the session's token) goes through the sign-in's
// one refresh: a refresh that succeeds loads the page with the new token; one the service refuses
// ends the session, with no second try of the page.
TEST_F(PlaylistItemsProvidersTest, ARefusedPageGoesThroughTheSignInsRefresh) {
  using authentication::authtest::sessionFor;
  for (const bool refreshRefused : {false, true}) {
    SCOPED_TRACE(refreshRefused ? "refresh refused" : "refresh granted");
    server_.clearRequests();
    const std::string playlist = refreshRefused ? "p2" : "p1";
    signInTokens_ = true;
    start();
    // The refresh result is queued before the entries are watched, because the 401 on the first
    // page asks for it straight away.
    if (refreshRefused) {
      authRepository_->refreshes.push_back(authentication::AuthApiException("Session revoked", 401));
    } else {
      authRepository_->refreshes.push_back(sessionFor("u1", "rt2"));
    }
    // The first session's token ("at-rt") is refused; the refreshed one ("at-rt2") is taken.
    server_.onHandler("GET", api("/playlists/" + playlist + "/items"), [](const corvanta::test::RecordedRequest& request) {
      // The answer depends on the token and not on the number of requests, so the page loads only
      // if the retry really carries the refreshed token.
      if (request.header("authorization") == "Bearer at-rt2") return ScriptedResponse::json(200, pageOf({entryWire("e1")}));
      return ScriptedResponse::json(401, R"({"detail":"Not authenticated"})");
    });
    const auto& value = watchItems(playlist);
    EXPECT_EQ(authRepository_->refreshTokensUsed, std::vector<std::string>{"rt"});
    const auto* auth = container_->read(authentication::authControllerProvider).valueOrNull();
    ASSERT_TRUE(auth);
    if (refreshRefused) {
      EXPECT_TRUE(value.hasError());
      EXPECT_EQ(server_.count("GET", api("/playlists/" + playlist + "/items")), 1u);
      EXPECT_NE(auth->step, authentication::AuthStep::authenticated);
      EXPECT_FALSE(auth->session);
      EXPECT_EQ(auth->failure, authentication::AuthFailure::sessionEnded);
    } else {
      ASSERT_TRUE(value.hasValue());
      EXPECT_EQ(count(value), 1u);
      // One request refused with the old token, then one repeated with the new token.
      EXPECT_EQ(server_.count("GET", api("/playlists/" + playlist + "/items")), 2u);
      EXPECT_EQ(auth->step, authentication::AuthStep::authenticated);
      EXPECT_EQ(auth->session->accessToken, "at-rt2");
    }
    // The subscriptions belong to this container, so they go first. The next turn then starts with
    // a new container and a new session.
    subscriptions_.clear();
    container_.reset();
  }
}

TEST_F(PlaylistItemsProvidersTest, TheCacheStandsInWhileOfflineOrWhenTheNetworkFails) {
  // Cache files use camelCase keys such as chatId, while the service's wire format has chat_id;
  // the seeded entry must follow the cache's form to be read.
  dir_.write(cacheFile("items-p1.json"), "[" + std::string(R"({"id":"cached","media":)") +
                                             R"({"id":"m","chatId":1,"title":"t","artist":"","kind":"audio"}})" + "]");
  start();
  goOffline();
  const auto& offline = watchItems("p1");
  ASSERT_TRUE(offline.hasValue());
  EXPECT_EQ(offline.valueOrNull()->front().id(), "cached");
  EXPECT_TRUE(server_.requests().empty());

  // Online: a time-out falls back to the cache, any other failure does not.
  connectivity_->report({network::LinkTransport::wifi});
  corvanta::test::drainMainLoop();
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  // A hanging answer never completes, so nothing but the time-out can end this request.
  server_.on("GET", api("/playlists/p1/items"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  container_->invalidate(playlistItemsProvider("p1"));
  // The clock may move only once the request has reached the server; moved earlier, the 15 seconds
  // could pass before the time-out has begun to count.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  clock.advance(std::chrono::seconds(15));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !container_->read(playlistItemsProvider("p1")).isLoading(); }));
  const auto& fallback = container_->read(playlistItemsProvider("p1"));
  ASSERT_FALSE(fallback.hasError());
  EXPECT_EQ(fallback.valueOrNull()->front().id(), "cached");

  // The cached file is still there, yet a 429 has to surface as an error: the service did answer,
  // so the fallback does not apply.
  server_.on("GET", api("/playlists/p1/items"), ScriptedResponse::json(429, "{}"));
  container_->invalidate(playlistItemsProvider("p1"));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return container_->read(playlistItemsProvider("p1")).hasError(); }));
}

TEST_F(PlaylistItemsProvidersTest, AGonePlaylistTakesItsCachedEntriesAndTheShelves) {
  // Both files exist before the load, so their absence at the end can be put down to the 404.
  dir_.write(cacheFile("items-p1.json"), "[]");
  dir_.write(cacheFile("shelf-playlist_merge-audio.json"), "[]");
  server_.on("GET", api("/playlists/p1/items"), ScriptedResponse::json(404, R"({"detail":"Playlist not found"})"));
  start();
  const auto& value = watchItems("p1");
  ASSERT_TRUE(value.hasError());
  try {
    // Rethrowing is how the typed exception is reached from an exception_ptr. An exception of
    // another type is not caught here and fails the test.
    std::rethrow_exception(value.errorOrNull());
  } catch (const PlaylistException& e) {
    EXPECT_EQ(e.failure(), PlaylistFailure::notFound);
  }
  EXPECT_FALSE(dir_.exists(cacheFile("items-p1.json")));
  EXPECT_FALSE(dir_.exists(cacheFile("shelf-playlist_merge-audio.json")));
}

TEST_F(PlaylistItemsProvidersTest, MembershipsAndMergedMedia) {
  server_.on("GET", api("/playlists/memberships"),
             ScriptedResponse::json(200, R"({"items":[{"playlist_id":"p1","item_id":"e1"}]})"));
  server_.on("GET", api("/playlists/merged/items"), ScriptedResponse::json(200, pageOf({entryWire("a"), entryWire("b")})));
  start();
  // The listener does nothing with the value; it keeps the provider watched while the loop below
  // polls it.
  subscriptions_.push_back(container_->listen(mediaMembershipsProvider("m 1"), [](const auto&) {}));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return container_->read(mediaMembershipsProvider("m 1")).hasValue(); }));
  EXPECT_EQ(*container_->read(mediaMembershipsProvider("m 1")).valueOrNull(),
            (std::vector<PlaylistMembership>{{"p1", "e1"}}));
  // The space in the id must be percent-encoded to survive in the query.
  EXPECT_EQ(server_.requests().back().query, "media_id=m%201");

  auto repository = container_->read(playlistsRepositoryProvider);
  int tokens = 0;
  // Wraps the fixture's token lookup to count its calls, so the empty case can show that it
  // returns before asking for a token.
  PlaylistTokenSource source = [this, &tokens] {
    ++tokens;
    return resolver_->current();
  };
  auto none = runTask(loadMergedPlaylistMedia(source, 12, {}, repository)).get();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(tokens, 0) << "no ids: no token and no request";
  auto merged = runTask(loadMergedPlaylistMedia(source, 50, {"p1", "p2"}, repository, 50)).get();
  ASSERT_EQ(merged.size(), 2u);
  // The result holds the media of the entries, hence "m-b" and not the entry id "b".
  EXPECT_EQ(merged[1].id(), "m-b");
  // The ids travel in one parameter, joined by a comma that is encoded as %2C.
  EXPECT_EQ(server_.requests().back().query, "playlist_ids=p1%2Cp2&limit=50&offset=50");
}

}  // namespace
}  // namespace corvanta::playlists::test
