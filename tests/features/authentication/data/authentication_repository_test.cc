/*
 * Runs the HTTP authentication repository against a local scripted server and checks what it sends
 * and what it makes of the answers. A test scripts the answer for a method and path, runs the call
 * to its end, and then reads the result and the request the server recorded, so the script has to
 * be in place before the call. Refusals, lost connections and bad required fields end as
 * AuthApiException, while several values of the wrong type end as JsonFormatError. The tests hold
 * that border in place, since callers tell the two apart by type.
 */
#include "features/authentication/data/authentication_repository.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/soup_http_client.h"
#include "tests/core/async/run_task.h"
#include "tests/support/test_http_server.h"

namespace corvanta::authentication {
namespace {

using corvanta::test::ScriptedResponse;

// A complete signed-in answer, shared by the code and QR tests. The null last_name stands for an
// optional field without a value. The adjacent raw strings are joined into one JSON text.
constexpr char kSession[] =
    R"({"user":{"id":"u1","telegram_id":42,"first_name":"Ada","last_name":null},"expires_in_seconds":900,)"
    R"("refresh_expires_in_seconds":86400,"access_token":"at","refresh_token":"rt"})";

class AuthRepositoryTest : public ::testing::Test {
 protected:
  // The server has to be declared before the repository: members are initialised in this order,
  // and the repository's base address is asked from the server.
  corvanta::test::TestHttpServer server_;
  HttpAuthenticationRepository repo_{server_.url("/api/v1/"), std::make_shared<network::SoupHttpClient>()};

  // Scripts one answer to the request for a code and hands back the AuthApiException it leads to,
  // so that a test can look at its parts. Tests call it repeatedly, each time with a new answer
  // for the same path. An exception of another type is not caught here.
  AuthApiException refusal(ScriptedResponse response) {
    server_.on("POST", "/api/v1/auth/telegram/challenge", std::move(response));
    auto outcome = corvanta::test::runTask(repo_.requestCode("+905551112233", "tr"));
    try {
      outcome.get();
    } catch (const AuthApiException& e) {
      return e;
    }
    // FAIL() would not compile in a function that returns a value, so the failure is recorded this
    // way and a placeholder exception is returned.
    ADD_FAILURE() << "no AuthApiException";
    return AuthApiException("none");
  }
};

TEST_F(AuthRepositoryTest, RequestCodeSendsJsonAndReadsTheChallenge) {
  server_.on("POST", "/api/v1/auth/telegram/challenge",
             ScriptedResponse::json(200, R"({"challenge_id":"c1","expires_in_seconds":300,"resend_after_seconds":null,)"
                                         R"("delivery":"flash_call","next_delivery":"carrier_pigeon"})"));
  auto challenge = corvanta::test::runTask(repo_.requestCode("+905551112233", "tr")).get();
  EXPECT_EQ(challenge.challengeId, "c1");
  EXPECT_EQ(challenge.delivery, CodeDelivery::flashCall);
  // A delivery name the client does not know becomes unknown instead of failing the sign-in, so
  // the service can add new kinds.
  EXPECT_EQ(challenge.nextDelivery, CodeDelivery::unknown);
  // The answer gives no resend delay, so the 300 seconds of the challenge's own lifetime are used.
  EXPECT_EQ(challenge.resendDelaySeconds(), 300);
  const auto& request = server_.requests().at(0);
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("authorization"), "");
  // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(request.body),
            nlohmann::json({{"phone_number", "+905551112233"}, {"language", "tr"}}));
}

TEST_F(AuthRepositoryTest, RefusalsCarryStatusRetryAfterDetailAndCode) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::map<std::string, std::string> headers;
    std::string message;
    std::optional<std::string> code;
    std::optional<std::int64_t> retryAfter;
  };
  // One letter and 63 more make 64 characters, the longest text still taken as a code. The case
  // with a "c" added has 65.
  const std::string slug64 = "a" + std::string(63, 'b');
  // The text of a detail is the message, and it is the code as well when it looks like one:
  // "too_many_requests" does, while "ab" is too short and "Bad phone number" has spaces and a
  // capital. In an object the two come from their own fields. The retry delay is read from " 30 "
  // as 30, but a zero or a date gives none.
  const std::vector<Case> cases = {
      {"slug text", 429, R"({"detail":"too_many_requests"})", {{"retry-after", " 30 "}}, "too_many_requests",
       "too_many_requests", 30},
      {"plain text", 400, R"({"detail":"Bad phone number"})", {{"retry-after", "0"}}, "Bad phone number",
       std::nullopt, std::nullopt},
      {"object", 400, R"({"detail":{"code":"phone_invalid","message":"Invalid"}})",
       {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, "Invalid", "phone_invalid", std::nullopt},
      {"object without message", 404, R"({"detail":{"code":"expired"}})", {}, "Authentication request failed",
       "expired", std::nullopt},
      {"too short", 400, R"({"detail":"ab"})", {}, "ab", std::nullopt, std::nullopt},
      {"64 characters", 400, R"({"detail":")" + slug64 + R"("})", {}, slug64, slug64, std::nullopt},
      {"65 characters", 400, R"({"detail":")" + slug64 + R"(c"})", {}, slug64 + "c", std::nullopt, std::nullopt},
      {"no detail", 500, R"({})", {{"retry-after", "10"}}, "Authentication request failed", std::nullopt, 10},
  };
  for (const auto& c : cases) {
    auto response = ScriptedResponse::json(c.status, c.body);
    response.headers = c.headers;
    auto e = refusal(response);
    EXPECT_EQ(e.message(), c.message) << c.name;
    EXPECT_EQ(e.statusCode(), c.status) << c.name;
    EXPECT_EQ(e.code(), c.code) << c.name;
    EXPECT_EQ(e.retryAfterSeconds(), c.retryAfter) << c.name;
  }
}

