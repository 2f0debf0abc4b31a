/*
 * Exercises an artwork cache that downloads pictures into one folder per user and remembers which
 * ones do not exist. Tests that count requests let a real HTTP client talk to a local scripted
 * server; tests that must hold downloads open swap in a client whose answers are released by hand.
 * Cache work runs as coroutines on the main loop, so a test starts loads, spins the loop until a
 * condition holds, and then looks at results, files and counts. The fixture points the
 * process-wide application directories at a temporary root before the test body runs and resets
 * them afterwards.
 */
#include "core/artwork/artwork_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/http_client.h"
#include "core/network/soup_http_client.h"
#include "core/storage/app_directories.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::artwork {
namespace {

namespace fs = std::filesystem;
using corvanta::test::runTask;
using corvanta::test::drainMainLoop;
using corvanta::test::runUntil;

// Token source handed to the loads. It is a coroutine although the value is at hand, because the
// cache takes a callable that gives a task; the server then sees "Bearer tok".
async::Task<std::string> tokenNow() { co_return std::string("tok"); }

// Answers each request only when the test says so, in any order; records the order of sends.
class ControlledClient final : public network::HttpClient {
 public:
  // A request that was sent and has no answer yet: the url to find it by, and the completion that
  // wakes the coroutine waiting in send().
  struct Pending {
    std::string url;
    async::Completion<network::HttpResponse> answer;
  };
  // Logs the url, then parks: the start callback queues the completion and the coroutine sleeps
  // until answer() resolves it. `sent` keeps its entries while `pending` shrinks, so a test can
  // tell "was asked for" from "still open".
  async::Task<network::HttpResponse> send(network::HttpRequest request) override {
    sent.push_back(request.url);
    std::string url = request.url;
    auto start = [this, url](async::Completion<network::HttpResponse> answer) { pending.push_back({url, answer}); };
    co_return co_await async::fromCallback<network::HttpResponse>(start);
  }
  // Takes the request that has waited longest. `pending` must not be empty, since front() is read
  // without a check.
  void answerFirst(int status, std::string body) { answer(pending.front().url, status, std::move(body)); }
  // Answers the pending request of `url` (requests reach the client in no fixed order).
  void answer(const std::string& url, int status, std::string body) {
    // When several open requests share a url, the oldest of them is taken.
    auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.url == url; });
    ASSERT_NE(it, pending.end()) << url;
    // The entry is copied out and erased before it is resolved, so whatever the answer sets off
    // finds the queue already without it. `url` may refer to the string inside the erased entry
    // (answerFirst passes it that way) and must not be read after the erase.
    Pending next = *it;
    pending.erase(it);
    network::HttpResponse response;
    response.status = status;
    response.body = std::make_shared<network::MemoryByteStream>(std::move(body));
    next.answer.resolve(std::move(response));
  }
  std::vector<std::string> sent;
  std::deque<Pending> pending;
};

class ArtworkCacheTest : public ::testing::Test {
 protected:
  // Has to come before a test makes its cache, so that files land under `dir`.
  void SetUp() override { storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path())); }
  // Members are destroyed after TearDown, so the directories are reset while the temporary folder
  // still exists.
  void TearDown() override { storage::AppDirectories::resetCurrent(); }

  // Folder where the tests expect a user's files: <key>.jpg for a stored picture, <key>.none for
  // the marker of an absent one.
  std::string userFolder(const std::string& user) const { return dir.path() + "/cache/artwork/" + user; }
  std::string url(const std::string& id) const { return server.url("/api/v1/telegram/media/" + id + "/artwork"); }
  // Runs one load to its end. The cache key is "media-" plus the id, so id "m1" ends up as
  // media-m1.jpg. get() rethrows if the task failed, so an empty result means "no picture" and not
  // an error.
  ArtworkFile load(ArtworkCache& cache, const std::string& id, const std::string& user = "u1") {
    return runTask(cache.load("media-" + id, tokenNow, url(id), user)).get();
  }

  corvanta::test::TempDir dir;
  corvanta::test::TestHttpServer server;
};

