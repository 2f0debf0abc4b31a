#include "features/authentication/application/session_refresh_coordinator.h"

#include <utility>

#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/session_store.h"

namespace corvanta::authentication {

std::uint64_t SessionRefreshCoordinator::epochOf(const std::shared_ptr<SessionStore>& store) const {
  auto it = epochs_.find(store.get());
  if (it == epochs_.end() || it->second.store.lock() != store) return 0;
  return it->second.value;
}

async::Task<AuthSession> SessionRefreshCoordinator::refresh(std::shared_ptr<AuthenticationRepository> repository,
                                                            AuthSession session,
                                                            std::shared_ptr<SessionStore> store) {
  const auto epoch = epochOf(store);
  Key key{store.get(), epoch, session.userId};
  auto it = inFlight_.find(key);
  std::shared_ptr<async::SharedResult<AuthSession>> shared;
  if (it != inFlight_.end()) {
    shared = it->second;
  } else {
    shared = std::make_shared<async::SharedResult<AuthSession>>();
    inFlight_[key] = shared;
    // Runs in the coordinator's own scope, so a caller that goes away does not end it for the others.
    auto onDone = [this, key, shared](async::Outcome<AuthSession> outcome) {
      auto entry = inFlight_.find(key);
      if (entry != inFlight_.end() && entry->second == shared) inFlight_.erase(entry);
      shared->settle(std::move(outcome));
    };
    async::spawn(scope_, run(epoch, std::move(repository), std::move(session), store), onDone);
  }
  co_return co_await async::SharedResult<AuthSession>::wait(shared);
}

async::Task<AuthSession> SessionRefreshCoordinator::run(std::uint64_t epoch,
                                                        std::shared_ptr<AuthenticationRepository> repository,
                                                        AuthSession session, std::shared_ptr<SessionStore> store) {
  auto stored = co_await store->read();
  if (epochOf(store) != epoch || !stored || stored->userId != session.userId) throw SessionGoneException();

  const std::string usedToken = stored->refreshToken;
  AuthSession fresh = co_await repository->refreshSession(usedToken, kPlatform);

  auto again = co_await store->read();
  if (epochOf(store) != epoch || !again || again->userId != fresh.userId || again->refreshToken != usedToken) {
    throw SessionGoneException();
  }

  // Recorded before the first wait, so a clear that starts meanwhile waits for this write.
  auto write = std::make_shared<async::SharedResult<void>>();
  pendingWrites_[store.get()] = write;
  std::exception_ptr failed;
  try {
    co_await store->write(fresh);
  } catch (...) {
    failed = std::current_exception();
  }
  auto pending = pendingWrites_.find(store.get());
  if (pending != pendingWrites_.end() && pending->second == write) pendingWrites_.erase(pending);
  async::Outcome<void> outcome;
  outcome.error = failed;
  write->settle(std::move(outcome));
  if (failed) std::rethrow_exception(failed);

  if (epochOf(store) != epoch) throw SessionGoneException();
  co_return fresh;
}

async::Task<void> SessionRefreshCoordinator::clearSession(std::shared_ptr<SessionStore> store) {
  auto& epoch = epochs_[store.get()];
  if (epoch.store.lock() != store) epoch = Epoch{store, 0};
  ++epoch.value;
  auto pending = pendingWrites_.find(store.get());
  if (pending != pendingWrites_.end()) {
    auto write = pending->second;
    try {
      co_await async::SharedResult<void>::wait(write);
    } catch (const std::exception&) {
      // The write failed; the store is cleared all the same.
    }
  }
  co_await store->clear();
}

const std::shared_ptr<SessionRefreshCoordinator>& sessionRefreshCoordinator() {
  static const auto* coordinator = new std::shared_ptr<SessionRefreshCoordinator>(
      std::make_shared<SessionRefreshCoordinator>());
  return *coordinator;
}

}  // namespace corvanta::authentication
