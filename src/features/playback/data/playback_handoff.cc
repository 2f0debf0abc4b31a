/*
 * Sends, lists, reads and decides playback hand-offs over HTTP and turns the replies into values.
 * Each repository method takes a fresh set of services, builds its path and body, and passes them
 * to one shared request function, which adds the credentials and checks the status. The reply text
 * then goes back to the method, which parses it. Failures travel as exceptions through the awaited
 * tasks: a missing sign-in, a status outside 2xx and a malformed body each reach the caller.
 */
#include "features/playback/data/playback_handoff.h"

#include <nlohmann/json.hpp>

#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"
#include "features/authentication/application/auth_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playback {
namespace {

bool isJsonNull(std::string_view text) {
  auto doc = json::JsonDocument::parse(text);
  return doc.root().isNull();
}

}  // namespace

PlaybackHandoff PlaybackHandoff::fromJson(std::string text) {
  PlaybackHandoff out;
  {
    // The parsed document lives only in this inner block, so it is gone before the text it was
    // parsed from is moved into the result.
    auto doc = json::JsonDocument::parse(text);
    json::JsonObject o = doc.root().asObject();
    out.id_ = o.tryString("id").value_or("");
    out.mediaId_ = o.tryString("media_id").value_or("");
    out.position_ = std::chrono::milliseconds(o.tryTruncatedInt("position_ms").value_or(0));
    out.state_ = o.tryString("state").value_or("");
    out.generation_ = o.tryString("generation").value_or("");
    // The expiry stays empty when the field is absent, and expired() then answers true.
    if (auto expires = o.tryString("expires_at")) out.expiresAt_ = time::parseIso8601(*expires);
  }
  out.json_ = std::move(text);
  return out;
}

// The moment of expiry itself counts as expired: with an expiry of 12:00:00, a call at 12:00:00
// gives true and one at 11:59:59 gives false.
bool PlaybackHandoff::expired(time::Instant now) const { return !expiresAt_ || !(expiresAt_->instant() > now); }

std::string PlaybackHandoffRequest::toJson() const {
  nlohmann::json body = {{"destination_id", destinationId},
                         {"media_id", mediaId},
                         {"kind", kind},
                         {"position_ms", positionMs},
                         {"generation", generation}};
  // dump() throws on a string that is not valid UTF-8, so such a request fails before anything is
  // sent.
  return body.dump();
}

HttpPlaybackHandoffRepository::HttpPlaybackHandoffRepository(std::function<Services()> services)
    : services_(std::move(services)) {}

async::Task<PlaybackHandoff> HttpPlaybackHandoffRepository::send(PlaybackHandoffRequest request) {
  Services services = services_();
  std::string json = request.toJson();
  // The class name is needed because the parameter called request hides the member function. The
  // services are moved into that static function, so the rest of the call no longer uses this
  // object's fields.
  std::string body = co_await HttpPlaybackHandoffRepository::request(std::move(services), "POST", "", std::move(json));
  co_return PlaybackHandoff::fromJson(std::move(body));
}

async::Task<std::optional<PlaybackHandoff>> HttpPlaybackHandoffRepository::inbox() {
  Services services = services_();
  std::string body = co_await request(std::move(services), "GET", "/inbox", std::nullopt);
  // A reply of null has to be caught before fromJson, which accepts only an object and would raise
  // a format error for an empty inbox.
  if (isJsonNull(body)) co_return std::nullopt;
  co_return PlaybackHandoff::fromJson(std::move(body));
}

async::Task<PlaybackHandoff> HttpPlaybackHandoffRepository::read(std::string id) {
  Services services = services_();
  // The id is escaped as a single path segment, so a slash inside it cannot split the path and
  // reach another address.
  std::string path = "/" + network::encodePathSegment(id);
  std::string body = co_await request(std::move(services), "GET", std::move(path), std::nullopt);
  co_return PlaybackHandoff::fromJson(std::move(body));
}

async::Task<bool> HttpPlaybackHandoffRepository::decide(std::string id, std::string action, std::string key) {
  const std::string decision = nlohmann::json{{"action", action}, {"key", key}}.dump();
  Services services = services_();
  std::string path = "/" + network::encodePathSegment(id) + "/decision";
  std::string body = co_await request(std::move(services), "POST", std::move(path), decision);
  auto doc = json::JsonDocument::parse(body);
  const json::JsonValue root = doc.root();
  // A reply that is valid JSON but no object, such as null or a list, counts as unchanged instead
  // of raising a format error.
  if (!root.isObject()) co_return false;
  co_return root.asObject().tryBool("changed").value_or(false);
}

async::Task<std::string> HttpPlaybackHandoffRepository::request(Services services, std::string method,
                                                                std::string path, std::optional<std::string> body) {
  const std::string token = co_await services.tokens->current();
  // Read after the access token has been awaited, so a sign-out during that wait is noticed here
  // and nothing is sent.
  std::optional<std::string> deviceToken = services.deviceToken ? services.deviceToken() : std::nullopt;
  if (!deviceToken) throw PlaybackHandoffStateError(kHandoffSignedOut);

  network::HttpRequest request;
  request.method = method == "GET" ? "GET" : "POST";
  request.url = services.baseUrl + kCollection + path;
  request.headers.set("authorization", "Bearer " + token);
  request.headers.set("x-device-token", *deviceToken);
  request.headers.set("content-type", "application/json");
  if (request.method == "POST") request.body = body.value_or("null");

  auto client = services.client;
  network::TimedReply reply = co_await network::sendWithTimeout(client, std::move(request), kTimeout);
  if (reply.status < 200 || reply.status > 299) throw PlaybackHandoffStateError(kHandoffUnavailable);
  // Decoded by the caller, whose JsonFormatError reaches its own caller.
  co_return std::move(reply.body);
}

const state::Provider<std::shared_ptr<PlaybackHandoffRepository>> playbackHandoffRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<PlaybackHandoffRepository> {
      // The pointer is kept by the inner functions and used at every call, so the container must
      // outlive the repository. Reading at call time lets a new session or base URL take effect
      // without building a new repository.
      state::ProviderContainer* container = &ref.container();
      return std::make_shared<HttpPlaybackHandoffRepository>([container] {
        HttpPlaybackHandoffRepository::Services services;
        services.tokens = container->read(telegram_sources::accessTokenResolverProvider);
        services.deviceToken = [container]() -> std::optional<std::string> {
          const auto& value = container->read(authentication::authControllerProvider);
          const authentication::AuthState* auth = value.valueOrNull();
          if (!auth || !auth->session) return std::nullopt;
          return auth->session->refreshToken;
        };
        services.client = container->read(network::httpClientProvider);
        services.baseUrl = container->read(network::serviceBaseUrlProvider);
        return services;
      });
    });

}  // namespace corvanta::playback
