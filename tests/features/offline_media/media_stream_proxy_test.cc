/*
 * Runs MediaStreamProxy against scripted HTTP services and fetches from its local address as a
 * player would. With open(), an item is served from the cache's transfer: from the finished file,
 * from the partial while it grows, or from pieces still in memory; a range beyond the transfer
 * gets its own request to the service. With openRemote(), each request is passed through with the
 * token and range, and refusals are reported to a callback. Slow or broken answers set the timing,
 * so tests wait for a condition with runUntil instead of sleeping.
 */
#include "features/offline_media/data/media_stream_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/async/awaiters.h"
#include "core/network/soup_http_client.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "tests/core/async/busy_workers.h"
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
using namespace offline_media::test;

constexpr const char* kPath = "/api/v1/telegram/media/m1/content";

// What the player got. No contentLength means that the response announced none, which is different
// from a length of 0.
struct Answer {
  int status = 0;
  network::HttpHeaders headers;
  std::optional<std::int64_t> contentLength;
  std::string body;
};

// Takes its strings by value, because a spawned task goes on after the caller's arguments are
// gone. The client lives in the coroutine too, so the body is read to its end before returning.
async::Task<Answer> fetch(std::string url, std::optional<std::string> range) {
  network::SoupHttpClient client;
  network::HttpRequest request;
  request.url = url;
  if (range) request.headers.set("range", *range);
  network::HttpResponse response = co_await client.send(request);
  Answer answer;
  answer.status = response.status;
  answer.headers = response.headers;
  answer.contentLength = response.contentLength;
  answer.body = co_await response.text();
  co_return answer;
}

// Runs the main loop until the whole body is there, so it suits only tests that need one reader at
// a time.
Answer get(const std::string& url, std::optional<std::string> range = std::nullopt) {
  return runTask(fetch(url, std::move(range))).get();
}

// The service sending `body` in pieces of `chunkSize` bytes, `chunkDelay` apart.
ScriptedResponse crawlingMediaAnswer(const std::string& body, std::size_t chunkSize, std::chrono::milliseconds chunkDelay) {
  ScriptedResponse answer;
  answer.body = body;
  answer.mode = ScriptedResponse::Mode::slow;
  answer.chunkSize = chunkSize;
  answer.chunkDelay = chunkDelay;
  return answer;
}

class MediaStreamProxyTest : public ::testing::Test {
 protected:
  MediaStreamProxyTest() {
    cache_ = std::make_shared<OfflineMediaCache>(OfflineMediaCache::Options{nullptr, nullptr, std::make_shared<FakeLibrary>()});
    proxy_ = std::make_unique<MediaStreamProxy>(cache_);
  }

  // Members are destroyed in reverse order: the proxy goes first, then the cache and the service,
  // and the folder they work in goes last.
  CacheFolder folder_;
  TestHttpServer upstream_;
  std::shared_ptr<OfflineMediaCache> cache_;
  std::unique_ptr<MediaStreamProxy> proxy_;
};

TEST_F(MediaStreamProxyTest, AnswersRangesOfACachedItem) {
  const std::string body = bytesOf(200);
  // With the file already in its final place, the transfer has nothing to fetch, which the empty
  // request list below confirms.
  writeFile(cache_->targetFile("u1", "m1"), body);
  MediaStream stream = proxy_->open(audioItem("m1", 200), "tok", upstream_.url(kPath), "u1");
  ASSERT_TRUE(runTask(stream.transfer->wait()).ok());
  EXPECT_TRUE(upstream_.requests().empty());

  // The last two fields cut the expected bytes out of the body. An empty contentRange expects no
  // such header.
  struct Case {
    std::optional<std::string> range;
    int status;
    std::string contentRange;
    std::size_t first, count;
  };
  // A suffix counts from the end: -50 starts at 200 - 50 = 150, and -500 is clamped to the whole
  // file. An end past the file is clamped too, so 150-999 gives the 50 bytes 150 to 199. An empty
  // suffix and a list of ranges are ignored and get the full body with 200. A start at 200, one
  // past the last byte, or an end before the start gets 416.
  const std::vector<Case> cases = {
      {std::nullopt, 200, "", 0, 200},
      {"bytes=0-", 206, "bytes 0-199/200", 0, 200},
      {"bytes=-500", 206, "bytes 0-199/200", 0, 200},
      {"bytes=-50", 206, "bytes 150-199/200", 150, 50},
      {"bytes=-0", 200, "", 0, 200},
      {"bytes=5-9", 206, "bytes 5-9/200", 5, 5},
      {"bytes=150-999", 206, "bytes 150-199/200", 150, 50},
      {"bytes=0-1,5-6", 200, "", 0, 200},
      {"bytes=200-", 416, "bytes */200", 0, 0},
      {"bytes=10-5", 416, "bytes */200", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range.value_or("(none)"));
    Answer answer = get(stream.url, c.range);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers.getOr("content-range"), c.contentRange);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both bodies.
    EXPECT_TRUE(answer.body == body.substr(c.first, c.count));
    if (c.status != 416) {
      EXPECT_EQ(answer.headers.getOr("accept-ranges"), "bytes");
      EXPECT_EQ(answer.headers.getOr("content-type"), "audio/mpeg");
    }
  }
}

