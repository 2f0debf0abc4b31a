/*
 * Carries the engagement calls over HTTP. A repository method describes its request as a Call,
 * perform() sends it under a time limit and gives the body of a 2xx answer, and a reader decodes
 * that body through the wire functions or discards it. Connection trouble and refusals become an
 * EngagementException with a failure kind, while malformed JSON raises the decoder's own error,
 * since decoding happens after perform(). The methods are plain functions that put the tasks
 * together; the waiting is done in the helper coroutines, which own their arguments.
 */
#include "features/engagement/data/http_engagement_repository.h"

#include <charconv>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/config/build_constants.h"
#include "core/json/json_reader.h"
#include "core/network/decode_json.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "features/engagement/data/engagement_wire.h"

namespace corvanta::engagement {

namespace {

using Query = network::QueryPairs;
using Json = nlohmann::ordered_json;

// One request as the methods describe it. Without a token no authorization header is sent. The
// content type is a flag of its own because a body may also go out without one.
struct Call {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> token;
  std::optional<std::string> body;
  bool jsonBody = false;      // sends "content-type: application/json"
  bool commentPost = false;   // a 409 is told by the error body's code
};

// What is left of a response once its body has been read in full, so that nothing after the time
// limit needs the connection.
struct Reply {
  int status = 0;
  std::string body;
  std::optional<std::string> retryAfter;
};

// A decimal integer only: an HTTP date or any other text gives none.
std::optional<std::int64_t> decimalSeconds(const std::optional<std::string>& header) {
  if (!header || header->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = header->data() + header->size();
  auto [ptr, error] = std::from_chars(header->data(), end, value);
  // The whole text must be used up: "120" gives 120, while "120 s" stops at the blank and gives
  // none. A number too large for 64 bits gives none as well.
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string errorCodeOf(const std::string& body) {
  // The last argument turns parse exceptions off. Text that is not JSON gives a discarded value,
  // which is no object, so an error page simply yields an empty code.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    auto code = parsed.find("code");
    if (code != parsed.end() && code->is_string()) return code->get<std::string>();
  }
  return {};
}

// Sorts refusals by status. A 409 has two readings: for a posted comment the body's code separates
// missing consent from a full comment list, and for other calls it means the open limit. Statuses
// without a case, such as 401 or 500, are unexpected.
EngagementFailure failureFor(int status, bool commentPost, const std::string& body) {
  switch (status) {
    case 404: return EngagementFailure::notFound;
    case 409:
      if (!commentPost) return EngagementFailure::openLimit;
      return errorCodeOf(body) == "consent_required" ? EngagementFailure::termsNotAccepted
                                                     : EngagementFailure::commentsFull;
    case 422: return EngagementFailure::invalid;
    case 429: return EngagementFailure::rateLimited;
    default: return EngagementFailure::unexpected;
  }
}

// Reads the body here as well as the headers, so the time limit in perform() covers the whole
// download. The scope is attached to the request before it is sent.
async::Task<Reply> exchange(std::shared_ptr<network::HttpClient> client, network::HttpRequest request,
                            network::HttpRequestScopePtr scope) {
  request.scope = std::move(scope);
  network::HttpResponse response = co_await client->send(std::move(request));
  Reply reply;
  reply.status = response.status;
  reply.body = co_await response.text();
  reply.retryAfter = response.headers.get("retry-after");
  co_return reply;
}

// Sends one call and gives the body of a 2xx answer; everything else is an EngagementException.
async::Task<std::string> perform(std::shared_ptr<network::HttpClient> client, Call call) {
  network::HttpRequest request;
  request.method = call.method;
  request.url = std::move(call.url);
  if (call.token) request.headers.set("authorization", "Bearer " + *call.token);
  if (call.jsonBody) request.headers.set("content-type", "application/json");
  if (call.body) request.body = std::move(*call.body);

  // The lambda holds copies of client and request, and exchange() takes its own copies by value,
  // so a running exchange does not depend on the lambda. The function object is a named local and
  // lives through the await below.
  std::function<async::Task<Reply>(network::HttpRequestScopePtr)> send =
      [client, request](network::HttpRequestScopePtr scope) { return exchange(client, request, std::move(scope)); };
  Reply reply;
  std::optional<EngagementException> failed;
  try {
    // Handlers are tried in order, so a timeout gets its own message before the general handler
    // can take it. Both are reported as connection failures, since no complete reply arrived.
    reply = co_await network::withRequestTimeout<Reply>(send, HttpEngagementRepository::kTimeout);
  } catch (const network::TimeoutException&) {
    failed.emplace("The request timed out", EngagementFailure::connection);
  } catch (const std::exception& e) {
    failed.emplace(std::string("The request failed: ") + e.what(), EngagementFailure::connection);
  }
  if (failed) throw *failed;
  // Anything outside 200 to 299 is a refusal: 204 passes, while 304 ends as unexpected. The wait
  // from the retry-after header is attached whatever the refusal, not just for 429.
  if (reply.status < 200 || reply.status > 299) {
    throw EngagementException("The request was refused", failureFor(reply.status, call.commentPost, reply.body),
                              decimalSeconds(reply.retryAfter));
  }
  co_return std::move(reply.body);
}

// Takes the pending body and a function for one element, and expects an object with an "items"
// array. The list is all or nothing: an element that is not an object, or that the reader rejects,
// raises and the items read before it are lost. The reader is held by value so that it lasts
// through the awaits.
template <typename R, typename Read>
async::Task<std::vector<R>> readList(async::Task<std::string> pending, Read read) {
  std::string body = co_await std::move(pending);
  json::JsonDocument document = co_await network::decodeJson(std::move(body));
  std::vector<R> items;
  for (json::JsonValue element : document.root().asObject().requiredArray("items")) {
    items.push_back(read(element.asObject()));
  }
  co_return items;
}

// The counterpart of readList for answers whose root is the record itself.
template <typename R, typename Read>
async::Task<R> readOne(async::Task<std::string> pending, Read read) {
  std::string body = co_await std::move(pending);
  json::JsonDocument document = co_await network::decodeJson(std::move(body));
  co_return read(document.root().asObject());
}

// For calls whose answer carries nothing of use. The body is not parsed, so it may be empty, but a
// refusal or connection failure still reaches the caller.
async::Task<void> discard(async::Task<std::string> pending) { co_await std::move(pending); }

// The impact may be missing and then gives zeros, while the "items" array must be there even when
// it is empty.
async::Task<FeedbackList> readFeedbackList(async::Task<std::string> pending) {
  std::string body = co_await std::move(pending);
  json::JsonDocument document = co_await network::decodeJson(std::move(body));
  json::JsonObject root = document.root().asObject();
  FeedbackList list;
  list.impact = wire::impactFrom(root.optionalObject("impact"));
  for (json::JsonValue element : root.requiredArray("items")) list.items.push_back(wire::feedbackFrom(element.asObject()));
  co_return list;
}

// Like readList, but the root also holds the fetch time and the unread count beside the items.
async::Task<NotificationList> readNotificationList(async::Task<std::string> pending) {
  std::string body = co_await std::move(pending);
  json::JsonDocument document = co_await network::decodeJson(std::move(body));
  json::JsonObject root = document.root().asObject();
  NotificationList list;
  for (json::JsonValue element : root.requiredArray("items")) {
    AppNotification n = wire::notificationFrom(element.asObject());
    // New media notifications are read, and so checked, but left out of the list.
    if (n.kind != AppNotificationKind::newMedia) list.items.push_back(std::move(n));
  }
  // An unparsable text leaves no usable time here, where localTimeOf would fall back to the
  // current clock.
  if (auto fetched = root.optionalString("fetched_at")) list.fetchedAt = time::parseIso8601(*fetched);
  // Taken as the service sent it, not counted from the items kept above.
  list.unreadCount = root.truncatedIntOr("unread_count", 0);
  co_return list;
}

async::Task<std::optional<AppRelease>> readRelease(async::Task<std::string> pending) {
  std::string body = co_await std::move(pending);
  json::JsonDocument document = co_await network::decodeJson(std::move(body));
  // A root that is not an object, such as null, means that there is no release to offer and is not
  // an error.
  if (!document.root().isObject()) co_return std::nullopt;
  co_return wire::releaseFrom(document.root().asObject());
}

}  // namespace

// Texts and booleans are written as they are, in the order of the entries, which this JSON type
// keeps. Whatever is neither is taken for a PlaybackTrace, so another alternative in the entry's
// value needs its own branch, or std::get throws.
static Json diagnosticsJson(const DiagnosticsEntries& entries) {
  Json out = Json::object();
  for (const auto& [key, value] : entries) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      out[key] = *text;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      out[key] = *flag;
    } else {
      // The trace's events are JSON objects of their own, sent as objects rather than as texts.
      Json trace = Json::array();
      for (const auto& event : std::get<PlaybackTrace>(value)) {
        // Parses without exceptions and keeps objects alone: the text {"a":1} goes in, while [1]
        // or a broken text is left out and the rest of the trace is still sent.
        auto parsed = Json::parse(event, nullptr, false);
        if (parsed.is_object()) trace.push_back(std::move(parsed));
      }
      out[key] = std::move(trace);
    }
  }
  return out;
}

