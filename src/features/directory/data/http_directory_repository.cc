/*
 * Lists directory entries, fetches the official places and joins or leaves an entry over HTTP.
 * Listings and places go through fetchListing, which yields the body of a 2xx reply, and
 * readReply, which decodes it and applies pageFrom or officialPlacesFrom; both build entries with
 * entryFrom. Join and leave share membership, which reports refusals by kind instead of by
 * message. The public methods are not coroutines: they build the complete request before
 * returning, and the helpers own what they use after that, so the repository need not outlive the
 * task.
 */
#include "features/directory/data/http_directory_repository.h"

#include <exception>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/network/decode_json.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/network_errors.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"

namespace corvanta::directory {

namespace {

using Query = network::QueryPairs;

// The filters accepted as a page's relaxed value; another name leaves page.relaxed empty.
constexpr DirectoryRelaxed kRelaxedFilters[] = {DirectoryRelaxed::region, DirectoryRelaxed::language};

network::HttpRequest authorised(std::string method, std::string url, const std::string& token) {
  network::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.set("authorization", "Bearer " + token);
  return request;
}

// The text elements of a JSON list in their order; anything that is not a list gives none.
std::vector<std::string> codesOf(const json::JsonObject& object, std::string_view key) {
  std::vector<std::string> codes;
  if (auto list = object.tryArray(key)) {
    // Elements that are not strings are skipped, so ["en", 5, "de"] gives en and de.
    for (json::JsonValue element : *list) {
      if (element.isString()) codes.push_back(element.asString());
    }
  }
  return codes;
}

// Compares the text with nameOf of each value in turn. An absent and an unknown name both give an
// empty result, so the caller picks the fallback: entryFrom uses channel and tools, and an entry
// with an unknown kind or topic is still listed.
template <typename E, std::size_t N>
std::optional<E> matchName(const json::JsonObject& object, std::string_view key, const E (&values)[N]) {
  auto name = object.tryString(key);
  if (!name) return std::nullopt;
  for (E value : values) {
    if (nameOf(value) == *name) return value;
  }
  return std::nullopt;
}

DirectoryEntry entryFrom(const json::JsonObject& o) {
  // genre, featured and created_at are read below, but their values are not kept in the entry.
  DirectoryEntry entry;
  entry.id = o.requiredString("id");
  entry.username = o.requiredString("username");
  entry.kind = matchName(o, "kind", kDirectoryKinds).value_or(DirectoryKind::channel);
  entry.threadId = o.optionalTruncatedInt("thread_id");
  (void)o.optionalString("genre");
  entry.topic = matchName(o, "topic", kDirectoryTopics).value_or(DirectoryTopic::tools);
  entry.title = o.stringOr("title", "");
  entry.description = o.stringOr("description", "");
  (void)o.optionalBool("featured");
  entry.languages = codesOf(o, "languages");
  entry.regions = codesOf(o, "regions");
  entry.memberCount = o.optionalInt("member_count");
  entry.listenerCount = o.optionalInt("listener_count");
  entry.joined = o.boolOr("joined", false);
  (void)o.optionalString("created_at");
  return entry;
}

// An absent place gives an empty result, but one that is present must still meet entryFrom's
// requirements.
std::optional<DirectoryEntry> optionalEntryFrom(const json::JsonObject& o, std::string_view key) {
  if (auto place = o.tryObject(key)) return entryFrom(*place);
  return std::nullopt;
}

// A page or the official places: transport failures and refusals become DirectoryException; the
// body of a 2xx answer is given back unread.
async::Task<std::string> fetchListing(std::shared_ptr<network::HttpClient> client, network::HttpRequest request) {
  network::TimedReply reply;
  std::optional<DirectoryException> failed;
  try {
    reply = co_await network::sendWithTimeout(std::move(client), std::move(request),
                                              HttpDirectoryRepository::kPageTimeout);
  } catch (const network::TimeoutException&) {
    failed.emplace("The request timed out");
  } catch (const std::exception& e) {
    failed.emplace(std::string("The request failed: ") + e.what());
  }
  if (failed) throw *failed;
  if (reply.status < 200 || reply.status > 299) throw DirectoryException("The directory is unavailable right now");
  // The explicit move matters: a member of a local is not moved implicitly, so the body would be
  // copied.
  co_return std::move(reply.body);
}

std::string detailOf(const std::string& body) {
  // With exceptions turned off, invalid JSON gives a discarded value, which is not an object, so
  // the function returns an empty text and failureFor ends at notAllowed.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    auto detail = parsed.find("detail");
    if (detail != parsed.end() && detail->is_string()) return detail->get<std::string>();
  }
  return {};
}

// The body is parsed only for a 409, where one status covers several causes; an unlisted detail
// there means notAllowed. 502 and 503 count as connection, the same kind membership reports for a
// transport failure.
DirectoryJoinFailure failureFor(int status, const std::string& body) {
  if (status == 409) {
    std::string detail = detailOf(body);
    if (detail == "link_broken") return DirectoryJoinFailure::linkBroken;
    if (detail == "too_many_chats") return DirectoryJoinFailure::tooManyChats;
    if (detail == "consent_required") return DirectoryJoinFailure::consentRequired;
    return DirectoryJoinFailure::notAllowed;
  }
  if (status == 401) return DirectoryJoinFailure::sessionExpired;
  if (status == 429) return DirectoryJoinFailure::rateLimited;
  if (status == 502 || status == 503) return DirectoryJoinFailure::connection;
  return DirectoryJoinFailure::unexpected;
}

async::Task<MembershipResult> membership(std::shared_ptr<network::HttpClient> client, network::HttpRequest request) {
  network::TimedReply reply;
  bool failed = false;
  try {
    reply = co_await network::sendWithTimeout(std::move(client), std::move(request),
                                              HttpDirectoryRepository::kMembershipTimeout, true);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) throw DirectoryJoinException(DirectoryJoinFailure::connection);
  if (reply.status < 200 || reply.status > 299) throw DirectoryJoinException(failureFor(reply.status, reply.body));

  // A body that is not JSON (an empty one included) fails with the decoder's own error.
  json::JsonDocument document = co_await network::decodeJson(std::move(reply.body));
  MembershipResult result;
  // Valid JSON that is not an object, such as null, counts as success with a default result.
  if (!document.root().isObject()) co_return result;
  json::JsonObject o = document.root().asObject();
  // An absent already_member counts as false, so joinedNow becomes true. Replies to leave pass
  // through here as well.
  result.joinedNow = !o.optionalBool("already_member").value_or(false);
  // chat_ids takes precedence: with chat_ids [5, 6] and chat_id 9 the result is 5 and 6. chat_id
  // alone gives a list of one.
  if (auto ids = o.tryArray("chat_ids")) {
    result.chatIds = ids->truncatedInts();
  } else if (auto id = o.optionalTruncatedInt("chat_id")) {
    result.chatIds.push_back(*id);
  }
  co_return result;
}

// Reads the JSON object of a 2xx answer with `read`.
template <typename T, typename Read>
async::Task<T> readReply(async::Task<std::string> pending, Read read) {
  // Errors from pending pass through unchanged. The decoded document is a named local so that it
  // outlives the call to read.
  std::string body = co_await std::move(pending);
  json::JsonDocument document = co_await network::decodeJson(std::move(body));
  co_return read(document.root().asObject());
}

DirectoryPage pageFrom(const json::JsonObject& root) {
  DirectoryPage page;
  for (json::JsonValue element : root.requiredArray("items")) page.items.push_back(entryFrom(element.asObject()));
  // Without a total, the number of items on this page stands in: 20 items give 20, whatever the
  // offset was.
  page.total = root.optionalTruncatedInt("total").value_or(static_cast<std::int64_t>(page.items.size()));
  page.relaxed = matchName(root, "relaxed", kRelaxedFilters);
  return page;
}

OfficialPlaces officialPlacesFrom(const json::JsonObject& root) {
  OfficialPlaces places;
  places.group = optionalEntryFrom(root, "group");
  places.channel = optionalEntryFrom(root, "channel");
  return places;
}

}  // namespace

