/*
 * Sends downloads through the offline media cache to local scripted servers and checks the files,
 * events, requests and errors that result. Bytes go into a ".part" file with a ".length"
 * companion, and a complete transfer becomes the media file; a failed one keeps its partial for a
 * later resume or drops it, depending on the answer and on who asked. Implicit transfers serve the
 * player or a prefetch, the others are explicit downloads, and callers of one key share a
 * transfer. Tests that only need the outcome block on it, while those that act midway spawn the
 * task and poll. Where timeouts or retries matter a fake clock is advanced by hand, after the
 * awaited request or bytes have been seen.
 */
#include "features/offline_media/data/offline_media_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/async/fake_clock.h"
#include "core/network/network_errors.h"
#include "core/storage/storage_error.h"
#include "features/offline_media/data/media_diagnostics.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::offline_media {
namespace {

using corvanta::test::runTask;
using corvanta::test::runUntil;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;
using network::test::failedWith;
using namespace offline_media::test;

constexpr const char* kPath = "/api/v1/telegram/media/m1/content";

// Gives an empty string for success, so tables can use an empty expected text to mean that no
// error is due. The stored exception has to be rethrown to be read, and one not derived from
// std::exception comes back as "?".
std::string errorText(const async::Outcome<void>& outcome) {
  if (!outcome.error) return "";
  try {
    std::rethrow_exception(outcome.error);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "?";
}

// Builds an answer with any status. The headers are passed on as given, so a test can send a
// Content-Range that contradicts the body.
ScriptedResponse whole(int status, std::string body, std::map<std::string, std::string> headers = {}) {
  ScriptedResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.contentType = "audio/mpeg";
  return r;
}

// Holds one user and one media id against one server. The cache has no network gate and the real
// clock is in force; tests that need either make their own.
class OfflineMediaCacheTest : public ::testing::Test {
 protected:
  OfflineMediaCacheTest() {
    settings_ = std::make_shared<FakeDownloadSettings>();
    library_ = std::make_shared<FakeLibrary>();
    cache_ = std::make_shared<OfflineMediaCache>(OfflineMediaCache::Options{settings_, nullptr, library_});
  }

  // Blocks until the transfer ends, so it cannot serve tests that interrupt one. Another media id
  // changes the target file but not the requested path.
  async::Outcome<void> download(DownloadOptions options = {}, const std::string& media = "m1") {
    return runTask(cache_->download("tok", {"u1", media}, server_.url(kPath), options));
  }
  std::string media() const { return folder_.media("u1", "m1"); }
  // Spells out the cache's own naming, so tests can plant a partial before a transfer or inspect
  // one during it.
  std::string partial() const { return media() + ".part"; }

  CacheFolder folder_;
  TestHttpServer server_;
  std::shared_ptr<FakeDownloadSettings> settings_;
  std::shared_ptr<FakeLibrary> library_;
  std::shared_ptr<OfflineMediaCache> cache_;
  const OfflineMediaKey key_{"u1", "m1"};
};

TEST_F(OfflineMediaCacheTest, DownloadsTheWholeFileWithClientHeadersAndReportsProgress) {
  // 600000 bytes span two full steps of 262144 (524288) and a remainder, enough to show both the
  // pacing and the shorter last report.
  const std::string body = bytesOf(600000);
  server_.on("GET", kPath, whole(200, body));
  EventLog log(*cache_);
  ASSERT_TRUE(download().ok());

  // Compared as a boolean so that a failure does not print 600000 bytes.
  EXPECT_TRUE(readFile(media()) == body);
  EXPECT_EQ(readFile(media() + ".length"), "600000");
  EXPECT_FALSE(fileExists(partial()));
  EXPECT_FALSE(fileExists(partial() + ".length"));
  const auto& request = server_.requests().at(0);
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
  EXPECT_FALSE(request.header("x-client-version").empty());
  EXPECT_FALSE(request.header("x-client-platform").empty());
  EXPECT_FALSE(request.header("x-client-build").empty());
  // The id's length is checked, not its value, since each attempt gets a new one.
  EXPECT_EQ(request.header("x-request-id").size(), 32u);
  // Without a saved partial there is nothing to resume, so no range may be asked for.
  EXPECT_EQ(request.header("range"), "");
  // Progress at most once per 256 KiB, and at the end.
  ASSERT_GE(log.events.size(), 4u);
  EXPECT_EQ(log.events.front().info, (OfflineMediaStatusInfo{OfflineMediaStatus::downloading, 0, std::nullopt}));
  EXPECT_EQ(log.events.back().info.status, OfflineMediaStatus::downloaded);
  // The event just before "downloaded" has to show the full size, even when less than a step has
  // passed since the previous report.
  const auto& final = log.events[log.events.size() - 2].info;
  EXPECT_EQ(final, (OfflineMediaStatusInfo{OfflineMediaStatus::downloading, 600000, 600000}));
  for (std::size_t i = 2; i + 2 < log.events.size(); ++i)
    EXPECT_GE(log.events[i].info.receivedBytes - log.events[i - 1].info.receivedBytes, 262144);
  // A complete file is not fetched again.
  ASSERT_TRUE(download().ok());
  // The second call is answered from the file on disk, so the server still counts one request.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(OfflineMediaCacheTest, ResumesFromThePartialsLength) {
  const std::string body = bytesOf(5000);
  // The returned path is not needed; the call is made for its effect on the folder, before the
  // partial is written there.
  ASSERT_NO_THROW(cache_->targetFile("u1", "m1"));
  writeFile(partial(), body.substr(0, 1200));
  // The trailing newline shows that the saved length is still understood with white space after
  // it.
  writeFile(partial() + ".length", "5000\n");
  server_.onHandler("GET", kPath, [&](const corvanta::test::RecordedRequest& r) {
    // Offsets start at zero, so 1200 saved bytes make 1200 the first one missing. The answer's
    // last offset, 4999, is inclusive and gives 3800 more bytes.
    EXPECT_EQ(r.header("range"), "bytes=1200-");
    return whole(206, body.substr(1200), {{"Content-Range", "bytes 1200-4999/5000"}});
  });
  ASSERT_TRUE(download().ok());
  EXPECT_TRUE(readFile(media()) == body);
}

// One scripted answer to a resume and what must be left after it. The expected media content is
// looked at only on success and partialKept only on failure.
struct ResumeCase {
  const char* name;
  ScriptedResponse answer;
  std::string error;  // empty: success
  bool partialKept;
  std::string finalMedia;  // expected ".media" content on success
};

TEST_F(OfflineMediaCacheTest, ValidatesTheServicesAnswerToAResume) {
  const std::string body = bytesOf(3000);
  const std::string head = body.substr(0, 1000);
  // Each case resumes at byte 1000. A range from 999 does not join on, and one ending at 3000 of
  // 3000 passes the last offset, 2999. Range 1000-1999 promises 1000 bytes where 2000 are sent.
  // These keep the partial, since its own bytes are not in doubt. A total of 4000 against the
  // saved 3000, or of 800 against 1000 bytes held, means other content, so the partial goes. A 416
  // with total 1000 shows that the partial is already the whole file.
  const std::vector<ResumeCase> cases = {
      {"wrong start", whole(206, body.substr(999), {{"Content-Range", "bytes 999-2999/3000"}}),
       "Download resumed with an invalid Content-Range", true, ""},
      {"end past total", whole(206, body.substr(1000), {{"Content-Range", "bytes 1000-3000/3000"}}),
       "Download resumed with an invalid Content-Range", true, ""},
      {"length changed", whole(206, body.substr(1000), {{"Content-Range", "bytes 1000-3999/4000"}}),
       "Media length changed while downloading", false, ""},
      {"content length disagrees", whole(206, body.substr(1000), {{"Content-Range", "bytes 1000-1999/3000"}}),
       "Content-Length disagrees with Content-Range", true, ""},
      {"partial longer", whole(416, "", {{"Content-Range", "bytes */800"}}),
       "Saved partial is longer than the current media", false, ""},
      {"partial already whole", whole(416, "", {{"Content-Range", "bytes */1000"}}), "", false, head},
      {"200 rewrites from zero", whole(200, body), "", false, body},
      {"other status", whole(500, "oops"), "Download failed with 500", true, ""},
      {"redirect is not followed", whole(302, "", {{"Location", "/elsewhere"}}), "Download failed with 302", true, ""},
      {"416 without total", whole(416, ""), "Download failed with 416", true, ""},
  };
  for (const auto& c : cases) {
    // Media left by an earlier successful case is unlinked first, because a complete file would be
    // served without any request.
    SCOPED_TRACE(c.name);
    ::unlink(media().c_str());
    ::unlink((media() + ".length").c_str());
    ASSERT_NO_THROW(cache_->targetFile("u1", "m1"));
    writeFile(partial(), head);
    // The saved length must agree with the total in the 416 answer, otherwise the case would be
    // about a changed length.
    writeFile(partial() + ".length", c.name == std::string("partial already whole") ? "1000" : "3000");
    server_.on("GET", kPath, c.answer);
    server_.clearRequests();
    auto outcome = download();
    EXPECT_EQ(errorText(outcome), c.error);
    // Only the redirect case names this path; a request there would mean the client had followed
    // it.
    EXPECT_EQ(server_.count("GET", "/elsewhere"), 0u);
    if (c.error.empty()) {
      EXPECT_EQ(readFile(media()), c.finalMedia);
    } else {
      EXPECT_EQ(fileExists(partial()), c.partialKept);
      EXPECT_FALSE(fileExists(media()));
    }
  }
}

TEST_F(OfflineMediaCacheTest, MapsRefusalsToTheirErrorsAndStatuses) {
  // The check is a function because each refusal has its own exception type, and one of them also
  // carries a value to compare.
  struct Case {
    int status;
    std::map<std::string, std::string> headers;
    std::function<bool(const async::Outcome<void>&)> check;
    OfflineMediaStatus reported;
    bool partialKept;
  };
  // 404 and 410 say the media is gone, so there is nothing left to resume and the partial is
  // deleted. After 401, 429 or 503 a later attempt may succeed, so the partial stays.
  const std::vector<Case> cases = {
      {401, {}, [](auto& o) { return failedWith<MediaUnauthorizedException>(o); }, OfflineMediaStatus::failed, true},
      {404, {}, [](auto& o) { return failedWith<OfflineMediaGoneException>(o); }, OfflineMediaStatus::gone, false},
      {410, {}, [](auto& o) { return failedWith<OfflineMediaGoneException>(o); }, OfflineMediaStatus::gone, false},
      {429, {{"Retry-After", "30"}}, [](auto& o) {
         // Checks the type and the parsed delay together: a header of "30" has to come out as 30
         // seconds. Any other exception falls through to false.
         try {
           std::rethrow_exception(o.error);
         } catch (const MediaRateLimitedException& e) {
           return e.retryAfter() == std::chrono::seconds(30);
         } catch (...) {
         }
         return false;
       }, OfflineMediaStatus::failed, true},
      {503, {}, [](auto& o) { return errorText(o) == "Download failed with 503"; }, OfflineMediaStatus::failed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_NO_THROW(cache_->targetFile("u1", "m1"));
    writeFile(partial(), "abc");
    server_.on("GET", kPath, whole(c.status, "", c.headers));
    // A new log for each case, so the last status cannot come from the case before.
    EventLog log(*cache_);
    auto outcome = download();
    EXPECT_TRUE(c.check(outcome)) << errorText(outcome);
    EXPECT_EQ(log.statuses(key_).back(), c.reported);
    EXPECT_EQ(fileExists(partial()), c.partialKept);
  }
}

TEST_F(OfflineMediaCacheTest, RefusesUnsafeIdsBeforeAnyFileOrRequest) {
  // Parent steps, both kinds of slash and an empty name could lead out of the folder or name no
  // file. They are tried as media id and as user id, since both become parts of the path.
  for (const char* bad : {"..", "a/b", "", "x\\y"}) {
    auto outcome = runTask(cache_->download("tok", {"u1", bad}, server_.url(kPath)));
    EXPECT_TRUE(failedWith<InvalidMediaIdException>(outcome)) << bad;
    auto user = runTask(cache_->download("tok", {bad, "m1"}, server_.url(kPath)));
    EXPECT_TRUE(failedWith<InvalidMediaIdException>(user)) << bad;
  }
  EXPECT_TRUE(server_.requests().empty());
  // Not even the top folder may exist, which shows that the ids are checked before anything is
  // created.
  EXPECT_FALSE(fileExists(folder_.root().path() + "/data/offline-media"));
}

TEST_F(OfflineMediaCacheTest, CallersOfOneKeyShareOneTransfer) {
  const std::string body = bytesOf(40000);
  ScriptedResponse slow = whole(200, body);
  // Five chunks of 8000 with a pause between them keep the transfer running long enough for the
  // second caller to find it.
  slow.mode = ScriptedResponse::Mode::slow;
  slow.chunkSize = 8000;
  slow.chunkDelay = std::chrono::milliseconds(5);
  server_.on("GET", kPath, slow);
  async::TaskScope scope;
  int done = 0;
  // The first caller is a cancellable playback and the second an explicit download, so sharing has
  // to work across different options.
  DownloadOptions playback;
  playback.implicit = true;
  playback.cancellable = true;
  // Each callback adds one only on success, so a count of two means that both callers were served.
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath), playback),
               [&](async::Outcome<void> o) { done += o.ok(); });
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath)), [&](async::Outcome<void> o) { done += o.ok(); });
  ASSERT_TRUE(runUntil([&] { return done == 2; }));
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(readFile(media()) == body);
}

