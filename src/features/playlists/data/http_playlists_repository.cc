/*
 * Talks to the playlist service over HTTP: an operation builds a path with a query or a JSON body,
 * sends it and reads the JSON reply into domain types. Requests pass through get or send into
 * call, which adds the bearer token and checks the status, and from there into
 * sendPlaylistRequest, which applies the timeout and turns transport errors into
 * PlaylistException. Failed connections and refusals by the service are therefore raised at two
 * different levels. Between calls the repository holds just the base address and the client; the
 * token comes in with each operation.
 */
#include "features/playlists/data/http_playlists_repository.h"

#include <functional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "features/playlists/domain/playlist_exception.h"

namespace corvanta::playlists {

namespace {

// Reads the whole body before returning, so the time limit set by the caller covers the download
// as well as the wait for the response. The parameters are taken by value because a coroutine
// keeps them in its own frame across the awaits.
async::Task<PlaylistReply> exchangePlaylistRequest(std::shared_ptr<network::HttpClient> client,
                                                   network::HttpRequest request, network::HttpRequestScopePtr scope) {
  request.scope = std::move(scope);
  network::HttpResponse response = co_await client->send(std::move(request));
  PlaylistReply reply;
  reply.status = response.status;
  reply.body = co_await network::readAll(response.body);
  co_return reply;
}

// Ids reach a path through this function, by way of playlistPath or itemPath; build new paths from
// those two so that no raw id ends up in a URL.
std::string segment(const std::string& id) { return network::encodePathSegment(id); }

std::string playlistPath(const std::string& playlistId) { return "/playlists/" + segment(playlistId); }

std::string itemPath(const std::string& playlistId, const std::string& itemId) {
  return playlistPath(playlistId) + "/items/" + segment(itemId);
}

// The comma goes in once there is text before it: "a" and "b" give "a,b", and an empty list gives
// an empty string. Commas inside a value are not escaped here.
std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (const auto& value : values) {
    if (!text.empty()) text += ',';
    text += value;
  }
  return text;
}

// Callers keep the document in a local variable for as long as they read from the returned object.
json::JsonObject rootObject(const json::JsonDocument& document) { return document.root().asObject(); }

Playlist readPlaylist(const std::string& body) {
  auto document = json::JsonDocument::parse(body);
  return Playlist::fromJson(rootObject(document));
}

// Keeps the entries in the order of the reply. The "items" array is required, and one unreadable
// entry fails the whole list rather than being left out.
std::vector<PlaylistItem> readEntryList(const std::string& body) {
  auto document = json::JsonDocument::parse(body);
  std::vector<PlaylistItem> items;
  for (json::JsonValue v : rootObject(document).requiredArray("items")) items.push_back(PlaylistItem::fromJson(v.asObject()));
  return items;
}

// R needs a static fromJson that takes the root object and returns an R.
template <typename R>
R readObject(const std::string& body) {
  auto document = json::JsonDocument::parse(body);
  return R::fromJson(rootObject(document));
}

// Takes the time from the async clock instead of the system clock, so it follows whichever clock
// is current. The cast cuts to whole microseconds: 1.2345678 s becomes 1.234567 s.
time::DateTime readingTime() {
  auto now = std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
  return time::DateTime::local(time::Instant(now.time_since_epoch()));
}

// Starting from array() matters for an empty list, which is then sent as []; a default-constructed
// value would be sent as null.
nlohmann::ordered_json textList(const std::vector<std::string>& values) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& value : values) list.push_back(value);
  return list;
}

}  // namespace

