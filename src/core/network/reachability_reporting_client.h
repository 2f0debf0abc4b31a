#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/network/http_client.h"

namespace corvanta::network {

// The pair a service call takes when it starts; its reports carry it so that the network status
// can ignore late or outdated ones.
struct RequestToken {
  int64_t epoch = 0;
  int64_t sequence = 0;
};

// What the client stack tells the network status about every call.
class ReachabilityReporter {
 public:
  virtual ~ReachabilityReporter() = default;
  virtual RequestToken beginRequest() = 0;
  virtual void reportReachable(std::optional<RequestToken> token) = 0;
  virtual void reportUnreachable(std::optional<RequestToken> token) = 0;
  virtual bool linked() const = 0;
};

// The outer layer of the shared client: client headers, the call's scope, one retry of an
// idempotent read after a network failure, reachability reports and the transport log.
class ReachabilityReportingClient final : public HttpClient {
 public:
  ReachabilityReportingClient(std::shared_ptr<HttpClient> inner, ReachabilityReporter& reporter);

  async::Task<HttpResponse> send(HttpRequest request) override;
  void close() override { inner_->close(); }

 private:
  async::Task<HttpResponse> sendAttempt(HttpRequest request, AbortSignalPtr abort);

  std::shared_ptr<HttpClient> inner_;
  ReachabilityReporter& reporter_;
};

// The header set that media transfers and the stream proxy's pass-through add.
HttpHeaders clientBuildHeaders();

}  // namespace corvanta::network