TEST_F(MediaStreamProxyTest, OnlyItsOwnTwoSegmentPathsAreKnown) {
  writeFile(cache_->targetFile("u1", "m1"), "abc");
  MediaStream stream = proxy_->open(audioItem("m1", 3), "tok", upstream_.url(kPath), "u1");
  const std::string base = "http://127.0.0.1:" + std::to_string(proxy_->port()) + "/";
  EXPECT_EQ(stream.url, base + proxy_->prefix() + "/m1");
  EXPECT_EQ(proxy_->prefix().size(), 32u);
  // Four ways to miss: a wrong first segment, a third segment, an id that was not opened, and an
  // encoded "..".
  EXPECT_EQ(get(base + "other/m1").status, 404);
  EXPECT_EQ(get(base + proxy_->prefix() + "/m1/x").status, 404);
  EXPECT_EQ(get(base + proxy_->prefix() + "/m2").status, 404);
  EXPECT_EQ(get(base + proxy_->prefix() + "/%2E%2E").status, 404);
  EXPECT_EQ(get(stream.url).body, "abc");
  // Drops every track that is not listed. The address of m1 worked a moment ago and is now
  // unknown, although its file is still on disk.
  proxy_->keepOnly({"m2"});
  EXPECT_EQ(get(stream.url).status, 404);
}

TEST_F(MediaStreamProxyTest, ServesThePartialWhileItGrows) {
  const std::string body = bytesOf(150000);
  // 15 pieces 10 ms apart: the transfer takes about 150 ms, long enough for the player to be
  // reading in the middle of it.
  ScriptedResponse slow = crawlingMediaAnswer(body, 10000, std::chrono::milliseconds(10));
  slow.contentType = "audio/mpeg";
  upstream_.on("GET", kPath, slow);
  MediaStream stream = proxy_->open(audioItem("m1", 150000), "tok", upstream_.url(kPath), "u1");
  // The player asks before the first byte arrives and reads while the file grows.
  Answer answer = get(stream.url, "bytes=0-");
  // The range can be answered before any byte is there, because the item itself states the total
  // size of 150000.
  EXPECT_EQ(answer.status, 206);
  EXPECT_TRUE(answer.body == body);
  ASSERT_TRUE(runTask(stream.transfer->wait()).ok());
  EXPECT_TRUE(readFile(folder_.media("u1", "m1")) == body);
  // The player's read and the cache's download share a single request to the service.
  EXPECT_EQ(upstream_.requests().size(), 1u);
  // Once complete, the same address serves the final file.
  EXPECT_TRUE(get(stream.url, "bytes=149990-").body == body.substr(149990));
}

