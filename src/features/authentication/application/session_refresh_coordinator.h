#pragma once

// Merges token refreshes that go through the same session store object for the same user, and
// makes sure a refresh that finishes after the session ended, or after the stored session changed
// hands, never writes its result. The store is the truth: every refresh re-reads it before and
// after asking the service. Stores are told apart by identity, not by what they store.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/async/shared_result.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/authentication/domain/auth_session.h"

namespace corvanta::authentication {

class AuthenticationRepository;
class SessionStore;

class SessionRefreshCoordinator {
 public:
  SessionRefreshCoordinator() = default;
  SessionRefreshCoordinator(const SessionRefreshCoordinator&) = delete;
  SessionRefreshCoordinator& operator=(const SessionRefreshCoordinator&) = delete;

  // A fresh session for the user of `session`, bought with the refresh token the store holds.
  // SessionGoneException when the stored session is gone or changed; the repository's errors as
  // they are. Callers asking for the same store, epoch and user share one request.
  async::Task<AuthSession> refresh(std::shared_ptr<AuthenticationRepository> repository, AuthSession session,
                                   std::shared_ptr<SessionStore> store);

  // Ends the stored session of `store` for good: no refresh started earlier can write to it any
  // more; a refresh write already under way is waited for, then the store is cleared.
  async::Task<void> clearSession(std::shared_ptr<SessionStore> store);

  // How many times the session of `store` was ended (0 for a store never cleared).
  std::uint64_t epochOf(const std::shared_ptr<SessionStore>& store) const;

 private:
  using Key = std::tuple<const SessionStore*, std::uint64_t, std::string>;
  struct Epoch {
    std::weak_ptr<SessionStore> store;  // tells a new store at a reused address from the old one
    std::uint64_t value = 0;
  };

  async::Task<AuthSession> run(std::uint64_t epoch, std::shared_ptr<AuthenticationRepository> repository,
                               AuthSession session, std::shared_ptr<SessionStore> store);

  std::map<Key, std::shared_ptr<async::SharedResult<AuthSession>>> inFlight_;
  std::map<const SessionStore*, Epoch> epochs_;
  std::map<const SessionStore*, std::shared_ptr<async::SharedResult<void>>> pendingWrites_;
  async::TaskScope scope_;  // last: refreshes in flight are cancelled before the maps go
};

// The process's coordinator, created on first use and never disposed.
const std::shared_ptr<SessionRefreshCoordinator>& sessionRefreshCoordinator();

}  // namespace corvanta::authentication
