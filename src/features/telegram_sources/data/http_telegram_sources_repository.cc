/*
 * Turns each repository call into one HTTP exchange, or several for the full chat listing, and the
 * answer into the feature's model types. A method builds its path with a query or JSON body and
 * hands it to get or withBody, which go through makeRequest and send; send runs exchange under the
 * shared time limit and returns a Reply with the whole body. The method must then check the status
 * before it reads the body, since send returns refusals as ordinary replies. Refusals, lost
 * connections and, where readGuarded is used, unreadable answers surface as
 * TelegramSourcesException.
 */
#include "features/telegram_sources/data/http_telegram_sources_repository.h"

#include <functional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "features/telegram_sources/data/media_list_reader.h"
#include "features/telegram_sources/data/media_paging_tables.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"

namespace corvanta::telegram_sources {

namespace {

// Both ends count: 200 and 299 pass, 199 and 300 do not, so a redirect that reaches this layer is
// a refusal.
bool accepted2xx(int status) { return status >= 200 && status <= 299; }

// Any failure of a send but a programming error becomes a connection failure.
[[noreturn]] void throwConnectionFailure(const std::exception& error) {
  throw TelegramSourcesException("Connection failed: " + std::string(error.what()), TelegramSourcesFailure::connection);
}

// A free coroutine that takes its arguments by value, so client and request live in its own frame
// and stay valid across both suspensions. The body is read for refusals too, because requireStatus
// hands it on to refusalException.
async::Task<HttpTelegramSourcesRepository::Reply> exchange(std::shared_ptr<network::HttpClient> client,
                                                           network::HttpRequest request,
                                                           network::HttpRequestScopePtr scope) {
  request.scope = std::move(scope);
  network::HttpResponse response = co_await client->send(std::move(request));
  HttpTelegramSourcesRepository::Reply reply;
  reply.status = response.status;
  reply.headers = response.headers;
  // The body is read after the status and headers. Doing it here, inside the timed call, keeps a
  // stalled body under the same limit.
  reply.body = co_await network::readAll(response.body);
  co_return reply;
}

// The caller decides what counts as accepted, because some endpoints take any 2xx and others one
// exact code. It must run before the body is read as a result: a 404 or 500 comes back from send
// as a normal Reply.
void requireStatus(const HttpTelegramSourcesRepository::Reply& reply, bool accepted, const std::string& fallback) {
  if (!accepted) throw refusalException(reply.status, reply.headers.get("retry-after"), reply.body, fallback);
}

void require2xx(const HttpTelegramSourcesRepository::Reply& reply, const std::string& fallback) {
  requireStatus(reply, accepted2xx(reply.status), fallback);
}

// Decoding and reading an accepted answer under one guard: any failure becomes `malformedResponse`.
template <typename F>
auto readGuarded(const std::string& prefix, F read) -> decltype(read()) {
  try {
    // The parsing must finish in here; a lambda that returned a task would fail later, outside the
    // guard.
    return read();
  } catch (const std::logic_error&) {
    // A logic_error marks a programming error and keeps its type. This handler has to come first,
    // since logic_error is also a std::exception and would otherwise be reported as a bad answer.
    throw;
  } catch (const std::exception& error) {
    throw TelegramSourcesException(prefix + error.what(), TelegramSourcesFailure::malformedResponse);
  }
}

// Methods that read fields from the result keep the document in a named local until the model is
// built; keep to that pattern, as the object is taken from the document's root.
json::JsonObject rootObject(const json::JsonDocument& document) { return document.root().asObject(); }

// Reads a body of the form {"items": [...]} in the order given. R needs a static fromJson that
// takes a JSON object. An exception from one element abandons the whole list, so a caller gets no
// partial result.
template <typename R>
std::vector<R> readItems(const std::string& body) {
  auto document = json::JsonDocument::parse(body);
  std::vector<R> items;
  for (json::JsonValue v : rootObject(document).requiredArray("items")) items.push_back(R::fromJson(v.asObject()));
  return items;
}

// Starting from array() makes an empty input come out as [], where a default-made JSON value would
// be null. Ids 5 and 7 give [5,7].
nlohmann::ordered_json idList(const std::vector<std::int64_t>& ids) {
  auto list = nlohmann::ordered_json::array();
  for (auto id : ids) list.push_back(id);
  return list;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }
std::string flag(bool value) { return value ? "true" : "false"; }

// Ends in a colon and a space because readGuarded appends the reader's error text directly.
const std::string kChatsMalformed = "The chats response is invalid: ";

}  // namespace

// Gives signatureOf in the media listing the same encoding that makeRequest uses for URLs, so
// signatures and sent queries agree on how a text is escaped.
std::string encodeQuery(const HttpTelegramSourcesRepository::QueryParameters& parameters) {
  return network::encodeQuery(parameters);
}

HttpTelegramSourcesRepository::HttpTelegramSourcesRepository(std::string baseUrl,
                                                             std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)), paging_(std::make_unique<Paging>()) {
  // The paths begin with a slash, so a base of "host/api/" is cut to "host/api" to avoid a double
  // one. Only one slash goes: "host//" becomes "host/". The empty check must come first, as back()
  // on an empty string is undefined.
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  // Tests the member, not the parameter, which has been moved from by now. Only a null client is
  // replaced.
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

// Defined here because unique_ptr needs the complete Paging type to delete it, and the header only
// declares that type.
HttpTelegramSourcesRepository::~HttpTelegramSourcesRepository() = default;

std::size_t HttpTelegramSourcesRepository::deltaBaselineCount() const { return paging_->deltaBaselines.size(); }
std::size_t HttpTelegramSourcesRepository::pageCursorCount() const { return paging_->pageCursors.size(); }

// Builds the request without sending it. A null `query` and an empty one both leave the URL
// without a question mark. A null `jsonBody` leaves out the content type as well as the body.
network::HttpRequest HttpTelegramSourcesRepository::makeRequest(std::string method, const std::string& path,
                                                                const std::string& token,
                                                                const QueryParameters* query,
                                                                const std::string* jsonBody) const {
  network::HttpRequest request;
  request.method = std::move(method);
  request.url = baseUrl_ + path;
  // A limit of 100 and a cursor of abc turn "/telegram/chats" into
  // "/telegram/chats?limit=100&cursor=abc". A path passed together with a query must therefore not
  // contain a question mark of its own.
  if (query && !query->empty()) request.url += "?" + encodeQuery(*query);
  request.headers.set("authorization", "Bearer " + token);
  if (jsonBody) {
    request.headers.set("content-type", "application/json");
    request.body = *jsonBody;
  }
  return request;
}

async::Task<HttpTelegramSourcesRepository::Reply> HttpTelegramSourcesRepository::send(network::HttpRequest request) {
  // This copy keeps the client alive for the whole call, independent of the repository's member.
  auto client = client_;
  // The scope is handed in by withRequestTimeout, which is why the exchange is wrapped in a
  // function instead of started here. The lambda is not itself a coroutine: it passes copies to
  // exchange, whose frame holds them.
  std::function<async::Task<Reply>(network::HttpRequestScopePtr)> call =
      [client, request](network::HttpRequestScopePtr scope) { return exchange(client, request, std::move(scope)); };
  std::exception_ptr failure;
  try {
    co_return co_await network::withRequestTimeout<Reply>(call, kTelegramSourcesTimeout);
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception&) {
    // Keeps the error so that it can be translated after the handler has ended. A time-out that
    // arrives as a std::exception is translated like any other transport error.
    failure = std::current_exception();
  }
  try {
    // An exception_ptr gives no access to its message, so it is thrown again to read what(). Only
    // std::exception objects were stored, hence the one handler below takes whatever comes and the
    // coroutine does not run off its end.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    throwConnectionFailure(error);
  }
}

// The parameters are taken by value because a coroutine may outlive its caller's temporaries.
async::Task<HttpTelegramSourcesRepository::Reply> HttpTelegramSourcesRepository::get(std::string path,
                                                                                      std::string token,
                                                                                      QueryParameters query) {
  auto request = makeRequest("GET", path, token, &query, nullptr);
  co_return co_await send(std::move(request));
}

async::Task<HttpTelegramSourcesRepository::Reply> HttpTelegramSourcesRepository::withBody(std::string method,
                                                                                           std::string path,
                                                                                           std::string token,
                                                                                           std::string body) {
  // No query goes with a body; a caller that needs both writes the query into the path, as
  // indexOlderChatMedia does.
  auto request = makeRequest(std::move(method), path, token, nullptr, &body);
  co_return co_await send(std::move(request));
}

async::Task<std::string> HttpTelegramSourcesRepository::getJson(std::string path, std::string token) {
  Reply reply = co_await get(std::move(path), std::move(token));
  require2xx(reply, "Loading Telegram data failed");
  // The parsed document is thrown away: this is only a check, and the caller parses the returned
  // text again for its fields.
  rootObject(json::JsonDocument::parse(reply.body));  // must be a JSON object
  co_return std::move(reply.body);
}

// ---- chats and sources ----------------------------------------------------------------------------

async::Task<std::vector<TelegramChat>> HttpTelegramSourcesRepository::listSelectedSources(std::string token) {
  Reply reply = co_await get("/telegram/sources", std::move(token));
  require2xx(reply, "Loading Telegram chats failed");
  co_return readGuarded(kChatsMalformed, [&] { return readItems<TelegramChat>(reply.body); });
}

async::Task<TelegramChatPage> HttpTelegramSourcesRepository::listChatsPage(std::string token, std::int64_t limit,
                                                                           std::optional<std::string> cursor) {
  QueryParameters query{{"limit", decimal(limit)}};
  // The first page carries no cursor parameter at all. A cursor that is present but empty would
  // still be sent.
  if (cursor) query.emplace_back("cursor", *cursor);
  Reply reply = co_await get("/telegram/chats", std::move(token), std::move(query));
  require2xx(reply, "Loading Telegram chats failed");
  co_return readGuarded(kChatsMalformed, [&] {
    auto document = json::JsonDocument::parse(reply.body);
    return TelegramChatPage::fromJson(rootObject(document));
  });
}

// Follows the cursors from page to page, one request at a time, and gathers everything before
// returning. If a page fails, its exception ends the call and the chats gathered so far are lost.
async::Task<std::vector<TelegramChat>> HttpTelegramSourcesRepository::listChats(std::string token) {
  std::vector<TelegramChat> chats;
  std::set<std::int64_t> seen;
  std::optional<std::string> cursor;
  while (true) {
    TelegramChatPage page = co_await listChatsPage(token, 100, cursor);
    for (auto& chat : page.items) {
      // The first occurrence of a chat id wins, in case the list shifts between requests and a
      // chat turns up on two pages. Pages with ids 1, 2 and then 2, 3 give 1, 2, 3.
      if (seen.insert(chat.id()).second) chats.push_back(std::move(chat));
    }
    // An empty page ends the loop even if it names a next cursor; otherwise a service that went on
    // handing out cursors would hold it forever. Moving the chats out above does not change the
    // page's item count, so this test still sees how many arrived.
    if (page.items.empty() || !page.nextCursor) break;
    cursor = page.nextCursor;
  }
  co_return chats;
}

async::Task<SourceSummaries> HttpTelegramSourcesRepository::listSourceSummaries(std::string token) {
  std::string body = co_await getJson("/telegram/sources/summary", std::move(token));
  co_return readGuarded(kChatsMalformed, [&] {
    auto document = json::JsonDocument::parse(body);
    return SourceSummaries::fromJson(rootObject(document));
  });
}

async::Task<std::string> HttpTelegramSourcesRepository::syncSources(std::string token,
                                                                    std::optional<std::vector<std::int64_t>> chatIds) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // No list and an empty list are sent alike, as {} without "chat_ids".
  if (chatIds && !chatIds->empty()) body["chat_ids"] = idList(*chatIds);
  Reply reply = co_await withBody("POST", "/telegram/sources/sync", std::move(token), body.dump());
  require2xx(reply, "Refreshing Telegram media failed");
  co_return readGuarded("The media refresh response is invalid: ", [&] {
    auto document = json::JsonDocument::parse(reply.body);
    // An answer that names no status counts as "queued".
    return rootObject(document).stringOr("status", "queued");
  });
}

