/*
 * Turns support actions into authorised HTTP requests and the replies into domain values. The
 * methods of HttpSupportRepository build a URL and, where needed, a JSON body, then hand the task
 * from `call` to a small reader that awaits and decodes it. Request failures therefore pass
 * through the reader as a SupportException. The Telegram status takes its own path without `call`
 * and answers unknown where the others would throw.
 */
#include "features/support/data/http_support_repository.h"

#include <nlohmann/json.hpp>

#include "core/json/json_writer.h"
#include "core/network/decode_json.h"
#include "core/network/http_client.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "features/support/data/support_json.h"

namespace corvanta::support {
namespace {

// Indexed by the numeric value of SupportFailure, so the names have to stay in the order of that
// enum, with one for each value.
constexpr std::string_view kFailureNames[] = {"connection",         "consentRequired", "noSupportAvailable",
                                              "conversationClosed", "sessionExpired",  "rateLimited",
                                              "unexpected"};
constexpr const char* kRefused = "The support request was refused";

// Builds the exception for a reply outside 2xx. The text comes from the body's "detail" when there
// is one; the kind comes from the status, and a status without a case, such as 500, stays
// unexpected.
SupportException refusalOf(const network::TimedReply& reply) {
  std::string detail = kRefused;
  try {
    auto document = json::JsonDocument::parse(reply.body);
    const auto root = document.root();
    if (root.isObject()) {
      if (auto text = root.asObject().tryString("detail")) detail = *text;
    }
  } catch (const json::JsonFormatError&) {
    // no JSON: the default detail
  }
  SupportFailure failure = SupportFailure::unexpected;
  switch (reply.status) {
    case 401:
      failure = SupportFailure::sessionExpired;
      break;
    case 409:
      // Two refusals share 409 and only the detail tells them apart. Any text other than
      // "conversation_closed", the default one included, is read as missing consent.
      failure = detail == "conversation_closed" ? SupportFailure::conversationClosed : SupportFailure::consentRequired;
      break;
    case 429:
      failure = SupportFailure::rateLimited;
      break;
    case 503:
      failure = SupportFailure::noSupportAvailable;
      break;
    default:
      break;
  }
  return SupportException(std::move(detail), failure);
}

// Sends one call under the 20 s limit; a 2xx answer gives its body, anything else a SupportException.
async::Task<std::string> call(std::shared_ptr<network::HttpClient> client, std::string method, std::string url,
                              std::string token, std::optional<std::string> jsonBody) {
  network::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.set("authorization", "Bearer " + token);
  // Calls without a body, such as close and reopen, send no content type either.
  if (jsonBody) {
    request.headers.set("content-type", "application/json");
    request.body = std::move(*jsonBody);
  }
  network::TimedReply reply;
  std::optional<SupportException> failed;
  try {
    reply = co_await network::sendWithTimeout(client, std::move(request), HttpSupportRepository::kTimeout, true);
  } catch (const network::TimeoutException&) {
    failed.emplace("The support request timed out", SupportFailure::connection);
  } catch (const SupportException& e) {
    // This handler has to stand before the one for std::exception, which is a base of
    // SupportException and would turn its kind into connection.
    failed.emplace(e);
  } catch (const std::exception& e) {
    failed.emplace(std::string("The support request failed: ") + e.what(), SupportFailure::connection);
  }
  if (failed) throw *failed;
  // 204 passes with an empty body; 304 is refused like any other status outside the range.
  if (reply.status < 200 || reply.status > 299) throw refusalOf(reply);
  co_return std::move(reply.body);
}

async::Task<std::optional<SupportConversation>> readConversation(async::Task<std::string> reply) {
  auto document = co_await network::decodeJson(co_await std::move(reply));
  const auto root = document.root();
  // JSON that is not an object, such as null, means that there is no conversation; it is not an
  // error.
  if (!root.isObject()) co_return std::nullopt;
  co_return SupportConversationJson::fromJson(root.asObject());
}

async::Task<std::optional<SupportMessage>> readSentMessage(async::Task<std::string> reply) {
  auto document = co_await network::decodeJson(co_await std::move(reply));
  const auto root = document.root();
  if (!root.isObject()) co_return std::nullopt;
  auto message = root.asObject().find("message");
  // The post was accepted even if the reply holds no message object, so the result is empty
  // instead of a failure.
  if (!message || !message->isObject()) co_return std::nullopt;
  co_return SupportMessageJson::fromJson(message->asObject());
}

async::Task<std::optional<std::string>> readUsername(async::Task<std::string> reply) {
  auto document = co_await network::decodeJson(co_await std::move(reply));
  const auto root = document.root();
  if (!root.isObject()) co_return std::nullopt;
  co_return root.asObject().tryString("username");
}

// The body is of no interest, but the task still has to be awaited: that is how a refusal reaches
// the caller.
async::Task<void> ignoreBody(async::Task<std::string> reply) { (void)co_await std::move(reply); }

}  // namespace

std::string toString(SupportFailure failure) {
  return "SupportFailure." + std::string(kFailureNames[static_cast<int>(failure)]);
}

// what() carries the kind and the text, while `message_` keeps the text alone. The base is
// initialised first, so it reads `message` before the move empties it.
SupportException::SupportException(std::string message, SupportFailure failure)
    : std::runtime_error("SupportException(" + support::toString(failure) + "): " + message),
      message_(std::move(message)),
      failure_(failure) {}

HttpSupportRepository::HttpSupportRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // The paths below begin with a slash, so a base ending in "/api/" is cut to "/api" to avoid a
  // double one. Only one slash is removed.
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  // Without a client the repository makes its own, so `client_` is not null afterwards.
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

async::Task<std::optional<SupportConversation>> HttpSupportRepository::conversation(std::string accessToken) {
  // The client pointer and the URL are passed by value, so the running task does not depend on
  // this repository staying alive.
  return readConversation(call(client_, "GET", baseUrl_ + "/support/conversation", std::move(accessToken), std::nullopt));
}

async::Task<std::optional<SupportMessage>> HttpSupportRepository::send(std::string accessToken, std::string body,
                                                                       std::optional<std::string> clientMessageId,
                                                                       std::optional<SupportDiagnostics> diagnostics) {
  // An ordered object, so the fields are written in the order they are added: body, client id,
  // diagnostics.
  nlohmann::ordered_json payload = {{"body", json::sanitizeUtf8(body)}};
  if (clientMessageId) payload["client_message_id"] = json::sanitizeUtf8(*clientMessageId);
  // Empty diagnostics are left out entirely instead of being sent as an empty object.
  if (diagnostics && !diagnostics->empty()) payload["diagnostics"] = diagnostics->object();
  // -1 writes the JSON on one line. The replace handler matters for the diagnostics, which are not
  // sanitised here: by default dump() throws on invalid UTF-8.
  return readSentMessage(call(client_, "POST", baseUrl_ + "/support/messages", std::move(accessToken),
                              payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
}

async::Task<void> HttpSupportRepository::rate(std::string accessToken, std::string satisfaction) {
  json::JsonTextWriter writer;
  writer.beginObject();
  writer.field("satisfaction", satisfaction);
  writer.endObject();
  return ignoreBody(call(client_, "POST", baseUrl_ + "/support/satisfaction", std::move(accessToken), writer.take()));
}

async::Task<void> HttpSupportRepository::close(std::string accessToken) {
  return ignoreBody(call(client_, "POST", baseUrl_ + "/support/close", std::move(accessToken), std::nullopt));
}

async::Task<void> HttpSupportRepository::reopen(std::string accessToken) {
  return ignoreBody(call(client_, "POST", baseUrl_ + "/support/reopen", std::move(accessToken), std::nullopt));
}

async::Task<std::optional<std::string>> HttpSupportRepository::telegramUsername(std::string accessToken) {
  return readUsername(call(client_, "GET", baseUrl_ + "/support/telegram", std::move(accessToken), std::nullopt));
}

TelegramStatusRepository::TelegramStatusRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

namespace {

// Asks once and maps the answer to a status. Timeouts, refusals and unreadable bodies all become
// unknown, so the caller needs no error handling for them.
async::Task<TelegramConnectionStatus> readStatus(std::shared_ptr<network::HttpClient> client, std::string url,
                                                 std::string token) {
  network::HttpRequest request;
  request.url = std::move(url);
  request.headers.set("authorization", "Bearer " + token);
  network::TimedReply reply;
  try {
    reply = co_await network::sendWithTimeout(client, std::move(request), TelegramStatusRepository::kTimeout);
  } catch (const std::exception&) {
    co_return TelegramConnectionStatus::unknown;
  }
  // Stricter than `call`: only 200 is read, so even a 204 gives unknown.
  if (reply.status != 200) co_return TelegramConnectionStatus::unknown;
  try {
    auto document = json::JsonDocument::parse(reply.body);
    const auto root = document.root();
    if (!root.isObject()) co_return TelegramConnectionStatus::unknown;
    // A missing status equals neither name below and falls through to unknown, as does a name not
    // listed here.
    const auto status = root.asObject().tryString("status");
    if (status == "degraded") co_return TelegramConnectionStatus::degraded;
    if (status == "no_alert") co_return TelegramConnectionStatus::noAlert;
  } catch (const std::exception&) {
  }
  co_return TelegramConnectionStatus::unknown;
}

}  // namespace

async::Task<TelegramConnectionStatus> TelegramStatusRepository::read(std::string accessToken) {
  return readStatus(client_, baseUrl_ + "/support/telegram-status", std::move(accessToken));
}

}  // namespace corvanta::support