// Three loads of one picture overlap: the two for u1 share a download, while u2 gets its own
// request and its own file.
TEST_F(ArtworkCacheTest, JoinsConcurrentLoadsAndKeepsUsersApart) {
  corvanta::test::ScriptedResponse slow = corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::slow, "JPEGBYTES");
  // Nine bytes in pieces of three: the body arrives in parts, and the stored file is compared
  // whole below.
  slow.chunkSize = 3;
  server.on("GET", "/api/v1/telegram/media/m1/artwork", slow);
  ArtworkCache cache(std::make_shared<network::SoupHttpClient>());

  // Two levels of optional: the outer one tells whether the callback ran, the inner one whether
  // there is a picture.
  std::optional<ArtworkFile> a, b, other;
  // Declared after the results its callbacks write to, so it is destroyed first and cancels what
  // still waits while they exist.
  async::TaskScope scope;
  async::spawn(scope, cache.load("media-m1", tokenNow, url("m1"), "u1"), [&](auto o) { a = o.get(); });
  async::spawn(scope, cache.load("media-m1", tokenNow, url("m1"), "u1"), [&](auto o) { b = o.get(); });
  async::spawn(scope, cache.load("media-m1", tokenNow, url("m1"), "u2"), [&](auto o) { other = o.get(); });
  ASSERT_TRUE(runUntil([&] { return a && b && other; }));

  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/m1/artwork"), 2u);  // one per user
  ASSERT_TRUE(a->has_value());
  EXPECT_EQ(**a, **b);
  EXPECT_EQ(**a, userFolder("u1") + "/media-m1.jpg");
  EXPECT_EQ(**other, userFolder("u2") + "/media-m1.jpg");
  EXPECT_EQ(dir.read("cache/artwork/u1/media-m1.jpg"), "JPEGBYTES");
  EXPECT_EQ(server.requests().front().header("authorization"), "Bearer tok");

  // A later load is a disk hit: no request.
  EXPECT_EQ(load(cache, "m1"), userFolder("u1") + "/media-m1.jpg");
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/m1/artwork"), 2u);
}

// Three answers without a picture are treated differently: a 404 is remembered in memory and as a
// marker file, an empty 200 leaves no file at all, and a 500 is asked again on the next load.
TEST_F(ArtworkCacheTest, AbsentPicturesAreRememberedForSevenDays) {
  server.on("GET", "/api/v1/telegram/media/gone/artwork", corvanta::test::ScriptedResponse::json(404, "{}"));
  server.on("GET", "/api/v1/telegram/media/empty/artwork", corvanta::test::ScriptedResponse::json(200, ""));
  server.on("GET", "/api/v1/telegram/media/err/artwork", corvanta::test::ScriptedResponse::json(500, "x"));
  {
    ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
    EXPECT_EQ(load(cache, "gone"), std::nullopt);
    EXPECT_TRUE(fs::exists(userFolder("u1") + "/media-gone.none"));
    EXPECT_EQ(load(cache, "gone"), std::nullopt);  // from memory
    EXPECT_EQ(load(cache, "empty"), std::nullopt);
    EXPECT_EQ(load(cache, "err"), std::nullopt);
    EXPECT_EQ(load(cache, "err"), std::nullopt);  // passing failures are asked again
  }
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/gone/artwork"), 1u);
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/err/artwork"), 2u);
  EXPECT_FALSE(fs::exists(userFolder("u1") + "/media-empty.none"));
  EXPECT_FALSE(fs::exists(userFolder("u1") + "/media-empty.jpg"));

  // A new cache reads the marker from disk while it is fresh...
  {
    // This instance has no memory of the first one, so a request count that stays at 1 shows that
    // the marker file answered.
    ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
    EXPECT_EQ(load(cache, "gone"), std::nullopt);
  }
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/gone/artwork"), 1u);
  // ...and asks again once it is older than 7 days.
  const std::string marker = userFolder("u1") + "/media-gone.none";
  struct utimbuf old {};
  // Eight days are 691,200 seconds, one day past the limit. Setting the file's times ages the
  // marker without waiting.
  old.actime = old.modtime = ::time(nullptr) - 8 * 24 * 3600;
  ASSERT_EQ(::utime(marker.c_str(), &old), 0);
  // Takes the place of the 404 scripted above, so a new request would now find a picture.
  server.on("GET", "/api/v1/telegram/media/gone/artwork", corvanta::test::ScriptedResponse::json(200, "NOWHERE"));
  // A third instance, so nothing that an earlier one holds in memory can answer instead of the
  // aged marker.
  ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
  EXPECT_EQ(load(cache, "gone"), userFolder("u1") + "/media-gone.jpg");
  // Storing the picture removes the marker; with both files left, the key would count as present
  // and absent at once.
  EXPECT_FALSE(fs::exists(marker));
}

