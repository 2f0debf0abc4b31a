#pragma once

// One controller per consent scope: the scope's consent as an asynchronous value, grants and
// withdrawals, and for the analytics and crash-reports scopes the switch of the telemetry queue and
// the crash reporter to match the service's record (on every load and every write).
//
// A grant or withdrawal that arrives while the scope loads or another write runs waits for it and
// then runs; a withdrawal of analytics or crash reports turns its collector off at once.
//
//   auto& analytics = container.controller(consent::forwardConsentControllerProvider(ForwardConsentScope::analytics));
//   co_await analytics.grant(consent.currentTextVersion);

#include <memory>
#include <optional>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/consent/domain/forward_consent.h"

namespace corvanta::consent {

class ForwardConsentController : public state::Controller<state::AsyncValue<ForwardConsent>> {
 public:
  ForwardConsentController(state::Ref& ref, ForwardConsentScope scope);
  ~ForwardConsentController() override;

  ForwardConsentScope scope() const { return scope_; }

  // Grants the scope on `textVersion` (the current version of the consent the user was shown).
  // Fails with the write's error, which the controller publishes too.
  async::Task<void> grant(int textVersion);
  async::Task<void> withdraw();
  // Loads again and publishes the consent or the error; never fails.
  async::Task<void> refresh();

 private:
  struct Write {
    bool grant = false;
    int textVersion = 0;
  };
  using Alive = std::shared_ptr<bool>;

  static async::Task<void> initialLoad(ForwardConsentController* self, Alive alive);
  static async::Task<ForwardConsent> load(ForwardConsentController* self, Alive alive);
  static async::Task<void> write(ForwardConsentController* self, Alive alive, Write what);
  static async::Task<void> refreshLoad(ForwardConsentController* self, Alive alive);
  static async::Task<void> waitForTurn(ForwardConsentController* self);
  void applyToCollectors(bool granted);
  void endTurn();

  state::Ref& ref_;
  ForwardConsentScope scope_;
  bool busy_ = true;  // the first load holds the turn
  int withdrawalsWaiting_ = 0;  // while one waits, no load turns a collector back on
  std::vector<async::Completion<void>> waiting_;
  Alive alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: the first load is cancelled first
};

// Keyed by scope; never disposed for being unwatched; a failed load is not retried by itself.
extern const state::Family<state::ControllerProvider<ForwardConsentController>, ForwardConsentScope>
    forwardConsentControllerProvider;

// The consent of `scope` once it is no longer loading, for a flow about to ask for or use it. A
// failure left by an earlier load or write is loaded again once first, so that one failed grant
// does not make the consent unavailable for the rest of the run; fails with the error of that load.
async::Task<ForwardConsent> settledForwardConsent(state::ProviderContainer& container, ForwardConsentScope scope);

}  // namespace corvanta::consent