// Builds the same object that submitFeedback puts under "diagnostics", so what is shown or checked
// elsewhere matches what is sent.
std::shared_ptr<const nlohmann::ordered_json> diagnosticsObject(const DiagnosticsEntries& entries) {
  return std::make_shared<const Json>(diagnosticsJson(entries));
}

// The switch has no default, which lets a compiler warn when a new enumerator lacks a name. The
// last return serves a value outside the enumerators.
std::string_view nameOf(EngagementFailure failure) {
  switch (failure) {
    case EngagementFailure::rateLimited: return "rateLimited";
    case EngagementFailure::openLimit: return "openLimit";
    case EngagementFailure::commentsFull: return "commentsFull";
    case EngagementFailure::termsNotAccepted: return "termsNotAccepted";
    case EngagementFailure::invalid: return "invalid";
    case EngagementFailure::notFound: return "notFound";
    case EngagementFailure::connection: return "connection";
    case EngagementFailure::unexpected: return "unexpected";
  }
  return "unexpected";
}

// The base class is initialised first and copies the message into its text before message_ takes
// it over by move. An invalid refusal reads "EngagementException(EngagementFailure.invalid): The
// request was refused" in what(), while message_ keeps the plain part.
EngagementException::EngagementException(std::string message, EngagementFailure failure,
                                         std::optional<std::int64_t> retryAfterSeconds)
    : std::runtime_error("EngagementException(EngagementFailure." + std::string(nameOf(failure)) + "): " + message),
      message_(std::move(message)),
      failure_(failure),
      retryAfterSeconds_(retryAfterSeconds) {}

