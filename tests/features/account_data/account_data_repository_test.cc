/*
 * Checks the HTTP account data repository against a local server that returns scripted answers, so
 * both the request sent and the reading of the JSON are covered. summaryBody builds a complete
 * answer in which a test can swap or drop single members, and two fixture helpers script an answer
 * and run the call to its end. Reads report trouble as typed exceptions, while a referral
 * redemption turns each tested outcome, even a lost connection, into a result value. The timeout
 * tests replace the clock before they start a call and then advance it by hand.
 */
#include "features/account_data/data/account_data_repository.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/network_errors.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::account_data {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::failedWith;
using network::test::runTask;

constexpr char kSummaryPath[] = "/api/v1/account/data-summary";
constexpr char kAccessPath[] = "/api/v1/account/access-log";
constexpr char kReferralPath[] = "/api/v1/account/referral";

// A complete summary; `changes` replaces members (none: leaves the member out).
std::string summaryBody(const std::map<std::string, std::optional<std::string>>& changes = {}) {
  // Values are raw JSON text, so a string must bring its own quotes: {"chats", R"("12")"} yields
  // "chats":"12", a string where the number 12 stood. A change whose key is not in this list has
  // no effect.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"chats", "12"}, {"indexed_chats", "5"}, {"media_items", "340"}, {"playlists", "3"},
      {"telemetry_events", "88"}, {"crash_reports", "1"}, {"feedback_submissions", "2"}, {"abuse_reports", "0"},
      {"support_open", "true"}, {"invited_accounts", "4"}, {"entered_invite_code", "true"},
      {"granted_scopes", R"(["analytics","media_forward"])"},
      {"consent_history", R"([
        {"scope":"analytics","action":"granted","text_version":2,"current_text_version":3,"decided_at":"2026-11-02T09:00:00Z"},
        {"scope":"media_forward","action":"revoked","text_version":1,"decided_at":"2026-11-03T09:00:00+03:30"}])"},
      {"telegram_authorized_at", R"("2026-10-01T12:00:00Z")"},
      {"retention_days",
       R"({"crash_reports":90,"feedback_text":365,"play_counts":400,"support_messages":180,"telemetry_events":30})"},
  };
  std::string body;
  for (const auto& [key, value] : members) {
    auto change = changes.find(key);
    // A key mapped to nullopt drops the member, while a key absent from changes keeps the default.
    if (change != changes.end() && !change->second) continue;
    // The comma depends on what was already written, not on the position in the list, so dropping
    // "chats" still gives valid JSON. The inner parentheses make a std::string first; without them
    // two char pointers would be added, which does not compile.
    body += (body.empty() ? "" : ",") + ("\"" + key + "\":") + (change != changes.end() ? *change->second : value);
  }
  return "{" + body + "}";
}

std::string historyOf(const std::string& entry) { return "[" + entry + "]"; }

class AccountDataRepositoryTest : public testing::Test {
 protected:
  // The base URL ends in "/": requests still go to "/api/v1/account/...".
  AccountDataRepositoryTest() : repository_(server_.url("/api/v1/")) {}

  // Each call scripts a new answer for the same path, so a test can run several bodies through one
  // repository.
  async::Outcome<AccountDataSummary> summaryFor(const std::string& body) {
    server_.on("GET", kSummaryPath, ScriptedResponse::json(200, body));
    return runTask(repository_.summary("tk"));
  }
  ReferralRedemptionResult redeemWith(ScriptedResponse answer, const std::string& code = "FRIEND1") {
    server_.on("POST", kReferralPath, std::move(answer));
    auto outcome = runTask(repository_.redeemReferral("tk", code));
    EXPECT_FALSE(outcome.error) << "redemption never raises";
    // The fallback applies only when the task gave no value, and a raised error has been recorded
    // as a failure by then. No row in the mapping table expects accepted, so it cannot pass for a
    // correct answer there.
    return outcome.value.value_or(ReferralRedemptionResult::accepted);
  }

  corvanta::test::TestHttpServer server_;
  HttpAccountDataRepository repository_;
};

