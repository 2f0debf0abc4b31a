/*
 * Checks which data a refresh discards, in which order, and when it is refused. The targets are
 * replaced by functions that append a name to one list, so a test calls run and compares that
 * list. All scopes and causes share one 30 second throttle, measured on a fake clock. A real
 * NetworkStatusController with a scripted link and probe supplies the offline state.
 */
#include "core/refresh/stale_refresh.h"

#include <gtest/gtest.h>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/network_providers.h"
#include "core/network/transport_diagnostics.h"
#include "tests/support/main_loop.h"

namespace corvanta::refresh {
namespace {

using namespace std::chrono_literals;

class StaleRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The diagnostics object is shared by the whole process, so its sink is silenced here and
    // reset in TearDown; otherwise this fixture's sink would stay in place for later tests.
    network::TransportDiagnostics::instance().setSinkForTesting([](const std::string&) {});
    StaleRefreshTargets targets;
    for (const char* name : {"notifications", "support", "account_settings", "playlists", "invites"}) {
      // Capturing the bare pointer is fine after the loop ends because the names are string
      // literals, which live as long as the program.
      targets.everyScope.push_back([this, name](state::ProviderContainer&) { calls_.push_back(name); });
    }
    targets.home = [this](state::ProviderContainer&, const std::string& user) { calls_.push_back("home:" + user); };
    targets.refreshLibrary = [this](state::ProviderContainer&, const std::string& user) {
      return recordLibraryRefresh(this, user);
    };
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        staleRefreshTargetsProvider.overrideWithValue(targets),
        network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
          auto probe = [this](network::AbortSignalPtr) { return countProbe(this); };
          return std::make_unique<network::NetworkStatusController>(connectivity_, probe);
        }),
    });
  }
  void TearDown() override {
    // The container goes first, while the members its overrides point to through this are still
    // there.
    container_.reset();
    network::TransportDiagnostics::instance().setSinkForTesting(nullptr);
  }

  // Recorded when it starts; it then fails, which the refresh does not pass on.
  static async::Task<void> recordLibraryRefresh(StaleRefreshTest* self, std::string user) {
    self->calls_.push_back("library:" + user);
    throw std::runtime_error("library unreachable");
    // Not reached, but the keyword makes this function a coroutine. Without it the exception would
    // leave the call itself instead of being held by the returned task.
    co_return;
  }
  // A probe that stays on the wire until the test ends.
  static async::Task<void> countProbe(StaleRefreshTest* self) {
    ++self->probes_;
    // Keeping the completion leaves the probe unanswered, so a recheck cannot bring the status
    // back online in the middle of a test.
    auto hold = [self](async::Completion<void> answer) { self->unanswered_.push_back(std::move(answer)); };
    co_await async::fromCallback<void>(hold);
  }
  // The fixed user "42" is what appears in the records as "home:42" and "library:42".
  bool run(RefreshScope scope, RefreshCause cause) {
    return container_->controller(staleRefreshProvider).run(scope, cause, "42");
  }
  // Empties the list as it returns it, so each check sees only the calls made since the previous
  // one.
  std::vector<std::string> takeCalls() { return std::exchange(calls_, {}); }

  async::FakeClock clock_;
  // Must stay below the clock: members are built in order and destroyed in reverse, so the
  // override is gone before the clock it refers to.
  async::ScopedClockOverride clockOverride_{clock_};
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi});
  std::vector<std::string> calls_;
  int probes_ = 0;
  std::vector<async::Completion<void>> unanswered_;
  std::unique_ptr<state::ProviderContainer> container_;
};

// The five shared targets run for each scope, in the order they were added. Home adds its own
// target, and chats and library add the library refresh only when the cause is foreground; on
// reconnect they stop at the shared ones.
TEST_F(StaleRefreshTest, EachScopeDiscardsTheSharedDataInOrderThenItsOwn) {
  const std::vector<std::string> shared = {"notifications", "support", "account_settings", "playlists", "invites"};
  auto with = [&shared](std::vector<std::string> extra) {
    auto all = shared;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  struct Case {
    RefreshScope scope;
    RefreshCause cause;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {RefreshScope::home, RefreshCause::foreground, with({"home:42"})},
      {RefreshScope::search, RefreshCause::foreground, shared},
      {RefreshScope::chats, RefreshCause::foreground, with({"library:42"})},
      {RefreshScope::library, RefreshCause::foreground, with({"library:42"})},
      {RefreshScope::library, RefreshCause::reconnect, shared},
      {RefreshScope::chats, RefreshCause::reconnect, shared},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(run(cases[i].scope, cases[i].cause));
    EXPECT_EQ(takeCalls(), cases[i].expected);
    // Exactly the throttle's length, so the next case is accepted.
    clock_.advance(30s);
  }
}

// The two refusals at 29 seconds do not restart the wait: one second later, 30 seconds after the
// accepted run, the next one passes. A different scope or cause gives no way around it.
TEST_F(StaleRefreshTest, OneThrottleOf30SecondsCoversEveryScopeAndCause) {
  EXPECT_TRUE(run(RefreshScope::home, RefreshCause::foreground));
  clock_.advance(29s);
  EXPECT_FALSE(run(RefreshScope::library, RefreshCause::reconnect));
  EXPECT_FALSE(run(RefreshScope::home, RefreshCause::foreground));
  clock_.advance(1s);
  takeCalls();
  EXPECT_TRUE(run(RefreshScope::search, RefreshCause::reconnect));
  EXPECT_FALSE(takeCalls().empty());
}

TEST_F(StaleRefreshTest, OfflineSkipsStartsARecheckAndLeavesTheThrottleAlone) {
  auto& status = container_->controller(network::networkStatusControllerProvider);
  // A report is tied to a request begun just before it; this pair is what puts the controller
  // offline.
  status.reportUnreachable(status.beginRequest());
  ASSERT_EQ(container_->read(network::networkStatusControllerProvider), network::NetworkStatus::offline);
  // Probes may already have been started by the status change, so only an increase over this
  // number shows that the refused run asked for a recheck.
  const int probesBefore = probes_;
  EXPECT_FALSE(run(RefreshScope::home, RefreshCause::foreground));
  EXPECT_TRUE(corvanta::test::runUntil([&] { return probes_ > probesBefore; }));
  EXPECT_TRUE(takeCalls().empty());

  // The clock has not moved since the offline attempt, so this run would be refused if that
  // attempt had started the throttle.
  status.reportReachable(status.beginRequest());
  EXPECT_TRUE(run(RefreshScope::home, RefreshCause::reconnect)) << "the offline attempt started no throttle";
}

}  // namespace
}  // namespace corvanta::refresh