TEST_F(MediaStreamProxyTest, ReadersAtDifferentPlacesOfAGrowingFileGetTheirExactBytes) {
  const std::string body = bytesOf(400000);
  ScriptedResponse slow = crawlingMediaAnswer(body, 20000, std::chrono::milliseconds(5));
  upstream_.on("GET", kPath, slow);
  MediaStream stream = proxy_->open(audioItem("m1", 400000), "tok", upstream_.url(kPath), "u1");
  // One reader from the start, one whose range starts and ends inside chunks of the transfer, and
  // one that comes late, behind the transfer's newest bytes: all at once while the file grows.
  struct Case {
    std::string range;
    std::size_t first, count;
  };
  // The pieces are 20000 bytes long, so 25005 lies inside the second and 60010 inside the fourth.
  // Both ends of a range belong to it: 60010 - 25005 + 1 = 35006 bytes.
  const std::vector<Case> cases = {{"bytes=0-", 0, 400000}, {"bytes=25005-60010", 25005, 35006}, {"bytes=3-", 3, 399997}};
  const std::string partial = folder_.media("u1", "m1") + ".part";
  // Size of the partial on disk, or 0 while it does not exist yet.
  auto written = [&partial] {
    struct stat st {};
    return ::stat(partial.c_str(), &st) == 0 ? st.st_size : 0;
  };
  async::TaskScope scope;
  // Sized up front, as each callback fills its own slot. An empty slot means that the reader is
  // still busy.
  std::vector<std::optional<async::Outcome<Answer>>> answers(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The late reader starts only when 100000 bytes are on disk, so its first bytes come from well
    // behind the end of the partial.
    if (i == 2) {
      ASSERT_TRUE(runUntil([&] { return written() >= 100000; }));
    }
    auto task = fetch(stream.url, cases[i].range);
    // The index is captured by value, since the loop has moved on by the time the callback runs.
    async::spawn(scope, std::move(task), [&answers, i](async::Outcome<Answer> outcome) { answers[i] = std::move(outcome); });
  }
  ASSERT_TRUE(runUntil([&] { return answers[0] && answers[1] && answers[2]; }));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].range);
    ASSERT_TRUE(answers[i]->ok());
    const Answer& answer = answers[i]->get();
    EXPECT_EQ(answer.status, 206);
    EXPECT_TRUE(answer.body == body.substr(cases[i].first, cases[i].count));
  }
  ASSERT_TRUE(runTask(stream.transfer->wait()).ok());
  EXPECT_TRUE(readFile(folder_.media("u1", "m1")) == body);
}

TEST_F(MediaStreamProxyTest, ReadersOfBytesNotOnDiskYetGetThemExactlyFromMemory) {
  const std::string body = bytesOf(300000);
  upstream_.on("GET", kPath, crawlingMediaAnswer(body, 5000, std::chrono::milliseconds(1)));
  // The disk writer runs on the shared thread pool: while every worker is taken, the transfer's
  // pieces stay in memory, as they do on a slow disk.
  corvanta::test::BusyWorkers pool;
  // Opened only after the workers are taken, so the disk writer cannot slip in before the test
  // begins.
  MediaStream stream = proxy_->open(audioItem("m1", 300000), "tok", upstream_.url(kPath), "u1");
  const OfflineMediaKey key{"u1", "m1"};
  // Counts what has arrived from the service, whether or not it is on disk; nothing can be written
  // yet, so this cannot be read from the partial's size.
  ASSERT_TRUE(runUntil([&] { return OfflineMediaCache::receivedEnd(key).value_or(0) >= 150000; }));
  // Many small pieces in memory: first chunks made up from several of them, starting inside a piece
  // and 5 bytes before a piece's end, and a range that ends inside a later piece.
  struct Case {
    std::string range;
    std::size_t first, count;
  };
  // The pieces are 5000 bytes long: 4995 is 5 bytes before the end of the first one, and the range
  // covers 149999 - 4995 + 1 = 145005 bytes. Both ranges start in data that has already been
  // received.
  const std::vector<Case> cases = {{"bytes=3-", 3, 299997}, {"bytes=4995-149999", 4995, 145005}};
  async::TaskScope scope;
  std::vector<std::optional<async::Outcome<Answer>>> answers(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto task = fetch(stream.url, cases[i].range);
    async::spawn(scope, std::move(task), [&answers, i](async::Outcome<Answer> outcome) { answers[i] = std::move(outcome); });
  }
  // The responses' first chunks leave before the disk has any byte.
  ASSERT_TRUE(runUntil([&] { return OfflineMediaCache::receivedEnd(key).value_or(0) >= 250000; }));
  // The readers started at 150000 received bytes, and the workers stayed taken until 250000. Only
  // from here on can the pieces reach the disk and the transfer finish.
  pool.release();
  ASSERT_TRUE(runUntil([&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }); }));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].range);
    ASSERT_TRUE(answers[i]->ok());
    EXPECT_EQ(answers[i]->get().status, 206);
    EXPECT_TRUE(answers[i]->get().body == body.substr(cases[i].first, cases[i].count));
  }
  ASSERT_TRUE(runTask(stream.transfer->wait()).ok());
  EXPECT_TRUE(readFile(folder_.media("u1", "m1")) == body);
}

