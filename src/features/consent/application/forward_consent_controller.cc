/*
 * Keeps the consent for one scope as an async value and sends its writes to the service one at a
 * time. The constructor starts the first load; grant and withdraw go through write, which waits
 * while busy_ is set, sends, publishes the answer and calls endTurn to wake the writes in
 * waiting_. Answers also switch the telemetry or crash collector through applyToCollectors. The
 * loading and writing coroutines are static and share alive_, since they may resume after the
 * controller is gone: they test it after a wait, before touching self again.
 */
#include "features/consent/application/forward_consent_controller.h"

#include <stdexcept>

#include "core/diagnostics/crash_reporter.h"
#include "core/telemetry/telemetry_service.h"
#include "features/account_data/application/account_data_providers.h"
#include "features/consent/data/forward_consent_repository.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::consent {
namespace {

using Value = state::AsyncValue<ForwardConsent>;

// The state once it is no longer loading.
async::Task<Value> settled(state::ProviderContainer& container, ForwardConsentScope scope) {
  const auto& provider = forwardConsentControllerProvider(scope);
  while (true) {
    // Declared before the subscription so that it outlives it, as the listener holds a reference.
    // Listening starts before the read, and the loop reads again after waking, since the value may
    // be loading once more.
    std::optional<async::Completion<void>> pending;
    state::Subscription subscription = container.listen(provider, [&pending](const Value& value) {
      if (!value.isLoading() && pending) pending->resolve();
    });
    const Value& now = container.read(provider);
    if (!now.isLoading()) co_return now;
    auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
}

// Takes the resolver by value, so the coroutine holds it until the lookup ends.
async::Task<std::string> tokenOf(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver) {
  co_return co_await resolver->current();
}

}  // namespace

ForwardConsentController::ForwardConsentController(state::Ref& ref, ForwardConsentScope scope)
    : Controller(Value::loading()), ref_(ref), scope_(scope) {
  async::spawn(tasks_, initialLoad(this, alive_), [](async::Outcome<void>) {});
}

// The flag drops first, so a write resumed by resolve already finds it false.
ForwardConsentController::~ForwardConsentController() {
  *alive_ = false;
  // Writes waiting their turn wake up, see the controller gone and end without sending.
  for (auto& waiter : std::exchange(waiting_, {})) waiter.resolve();
}

void ForwardConsentController::applyToCollectors(bool granted) {
  // A grant being sent may be answered after the user withdrew. With one withdrawal waiting, that
  // answer leaves the collector off; an answer of not granted still applies.
  if (granted && withdrawalsWaiting_ > 0) return;
  if (scope_ == ForwardConsentScope::analytics) {
    if (auto telemetry = ref_.read(telemetry::telemetryProvider)) telemetry->setAllowed(granted);
  } else if (scope_ == ForwardConsentScope::crashReports) {
    if (auto reporter = ref_.read(diagnostics::crashReporterProvider)) reporter->setAllowed(granted);
  }
}

async::Task<ForwardConsent> ForwardConsentController::load(ForwardConsentController* self, Alive alive) {
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  const std::string token = co_await tokenOf(resolver);
  // Lands in the caller's catch, and the caller then ends quietly on the same flag.
  if (!*alive) throw std::logic_error("Account ended");
  auto repository = self->ref_.read(forwardConsentRepositoryProvider);
  const ForwardConsentScope scope = self->scope_;
  ForwardConsent consent = co_await repository->read(token, scope);
  if (*alive) self->applyToCollectors(consent.granted);
  co_return consent;
}

async::Task<void> ForwardConsentController::initialLoad(ForwardConsentController* self, Alive alive) {
  std::exception_ptr error;
  std::optional<ForwardConsent> consent;
  try {
    consent = co_await load(self, alive);
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  self->setState(error ? self->state().withError(error) : Value::data(*consent));
  // Reached after a failed load too, so writes waiting for a turn can go on.
  self->endTurn();
}

async::Task<void> ForwardConsentController::refresh() { return refreshLoad(this, alive_); }

// Neither waits for a turn nor ends one. A failed load goes into the state and is not thrown to
// the caller.
async::Task<void> ForwardConsentController::refreshLoad(ForwardConsentController* self, Alive alive) {
  std::exception_ptr error;
  std::optional<ForwardConsent> consent;
  try {
    consent = co_await load(self, alive);
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  self->setState(error ? self->state().withError(error) : Value::data(*consent));
}

async::Task<void> ForwardConsentController::grant(int textVersion) { return write(this, alive_, Write{true, textVersion}); }

async::Task<void> ForwardConsentController::withdraw() { return write(this, alive_, Write{false, 0}); }

async::Task<void> ForwardConsentController::waitForTurn(ForwardConsentController* self) {
  auto start = [self](async::Completion<void> completion) { self->waiting_.push_back(std::move(completion)); };
  co_await async::fromCallback<void>(start);
}

// busy_ drops first, or a woken write would wait again. The list is emptied before resolving: when
// three writes wake, the two that queue again join a new list, not the one being walked.
void ForwardConsentController::endTurn() {
  busy_ = false;
  // Every waiting write wakes; the first to run takes the turn, the others wait again.
  for (auto& waiter : std::exchange(waiting_, {})) waiter.resolve();
}

async::Task<void> ForwardConsentController::write(ForwardConsentController* self, Alive alive, Write what) {
  // Turning a collector off must not wait for the service.
  if (!what.grant) {
    self->applyToCollectors(false);
    ++self->withdrawalsWaiting_;
  }
  while (self->busy_) {
    co_await waitForTurn(self);
    if (!*alive) co_return;
  }
  // This withdrawal now has its turn and later grants queue behind it, so it no longer counts as
  // waiting.
  if (!what.grant) --self->withdrawalsWaiting_;
  self->busy_ = true;
  self->setState(self->state().reloading());

  std::exception_ptr error;
  try {
    auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
    const std::string token = co_await tokenOf(resolver);
    if (!*alive) co_return;
    auto repository = self->ref_.read(forwardConsentRepositoryProvider);
    const ForwardConsentScope scope = self->scope_;
    ForwardConsent consent;
    if (what.grant) {
      consent = co_await repository->grant(token, scope, what.textVersion);
    } else {
      consent = co_await repository->withdraw(token, scope);
    }
    if (!*alive) co_return;
    self->applyToCollectors(consent.granted);
    self->setState(Value::data(consent));
    // The privacy receipt, its Home card and the consent history follow every change.
    self->ref_.container().invalidate(account_data::accountDataSummaryProvider);
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) {
    if (error) std::rethrow_exception(error);
    co_return;
  }
  // A failed withdrawal does not turn the collector back on: it stays as set before sending.
  if (error) self->setState(self->state().withError(error));
  // Must come before the rethrow, or the writes in waiting_ would stay asleep.
  self->endTurn();
  if (error) std::rethrow_exception(error);
}

const state::Family<state::ControllerProvider<ForwardConsentController>, ForwardConsentScope>
    forwardConsentControllerProvider(
        [](state::Ref& ref, const ForwardConsentScope& scope) {
          return std::make_unique<ForwardConsentController>(ref, scope);
        },
        state::Lifetime::keepAlive);

async::Task<ForwardConsent> settledForwardConsent(state::ProviderContainer& container, ForwardConsentScope scope) {
  Value value = co_await settled(container, scope);
  // A stored error gets one more load, whose own failure refresh puts into the state; a second
  // error is not retried.
  if (value.hasError()) {
    co_await container.controller(forwardConsentControllerProvider(scope)).refresh();
    value = co_await settled(container, scope);
  }
  co_return value.requireValue();
}

}  // namespace corvanta::consent