TEST_F(OfflineMediaCacheTest, APrefetchStopsAtItsCapAndThePlayerResumesBeyondIt) {
  const std::string body = bytesOf(300000);
  server_.onHandler("GET", kPath, [&](const corvanta::test::RecordedRequest& r) {
    // Answers with the rest only if the player resumes exactly at the cap of 100000; any other
    // request gets the whole body.
    if (r.header("range") == "bytes=100000-")
      return whole(206, body.substr(100000), {{"Content-Range", "bytes 100000-299999/300000"}});
    return whole(200, body);
  });
  DownloadOptions prefetch;
  prefetch.implicit = true;
  prefetch.cancellable = true;
  prefetch.maxBytes = 100000;
  EventLog log(*cache_);
  // Stopping at the cap counts as success, although no media file exists yet.
  ASSERT_TRUE(download(prefetch).ok());
  EXPECT_TRUE(readFile(partial()) == body.substr(0, 100000));
  EXPECT_TRUE(log.events.empty());  // a prefetch is invisible until it makes a file

  // Every reopen of the item before it prefetches this one again: a partial at its cap asks for
  // nothing more, and stays retained for the player.
  ASSERT_EQ(server_.count("GET", kPath), 1u);
  ASSERT_TRUE(download(prefetch).ok());
  ASSERT_TRUE(download(prefetch).ok());
  EXPECT_EQ(server_.count("GET", kPath), 1u);
  EXPECT_TRUE(readFile(partial()) == body.substr(0, 100000));
  // The prefetched partial has to survive a release that names it, or the player would start again
  // from zero.
  cache_->releaseStreamedExcept("u1", {"m1"});
  EXPECT_TRUE(fileExists(partial()));

  // The same implicit kind of transfer but without a cap, so it runs on to the end of the file.
  DownloadOptions player;
  player.implicit = true;
  ASSERT_TRUE(download(player).ok());
  EXPECT_TRUE(readFile(media()) == body);
  // The player's transfer does not announce "downloading" either; the finished file is the first
  // thing reported.
  EXPECT_EQ(log.statuses(key_), std::vector<OfflineMediaStatus>{OfflineMediaStatus::downloaded});
}