TEST_F(MediaStreamProxyTest, ATailRequestBeyondTheTransferIsAnsweredFromTheServiceAtOnce) {
  const std::string body = bytesOf(400000);
  // Answers by the range asked for: the tail comes back at once, anything else crawls.
  upstream_.onHandler("GET", kPath, [&](const corvanta::test::RecordedRequest& r) {
    ScriptedResponse answer;
    answer.body = body;
    if (r.header("range") == "bytes=399000-") {
      answer.status = 206;
      answer.body = body.substr(399000);
      answer.headers = {{"Content-Range", "bytes 399000-399999/400000"}};
      return answer;
    }
    // The cache's own transfer crawls.
    answer.mode = ScriptedResponse::Mode::slow;
    // 400 pieces 20 ms apart make the full transfer last about 8 seconds, so a tail that had to
    // wait for it would be noticed.
    answer.chunkSize = 1000;
    answer.chunkDelay = std::chrono::milliseconds(20);
    return answer;
  });
  MediaStream stream = proxy_->open(audioItem("m1", 400000), "tok", upstream_.url(kPath), "u1");
  Answer tail = get(stream.url, "bytes=399000-");
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.headers.getOr("content-range"), "bytes 399000-399999/400000");
  EXPECT_TRUE(tail.body == body.substr(399000));
  // The transfer is still running, so the tail was not answered by waiting for it.
  EXPECT_FALSE(stream.transfer->finished());
  // The cache's own request may reach the service after the tail's answer is back.
  ASSERT_TRUE(runUntil([&] { return upstream_.count("GET", kPath) >= 2u; }));
  // One request from the cache and one for the tail.
  EXPECT_EQ(upstream_.count("GET", kPath), 2u);
  proxy_->close();
  // Nothing is kept, so the crawling transfer is cancelled and the test need not sit through the
  // rest of it.
  cache_->cancelPrefetchesExcept("u1", {});
  ASSERT_TRUE(runUntil([&] { return stream.transfer->finished(); }));
}

// A request for bytes well past what the transfer has received (a seek forward), or for any bytes
// from where a transfer that broke off left off, is answered from the service at once: the transfer
// would take long to get there, or never would.
TEST_F(MediaStreamProxyTest, ARequestPastWhatTheTransferHasIsAnsweredFromTheServiceAtOnce) {
  struct Case {
    const char* mediaId;
    ScriptedResponse::Mode transfer;  // how the service answers the cache's own requests
    std::int64_t first;               // of the player's request
  };
  // The three places asked for: far ahead of a crawling transfer, well past the 1000 bytes that a
  // broken one delivered, and exactly at byte 1000, the first one that is missing.
  for (const Case& c : {Case{"crawls", ScriptedResponse::Mode::slow, 200000},
                        Case{"broke", ScriptedResponse::Mode::broken, 50000},
                        Case{"brokeWhereAsked", ScriptedResponse::Mode::broken, 1000}}) {
    SCOPED_TRACE(c.mediaId);
    upstream_.clearRequests();
    const std::string path = std::string("/api/v1/telegram/media/") + c.mediaId + "/content";
    const std::string body = bytesOf(400000);
    const std::string wanted = "bytes=" + std::to_string(c.first) + "-";
    upstream_.onHandler("GET", path, [&](const corvanta::test::RecordedRequest& r) {
      ScriptedResponse answer;
      std::size_t from = 0;
      // Skips the six characters of "bytes="; the number ends at the dash, so "bytes=50000-" gives
      // 50000.
      if (const std::string range = r.header("range"); !range.empty()) from = std::stoul(range.substr(6));
      answer.body = body.substr(from);
      if (from > 0) {
        answer.status = 206;
        answer.headers = {{"Content-Range", "bytes " + std::to_string(from) + "-399999/400000"}};
      }
      // The player's range is answered whole and at once. The crawling or breaking mode set below
      // applies only to requests with another range or none.
      if (r.header("range") == wanted) return answer;
      answer.mode = c.transfer;
      answer.chunkSize = 1000;
      answer.chunkDelay = std::chrono::milliseconds(20);
      answer.breakAfter = 1000;
      return answer;
    });
    MediaStream stream = proxy_->open(audioItem(c.mediaId, 400000), "tok", upstream_.url(path), "u1");
    // A broken transfer has to be over, with its error set, before the player asks; otherwise the
    // request would meet one that is still running.
    if (c.transfer == ScriptedResponse::Mode::broken) {
      ASSERT_TRUE(runUntil([&] { return stream.transfer->finished(); }));
      ASSERT_TRUE(stream.transfer->error());
    }
    Answer answer = get(stream.url, wanted);
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.headers.getOr("content-range"), "bytes " + std::to_string(c.first) + "-399999/400000");
    EXPECT_TRUE(answer.body == body.substr(static_cast<std::size_t>(c.first)));
    const auto& requests = upstream_.requests();
    // The player's request goes to the service exactly once.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [&](const corvanta::test::RecordedRequest& r) { return r.header("range") == wanted; }),
              1);
    // The handler refers to this round's body and range, so the transfer has to end before the
    // round does. The next round starts with a new proxy.
    proxy_->close();
    cache_->cancelPrefetchesExcept("u1", {});
    ASSERT_TRUE(runUntil([&] { return stream.transfer->finished(); }));
    proxy_ = std::make_unique<MediaStreamProxy>(cache_);
  }
}

