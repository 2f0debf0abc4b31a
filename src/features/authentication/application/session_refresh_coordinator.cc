/*
 * Gives each session store an epoch that a clear raises, and lets a refresh deliver its result
 * only while the epoch it began with still holds. A refresh joins the request in flight under its
 * key or starts one, which checks the storage on both sides of the exchange with the service. That
 * exchange stays listed until its refresh ends, so clearSession can snapshot the tokens still out.
 * endedSessionToken reads that snapshot, so it belongs after clearSession.
 */
#include "features/authentication/application/session_refresh_coordinator.h"

#include <algorithm>
#include <utility>

#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/session_store.h"

namespace corvanta::authentication {

SessionRefreshCoordinator::StoreState& SessionRefreshCoordinator::stateOf(const std::shared_ptr<SessionStore>& store) {
  auto& state = stores_[store.get()];
  // An expired weak_ptr locks to null, so an entry left by a destroyed store fails this test and
  // its epoch and exchanges are not inherited.
  if (state.store.lock() != store) {
    state = StoreState{};
    state.store = store;
  }
  return state;
}

std::uint64_t SessionRefreshCoordinator::epochOf(const std::shared_ptr<SessionStore>& store) const {
  auto it = stores_.find(store.get());
  if (it == stores_.end() || it->second.store.lock() != store) return 0;
  return it->second.epoch;
}

bool SessionRefreshCoordinator::clearing(const std::shared_ptr<SessionStore>& store) const {
  auto it = stores_.find(store.get());
  return it != stores_.end() && it->second.store.lock() == store && it->second.clearing > 0;
}

async::Task<AuthSession> SessionRefreshCoordinator::refresh(std::shared_ptr<AuthenticationRepository> repository,
                                                            AuthSession session,
                                                            std::shared_ptr<SessionStore> store) {
  const auto epoch = epochOf(store);
  // With the epoch in the key, a refresh asked for after a clear never joins one begun before it.
  Key key{store.get(), epoch, session.userId};
  auto it = inFlight_.find(key);
  std::shared_ptr<async::SharedResult<AuthSession>> shared;
  if (it != inFlight_.end()) {
    shared = it->second;
  } else {
    shared = std::make_shared<async::SharedResult<AuthSession>>();
    // Entered before the spawn, so that onDone finds the entry however soon the run finishes.
    inFlight_[key] = shared;
    // Runs in the coordinator's own scope, so a caller that goes away does not end it for the others.
    auto onDone = [this, key, shared](async::Outcome<AuthSession> outcome) {
      auto entry = inFlight_.find(key);
      // Erased before settling: a caller that wakes and asks again gets a new request, not this
      // finished one.
      if (entry != inFlight_.end() && entry->second == shared) inFlight_.erase(entry);
      shared->settle(std::move(outcome));
    };
    async::spawn(scope_, run(epoch, std::move(repository), std::move(session), store), onDone);
  }
  co_return co_await async::SharedResult<AuthSession>::wait(shared);
}

namespace {

// Takes an exchange off its store's list when its refresh ends, however it ends, and tells whoever
// waits for its answer that there is none to come.
template <typename Exchange>
struct ExchangeEnd {
  std::vector<std::shared_ptr<Exchange>>* list;
  std::shared_ptr<Exchange> exchange;
  ~ExchangeEnd() {
    // Without this, a request that threw would leave endedSessionToken waiting forever.
    if (!exchange->answered->settled()) exchange->answered->settle({});
    auto it = std::find(list->begin(), list->end(), exchange);
    if (it != list->end()) list->erase(it);
  }
};

}  // namespace

async::Task<AuthSession> SessionRefreshCoordinator::run(std::uint64_t epoch,
                                                        std::shared_ptr<AuthenticationRepository> repository,
                                                        AuthSession session, std::shared_ptr<SessionStore> store) {
  auto stored = co_await store->readStored();
  // The epoch alone is not enough: a refresh begun while a clear is under way already carries the
  // raised epoch, and only the clearing count stops it.
  if (epochOf(store) != epoch || clearing(store) || !stored || stored->userId != session.userId) {
    throw SessionGoneException();
  }

  auto exchange = std::make_shared<Exchange>();
  exchange->used = stored->refreshToken;
  auto& exchanges = stateOf(store).exchanges;
  // Nothing suspends between the check above and this line, so a later clear finds the exchange in
  // the list.
  exchanges.push_back(exchange);
  ExchangeEnd<Exchange> end{&exchanges, exchange};
  AuthSession fresh = co_await repository->refreshSession(exchange->used, kPlatform);
  exchange->issued = fresh.refreshToken;
  // Settled after issued is set, since waiters read it next, and before the storage work, which
  // they need not wait for.
  exchange->answered->settle({});

  auto again = co_await store->readStored();
  // If A was sent and the storage now holds C, the answer B is dropped rather than written over C.
  if (epochOf(store) != epoch || !again || again->userId != fresh.userId || again->refreshToken != exchange->used) {
    throw SessionGoneException();
  }
  // A clear asked for from here on runs after this write: the store orders them.
  co_await store->write(fresh);
  if (epochOf(store) != epoch) throw SessionGoneException();
  co_return fresh;
}

namespace {

// A count, not a flag: when one of two overlapping clears ends, 2 drops to 1 and refreshes stay
// barred.
struct ClearingEnd {
  int* clearing;
  ~ClearingEnd() { --*clearing; }
};

}  // namespace

async::Task<void> SessionRefreshCoordinator::clearSession(std::shared_ptr<SessionStore> store) {
  auto& state = stateOf(store);
  // Raised before the first suspension, so refreshes already running fail their next epoch check.
  ++state.epoch;
  ++state.clearing;
  ClearingEnd end{&state.clearing};
  state.ended = Ended{std::nullopt, state.exchanges};
  const std::uint64_t epoch = state.epoch;
  // The token to revoke is the one in the storage: another process may have refreshed the session.
  std::optional<std::string> stored;
  try {
    if (auto session = co_await store->readStored()) stored = session->refreshToken;
  } catch (const std::exception&) {
    // Unreadable: the sign-out revokes the token it knew.
  }
  // A second clear during the read has put its own record here, which this older result must not
  // overwrite.
  if (state.epoch == epoch) state.ended.stored = stored;
  co_await store->clear();
}

async::Task<std::optional<std::string>> SessionRefreshCoordinator::endedSessionToken(
    std::shared_ptr<SessionStore> store, std::optional<std::string> held) {
  // A copy, because another clear may replace the record during the waits.
  const Ended ended = stateOf(store).ended;
  for (const auto& exchange : ended.out) co_await async::SharedResult<void>::wait(exchange->answered);
  std::optional<std::string> token = ended.stored ? ended.stored : held;
  // Each answered request replaced the token it was sent with.
  for (std::size_t step = 0; token && step < ended.out.size(); ++step) {
    auto next = std::find_if(ended.out.begin(), ended.out.end(),
                             [&](const auto& exchange) { return exchange->used == *token && exchange->issued; });
    if (next == ended.out.end()) break;
    token = (*next)->issued;
  }
  co_return token;
}

const std::shared_ptr<SessionRefreshCoordinator>& sessionRefreshCoordinator() {
  static const auto* coordinator = new std::shared_ptr<SessionRefreshCoordinator>(
      std::make_shared<SessionRefreshCoordinator>());
  return *coordinator;
}

}  // namespace corvanta::authentication