TEST_F(OfflineMediaCacheTest, TheWriteGuardKeepsItsPaceHoweverLargeTheReads) {
  const std::int64_t size = 1000000;
  server_.on("GET", kPath, whole(200, bytesOf(size)));
  // The bytes on disk each time the guard is consulted.
  std::vector<std::int64_t> seen;
  DownloadOptions options;
  // Measures the partial on disk each time the guard is called, so the gaps between entries are
  // the bytes written from one call to the next.
  options.beforeWrite = [&seen, this]() -> async::Task<void> {
    seen.push_back(static_cast<std::int64_t>(readFile(partial()).size()));
    co_return;
  };
  ASSERT_TRUE(download(options).ok());
  ASSERT_FALSE(seen.empty());
  // The guard is consulted before the first byte is written, not only after a full step.
  EXPECT_EQ(seen.front(), 0);
  // Adding the final size makes the stretch after the last call count too.
  seen.push_back(size);
  // Never twice within 256 KiB, and never more than one step of writing without it.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // The last gap runs to the end of the file, not to another call, so it may be shorter than a
    // step and has only the upper bound.
    if (i + 1 < seen.size()) {
      EXPECT_GE(seen[i] - seen[i - 1], 262144);
    }
    EXPECT_LT(seen[i] - seen[i - 1], 2 * 262144);
  }
}