TEST_F(MediaStreamProxyTest, AnItemWithoutSizeStreamsUntilItsTransferEnds) {
  const std::string body = bytesOf(30000);
  ScriptedResponse slow = crawlingMediaAnswer(body, 7000, std::chrono::milliseconds(5));
  upstream_.on("GET", kPath, slow);
  MediaStream stream = proxy_->open(audioItem("m1", std::nullopt), "tok", upstream_.url(kPath), "u1");
  Answer answer = get(stream.url, "bytes=100-");
  // Without a known size there is no total to state in a partial answer, so the range is ignored:
  // the player gets 200, no length, and the body from byte 0, not from 100.
  EXPECT_EQ(answer.status, 200);
  EXPECT_FALSE(answer.contentLength);
  EXPECT_TRUE(answer.body == body);
}

TEST_F(MediaStreamProxyTest, AnItemOfNoOrNegativeSizeIsServedWholeWithoutALength) {
  const std::string body = bytesOf(200);
  writeFile(cache_->targetFile("u1", "m1"), body);
  struct Case {
    std::optional<std::int64_t> size;
    std::optional<std::string> range;
  };
  // A negative size is handled like a missing one, with or without a range. The file has 200
  // bytes, so -200 also checks that the sign is not simply dropped.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt}, {-1, std::nullopt}, {-200, std::nullopt},
      {-1, "bytes=5-9"},            {-5000, "bytes=0-"}, {-1, "bytes=-50"},
  };
  for (const auto& c : cases) {
    // A size of 0 in the trace means that the item has none.
    SCOPED_TRACE(std::to_string(c.size.value_or(0)) + " " + c.range.value_or("(none)"));
    MediaStream stream = proxy_->open(audioItem("m1", c.size), "tok", upstream_.url(kPath), "u1");
    ASSERT_TRUE(runTask(stream.transfer->wait()).ok());
    Answer answer = get(stream.url, c.range);
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.contentLength);
    EXPECT_EQ(answer.headers.getOr("content-range"), "");
    EXPECT_TRUE(answer.body == body);
  }
  EXPECT_TRUE(upstream_.requests().empty());
}

