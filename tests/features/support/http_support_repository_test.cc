/*
 * Runs the support repository and the Telegram status reader over HTTP against a scripted local
 * server, checking both the requests sent and what the answers turn into. A test scripts an answer
 * with server_.on, runs the call with runTask and then reads the outcome or the recorded requests.
 * Errors are unpacked by failureOf. Timeouts go through runSilent, which moves a fake clock
 * instead of waiting and relies on the server having no earlier requests recorded.
 */
#include "features/support/data/http_support_repository.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/soup_http_client.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::support {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::failedWith;
using network::test::runTask;

// The repository is given only /api/v1/ and adds the support part itself, so scripted paths need
// this full prefix.
constexpr const char* kBase = "/api/v1/support";

class HttpSupportRepositoryTest : public testing::Test {
 protected:
  // The argument starts with a slash: "/close" becomes "/api/v1/support/close".
  std::string path(const std::string& rest) const { return kBase + rest; }
  template <typename T>
  static SupportException failureOf(const async::Outcome<T>& outcome) {
    try {
      // Rethrowing a null exception_ptr is undefined, hence the check.
      if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const SupportException& e) {
      return e;
    } catch (...) {
    }
    ADD_FAILURE() << "no SupportException";
    return SupportException("", SupportFailure::unexpected);
  }
  // Runs `task` while the server holds its answer back, until the fake clock passes `after`.
  template <typename T>
  async::Outcome<T> runSilent(async::Task<T> task, async::Duration after) {
    async::FakeClock clock;
    // The override must be in place before the task starts, so that its time limit is measured on
    // the fake clock. Being declared after the clock, it is also destroyed before it.
    async::ScopedClockOverride useClock(clock);
    async::TaskScope scope;
    std::optional<async::Outcome<T>> outcome;
    async::spawn(scope, std::move(task), [&outcome](async::Outcome<T> o) { outcome = std::move(o); });
    // Moving the clock before the request is under way could miss the start of the time limit. Any
    // request already recorded ends this wait at once, so callers that have made requests clear
    // them first.
    EXPECT_TRUE(corvanta::test::runUntil([this] { return !server_.requests().empty(); }));
    // Stops one millisecond short of the limit, then takes the last one separately, so a limit
    // that is too short fails as clearly as one that is too long.
    clock.advance(after - std::chrono::milliseconds(1));
    // Lets callbacks that are already due run, otherwise an early answer would go unnoticed by the
    // next check.
    corvanta::test::drainMainLoop();
    EXPECT_FALSE(outcome.has_value()) << "answered before the limit";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
    // If the task never finished, an empty outcome is returned instead of reading an empty
    // optional.
    return outcome ? *outcome : async::Outcome<T>{};
  }

  // Must stay above repository_: members are initialised in declaration order, and the repository
  // needs the server's address.
  corvanta::test::TestHttpServer server_;
  HttpSupportRepository repository_{server_.url("/api/v1/"), std::make_shared<network::SoupHttpClient>()};
};