TEST_F(OfflineMediaCacheTest, ARetainedPartialIsReleasedUnlessKept) {
  server_.on("GET", kPath, whole(200, bytesOf(5000)));
  DownloadOptions prefetch;
  prefetch.implicit = true;
  // The body has 5000 bytes, so a cap of 1000 leaves an incomplete partial that is retained.
  prefetch.maxBytes = 1000;
  ASSERT_TRUE(download(prefetch).ok());
  cache_->releaseStreamedExcept("u1", {"m1"});
  EXPECT_TRUE(fileExists(partial()));
  // Naming only another item withdraws the protection and the partial is deleted.
  cache_->releaseStreamedExcept("u1", {"m2"});
  EXPECT_FALSE(fileExists(partial()));
}

TEST_F(OfflineMediaCacheTest, AWriteThatFailsOffTheLoopFailsTheTransferAndCompletesNothing) {
  server_.on("GET", kPath, whole(200, bytesOf(600000)));
  ASSERT_NO_THROW(cache_->targetFile("u1", "m1"));
  // A full disk: every write of the partial fails with ENOSPC.
  ASSERT_EQ(::symlink("/dev/full", partial().c_str()), 0);
  EventLog log(*cache_);
  auto outcome = download();
  // The failed write reaches the caller as a storage error, not as a network one, and no media
  // file may appear from a partial that was not written.
  EXPECT_TRUE(failedWith<storage::StorageError>(outcome)) << errorText(outcome);
  EXPECT_FALSE(fileExists(media()));
  EXPECT_EQ(log.statuses(key_).back(), OfflineMediaStatus::failed);
}