// Runs one exchange under the time limit and reports failures of the transport as
// PlaylistException with the connection kind. The status is not looked at: a 404 comes back as an
// ordinary reply, and the caller has to judge it.
async::Task<PlaylistReply> sendPlaylistRequest(std::shared_ptr<network::HttpClient> client,
                                               network::HttpRequest request, PlaylistTransportMessage message) {
  std::function<async::Task<PlaylistReply>(network::HttpRequestScopePtr)> exchange =
      [client, request](network::HttpRequestScopePtr scope) {
        // The lambda is no coroutine itself; it hands copies of the client and the request to one.
        // The running exchange thus does not depend on the captures, and the request stays intact
        // if the function is called again.
        return exchangePlaylistRequest(client, request, std::move(scope));
      };
  std::exception_ptr failure;
  try {
    co_return co_await network::withRequestTimeout<PlaylistReply>(exchange, kPlaylistRequestTimeout);
  } catch (const std::logic_error&) {
    // Logic errors point to a mistake in the program, not to the connection, so they pass through
    // unchanged. This handler must stay before the general one, which would catch them too.
    throw;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  try {
    // Rethrown to sort the failure by type. The timeout handler has to come first, since the
    // general handler below would also match it.
    std::rethrow_exception(failure);
  } catch (const network::TimeoutException& error) {
    // The second argument tells the message function whether the request timed out. Without such a
    // function the fixed English texts are used.
    if (message) throw PlaylistException(message(error, true), PlaylistFailure::connection);
    throw PlaylistException("The playlist request timed out", PlaylistFailure::connection);
  } catch (const std::exception& error) {
    if (message) throw PlaylistException(message(error, false), PlaylistFailure::connection);
    throw PlaylistException("The playlist request failed: " + std::string(error.what()), PlaylistFailure::connection);
  }
}

// Paths here begin with a slash, so one trailing slash is cut from the base: "/api/" becomes
// "/api", and "/api/playlists" has no double slash. Just one is removed. A null client is replaced
// by a SoupHttpClient of the repository's own.
HttpPlaylistsRepository::HttpPlaylistsRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

// The one place where the token, the query and the body are put on a request. It returns the raw
// body text and leaves the parsing to the operation.
async::Task<std::string> HttpPlaylistsRepository::call(std::string method, std::string path, std::string token,
                                                       Query query, std::optional<std::string> jsonBody) {
  network::HttpRequest request;
  request.method = std::move(method);
  request.url = baseUrl_ + path;
  if (!query.empty()) request.url += "?" + network::encodeQuery(query);
  request.headers.set("authorization", "Bearer " + token);
  // The content type is set only along with a body, so a GET or a DELETE goes out without one.
  if (jsonBody) {
    request.headers.set("content-type", "application/json");
    request.body = std::move(*jsonBody);
  }
  PlaylistReply reply = co_await sendPlaylistRequest(client_, std::move(request));
  // Accepts 200 to 299, so 204 passes and 304 is refused. The body goes into the refusal because
  // the service's answer may say more than the status.
  if (reply.status < 200 || reply.status > 299) throw playlistRefusal(reply.status, reply.body);
  // The move is needed to avoid a copy: a member of a local variable is not moved implicitly on
  // return.
  co_return std::move(reply.body);
}

async::Task<std::string> HttpPlaylistsRepository::get(std::string path, std::string token, Query query) {
  co_return co_await call("GET", std::move(path), std::move(token), std::move(query), std::nullopt);
}

// For requests that change something; they carry no query. Callers that ignore the returned text
// still learn of a refusal, because call throws.
async::Task<std::string> HttpPlaylistsRepository::send(std::string method, std::string path, std::string token,
                                                       std::optional<std::string> jsonBody) {
  co_return co_await call(std::move(method), std::move(path), std::move(token), Query(), std::move(jsonBody));
}

// Collects the pages into one list, keeping the first playlist seen for each id. A failure on a
// later page fails the whole load, so a caller never gets a partial list.
async::Task<std::vector<Playlist>> HttpPlaylistsRepository::listPlaylists(std::string token) {
  std::vector<Playlist> playlists;
  std::set<std::string> seen;
  while (true) {
    // The offset is the number of playlists kept so far, not the number received. The token is
    // copied for each page because the next round needs it again.
    Query query{{"limit", std::to_string(kPlaylistsPageSize)}, {"offset", std::to_string(playlists.size())}};
    std::string body = co_await get("/playlists", token, std::move(query));
    // Declared outside the try block so that the document outlives it and can still be read below.
    std::optional<json::JsonDocument> document;
    try {
      document = json::JsonDocument::parse(body);
      // The result is dropped on purpose: the call makes a root that is not an object fail inside
      // the try block, where it becomes a PlaylistException.
      rootObject(*document);
    } catch (const json::JsonFormatError& error) {
      throw PlaylistException("The playlist response could not be read: " + std::string(error.what()),
                              PlaylistFailure::unexpected);
    }
    auto page = rootObject(*document);
    std::int64_t added = 0;
    for (json::JsonValue v : page.requiredArray("items")) {
      Playlist playlist = Playlist::fromJson(v.asObject());
      // A repeated id is neither stored nor counted, so it moves neither the offset nor the count
      // that decides whether to go on.
      if (!seen.insert(playlist.id()).second) continue;
      playlists.push_back(std::move(playlist));
      ++added;
    }
    // A page that brought nothing new ends the list, so repeated pages cannot loop.
    if (added < kPlaylistsPageSize) break;
    auto total = page.tryTruncatedInt("total");
    // Saves a last empty request: when the total equals the page size, the loop ends after the
    // first full page. Without a total it goes on until a page adds fewer than the page size.
    if (total && static_cast<std::int64_t>(playlists.size()) >= *total) break;
  }
  co_return playlists;
}

async::Task<Playlist> HttpPlaylistsRepository::createPlaylist(std::string token, std::string name, PlaylistKind kind,
                                                              bool archiveToSaved) {
  // Each inner pair starts with a string, which makes nlohmann build an object instead of an
  // array. The ordered type keeps the fields in the order written here.
  nlohmann::ordered_json body = {
      {"name", name}, {"kind", std::string(playlistKindName(kind))}, {"archive_to_saved", archiveToSaved}};
  std::string reply = co_await send("POST", "/playlists", std::move(token), body.dump());
  co_return readPlaylist(reply);
}

async::Task<Playlist> HttpPlaylistsRepository::createPartnerPlaylist(std::string token, std::string name,
                                                                     PlaylistKind kind, std::int64_t partnerChatId,
                                                                     std::vector<std::string> mediaIds,
                                                                     bool notifyPartner,
                                                                     std::int64_t notifyTextVersion,
                                                                     std::string notifyLocale) {
  // The text version and the locale are sent even when notifyPartner is false, and an empty media
  // list goes out as [].
  nlohmann::ordered_json body = {{"name", name},
                                 {"kind", std::string(playlistKindName(kind))},
                                 {"partner_chat_id", partnerChatId},
                                 {"media_ids", textList(mediaIds)},
                                 {"notify_partner", notifyPartner},
                                 {"notify_partner_text_version", notifyTextVersion},
                                 {"notify_locale", notifyLocale}};
  std::string reply = co_await send("POST", "/playlists/partner", std::move(token), body.dump());
  co_return readPlaylist(reply);
}

async::Task<Playlist> HttpPlaylistsRepository::renamePlaylist(std::string token, std::string name,
                                                              std::string playlistId) {
  // Carries just the name. setPlaylistArchive patches the same path with its own single field, so
  // neither call sends a value for the other's setting.
  nlohmann::ordered_json body = {{"name", name}};
  std::string reply = co_await send("PATCH", playlistPath(playlistId), std::move(token), body.dump());
  co_return readPlaylist(reply);
}

async::Task<Playlist> HttpPlaylistsRepository::setPlaylistArchive(std::string token, bool archiveToSaved,
                                                                  std::string playlistId) {
  nlohmann::ordered_json body = {{"archive_to_saved", archiveToSaved}};
  std::string reply = co_await send("PATCH", playlistPath(playlistId), std::move(token), body.dump());
  co_return readPlaylist(reply);
}

// The reply text is ignored; finishing without an exception is the sign of success.
async::Task<void> HttpPlaylistsRepository::deletePlaylist(std::string token, std::string playlistId) {
  co_await send("DELETE", playlistPath(playlistId), std::move(token), std::nullopt);
}

// Fetches a single page, so a caller that wants more entries raises the offset itself. A limit of
// 50 at offset 0 sends just the limit; at offset 50 it sends both.
async::Task<std::vector<PlaylistItem>> HttpPlaylistsRepository::listItems(std::string token, std::string playlistId,
                                                                          ListItemsOptions options) {
  Query query{{"limit", std::to_string(options.limit)}};
  if (options.offset > 0) query.emplace_back("offset", std::to_string(options.offset));
  // With this flag a read also has an effect on the service, so it is sent only when the caller
  // asks for it.
  if (options.markSeen) query.emplace_back("mark_seen", "true");
  std::string reply = co_await get(playlistPath(playlistId) + "/items", std::move(token), std::move(query));
  co_return readEntryList(reply);
}

async::Task<std::vector<PlaylistItem>> HttpPlaylistsRepository::listMergedItems(std::string token, std::int64_t limit,
                                                                                std::int64_t offset,
                                                                                std::vector<std::string> playlistIds) {
  // With no playlists there is nothing to merge, so the answer is an empty list and no request is
  // sent.
  if (playlistIds.empty()) co_return std::vector<PlaylistItem>{};
  Query query{{"playlist_ids", joined(playlistIds)}, {"limit", std::to_string(limit)}};
  if (offset > 0) query.emplace_back("offset", std::to_string(offset));
  std::string reply = co_await get("/playlists/merged/items", std::move(token), std::move(query));
  co_return readEntryList(reply);
}

async::Task<std::vector<PlaylistMembership>> HttpPlaylistsRepository::listMemberships(std::string token,
                                                                                     std::string mediaId) {
  Query query{{"media_id", mediaId}};
  std::string reply = co_await get("/playlists/memberships", std::move(token), std::move(query));
  auto document = json::JsonDocument::parse(reply);
  std::vector<PlaylistMembership> memberships;
  for (json::JsonValue v : rootObject(document).requiredArray("items")) {
    memberships.push_back(PlaylistMembership::fromJson(v.asObject()));
  }
  co_return memberships;
}

async::Task<MembershipCounts> HttpPlaylistsRepository::membershipCounts(std::string token,
                                                                        std::vector<std::string> mediaIds) {
  // As for merged entries, an empty list is answered here, without sending an empty media_ids
  // value.
  if (mediaIds.empty()) co_return MembershipCounts{};
  Query query{{"media_ids", joined(mediaIds)}};
  std::string reply =
      co_await get("/playlists/memberships/counts", std::move(token), std::move(query));
  auto document = json::JsonDocument::parse(reply);
  co_return membershipCountsFromJson(rootObject(document));
}

async::Task<void> HttpPlaylistsRepository::addItem(std::string token, std::string mediaId, std::string playlistId) {
  nlohmann::ordered_json body = {{"media_id", mediaId}};
  co_await send("POST", playlistPath(playlistId) + "/items", std::move(token), body.dump());
}

// Sends all ids in one request and does not check kPlaylistBatchSize, so a longer list has to be
// split before the call. The outcome is in the returned result, not just in the status.
async::Task<ForwardResult> HttpPlaylistsRepository::addItems(std::string token, std::vector<std::string> mediaIds,
                                                             std::string playlistId) {
  nlohmann::ordered_json body = {{"media_ids", textList(mediaIds)}};
  std::string reply = co_await send("POST", playlistPath(playlistId) + "/items/batch", std::move(token), body.dump());
  co_return readObject<ForwardResult>(reply);
}

// Takes the same body and reads the same result type as addItems; the path alone decides that the
// media are forwarded.
async::Task<ForwardResult> HttpPlaylistsRepository::forwardToPartnerChat(std::string token,
                                                                         std::vector<std::string> mediaIds,
                                                                         std::string playlistId) {
  nlohmann::ordered_json body = {{"media_ids", textList(mediaIds)}};
  std::string reply =
      co_await send("POST", playlistPath(playlistId) + "/items/forward", std::move(token), body.dump());
  co_return readObject<ForwardResult>(reply);
}

async::Task<PlaylistQueryAddResult> HttpPlaylistsRepository::addItemsFromQuery(std::string token,
                                                                               std::string playlistId,
                                                                               PlaylistMediaQuery query) {
  // Conditions that are not set are left out rather than sent as null, while the sort is always
  // sent. A query with just an artist gives the two fields "artist" and "sort"; a chat list that
  // is set but empty is sent as [].
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (query.chatId) body["chat_id"] = *query.chatId;
  if (query.chatIds) {
    auto ids = nlohmann::ordered_json::array();
    for (auto id : *query.chatIds) ids.push_back(id);
    body["chat_ids"] = std::move(ids);
  }
  if (query.query) body["query"] = *query.query;
  if (query.artist) body["artist"] = *query.artist;
  body["sort"] = query.sort;
  std::string reply =
      co_await send("POST", playlistPath(playlistId) + "/items/from-query", std::move(token), body.dump());
  co_return readObject<PlaylistQueryAddResult>(reply);
}

async::Task<void> HttpPlaylistsRepository::removeItem(std::string token, std::string itemId, std::string playlistId) {
  // Mind the order: these methods take the item id before the playlist id, itemPath the other way
  // round. Both are strings, so a swap would compile and address the wrong entry.
  co_await send("DELETE", itemPath(playlistId, itemId), std::move(token), std::nullopt);
}

// The position is sent as given, with no range check on this side.
async::Task<void> HttpPlaylistsRepository::moveItem(std::string token, std::string itemId, std::string playlistId,
                                                    std::int64_t position) {
  nlohmann::ordered_json body = {{"position", position}};
  co_await send("PUT", itemPath(playlistId, itemId) + "/position", std::move(token), body.dump());
}

async::Task<void> HttpPlaylistsRepository::archiveItem(std::string token, std::string itemId, std::string playlistId) {
  // The path says everything, so the POST has neither a body nor a content type.
  co_await send("POST", itemPath(playlistId, itemId) + "/archive", std::move(token), std::nullopt);
}

async::Task<ArchiveResult> HttpPlaylistsRepository::archiveItems(std::string token, std::vector<std::string> itemIds,
                                                                 std::string playlistId) {
  nlohmann::ordered_json body = {{"item_ids", textList(itemIds)}};
  std::string reply =
      co_await send("POST", playlistPath(playlistId) + "/items/archive", std::move(token), body.dump());
  co_return readObject<ArchiveResult>(reply);
}

async::Task<void> HttpPlaylistsRepository::reactToItem(std::string token, std::optional<std::string> emoji,
                                                       std::string itemId, std::string playlistId) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (emoji) {
    body["emoji"] = *emoji;
  } else {
    // Having no emoji is sent as an explicit null, so the field is present in either case, unlike
    // the unset conditions in addItemsFromQuery.
    body["emoji"] = nullptr;
  }
  co_await send("PUT", itemPath(playlistId, itemId) + "/reaction", std::move(token), body.dump());
}

