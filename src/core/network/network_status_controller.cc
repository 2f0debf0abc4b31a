/*
 * Publishes online only while both linked_ and reachable_ hold. Link reports set the first;
 * request outcomes, filtered through accept(), set the second. Becoming unreachable can start a
 * recovery cycle of timed probes, which ends when a report says reachable, the attempts run out,
 * or the link or the foreground is lost. A probe's own result is ignored: what counts is the state
 * left by the reports made while it runs.
 */
#include "core/network/network_status_controller.h"

#include "core/async/awaiters.h"
#include "core/network/transport_diagnostics.h"

namespace corvanta::network {

// Everybody waiting on the running probe.
struct NetworkStatusController::ProbeWaiters {
  std::vector<async::Completion<bool>> waiting;
};

NetworkStatusController::NetworkStatusController(std::shared_ptr<ConnectivitySource> connectivity, HealthProbe probe)
    : Controller(NetworkStatus::online), connectivity_(std::move(connectivity)), probe_(std::move(probe)) {
  if (auto now = connectivity_->current()) onLink(*now);
  connectivityListener_ = connectivity_->listen([this](const std::vector<LinkTransport>& t) { onLink(t); });
}

NetworkStatusController::~NetworkStatusController() {
  dispose();
  connectivity_->unlisten(connectivityListener_);
}

void NetworkStatusController::onLink(const std::vector<LinkTransport>& transports) {
  if (disposed_) return;
  const bool link = hasLink(transports);
  // Tokens handed out before the change now carry an old epoch, so late results of those requests
  // are ignored.
  if (link != linked_) ++epoch_;
  // A new link is presumed to reach the service until a call says otherwise.
  if (link && !linked_) reachable_ = true;
  linked_ = link;
  publish();
  if (!linked_) stopRecovery();
}

RequestToken NetworkStatusController::beginRequest() { return {epoch_, ++sequence_}; }

// Refuses reports older than the last accepted one: once sequence 7 is accepted, 5 is refused. A
// report without a token passes unless disposed, and raises the epoch so that requests begun
// before it can no longer change the state.
bool NetworkStatusController::accept(std::optional<RequestToken> token) {
  if (disposed_) return false;
  if (!token) {
    ++epoch_;
    return true;
  }
  if (token->epoch != epoch_) return false;
  if (token->sequence < lastAccepted_) return false;
  lastAccepted_ = token->sequence;
  return true;
}

void NetworkStatusController::reportReachable(std::optional<RequestToken> token) {
  if (!accept(token)) return;
  recoveryTimer_.reset();
  recoveryAttempts_ = 0;
  if (!reachable_) {
    reachable_ = true;
    publish();
  }
}

void NetworkStatusController::reportUnreachable(std::optional<RequestToken> token) {
  if (!accept(token) || !reachable_) return;
  reachable_ = false;
  publish();
  scheduleRecovery();
}

void NetworkStatusController::publish() {
  TransportDiagnostics::instance().reachability(linked_, reachable_);
  setState(linked_ && reachable_ ? NetworkStatus::online : NetworkStatus::offline);
}

async::Task<bool> NetworkStatusController::recheck() {
  if (!linked_ || !foreground_ || disposed_) co_return false;
  if (reachable_) co_return true;
  recoveryWanted_ = true;
  if (!probeInFlight_) startProbe();
  // Callers that arrive during a probe join its list instead of starting another, and all get the
  // same answer when it ends.
  auto waiters = probeInFlight_;
  auto join = [waiters](async::Completion<bool> completion) { waiters->waiting.push_back(std::move(completion)); };
  co_return co_await async::fromCallback<bool>(join);
}

void NetworkStatusController::startProbe() {
  recoveryTimer_.reset();
  auto abort = std::make_shared<AbortSignal>();
  probeAbort_ = abort;
  auto waiters = std::make_shared<ProbeWaiters>();
  probeInFlight_ = waiters;
  async::spawn(tasks_, runProbe(this, abort), [this, waiters, abort](async::Outcome<void>) {
    // The fields are cleared before the waiters are resolved, so that a recheck() made by one of
    // them can start a new probe.
    if (probeAbort_ == abort) probeAbort_.reset();
    if (probeInFlight_ == waiters) probeInFlight_.reset();
    if (!abort->fired() && !disposed_) scheduleRecovery();
    const bool online = !disposed_ && state() == NetworkStatus::online;
    for (auto& w : waiters->waiting) w.resolve(online);
  });
}

async::Task<void> NetworkStatusController::runProbe(NetworkStatusController* self, AbortSignalPtr abort) {
  try {
    co_await self->probe_(abort);
  } catch (...) {
    // Errors only lead to the next scheduled probe; the stack has reported what counts.
  }
}

void NetworkStatusController::scheduleRecovery() {
  if (!recoveryWanted_ || !linked_ || reachable_ || !foreground_ || recoveryAttempts_ >= 3) return;
  // Waits 2, 4 and 8 seconds for attempt counts 0, 1 and 2. At 3 no timer starts until the count
  // is reset, as by a reachable report or a return to the foreground.
  const auto wait = std::chrono::seconds(2 << recoveryAttempts_);
  recoveryTimer_ = async::currentClock().startTimer(wait, [this] {
    ++recoveryAttempts_;
    if (!probeInFlight_ && linked_ && foreground_ && !disposed_ && !reachable_) {
      startProbe();
    } else if (reachable_) {
      recoveryAttempts_ = 0;
    }
  });
}

void NetworkStatusController::stopRecovery() {
  recoveryTimer_.reset();
  // The fired signal also keeps the probe's completion from scheduling another one.
  if (probeAbort_ && !probeAbort_->fired()) probeAbort_->fire();
}

void NetworkStatusController::setForeground(bool foreground) {
  foreground_ = foreground;
  recoveryWanted_ = foreground;
  if (foreground) {
    recoveryAttempts_ = 0;
    if (!reachable_ && linked_ && !probeInFlight_ && !disposed_) startProbe();
  } else {
    stopRecovery();
  }
}

// Once disposed, link and request reports are ignored and recheck() answers false.
void NetworkStatusController::dispose() {
  if (disposed_) return;
  stopRecovery();
  disposed_ = true;
}

}  // namespace corvanta::network