TEST_F(OfflineMediaCacheTest, ABodyShorterThanAdvertisedFailsAndKeepsThePartial) {
  // Chunked, so the body ends cleanly; the range's total says more was due.
  ASSERT_NO_THROW(cache_->targetFile("u1", "m1"));
  writeFile(partial(), "0123456789");
  // Ten bytes are saved and the range 10-19 promises ten more, but only six come.
  ScriptedResponse shortBody = whole(206, "abcdef", {{"Content-Range", "bytes 10-19/20"}});
  shortBody.mode = ScriptedResponse::Mode::slow;
  server_.on("GET", kPath, shortBody);
  auto outcome = download();
  EXPECT_TRUE(failedWith<network::TimeoutException>(outcome));
  EXPECT_EQ(errorText(outcome), "Download ended before the advertised length");
  // The six bytes received are kept, so a later resume can start at 16 instead of 10.
  EXPECT_EQ(readFile(partial()), "0123456789abcdef");

  // The same ending of a transfer that only serves playback while downloads are not allowed
  // leaves a retained partial and no error.
  auto gated = std::make_shared<OfflineMediaCache>(OfflineMediaCache::Options{
      settings_, []() -> async::Task<bool> { co_return false; }, library_});
  // Puts the partial back to ten bytes, so that the same scripted range fits once more.
  writeFile(partial(), "0123456789");
  DownloadOptions player;
  player.implicit = true;
  EXPECT_TRUE(runTask(gated->download("tok", key_, server_.url(kPath), player)).ok());
  EXPECT_EQ(readFile(partial()), "0123456789abcdef");
}

TEST_F(OfflineMediaCacheTest, AnExplicitDownloadWaitsForWifiWithoutARequest) {
  // The second option answers whether downloads may run now. False stands for a network on which
  // explicit downloads have to wait.
  auto gated = std::make_shared<OfflineMediaCache>(OfflineMediaCache::Options{
      settings_, []() -> async::Task<bool> { co_return false; }, library_});
  server_.on("GET", kPath, whole(200, "x"));
  EventLog log(*gated);
  auto outcome = runTask(gated->download("tok", key_, server_.url(kPath)));
  EXPECT_TRUE(failedWith<MeteredNetworkException>(outcome));
  EXPECT_TRUE(server_.requests().empty());
  // The only event is the waiting status; the download is not announced as started and then
  // failed.
  EXPECT_EQ(log.statuses(key_), std::vector<OfflineMediaStatus>{OfflineMediaStatus::waitingForWifi});

  // The player's stream runs anyway; when it fails its partial goes.
  server_.on("GET", kPath, whole(500, ""));
  ASSERT_NO_THROW(gated->targetFile("u1", "m1"));
  writeFile(partial(), "abc");
  DownloadOptions player;
  player.implicit = true;
  // An implicit transfer is not held back by the gate and reaches the server. Its partial goes
  // with the failure, whereas an explicit download that is allowed to run keeps its partial after
  // the same 500.
  EXPECT_FALSE(runTask(gated->download("tok", key_, server_.url(kPath), player)).ok());
  EXPECT_FALSE(fileExists(partial()));
}

