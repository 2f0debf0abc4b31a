#pragma once

// Merges token refreshes that go through the same session store object for the same user, and
// makes sure a refresh that finishes after the session ended, or after the stored session changed
// hands, never writes its result. The store is the truth: every refresh reads its storage again
// before and after asking the service (another process may have refreshed meanwhile). Stores are
// told apart by identity, not by what they store.
//
// It also knows which refresh token ends a session at the service: a refresh whose request was out
// when the session ended may be answered with tokens that replace the stored ones there.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
  // more, and none starts until the store is cleared. The store itself orders the clear after a
  // refresh's write already under way.
  async::Task<void> clearSession(std::shared_ptr<SessionStore> store);

  // The refresh token that ends at the service the session the last clearSession of `store` ended:
  // what the store held then (else `held`, the token the caller knew), or the token that a refresh
  // whose request was out by then was given in its place. Waits for those requests to be answered.
  async::Task<std::optional<std::string>> endedSessionToken(std::shared_ptr<SessionStore> store,
                                                            std::optional<std::string> held);

  // How many times the session of `store` was ended (0 for a store never cleared).
  std::uint64_t epochOf(const std::shared_ptr<SessionStore>& store) const;

 private:
  using Key = std::tuple<const SessionStore*, std::uint64_t, std::string>;
  // One refresh token sent to the service: from the request until its refresh has ended.
  struct Exchange {
    std::string used;
    std::optional<std::string> issued;  // the service's answer, when it gave one
    std::shared_ptr<async::SharedResult<void>> answered = std::make_shared<async::SharedResult<void>>();
  };
  struct Ended {
    std::optional<std::string> stored;             // the refresh token stored when the session ended
    std::vector<std::shared_ptr<Exchange>> out;    // the requests out then
  };
  struct StoreState {
    std::weak_ptr<SessionStore> store;  // tells a new store at a reused address from the old one
    std::uint64_t epoch = 0;
    int clearing = 0;  // clears under way
    std::vector<std::shared_ptr<Exchange>> exchanges;  // refreshes between their request and their end
    Ended ended;
  };

  async::Task<AuthSession> run(std::uint64_t epoch, std::shared_ptr<AuthenticationRepository> repository,
                               AuthSession session, std::shared_ptr<SessionStore> store);
  // The state of `store`, started afresh when the address last belonged to another store.
  StoreState& stateOf(const std::shared_ptr<SessionStore>& store);
  bool clearing(const std::shared_ptr<SessionStore>& store) const;

  std::map<Key, std::shared_ptr<async::SharedResult<AuthSession>>> inFlight_;
  std::map<const SessionStore*, StoreState> stores_;
  async::TaskScope scope_;  // last: refreshes in flight are cancelled before the maps go
};

// The process's coordinator, created on first use and never disposed.
const std::shared_ptr<SessionRefreshCoordinator>& sessionRefreshCoordinator();

}  // namespace corvanta::authentication