TEST_F(AuthRepositoryTest, InvalidAnswersAndLostConnections) {
  auto html = ScriptedResponse::json(502, "<html>bad gateway</html>");
  // The helper marks its answers as JSON, so the type is changed afterwards to look like the error
  // page of a proxy.
  html.contentType = "text/html";
  auto e = refusal(html);
  EXPECT_EQ(e.message(), "The server returned an invalid response");
  EXPECT_EQ(e.statusCode(), 502);

  // 1.0 is a whole number in value but not an integer in JSON, and it is refused. The exception
  // has no status, because the service itself answered with 200.
  e = refusal(ScriptedResponse::json(200, R"({"challenge_id":"c","expires_in_seconds":1.0})"));
  EXPECT_EQ(e.message(), "Invalid server response field: expires_in_seconds");
  EXPECT_EQ(e.statusCode(), std::nullopt);

  // A negative delay is an error, whereas the null in the test of a good challenge is accepted.
  e = refusal(ScriptedResponse::json(200, R"({"challenge_id":"c","expires_in_seconds":5,"resend_after_seconds":-1})"));
  EXPECT_EQ(e.message(), "Invalid server response field: resend_after_seconds");

  e = refusal(ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  // Only the start of the message is compared, by searching at position 0. The rest describes the
  // connection failure and may vary.
  EXPECT_EQ(e.message().rfind("Connection failed: ", 0), 0u) << e.message();
  EXPECT_EQ(e.statusCode(), std::nullopt);
}

TEST_F(AuthRepositoryTest, VerifyCodeTellsPasswordRequiredOnlyOn202) {
  // The first two answers have the same body and differ only in status. With 202 it asks for the
  // password; with 200 it is read as a session and fails for want of a user.
  server_.onSequence("POST", "/api/v1/auth/telegram/code",
                     {ScriptedResponse::json(202, R"({"status":"password_required"})"),
                      ScriptedResponse::json(200, R"({"status":"password_required"})"),
                      ScriptedResponse::json(200, kSession)});
  EXPECT_TRUE(std::holds_alternative<PasswordRequired>(corvanta::test::runTask(repo_.verifyCode("c", "1", "d", "linux")).get()));
  try {
    corvanta::test::runTask(repo_.verifyCode("c", "1", "d", "linux")).get();
    ADD_FAILURE();
  } catch (const AuthApiException& e) {
    EXPECT_STREQ(e.what(), "The server response does not include a user");
  }
  auto result = corvanta::test::runTask(repo_.verifyCode("c", "1", "d", "linux")).get();
  const auto& session = std::get<AuthSession>(result);
  EXPECT_EQ(session.userId, "u1");
  EXPECT_EQ(session.telegramId, 42);
  EXPECT_EQ(session.lastName, std::nullopt);
  // The service sends a lifetime of 900 seconds, not a date, so the client works out the expiry
  // itself. It has to be in UTC and still lie ahead.
  EXPECT_TRUE(session.expiresAt.isUtc());
  EXPECT_FALSE(session.isExpired());
  EXPECT_EQ(nlohmann::json::parse(server_.requests().at(0).body),
            nlohmann::json({{"challenge_id", "c"}, {"code", "1"}, {"device_id", "d"}, {"platform", "linux"}}));
}

TEST_F(AuthRepositoryTest, MistypedOptionalNameIsAFormatError) {
  // The username may be left out, but a number in its place is not treated as missing. The session
  // is rejected instead of losing the name silently.
  server_.on("POST", "/api/v1/auth/refresh",
             ScriptedResponse::json(200, R"({"user":{"id":"u","telegram_id":1,"first_name":"A","username":5},)"
                                         R"("expires_in_seconds":1,"refresh_expires_in_seconds":1,)"
                                         R"("access_token":"a","refresh_token":"r"})"));
  auto outcome = corvanta::test::runTask(repo_.refreshSession("rt", "linux"));
  EXPECT_THROW(outcome.get(), json::JsonFormatError);
}

TEST_F(AuthRepositoryTest, LogoutAndRevokeLookAtTheStatusOnly) {
  // The body is empty and would not parse as JSON, so the call can only succeed if it goes by the
  // status. A failure would surface from get().
  server_.on("POST", "/api/v1/auth/logout", ScriptedResponse::json(204, ""));
  corvanta::test::runTask(repo_.logout("rt")).get();

  server_.on("DELETE", "/api/v1/auth/sessions/dev-1", ScriptedResponse::json(204, ""));
  corvanta::test::runTask(repo_.revokeDevice("tok", "dev-1")).get();
  const auto& request = server_.requests().back();
  EXPECT_EQ(request.method, "DELETE");
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
}

TEST_F(AuthRepositoryTest, DeviceListReadsItsDefaultsAndKeepsTheServiceOrder) {
  async::FakeClock clock;
  // The override is declared after the clock and so is undone before the clock is destroyed. It
  // must be active during the call, because a missing date is filled in from the current time.
  async::ScopedClockOverride useClock(clock);
  // Mixes what may be missing or unreadable: a date that is no date gives no value, the absent
  // session flag counts as true, and the second device has a null platform and no times. That d2
  // stays ahead of d1 shows that the list is not sorted.
  server_.on("GET", "/api/v1/auth/sessions",
             ScriptedResponse::json(200, R"({"telegram_authorized_at":"yesterday","items":[)"
                                         R"({"device_id":"d2","platform":"linux","first_seen_at":"2025-03-01T08:15:00Z",)"
                                         R"("last_seen_at":"2025-03-02T08:15:00Z"},{"device_id":"d1","platform":null}]})"));
  auto list = corvanta::test::runTask(repo_.listDevices("tok")).get();
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tok");
  EXPECT_EQ(server_.requests().back().body, "");
  EXPECT_EQ(list.telegramAuthorizedAt, std::nullopt);
  EXPECT_TRUE(list.telegramSessionOk);
  ASSERT_EQ(list.devices.size(), 2u);
  EXPECT_EQ(list.devices[0].deviceId, "d2");
  EXPECT_EQ(list.devices[0].platform, "linux");
  EXPECT_EQ(list.devices[0].firstSeenAt, time::DateTime::utcFromFields(2025, 3, 1, 8, 15));
  EXPECT_EQ(list.devices[1].platform, std::nullopt);
  // The parsed times have microsecond precision, so the clock's value is cut to the same before
  // the comparison.
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock.now());
  EXPECT_EQ(list.devices[1].firstSeenAt.instant(), now);  // missing: the current time

  struct Case {
    std::string body;
    bool apiError;  // else a format error
  };
  // A device without an id is an AuthApiException, since nothing could be revoked without it. A
  // number for a flag or a string for a device is a JsonFormatError.
  const std::vector<Case> bad = {
      {R"({"items":[{"platform":"linux"}]})", true},
      {R"({"telegram_session_ok":1})", false},
      {R"({"items":["d1"]})", false},
  };
  for (const auto& c : bad) {
    server_.on("GET", "/api/v1/auth/sessions", ScriptedResponse::json(200, c.body));
    auto outcome = corvanta::test::runTask(repo_.listDevices("tok"));
    if (c.apiError) {
      EXPECT_THROW(outcome.get(), AuthApiException) << c.body;
    } else {
      EXPECT_THROW(outcome.get(), json::JsonFormatError) << c.body;
    }
  }
}