async::Task<void> HttpTelegramSourcesRepository::setChannelSelection(std::string token,
                                                                     std::vector<std::int64_t> chatIds) {
  // The list is sent even when empty, as {"chat_ids":[]}, unlike in syncSources, where an empty
  // list drops the key.
  nlohmann::ordered_json body = {{"chat_ids", idList(chatIds)}};
  Reply reply = co_await withBody("PUT", "/telegram/sources/channels", std::move(token), body.dump());
  // Only 204 passes here; another 2xx such as 200 is thrown as a refusal.
  requireStatus(reply, reply.status == 204, "Saving channel selection failed");
}

// ---- folders and shelves --------------------------------------------------------------------------

async::Task<std::vector<TelegramSourceGroup>> HttpTelegramSourcesRepository::listSourceGroups(std::string token) {
  Reply reply = co_await get("/telegram/source-groups", std::move(token));
  require2xx(reply, "Loading Telegram data failed");
  // Read outside readGuarded, so a failure in the reader keeps its own type instead of becoming
  // malformedResponse.
  co_return readItems<TelegramSourceGroup>(reply.body);
}

async::Task<TelegramSourceGroup> HttpTelegramSourcesRepository::createSourceGroup(
    std::string token, std::vector<std::int64_t> chatIds, ShelfContent content, std::optional<ShelfQuery> filters,
    std::string name) {
  // nlohmann turns a brace list of pairs with text first into an object, and ordered_json keeps
  // the keys in the order written.
  nlohmann::ordered_json body = {
      {"name", name}, {"chat_ids", idList(chatIds)}, {"content", std::string(shelfContentName(content))}};
  // Without filters the key is absent, not null.
  if (filters) body["filters"] = filters->toJson();
  Reply reply = co_await withBody("POST", "/telegram/source-groups", std::move(token), body.dump());
  requireStatus(reply, reply.status == 201, "Creating the shelf failed");
  auto document = json::JsonDocument::parse(reply.body);
  co_return TelegramSourceGroup::fromJson(rootObject(document));
}

