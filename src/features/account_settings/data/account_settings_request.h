#pragma once

// The one request routine of the account's settings: GET or PATCH of "/account/settings" with the
// signed-in user's token and a time-out of 8 s.

#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/task.h"

namespace corvanta::json {
class JsonDocument;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::account_settings {

// The service answered a settings call with a status outside 2xx.
class AccountSettingsException : public std::runtime_error {
 public:
  explicit AccountSettingsException(const std::string& method) : std::runtime_error("Account settings " + method + " failed") {}
};

// `method` is "GET" or "PATCH" (with `body`, a JSON text). Gives the answer, which must be a JSON
// object (JsonFormatError otherwise, also for a PATCH). Time-outs and network errors come as the
// client stack raises them.
async::Task<json::JsonDocument> requestAccountSettings(state::ProviderContainer* container, std::string method,
                                                       std::optional<std::string> body = std::nullopt);

}  // namespace corvanta::account_settings
