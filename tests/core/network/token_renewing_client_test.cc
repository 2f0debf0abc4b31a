#include "core/network/token_renewing_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/network/soup_http_client.h"
#include "tests/core/async/run_task.h"
#include "tests/support/test_http_server.h"

namespace corvanta::network {
namespace {

using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;

struct Answer {
  int status = 0;
  std::string body;
};

async::Task<Answer> call(std::shared_ptr<HttpClient> client, std::string url, std::optional<std::string> token,
                         std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  if (token) request.headers.set("authorization", "Bearer " + *token);
  HttpResponse response = co_await client->send(std::move(request));
  Answer answer{response.status, co_await response.text()};
  co_return answer;
}

async::Task<std::string> renewedAs(std::string token) { co_return token; }

async::Task<std::string> renewalFails(std::string) {
  throw std::runtime_error("refresh refused");
  co_return std::string();
}

// The service takes only the token "new"; anything else is refused with a body of its own.
ScriptedResponse onlyTheNewToken(const RecordedRequest& request) {
  if (request.header("authorization") == "Bearer new") return ScriptedResponse::json(200, "ok " + request.body);
  return ScriptedResponse::json(401, R"({"detail":"Not authenticated"})");
}

// A refused call that carried a token is sent once more, whole, with the token the renewal gives for
// the refused one; with no token to give, or the same one, or no token on the call, the caller gets
// the service's first answer as it came.
TEST(TokenRenewingClientTest, ARefusedCallIsSentOnceMoreWithTheRenewedToken) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::optional<std::string> renewed;  // none: the renewal fails
    int status;
    std::size_t sent;
    std::vector<std::string> refusedTokens;
  };
  const std::vector<Case> cases = {
      {"renewed", "old", "new", 200, 2, {"old"}},
      {"renewal fails", "old", std::nullopt, 401, 1, {"old"}},
      {"the same token again", "old", "old", 401, 1, {"old"}},
      {"a call without a token", std::nullopt, "new", 401, 1, {}},
      {"taken at once", "new", "unused", 200, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server;
    server.onHandler("POST", "/playlists", onlyTheNewToken);
    std::vector<std::string> refusedTokens;
    auto renewal = [&c, &refusedTokens]() -> AccessTokenRenewal {
      return [&c, &refusedTokens](std::string refused) -> async::Task<std::string> {
        refusedTokens.push_back(refused);
        if (!c.renewed) return renewalFails(std::move(refused));
        return renewedAs(*c.renewed);
      };
    };
    auto client = std::make_shared<TokenRenewingClient>(std::make_shared<SoupHttpClient>(), renewal);
    auto answer = corvanta::test::runTask(call(client, server.url("/playlists"), c.token, "body")).get();
    EXPECT_EQ(answer.status, c.status);
    // The retry carries the same body; a refusal reaches the caller with the service's own text.
    EXPECT_EQ(answer.body, c.status == 200 ? "ok body" : R"({"detail":"Not authenticated"})");
    EXPECT_EQ(server.count("POST", "/playlists"), c.sent);
    EXPECT_EQ(refusedTokens, c.refusedTokens);
  }
}

// A refusal is kept for the caller while the token is renewed; an endless one is cut, not held
// whole.
TEST(TokenRenewingClientTest, ALongRefusalIsCut) {
  TestHttpServer server;
  const std::string huge(4 * 1024 * 1024, 'x');
  server.on("POST", "/playlists", ScriptedResponse::json(401, huge));
  auto renewal = []() -> AccessTokenRenewal { return renewalFails; };
  auto client = std::make_shared<TokenRenewingClient>(std::make_shared<SoupHttpClient>(), renewal);
  auto answer = corvanta::test::runTask(call(client, server.url("/playlists"), "old", "body")).get();
  EXPECT_EQ(answer.status, 401);
  EXPECT_GT(answer.body.size(), 0u);
  EXPECT_LE(answer.body.size(), 64u * 1024);
  EXPECT_EQ(answer.body, huge.substr(0, answer.body.size()));
}

}  // namespace
}  // namespace corvanta::network