async::Task<TelegramSourceGroup> HttpTelegramSourcesRepository::updateSourceGroup(std::string token,
                                                                                  std::vector<std::int64_t> chatIds,
                                                                                  std::string groupId,
                                                                                  std::string name) {
  // Both fields are sent on each update, changed or not: an empty list goes out as [] and an empty
  // name as "", so the caller passes the values it wants to stand.
  nlohmann::ordered_json body = {{"name", name}, {"chat_ids", idList(chatIds)}};
  // The group id is text and is escaped so that a slash or question mark in it stays inside its
  // path segment.
  Reply reply = co_await withBody("PATCH", "/telegram/source-groups/" + network::encodePathSegment(groupId), std::move(token),
                                  body.dump());
  requireStatus(reply, reply.status == 200, "Updating the folder failed");
  co_return readGuarded("The folder response is invalid: ", [&] {
    auto document = json::JsonDocument::parse(reply.body);
    return TelegramSourceGroup::fromJson(rootObject(document));
  });
}

async::Task<void> HttpTelegramSourcesRepository::setSourceGroupChatIncluded(std::string token, std::int64_t chatId,
                                                                            std::string groupId, bool included) {
  // One PUT serves both directions; the flag, not the HTTP method, says whether the chat is in or
  // out.
  nlohmann::ordered_json body = {{"included", included}};
  std::string path = "/telegram/source-groups/" + network::encodePathSegment(groupId) + "/chats/" + decimal(chatId);
  Reply reply = co_await withBody("PUT", path, std::move(token), body.dump());
  requireStatus(reply, reply.status == 204, "Updating the folder failed");
}

