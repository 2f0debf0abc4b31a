#pragma once

// The service's consent registry: "/account/forward-consent?scope=<wire name>"; GET reads, POST with
// {"text_version"} grants, DELETE withdraws. Each call runs with a 15 s time-out and answers the
// scope's consent as the service reports it after the call.

#include <memory>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "core/network/network_errors.h"
#include "core/state/provider.h"
#include "features/consent/domain/forward_consent.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::consent {

// The only error the consent client raises for a failed request.
class ForwardConsentException : public std::runtime_error, public network::NetworkFailure {
 public:
  ForwardConsentException(std::string message, ForwardConsentFailure failure);
  const std::string& message() const { return message_; }
  ForwardConsentFailure failure() const { return failure_; }
  bool isNetworkFailure() const override { return failure_ == ForwardConsentFailure::connection; }
  // "ForwardConsentException(ForwardConsentFailure.connection): <message>"
  std::string toString() const { return what(); }

 private:
  std::string message_;
  ForwardConsentFailure failure_;
};

class ForwardConsentRepository {
 public:
  virtual ~ForwardConsentRepository() = default;
  virtual async::Task<ForwardConsent> read(std::string accessToken, ForwardConsentScope scope) = 0;
  virtual async::Task<ForwardConsent> grant(std::string accessToken, ForwardConsentScope scope, int textVersion) = 0;
  virtual async::Task<ForwardConsent> withdraw(std::string accessToken, ForwardConsentScope scope) = 0;
};

class HttpForwardConsentRepository final : public ForwardConsentRepository {
 public:
  static constexpr std::chrono::seconds kTimeout{15};

  // `baseUrl` loses one trailing "/". Without a client, a client of its own is used.
  HttpForwardConsentRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<ForwardConsent> read(std::string accessToken, ForwardConsentScope scope) override;
  async::Task<ForwardConsent> grant(std::string accessToken, ForwardConsentScope scope, int textVersion) override;
  async::Task<ForwardConsent> withdraw(std::string accessToken, ForwardConsentScope scope) override;

 private:
  static async::Task<ForwardConsent> run(std::shared_ptr<network::HttpClient> client, std::string method,
                                         std::string url, std::string token, std::string body);
  std::string urlFor(ForwardConsentScope scope) const;

  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

// The repository over the shared client and the service base URL; never disposed for being unwatched.
extern const state::Provider<std::shared_ptr<ForwardConsentRepository>> forwardConsentRepositoryProvider;

}  // namespace corvanta::consent