TEST_F(MediaStreamProxyTest, PassesRemoteRequestsThroughWithTheTokenAndRange) {
  const std::string body = bytesOf(1000);
  upstream_.onHandler("GET", kPath, [&](const corvanta::test::RecordedRequest& r) {
    ScriptedResponse answer;
    answer.status = 206;
    answer.body = body.substr(100, 50);
    answer.contentType = "video/mp4";
    // Sends the received request id back, as a service would.
    answer.headers = {{"Content-Range", "bytes 100-149/1000"}, {"Accept-Ranges", "bytes"}, {"X-Request-Id", r.header("x-request-id")}};
    return answer;
  });
  int failures = 0;
  auto item = audioItem("m1", 1000);
  const std::string url = proxy_->openRemote(item, "tok", [&](std::exception_ptr) { ++failures; }, upstream_.url(kPath));
  Answer answer = get(url, "bytes=100-149");
  EXPECT_EQ(answer.status, 206);
  EXPECT_TRUE(answer.body == body.substr(100, 50));
  EXPECT_EQ(answer.headers.getOr("content-range"), "bytes 100-149/1000");
  EXPECT_EQ(answer.headers.getOr("content-type"), "video/mp4");
  // The player set only the range; the token, the build and the request id are not part of what
  // fetch() puts into its request.
  const auto& sent = upstream_.requests().at(0);
  EXPECT_EQ(sent.header("range"), "bytes=100-149");
  EXPECT_EQ(sent.header("authorization"), "Bearer tok");
  EXPECT_FALSE(sent.header("x-client-build").empty());
  EXPECT_EQ(sent.header("x-request-id").size(), 32u);
  EXPECT_EQ(failures, 0);
  // The pass-through stores nothing: not even the user's folder was made.
  EXPECT_FALSE(fileExists(folder_.userDir("u1")));
}

TEST_F(MediaStreamProxyTest, PassesALargeRemoteBodyThroughWholeAndInOrder) {
  // Several megabytes: more than the proxy keeps queued for the player at once.
  const std::string body = bytesOf(5 * 1024 * 1024 + 123);
  ScriptedResponse answer;
  answer.body = body;
  answer.contentType = "video/mp4";
  upstream_.on("GET", kPath, answer);
  int failures = 0;
  const std::string url =
      proxy_->openRemote(audioItem("m1", body.size()), "tok", [&](std::exception_ptr) { ++failures; }, upstream_.url(kPath));
  Answer got = get(url);
  EXPECT_EQ(got.status, 200);
  // The length announced by the service reaches the player unchanged.
  EXPECT_EQ(got.contentLength, static_cast<std::int64_t>(body.size()));
  EXPECT_TRUE(got.body == body);
  EXPECT_EQ(failures, 0);
}

TEST_F(MediaStreamProxyTest, APlayerThatLeavesMidBodyStopsThePassThroughWithoutAFailure) {
  // The service announces far more than it ever sends, so its request ends only when closed.
  const std::string piece = bytesOf(200000);
  // 1000 pieces of 200000 bytes are announced, but the loop below stops at 100, so the response
  // can never complete by itself.
  const std::int64_t announced = 1000 * static_cast<std::int64_t>(piece.size());
  SoupServerMessage* held = nullptr;
  bool serviceRequestClosed = false;
  RawServer service([&](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_headers_set_content_length(soup_server_message_get_response_headers(msg), announced);
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, piece.data(), piece.size());
    // The swapped form hands the flag's address to the callback as its first argument. The plus
    // sign turns the lambda into the function pointer that G_CALLBACK needs.
    g_signal_connect_swapped(msg, "finished", G_CALLBACK(+[](bool* closed) { *closed = true; }), &serviceRequestClosed);
    // Kept so that the test can add more of the body after the handler has returned.
    held = msg;
  });
  int failures = 0;
  const std::string url =
      proxy_->openRemote(audioItem("m1", announced), "tok", [&](std::exception_ptr) { ++failures; }, service.url(kPath));
  auto readSome = [](std::string address) -> async::Task<std::size_t> {
    network::SoupHttpClient client;
    network::HttpRequest request;
    request.url = address;
    network::HttpResponse response = co_await client.send(request);
    std::string first = co_await response.body->read(1000);
    co_return first.size();  // the client closes its connection here
  };
  ASSERT_GT(runTask(readSome(url)).get(), 0u);
  int sent = 1;
  // Each turn sends one more piece, which gives the proxy something to forward to the connection
  // the player has left. The message is touched only until it reports that it is finished.
  EXPECT_TRUE(runUntil([&] {
    if (!serviceRequestClosed && sent < 100) {
      soup_message_body_append(soup_server_message_get_response_body(held), SOUP_MEMORY_COPY, piece.data(), piece.size());
      soup_server_message_unpause(held);
      ++sent;
    }
    return serviceRequestClosed;
  }));
  // A player that goes away is no fault of the track, so the callback stays silent.
  EXPECT_EQ(failures, 0);
}