async::Task<void> HttpTelegramSourcesRepository::setSourceGroupSync(std::string token, bool enabled,
                                                                    std::string groupId) {
  nlohmann::ordered_json body = {{"enabled", enabled}};
  std::string path = "/telegram/source-groups/" + network::encodePathSegment(groupId) + "/sync";
  Reply reply = co_await withBody("PUT", path, std::move(token), body.dump());
  requireStatus(reply, reply.status == 204, "Changing what is kept fresh failed");
}

async::Task<void> HttpTelegramSourcesRepository::syncTelegramFolders(std::string token) {
  // There are no arguments to pass, so the body is an empty JSON object.
  Reply reply = co_await withBody("POST", "/telegram/folders/sync", std::move(token), "{}");
  require2xx(reply, "Refreshing Telegram folders failed");
}

async::Task<void> HttpTelegramSourcesRepository::setChatHiddenFromHome(std::string token, std::int64_t chatId,
                                                                       bool hidden) {
  nlohmann::ordered_json body = {{"hidden", hidden}};
  // The chat id is a number and needs no escaping, unlike the text ids of groups and media.
  Reply reply = co_await withBody("PUT", "/telegram/chats/" + decimal(chatId) + "/home-visibility", std::move(token),
                                  body.dump());
  requireStatus(reply, reply.status == 204, "Updating the home page failed");
}