TEST_F(HttpSupportRepositoryTest, EachCallSendsItsRequestWithTheBearerToken) {
  server_.on("GET", path("/conversation"),
             ScriptedResponse::json(200, R"({"id":"c1","status":"waiting_user","messages":[{"id":"m1"}]})"));
  server_.on("POST", path("/messages"), ScriptedResponse::json(201, R"({"message":{"id":"m7","client_message_id":"k1"}})"));
  server_.on("POST", path("/satisfaction"), ScriptedResponse::json(204, ""));
  // The body is not JSON and the call must still succeed, because closing looks only at the
  // status.
  server_.on("POST", path("/close"), ScriptedResponse::json(200, "not json, ignored"));
  server_.on("POST", path("/reopen"), ScriptedResponse::json(200, ""));
  server_.on("GET", path("/telegram"), ScriptedResponse::json(200, R"({"username":"helpdesk"})"));

  auto conversation = runTask(repository_.conversation("tk")).get();
  ASSERT_TRUE(conversation);
  EXPECT_EQ(conversation->status, SupportConversationStatus::waitingUser);
  EXPECT_EQ(conversation->messages.size(), 1u);

  // ordered_json keeps the insertion order, which lets the request body be compared as exact text
  // below. The extra braces around "e" make one object inside the array: [{"e":1}].
  auto diagnostics = SupportDiagnostics(std::make_shared<const nlohmann::ordered_json>(
      nlohmann::ordered_json{{"os_version", "Debian 12"}, {"playback_trace", nlohmann::ordered_json::array({{{"e", 1}}})}}));
  auto sent = runTask(repository_.send("tk", "Hello", std::string("k1"), diagnostics)).get();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, "m7");
  ASSERT_TRUE(runTask(repository_.send("tk", "Bare", std::nullopt, SupportDiagnostics())).ok());
  ASSERT_TRUE(runTask(repository_.rate("tk", "satisfied")).ok());
  ASSERT_TRUE(runTask(repository_.close("tk")).ok());
  ASSERT_TRUE(runTask(repository_.reopen("tk")).ok());
  EXPECT_EQ(runTask(repository_.telegramUsername("tk")).get(), std::optional<std::string>("helpdesk"));

  const auto& requests = server_.requests();
  // Each call finishes before the next begins, so the indexes follow the order above:
  // conversation, two messages, satisfaction, close, reopen, telegram. Stopping on a wrong count
  // keeps the indexed reads in range.
  ASSERT_EQ(requests.size(), 7u);
  for (const auto& r : requests) EXPECT_EQ(r.header("authorization"), "Bearer tk") << r.path;
  EXPECT_EQ(requests[1].header("content-type"), "application/json");
  EXPECT_EQ(requests[1].body,
            R"({"body":"Hello","client_message_id":"k1","diagnostics":{"os_version":"Debian 12","playback_trace":[{"e":1}]}})");
  EXPECT_EQ(requests[2].body, R"({"body":"Bare"})") << "no id and empty diagnostics: neither key";
  EXPECT_EQ(requests[3].body, R"({"satisfaction":"satisfied"})");
  EXPECT_EQ(requests[4].body, "");
  EXPECT_EQ(requests[4].header("content-type"), "");
  EXPECT_EQ(requests[5].path, path("/reopen"));
}

// Separates two kinds of odd answer: valid JSON of the wrong outer shape means there is nothing to
// show, while unreadable text or a wrongly typed messages field is an error.
TEST_F(HttpSupportRepositoryTest, AnswersThatAreNoObjectGiveNothingAndBodiesThatAreNoJsonFail) {
  for (const char* body : {"null", "[]", "\"text\""}) {
    server_.on("GET", path("/conversation"), ScriptedResponse::json(200, body));
    EXPECT_EQ(runTask(repository_.conversation("tk")).get(), std::nullopt) << body;
    server_.on("POST", path("/messages"), ScriptedResponse::json(200, body));
    EXPECT_EQ(runTask(repository_.send("tk", "x", std::nullopt, std::nullopt)).get(), std::nullopt) << body;
    server_.on("GET", path("/telegram"), ScriptedResponse::json(200, body));
    EXPECT_EQ(runTask(repository_.telegramUsername("tk")).get(), std::nullopt) << body;
  }
  // The outer object is fine but message is a string instead of an object, which also counts as no
  // message.
  server_.on("POST", path("/messages"), ScriptedResponse::json(200, R"({"message":"m1"})"));
  EXPECT_EQ(runTask(repository_.send("tk", "x", std::nullopt, std::nullopt)).get(), std::nullopt);

  server_.on("GET", path("/conversation"), ScriptedResponse::json(200, "<html>ok</html>"));
  EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.conversation("tk"))));
  server_.on("GET", path("/conversation"), ScriptedResponse::json(200, R"({"messages":"none"})"));
  EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.conversation("tk"))));
}

