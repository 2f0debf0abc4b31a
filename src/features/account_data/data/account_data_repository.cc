/*
 * Reads the account-data endpoints over HTTP and sends a referral code for redemption. The three
 * reads share one path: get sends the request with the bearer token, turns a status other than 200
 * into an exception, and hands the body to a JSON reader of the domain layer. Redemption goes its
 * own way, because a refusal is an ordinary outcome there: redeem also asks for the body of a
 * refusal, and resultOf maps status and code to an enum value. The static coroutines take the
 * client and the addresses by value, so they use no repository member while they wait.
 */
#include "features/account_data/data/account_data_repository.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"

namespace corvanta::account_data {
namespace {

// The error code of a redemption answer: the object's "code" text, or its "detail" text when "code"
// is absent or null; none for a body that is not a JSON object.
std::optional<std::string> referralResponseCode(const std::string& body) {
  // A refusal may carry a body that is not JSON at all. The parse error becomes "no code" here, so
  // resultOf still gives an outcome instead of passing the exception on.
  try {
    const auto doc = json::JsonDocument::parse(body);
    const json::JsonValue root = doc.root();
    if (!root.isObject()) return std::nullopt;
    const json::JsonObject o = root.asObject();
    if (o.has("code")) return o.tryString("code");
    return o.tryString("detail");
  } catch (const json::JsonFormatError&) {
    return std::nullopt;
  }
}

// Status and code must both match. 409 with "referral_own" gives ownCode, while 404 with the same
// code falls through to unexpectedResponse.
ReferralRedemptionResult resultOf(int status, const std::string& body) {
  using R = ReferralRedemptionResult;
  if (status == 204) return R::accepted;
  // Just these three refusals have codes that are told apart, so for another status, such as 500
  // or even 200, the body is not parsed.
  if (status != 404 && status != 409 && status != 429) return R::unexpectedResponse;
  const std::string code = referralResponseCode(body).value_or("");
  if (status == 404 && code == "referral_unknown") return R::unknownCode;
  if (status == 409 && code == "referral_own") return R::ownCode;
  if (status == 409 && code == "referral_already") return R::alreadyRedeemed;
  if (status == 409 && code == "referral_too_late") return R::windowClosed;
  if (status == 429 && code == "referral_rate_limited") return R::rateLimited;
  return R::unexpectedResponse;
}

}  // namespace

HttpAccountDataRepository::HttpAccountDataRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // The paths appended later begin with "/", so a base ending in "/" would put two slashes in a
  // row into the URL.
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

// The parameters are values because they must outlive the suspension in the coroutine's frame;
// path is needed again after the wait, for the exception's message.
async::Task<std::string> HttpAccountDataRepository::get(std::shared_ptr<network::HttpClient> client, std::string baseUrl,
                                                        std::string path, std::string accessToken) {
  network::HttpRequest request;
  request.method = "GET";
  request.url = baseUrl + path;
  request.headers.set("authorization", "Bearer " + accessToken);
  // A time-out keeps its own failure ("API request timed out"); other failures pass unchanged.
  const network::TimedReply reply = co_await network::sendWithTimeout(client, std::move(request), kTimeout);
  // For example "/account/referral answered 503". The body of such an answer is not looked at.
  if (reply.status != 200) throw AccountDataException(path + " answered " + std::to_string(reply.status));
  co_return reply.body;
}

async::Task<AccountDataSummary> HttpAccountDataRepository::summary(std::string accessToken) {
  const std::string body = co_await get(client_, baseUrl_, "/account/data-summary", std::move(accessToken));
  co_return accountDataSummaryFromJson(body);
}

async::Task<std::vector<OperatorAccess>> HttpAccountDataRepository::accessLog(std::string accessToken) {
  const std::string body = co_await get(client_, baseUrl_, "/account/access-log", std::move(accessToken));
  co_return operatorAccessLogFromJson(body);
}

async::Task<Referral> HttpAccountDataRepository::referral(std::string accessToken) {
  const std::string body = co_await get(client_, baseUrl_, "/account/referral", std::move(accessToken));
  co_return referralFromJson(body);
}

// Not a coroutine itself: the client and the finished URL are copied into redeem's call at once,
// and the task of redeem is returned as it is.
async::Task<ReferralRedemptionResult> HttpAccountDataRepository::redeemReferral(std::string accessToken,
                                                                                std::string code) {
  return redeem(client_, baseUrl_ + "/account/referral", std::move(accessToken), std::move(code));
}

async::Task<ReferralRedemptionResult> HttpAccountDataRepository::redeem(std::shared_ptr<network::HttpClient> client,
                                                                        std::string url, std::string accessToken,
                                                                        std::string code) {
  network::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.set("authorization", "Bearer " + accessToken);
  request.headers.set("content-type", "application/json");
  // Built by the JSON library so that quotes and backslashes in what the user typed are escaped
  // and cannot break the object.
  request.body = nlohmann::json{{"code", code}}.dump();
  // Declared outside the try block because resultOf reads it after the block.
  network::TimedReply reply;
  try {
    // The refusal's body is requested because it holds the code that separates, for instance, the
    // three kinds of 409. get has no use for it and leaves the flag out.
    reply = co_await network::sendWithTimeout(client, std::move(request), kTimeout, /*readRefusalBody=*/true);
  } catch (...) {
    // A time-out ends here as well, so the caller cannot tell it from another failed request.
    co_return ReferralRedemptionResult::networkError;
  }
  co_return resultOf(reply.status, reply.body);
}

}  // namespace corvanta::account_data