async::Task<ChatIndexStatus> HttpTelegramSourcesRepository::readChatIndex(std::string token, std::int64_t chatId) {
  Reply reply = co_await get("/telegram/chats/" + decimal(chatId) + "/index", std::move(token));
  require2xx(reply, "Reading the chat index failed");
  auto document = json::JsonDocument::parse(reply.body);
  // The requested id is passed to the reader together with the answer, so the status can be tied
  // to the chat that was asked for.
  co_return ChatIndexStatus::fromJson(rootObject(document), chatId);
}

async::Task<void> HttpTelegramSourcesRepository::indexOlderChatMedia(std::string token, std::int64_t chatId,
                                                                     bool wholeChat) {
  // The query is part of the path because withBody passes none to makeRequest. Chat 42 with
  // wholeChat set gives "/telegram/chats/42/index-older?whole_chat=true".
  std::string path = "/telegram/chats/" + decimal(chatId) + "/index-older?whole_chat=" + flag(wholeChat);
  Reply reply = co_await withBody("POST", path, std::move(token), "{}");
  // 202 says that the work was accepted, not that it is done, so returning from here does not mean
  // the older media is indexed.
  requireStatus(reply, reply.status == 202, "Indexing older chat media failed");
}

// ---- media ----------------------------------------------------------------------------------------

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::getMedia(std::string token,
                                                                                       std::string mediaId) {
  Reply reply = co_await get("/telegram/media/" + network::encodePathSegment(mediaId), std::move(token));
  requireStatus(reply, reply.status == 200, "Loading message failed");
  // Although one id is asked for, the answer is a list like that of the other media calls, and an
  // empty "items" array gives an empty result, not an error.
  co_return readMediaItems(reply.body);
}

async::Task<void> HttpTelegramSourcesRepository::setFavorite(std::string token, bool isFavorite, std::string mediaId) {
  nlohmann::ordered_json body = {{"is_favorite", isFavorite}};
  Reply reply = co_await withBody("PUT", "/telegram/media/" + network::encodePathSegment(mediaId) + "/favorite",
                                  std::move(token), body.dump());
  require2xx(reply, "Updating the favorite failed");
}

