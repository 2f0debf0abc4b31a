#pragma once

#include <memory>
#include <string>

#include "core/network/conditional_get_client.h"
#include "core/network/connectivity.h"
#include "core/network/network_status_controller.h"
#include "core/network/reachability_reporting_client.h"

namespace corvanta::network {

// The shared service client, built once: reachability reporting over the ETag memo over the raw
// client, with the network status they report to. The providers of the shared client, the raw
// client and the network status hand out the parts of one instance of this.
class ServiceClientStack {
 public:
  ServiceClientStack(std::string baseUrl, std::unique_ptr<ConnectivitySource> connectivity,
                     std::shared_ptr<HttpClient> raw);
  ~ServiceClientStack();
  ServiceClientStack(const ServiceClientStack&) = delete;
  ServiceClientStack& operator=(const ServiceClientStack&) = delete;

  // The production stack: libsoup and the system's connectivity service.
  static std::unique_ptr<ServiceClientStack> createDefault(std::string baseUrl);

  HttpClient& client() { return *reporting_; }
  HttpClient& raw() { return *raw_; }
  ConditionalGetClient& memo() { return *memo_; }
  NetworkStatusController& networkStatus() { return *status_; }
  ConnectivitySource& connectivity() { return *connectivity_; }
  const std::string& baseUrl() const { return baseUrl_; }
  // The service base URL followed by `path` ("/health").
  std::string url(const std::string& path) const { return baseUrl_ + path; }

 private:
  static async::Task<void> probeHealth(ServiceClientStack* self, AbortSignalPtr abort);

  std::string baseUrl_;
  std::unique_ptr<ConnectivitySource> connectivity_;
  std::shared_ptr<HttpClient> raw_;
  std::shared_ptr<ConditionalGetClient> memo_;
  std::unique_ptr<NetworkStatusController> status_;
  std::shared_ptr<ReachabilityReportingClient> reporting_;
};

}  // namespace corvanta::network
