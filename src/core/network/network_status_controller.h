#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/network/connectivity.h"
#include "core/network/reachability_reporting_client.h"
#include "core/state/controller.h"

namespace corvanta::network {

enum class NetworkStatus { online, offline };

// The application's one notion of being online: the device has a link and the service answered
// the last call that counts. Fed by connectivity reports and by the client stack's reports; after
// the service becomes unreachable it probes "/health" after 2, 4 and 8 s while in the foreground.
class NetworkStatusController final : public state::Controller<NetworkStatus>, public ReachabilityReporter {
 public:
  // Sends one health probe with the given abort signal; any answer or error is the stack's to report.
  using HealthProbe = std::function<async::Task<void>(AbortSignalPtr abort)>;

  NetworkStatusController(std::shared_ptr<ConnectivitySource> connectivity, HealthProbe probe);
  ~NetworkStatusController() override;
  NetworkStatusController(const NetworkStatusController&) = delete;
  NetworkStatusController& operator=(const NetworkStatusController&) = delete;

  RequestToken beginRequest() override;
  void reportReachable(std::optional<RequestToken> token) override;
  void reportUnreachable(std::optional<RequestToken> token) override;
  bool linked() const override { return linked_; }
  bool reachable() const { return reachable_; }

  // True when the service is known reachable or a probe finds it so; callers during a probe share it.
  async::Task<bool> recheck();
  void setForeground(bool foreground);
  // Stops recovery and ignores every later report.
  void dispose();

 private:
  struct ProbeWaiters;
  void onLink(const std::vector<LinkTransport>& transports);
  bool accept(std::optional<RequestToken> token);
  void publish();
  void scheduleRecovery();
  void stopRecovery();
  void startProbe();
  static async::Task<void> runProbe(NetworkStatusController* self, AbortSignalPtr abort);

  std::shared_ptr<ConnectivitySource> connectivity_;
  HealthProbe probe_;
  int connectivityListener_ = 0;
  bool linked_ = true;
  bool reachable_ = true;
  int64_t epoch_ = 0;
  int64_t sequence_ = 0;
  int64_t lastAccepted_ = 0;
  bool foreground_ = true;
  bool recoveryWanted_ = false;
  std::unique_ptr<async::Timer> recoveryTimer_;
  int recoveryAttempts_ = 0;
  std::shared_ptr<ProbeWaiters> probeInFlight_;
  AbortSignalPtr probeAbort_;
  bool disposed_ = false;
  async::TaskScope tasks_;
};

}  // namespace corvanta::network
