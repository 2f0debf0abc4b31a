#pragma once

// The one error of the Telegram sources client.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/network/network_errors.h"
#include "features/authentication/domain/auth_api.h"

namespace corvanta::telegram_sources {

enum class TelegramSourcesFailure {
  connection,
  unauthorized,
  forbidden,
  notFound,
  validation,
  consentRequired,
  rateLimited,
  unavailable,
  malformedResponse,
  unexpected,
};

std::string_view telegramSourcesFailureName(TelegramSourcesFailure failure);
// The failure of a refused status: 401, 403, 404, 422, 429, 502/503, else `unexpected`.
TelegramSourcesFailure failureForStatus(int status);

// A refused or failed call: the message (the service's "detail" text when there is one), the HTTP
// status, the "retry-after" seconds and the service's error code when known (all kept by the
// authentication client's exception, so one guard reads both), and the failure kind. Counts as a
// network failure exactly when the kind is `connection`.
class TelegramSourcesException : public authentication::AuthApiException, public network::NetworkFailure {
 public:
  TelegramSourcesException(std::string message, TelegramSourcesFailure failure,
                           std::optional<int> statusCode = std::nullopt,
                           std::optional<int> retryAfterSeconds = std::nullopt,
                           std::optional<std::string> code = std::nullopt)
      : authentication::AuthApiException(message, statusCode,
                                         retryAfterSeconds ? std::optional<std::int64_t>(*retryAfterSeconds)
                                                           : std::nullopt,
                                         std::move(code)),
        failure_(failure) {}

  TelegramSourcesFailure failure() const { return failure_; }

  bool isNetworkFailure() const override { return failure_ == TelegramSourcesFailure::connection; }

 private:
  TelegramSourcesFailure failure_;
};

// A "retry-after" header value: a whole number of at least 1, else none (dates included).
std::optional<int> retryAfterSecondsFrom(const std::optional<std::string>& header);

// What a refusal's "detail" tells: its text, and the service's error code as
// authentication::AuthApiException::slug reads it (an object detail's "code" text, whatever it
// holds, or a detail text that itself has the form of a code).
struct RefusalDetail {
  std::optional<std::string> message;  // the detail when it is text
  std::optional<std::string> code;
};
// Reads the refusal body; a body that is not a JSON object with "detail" gives neither.
RefusalDetail readRefusalDetail(std::string_view body);

// The exception of a refused status.
TelegramSourcesException refusalException(int status, const std::optional<std::string>& retryAfterHeader,
                                          std::string_view body, const std::string& fallbackMessage);

}  // namespace corvanta::telegram_sources