TEST_F(AccountDataRepositoryTest, ReadsTheWholeSummaryWithTheBearerToken) {
  auto outcome = summaryFor(summaryBody());
  ASSERT_FALSE(outcome.error);
  const AccountDataSummary& s = *outcome.value;
  // The nine counts all differ, so a field filled from the wrong key shows up here.
  EXPECT_EQ(s.chats, 12);
  EXPECT_EQ(s.indexedChats, 5);
  EXPECT_EQ(s.mediaItems, 340);
  EXPECT_EQ(s.playlists, 3);
  EXPECT_EQ(s.telemetryEvents, 88);
  EXPECT_EQ(s.crashReports, 1);
  EXPECT_EQ(s.feedbackSubmissions, 2);
  EXPECT_EQ(s.abuseReports, 0);
  EXPECT_TRUE(s.supportOpen);
  EXPECT_EQ(s.invitedAccounts, 4);
  EXPECT_TRUE(s.enteredInviteCode);
  EXPECT_EQ(s.receiptKey(), "analytics,media_forward");
  ASSERT_EQ(s.consentHistory.size(), 2u);
  EXPECT_EQ(s.consentHistory[0].scope, "analytics");
  EXPECT_TRUE(s.consentHistory[0].granted);
  EXPECT_EQ(s.consentHistory[0].textVersion, 2);
  EXPECT_EQ(s.consentHistory[0].currentTextVersion, 3);
  EXPECT_EQ(s.consentHistory[0].decidedAt, time::DateTime::utcFromFields(2026, 11, 2, 9));
  // Any action other than "granted" is a withdrawal; an offset gives the UTC instant.
  EXPECT_FALSE(s.consentHistory[1].granted);
  // The second entry carries no current_text_version, which is allowed and reads as none. Its
  // time, 09:00 at +03:30, becomes 05:30 UTC.
  EXPECT_EQ(s.consentHistory[1].currentTextVersion, std::nullopt);
  EXPECT_EQ(s.consentHistory[1].decidedAt, time::DateTime::utcFromFields(2026, 11, 3, 5, 30));
  EXPECT_EQ(s.telegramAuthorizedAt, time::DateTime::utcFromFields(2026, 10, 1, 12));
  // The initializer is positional, in the order crash reports, feedback, play counts, support,
  // telemetry; five different values catch a swap.
  EXPECT_EQ(s.retentionDays, (RetentionDays{90, 365, 400, 180, 30}));

  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].path, kSummaryPath);
  EXPECT_EQ(server_.requests()[0].header("authorization"), "Bearer tk");
}

TEST_F(AccountDataRepositoryTest, SummaryReaderFallbacksAndFailures) {
  // Optional keys: absent and null read the same.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("null")}) {
    // nullopt leaves both keys out and the text null writes them as JSON null; each gives 0 and
    // false.
    auto outcome = summaryFor(summaryBody({{"invited_accounts", value}, {"entered_invite_code", value}}));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value->invitedAccounts, 0);
    EXPECT_FALSE(outcome.value->enteredInviteCode);
  }
  // The authorization time is lenient: missing, null or not a time gives none.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("null"), std::optional<std::string>(R"("yesterday")")}) {
    auto outcome = summaryFor(summaryBody({{"telegram_authorized_at", value}}));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value->telegramAuthorizedAt, std::nullopt);
  }
  auto none = summaryFor(summaryBody({{"granted_scopes", "[]"}}));
  ASSERT_FALSE(none.error);
  EXPECT_EQ(none.value->receiptKey(), "");

  // A strict time that does not parse, or a required key missing or of the wrong type, fails the whole read.
  const std::vector<std::map<std::string, std::optional<std::string>>> broken = {
      {{"consent_history",
        historyOf(R"({"scope":"analytics","action":"granted","text_version":1,"decided_at":"2026-13-01"})")}},
      {{"consent_history", historyOf(R"({"scope":"analytics","action":"granted","text_version":1})")}},
      {{"consent_history", historyOf(R"({"scope":"analytics","text_version":"1","decided_at":"2026-11-01T00:00:00Z"})")}},
      {{"consent_history", historyOf(R"("analytics")")}},
      {{"consent_history", "{}"}},
      {{"consent_history", std::nullopt}},
      {{"chats", R"("12")"}},
      {{"media_items", "1.5"}},
      {{"support_open", "1"}},
      {{"granted_scopes", R"(["analytics",5])"}},
      {{"retention_days", R"({"crash_reports":90})"}},
      {{"retention_days", std::nullopt}},
      {{"invited_accounts", R"("4")"}},
  };
  // Each entry changes one key of an otherwise valid body, so the failure belongs to that key. The
  // last one shows how far the leniency goes: invited_accounts may be absent or null, but the
  // string "4" still fails. Numbers are not coerced either: "12" and 1.5 are refused as counts.
  for (const auto& changes : broken) {
    EXPECT_TRUE(failedWith<json::JsonFormatError>(summaryFor(summaryBody(changes)))) << summaryBody(changes);
  }
  // Text that is not JSON at all, such as a lone brace, ends in the same exception as valid JSON
  // that is not an object.
  for (const char* body : {"[]", "{", "null"}) EXPECT_TRUE(failedWith<json::JsonFormatError>(summaryFor(body))) << body;
}

