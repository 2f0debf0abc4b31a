// A call the service refuses with 401, through the program's shared client and the sign-in's own
// renewal, against a loopback service: it is sent again only for the session it was sent with.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;
using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;

async::Task<void> noProbe(network::AbortSignalPtr) { co_return; }

struct Answer {
  int status = 0;
  std::string body;
};

async::Task<Answer> post(std::shared_ptr<network::HttpClient> client, std::string url, std::string token) {
  network::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = R"({"name":"Mine"})";
  request.headers.set("authorization", "Bearer " + token);
  network::HttpResponse response = co_await client->send(std::move(request));
  Answer answer{response.status, co_await response.text()};
  co_return answer;
}

class RefusedCallRenewalTest : public AuthControllerFixture {
 protected:
  static constexpr char kPath[] = "/api/v1/playlists";

  // The program's wiring: the sign-in controller, its renewal of refused tokens, and the shared
  // client over the loopback service.
  void startProgram() {
    auto services = services_;
    auto connectivity = std::make_shared<network::ManualConnectivitySource>(
        std::vector<network::LinkTransport>{network::LinkTransport::wifi});
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        authControllerProvider.overrideWith([services](state::Ref&) { return std::make_unique<AuthController>(services); }),
        telegram_sources::renewRefusedTokensThroughResolver(),
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(connectivity, noProbe);
        }),
    });
    ASSERT_TRUE(corvanta::test::runUntil([this] { return signedInAs(store_->session->userId); }));
  }

  AuthController& controller() { return container_->controller(authControllerProvider); }
  bool signedInAs(const std::string& user) {
    const auto* auth = container_->read(authControllerProvider).valueOrNull();
    return auth && auth->session && auth->session->userId == user;
  }

  // Signs in through the code step with the session the service gives.
  void signIn(const AuthSession& session) {
    repo_->challenges.push_back(challenge("c-" + session.refreshToken));
    controller().requestCode("+1", "en");
    ASSERT_TRUE(corvanta::test::runUntil([this] {
      const auto* auth = container_->read(authControllerProvider).valueOrNull();
      return auth && auth->challengeId;
    }));
    repo_->verifications.push_back(CodeVerificationResult{session});
    controller().verifyCode("1");
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      const auto* auth = container_->read(authControllerProvider).valueOrNull();
      return auth && auth->session && auth->session->accessToken == session.accessToken;
    }));
  }

  std::vector<std::string> tokensSent() const {
    std::vector<std::string> tokens;
    for (const auto& request : server_.requests()) {
      if (request.path == kPath) tokens.push_back(request.header("authorization"));
    }
    return tokens;
  }

  TestHttpServer server_;
  std::unique_ptr<state::ProviderContainer> container_;
};

// A call out for one session comes back 401 after something happened to the sign-in. It is sent
// again, with the token that replaced its own, only while that session goes on; a call sent for a
// session that has ended reaches its caller as refused, and nobody else's token goes out with it.
TEST_F(RefusedCallRenewalTest, ARefusedCallIsSentAgainOnlyForTheSessionItWasSentWith) {
  enum class Meanwhile { refreshed, refreshedElsewhere, signedOut, nextUserSignedIn, sameUserSignedInAgain };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    int status;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"a refresh replaced the token", Meanwhile::refreshed, 201, {"Bearer at-rt", "Bearer at-rt2"}},
      {"the playback engine's own refresh stored a new session", Meanwhile::refreshedElsewhere, 201,
       {"Bearer at-rt", "Bearer at-rt2"}},
      {"signed out", Meanwhile::signedOut, 401, {"Bearer at-rt"}},
      {"the next user signed in", Meanwhile::nextUserSignedIn, 401, {"Bearer at-rt"}},
      {"the same user signed in again", Meanwhile::sameUserSignedInAgain, 401, {"Bearer at-rt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clearRequests();
    repo_->refreshTokensUsed.clear();
    store_->session = sessionFor("a");  // its access token is "at-rt"
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // The service refuses the first session's token, held until the test lets the answer go, and
    // takes any other.
    server_.onHandler("POST", kPath, [](const RecordedRequest& request) {
      if (request.header("authorization") != "Bearer at-rt") return ScriptedResponse::json(201, R"({"id":"p1"})");
      ScriptedResponse refused = ScriptedResponse::json(401, R"({"detail":"Not authenticated"})");
      refused.mode = ScriptedResponse::Mode::held;
      return refused;
    });
    auto call = launch(post(container_->read(network::httpClientProvider), server_.url(kPath), "at-rt"));
    ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("POST", kPath) == 1; }));

    switch (c.meanwhile) {
      case Meanwhile::refreshed:
        repo_->refreshes.push_back(sessionFor("a", "rt2"));
        ASSERT_TRUE(finish(launch(controller().ensureFreshSession(true))).ok());
        break;
      case Meanwhile::refreshedElsewhere:
        store_->session = sessionFor("a", "rt2");
        break;
      case Meanwhile::signedOut:
        ASSERT_TRUE(finish(launch(controller().endSession())).ok());
        break;
      case Meanwhile::nextUserSignedIn:
        ASSERT_TRUE(finish(launch(controller().endSession())).ok());
        ASSERT_NO_FATAL_FAILURE(signIn(sessionFor("b", "rt-b")));
        break;
      case Meanwhile::sameUserSignedInAgain:
        ASSERT_TRUE(finish(launch(controller().endSession())).ok());
        ASSERT_NO_FATAL_FAILURE(signIn(sessionFor("a", "rt-a2")));
        break;
    }
    ASSERT_EQ(server_.release(kPath), 1);
    const Answer answer = finish(call).get();
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 401) EXPECT_EQ(answer.body, R"({"detail":"Not authenticated"})");
    EXPECT_EQ(tokensSent(), c.sent);
    // Only the case's own refresh was made: a token a refresh replaced is taken as it is.
    EXPECT_EQ(repo_->refreshTokensUsed.size(), c.meanwhile == Meanwhile::refreshed ? 1u : 0u);
    container_.reset();
    corvanta::test::drainMainLoop();
  }
}

}  // namespace
}  // namespace corvanta::authentication