async::Task<PlaylistSendResult> HttpPlaylistsRepository::sendToChat(std::string token, std::int64_t chatId,
                                                                    std::optional<std::string> message,
                                                                    std::string playlistId) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["chat_id"] = chatId;
  if (message) {
    body["message"] = *message;
  } else {
    // As with the reaction, a missing message is sent as null; an empty but set message is sent as
    // an empty string.
    body["message"] = nullptr;
  }
  std::string reply = co_await send("POST", playlistPath(playlistId) + "/send", std::move(token), body.dump());
  co_return readObject<PlaylistSendResult>(reply);
}

async::Task<PlaylistEventPage> HttpPlaylistsRepository::listEvents(std::string token, std::int64_t pageSize,
                                                                   std::string playlistId, ListEventsOptions options) {
  Query query{{"limit", std::to_string(pageSize)}};
  // Tests whether the value is set, not whether it is above zero, so a beforeSeq of 0 is still
  // sent, unlike an offset of 0 in listItems.
  if (options.beforeSeq) query.emplace_back("before_seq", std::to_string(*options.beforeSeq));
  if (options.markSeen) query.emplace_back("mark_seen", "true");
  std::string reply =
      co_await get(playlistPath(playlistId) + "/events", std::move(token), std::move(query));
  auto document = json::JsonDocument::parse(reply);
  // The time is taken after the reply has arrived, so the wait for the service is not part of the
  // gap between it and the reading of the events.
  co_return PlaylistEventPage::fromJson(rootObject(document), readingTime());
}

}  // namespace corvanta::playlists
