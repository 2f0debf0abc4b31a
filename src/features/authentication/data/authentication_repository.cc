/*
 * Talks to the service's sign-in endpoints and turns JSON answers into domain values. Each public
 * method builds a Call, passes it through send, which applies the time-out and translates
 * connection failures, and then checks the Answer. successfulBody serves the methods that read the
 * body, requireSuccess those that need only the status. A refusal becomes an AuthApiException in
 * raiseRefusal, and the ...From helpers then check each field before a result is returned. The
 * repository holds just a base URL and a shared client, so calls share no login state and the
 * caller carries challenge ids and tokens from one step to the next.
 */
#include "features/authentication/data/authentication_repository.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"

namespace corvanta::authentication {

namespace {

// Covers the whole exchange, since sendOnce also reads the body inside the timed section: 5 s
// until the headers leaves 15 s for the body.
constexpr auto kTimeout = std::chrono::seconds(20);

struct Call {
  std::string method;
  std::string url;
  std::optional<std::string> body;  // JSON; none for GET and DELETE
  std::optional<std::string> accessToken;
};

// The parts of a response that outlive the HTTP exchange. The body is already read in full here,
// so the checks below need no further waiting.
struct Answer {
  int status = 0;
  std::optional<std::string> retryAfter;
  std::string body;
};

// Takes its arguments by value because the coroutine frame must own them while it is suspended.
// The scope goes into the request, which ties it to the time-out that withRequestTimeout runs.
async::Task<Answer> sendOnce(std::shared_ptr<network::HttpClient> client, Call call,
                             network::HttpRequestScopePtr scope) {
  network::HttpRequest request;
  request.method = call.method;
  request.url = call.url;
  request.scope = scope;
  // The content type is set just when there is a body, so GET and DELETE go out without one.
  if (call.body) {
    request.headers.set("content-type", "application/json");
    request.body = *call.body;
  }
  if (call.accessToken) request.headers.set("authorization", "Bearer " + *call.accessToken);
  network::HttpResponse response = co_await client->send(std::move(request));
  Answer answer;
  answer.status = response.status;
  answer.retryAfter = response.headers.get("retry-after");
  answer.body = co_await response.text();
  co_return answer;
}

// Runs one attempt under the time-out. The lambda holds its own copies of the client and the call,
// and passes copies on to sendOnce, so nothing refers back to the caller's arguments. Whatever
// status comes back is returned as an Answer; refusals are judged later.
async::Task<Answer> send(std::shared_ptr<network::HttpClient> client, Call call) {
  std::function<async::Task<Answer>(network::HttpRequestScopePtr)> request =
      [client, call](network::HttpRequestScopePtr scope) { return sendOnce(client, call, std::move(scope)); };
  try {
    // The co_await has to stay inside the try: returning the task unawaited would let its failure
    // surface outside these handlers.
    co_return co_await network::withRequestTimeout<Answer>(request, kTimeout);
  } catch (const std::logic_error&) {
    throw;  // programming errors are not connection failures
  } catch (const std::exception& e) {
    throw AuthApiException(std::string("Connection failed: ") + e.what());
  }
}

// The whole 2xx range counts, including the 202 with which verifyCode recognises a password
// request.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Accepts a JSON object and nothing else. A text that does not parse and one that parses to
// something else, such as [1,2], both reach the throw at the end, which carries the HTTP status so
// that the caller can still tell a 502 from a 200.
json::JsonDocument decodeBody(const Answer& answer) {
  try {
    auto doc = json::JsonDocument::parse(answer.body);
    if (doc.root().isObject()) return doc;
  } catch (const json::JsonFormatError&) {
  }
  throw AuthApiException("The server returned an invalid response", answer.status);
}

// Builds the exception from the answer's "detail", which may be a text or an object with a
// "message". For status 429 and {"detail":{"message":"Slow down"}} the message is "Slow down";
// with no usable text the general message stays. The code is taken from "detail" in whatever shape
// it has, and the retry delay from the header.
[[noreturn]] void raiseRefusal(const Answer& answer, const json::JsonDocument& doc) {
  auto root = doc.root().asObject();
  std::string message = "Authentication request failed";
  std::optional<std::string> code;
  if (auto detail = root.find("detail")) {
    if (detail->isString()) {
      message = detail->asString();
    } else if (detail->isObject()) {
      if (auto text = detail->asObject().tryString("message")) message = *text;
    }
    code = AuthApiException::slug(*detail);
  }
  throw AuthApiException(message, answer.status, parseRetryAfterSeconds(answer.retryAfter), code);
}

// The decoded object of a successful answer, or the refusal raised.
json::JsonDocument successfulBody(const Answer& answer) {
  // Decoding comes before the status check because a refusal needs the document too. An error page
  // that is not JSON is therefore reported as an invalid response with its status.
  auto doc = decodeBody(answer);
  if (!isSuccess(answer.status)) raiseRefusal(answer, doc);
  return doc;
}

// For calls whose successful answer has no content of interest: a 204 with an empty body passes,
// because the body is decoded just for a refusal.
void requireSuccess(const Answer& answer) {
  if (isSuccess(answer.status)) return;
  raiseRefusal(answer, decodeBody(answer));
}

// Names the field but not its value, so tokens and personal data stay out of the message.
[[noreturn]] void invalidField(std::string_view key) {
  throw AuthApiException("Invalid server response field: " + std::string(key));
}

// A missing key, a null and a value of another type all end in the same exception. An empty text
// is accepted.
std::string requiredString(const json::JsonObject& o, std::string_view key) {
  auto value = o.find(key);
  if (!value || !value->isString()) invalidField(key);
  return value->asString();
}

// Numbers sent as text, such as "900", are refused rather than converted.
std::int64_t requiredInt(const json::JsonObject& o, std::string_view key) {
  auto value = o.find(key);
  if (!value || value->type() != json::JsonType::integer) invalidField(key);
  return value->asInt();
}

// Shared by requestCode and resendCode. The id and the lifetime are mandatory; the delivery fields
// are lenient, so a new kind of delivery at the service does not break sign-in.
AuthChallenge challengeFrom(const json::JsonObject& o) {
  AuthChallenge c;
  c.challengeId = requiredString(o, "challenge_id");
  c.expiresInSeconds = requiredInt(o, "expires_in_seconds");
  // Absent and null both mean that no resend delay was given, and the field keeps its initial
  // value. A delay that is present must be an integer of zero or more.
  if (auto resend = o.find("resend_after_seconds"); resend && !resend->isNull()) {
    if (resend->type() != json::JsonType::integer || resend->asInt() < 0) invalidField("resend_after_seconds");
    c.resendAfterSeconds = resend->asInt();
  }
  auto delivery = o.find("delivery");
  c.delivery = delivery && delivery->isString() ? parseCodeDelivery(delivery->asStringView()) : CodeDelivery::unknown;
  // Absent or null leaves nextDelivery untouched, while a value that is present but not a text
  // becomes unknown. The two cases stay distinct.
  if (auto next = o.find("next_delivery"); next && !next->isNull()) {
    c.nextDelivery = next->isString() ? parseCodeDelivery(next->asStringView()) : CodeDelivery::unknown;
  }
  return c;
}

// Cuts the clock's time to whole microseconds, the resolution used for the expiry times below.
time::Instant nowInstant() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
}

// Builds a complete session from the answer to a code, a password, a refresh or a QR poll. All
// four must therefore bring the user, both tokens and both lifetimes; one missing field fails the
// whole sign-in and no partial session is returned.
AuthSession sessionFrom(const json::JsonObject& o) {
  auto user = o.find("user");
  if (!user || !user->isObject()) throw AuthApiException("The server response does not include a user");
  const auto expiresIn = requiredInt(o, "expires_in_seconds");
  const auto refreshExpiresIn = requiredInt(o, "refresh_expires_in_seconds");
  auto u = user->asObject();
  AuthSession s;
  s.userId = requiredString(u, "id");
  s.telegramId = requiredInt(u, "telegram_id");
  s.firstName = requiredString(u, "first_name");
  s.lastName = u.optionalString("last_name");  // another type: a format error
  s.username = u.optionalString("username");
  s.accessToken = requiredString(o, "access_token");
  s.refreshToken = requiredString(o, "refresh_token");
  // The service sends lifetimes, not times, so they are added to the local clock. One reading
  // serves both: at 12:00:00 an expires_in_seconds of 900 gives 12:15:00. The count starts when
  // the answer is decoded, slightly after the service issued it.
  const auto now = nowInstant();
  s.expiresAt = time::DateTime::utc(now + std::chrono::seconds(expiresIn));
  s.refreshExpiresAt = time::DateTime::utc(now + std::chrono::seconds(refreshExpiresIn));
  return s;
}

QrLoginWaiting qrWaitingFrom(const json::JsonObject& o) {
  QrLoginWaiting w;
  w.challengeId = requiredString(o, "challenge_id");
  w.url = requiredString(o, "url");
  const auto expires = requiredString(o, "expires_at");
  auto at = time::parseIso8601(expires);
  // failField has to leave the function here, since the next line dereferences the parsed time.
  if (!at) o.failField("expires_at", "not an ISO 8601 time");
  w.expiresAt = at->toUtc();
  return w;
}

// An ISO 8601 text, or now when it is missing or unreadable; another JSON type fails the read.
time::DateTime seenAt(const json::JsonObject& o, std::string_view key) {
  if (auto text = o.optionalString(key)) {
    if (auto at = time::parseIso8601(*text)) return *at;
  }
  return time::DateTime::utc(nowInstant());
}

// Tolerant about the list, strict about each device: without "items" the list is empty, but one
// entry without a text device_id fails the whole read.
DeviceSessionList deviceListFrom(const json::JsonObject& o) {
  DeviceSessionList list;
  // A text that is not a time leaves the field unset instead of failing the list.
  if (auto text = o.optionalString("telegram_authorized_at")) list.telegramAuthorizedAt = time::parseIso8601(*text);
  // A service that does not send the flag is taken to have a working Telegram session.
  list.telegramSessionOk = o.optionalBool("telegram_session_ok").value_or(true);
  if (auto items = o.optionalArray("items")) {
    for (const auto& item : *items) {
      auto device = item.asObject();
      DeviceSession d;
      d.deviceId = requiredString(device, "device_id");
      d.platform = device.optionalString("platform");
      d.firstSeenAt = seenAt(device, "first_seen_at");
      d.lastSeenAt = seenAt(device, "last_seen_at");
      list.devices.push_back(std::move(d));
    }
  }
  return list;
}

// The ordered type keeps the keys in the order in which the callers write them.
std::string jsonBody(const nlohmann::ordered_json& body) { return body.dump(); }

}  // namespace