// A player that seeks leaves its response and asks again for its new position at once: the service's
// connection went down with the response left, and the next request finds a new one open already.
TEST_F(MediaStreamProxyTest, APlayerThatSeeksFindsAConnectionToTheServiceOpen) {
  // A service of its own, so that its connection count starts at zero.
  TestHttpServer service;
  const std::string body = bytesOf(200000);
  // 50 pieces 5 ms apart take about 250 ms, so the body is still under way when the player leaves
  // after 1000 bytes.
  service.on("GET", kPath, crawlingMediaAnswer(body, 4000, std::chrono::milliseconds(5)));
  const std::string url = proxy_->openRemote(audioItem("m1", body.size()), "tok", nullptr, service.url(kPath));
  auto readSome = [](std::string address) -> async::Task<std::string> {
    network::SoupHttpClient client;
    network::HttpRequest request;
    request.url = address;
    request.headers.set("range", "bytes=100-");
    network::HttpResponse response = co_await client.send(request);
    co_return co_await response.body->read(1000);  // the client closes its connection here
  };
  EXPECT_EQ(runTask(readSome(url)).get().size(), 1000u);
  // The second connection appears before the player has asked again: the proxy opens it once the
  // first is lost.
  ASSERT_TRUE(runUntil([&] { return service.connections() == 2; }));
  corvanta::test::drainMainLoop();

  EXPECT_EQ(get(url, "bytes=150000-").status, 200);  // this service ignores ranges
  EXPECT_EQ(service.requests().back().header("range"), "bytes=150000-");
  // Still 2, so the seek used the waiting connection instead of opening a third.
  EXPECT_EQ(service.connections(), 2);
}

TEST_F(MediaStreamProxyTest, ARedirectReachesThePlayerAndFailsTheTrackOnce) {
  // The redirect must be handed on, not followed: the player sees the 302 itself with an empty
  // body.
  ScriptedResponse redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", "http://example.invalid/"}};
  upstream_.on("GET", kPath, redirect);
  std::vector<std::string> failures;
  const std::string url = proxy_->openRemote(
      audioItem("m1", 10), "tok",
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& error) {
          failures.push_back(error.what());
        }
      },
      upstream_.url(kPath));
  Answer first = get(url);
  Answer second = get(url);
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.body, "");
  EXPECT_EQ(second.status, 302);
  // Both requests reached the service and both were refused, but the track reports its failure
  // only the first time.
  EXPECT_EQ(failures, std::vector<std::string>{"Media response refused"});
  EXPECT_EQ(upstream_.requests().size(), 2u);
}

TEST_F(MediaStreamProxyTest, RemoteRefusalsMapToTheirErrors) {
  upstream_.on("GET", kPath, ScriptedResponse::json(404, ""));
  std::exception_ptr failure;
  const std::string url = proxy_->openRemote(audioItem("m1", 10), "tok", [&](std::exception_ptr e) { failure = e; },
                                             upstream_.url(kPath));
  EXPECT_EQ(get(url).status, 404);
  // The stored exception is wrapped in an outcome because the helper checks outcomes. A 404 has to
  // arrive as the error for media that is gone.
  EXPECT_TRUE(network::test::failedWith<OfflineMediaGoneException>(async::Outcome<void>{failure}));
}

TEST_F(MediaStreamProxyTest, CloseDropsTracksAndTheNextOpenBindsAgain) {
  writeFile(cache_->targetFile("u1", "m1"), "abc");
  MediaStream stream = proxy_->open(audioItem("m1", 3), "tok", upstream_.url(kPath), "u1");
  // Copied before the close, to compare it with the prefix after the next open.
  const std::string prefix = proxy_->prefix();
  proxy_->close();
  // With its track dropped, the id has no address any more.
  EXPECT_EQ(proxy_->urlFor("m1"), "");
  MediaStream again = proxy_->open(audioItem("m1", 3), "tok", upstream_.url(kPath), "u1");
  EXPECT_EQ(proxy_->prefix(), prefix);
  // The address comes from the new stream, since the proxy has bound its socket anew; only the
  // prefix is known to be the same.
  EXPECT_EQ(get(again.url).body, "abc");
}

}  // namespace
}  // namespace corvanta::offline_media