HttpEngagementRepository::HttpEngagementRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // The paths appended later begin with a slash, so one at the end of the base would be doubled. A
  // single slash is removed, and an empty base stays empty.
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  // Without a client given, the repository makes its own.
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

namespace {

// Ids from replies go into paths; each is one encoded segment so that no id can point a call elsewhere.
std::string segment(std::string_view id) { return network::encodePathSegment(id); }

// The common start of the calls that need a signed-in user. It sets no body and no content type;
// withJson adds both.
Call authorised(std::string method, std::string url, std::string token) {
  Call call;
  call.method = std::move(method);
  call.url = std::move(url);
  call.token = std::move(token);
  return call;
}

// Sets the body and its content type together, taking and returning the call by value so that it
// can wrap authorised(). The texts in the body must be valid UTF-8, because dump() throws on other
// bytes.
Call withJson(Call call, const Json& body) {
  call.body = body.dump();
  call.jsonBody = true;
  return call;
}

// Gives the path without the base URL. The target chooses the middle part, so roadmap items and
// release notes share the comment calls; deleteComment appends the comment's id.
std::string commentsPath(CommentTarget target, std::string_view parentId) {
  return "/engagement/" + std::string(segmentOf(target)) + "/" + segment(parentId) + "/comments";
}

}  // namespace

// The client pointer is copied into perform() and the URL is built at once, so the returned task
// does not refer to the repository. The other methods follow the same pattern.
async::Task<FeedbackList> HttpEngagementRepository::listMyFeedback(std::string token) {
  return readFeedbackList(perform(client_, authorised("GET", baseUrl_ + "/engagement/feedback", std::move(token))));
}

