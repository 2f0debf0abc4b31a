#pragma once

// The client of the service's sign-in endpoints. Every failure is an AuthApiException; no call
// retries by itself; each request runs under a 20 s time-out.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/authentication/domain/auth_api.h"

namespace corvanta::network {
class HttpClient;
struct HttpResponse;
}

namespace corvanta::authentication {

inline constexpr char kPlatform[] = "linux";

class AuthenticationRepository {
 public:
  virtual ~AuthenticationRepository() = default;
  virtual async::Task<AuthChallenge> requestCode(std::string phoneNumber, std::string language) = 0;
  virtual async::Task<AuthChallenge> resendCode(std::string challengeId) = 0;
  virtual async::Task<CodeVerificationResult> verifyCode(std::string challengeId, std::string code,
                                                         std::string deviceId, std::string platform) = 0;
  virtual async::Task<AuthSession> verifyPassword(std::string challengeId, std::string deviceId, std::string password,
                                                  std::string platform) = 0;
  virtual async::Task<AuthSession> refreshSession(std::string refreshToken, std::string platform) = 0;
  virtual async::Task<void> logout(std::string refreshToken) = 0;
  virtual async::Task<DeviceSessionList> listDevices(std::string accessToken) = 0;
  virtual async::Task<void> revokeDevice(std::string accessToken, std::string deviceId) = 0;
  // Signs out every device but `deviceId` (this one); gives how many were revoked.
  virtual async::Task<std::int64_t> revokeOtherDevices(std::string accessToken, std::string deviceId) = 0;
  // Ends the service's Telegram session; true when Telegram confirmed the sign-out.
  virtual async::Task<bool> disconnectTelegram(std::string accessToken) = 0;
  // Deletes the account; true when the service also ended the account's Telegram session.
  virtual async::Task<bool> deleteAccount(std::string accessToken, std::string confirmation) = 0;
};

// Sign-in by a QR code scanned with a Telegram app on another device.
class QrLoginRepository {
 public:
  virtual ~QrLoginRepository() = default;
  virtual async::Task<QrLoginWaiting> startQrLogin() = 0;
  virtual async::Task<QrLoginOutcome> pollQrLogin(std::string challengeId, std::string deviceId,
                                                  std::string platform) = 0;
};

class HttpAuthenticationRepository final : public AuthenticationRepository, public QrLoginRepository {
 public:
  // `baseUrl` loses one trailing "/"; `client` null: a plain client of its own.
  HttpAuthenticationRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client);

  async::Task<AuthChallenge> requestCode(std::string phoneNumber, std::string language) override;
  async::Task<AuthChallenge> resendCode(std::string challengeId) override;
  async::Task<CodeVerificationResult> verifyCode(std::string challengeId, std::string code, std::string deviceId,
                                                 std::string platform) override;
  async::Task<AuthSession> verifyPassword(std::string challengeId, std::string deviceId, std::string password,
                                          std::string platform) override;
  async::Task<AuthSession> refreshSession(std::string refreshToken, std::string platform) override;
  async::Task<void> logout(std::string refreshToken) override;
  async::Task<DeviceSessionList> listDevices(std::string accessToken) override;
  // The device id goes into the path as one percent-encoded segment.
  async::Task<void> revokeDevice(std::string accessToken, std::string deviceId) override;
  async::Task<std::int64_t> revokeOtherDevices(std::string accessToken, std::string deviceId) override;
  async::Task<bool> disconnectTelegram(std::string accessToken) override;
  async::Task<bool> deleteAccount(std::string accessToken, std::string confirmation) override;

  async::Task<QrLoginWaiting> startQrLogin() override;
  // The challenge id goes into the path as one percent-encoded segment.
  async::Task<QrLoginOutcome> pollQrLogin(std::string challengeId, std::string deviceId,
                                          std::string platform) override;

  const std::string& baseUrl() const { return baseUrl_; }

 private:
  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

extern const state::Provider<std::shared_ptr<AuthenticationRepository>> authenticationRepositoryProvider;
// The same client object through its QR sign-in interface.
extern const state::Provider<std::shared_ptr<QrLoginRepository>> qrLoginRepositoryProvider;

}  // namespace corvanta::authentication