// m0 to m7 take the eight slots, then m8 and m9 queue behind them.
TEST_F(ArtworkCacheTest, GateAdmitsEightAndServesWaitersInArrivalOrder) {
  auto client = std::make_shared<ControlledClient>();
  ArtworkCache cache(client);
  // The index equals the picture number: loads[8] is m8.
  std::vector<ArtworkLoad> loads;
  auto start = [&](int i) {
    std::string id = "m" + std::to_string(i);
    loads.push_back(cache.loadCancellable("media-" + id, tokenNow, "http://x/" + id, "u1"));
  };
  for (int i = 0; i < 8; ++i) start(i);
  // Requests go out as the main loop runs, so the test waits until all eight slots are really
  // taken before it starts a ninth load.
  ASSERT_TRUE(runUntil([&] { return client->pending.size() == 8; }));
  start(8);
  // m8 must be seen in the queue before m9 starts; otherwise the order of arrival would not be
  // fixed.
  ASSERT_TRUE(runUntil([&] { return cache.waitingDownloads() == 1; }));
  start(9);
  ASSERT_TRUE(runUntil([&] { return cache.waitingDownloads() == 2; }));
  EXPECT_EQ(cache.runningDownloads(), 8);

  // A waiter that is cancelled leaves the queue at once and gives nothing.
  std::optional<ArtworkFile> cancelledResult;
  async::TaskScope scope;
  async::spawn(scope, loads[8].file(), [&](auto o) { cancelledResult = o.get(); });
  loads[8].cancel();
  ASSERT_TRUE(runUntil([&] { return cancelledResult.has_value(); }));
  EXPECT_EQ(*cancelledResult, std::nullopt);
  EXPECT_EQ(cache.waitingDownloads(), 1);

  // A finished download hands its slot to the next waiter.
  client->answer("http://x/m0", 200, "P0");
  // Eight requests went out at first, and m8 left the queue without being sent, so the ninth is
  // m9. One download ended and one began, which keeps the running count at 8.
  ASSERT_TRUE(runUntil([&] { return client->sent.size() == 9; }));
  EXPECT_EQ(client->sent.back(), "http://x/m9");
  EXPECT_EQ(cache.runningDownloads(), 8);
  EXPECT_EQ(cache.waitingDownloads(), 0);

  // A cancel after the request was sent changes nothing: the picture is still stored.
  loads[1].cancel();
  client->answer("http://x/m1", 200, "P1");
  ASSERT_TRUE(runUntil([&] { return fs::exists(userFolder("u1") + "/media-m1.jpg"); }));
  while (!client->pending.empty()) client->answerFirst(404, "");
  // Lets the downloads just answered with 404 finish while the cache and the client still exist.
  drainMainLoop();
}

