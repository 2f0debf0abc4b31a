#pragma once

// Product events under the account's analytics consent. `track` stamps an event, queues it in the
// preferences ("telemetry_pending_v1", at most 500, oldest dropped first) and sends the queue in
// batches of 100 to "/telemetry/events" through the raw client: 8 s after the first queued event, or
// at once when 20 are queued. A batch counts as delivered only on 202. "screen_view" is sampled one
// in ten. Nothing is tracked until the consent registry allows it.
//
//   container.read(telemetry::telemetryProvider)->track("share_opened", {{"kind", "audio"}});

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "core/async/clock.h"
#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::network {
class HttpClient;
}
namespace corvanta::storage {
class Preferences;
}

namespace corvanta::telemetry {

using PropertyValue = std::variant<std::string, std::int64_t, double, bool>;
using Properties = std::map<std::string, PropertyValue>;

struct TelemetryEnvironment {
  std::function<std::shared_ptr<network::HttpClient>()> client;
  std::function<std::string()> baseUrl;
  std::function<async::Task<std::string>()> accessToken;
  std::function<std::uint32_t()> random;  // secure random source
  std::shared_ptr<storage::Preferences> preferences;
};

class TelemetryService final : public storage::LocalUserData, public std::enable_shared_from_this<TelemetryService> {
 public:
  static constexpr const char* kPendingKey = "telemetry_pending_v1";
  static constexpr std::size_t kMaxQueued = 500;
  static constexpr std::size_t kBatchSize = 100;
  static constexpr std::size_t kFlushAt = 20;
  static constexpr async::Duration kFlushDelay = std::chrono::seconds(8);

  explicit TelemetryService(TelemetryEnvironment environment);
  ~TelemetryService() override;

  // Queues the event (or drops it: no consent, sampled out). Never fails; callers need not wait.
  void track(const std::string& name, const Properties& props = {});
  // The analytics consent decision; a refusal drops the queue.
  void setAllowed(bool granted);
  // One drain after the previous one.
  async::Task<void> flush();
  // The wipe: consent withdrawn and the whole queue dropped (it is global, not per user).
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;
  void dispose();

  bool granted() const { return granted_; }
  // The events queued now (loads the stored queue first).
  std::size_t queuedCount();
  bool flushTimerPending() const { return timer_ != nullptr; }

 private:
  struct Queue;

  Queue& loadPending();
  void savePending();
  void dropQueue();
  static async::Task<void> drainOnce(std::shared_ptr<TelemetryService> self);
  static async::Task<bool> send(std::shared_ptr<TelemetryService> self, std::shared_ptr<Queue> queue, std::uint64_t first,
                                std::string body);

  TelemetryEnvironment env_;
  bool granted_ = false;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<Queue> pending_;
  std::unique_ptr<async::Timer> timer_;
  async::SerialChain flushChain_;
  async::TaskScope scope_;  // last: drains in flight are cancelled first
};

// The process's telemetry service (kept alive), over the raw client, the service base URL and the
// access token (network::accessTokenSourceProvider).
extern const state::Provider<std::shared_ptr<TelemetryService>> telemetryProvider;

}  // namespace corvanta::telemetry
