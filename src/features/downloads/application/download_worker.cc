/*
 * Moves requests from the stored queue through the downloader and publishes a view of what is
 * active, queued and failed. A command changes the queue, republishes the view and starts a drain,
 * whose two loops pick requests until none is left or the worker halts. The loops share `active_`,
 * which keeps them off each other's request, and `cancellations_`, which holds a cancelled id
 * until its queue entry is gone. Waiting ends through watchers or a timer, which start a new
 * drain. Since nearly every step suspends, the flags are checked again after awaits.
 */
#include "features/downloads/application/download_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <system_error>

#include "core/async/awaiters.h"
#include "core/async/main_context.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "core/storage/storage_error.h"
#include "features/downloads/application/download_telemetry.h"
#include "features/downloads/data/media_downloader.h"
#include "features/downloads/domain/download_errors.h"
#include "features/playback/data/download_settings.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::downloads {
namespace {

constexpr int kMaxAttempts = 3;
// Highest shift of the network back-off: 2000 ms << 4 is 32 s.
constexpr int kMaxBackoffShift = 4;

// Gives the directory handed to the fit check: "/media/u/a" gives "/media/u", and a bare "a" gives
// ".".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// An exception_ptr shows its type only when rethrown, so the error is thrown again here and sorted
// by its handler.
bool isFileSystemError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const storage::StorageError&) {
    return true;
  } catch (const std::system_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Also true for types derived from E, since the handler catches by reference.
template <typename E>
bool is(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The queue removal started by `cancel`; loops that ran a cancelled id wait for it before letting go.
struct DownloadWorker::PendingRemoval {
  bool done = false;
  std::vector<async::Completion<void>> waiters;
  // Must run whether the removal succeeded or not, or waiters would hang. `done` is set first:
  // whoever looks at it later does not join the list, so the list cannot grow while it is walked.
  void finish() {
    done = true;
    for (auto& waiter : waiters) waiter.resolve();
    waiters.clear();
  }
};

// `cache_` stays null until the first drain reads it, which is why interrupting checks it first.
DownloadWorker::DownloadWorker(state::Ref& ref, playback::FreeBytesProbe freeBytes)
    : Controller(DownloadQueueView{}),
      ref_(ref),
      freeBytes_(std::move(freeBytes)),
      queue_(ref.read(downloadQueueProvider)),
      telemetry_(ref.read(downloadTelemetryProvider)) {}

// The flags go first, so that code still running sees a disposed worker, and `alive_` turns posted
// calls and timer callbacks into no-ops. Running transfers are then interrupted, here with
// playback included, unlike in `pause`.
DownloadWorker::~DownloadWorker() {
  disposed_ = true;
  stopped_ = true;
  *alive_ = false;
  if (userId_ && cache_ && !active_.empty()) cache_->interruptDownloads(*userId_, active_, true);
  foreground_.dispose();
  cancelRetryTimer();
  watchers_.clear();
  gateListener_.cancel();
}

// ---- commands ------------------------------------------------------------------------------------

async::Task<int> DownloadWorker::enqueue(std::string userId, std::vector<std::string> mediaIds,
                                         std::optional<std::string> playlistId,
                                         std::map<std::string, std::int64_t> sizes) {
  // The worker leaves the stopped state only once the queue has taken the ids; if adding throws, a
  // paused worker stays paused. A current wait is not ended by new requests.
  const int added = co_await queue_->add(userId, std::move(mediaIds), std::move(playlistId), std::move(sizes));
  stopped_ = false;
  userId_ = userId;
  co_await publish(this, userId);
  startDrain();
  co_return added;
}

// Lifts a pause, a wait and the space block together, so automatic downloads get another try. The
// view is published before the drain starts because `drainOnce` gives up when the view has nothing
// pending.
async::Task<void> DownloadWorker::resume(std::string userId) {
  stopped_ = false;
  waiting_ = false;
  spaceBlocked_ = false;
  userId_ = userId;
  co_await publish(this, userId);
  startDrain();
}

void DownloadWorker::resumeInBackground(std::string userId) { async::spawn(scope_, resume(std::move(userId))); }

void DownloadWorker::pause() {
  // Set before the interruption, so that a loop whose transfer breaks off finds the worker halted
  // and does not take the next request. The interrupted request keeps its place in the queue.
  stopped_ = true;
  waiting_ = false;
  cancelRetryTimer();
  stopWatchingConditions();
  interruptActive(false);
}

async::Task<void> DownloadWorker::cancel(std::string userId, MediaIdSet mediaIds) {
  // Shared by this call and by the loops that run the ids, since either side may be the last to
  // need it.
  auto removal = std::make_shared<PendingRemoval>();
  async::spawn(scope_, runRemoval(this, userId, mediaIds, removal));
  for (const auto& id : mediaIds) {
    // Marks only ids that are running. The mark has to stand before the interruption below, so
    // that the loop can tell a cancelled transfer from a failed one and does not count an attempt.
    if (active_.count(id)) cancellations_[id] = removal;
  }
  if (cache_) cache_->interruptDownloads(userId, mediaIds, false);
  // The removal may be over already; a waiter added then would never be resolved.
  if (!removal->done) {
    auto wait = [removal](async::Completion<void> done) { removal->waiters.push_back(done); };
    co_await async::fromCallback<void>(wait);
  }
  if (disposed_) co_return;
  DownloadQueueView view = state();
  for (const auto& id : mediaIds) view.active.erase(id);
  setState(std::move(view));
  co_await publish(this, userId);
}

async::Task<void> DownloadWorker::runRemoval(DownloadWorker* self, std::string userId, MediaIdSet ids,
                                             std::shared_ptr<PendingRemoval> removal) {
  // The error is kept until the waiters are released, then passed on to the task's owner.
  std::exception_ptr failure;
  try {
    co_await self->queue_->remove(std::move(userId), std::move(ids));
  } catch (...) {
    failure = std::current_exception();
  }
  removal->finish();
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> DownloadWorker::retry(std::string userId, MediaIdSet mediaIds) {
  stopped_ = false;
  waiting_ = false;
  // A retry by hand starts afresh: the next network failure waits 2 s again, and neither the old
  // timer nor the old watchers hold the drain back.
  backoffStep_ = 0;
  cancelRetryTimer();
  stopWatchingConditions();
  co_await queue_->retry(userId, std::move(mediaIds));
  userId_ = userId;
  co_await publish(this, userId);
  startDrain();
}

async::Task<void> DownloadWorker::stopPlaylist(std::string userId, std::string playlistId) {
  // The queue gets the running ids along with the playlist. Nothing is interrupted here and no
  // drain is started.
  co_await queue_->stopPlaylist(userId, std::move(playlistId), active_);
  co_await publish(this, userId);
}

// ---- publishing ----------------------------------------------------------------------------------

async::Task<void> DownloadWorker::publish(DownloadWorker* self, std::string userId) {
  if (self->disposed_) co_return;
  // The worker can be disposed during this read, hence the same check on both sides of it.
  auto requests = co_await self->queue_->read(userId);
  if (self->disposed_) co_return;
  DownloadQueueView view;
  view.active = self->active_;
  view.spaceBlocked = self->spaceBlocked_;
  for (const auto& request : requests) {
    if (request.state() == DownloadQueueState::failed) {
      view.failed.push_back(request.mediaId());
    } else if (!self->active_.count(request.mediaId())) {
      // A running request is still stored as queued, so it is left out here to avoid listing it
      // twice.
      view.queued.push_back(request.mediaId());
    }
  }
  self->setState(std::move(view));
  // The desktop's foreground hook always lets the worker go on.
  if (self->foregroundActive_ && !self->stopped_ && self->state().pending() > 0 && !self->foreground_.mayKeepRunning()) {
    self->pause();
  }
}

// Changes the view from memory, without a queue read. An id taken out of `active` does not return
// to `queued` here; the next `publish` puts it back if the queue still holds it.
void DownloadWorker::publishActive(const std::string& mediaId, bool added) {
  DownloadQueueView view = state();
  if (added) {
    view.active.insert(mediaId);
    std::erase(view.queued, mediaId);
  } else {
    view.active.erase(mediaId);
  }
  setState(std::move(view));
}

// ---- draining ------------------------------------------------------------------------------------

void DownloadWorker::startDrain() {
  if (draining_) {
    // Only one drain runs at a time. The running one may already have found the queue empty, so it
    // is told to go round once more.
    rerun_ = true;
    return;
  }
  draining_ = true;
  async::spawn(scope_, drainLoop(this));
}

async::Task<void> DownloadWorker::drainLoop(DownloadWorker* self) {
  while (true) {
    std::exception_ptr failure;
    try {
      co_await drainOnce(self);
    } catch (...) {
      // The error is logged and dropped, so a failed run does not prevent a rerun that was asked
      // for meanwhile.
      failure = std::current_exception();
    }
    if (failure) g_warning("download run ended with an error");
    if (!self->rerun_ || self->stopped_ || self->waiting_ || self->disposed_) break;
    self->rerun_ = false;
  }
  // A rerun asked for during a wait or pause is dropped here; the call that ends that state starts
  // its own drain.
  self->rerun_ = false;
  self->draining_ = false;
}

async::Task<void> DownloadWorker::drainOnce(DownloadWorker* self) {
  self->completed_ = 0;
  // `pending()` comes from the published view, not from the queue, so callers must publish before
  // they start a drain.
  if (self->disposed_ || self->stopped_ || self->state().pending() == 0 || !self->userId_) co_return;
  const std::string userId = *self->userId_;
  self->cache_ = self->ref_.read(mediaDownloaderProvider);
  if (!self->foreground_.mayKeepRunning()) {
    self->pause();
    co_return;
  }
  self->foreground_.start();
  self->foregroundActive_ = true;
  std::weak_ptr<bool> alive = self->alive_;
  // Listens for the gate closing while transfers run. An error or a plain false stops them; a
  // value still loading does not.
  self->gateListener_ = self->ref_.container().listen(
      playback::downloadsAllowedNowProvider, [self, alive](const state::AsyncValue<bool>& value) {
        const bool* allowed = value.valueOrNull();
        if (!value.hasError() && (!allowed || *allowed)) return;
        // Out of the registry's notification before adding watchers of our own.
        async::postToMain([self, alive] {
          // A turn has passed since the notification, so the worker may be gone, paused or done
          // with this drain.
          if (alive.expired() || !*alive.lock() || self->stopped_ || !self->foregroundActive_) return;
          // The wait is set before the interruption, or a freed loop would take another request at
          // once.
          self->waitForBetterConditions(false);
          self->interruptActive(false);
        });
      });
  // The loops belong to the worker's own scope, so that its disposal stops them at once.
  struct Join {
    int remaining = 2;
    std::exception_ptr error;
    std::optional<async::Completion<void>> done;
  };
  // Held by shared pointer because both completion callbacks use it. `remaining` must equal the
  // number of loops started below: with a higher count the drain would never end.
  auto join = std::make_shared<Join>();
  for (int loop = 0; loop < 2; ++loop) {
    async::spawn(self->scope_, work(self, userId), [join](async::Outcome<void> outcome) {
      // Only the first error is kept, and the other loop runs on to its own end.
      if (!outcome.ok() && !join->error) join->error = outcome.error;
      if (--join->remaining == 0 && join->done) join->done->resolve();
    });
  }
  // Both loops may have ended already, and then nobody would be left to resolve the wait.
  if (join->remaining > 0) {
    auto wait = [join](async::Completion<void> done) { join->done.emplace(std::move(done)); };
    co_await async::fromCallback<void>(wait);
  }
  std::exception_ptr failure = join->error;
  // The clean-up comes before the rethrow, so the listener and the foreground hook end with a
  // failed run too.
  self->gateListener_.cancel();
  self->foregroundActive_ = false;
  self->foreground_.stop();
  if (self->completed_ > 0 && !self->disposed_) {
    // One event for the whole drain, with the downloads finished by both loops.
    self->telemetry_->track("download_run", {{"count", TelemetryValue(self->completed_)}});
  }
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> DownloadWorker::work(DownloadWorker* self, std::string userId) {
  while (true) {
    auto step = co_await takeOne(self, userId);
    if (step == Step::endLoop) co_return;
  }
}

async::Task<DownloadWorker::Step> DownloadWorker::takeOne(DownloadWorker* self, std::string userId) {
  if (self->halted()) co_return Step::endLoop;
  auto requests = co_await self->queue_->read(userId);
  if (self->halted()) co_return Step::endLoop;
  // Takes the first request that is queued, not cancelled and not held by the other loop. Nothing
  // is awaited from here until the id enters `active_`, so the two loops cannot pick the same one.
  auto it = std::find_if(requests.begin(), requests.end(), [self](const DownloadRequest& r) {
    return r.state() == DownloadQueueState::queued && !self->cancellations_.count(r.mediaId()) &&
           !self->active_.count(r.mediaId());
  });
  if (it == requests.end()) co_return Step::endLoop;
  const DownloadRequest request = *it;
  const std::string mediaId = request.mediaId();
  const MediaIdSet onlyThis{mediaId};
  // An automatic download runs only alone; whoever is free after the running ones takes it.
  if (!request.manual() && !self->active_.empty()) co_return Step::endLoop;

  self->active_.insert(mediaId);
  self->publishActive(mediaId, true);

  std::exception_ptr failure;
  std::optional<network::RequestToken> requestToken;
  bool endLoop = false;
  try {
    auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
    std::string token = co_await resolver->current();
    // The token may have taken a while. If the worker was halted or the id cancelled meanwhile,
    // the request skips the download and is only released.
    if (!self->halted() && !self->cancellations_.count(mediaId)) {
      bool go = true;
      if (!request.manual()) {
        if (!self->automaticAllowedNow()) {
          // The request stays queued and the wait halts both loops.
          self->waitForBetterConditions(false);
          go = false;
          endLoop = true;
        } else {
          auto settings = self->ref_.read(playback::downloadSettingsProvider);
          auto playlists = co_await settings->readPlaylists(userId);
          if (self->disposed_ || self->stopped_) {
            go = false;
            endLoop = true;
          } else if (std::none_of(request.playlists().begin(), request.playlists().end(),
                                  [&](const std::string& id) { return playlists.count(id) > 0; })) {
            // None of the playlists that asked for this request is in the stored settings any
            // more, so it is dropped and the loop goes on.
            co_await self->queue_->remove(userId, onlyThis);
            go = false;
          } else {
            auto figures = self->cache_->figures();
            auto directory = folderOf(figures->targetFile(userId, mediaId));
            const bool fits = co_await playback::automaticDownloadFits(figures, userId, request.sizeBytes(), directory,
                                                                      mediaId, self->freeBytes_);
            if (!fits) {
              // Ends both loops without starting a watcher or timer of its own. Publishing at once
              // shows the block in the view.
              self->waiting_ = true;
              self->spaceBlocked_ = true;
              co_await publish(self, userId);
              go = false;
              endLoop = true;
            }
          }
        }
      }
      if (go) {
        auto& status = self->ref_.container().controller(network::networkStatusControllerProvider);
        // Taken before the transfer starts, so that a later failure can be reported for this very
        // request.
        requestToken = status.beginRequest();
        MediaDownloadJob job;
        job.userId = userId;
        job.mediaId = mediaId;
        job.url = network::serviceUrl(self->ref_.container(), "/telegram/media/" + mediaId + "/content");
        job.accessToken = token;
        job.requestToken = *requestToken;
        if (!request.manual()) {
          // Repeats the network and space checks from inside the download, since both may have
          // changed after the checks above.
          job.beforeWrite = [self, userId, request] { return beforeWrite(self, userId, request); };
        }
        co_await self->cache_->download(std::move(job));
        // For a cancelled id the removal started by `cancel` takes the queue entry, and the
        // download is not counted.
        if (!self->halted() && !self->cancellations_.count(mediaId)) {
          self->backoffStep_ = 0;
          // The entry goes only after the download has returned, so a transfer that breaks off is
          // still queued for a later drain.
          co_await self->queue_->remove(userId, onlyThis);
          ++self->completed_;
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // Handled outside the catch block, because a coroutine cannot await inside a handler.
  if (failure) {
    Step step = Step::next;
    std::exception_ptr handlingError;
    try {
      step = co_await handleFailure(self, userId, request, failure, requestToken);
    } catch (...) {
      handlingError = std::current_exception();
    }
    if (handlingError) {
      // Without this the id would stay in `active_` and no loop would ever take it again.
      // Releasing an id twice does no harm.
      co_await release(self, mediaId);
      if (!self->disposed_) self->publishActive(mediaId, false);
      std::rethrow_exception(handlingError);
    }
    if (step == Step::endLoop) co_return Step::endLoop;
    // Straight on to the next request, without reading the queue for the view.
    if (step == Step::nextReleased) co_return Step::next;
  }

  // Released before the view is published, so that a request still in the queue shows up as queued
  // again.
  co_await release(self, mediaId);
  if (self->disposed_) co_return Step::endLoop;
  self->publishActive(mediaId, false);
  if (endLoop) co_return Step::endLoop;
  co_await publish(self, userId);
  co_return Step::next;
}

// Sorts the failure into waiting, dropping or counting. Waits and interruptions leave the stored
// attempts alone; only the last case records one. `nextReleased` tells `takeOne` that the id has
// been released already.
async::Task<DownloadWorker::Step> DownloadWorker::handleFailure(DownloadWorker* self, std::string userId,
                                                                DownloadRequest request, std::exception_ptr failure,
                                                                std::optional<network::RequestToken> token) {
  const std::string mediaId = request.mediaId();
  const MediaIdSet onlyThis{mediaId};
  if (is<MediaRateLimitedException>(failure)) {
    std::chrono::seconds after{0};
    try {
      std::rethrow_exception(failure);
    } catch (const MediaRateLimitedException& e) {
      after = e.retryAfter();
    }
    self->waitForBetterConditions(false);
    // The service's own delay replaces any running back-off. While this timer is pending the
    // watchers cannot resume: told to wait 30 s, the worker stays idle even if the network changes
    // after 5 s.
    self->cancelRetryTimer();
    self->startRetryTimer(std::chrono::duration_cast<async::Duration>(after));
    co_return Step::next;
  }
  if (is<DownloadInterruptedException>(failure)) co_return Step::next;
  if (is<OfflineMediaGoneException>(failure)) {
    // The media no longer exists, so another attempt would be pointless.
    co_await self->queue_->remove(userId, onlyThis);
    self->track("download_failed", "reason", "gone");
    co_return Step::next;
  }
  if (is<MeteredNetworkException>(failure)) {
    self->waitForBetterConditions(false);
    co_return Step::next;
  }
  if (is<AutomaticDownloadSpaceException>(failure)) {
    self->spaceBlocked_ = true;
    self->waiting_ = true;
    co_return Step::next;
  }
  if (self->disposed_) {
    co_await release(self, mediaId);
    co_return Step::endLoop;
  }
  // An error that arrives after a pause or cancel is not held against the request.
  if (self->stopped_ || self->cancellations_.count(mediaId)) {
    co_await release(self, mediaId);
    if (!self->disposed_) self->publishActive(mediaId, false);
    co_return Step::nextReleased;
  }
  // For an automatic download a file system error is treated like lack of space. A manual one goes
  // on to the checks below.
  if (!request.manual() && isFileSystemError(failure)) {
    self->spaceBlocked_ = true;
    self->waiting_ = true;
    co_return Step::next;
  }
  if (network::isNetworkFailure(failure)) {
    self->track("download_failed", "reason", "offline");
    auto& status = self->ref_.container().controller(network::networkStatusControllerProvider);
    status.reportUnreachable(token);
    self->waitForBetterConditions(true);
    co_return Step::next;
  }
  self->track("download_failed", "reason", "error");
  // `request` is a copy from before this call, so the new failure is added by hand below.
  co_await self->queue_->recordFailure(userId, mediaId);
  const std::int64_t attempts = request.attempts() + 1;
  if (attempts < kMaxAttempts) {
    // With 0 earlier attempts the base is 1000 << 2 = 4000 ms and the wait 4 to 6 s; with 1 it is
    // 8 to 12 s. With 2 the count reaches 3 and there is no wait.
    const std::int64_t base = std::int64_t{1000} << (request.attempts() + 2);
    std::uniform_int_distribution<std::int64_t> extra(0, base / 2);
    const std::int64_t wait = base + extra(DownloadQueue::random());
    // The id stays in `active_` during the delay, so the other loop cannot retry it early. This
    // loop takes nothing else meanwhile.
    co_await async::delay(async::Duration(wait));
  }
  co_return Step::next;
}

// Refuses by throwing; `handleFailure` turns both exceptions into waits rather than failed
// attempts.
async::Task<void> DownloadWorker::beforeWrite(DownloadWorker* self, std::string userId, DownloadRequest request) {
  if (!self->automaticAllowedNow()) throw MeteredNetworkException();
  auto figures = self->cache_->figures();
  auto directory = folderOf(figures->targetFile(userId, request.mediaId()));
  const bool fits = co_await playback::automaticDownloadFits(figures, userId, request.sizeBytes(), directory,
                                                            request.mediaId(), self->freeBytes_);
  if (!fits) throw AutomaticDownloadSpaceException();
}

async::Task<void> DownloadWorker::release(DownloadWorker* self, std::string mediaId) {
  auto it = self->cancellations_.find(mediaId);
  if (it != self->cancellations_.end()) {
    auto removal = it->second;
    // Letting go earlier would allow a loop to read the entry while it is still queued and
    // download the cancelled media again.
    if (!removal->done) {
      auto wait = [removal](async::Completion<void> done) { removal->waiters.push_back(done); };
      co_await async::fromCallback<void>(wait);
    }
    self->cancellations_.erase(mediaId);
  }
  self->active_.erase(mediaId);
}

// ---- waiting -------------------------------------------------------------------------------------

void DownloadWorker::waitForBetterConditions(bool transportFailure) {
  waiting_ = true;
  if (transportFailure) {
    // The step keeps counting past the cap: step 0 gives 2000 ms, step 3 gives 16000 ms, and from
    // step 4 on it is 32000 ms.
    const int shift = std::clamp(backoffStep_, 0, kMaxBackoffShift);
    const async::Duration delay(std::int64_t{2000} << shift);
    ++backoffStep_;
    // A timer already running is kept, so a network failure cannot shorten a delay the service
    // asked for.
    if (!retryPending_) startRetryTimer(delay);
  }
  // The other loop may have set the watchers already; a second set would only repeat the calls.
  if (watchers_.empty()) {
    std::weak_ptr<bool> alive = alive_;
    // Watcher calls come from inside the registry's notification: act on the next main-loop turn.
    auto later = [this, alive] {
      async::postToMain([this, alive] {
        if (!alive.expired() && *alive.lock()) resumeAfterWaiting();
      });
    };
    auto& container = ref_.container();
    watchers_.push_back(container.listen(playback::downloadsAllowedNowProvider,
                                         [later](const state::AsyncValue<bool>& value) {
                                           const bool* allowed = value.valueOrNull();
                                           if (!value.hasError() && allowed && *allowed) later();
                                         }));
    watchers_.push_back(container.listen(network::networkStatusControllerProvider,
                                         [later](const network::NetworkStatus& status) {
                                           if (status != network::NetworkStatus::offline) later();
                                         }));
    if (transportFailure) {
      auto& status = container.controller(network::networkStatusControllerProvider);
      async::spawn(scope_, status.recheck());
    }
  }
}

// Reached from the timer and from both watchers. Each call tests all conditions, so whichever
// comes last starts the drain and the earlier ones do nothing.
void DownloadWorker::resumeAfterWaiting() {
  if (!waiting_ || stopped_ || disposed_ || retryPending_ || !userId_) return;
  auto& container = ref_.container();
  if (container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline) return;
  if (!allowedNow()) return;
  waiting_ = false;
  stopWatchingConditions();
  startDrain();
}

void DownloadWorker::stopWatchingConditions() { watchers_.clear(); }

void DownloadWorker::startRetryTimer(async::Duration delay) {
  retryPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  retryTimer_ = async::currentClock().startTimer(delay, [this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    // Cleared first, because `resumeAfterWaiting` returns while a retry is pending.
    retryPending_ = false;
    resumeAfterWaiting();
  });
}

void DownloadWorker::cancelRetryTimer() {
  retryTimer_.reset();
  // Goes together with the timer: left true without one, it would block every later resume.
  retryPending_ = false;
}

void DownloadWorker::interruptActive(bool includePlayback) {
  if (userId_ && cache_ && !active_.empty()) cache_->interruptDownloads(*userId_, active_, includePlayback);
}

// A value still loading or in error counts as not allowed. This is stricter than the listener in
// `drainOnce`, which lets running transfers go on while the value loads.
bool DownloadWorker::allowedNow() {
  const auto& value = ref_.container().read(playback::downloadsAllowedNowProvider);
  const bool* allowed = value.valueOrNull();
  return !value.hasError() && allowed && *allowed;
}

bool DownloadWorker::automaticAllowedNow() {
  const auto& value = ref_.container().read(playback::automaticDownloadsAllowedNowProvider);
  const bool* allowed = value.valueOrNull();
  return !value.hasError() && allowed && *allowed;
}

void DownloadWorker::track(const std::string& event, const std::string& key, const std::string& value) {
  telemetry_->track(event, {{key, TelemetryValue(value)}});
}

// ---- providers -----------------------------------------------------------------------------------

namespace {
// Stands in as a real object, so the worker can report without testing for null.
class SilentTelemetry final : public DownloadTelemetry {
 public:
  void track(const std::string&, const TelemetryProperties&) override {}
};
}  // namespace

const state::Provider<std::shared_ptr<DownloadTelemetry>> downloadTelemetryProvider(
    [](state::Ref&) -> std::shared_ptr<DownloadTelemetry> { return std::make_shared<SilentTelemetry>(); },
    state::Lifetime::keepAlive);

// Kept alive, so downloads do not depend on a screen that watches them.
const state::ControllerProvider<DownloadWorker> downloadWorkerProvider(
    [](state::Ref& ref) { return std::make_unique<DownloadWorker>(ref); }, state::Lifetime::keepAlive);

}  // namespace corvanta::downloads