// One queued picture is wanted by a cancellable load and by a plain one. Cancelling the first must
// not drop the download that the second still needs.
TEST_F(ArtworkCacheTest, PersistentUseKeepsADownloadThatSubscribersLeft) {
  auto client = std::make_shared<ControlledClient>();
  ArtworkCache cache(client);
  std::vector<ArtworkLoad> busy;
  for (int i = 0; i < 8; ++i) {
    // The urls are equal but the keys differ, so the loads are not joined: eight requests fill the
    // eight slots.
    busy.push_back(cache.loadCancellable("media-b" + std::to_string(i), tokenNow, "http://x/b", "u1"));
  }
  ASSERT_TRUE(runUntil([&] { return client->pending.size() == 8; }));
  ArtworkLoad watcher = cache.loadCancellable("media-k", tokenNow, "http://x/k", "u1");
  std::optional<ArtworkFile> kept;
  async::TaskScope scope;
  async::spawn(scope, cache.load("media-k", tokenNow, "http://x/k", "u1"), [&](auto o) { kept = o.get(); });
  // One waiter and not two: both loads of media-k share a single place in the queue.
  ASSERT_TRUE(runUntil([&] { return cache.waitingDownloads() == 1; }));
  watcher.cancel();
  // Gives the cancel the chance to take effect before the queue is checked, so an unchanged count
  // means something.
  drainMainLoop();
  EXPECT_EQ(cache.waitingDownloads(), 1);
  // Frees one slot, which lets the request for media-k out as the ninth.
  client->answerFirst(200, "B0");
  ASSERT_TRUE(runUntil([&] { return client->sent.size() == 9; }));
  client->answer("http://x/k", 200, "K");
  ASSERT_TRUE(runUntil([&] { return kept.has_value(); }));
  EXPECT_EQ(*kept, userFolder("u1") + "/media-k.jpg");
  while (!client->pending.empty()) client->answerFirst(404, "");
  drainMainLoop();
}

// The server takes the request and never answers; the load must end empty and give its slot back.
TEST_F(ArtworkCacheTest, StalledAnswerGivesUpAndFreesItsSlot) {
  async::FakeClock clock;
  // In place before the load starts, so the stall timer is made on the fake clock and the test
  // does not wait in real time.
  async::ScopedClockOverride useClock(clock);
  server.on("GET", "/api/v1/telegram/media/stuck/artwork", corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::hang));
  ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
  std::optional<ArtworkFile> result;
  async::TaskScope scope;
  async::spawn(scope, cache.load("media-stuck", tokenNow, url("stuck"), "u1"), [&](auto o) { result = o.get(); });
  // The clock may move only once the request is under way: a timer started after the advance would
  // still have its full time to run.
  ASSERT_TRUE(runUntil([&] { return server.count("GET", "/api/v1/telegram/media/stuck/artwork") == 1; }));
  clock.advance(ArtworkCache::kStallTimeout);
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(cache.runningDownloads(), 0);
}