TEST_F(OfflineMediaCacheTest, InterruptingADownloadThePlayerStreamsLeavesThePlayersTransfer) {
  const std::string body = bytesOf(30000);
  ScriptedResponse slow = whole(200, body);
  slow.mode = ScriptedResponse::Mode::slow;
  slow.chunkSize = 3000;
  slow.chunkDelay = std::chrono::milliseconds(10);
  server_.on("GET", kPath, slow);
  async::TaskScope scope;
  std::optional<async::Outcome<void>> explicitOutcome, playerOutcome;
  // Not cancellable at first, so the interruption has to tell the player's use of the shared
  // transfer from the explicit one.
  DownloadOptions player;
  player.implicit = true;
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath), player),
               [&](async::Outcome<void> o) { playerOutcome = o; });
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath)), [&](async::Outcome<void> o) { explicitOutcome = o; });
  // A partial on disk shows that the shared transfer has begun to write before it is interrupted.
  ASSERT_TRUE(runUntil([&] { return fileExists(partial()); }));
  cache_->interruptDownloads("u1", {"m1"});
  ASSERT_TRUE(runUntil([&] { return explicitOutcome.has_value(); }));
  EXPECT_TRUE(failedWith<DownloadInterruptedException>(*explicitOutcome));
  // The explicit caller has its error while the player is still being served, so the transfer
  // itself was not stopped.
  EXPECT_FALSE(playerOutcome.has_value());

  // Now cancellable: a change of track that does not keep it closes it and drops its partial.
  cache_->cancelPrefetchesExcept("u1", {"m9"});
  ASSERT_TRUE(runUntil([&] { return playerOutcome.has_value(); }));
  EXPECT_FALSE(playerOutcome->ok());
  EXPECT_FALSE(fileExists(partial()));
  EXPECT_FALSE(fileExists(media()));
}

// A skip stops the playing item's transfer, which takes its connection down with it; the next
// item's transfer follows at once and finds a connection to the service already open.
TEST_F(OfflineMediaCacheTest, AStoppedTransferLeavesAConnectionOpenForTheNextItem) {
  // A server of its own, so that its connection count covers just the two transfers of this test.
  TestHttpServer service;
  ScriptedResponse slow = whole(200, bytesOf(30000));
  slow.mode = ScriptedResponse::Mode::slow;
  slow.chunkSize = 3000;
  slow.chunkDelay = std::chrono::milliseconds(10);
  service.on("GET", kPath, slow);
  const std::string nextPath = "/api/v1/telegram/media/m2/content";
  service.on("GET", nextPath, whole(200, bytesOf(1000)));
  async::TaskScope scope;
  std::optional<async::Outcome<void>> stopped;
  DownloadOptions player;
  player.implicit = true;
  // Lets the change of track below stop this transfer; without it the call would leave the
  // player's stream running.
  player.cancellable = true;
  async::spawn(scope, cache_->download("tok", key_, service.url(kPath), player),
               [&](async::Outcome<void> o) { stopped = o; });
  ASSERT_TRUE(runUntil([&] { return fileExists(partial()); }));
  ASSERT_EQ(service.connections(), 1);
  cache_->cancelPrefetchesExcept("u1", {"m2"});
  // The second connection appears before the next item has been asked for, so it was opened in
  // advance and not by a request.
  ASSERT_TRUE(runUntil([&] { return stopped.has_value() && service.connections() == 2; }));
  // Lets the client's side finish its pending work on the new connection, so that it is ready to
  // be used by the next download.
  corvanta::test::drainMainLoop();

  ASSERT_TRUE(runTask(cache_->download("tok", {"u1", "m2"}, service.url(nextPath), player)).ok());
  // A count of 3 would mean that the transfer had opened one more and left the prepared one idle.
  EXPECT_EQ(service.connections(), 2) << "the next transfer went on the connection opened for it";
}

TEST_F(OfflineMediaCacheTest, AnInterruptedDownloadKeepsItsPartialForLater) {
  ScriptedResponse slow = whole(200, bytesOf(30000));
  slow.mode = ScriptedResponse::Mode::slow;
  slow.chunkSize = 3000;
  slow.chunkDelay = std::chrono::milliseconds(10);
  server_.on("GET", kPath, slow);
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  EventLog log(*cache_);
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath)), [&](async::Outcome<void> o) { outcome = o; });
  ASSERT_TRUE(runUntil([&] { return fileExists(partial()); }));
  // Nobody else uses this transfer, so interrupting the download ends it.
  cache_->interruptDownloads("u1", {"m1"});
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(failedWith<DownloadInterruptedException>(*outcome));
  // In contrast to a stopped player stream, an explicit download keeps what it has, and its status
  // goes back to not downloaded instead of failed.
  EXPECT_TRUE(fileExists(partial()));
  EXPECT_EQ(log.statuses(key_).back(), OfflineMediaStatus::notDownloaded);
}