HttpDirectoryRepository::HttpDirectoryRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

async::Task<DirectoryPage> HttpDirectoryRepository::listEntries(std::string token, std::string locale,
                                                                DirectoryPageQuery query) {
  Query params{{"locale", std::move(locale)},
               {"sort", "curated"},
               {"limit", std::to_string(kPageLimit)},
               {"offset", std::to_string(query.offset)},
               {"chatlists", "true"}};
  // Filters without a value are left out of the query; a genre, language or region set to an empty
  // text is still added.
  if (query.topic) params.emplace_back("topic", std::string(nameOf(*query.topic)));
  if (query.genre) params.emplace_back("genre", *query.genre);
  if (query.language) params.emplace_back("language", *query.language);
  if (query.region) params.emplace_back("region", *query.region);
  return readReply<DirectoryPage>(
      fetchListing(client_, authorised("GET", network::withQuery(baseUrl_ + "/directory", params), token)), pageFrom);
}

async::Task<OfficialPlaces> HttpDirectoryRepository::officialPlaces(std::string token, std::string locale) {
  std::string url = network::withQuery(baseUrl_ + "/directory/official", {{"locale", std::move(locale)}});
  return readReply<OfficialPlaces>(fetchListing(client_, authorised("GET", std::move(url), token)), officialPlacesFrom);
}

async::Task<MembershipResult> HttpDirectoryRepository::join(std::string token, std::string entryId, bool archive) {
  // The id is escaped as one path segment, so a slash inside it cannot add a level to the path.
  network::HttpRequest request = authorised(
      "POST", baseUrl_ + "/directory/" + network::encodePathSegment(entryId) + "/membership", token);
  request.headers.set("content-type", "application/json");
  request.body = archive ? R"({"archive":true})" : R"({"archive":false})";
  return membership(client_, std::move(request));
}

// Uses the path that join posts to, without a body; failures surface as DirectoryJoinException
// just as they do for join.
async::Task<MembershipResult> HttpDirectoryRepository::leave(std::string token, std::string entryId) {
  return membership(client_, authorised("DELETE",
                                        baseUrl_ + "/directory/" + network::encodePathSegment(entryId) + "/membership",
                                        token));
}

}  // namespace corvanta::directory