TEST_F(HttpSupportRepositoryTest, RefusalsMapToTheirFailureWithTheServicesDetail) {
  struct Case {
    int status;
    std::string body;
    SupportFailure failure;
    std::string message;
  };
  const std::string refused = "The support request was refused";
  // For 409, only the exact detail "conversation_closed" means a closed conversation; different
  // capitals or an empty body mean that consent is required. A detail that is a string is passed
  // on unchanged, even with a status that has no failure of its own, such as 404. A number, an
  // array, HTML or an empty body gives the general message.
  const std::vector<Case> cases = {
      {409, R"({"detail":"conversation_closed"})", SupportFailure::conversationClosed, "conversation_closed"},
      {409, R"({"detail":"Conversation_Closed"})", SupportFailure::consentRequired, "Conversation_Closed"},
      {409, "", SupportFailure::consentRequired, refused},
      {503, R"({"detail":"Nobody is on duty"})", SupportFailure::noSupportAvailable, "Nobody is on duty"},
      {500, "<html><body>Internal error</body></html>", SupportFailure::unexpected, refused},
      {401, R"({"detail":5})", SupportFailure::sessionExpired, refused},
      {429, R"(["detail"])", SupportFailure::rateLimited, refused},
      {404, R"({"detail":"gone"})", SupportFailure::unexpected, "gone"},
  };
  for (const auto& c : cases) {
    server_.on("POST", path("/messages"), ScriptedResponse::json(c.status, c.body));
    auto error = failureOf(runTask(repository_.send("tk", "x", std::nullopt, std::nullopt)));
    EXPECT_EQ(error.failure(), c.failure) << c.status << " " << c.body;
    EXPECT_EQ(error.message(), c.message) << c.status << " " << c.body;
    // The service did answer, so a refusal must not look like a lost connection.
    EXPECT_FALSE(error.isNetworkFailure());
  }
  server_.on("POST", path("/close"), ScriptedResponse::json(401, "{}"));
  auto outcome = runTask(repository_.close("tk"));
  EXPECT_FALSE(network::isNetworkFailure(outcome.error));
  EXPECT_EQ(std::string(failureOf(outcome).what()),
            "SupportException(SupportFailure.sessionExpired): The support request was refused");
}

TEST_F(HttpSupportRepositoryTest, SilenceAndLostConnectionsAreConnectionFailures) {
  server_.on("GET", path("/conversation"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  auto outcome = runSilent(repository_.conversation("tk"), HttpSupportRepository::kTimeout);
  auto timedOut = failureOf(outcome);
  EXPECT_EQ(timedOut.failure(), SupportFailure::connection);
  EXPECT_EQ(timedOut.message(), "The support request timed out");
  EXPECT_TRUE(network::isNetworkFailure(outcome.error));

  server_.clearRequests();
  server_.on("POST", path("/reopen"), ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  auto lost = failureOf(runTask(repository_.reopen("tk")));
  EXPECT_EQ(lost.failure(), SupportFailure::connection);
  // rfind from position 0 tests for a prefix; the rest of the message describes the underlying
  // error and is left open.
  EXPECT_EQ(lost.message().rfind("The support request failed: ", 0), 0u) << lost.message();
}

TEST_F(HttpSupportRepositoryTest, TheTelegramStatusIsUnknownUnlessTheServiceSaysExactly) {
  // The address has no trailing slash here, unlike the repository's, and must work all the same.
  TelegramStatusRepository status(server_.url("/api/v1"), std::make_shared<network::SoupHttpClient>());
  struct Case {
    int code;
    std::string body;
    TelegramConnectionStatus expected;
  };
  // Only status 200 with an exactly spelled value counts: the same body under 201 or 503 gives
  // unknown, and so does "Degraded". None of these cases is an error to the caller.
  const std::vector<Case> cases = {
      {200, R"({"status":"degraded"})", TelegramConnectionStatus::degraded},
      {200, R"({"status":"no_alert"})", TelegramConnectionStatus::noAlert},
      {200, R"({"status":"Degraded"})", TelegramConnectionStatus::unknown},
      {200, R"({"status":3})", TelegramConnectionStatus::unknown},
      {200, "not json", TelegramConnectionStatus::unknown},
      {204, "", TelegramConnectionStatus::unknown},
      {201, R"({"status":"degraded"})", TelegramConnectionStatus::unknown},
      {503, R"({"status":"degraded"})", TelegramConnectionStatus::unknown},
  };
  for (const auto& c : cases) {
    server_.on("GET", path("/telegram-status"), ScriptedResponse::json(c.code, c.body));
    EXPECT_EQ(runTask(status.read("tk")).get(), c.expected) << c.code << " " << c.body;
  }
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tk");

  // The eight requests of the table would end runSilent's wait before the silent request had
  // arrived.
  server_.clearRequests();
  server_.on("GET", path("/telegram-status"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  // Unlike the repository's calls, a timeout here yields a value and no exception.
  EXPECT_EQ(runSilent(status.read("tk"), TelegramStatusRepository::kTimeout).get(), TelegramConnectionStatus::unknown);
}

}  // namespace
}  // namespace corvanta::support