TEST_F(OfflineMediaCacheTest, SocketErrorsAreRetriedTwiceWithNewRequestIds) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  // Two dropped connections and then an answer: the first attempt and the first retry fail, the
  // second retry succeeds.
  server_.onSequence("GET", kPath,
                     {ScriptedResponse::withMode(ScriptedResponse::Mode::drop),
                      ScriptedResponse::withMode(ScriptedResponse::Mode::drop), whole(200, "done")});
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath)), [&](async::Outcome<void> o) { outcome = o; });
  // Waits for the retry timer as well as for the request. Advancing the clock before the timer is
  // set would leave the retry waiting for time that has already passed.
  ASSERT_TRUE(runUntil([&] { return server_.requests().size() == 1 && clock.nextDue() == std::chrono::milliseconds(150); }));
  // At 149 of 150 ms no retry may start. Draining the loop gives a premature one its chance to
  // show.
  clock.advance(std::chrono::milliseconds(149));
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server_.requests().size(), 1u);
  clock.advance(std::chrono::milliseconds(1));
  // The second pause is twice the first, 300 ms after 150.
  ASSERT_TRUE(runUntil([&] { return server_.requests().size() == 2 && clock.nextDue() == std::chrono::milliseconds(300); }));
  clock.advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->ok()) << errorText(*outcome);
  // A set drops duplicates, so a size of 3 shows that no attempt reused an earlier request id.
  std::set<std::string> ids;
  for (const auto& r : server_.requests()) ids.insert(r.header("x-request-id"));
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(readFile(media()), "done");
}

TEST_F(OfflineMediaCacheTest, AMissingResponseHeadTimesOutAfterThirtySecondsWithoutRetry) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  server_.on("GET", kPath, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, cache_->download("tok", key_, server_.url(kPath)), [&](async::Outcome<void> o) { outcome = o; });
  // The request has to be at the server before time moves, so that the 30 seconds are spent
  // waiting for its answer.
  ASSERT_TRUE(runUntil([&] { return server_.requests().size() == 1; }));
  clock.advance(std::chrono::seconds(29));
  // Without letting pending work run, the missing outcome at 29 seconds would prove nothing.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome.has_value());
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(failedWith<MediaTimeoutException>(*outcome));
  // A timeout is final, unlike a dropped connection, so the server sees no second request.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(OfflineMediaCacheTest, ABodyThatStallsTimesOutAfterThirtySecondsAndKeepsItsBytes) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  const std::string first = bytesOf(1000);
  // Announces 5000 bytes but supplies 1000 and does not complete the body, so the client has to go
  // on waiting for the rest.
  RawServer stalling([&](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_length(headers, 5000);
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, first.data(), first.size());
  });
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, cache_->download("tok", key_, stalling.url(kPath)), [&](async::Outcome<void> o) { outcome = o; });
  // Time may move only once the first 1000 bytes are on disk; earlier, the test could hit the wait
  // for the response head instead.
  ASSERT_TRUE(runUntil([&] { return fileExists(partial()) && fileLength(partial()) == 1000; }));
  clock.advance(std::chrono::seconds(30));
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(failedWith<MediaTimeoutException>(*outcome)) << errorText(*outcome);
  // Both files stay as a resume needs them: 1000 bytes held and 5000 expected.
  EXPECT_EQ(readFile(partial()), first);
  EXPECT_EQ(readFile(partial() + ".length"), "5000");
}