TEST_F(AuthRepositoryTest, AccountCallsSendTheirBodiesWithTheBearerAndReadTheirFlags) {
  // The count is required: 3 is passed on, and an answer without it is an error and not a count of
  // zero.
  server_.onSequence("POST", "/api/v1/auth/sessions/revoke-others",
                     {ScriptedResponse::json(200, R"({"revoked":3})"), ScriptedResponse::json(200, R"({})")});
  EXPECT_EQ(corvanta::test::runTask(repo_.revokeOtherDevices("tok", "this-device")).get(), 3);
  EXPECT_EQ(nlohmann::json::parse(server_.requests().back().body), nlohmann::json({{"device_id", "this-device"}}));
  try {
    corvanta::test::runTask(repo_.revokeOtherDevices("tok", "this-device")).get();
    ADD_FAILURE();
  } catch (const AuthApiException& e) {
    EXPECT_STREQ(e.what(), "Invalid server response field: revoked");
  }

  server_.onSequence("POST", "/api/v1/auth/telegram/disconnect",
                     {ScriptedResponse::json(200, R"({"signed_out_at_telegram":true})"),
                      ScriptedResponse::json(200, R"({"signed_out_at_telegram":null})")});
  EXPECT_TRUE(corvanta::test::runTask(repo_.disconnectTelegram("tok")).get());
  // A null flag is read as false. The caller learns that the sign-out at Telegram is not
  // confirmed, and the call does not fail.
  EXPECT_FALSE(corvanta::test::runTask(repo_.disconnectTelegram("tok")).get());
  EXPECT_EQ(server_.requests().back().body, "{}");
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tok");

  // Only a JSON true counts as revoked, so the text "true" gives false. The third answer is a
  // refusal, whose detail becomes the code.
  server_.onSequence("POST", "/api/v1/account/deletion",
                     {ScriptedResponse::json(200, R"({"telegram_session_revoked":true})"),
                      ScriptedResponse::json(200, R"({"telegram_session_revoked":"true"})"),
                      ScriptedResponse::json(400, R"({"detail":"confirmation_mismatch"})")});
  EXPECT_TRUE(corvanta::test::runTask(repo_.deleteAccount("tok", "DELETE")).get());
  EXPECT_EQ(nlohmann::json::parse(server_.requests().back().body), nlohmann::json({{"confirmation", "DELETE"}}));
  EXPECT_FALSE(corvanta::test::runTask(repo_.deleteAccount("tok", "DELETE")).get());
  try {
    corvanta::test::runTask(repo_.deleteAccount("tok", "nope")).get();
    ADD_FAILURE();
  } catch (const AuthApiException& e) {
    EXPECT_EQ(e.statusCode(), 400);
    EXPECT_EQ(e.code(), "confirmation_mismatch");
  }
}

