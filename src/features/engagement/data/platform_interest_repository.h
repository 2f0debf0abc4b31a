#pragma once

// The waiting lists for other platforms: "/engagement/interests" lists the feature keys the user
// registered (GET) and registers one more (POST {"feature_key"}). Each call runs with a 15 s
// time-out; the time-out and transport errors reach the caller unchanged.

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::engagement {

// "windows" and "ios": the platforms with a waiting list.
bool isPlatformInterestKey(const std::string& key);

// A refused read ("Interest read refused") or registration ("Interest registration refused").
class PlatformInterestStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class PlatformInterestRepository {
 public:
  static constexpr std::chrono::seconds kTimeout{15};

  // `baseUrl` loses one trailing "/".
  PlatformInterestRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client);

  // Status 200 with a JSON list of texts; anything else is refused.
  async::Task<std::set<std::string>> read(std::string token);
  // Only 204 is success. Another key than "windows" or "ios" raises std::invalid_argument, sending
  // nothing.
  async::Task<void> register_(std::string token, std::string featureKey);

 private:
  std::string uri_;
  std::shared_ptr<network::HttpClient> client_;
};

extern const state::Provider<std::shared_ptr<PlatformInterestRepository>> platformInterestRepositoryProvider;

}  // namespace corvanta::engagement
