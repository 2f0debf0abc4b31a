/*
 * Checks the media update stream: how lines of a server-sent body become events, and how the
 * stream ends on the end of the body, a bad event, a refusal, a cancel or a failed connection. A
 * test scripts the answer, opens a watch and pulls events through next(), mostly by way of
 * readAll(). The request goes out with the first read, so the answer has to be in place before
 * reading starts. Events gather in a shared list that is not emptied between streams.
 */
#include <gtest/gtest.h>

#include "core/network/network_errors.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"

namespace corvanta::telegram_sources::test {
namespace {

using Mode = ScriptedResponse::Mode;

class MediaUpdateStreamTest : public ::testing::Test, public RepositoryFixture {
 protected:
  // Reads the stream to its end (or its error); the events read so far are in `events_`.
  async::Outcome<void> readAll(MediaUpdateStream& stream) { return run(drain(&stream, &events_)); }

  // An empty optional from next() ends the loop. An exception leaves through the coroutine and
  // becomes the outcome's error, while events already stored stay in the list. Both pointers must
  // stay valid until the task is done.
  static async::Task<void> drain(MediaUpdateStream* stream, std::vector<TelegramMediaUpdate>* out) {
    while (auto event = co_await stream->next()) out->push_back(*event);
  }

  // Calling it again replaces the answer for later requests, which the tests that read several
  // streams rely on.
  void serve(std::string body, Mode mode = Mode::whole) {
    auto response = ScriptedResponse::withMode(mode, std::move(body));
    response.contentType = "text/event-stream";
    server_.on("GET", api("/telegram/media/updates"), response);
  }

  std::vector<TelegramMediaUpdate> events_;
};

TEST_F(MediaUpdateStreamTest, ReadsOneEventPerDataLine) {
  // Mixes the line endings CRLF, LF and a lone CR. "data:" without a following space is skipped,
  // as are the event, id and comment lines. Data lines need no blank line between them, and the
  // last one counts although the body ends without a line break.
  serve("event: update\n"
        "data: {\"state\":\"connected\",\"changed_chat_ids\":[1,2,2.7]}\r\n"
        "\n"
        ": comment\r"
        "data:{\"state\":\"ignored\"}\n"
        "id: 4\n"
        "data: {}\r"
        "data: {\"state\":\"تازه\",\"changed_chat_ids\":[-5]}");
  auto stream = repository_->watchMediaUpdates("tk");
  EXPECT_EQ(server_.requests().size(), 0u) << "nothing is sent before the first read";
  auto outcome = readAll(*stream);
  ASSERT_TRUE(outcome.ok()) << errorText(outcome);
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].state, "connected");
  // 2.7 is cut to 2 and falls together with the 2 already in the set.
  EXPECT_EQ(events_[0].changedChatIds, (std::set<std::int64_t>{1, 2}));
  // An empty object is a valid event: a missing state reads as "disconnected" and missing ids as
  // none.
  EXPECT_EQ(events_[1].state, "disconnected");
  EXPECT_TRUE(events_[1].changedChatIds.empty());
  EXPECT_EQ(events_[2].state, "تازه");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method, "GET");
  EXPECT_EQ(server_.requests()[0].header("authorization"), "Bearer tk");
}

TEST_F(MediaUpdateStreamTest, LinesSplitAcrossPiecesOfTheBodyAreJoined) {
  auto response = ScriptedResponse::withMode(Mode::slow, "data: {\"state\":\"a\"}\r\ndata: {\"state\":\"b\"}\r\n");
  // The first piece is just "dat", and no event fits into a single piece, so the reader has to
  // keep partial lines until their end arrives.
  response.chunkSize = 3;
  response.chunkDelay = std::chrono::milliseconds(1);
  server_.on("GET", api("/telegram/media/updates"), response);
  auto stream = repository_->watchMediaUpdates("tk");
  ASSERT_TRUE(readAll(*stream).ok());
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].state, "b");
}

TEST_F(MediaUpdateStreamTest, ABodyWithoutDataLinesIsAnEmptyStream) {
  serve("event: ping\n\n");
  auto stream = repository_->watchMediaUpdates("tk");
  ASSERT_TRUE(readAll(*stream).ok());
  EXPECT_TRUE(events_.empty());
}

TEST_F(MediaUpdateStreamTest, ABadEventEndsTheStreamWithItsError) {
  // In turn: not an object, a state that is no string, an id that is no number, malformed JSON,
  // and a byte that is not valid UTF-8.
  for (std::string bad : {"data: [1,2]\n", "data: {\"state\":3}\n", "data: {\"changed_chat_ids\":[\"x\"]}\n",
                          "data: {not json\n", "data: {\"state\":\"\xff\"}\n"}) {
    SCOPED_TRACE(bad);
    events_.clear();
    // The bad line sits between two good ones, to show that the event before it is delivered and
    // the one after it is not.
    serve("data: {\"state\":\"ok\"}\n" + bad + "data: {}\n");
    auto stream = repository_->watchMediaUpdates("tk");
    auto outcome = readAll(*stream);
    EXPECT_FALSE(outcome.ok());
    // The service did answer the request, so a bad body is not reported as a refusal.
    EXPECT_FALSE(sourcesError(outcome));
    EXPECT_EQ(events_.size(), 1u);
    EXPECT_FALSE(run(stream->next()).value->has_value()) << "the stream stays ended";
  }
}

