/*
 * Runs the HTTP consent repository against a scripted server and checks both ends of the exchange:
 * the ForwardConsent read from a reply, and the method, query, headers and body that were sent. A
 * test scripts its replies on server_ first, then runs a call to its outcome, and failureOf turns
 * a failed outcome back into an exception to inspect. Refusals, timeouts and dropped connections
 * must arrive as ForwardConsentException, while a 200 reply with an unreadable body must arrive as
 * JsonFormatError.
 */
#include "features/consent/data/forward_consent_repository.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/soup_http_client.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::consent {
namespace {

using network::test::failedWith;
using network::test::runTask;
using corvanta::test::ScriptedResponse;

class ForwardConsentRepositoryTest : public testing::Test {
 protected:
  // Declared before repository_, whose initializer asks it for a URL; members are built in
  // declaration order.
  corvanta::test::TestHttpServer server_;
  // The base URL ends in a slash, yet requests are expected at kPath with single slashes, so the
  // joining of the two is covered as well.
  HttpForwardConsentRepository repository_{server_.url("/api/v1/"), std::make_shared<network::SoupHttpClient>()};
  static constexpr const char* kPath = "/api/v1/account/forward-consent";

  // get() rethrows the stored error. Another error, or none, records a failure and returns a
  // placeholder with an empty message, so the caller's checks still run. The outcome is taken by
  // value, which leaves the caller's copy readable afterwards.
  ForwardConsentException failureOf(async::Outcome<ForwardConsent> outcome) {
    try {
      outcome.get();
    } catch (const ForwardConsentException& e) {
      return e;
    } catch (...) {
    }
    ADD_FAILURE() << "no ForwardConsentException";
    return ForwardConsentException("", ForwardConsentFailure::unexpected);
  }
};

TEST_F(ForwardConsentRepositoryTest, ReadsGrantsAndWithdrawsOneScope) {
  // An empty object reads as not granted at version 1, and so do the null versions of the DELETE
  // reply. The POST reply shows that 2.0 counts as the integer 2 and that a date that can't be
  // parsed doesn't fail the call.
  server_.on("GET", kPath, ScriptedResponse::json(200, "{}"));
  server_.on("POST", kPath, ScriptedResponse::json(201, R"({"granted":true,"current_text_version":2.0,"text_version":2,"decided_at":"not a date"})"));
  server_.on("DELETE", kPath, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":null,"text_version":null})"));

  auto read = runTask(repository_.read("tk", ForwardConsentScope::savedMessagesArchive));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read.value, (ForwardConsent{false, 1}));
  auto granted = runTask(repository_.grant("tk", ForwardConsentScope::analytics, 2));
  ASSERT_TRUE(granted.ok());
  EXPECT_EQ(*granted.value, (ForwardConsent{true, 2}));
  auto withdrawn = runTask(repository_.withdraw("tk", ForwardConsentScope::crashReports));
  ASSERT_TRUE(withdrawn.ok());
  EXPECT_EQ(*withdrawn.value, (ForwardConsent{false, 1}));

  const auto& requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].query, "scope=saved_messages_archive");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tk");
  EXPECT_EQ(requests[1].query, "scope=analytics");
  EXPECT_EQ(requests[1].body, R"({"text_version":2})");
  EXPECT_EQ(requests[1].header("content-type"), "application/json");
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_EQ(requests[2].query, "scope=crash_reports");
}

TEST_F(ForwardConsentRepositoryTest, RefusalsAndUnreadableRepliesAreTold) {
  // The first read takes the 409 and the second the 500. The body of the 500 isn't JSON, so a
  // refusal has to be decided by its status before the body is parsed.
  server_.onSequence("GET", kPath, {ScriptedResponse::json(409, "{}"), ScriptedResponse::json(500, "not json at all")});
  auto outdated = failureOf(runTask(repository_.read("tk", ForwardConsentScope::terms)));
  EXPECT_EQ(outdated.failure(), ForwardConsentFailure::textOutdated);
  EXPECT_FALSE(outdated.isNetworkFailure());
  EXPECT_EQ(std::string(outdated.what()), "ForwardConsentException(ForwardConsentFailure.textOutdated): The consent request was refused");
  auto refused = failureOf(runTask(repository_.read("tk", ForwardConsentScope::terms)));
  EXPECT_EQ(refused.failure(), ForwardConsentFailure::unexpected);
  EXPECT_EQ(refused.message(), "The consent request was refused");

  // Wrong types and broken JSON are refused even with status 200: a number for decided_at fails
  // here, though an unparsable string passed in the test above.
  for (const char* body : {"[]", R"({"granted":"yes"})", R"({"current_text_version":"2"})", R"({"decided_at":5})", "{"}) {
    server_.on("GET", kPath, ScriptedResponse::json(200, body));
    EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.read("tk", ForwardConsentScope::terms)))) << body;
  }
}

TEST_F(ForwardConsentRepositoryTest, TimeOutsAndLostConnectionsAreConnectionFailures) {
  server_.on("GET", kPath, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  // The override is in force before the read starts, so the fifteen seconds below pass at once.
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<ForwardConsent>> outcome;
  // Spawned rather than run with runTask, because the clock has to be moved while the read is
  // still pending.
  async::spawn(scope, repository_.read("tk", ForwardConsentScope::terms),
               [&outcome](async::Outcome<ForwardConsent> o) { outcome = std::move(o); });
  // Time moves on once the server has the request, so the timeout strikes a read in flight.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  clock.advance(std::chrono::seconds(15));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  auto timedOut = failureOf(*outcome);
  EXPECT_EQ(timedOut.message(), "The consent request timed out");
  EXPECT_TRUE(network::isNetworkFailure(outcome->error));

  server_.on("GET", kPath, ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  auto dropped = runTask(repository_.read("tk", ForwardConsentScope::terms));
  auto lost = failureOf(dropped);
  EXPECT_EQ(lost.failure(), ForwardConsentFailure::connection);
  // rfind from position 0 is a prefix test; the rest of the text comes from the transport and
  // isn't pinned.
  EXPECT_EQ(lost.message().rfind("The consent request failed: ", 0), 0u) << lost.message();
}

}  // namespace
}  // namespace corvanta::consent
