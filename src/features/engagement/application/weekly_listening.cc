/*
 * Counts a user's plays over a sliding window and shows the number through a controller. The store
 * reads the saved plays, drops those outside the window, adds one if asked, writes the list back
 * and returns the count with the moment the oldest play runs out. The controller sets a timer for
 * that moment and then invalidates itself, so a fresh controller reads the store again. Recording
 * waits for the controller's first read to settle, so that this read cannot overwrite the newer
 * count.
 */
#include "features/engagement/application/weekly_listening.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/storage/preferences.h"
#include "features/authentication/application/auth_controller.h"

namespace corvanta::engagement {

namespace {

using Micros = std::chrono::microseconds;

// Cuts the clock's time to whole microseconds, the unit in which the plays are compared.
time::Instant instantOf(async::WallTime wall) { return std::chrono::time_point_cast<Micros>(wall); }

}  // namespace

WeeklyListeningStore::WeeklyListeningStore(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {}

std::shared_ptr<storage::Preferences> WeeklyListeningStore::preferences() const {
  return preferences_ ? preferences_ : storage::Preferences::shared();
}

async::Task<WeeklyListening> WeeklyListeningStore::read(std::string userId) {
  return chain_.run(update(preferences(), std::move(userId), false));
}

async::Task<WeeklyListening> WeeklyListeningStore::record(std::string userId) {
  return chain_.run(update(preferences(), std::move(userId), true));
}

async::Task<void> WeeklyListeningStore::eraseExcept(storage::KeptUsers kept) {
  return chain_.run(storage::erasePrefixedKeys(kKeyPrefix, std::move(kept), preferences_));
}

// Serves both read() and record(), which differ in addPlay alone; a plain read also writes the
// pruned list back.
async::Task<WeeklyListening> WeeklyListeningStore::update(std::shared_ptr<storage::Preferences> preferences,
                                                         std::string userId, bool addPlay) {
  // Taken once, so that the window's edge, the test for future plays and the added play agree on
  // the same instant.
  const time::Instant now = instantOf(async::currentClock().now());
  const time::Instant windowStart = now - kWindow;
  const std::string key = kKeyPrefix + userId;

  std::vector<time::Instant> plays;
  for (const auto& text : preferences->getStringList(key).value_or(std::vector<std::string>{})) {
    auto parsed = time::parseIso8601(text);
    if (!parsed) continue;
    const time::Instant at = parsed->instant();
    // A play exactly 7 days old is out and one at this very instant is in. Plays later than now,
    // as after the clock was set back, are dropped. Unparsable texts and dropped plays leave the
    // preferences with the write below.
    if (at > windowStart && at <= now) plays.push_back(at);
  }
  if (addPlay) plays.push_back(now);
  // The order matters twice: the cut removes from the front, and the expiry is taken from the
  // front. With 26 plays the oldest one goes, and the second oldest then decides the expiry.
  std::sort(plays.begin(), plays.end());
  if (plays.size() > kMaxPlays) plays.erase(plays.begin(), plays.end() - kMaxPlays);

  std::vector<std::string> stored;
  for (const auto& at : plays) stored.push_back(time::toIso8601String(time::DateTime::utc(at)));
  try {
    co_await preferences->setStringList(key, std::move(stored));
  } catch (const std::exception&) {
    throw std::runtime_error("Could not save listening week");
  }

  WeeklyListening result;
  result.count = static_cast<std::int64_t>(plays.size());
  // A play from Monday 10:00 gives an expiry of the next Monday at 10:00. With no plays there is
  // no expiry and so no timer.
  if (!plays.empty()) result.expiresAt = time::DateTime::utc(plays.front() + kWindow);
  co_return result;
}

const state::Provider<std::shared_ptr<WeeklyListeningStore>> weeklyListeningStoreProvider(
    [](state::Ref&) { return std::make_shared<WeeklyListeningStore>(); }, state::Lifetime::keepAlive);

const state::Provider<std::optional<std::string>> weeklyListeningAccountProvider(
    [](state::Ref& ref) -> std::optional<std::string> {
      const auto& auth = ref.watch(authentication::authControllerProvider);
      // Loading and failed states count as nobody signed in, even if an earlier value were still
      // at hand.
      if (auth.isLoading() || auth.hasError()) return std::nullopt;
      const auto* state = auth.valueOrNull();
      if (!state || !state->session) return std::nullopt;
      return state->session->userId;
    });

WeeklyListeningController::WeeklyListeningController(state::Ref& ref, std::string userId,
                                                     std::optional<std::string> signedIn,
                                                     std::shared_ptr<WeeklyListeningStore> store)
    : Controller(state::AsyncValue<std::int64_t>::loading()),
      ref_(ref),
      userId_(std::move(userId)),
      store_(std::move(store)) {
  // Another user's plays are not read. The build is settled here too, or record() would wait for
  // it without end.
  if (signedIn != userId_) {
    setState(state::AsyncValue<std::int64_t>::data(0));
    built_->settle({});
    return;
  }
  async::spawn(tasks_, store_->read(userId_), [this](async::Outcome<WeeklyListening> outcome) {
    if (outcome.ok()) {
      scheduleExpiry(*outcome.value);
      setState(state::AsyncValue<std::int64_t>::data(outcome.value->count));
      built_->settle({});
    } else {
      // The error is shown in the state and also passed to built_, on which record() waits.
      setState(state().withError(outcome.error));
      built_->fail(outcome.error);
    }
  });
}

// The flag is cleared first. A running recording() holds its own reference to it and so can learn
// that self is gone.
WeeklyListeningController::~WeeklyListeningController() {
  *alive_ = false;
  expiry_.reset();
  // Anyone still waiting for this build hears that it will not finish.
  if (!built_->settled()) built_->fail(std::make_exception_ptr(std::runtime_error("Weekly listening was rebuilt")));
}

// Asks the container afresh, because the account may have changed since this controller was built.
bool WeeklyListeningController::isCurrentAccount() const {
  return ref_.container().read(weeklyListeningAccountProvider) == userId_;
}

void WeeklyListeningController::scheduleExpiry(const WeeklyListening& result) {
  expiry_.reset();
  if (!result.expiresAt) return;
  const auto now = instantOf(async::currentClock().now());
  // The cast drops the fraction of a millisecond, which the extra one below makes up for: 500.7 ms
  // becomes 500 and the timer runs 501.
  auto delay = std::chrono::duration_cast<async::Duration>(result.expiresAt->instant() - now);
  if (delay < async::Duration::zero()) delay = async::Duration::zero();
  // One millisecond past the expiry, so that the play is out of the window when the count is read.
  expiry_ = async::currentClock().startTimer(delay + async::Duration(1), [this] { ref_.invalidateSelf(); });
}

async::Task<void> WeeklyListeningController::record() { return recording(this, alive_, store_, built_, userId_); }

async::Task<void> WeeklyListeningController::recording(WeeklyListeningController* self, std::shared_ptr<bool> alive,
                                                       std::shared_ptr<WeeklyListeningStore> store,
                                                       std::shared_ptr<async::SharedResult<void>> built,
                                                       std::string userId) {
  co_await async::SharedResult<void>::wait(built);
  // The flag must be tested before self is used, since the controller may have gone during the
  // wait.
  if (!*alive || !self->isCurrentAccount()) co_return;
  WeeklyListening result = co_await store->record(userId);
  // The play is saved by now, whatever happened meanwhile; this check just keeps its count from
  // reaching a controller that is gone or belongs to another account.
  if (!*alive || !self->isCurrentAccount()) co_return;
  self->setState(state::AsyncValue<std::int64_t>::data(result.count));
  self->scheduleExpiry(result);
}

// Watching the account rebuilds the controller at sign-in and sign-out.
const state::Family<state::ControllerProvider<WeeklyListeningController>, std::string>
    weeklyListeningControllerProvider(
        [](state::Ref& ref, const std::string& userId) {
          std::optional<std::string> signedIn = ref.watch(weeklyListeningAccountProvider);
          std::shared_ptr<WeeklyListeningStore> store = ref.watch(weeklyListeningStoreProvider);
          return std::make_unique<WeeklyListeningController>(ref, userId, std::move(signedIn), std::move(store));
        },
        state::Lifetime::keepAlive);

}  // namespace corvanta::engagement
