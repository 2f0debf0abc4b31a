#pragma once

// The service's support paths: the account's conversation, posting a message, rating, closing and
// reopening it, and the Telegram user name of the support staff. Every call sends the caller's
// access token, runs with a 20 s limit and is never retried here; a refused answer becomes a
// SupportException with the failure its status stands for.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "core/network/network_errors.h"
#include "core/state/provider.h"
#include "features/support/domain/support_records.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::support {

enum class SupportFailure { connection, consentRequired, noSupportAvailable, conversationClosed, sessionExpired, rateLimited, unexpected };

// "SupportFailure.noSupportAvailable".
std::string toString(SupportFailure failure);

// The only error the support client raises for a request that failed or was refused. Screens show
// texts chosen by its failure, never its message.
class SupportException : public std::runtime_error, public network::NetworkFailure {
 public:
  SupportException(std::string message, SupportFailure failure);
  const std::string& message() const { return message_; }
  SupportFailure failure() const { return failure_; }
  bool isNetworkFailure() const override { return failure_ == SupportFailure::connection; }
  // "SupportException(SupportFailure.connection): <message>"
  std::string toString() const { return what(); }

 private:
  std::string message_;
  SupportFailure failure_;
};

class SupportRepository {
 public:
  virtual ~SupportRepository() = default;
  // The account's conversation; none when the service has none (an answer that is no object).
  virtual async::Task<std::optional<SupportConversation>> conversation(std::string accessToken) = 0;
  // Posts a message; the service's record of it when the answer carries one.
  virtual async::Task<std::optional<SupportMessage>> send(std::string accessToken, std::string body,
                                                          std::optional<std::string> clientMessageId,
                                                          std::optional<SupportDiagnostics> diagnostics) = 0;
  virtual async::Task<void> rate(std::string accessToken, std::string satisfaction) = 0;
  virtual async::Task<void> close(std::string accessToken) = 0;
  virtual async::Task<void> reopen(std::string accessToken) = 0;
  // The Telegram user name under which the support staff can be reached, when the service names one.
  virtual async::Task<std::optional<std::string>> telegramUsername(std::string accessToken) = 0;
};

class HttpSupportRepository final : public SupportRepository {
 public:
  static constexpr std::chrono::seconds kTimeout{20};

  // `baseUrl` loses one trailing "/". Without a client, a client of its own is used.
  explicit HttpSupportRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<std::optional<SupportConversation>> conversation(std::string accessToken) override;
  async::Task<std::optional<SupportMessage>> send(std::string accessToken, std::string body,
                                                  std::optional<std::string> clientMessageId,
                                                  std::optional<SupportDiagnostics> diagnostics) override;
  async::Task<void> rate(std::string accessToken, std::string satisfaction) override;
  async::Task<void> close(std::string accessToken) override;
  async::Task<void> reopen(std::string accessToken) override;
  async::Task<std::optional<std::string>> telegramUsername(std::string accessToken) override;

  const std::string& baseUrl() const { return baseUrl_; }

 private:
  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

enum class TelegramConnectionStatus { noAlert, degraded, unknown };

// Whether the service's own connection to Telegram has been failing lately. Never fails: every
// failure, a 5 s silence included, reads as unknown.
class TelegramStatusRepository {
 public:
  static constexpr std::chrono::seconds kTimeout{5};

  // `baseUrl` is used as it is.
  explicit TelegramStatusRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<TelegramConnectionStatus> read(std::string accessToken);

 private:
  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

}  // namespace corvanta::support
