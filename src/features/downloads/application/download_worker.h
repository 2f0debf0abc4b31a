#pragma once

// Turns the persistent download queue into files of the offline media cache. Two loops drain the
// queue side by side, each taking the oldest waiting request; an automatic request (only playlists
// asked for it) runs alone and only while nothing else downloads. The worker waits rather than fails
// on a metered link under Wi-Fi only, when the service throttles, when the network fails (back-off of
// 2, 4, 8, 16, then 32 s) and when an automatic download does not fit; other failures count against
// the request, which is retried after 4 s and 8 s (plus up to half again) and fails at the third.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/network/reachability_reporting_client.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/downloads/data/download_queue.h"
#include "features/playback/data/download_settings_gates.h"

namespace corvanta::downloads {

class MediaDownloader;
class DownloadTelemetry;

struct DownloadQueueView {
  // Requests whose transfer runs now.
  std::set<std::string> active;
  // Automatic downloads stopped because one did not fit.
  bool spaceBlocked = false;
  // Queued requests not active, in queue order.
  std::vector<std::string> queued;
  // Failed requests, in queue order.
  std::vector<std::string> failed;

  std::size_t pending() const { return active.size() + queued.size(); }
  bool isEmpty() const { return active.empty() && queued.empty() && failed.empty(); }
  bool operator==(const DownloadQueueView&) const = default;
};

class DownloadWorker final : public state::Controller<DownloadQueueView> {
 public:
  // `freeBytes`: the free-space probe of the fit check (default: the download volume's).
  explicit DownloadWorker(state::Ref& ref, playback::FreeBytesProbe freeBytes = {});
  ~DownloadWorker() override;

  async::Task<int> enqueue(std::string userId, std::vector<std::string> mediaIds,
                           std::optional<std::string> playlistId = std::nullopt,
                           std::map<std::string, std::int64_t> sizes = {});
  async::Task<void> resume(std::string userId);
  // `resume` as work of the worker's own: it ends with the worker.
  void resumeInBackground(std::string userId);
  void pause();
  async::Task<void> cancel(std::string userId, MediaIdSet mediaIds);
  async::Task<void> retry(std::string userId, MediaIdSet mediaIds);
  async::Task<void> stopPlaylist(std::string userId, std::string playlistId);

  // A drain runs now (tests wait for its end).
  bool draining() const { return draining_; }
  bool waiting() const { return waiting_; }
  bool stopped() const { return stopped_; }

 private:
  struct PendingRemoval;
  enum class Step { next, endLoop, nextReleased };

  static async::Task<void> drainLoop(DownloadWorker* self);
  static async::Task<void> drainOnce(DownloadWorker* self);
  static async::Task<void> work(DownloadWorker* self, std::string userId);
  static async::Task<Step> takeOne(DownloadWorker* self, std::string userId);
  static async::Task<Step> handleFailure(DownloadWorker* self, std::string userId, DownloadRequest request,
                                         std::exception_ptr failure, std::optional<network::RequestToken> token);
  static async::Task<void> beforeWrite(DownloadWorker* self, std::string userId, DownloadRequest request);
  static async::Task<void> publish(DownloadWorker* self, std::string userId);
  static async::Task<void> runRemoval(DownloadWorker* self, std::string userId, MediaIdSet ids,
                                      std::shared_ptr<PendingRemoval> removal);
  static async::Task<void> release(DownloadWorker* self, std::string mediaId);

  void startDrain();
  void publishActive(const std::string& mediaId, bool added);
  void waitForBetterConditions(bool transportFailure);
  void resumeAfterWaiting();
  void stopWatchingConditions();
  void startRetryTimer(async::Duration delay);
  void cancelRetryTimer();
  void interruptActive(bool includePlayback);
  bool allowedNow();
  bool automaticAllowedNow();
  bool halted() const { return disposed_ || stopped_ || waiting_; }
  void track(const std::string& event, const std::string& key, const std::string& value);

  state::Ref& ref_;
  playback::FreeBytesProbe freeBytes_;
  std::shared_ptr<DownloadQueue> queue_;
  std::shared_ptr<DownloadTelemetry> telemetry_;
  std::shared_ptr<MediaDownloader> cache_;
  playback::DownloadForegroundService foreground_;

  std::optional<std::string> userId_;
  bool stopped_ = false;
  bool waiting_ = false;
  bool spaceBlocked_ = false;
  bool disposed_ = false;
  int backoffStep_ = 0;
  std::unique_ptr<async::Timer> retryTimer_;
  bool retryPending_ = false;
  std::set<std::string> active_;
  std::map<std::string, std::shared_ptr<PendingRemoval>> cancellations_;
  bool draining_ = false;
  bool rerun_ = false;
  std::int64_t completed_ = 0;
  bool foregroundActive_ = false;
  std::vector<state::Subscription> watchers_;
  state::Subscription gateListener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;  // last: running work is cancelled first
};

extern const state::ControllerProvider<DownloadWorker> downloadWorkerProvider;

}  // namespace corvanta::downloads