async::Task<FeedbackItem> HttpEngagementRepository::submitFeedback(std::string token, std::string body,
                                                                   std::string context,
                                                                   std::optional<FeedbackDiagnostics> diagnostics,
                                                                   FeedbackKind kind) {
  Json json = Json::object();
  json["kind"] = std::string(nameOf(kind));
  json["body"] = std::move(body);
  json["context"] = std::move(context);
  json["platform"] = "linux";
  json["app_version"] = std::string(config::BuildConstants::clientVersion());
  // The key is left out both when no diagnostics were given and when they hold no entries, so an
  // empty object is not sent.
  if (diagnostics) {
    if (auto entries = diagnostics->entries(); !entries.empty()) json["diagnostics"] = diagnosticsJson(entries);
  }
  Call call = withJson(authorised("POST", baseUrl_ + "/engagement/feedback", std::move(token)), json);
  return readOne<FeedbackItem>(perform(client_, std::move(call)), wire::feedbackFrom);
}

async::Task<NotificationList> HttpEngagementRepository::listNotifications(std::string token, std::string locale) {
  std::string url =
      network::withQuery(baseUrl_ + "/engagement/notifications", {{"locale", std::move(locale)}});
  return readNotificationList(perform(client_, authorised("GET", std::move(url), std::move(token))));
}

async::Task<void> HttpEngagementRepository::markNotificationsRead(std::string token,
                                                                  std::vector<std::string> broadcastIds,
                                                                  time::DateTime readThrough) {
  Json json = Json::object();
  // Converted to UTC first, so the moment does not hang on the device's time zone: 12:00 at +02:00
  // goes out as 10:00.
  json["read_through"] = time::toIso8601String(readThrough.toUtc());
  // No ids gives an empty array; the key is still present.
  json["broadcast_ids"] = std::move(broadcastIds);
  // The service reads this body without a content type.
  Call call = authorised("POST", baseUrl_ + "/engagement/notifications/read", std::move(token));
  call.body = json.dump();
  return discard(perform(client_, std::move(call)));
}

// The id travels in the path, so this POST has no body.
async::Task<void> HttpEngagementRepository::markBroadcastRead(std::string token, std::string broadcastId) {
  std::string url = baseUrl_ + "/engagement/notifications/broadcasts/" + segment(broadcastId) + "/read";
  return discard(perform(client_, authorised("POST", std::move(url), std::move(token))));
}

async::Task<std::vector<RoadmapItem>> HttpEngagementRepository::listRoadmap(std::string token, RoadmapSort sort,
                                                                            std::optional<std::string> locale,
                                                                            std::optional<FeedbackCategory> category) {
  // The sort is part of each request, while locale and category are added just when given; without
  // a category the query does not narrow the list by one.
  Query query{{"sort", std::string(nameOf(sort))}};
  if (locale) query.emplace_back("locale", *locale);
  if (category) query.emplace_back("category", std::string(nameOf(*category)));
  std::string url = network::withQuery(baseUrl_ + "/engagement/roadmap", query);
  return readList<RoadmapItem>(perform(client_, authorised("GET", std::move(url), std::move(token))),
                               wire::roadmapItemFrom);
}

async::Task<std::vector<RoadmapItem>> HttpEngagementRepository::searchRoadmap(std::string token, std::string locale,
                                                                              std::string query) {
  std::string url = network::withQuery(baseUrl_ + "/engagement/roadmap/search",
                                       {{"q", std::move(query)}, {"locale", std::move(locale)}});
  return readList<RoadmapItem>(perform(client_, authorised("GET", std::move(url), std::move(token))),
                               wire::roadmapItemFrom);
}

// Sends the wanted state, not a flip: POST sets the vote and DELETE takes it back. The service's
// answer is not read, so the caller keeps its own view of the item.
async::Task<void> HttpEngagementRepository::setRoadmapVote(std::string token, std::string itemId, bool voted) {
  std::string url = baseUrl_ + "/engagement/roadmap/" + segment(itemId) + "/vote";
  return discard(perform(client_, authorised(voted ? "POST" : "DELETE", std::move(url), std::move(token))));
}

// Works like setRoadmapVote, but takes the flag before the id.
async::Task<void> HttpEngagementRepository::setRoadmapFollow(std::string token, bool following, std::string itemId) {
  std::string url = baseUrl_ + "/engagement/roadmap/" + segment(itemId) + "/follow";
  return discard(perform(client_, authorised(following ? "POST" : "DELETE", std::move(url), std::move(token))));
}

async::Task<std::vector<RoadmapComment>> HttpEngagementRepository::listComments(std::string token,
                                                                                std::string parentId,
                                                                                CommentTarget target) {
  return readList<RoadmapComment>(
      perform(client_, authorised("GET", baseUrl_ + commentsPath(target, parentId), std::move(token))),
      wire::commentFrom);
}

