/*
 * Builds the read and the save of the layout and sends both through one timed exchange that
 * reduces the answer to status, tag and body. A successful read leaves its tag in a process-wide
 * map, which the next read of the same URL consults before it decides whether to ask
 * conditionally. Reads turn a bad status into an error, while saves hand the status back.
 */
#include "features/home/application/home_layout_requests.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/network/http_client.h"
#include "core/network/request_timeout.h"

namespace corvanta::home {

namespace {

// Kept as a pair, because a 304 for the tag says something only about the body that came with it.
struct Validator {
  std::string body;
  std::string etag;
};

// Shared by every account of the process; it only applies when its body is the one being refreshed.
std::map<std::string, Validator>& validators() {
  static std::map<std::string, Validator> byUrl;
  return byUrl;
}

struct Exchange {
  int status = 0;
  std::optional<std::string> etag;
  std::string body;
};

async::Task<Exchange> exchange(std::shared_ptr<network::HttpClient> client, network::HttpRequest request,
                               network::HttpRequestScopePtr scope) {
  request.scope = std::move(scope);
  network::HttpResponse response = co_await client->send(std::move(request));
  Exchange out{response.status, response.headers.get("etag"), {}};
  if (response.status >= 200 && response.status <= 299) out.body = co_await response.text();
  co_return out;
}

// The limit covers reading the body as well as the headers, since exchange does both. Client and
// request are copied into each exchange, which therefore owns what it uses across its waits.
async::Task<Exchange> sendTimed(std::shared_ptr<network::HttpClient> client, network::HttpRequest request) {
  std::function<async::Task<Exchange>(network::HttpRequestScopePtr)> call =
      [client = std::move(client), request = std::move(request)](network::HttpRequestScopePtr scope) {
        return exchange(client, request, std::move(scope));
      };
  co_return co_await network::withRequestTimeout<Exchange>(call, kHomeLayoutTimeout);
}

}  // namespace

std::string homeLayoutUrl(std::string baseUrl) {
  if (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  return baseUrl + "/account/home-layout";
}

async::Task<std::optional<std::string>> fetchHomeLayoutBody(HomeLayoutCall call, std::optional<std::string> compareTo) {
  network::HttpRequest request;
  request.method = "GET";
  request.url = call.url;
  request.headers.set("authorization", "Bearer " + call.token);
  if (compareTo) {
    auto known = validators().find(call.url);
    // With another body the tag stays out: a 304 would then confirm a text the caller does not
    // hold.
    if (known != validators().end() && known->second.body == *compareTo)
      request.headers.set("if-none-match", known->second.etag);
  }
  Exchange answer = co_await sendTimed(call.client, std::move(request));
  if (answer.status == 304) co_return std::nullopt;
  if (answer.status < 200 || answer.status > 299) throw std::runtime_error("Reading the home layout failed");
  // A reply without a tag leaves the earlier entry, which the body comparison above keeps from
  // being used for a different text.
  if (answer.etag) validators().insert_or_assign(call.url, Validator{answer.body, *answer.etag});
  co_return std::move(answer.body);
}

// Does not throw on a refused status, because saveInOrder must see a 409 to repeat the edit.
async::Task<HomeLayoutSaveReply> putHomeLayout(HomeLayoutCall call, std::string body) {
  network::HttpRequest request;
  request.method = "PUT";
  request.url = call.url;
  request.headers.set("authorization", "Bearer " + call.token);
  request.headers.set("content-type", "application/json");
  request.body = std::move(body);
  Exchange answer = co_await sendTimed(call.client, std::move(request));
  co_return HomeLayoutSaveReply{answer.status, std::move(answer.body)};
}

void forgetHomeLayoutValidators() { validators().clear(); }

}  // namespace corvanta::home