// The partial and its length companion are made with the first bytes; a body that brings none must
// still leave them as a resume expects them, and an empty body still completes.
TEST_F(OfflineMediaCacheTest, ABodyWithNoBytesStillLeavesItsFiles) {
  // Counts response events. With no body bytes there is no growing partial to watch, so this is
  // how the test knows that the head has arrived.
  struct Recorder : MediaDiagnostics {
    int responses = 0;
    void record(const MediaDiagnosticsEvent& event) override {
      if (event.kind == MediaDiagnosticsEvent::Kind::response) ++responses;
    }
  };
  auto recorder = std::make_shared<Recorder>();
  // The recorder is set globally, not on the cache, so it has to be removed again after this part.
  setMediaDiagnostics(recorder);
  {
    // The fake clock is confined to this block; the empty download further down runs in real time.
    async::FakeClock clock;
    async::ScopedClockOverride useClock(clock);
    RawServer stalling([](SoupServerMessage* msg) {
      soup_server_message_set_status(msg, 200, nullptr);
      soup_message_headers_set_content_length(soup_server_message_get_response_headers(msg), 5000);
    });
    async::TaskScope scope;
    std::optional<async::Outcome<void>> outcome;
    async::spawn(scope, cache_->download("tok", key_, stalling.url(kPath)), [&](async::Outcome<void> o) { outcome = o; });
    // From here on the 30 seconds belong to the body. Advancing earlier would test the wait for
    // the head.
    ASSERT_TRUE(runUntil([&] { return recorder->responses == 1; }));
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(failedWith<MediaTimeoutException>(*outcome)) << errorText(*outcome);
    EXPECT_TRUE(fileExists(partial()));
    // An empty partial with a saved length of 5000 is still valid: it resumes from zero.
    EXPECT_EQ(fileLength(partial()), 0);
    EXPECT_EQ(readFile(partial() + ".length"), "5000");
  }
  setMediaDiagnostics(nullptr);

  ::unlink(partial().c_str());
  ::unlink((partial() + ".length").c_str());
  // No bytes and no more expected means complete, so this ends with an empty media file and a
  // companion of "0", where the stalled body above ended in an error.
  server_.on("GET", kPath, whole(200, ""));
  ASSERT_TRUE(download().ok());
  EXPECT_TRUE(fileExists(media()));
  EXPECT_EQ(readFile(media() + ".length"), "0");
  EXPECT_FALSE(fileExists(partial()));
}

TEST_F(OfflineMediaCacheTest, TheNextTransferReusesTheConnectionOfOneReadToItsEnd) {
  const std::string body = bytesOf(300000);
  std::vector<guint16> clientPorts;
  RawServer service([&](SoupServerMessage* msg) {
    // The client's port identifies its connection, since a new TCP connection would normally come
    // from another port.
    auto* from = G_INET_SOCKET_ADDRESS(soup_server_message_get_remote_address(msg));
    clientPorts.push_back(g_inet_socket_address_get_port(from));
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "audio/mpeg", SOUP_MEMORY_COPY, body.data(), body.size());
  });
  // The two downloads use different media ids; the same id would be answered from disk without a
  // second request.
  ASSERT_TRUE(runTask(cache_->download("tok", {"u1", "a"}, service.url(kPath))).ok());
  ASSERT_TRUE(runTask(cache_->download("tok", {"u1", "b"}, service.url(kPath))).ok());
  ASSERT_EQ(clientPorts.size(), 2u);
  // Equal ports show that the first connection was kept after its body had been read to the end.
  EXPECT_EQ(clientPorts[0], clientPorts[1]);
  EXPECT_TRUE(readFile(folder_.media("u1", "b")) == body);
}

TEST_F(OfflineMediaCacheTest, ABodyWhoseChunksComeWithinThirtySecondsOfEachOtherNeverTimesOut) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  const std::string body = bytesOf(3000);
  // Keeps the server's message, so the test can add chunks later. It is null until the handler has
  // run, so sendMore may be called only after the first chunk has been seen.
  SoupServerMessage* held = nullptr;
  RawServer steady([&](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_headers_set_content_length(soup_server_message_get_response_headers(msg), 3000);
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, body.data(), 1000);
    held = msg;
  });
  auto sendMore = [&](std::size_t from) {
    SoupMessageBody* out = soup_server_message_get_response_body(held);
    soup_message_body_append(out, SOUP_MEMORY_COPY, body.data() + from, 1000);
    // Completes the body with the last chunk, from offset 2000 to 3000; until then the client has
    // to expect more.
    if (from + 1000 == body.size()) soup_message_body_complete(out);
    // Sending has to be resumed by hand after the append, or the added bytes would stay at the
    // server.
    soup_server_message_unpause(held);
  };
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, cache_->download("tok", key_, steady.url(kPath)), [&](async::Outcome<void> o) { outcome = o; });
  ASSERT_TRUE(runUntil([&] { return fileLength(partial()) == 1000; }));
  clock.advance(std::chrono::seconds(20));
  sendMore(1000);
  // The second chunk must have arrived before the clock moves, because its arrival restarts the 30
  // seconds.
  ASSERT_TRUE(runUntil([&] { return fileLength(partial()) == 2000; }));
  // 40 s since the body began, 20 s since its last chunk.
  clock.advance(std::chrono::seconds(20));
  // Gives a timeout counted from the start of the body, now 40 seconds back, the chance to fire
  // before its absence is checked.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome.has_value());
  sendMore(2000);
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->ok()) << errorText(*outcome);
  EXPECT_TRUE(readFile(media()) == body);
}

}  // namespace
}  // namespace corvanta::offline_media
