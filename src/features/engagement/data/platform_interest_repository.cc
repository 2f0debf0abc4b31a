/*
 * Reads and extends the user's waiting-list keys over one URL, which the constructor builds once
 * and both calls share. Each public method hands copies of the client and URL to a free coroutine,
 * which sends one authorized request, checks the status and then returns or throws. Nothing is
 * cached, so registering a key does not change a set that an earlier read returned.
 */
#include "features/engagement/data/platform_interest_repository.h"

#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"

namespace corvanta::engagement {

bool isPlatformInterestKey(const std::string& key) { return key == "windows" || key == "ios"; }

PlatformInterestRepository::PlatformInterestRepository(std::string baseUrl,
                                                       std::shared_ptr<network::HttpClient> client)
    : client_(std::move(client)) {
  // back() is undefined on an empty string, hence the first test. The path brings its own slash:
  // "host/api/" and "host/api" both give "host/api/engagement/interests".
  if (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  uri_ = baseUrl + "/engagement/interests";
}

namespace {

// Takes its arguments by value, so the coroutine frame owns them across the wait and does not
// depend on the repository still existing.
async::Task<std::set<std::string>> reading(std::shared_ptr<network::HttpClient> client, std::string uri,
                                           std::string token) {
  network::HttpRequest request;
  request.method = "GET";
  request.url = std::move(uri);
  request.headers.set("authorization", "Bearer " + token);
  network::TimedReply reply = co_await network::sendWithTimeout(client, std::move(request), PlatformInterestRepository::kTimeout);
  // Checked before parsing, so the body of a refusal never reaches the JSON reader.
  if (reply.status != 200) throw PlatformInterestStateError("Interest read refused");
  auto document = json::JsonDocument::parse(reply.body);
  auto keys = document.root().asArray().strings();
  // Repeated keys collapse into one, and an empty list gives an empty set.
  co_return std::set<std::string>(keys.begin(), keys.end());
}

async::Task<void> registering(std::shared_ptr<network::HttpClient> client, std::string uri, std::string token,
                              std::string featureKey) {
  if (!isPlatformInterestKey(featureKey)) throw std::invalid_argument("Unknown platform: " + featureKey);
  network::HttpRequest request;
  request.method = "POST";
  request.url = std::move(uri);
  request.headers.set("authorization", "Bearer " + token);
  request.headers.set("content-type", "application/json");
  // The double braces make an object with one member, {"feature_key":"ios"}, not an array of two
  // texts.
  request.body = nlohmann::json{{"feature_key", featureKey}}.dump();
  network::TimedReply reply = co_await network::sendWithTimeout(client, std::move(request), PlatformInterestRepository::kTimeout);
  if (reply.status != 204) throw PlatformInterestStateError("Interest registration refused");
}

}  // namespace

async::Task<std::set<std::string>> PlatformInterestRepository::read(std::string token) {
  return reading(client_, uri_, std::move(token));
}

async::Task<void> PlatformInterestRepository::register_(std::string token, std::string featureKey) {
  return registering(client_, uri_, std::move(token), std::move(featureKey));
}

const state::Provider<std::shared_ptr<PlatformInterestRepository>> platformInterestRepositoryProvider(
    [](state::Ref& ref) {
      return std::make_shared<PlatformInterestRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                          ref.watch(network::httpClientProvider));
    });

}  // namespace corvanta::engagement
