#pragma once

// What the authentication client gives and raises: its records and its one exception type.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "features/authentication/domain/auth_session.h"

namespace corvanta::json {
class JsonValue;
}

namespace corvanta::authentication {

// A refusal of the service or a failure to reach it. The message never holds a token.
class AuthApiException : public std::runtime_error {
 public:
  explicit AuthApiException(const std::string& message, std::optional<int> statusCode = std::nullopt,
                            std::optional<std::int64_t> retryAfterSeconds = std::nullopt,
                            std::optional<std::string> code = std::nullopt)
      : std::runtime_error(message),
        statusCode_(statusCode),
        retryAfterSeconds_(retryAfterSeconds),
        code_(std::move(code)) {}

  std::string message() const { return what(); }
  std::optional<int> statusCode() const { return statusCode_; }
  std::optional<std::int64_t> retryAfterSeconds() const { return retryAfterSeconds_; }
  const std::optional<std::string>& code() const { return code_; }

  // The service's error code in a "detail" value: an object's string "code", or a text of the form
  // ^[a-z][a-z0-9_]{2,63}$.
  static std::optional<std::string> slug(const json::JsonValue& detail);
  static bool isSlug(std::string_view text);

 private:
  std::optional<int> statusCode_;
  std::optional<std::int64_t> retryAfterSeconds_;
  std::optional<std::string> code_;
};

// The "retry-after" header as whole seconds, at least 1; none for a missing, non-integer (an HTTP
// date included) or smaller value.
std::optional<std::int64_t> parseRetryAfterSeconds(const std::optional<std::string>& header);

enum class CodeDelivery { app, sms, call, flashCall, fragment, email, unknown };
CodeDelivery parseCodeDelivery(std::string_view wire);

struct AuthChallenge {
  std::string challengeId;
  std::int64_t expiresInSeconds = 0;
  std::optional<std::int64_t> resendAfterSeconds;
  CodeDelivery delivery = CodeDelivery::unknown;
  std::optional<CodeDelivery> nextDelivery;

  // When a new code may be asked for, in seconds from now.
  std::optional<std::int64_t> resendDelaySeconds() const {
    if (resendAfterSeconds) return resendAfterSeconds;
    if (expiresInSeconds < 1) return std::nullopt;
    return expiresInSeconds;
  }
};

struct PasswordRequired {
  bool operator==(const PasswordRequired&) const = default;
};
using CodeVerificationResult = std::variant<AuthSession, PasswordRequired>;

// A QR challenge still waiting to be scanned: the text to draw and when it stops being valid.
struct QrLoginWaiting {
  std::string challengeId;
  std::string url;
  time::DateTime expiresAt = time::DateTime::utc({});
  bool operator==(const QrLoginWaiting&) const = default;
};
// The scanned account has a two-step password; the password step follows with the QR challenge id.
struct QrLoginPasswordRequired {
  bool operator==(const QrLoginPasswordRequired&) const = default;
};
struct QrLoginAuthenticated {
  AuthSession session;
  bool operator==(const QrLoginAuthenticated&) const = default;
};
using QrLoginOutcome = std::variant<QrLoginWaiting, QrLoginPasswordRequired, QrLoginAuthenticated>;

// One device signed in to the account.
struct DeviceSession {
  std::string deviceId;
  std::optional<std::string> platform;
  time::DateTime firstSeenAt = time::DateTime::utc({});
  time::DateTime lastSeenAt = time::DateTime::utc({});
  bool operator==(const DeviceSession&) const = default;
};

struct DeviceSessionList {
  std::vector<DeviceSession> devices;  // in the service's order
  std::optional<time::DateTime> telegramAuthorizedAt;
  bool telegramSessionOk = true;
  bool operator==(const DeviceSessionList&) const = default;
};

}  // namespace corvanta::authentication