async::Task<RoadmapComment> HttpEngagementRepository::addComment(std::string token, std::string body,
                                                                 std::string parentId, CommentTarget target) {
  Json json = Json::object();
  json["body"] = std::move(body);
  Call call = withJson(authorised("POST", baseUrl_ + commentsPath(target, parentId), std::move(token)), json);
  // Makes failureFor() read a 409 by the error body's code, giving termsNotAccepted or
  // commentsFull. Without it the caller would be told openLimit.
  call.commentPost = true;
  return readOne<RoadmapComment>(perform(client_, std::move(call)), wire::commentFrom);
}

// Here the comment's id comes before the parent's, though the path names the parent first. Both
// are strings, so the compiler would not notice a swap.
async::Task<void> HttpEngagementRepository::deleteComment(std::string token, std::string commentId,
                                                          std::string parentId, CommentTarget target) {
  std::string url = baseUrl_ + commentsPath(target, parentId) + "/" + segment(commentId);
  return discard(perform(client_, authorised("DELETE", std::move(url), std::move(token))));
}

async::Task<NotificationPreferences> HttpEngagementRepository::preferences(std::string token) {
  return readOne<NotificationPreferences>(
      perform(client_, authorised("GET", baseUrl_ + "/engagement/preferences", std::move(token))),
      wire::preferencesFrom);
}

async::Task<NotificationPreferences> HttpEngagementRepository::updatePreferences(std::string token,
                                                                                 PreferencesUpdate update) {
  // Only fields that hold a value are written, so the PATCH names just what is to change. The
  // tests ask for presence, not for truth: a switch set to false is sent as false. An update
  // without fields sends an empty object.
  Json json = Json::object();
  if (update.productUpdates) json["product_updates"] = *update.productUpdates;
  if (update.requestUpdates) json["request_updates"] = *update.requestUpdates;
  if (update.whatsNewSeenId) json["whats_new_seen_id"] = *update.whatsNewSeenId;
  if (update.telegramMessages) json["telegram_messages"] = *update.telegramMessages;
  Call call = withJson(authorised("PATCH", baseUrl_ + "/engagement/preferences", std::move(token)), json);
  // The answer is the full set of preferences, read with the same defaults as in preferences().
  return readOne<NotificationPreferences>(perform(client_, std::move(call)), wire::preferencesFrom);
}

async::Task<std::vector<Announcement>> HttpEngagementRepository::listAnnouncements(std::string token,
                                                                                   std::string locale) {
  std::string url =
      network::withQuery(baseUrl_ + "/engagement/announcements", {{"locale", std::move(locale)}});
  return readList<Announcement>(perform(client_, authorised("GET", std::move(url), std::move(token))),
                                wire::announcementFrom);
}

async::Task<void> HttpEngagementRepository::setAnnouncementReaction(std::string token, std::string announcementId,
                                                                    std::optional<AnnouncementReaction> reaction) {
  Json json = Json::object();
  // Having no reaction is sent as an explicit null, so the key is there in both cases. Both arms
  // are wrapped as Json because the conditional needs one common type.
  json["reaction"] = reaction ? Json(std::string(nameOf(*reaction))) : Json(nullptr);
  std::string url = baseUrl_ + "/engagement/announcements/" + segment(announcementId) + "/reaction";
  return discard(perform(client_, withJson(authorised("PUT", std::move(url), std::move(token)), json)));
}

async::Task<std::optional<AppRelease>> HttpEngagementRepository::latestRelease(std::optional<std::string> token,
                                                                               std::string locale,
                                                                               std::string platform) {
  // Built by hand because authorised() demands a token and this call also works without one; the
  // header is then left out. The method stays at its default, GET.
  Call call;
  call.url = network::withQuery(baseUrl_ + "/engagement/releases/latest",
                                {{"platform", std::move(platform)}, {"locale", std::move(locale)}});
  call.token = std::move(token);
  return readRelease(perform(client_, std::move(call)));
}

// Watching the base URL and the client builds a new repository when either changes. Code that
// reads this provider for each call, as the roadmap and comment controllers do, then gets the new
// one.
const state::Provider<std::shared_ptr<EngagementRepository>> engagementRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<EngagementRepository> {
      return std::make_shared<HttpEngagementRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                        ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::engagement