async::Task<void> HttpTelegramSourcesRepository::setMediaDetails(std::string token,
                                                                 std::optional<std::string> artist,
                                                                 std::string mediaId,
                                                                 std::optional<std::string> title) {
  // Absent values are sent as null.
  nlohmann::ordered_json body = {{"title", nullptr}, {"artist", nullptr}};
  // Each value replaces its null only when present, so with just a title of "X" the body is
  // {"title":"X","artist":null}. An empty text counts as present and is sent as "".
  if (title) body["title"] = *title;
  if (artist) body["artist"] = *artist;
  Reply reply = co_await withBody("PUT", "/telegram/media/" + network::encodePathSegment(mediaId) + "/details",
                                  std::move(token), body.dump());
  requireStatus(reply, reply.status == 204, "Saving the details failed");
}

async::Task<void> HttpTelegramSourcesRepository::setMediaHidden(std::string token, bool hidden, std::string mediaId) {
  nlohmann::ordered_json body = {{"hidden", hidden}};
  Reply reply = co_await withBody("PUT", "/telegram/media/" + network::encodePathSegment(mediaId) + "/hidden", std::move(token),
                                  body.dump());
  requireStatus(reply, reply.status == 204, "Hiding the track failed");
}

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::listMediaCopies(std::string token,
                                                                                              std::string mediaId) {
  Reply reply = co_await get("/telegram/media/" + network::encodePathSegment(mediaId) + "/copies", std::move(token));
  require2xx(reply, "Loading the other copies failed");
  co_return readMediaItems(reply.body);
}

async::Task<MediaForwardResult> HttpTelegramSourcesRepository::forwardMedia(std::string token,
                                                                            std::vector<std::int64_t> chatIds,
                                                                            std::string mediaId,
                                                                            std::string message) {
  nlohmann::ordered_json body = {{"chat_ids", idList(chatIds)}};
  // An empty message is left out, so the service sees no key instead of an empty text.
  if (!message.empty()) body["message"] = message;
  Reply reply = co_await withBody("POST", "/telegram/media/" + network::encodePathSegment(mediaId) + "/forward",
                                  std::move(token), body.dump());
  // Must come before require2xx, which would turn a 409 into the general refusal and hide from the
  // caller that consent is what is lacking.
  if (reply.status == 409) {
    throw TelegramSourcesException("The account has not agreed to share on its own behalf",
                                   TelegramSourcesFailure::consentRequired, 409);
  }
  require2xx(reply, "Sharing the track failed");
  co_return readGuarded("The share response is invalid: ", [&] {
    auto document = json::JsonDocument::parse(reply.body);
    return MediaForwardResult::fromJson(rootObject(document));
  });
}

async::Task<void> HttpTelegramSourcesRepository::prepareFolderMedia(std::string token,
                                                                    std::vector<std::int64_t> chatIds) {
  // The window and the media limit are fixed here; only the chats vary from call to call.
  nlohmann::ordered_json body = {{"chat_ids", idList(chatIds)}, {"window_start_hours", 0}, {"max_media", 100}};
  Reply reply = co_await withBody("POST", "/telegram/media/prepare", std::move(token), body.dump());
  // As with indexing, 202 only acknowledges the request; the preparation may still be going on
  // when this returns.
  requireStatus(reply, reply.status == 202, "Preparing folder media failed");
}

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::discoverChatMedia(
    std::string token, std::int64_t chatId, TelegramIndexedMediaKind kind) {
  // Any kind other than audio is sent as video, so a new kind needs its own case here and in
  // filterParameters.
  QueryParameters query{{"kind", kind == TelegramIndexedMediaKind::audio ? "audio" : "video"}};
  Reply reply = co_await get("/telegram/media/chats/" + decimal(chatId), std::move(token), std::move(query));
  require2xx(reply, "Loading chat media failed");
  co_return readMediaItems(reply.body);
}