TEST_F(ArtworkCacheTest, IdsThatNameOtherPathsAreRefused) {
  ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
  // A path that climbs out of the folder, a control character, the parent folder itself and a
  // backslash: keys become file names, so each of these is refused.
  for (std::string key : {"media-a/../../x", "media-\x01", "..", "media-a\\b"}) {
    EXPECT_EQ(runTask(cache.load(key, tokenNow, url("x"), "u1")).get(), std::nullopt) << key;
  }
  // The user id becomes a folder name, so it is held to the same rule as the key.
  EXPECT_EQ(runTask(cache.load("media-x", tokenNow, url("x"), "../u")).get(), std::nullopt);
  // Refusal comes before the network: the server saw no request at all.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ArtworkCacheTest, PruningKeepsTheFolderWithinBudgetOldestFirst) {
  // Sparse files count with their full size, so the budget is passed without writing 300 MB.
  fs::create_directories(userFolder("u1"));
  const std::time_t now = ::time(nullptr);
  // Three files of 90 MiB make 270 MiB. The test expects the removal of old0 to be enough, leaving
  // 180 MiB and the new picture.
  for (int i = 0; i < 3; ++i) {
    std::string path = userFolder("u1") + "/media-old" + std::to_string(i) + ".jpg";
    // The temporary stream closes at the end of this statement, so no late write disturbs the size
    // and times set next.
    std::ofstream(path).put('x');
    fs::resize_file(path, 90 * 1024 * 1024);
    // Set after the resize, which itself updates the modification time. The files end up 1000, 900
    // and 800 seconds old.
    struct utimbuf times {};
    times.actime = times.modtime = now - 1000 + i * 100;  // old0 is the oldest
    ::utime(path.c_str(), &times);
  }
  server.on("GET", "/api/v1/telegram/media/new/artwork", corvanta::test::ScriptedResponse::json(200, "NEW"));
  ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
  // old2 was shown just now: a hit refreshes its time, so it survives.
  EXPECT_TRUE(load(cache, "old2").has_value());
  EXPECT_TRUE(load(cache, "new").has_value());  // the first download of the user prunes
  // Polled, because the load may return before the pruning has finished.
  ASSERT_TRUE(runUntil([&] { return !fs::exists(userFolder("u1") + "/media-old0.jpg"); }));
  EXPECT_TRUE(fs::exists(userFolder("u1") + "/media-old1.jpg"));
  EXPECT_TRUE(fs::exists(userFolder("u1") + "/media-old2.jpg"));
}

TEST_F(ArtworkCacheTest, EraseExceptEmptiesOtherUsersAndTheirAbsentKeys) {
  server.on("GET", "/api/v1/telegram/media/gone/artwork", corvanta::test::ScriptedResponse::json(404, ""));
  server.on("GET", "/api/v1/telegram/media/pic/artwork", corvanta::test::ScriptedResponse::json(200, "PIC"));
  ArtworkCache cache(std::make_shared<network::SoupHttpClient>());
  EXPECT_EQ(load(cache, "gone", "u1"), std::nullopt);
  EXPECT_TRUE(load(cache, "pic", "u2").has_value());
  // The argument lists the users to keep. u1's whole folder goes, including the marker for "gone".
  ASSERT_TRUE(runTask(cache.eraseExcept({"u2"})).ok());
  EXPECT_FALSE(fs::exists(userFolder("u1")));
  EXPECT_TRUE(fs::exists(userFolder("u2") + "/media-pic.jpg"));
  // An empty list keeps nobody, so u2's folder goes as well.
  ASSERT_TRUE(runTask(cache.eraseExcept({})).ok());
  EXPECT_FALSE(fs::exists(userFolder("u2")));
  // Nobody was kept: nothing is loaded for u1 until an erase keeps them again (they sign in).
  EXPECT_EQ(load(cache, "gone", "u1"), std::nullopt);
  // Still 1: the load for a user who is not kept ends empty without asking the server.
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/gone/artwork"), 1u);
  ASSERT_TRUE(runTask(cache.eraseExcept({"u1"})).ok());
  // u1's absent key was forgotten: the picture is asked for again.
  EXPECT_EQ(load(cache, "gone", "u1"), std::nullopt);
  // The second request shows that neither the marker file nor the memory of the 404 outlived the
  // erase.
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/gone/artwork"), 2u);
}

// Ids are escaped in the url, where a space becomes %20.
TEST(ArtworkRequestTest, BuildsKeysAndUrls) {
  EXPECT_EQ(mediaArtworkRequest("http://h/api/v1", "a b").url, "http://h/api/v1/telegram/media/a%20b/artwork");
  EXPECT_EQ(mediaArtworkRequest("http://h/api/v1", "m").key, "media-m");
  // Chat ids can be negative. The minus sign stays, so the key has two hyphens: the separator and
  // the sign.
  auto chat = chatPhotoRequest("http://h/api/v1", -1001234);
  EXPECT_EQ(chat.key, "chat--1001234");
  EXPECT_EQ(chat.url, "http://h/api/v1/telegram/chats/-1001234/photo");
}

}  // namespace
}  // namespace corvanta::artwork
