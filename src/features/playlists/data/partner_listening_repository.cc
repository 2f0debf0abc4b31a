/*
 * Reads and changes the listening state of one playlist over a single endpoint. fetch() and
 * setEnabled() differ only in the HTTP method and body; both hand over to request(), which sends,
 * insists on status 200 and parses the answer into a PartnerListening. A refused status, a failed
 * send and an unreadable answer each surface as a PlaylistException.
 */
#include "features/playlists/data/partner_listening_repository.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "features/playlists/data/http_playlists_repository.h"
#include "features/playlists/domain/playlist_exception.h"

namespace corvanta::playlists {

namespace {

// Drops the transport's details and the time-out flag, so every failed send reads the same.
std::string listeningTransportMessage(const std::exception&, bool) { return "Listening request failed"; }

}  // namespace

HttpPartnerListeningRepository::HttpPartnerListeningRepository(std::string baseUrl,
                                                               std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // Removes one slash at most, since the path added later starts with its own: "host/" becomes
  // "host", "host//" becomes "host/".
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

async::Task<PartnerListening> HttpPartnerListeningRepository::request(std::string method, std::string token,
                                                                      std::string playlistId, std::string body) {
  network::HttpRequest request;
  request.method = std::move(method);
  request.url = baseUrl_ + "/playlists/" + network::encodePathSegment(playlistId) + "/listening";
  request.headers.set("authorization", "Bearer " + token);
  // Asks caches along the way not to store the exchange, as the state can change with the next
  // PUT.
  request.headers.set("cache-control", "no-store");
  request.headers.set("content-type", "application/json");
  // An empty string stands for no body, which is how fetch() sends its GET; the content-type
  // header is set either way.
  if (!body.empty()) request.body = std::move(body);
  PlaylistReply reply = co_await sendPlaylistRequest(client_, std::move(request), listeningTransportMessage);
  // Only 200 carries a state to read; any other answer is a refusal.
  if (reply.status != 200) throw playlistRefusal(reply.status, reply.body);
  // Parsing and conversion both run inside the try, so a malformed document and a wrongly shaped
  // one end alike: the catch swallows the error and control falls through to the throw below.
  // Moving the conversion out would let JSON errors reach callers.
  try {
    auto document = json::JsonDocument::parse(reply.body);
    co_return PartnerListening::fromJson(document.root().asObject());
  } catch (const std::exception&) {
  }
  throw PlaylistException("Invalid listening response", PlaylistFailure::unexpected);
}

async::Task<PartnerListening> HttpPartnerListeningRepository::fetch(std::string token, std::string playlistId) {
  co_return co_await request("GET", std::move(token), std::move(playlistId), std::string());
}

async::Task<PartnerListening> HttpPartnerListeningRepository::setEnabled(std::string token, std::string playlistId,
                                                                         bool enabled) {
  nlohmann::json body = nlohmann::json::object();
  body["enabled"] = enabled;
  // The PUT's answer is parsed just like a fetch, so the caller gets the state the service reports
  // rather than an echo of `enabled`.
  co_return co_await request("PUT", std::move(token), std::move(playlistId), body.dump());
}

}  // namespace corvanta::playlists
