/*
 * Builds the HTTP requests behind the partner-invite operations and turns the answers into values
 * or exceptions. The public methods choose a path and, for a block, a JSON body, then pass through
 * call(), which adds the bearer token, sends through the playlist client's shared sender and
 * checks the status. list() alone parses the accepted body; the others finish normally on any
 * accepted status and drop the text. The instance holds only the base URL and the client, and the
 * methods here leave both unchanged between calls.
 */
#include "features/playlists/data/partner_invites_repository.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "features/playlists/data/http_playlists_repository.h"
#include "features/playlists/domain/playlist_exception.h"

namespace corvanta::playlists {

namespace {

// Replaces the playlist client's own wording for failed sends; a time-out gets the same prefix as
// any other transport error, since the flag is ignored.
std::string inviteTransportMessage(const std::exception& error, bool) {
  return "The invite request failed: " + std::string(error.what());
}

// The id is encoded as one path segment, so a "/" inside it cannot add a level to the path.
// `answer` is appended as it stands and must be a fixed word: id "42" with "accept" gives
// "/partner-invites/42/accept".
std::string invitePath(const std::string& inviteId, const std::string& answer) {
  return "/partner-invites/" + network::encodePathSegment(inviteId) + "/" + answer;
}

}  // namespace

HttpPartnerInvitesRepository::HttpPartnerInvitesRepository(std::string baseUrl,
                                                           std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // Paths here begin with "/", so a kept slash would double it. The empty check must come first,
  // because back() on an empty string is undefined.
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

async::Task<std::string> HttpPartnerInvitesRepository::call(std::string method, std::string path, std::string token,
                                                            std::optional<std::string> jsonBody) {
  network::HttpRequest request;
  request.method = std::move(method);
  request.url = baseUrl_ + path;
  request.headers.set("authorization", "Bearer " + token);
  // Without a body the request carries no content-type either.
  if (jsonBody) {
    request.headers.set("content-type", "application/json");
    request.body = std::move(*jsonBody);
  }
  PlaylistReply reply = co_await sendPlaylistRequest(client_, std::move(request), inviteTransportMessage);
  // The sender returns whatever the status is, so refusals have to be caught here: 204 passes, 304
  // and 404 do not.
  if (reply.status < 200 || reply.status > 299) {
    PlaylistException refused = playlistRefusal(reply.status, reply.body);
    // A general not-found is rethrown as inviteNotFound with its message kept, so callers can tell
    // a vanished invite from other refusals. Every operation goes through this mapping, create()
    // and block() included.
    if (refused.failure() == PlaylistFailure::notFound) {
      throw PlaylistException(refused.message(), PlaylistFailure::inviteNotFound);
    }
    throw refused;
  }
  // The body is a member of `reply`, not a local of its own, so without the move it would be
  // copied.
  co_return std::move(reply.body);
}

async::Task<std::vector<PartnerInvite>> HttpPartnerInvitesRepository::list(std::string token) {
  const std::string body = co_await call("GET", "/partner-invites", std::move(token), std::nullopt);
  auto document = json::JsonDocument::parse(body);
  std::vector<PartnerInvite> invites;
  for (json::JsonValue v : document.root().asObject().requiredArray("items")) {
    invites.push_back(PartnerInvite::fromJson(v.asObject()));
  }
  co_return invites;
}

async::Task<void> HttpPartnerInvitesRepository::accept(std::string token, std::string inviteId) {
  co_await call("POST", invitePath(inviteId, "accept"), std::move(token), std::nullopt);
}

async::Task<void> HttpPartnerInvitesRepository::decline(std::string token, std::string inviteId) {
  co_await call("POST", invitePath(inviteId, "decline"), std::move(token), std::nullopt);
}

async::Task<void> HttpPartnerInvitesRepository::block(std::string token, std::int64_t telegramUserId, bool report) {
  // The ordered object keeps insertion order: user 7 with a report gives
  // {"blocked_telegram_id":7,"report":true}.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["blocked_telegram_id"] = telegramUserId;
  body["report"] = report;
  co_await call("POST", "/account/blocks", std::move(token), body.dump());
}

async::Task<void> HttpPartnerInvitesRepository::create(std::string token, std::string playlistId) {
  co_await call("POST", "/playlists/" + network::encodePathSegment(playlistId) + "/invites", std::move(token),
                std::nullopt);
}

}  // namespace corvanta::playlists