HttpAuthenticationRepository::HttpAuthenticationRepository(std::string baseUrl,
                                                           std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // The paths below begin with "/", so a base ending in "/api/" would otherwise give
  // "/api//auth/...".
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

async::Task<AuthChallenge> HttpAuthenticationRepository::requestCode(std::string phoneNumber, std::string language) {
  Call call{"POST", baseUrl_ + "/auth/telegram/challenge",
            jsonBody({{"phone_number", phoneNumber}, {"language", language}}), std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return challengeFrom(doc.root().asObject());
}

async::Task<AuthChallenge> HttpAuthenticationRepository::resendCode(std::string challengeId) {
  Call call{"POST", baseUrl_ + "/auth/telegram/challenge/resend", jsonBody({{"challenge_id", challengeId}}),
            std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return challengeFrom(doc.root().asObject());
}

async::Task<CodeVerificationResult> HttpAuthenticationRepository::verifyCode(std::string challengeId, std::string code,
                                                                             std::string deviceId,
                                                                             std::string platform) {
  Call call{"POST", baseUrl_ + "/auth/telegram/code",
            jsonBody({{"challenge_id", challengeId}, {"code", code}, {"device_id", deviceId}, {"platform", platform}}),
            std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  auto o = doc.root().asObject();
  // Both the 202 and the status text are needed for the password step. Any other successful answer
  // is read as a session and fails there if it is not one.
  if (answer.status == 202 && o.tryString("status") == "password_required") co_return PasswordRequired{};
  co_return sessionFrom(o);
}

async::Task<AuthSession> HttpAuthenticationRepository::verifyPassword(std::string challengeId, std::string deviceId,
                                                                      std::string password, std::string platform) {
  Call call{"POST", baseUrl_ + "/auth/telegram/password",
            jsonBody({{"challenge_id", challengeId},
                      {"password", password},
                      {"device_id", deviceId},
                      {"platform", platform}}),
            std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return sessionFrom(doc.root().asObject());
}

// The refresh token travels in the body and no access token is sent, so this works after the
// access token has expired. The result holds the tokens of the answer, which the caller must store
// in place of the old ones.
async::Task<AuthSession> HttpAuthenticationRepository::refreshSession(std::string refreshToken, std::string platform) {
  Call call{"POST", baseUrl_ + "/auth/refresh", jsonBody({{"refresh_token", refreshToken}, {"platform", platform}}),
            std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return sessionFrom(doc.root().asObject());
}

async::Task<void> HttpAuthenticationRepository::logout(std::string refreshToken) {
  Call call{"POST", baseUrl_ + "/auth/logout", jsonBody({{"refresh_token", refreshToken}}), std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  requireSuccess(answer);
}

async::Task<void> HttpAuthenticationRepository::revokeDevice(std::string accessToken, std::string deviceId) {
  // Encoding keeps the id within one path segment: "a/b" goes out as "a%2Fb" and cannot address
  // another endpoint.
  Call call{"DELETE", baseUrl_ + "/auth/sessions/" + network::encodePathSegment(deviceId), std::nullopt, accessToken};
  auto answer = co_await send(client_, std::move(call));
  requireSuccess(answer);
}

async::Task<DeviceSessionList> HttpAuthenticationRepository::listDevices(std::string accessToken) {
  Call call{"GET", baseUrl_ + "/auth/sessions", std::nullopt, accessToken};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return deviceListFrom(doc.root().asObject());
}

async::Task<std::int64_t> HttpAuthenticationRepository::revokeOtherDevices(std::string accessToken,
                                                                          std::string deviceId) {
  Call call{"POST", baseUrl_ + "/auth/sessions/revoke-others", jsonBody({{"device_id", deviceId}}), accessToken};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return requiredInt(doc.root().asObject(), "revoked");
}

async::Task<bool> HttpAuthenticationRepository::disconnectTelegram(std::string accessToken) {
  // An explicit empty object sends "{}"; a default-constructed JSON value would be sent as "null".
  Call call{"POST", baseUrl_ + "/auth/telegram/disconnect", jsonBody(nlohmann::ordered_json::object()), accessToken};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return doc.root().asObject().optionalBool("signed_out_at_telegram").value_or(false);
}

async::Task<bool> HttpAuthenticationRepository::deleteAccount(std::string accessToken, std::string confirmation) {
  Call call{"POST", baseUrl_ + "/account/deletion", jsonBody({{"confirmation", confirmation}}), accessToken};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  // An empty optional compares unequal to true, so an answer without the flag gives false. The
  // request itself was still accepted, and false must not be read as a failed deletion.
  co_return doc.root().asObject().tryBool("telegram_session_revoked") == true;
}

async::Task<QrLoginWaiting> HttpAuthenticationRepository::startQrLogin() {
  Call call{"POST", baseUrl_ + "/auth/telegram/qr", jsonBody(nlohmann::ordered_json::object()), std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  co_return qrWaitingFrom(doc.root().asObject());
}

// Asks once; the caller repeats the call while it gets a QrLoginWaiting.
async::Task<QrLoginOutcome> HttpAuthenticationRepository::pollQrLogin(std::string challengeId, std::string deviceId,
                                                                      std::string platform) {
  Call call{"POST", baseUrl_ + "/auth/telegram/qr/" + network::encodePathSegment(challengeId),
            jsonBody({{"device_id", deviceId}, {"platform", platform}}), std::nullopt};
  auto answer = co_await send(client_, std::move(call));
  auto doc = successfulBody(answer);
  auto o = doc.root().asObject();
  const auto status = o.tryString("status");
  // A pending answer must carry the challenge id, the URL and the expiry again, and the caller
  // gets these values afresh on every poll.
  if (status == "pending") co_return qrWaitingFrom(o);
  if (status == "password_required") co_return QrLoginPasswordRequired{};
  // Any other status, or none, is treated as a finished sign-in, so an unfamiliar status without
  // session fields ends as an AuthApiException.
  co_return QrLoginAuthenticated{sessionFrom(o)};
}

const state::Provider<std::shared_ptr<AuthenticationRepository>> authenticationRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<AuthenticationRepository> {
      return std::make_shared<HttpAuthenticationRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                            ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

// Builds a second repository from the same two providers. The objects keep no sign-in state, so a
// QR login started here and calls made through the other provider need no coordination.
const state::Provider<std::shared_ptr<QrLoginRepository>> qrLoginRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<QrLoginRepository> {
      return std::make_shared<HttpAuthenticationRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                            ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