TEST_F(AccountDataRepositoryTest, ReadsTheAccessLogAndTheReferral) {
  server_.on("GET", kAccessPath, ScriptedResponse::json(200, R"({"items":[
      {"occurred_at":"2026-12-01T08:00:00Z","action":"read_user_sources","reason":"Support request #12"},
      {"occurred_at":"2026-12-02T08:00:00Z","action":"read_user_media"},
      {"occurred_at":"2026-12-03T08:00:00Z","action":null,"reason":null}]})"));
  auto log = runTask(repository_.accessLog("tk"));
  ASSERT_FALSE(log.error);
  ASSERT_EQ(log.value->size(), 3u);
  EXPECT_EQ((*log.value)[0].kind, OperatorAccessKind::sources);
  EXPECT_EQ((*log.value)[0].reason, "Support request #12");
  EXPECT_EQ((*log.value)[0].occurredAt, time::DateTime::utcFromFields(2026, 12, 1, 8));
  EXPECT_EQ((*log.value)[1].kind, OperatorAccessKind::media);
  EXPECT_EQ((*log.value)[1].reason, std::nullopt);
  // A null action does not fail the read: the entry is kept and counts as media access.
  EXPECT_EQ((*log.value)[2].kind, OperatorAccessKind::media);

  // occurred_at is read strictly, unlike the summary's authorization time, so "soon" fails the
  // whole log. items must be present and must be an array; an absent list is not taken as an empty
  // one.
  for (const char* body : {R"({"items":[{"occurred_at":"soon","action":"read_user_sources"}]})", R"({"items":{}})", "{}"}) {
    server_.on("GET", kAccessPath, ScriptedResponse::json(200, body));
    EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.accessLog("tk")))) << body;
  }

  server_.on("GET", kReferralPath, ScriptedResponse::json(200, R"({"code":"AB12CD","invite_url":"https://corvanta.example/i/AB12CD","invited_count":1234,"can_enter_code":true})"));
  auto referral = runTask(repository_.referral("tk"));
  ASSERT_FALSE(referral.error);
  EXPECT_EQ(*referral.value, (Referral{"AB12CD", "https://corvanta.example/i/AB12CD", 1234, true}));
  server_.on("GET", kReferralPath, ScriptedResponse::json(200, R"({"code":"AB12CD","invite_url":"u","invited_count":1,"can_enter_code":"yes"})"));
  EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.referral("tk"))));
}

TEST_F(AccountDataRepositoryTest, AReadNotAnsweredWith200NamesThePathAndStatus) {
  server_.on("GET", kSummaryPath, ScriptedResponse::json(503, R"({"detail":"down"})"));
  auto failed = runTask(repository_.summary("tk"));
  // Asserted before the rethrow, because std::rethrow_exception must not be given a null pointer.
  ASSERT_TRUE(failedWith<AccountDataException>(failed));
  try {
    std::rethrow_exception(failed.error);
  } catch (const AccountDataException& e) {
    // The message names the path below the base URL, without /api/v1.
    EXPECT_EQ(e.message(), "/account/data-summary answered 503");
  }
  // 204 is a success status too, yet a read refuses it.
  server_.on("GET", kReferralPath, ScriptedResponse::json(204, ""));
  EXPECT_TRUE(failedWith<AccountDataException>(runTask(repository_.referral("tk"))));
}