TEST_F(MediaUpdateStreamTest, ARefusedStreamKeepsTheRefusalsStatusCodeAndRetryAfter) {
  struct Case {
    int status;
    std::string body;
    std::string retryAfter;
    TelegramSourcesFailure failure;
    std::string message;
    std::optional<std::string> code;
    std::optional<int> seconds;
  };
  // A detail string becomes the message, as in the 429 case. An empty body, HTML, or a detail
  // object with just a code leads to the fallback text with the status, and the code is kept where
  // there is one.
  const std::vector<Case> cases = {
      {401, "", "", TelegramSourcesFailure::unauthorized, "Watching Telegram media failed (401)", std::nullopt,
       std::nullopt},
      {403, R"({"detail":{"code":"account_suspended"}})", "", TelegramSourcesFailure::forbidden,
       "Watching Telegram media failed (403)", "account_suspended", std::nullopt},
      {429, R"({"detail":"Too many"})", "12", TelegramSourcesFailure::rateLimited, "Too many", std::nullopt, 12},
      {500, "<html/>", "", TelegramSourcesFailure::unexpected, "Watching Telegram media failed (500)", std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto response = ScriptedResponse::json(c.status, c.body);
    if (!c.retryAfter.empty()) response.headers["Retry-After"] = c.retryAfter;
    server_.on("GET", api("/telegram/media/updates"), response);
    auto stream = repository_->watchMediaUpdates("tk");
    auto outcome = readAll(*stream);
    auto error = sourcesError(outcome);
    ASSERT_TRUE(error) << errorText(outcome);
    EXPECT_EQ(error->failure(), c.failure);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(error->statusCode(), c.status);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->retryAfterSeconds(), c.seconds);
    EXPECT_FALSE(network::isNetworkFailure(outcome.error)) << "a refusal is no network failure";
  }
}

TEST_F(MediaUpdateStreamTest, EachWatchOpensItsOwnRequestAfterTheLastEnded) {
  serve("data: {\"state\":\"one\"}\n");
  auto first = repository_->watchMediaUpdates("tk");
  ASSERT_TRUE(readAll(*first).ok());
  serve("data: {\"state\":\"two\"}\n");
  auto second = repository_->watchMediaUpdates("tk2");
  ASSERT_TRUE(readAll(*second).ok());
  // One event from each stream, as the list was not cleared in between.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].state, "two");
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[1].header("authorization"), "Bearer tk2");
}

TEST_F(MediaUpdateStreamTest, AStreamHasNoTimeOutAndCancelEndsIt) {
  // The event line is 24 bytes and fits into the first piece of 32. The newlines after it would
  // take 32768 pieces at 50 ms, about 27 minutes, so the end seen below comes from cancel() and
  // not from the body.
  auto response = ScriptedResponse::withMode(Mode::slow, "data: {\"state\":\"first\"}\n" + std::string(1 << 20, '\n'));
  response.chunkSize = 32;
  response.chunkDelay = std::chrono::milliseconds(50);
  server_.on("GET", api("/telegram/media/updates"), response);
  auto stream = repository_->watchMediaUpdates("tk");
  auto event = run(stream->next());
  ASSERT_TRUE(event.ok()) << errorText(event);
  ASSERT_TRUE(event.value->has_value());
  EXPECT_EQ((*event.value)->state, "first");
  stream->cancel();
  auto after = run(stream->next());
  // A cancelled stream ends like a finished one, with no event and no error.
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after.value->has_value());
}

// A silence longer than the client's I/O time-out, before the first event and between two, leaves
// the stream open; an ordinary request on the same client does time out.
TEST_F(MediaUpdateStreamTest, SilenceLongerThanTheClientsIoTimeOutKeepsTheStreamOpen) {
  auto client = std::make_shared<network::SoupHttpClient>(std::chrono::seconds(1));
  HttpTelegramSourcesRepository repository(server_.url("/api/v1/"), client);
  const std::string first = "data: {\"state\":\"one\"}\n";
  const std::string second = "data: {\"state\":\"two\"}\n";
  auto quiet = ScriptedResponse::withMode(Mode::slow, first + second);
  // Both events are 22 bytes long, so each piece carries exactly one, and the pause of 1.5 seconds
  // is longer than the time-out of one second.
  quiet.chunkSize = first.size();
  quiet.chunkDelay = std::chrono::milliseconds(1500);
  server_.on("GET", api("/telegram/media/updates"), quiet);
  auto stream = repository.watchMediaUpdates("tk");
  auto outcome = readAll(*stream);
  ASSERT_TRUE(outcome.ok()) << errorText(outcome);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].state, "two");

  // The counter-check: without it, a client whose time-out had no effect would pass as well.
  server_.on("GET", "/silent", ScriptedResponse::withMode(Mode::hang));
  auto plain = run(client->get(server_.url("/silent")));
  EXPECT_TRUE(network::test::failedWith<network::SocketException>(plain)) << errorText(plain);
}

TEST_F(MediaUpdateStreamTest, AFailedConnectionPassesThroughUnwrapped) {
  // Counts on nothing listening on port 1 of the local machine, so the connection fails before
  // there is an answer.
  HttpTelegramSourcesRepository closed("http://127.0.0.1:1/api/v1");
  auto stream = closed.watchMediaUpdates("tk");
  auto outcome = readAll(*stream);
  ASSERT_FALSE(outcome.ok());
  // The network error reaches the reader as it is, so callers can tell an unreachable service from
  // a refusal.
  EXPECT_FALSE(sourcesError(outcome));
  EXPECT_TRUE(network::isNetworkFailure(outcome.error));
}

}  // namespace
}  // namespace corvanta::telegram_sources::test
