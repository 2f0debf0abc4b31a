#pragma once

// The service's account-data endpoints: the data summary, the operator access log, the referral
// record, and redeeming a friend's invite code. Every call carries the bearer token it is given and
// runs with a 15 s time-out; nothing is retried or kept here.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/account_data/domain/account_data_records.h"

namespace corvanta::network {
class HttpClient;
}  // namespace corvanta::network

namespace corvanta::account_data {

// A read answered with anything but 200: "<path> answered <status>".
class AccountDataException : public std::runtime_error {
 public:
  explicit AccountDataException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

class HttpAccountDataRepository {
 public:
  static constexpr std::chrono::seconds kTimeout{15};

  // `baseUrl` loses one trailing "/". Without a client, a plain client of its own is used.
  explicit HttpAccountDataRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<AccountDataSummary> summary(std::string accessToken);
  async::Task<std::vector<OperatorAccess>> accessLog(std::string accessToken);
  async::Task<Referral> referral(std::string accessToken);
  // `code` is sent as given (the caller trims it). Never raises: a failed request is networkError,
  // an answer it does not expect unexpectedResponse.
  async::Task<ReferralRedemptionResult> redeemReferral(std::string accessToken, std::string code);

 private:
  static async::Task<std::string> get(std::shared_ptr<network::HttpClient> client, std::string baseUrl,
                                      std::string path, std::string accessToken);
  static async::Task<ReferralRedemptionResult> redeem(std::shared_ptr<network::HttpClient> client, std::string url,
                                                      std::string accessToken, std::string code);

  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

}  // namespace corvanta::account_data
