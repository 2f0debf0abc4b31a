#pragma once

// The signed-in user: who they are on the service and on Telegram, and the two tokens with their
// expiries (always UTC). One session is stored per machine; its stored form is a JSON object.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/time/date_time.h"

namespace corvanta::authentication {

struct AuthSession {
  std::string userId;
  std::int64_t telegramId = 0;
  std::string firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> username;
  std::string accessToken;
  time::DateTime expiresAt = time::DateTime::utc({});
  std::string refreshToken;
  time::DateTime refreshExpiresAt = time::DateTime::utc({});

  // True unless the access token's expiry lies strictly after `now`.
  bool isExpired(time::Instant now) const { return !(expiresAt.instant() > now); }
  bool isExpired() const;

  bool operator==(const AuthSession&) const = default;
};

// The stored JSON text: keys in a fixed order, optional names written as null, UTC times.
std::string sessionToJson(const AuthSession& session);

// Reads a stored JSON text. Content that is not a session (not JSON, not an object, a missing key,
// a wrong type, a bad time) gives none; times without a zone are local time and become UTC.
std::optional<AuthSession> sessionFromJson(std::string_view text);

// The session of the session store was ended or replaced while an asynchronous step waited.
class SessionGoneException : public std::runtime_error {
 public:
  SessionGoneException() : std::runtime_error("The session ended while a refresh was in flight") {}
};

// Asked for the signed-in session when nobody is signed in.
class NoAuthenticatedSession : public std::runtime_error {
 public:
  NoAuthenticatedSession() : std::runtime_error("No authenticated session") {}
};

}  // namespace corvanta::authentication
