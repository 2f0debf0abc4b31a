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
  ReachabilityReporter() = default;
  virtual ~ReachabilityReporter() = default;
  ReachabilityReporter(const ReachabilityReporter&) = delete;
  ReachabilityReporter& operator=(const ReachabilityReporter&) = delete;

  virtual RequestToken beginRequest() = 0;
  virtual void reportReachable(std::optional<RequestToken> token) = 0;
  virtual void reportUnreachable(std::optional<RequestToken> token) = 0;
  virtual bool linked() const = 0;

  // Expires when this reporter goes: calls still out then report to nobody.
  std::weak_ptr<const void> lifetime() const { return life_; }

 private:
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

// The outer layer of the shared client: client headers, the call's scope, one retry of an
// idempotent read after a network failure, reachability reports and the transport log.
//
// Its calls end with it: close() (the registry dropping it) aborts every call still out, and from
// then on, as after the reporter went, a call reports nothing and is not retried. A call keeps what
// it uses below this layer alive until it ends, never this object.
class ReachabilityReportingClient final : public HttpClient {
 public:
  ReachabilityReportingClient(std::shared_ptr<HttpClient> inner, ReachabilityReporter& reporter);
  ~ReachabilityReportingClient() override;

  async::Task<HttpResponse> send(HttpRequest request) override;
  void close() override;

 private:
  struct Link;
  static async::Task<HttpResponse> run(std::shared_ptr<Link> link, std::shared_ptr<HttpClient> inner,
                                       HttpRequest request);

  std::shared_ptr<HttpClient> inner_;
  std::shared_ptr<Link> link_;
};

// The header set that media transfers and the stream proxy's pass-through add.
HttpHeaders clientBuildHeaders();

}  // namespace corvanta::network