TEST_F(AuthRepositoryTest, QrSignInStartsAndPollsItsChallenge) {
  // The id holds a slash and must come back unchanged. The time 10:15 at +02:00 is 08:15 in UTC,
  // which is how it is compared below.
  server_.on("POST", "/api/v1/auth/telegram/qr",
             ScriptedResponse::json(200, R"({"challenge_id":"q/1","url":"tg://login?token=abc",)"
                                         R"("expires_at":"2025-03-01T10:15:00+02:00"})"));
  auto waiting = corvanta::test::runTask(repo_.startQrLogin()).get();
  EXPECT_EQ(waiting.challengeId, "q/1");
  EXPECT_EQ(waiting.url, "tg://login?token=abc");
  EXPECT_EQ(waiting.expiresAt, time::DateTime::utcFromFields(2025, 3, 1, 8, 15));
  EXPECT_EQ(server_.requests().back().body, "{}");

  // Four polls, answered in this order: still waiting, password needed, signed in, and waiting
  // with a broken date. The session has no status field, so its absence leads to the signed-in
  // result.
  server_.onSequence("POST", "/api/v1/auth/telegram/qr/q1",
                     {ScriptedResponse::json(200, R"({"status":"pending","challenge_id":"q1","url":"tg://2",)"
                                                  R"("expires_at":"2025-03-01T08:20:00Z"})"),
                      ScriptedResponse::json(200, R"({"status":"password_required"})"),
                      ScriptedResponse::json(200, kSession),
                      ScriptedResponse::json(200, R"({"status":"pending","challenge_id":"q1","url":"tg://2",)"
                                                  R"("expires_at":"soon"})")});
  auto pending = corvanta::test::runTask(repo_.pollQrLogin("q1", "dev", "linux")).get();
  ASSERT_TRUE(std::holds_alternative<QrLoginWaiting>(pending));
  EXPECT_EQ(std::get<QrLoginWaiting>(pending).url, "tg://2");
  EXPECT_EQ(nlohmann::json::parse(server_.requests().back().body),
            nlohmann::json({{"device_id", "dev"}, {"platform", "linux"}}));
  EXPECT_TRUE(
      std::holds_alternative<QrLoginPasswordRequired>(corvanta::test::runTask(repo_.pollQrLogin("q1", "dev", "linux")).get()));
  auto signedIn = corvanta::test::runTask(repo_.pollQrLogin("q1", "dev", "linux")).get();
  EXPECT_EQ(std::get<QrLoginAuthenticated>(signedIn).session.userId, "u1");
  // An unreadable expiry is an error here, unlike the authorization date in the device list, which
  // may simply be missing.
  EXPECT_THROW(corvanta::test::runTask(repo_.pollQrLogin("q1", "dev", "linux")).get(), json::JsonFormatError);
}

}  // namespace
}  // namespace corvanta::authentication
