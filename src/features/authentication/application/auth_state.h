#pragma once

// The sign-in state the root view and the sign-in screen follow.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/time/date_time.h"
#include "features/authentication/domain/auth_api.h"
#include "features/authentication/domain/auth_session.h"

namespace corvanta::authentication {

enum class AuthStep { phone, code, qr, password, authenticated };

enum class AuthFailure {
  restore,
  sessionInAFile,
  unexpected,
  invalidInput,
  noTelegramAccount,
  unsupportedLoginMethod,
  expired,
  invalidFlow,
  sessionEnded,
  telegramSessionEnded,
  suspended,
  unavailable,
  throttled,
  connection,
  // Signed out, but a step of the clearing failed: some of the account's data may remain here.
  localDataRemains,  // the last: kAuthFailureCount below counts up to it
};

// How many failures there are; tables indexed by a failure are sized by it.
inline constexpr std::size_t kAuthFailureCount = static_cast<std::size_t>(AuthFailure::localDataRemains) + 1;

enum class AuthAction { requestCode, resendCode, verifyCode, verifyPassword, startQrLogin };

// Whether QR sign-in may poll: the sign-in screen sets it from the application's lifecycle
// (in front: active; anything else: paused).
enum class QrPollingActivity { active, paused };

// Times of the sign-in clock (async::currentClock()).
using AuthTime = std::chrono::system_clock::time_point;

struct AuthState {
  AuthStep step = AuthStep::phone;
  std::optional<AuthSession> session;
  std::optional<std::string> challengeId;
  std::optional<std::string> phoneNumber;
  bool isLoading = false;
  std::optional<AuthFailure> failure;
  std::optional<std::int64_t> rateLimitAfterSeconds;
  std::optional<AuthTime> resendAvailableAt;
  std::map<AuthAction, AuthTime> rateLimitedUntil;
  CodeDelivery delivery = CodeDelivery::unknown;
  std::optional<CodeDelivery> nextDelivery;
  std::optional<std::string> qrUrl;
  std::optional<time::DateTime> qrExpiresAt;
  // Nobody is signed in, and a session stored now would be kept in the file rather than in the
  // keyring: every sign-in screen says so, whatever brought it up (the start, a sign-out, a
  // session the service ended).
  bool sessionGoesToFile = false;

  std::optional<AuthTime> availableAtFor(AuthAction action) const {
    auto it = rateLimitedUntil.find(action);
    if (it == rateLimitedUntil.end()) return std::nullopt;
    return it->second;
  }
  std::optional<AuthTime> requestCodeAvailableAt() const { return availableAtFor(AuthAction::requestCode); }
  std::optional<AuthTime> qrRefreshAvailableAt() const { return availableAtFor(AuthAction::startQrLogin); }
  // The later of the resend rate limit and the challenge's own resend time.
  std::optional<AuthTime> resendActionAvailableAt() const {
    auto limit = availableAtFor(AuthAction::resendCode);
    if (!limit) return resendAvailableAt;
    if (!resendAvailableAt) return limit;
    return std::max(*limit, *resendAvailableAt);
  }

  bool operator==(const AuthState&) const = default;
};

}  // namespace corvanta::authentication