async::Task<ChannelRadioPage> HttpTelegramSourcesRepository::loadChannelRadioPage(std::string token,
                                                                                  std::optional<std::string> cursor,
                                                                                  std::int64_t limit,
                                                                                  std::int64_t seed) {
  // The seed is sent with the first page and with later ones alike; only the cursor depends on the
  // page.
  QueryParameters query{{"seed", decimal(seed)}, {"limit", decimal(limit)}};
  if (cursor) query.emplace_back("cursor", *cursor);
  Reply reply = co_await get("/telegram/media/radio", std::move(token), std::move(query));
  require2xx(reply, "Loading channel radio failed");
  auto document = json::JsonDocument::parse(reply.body);
  co_return ChannelRadioPage::fromJson(rootObject(document));
}

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::searchTelegramMedia(std::string token,
                                                                                                  std::string query) {
  QueryParameters parameters{{"query", query}};
  Reply reply = co_await get("/telegram/media/search-telegram", std::move(token), std::move(parameters));
  require2xx(reply, "Searching Telegram failed");
  co_return readMediaItems(reply.body);
}

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::resolveMessage(std::string token,
                                                                                             std::string url) {
  // The link travels in the JSON body, so it needs no URL escaping.
  nlohmann::ordered_json body = {{"url", url}};
  Reply reply = co_await withBody("POST", "/telegram/media/resolve-message", std::move(token), body.dump());
  requireStatus(reply, reply.status == 200, "Resolving message failed");
  co_return readMediaItems(reply.body);
}

async::Task<std::vector<ArtistEntry>> HttpTelegramSourcesRepository::listArtists(std::string token,
                                                                                std::optional<std::string> kind,
                                                                                std::int64_t limit,
                                                                                std::int64_t offset,
                                                                                std::string query) {
  // Filters at their neutral values are left out: a limit of 50 with offset 0 gives "limit=50",
  // and with offset 50 "limit=50&offset=50". A negative offset is dropped like zero.
  QueryParameters parameters{{"limit", decimal(limit)}};
  if (offset > 0) parameters.emplace_back("offset", decimal(offset));
  if (kind) parameters.emplace_back("kind", *kind);
  if (!query.empty()) parameters.emplace_back("query", query);
  Reply reply = co_await get("/telegram/artists", std::move(token), std::move(parameters));
  require2xx(reply, "Loading artists failed");
  co_return readItems<ArtistEntry>(reply.body);
}

async::Task<std::vector<TelegramIndexedMedia>> HttpTelegramSourcesRepository::listRecentPlays(std::string token) {
  Reply reply = co_await get("/telegram/recent-plays", std::move(token));
  require2xx(reply, "Loading recent plays failed");
  co_return readMediaItems(reply.body);
}

async::Task<void> HttpTelegramSourcesRepository::recordPlay(std::string token, std::string mediaId) {
  // Posts to the same path that listRecentPlays reads with GET.
  nlohmann::ordered_json body = {{"media_id", mediaId}};
  Reply reply = co_await withBody("POST", "/telegram/recent-plays", std::move(token), body.dump());
  require2xx(reply, "Recording the play failed");
}

async::Task<MonthRecap> HttpTelegramSourcesRepository::monthRecap(std::string token, std::optional<std::string> month) {
  QueryParameters query;
  // Without a month the query stays empty and makeRequest adds no question mark, which leaves the
  // choice of month to the service.
  if (month) query.emplace_back("month", *month);
  Reply reply = co_await get("/telegram/recap", std::move(token), std::move(query));
  require2xx(reply, "Loading the month failed");
  auto document = json::JsonDocument::parse(reply.body);
  co_return MonthRecap::fromJson(rootObject(document));
}

}  // namespace corvanta::telegram_sources
