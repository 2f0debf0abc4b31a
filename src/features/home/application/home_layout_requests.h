#pragma once

// The two calls on the service's Home layout resource, each under an 8 s limit with the bearer
// token. A read remembers the last body that came with an "etag" (by URL) until the account's state
// is forgotten (a session's end or start), and asks "if-none-match" only when refreshing a stored
// body equal to that one.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::home {

inline constexpr std::chrono::seconds kHomeLayoutTimeout{8};

struct HomeLayoutCall {
  std::shared_ptr<network::HttpClient> client;
  std::string url;
  std::string token;
};

// The service base URL (one trailing "/" removed) followed by "/account/home-layout".
std::string homeLayoutUrl(std::string baseUrl);

// The layout body, or none when the service reports no change (304). Any other status than 2xx
// fails with "Reading the home layout failed". `compareTo`: the stored body being refreshed.
async::Task<std::optional<std::string>> fetchHomeLayoutBody(HomeLayoutCall call, std::optional<std::string> compareTo);

struct HomeLayoutSaveReply {
  int status = 0;
  std::string body;  // read only for 2xx
};

async::Task<HomeLayoutSaveReply> putHomeLayout(HomeLayoutCall call, std::string body);

// Forgets the remembered bodies and tags (a user part: the body is the account's layout).
void forgetHomeLayoutValidators();

}  // namespace corvanta::home