TEST_F(AccountDataRepositoryTest, AReadThatTimesOutKeepsTheTimeOutFailure) {
  server_.on("GET", kAccessPath, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  // The override must be in place before the call starts, so that its timeout is counted on the
  // fake clock. Both are declared above the scope and therefore outlive it.
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<std::vector<OperatorAccess>>> outcome;
  async::spawn(scope, repository_.accessLog("tk"),
               [&outcome](async::Outcome<std::vector<OperatorAccess>> o) { outcome = std::move(o); });
  // Time moves only once the request has reached the server, so the advance meets a call that is
  // really in flight.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  clock.advance(std::chrono::seconds(14));
  corvanta::test::drainMainLoop();
  // At 14 seconds nothing has ended; one more second makes 15, and that is where the call gives
  // up.
  EXPECT_FALSE(outcome.has_value());
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  ASSERT_TRUE(failedWith<network::TimeoutException>(*outcome));
  try {
    std::rethrow_exception(outcome->error);
  } catch (const network::TimeoutException& e) {
    EXPECT_STREQ(e.what(), "API request timed out");
  }
}

TEST_F(AccountDataRepositoryTest, RedemptionSendsTheCodeAsGiven) {
  // The repository neither trims nor changes case: the spaces and the mixed letters are in the
  // body below.
  EXPECT_EQ(redeemWith(ScriptedResponse::json(204, ""), " aBc12 "), ReferralRedemptionResult::accepted);
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto& r = server_.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, kReferralPath);
  EXPECT_EQ(r.header("authorization"), "Bearer tk");
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(r.body, R"({"code":" aBc12 "})");
}

TEST_F(AccountDataRepositoryTest, RedemptionMapsEveryAnswer) {
  using R = ReferralRedemptionResult;
  struct Case {
    int status;
    std::string body;
    R expected;
  };
  // code is looked at first and detail is used when code is absent or null, so the first 409 row
  // ignores the detail "x". A 200 is unexpected as well, although the redemption above was
  // accepted with a 204.
  const std::vector<Case> cases = {
      {404, R"({"code":"referral_unknown"})", R::unknownCode},
      {409, R"({"code":"referral_own","detail":"x"})", R::ownCode},
      {409, R"({"detail":"referral_own"})", R::ownCode},
      {409, R"({"code":null,"detail":"referral_own"})", R::ownCode},
      {409, R"({"code":"referral_already"})", R::alreadyRedeemed},
      {409, R"({"code":"referral_too_late"})", R::windowClosed},
      {429, R"({"code":"referral_rate_limited"})", R::rateLimited},
      // The status and the code must both match; codes are exact texts.
      {404, R"({"code":"referral_too_late"})", R::unexpectedResponse},
      {409, R"({"code":"referral_unknown"})", R::unexpectedResponse},
      {409, R"({"code":"Referral_Own"})", R::unexpectedResponse},
      {409, R"({"code":"referral_rate_limited"})", R::unexpectedResponse},
      {429, R"({"detail":"slow down"})", R::unexpectedResponse},
      {409, "<html>conflict</html>", R::unexpectedResponse},
      {409, R"(["referral_own"])", R::unexpectedResponse},
      {409, "", R::unexpectedResponse},
      {200, R"({"code":"referral_own"})", R::unexpectedResponse},
      {500, R"({"code":"referral_unknown"})", R::unexpectedResponse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redeemWith(ScriptedResponse::json(c.status, c.body)), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(AccountDataRepositoryTest, RedemptionThatFailsOnTheWayIsANetworkError) {
  EXPECT_EQ(redeemWith(ScriptedResponse::withMode(ScriptedResponse::Mode::drop)), ReferralRedemptionResult::networkError);

  server_.on("POST", kReferralPath, ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<ReferralRedemptionResult>> outcome;
  async::spawn(scope, repository_.redeemReferral("tk", "FRIEND1"),
               [&outcome](async::Outcome<ReferralRedemptionResult> o) { outcome = std::move(o); });
  // The dropped POST above was counted too, so the hanging one is number 2.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("POST", kReferralPath) == 2; }));
  clock.advance(std::chrono::seconds(15));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  // The same 15 second timeout that makes accessLog raise ends here as a plain value.
  ASSERT_FALSE(outcome->error);
  EXPECT_EQ(*outcome->value, ReferralRedemptionResult::networkError);
}

}  // namespace
}  // namespace corvanta::account_data
