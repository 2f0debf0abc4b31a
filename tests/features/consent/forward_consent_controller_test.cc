/*
 * Tests the controller that loads, grants and withdraws one consent per scope, and its effect on
 * telemetry and crash reporting. Requests go to an in-memory repository with switches for holding
 * or failing them, while the two collectors are real services whose state the tests read back.
 * Results are seen in three places: the value published in the container, the outcome of the task,
 * and the repository's list of calls. Held reads have to be released before a write waiting behind
 * them can go on.
 */
#include "features/consent/application/forward_consent_controller.h"

#include <gtest/gtest.h>

#include "core/diagnostics/crash_reporter.h"
#include "core/telemetry/telemetry_service.h"
#include "features/consent/data/forward_consent_repository.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"

namespace corvanta::consent {
namespace {

using network::test::runTask;

// Answers from memory; a read can be held until the test lets it go.
class FakeConsentRepository final : public ForwardConsentRepository {
 public:
  async::Task<ForwardConsent> read(std::string, ForwardConsentScope scope) override {
    // Recorded before any hold, so a test can see that a read has started while it is still
    // waiting.
    calls.push_back("read " + std::string(wireName(scope)));
    if (holdReads) {
      auto start = [this](async::Completion<void> c) { held.push_back(std::move(c)); };
      co_await async::fromCallback<void>(start);
    }
    // The failure switch and the stored value are looked at after the hold, so a change made
    // meanwhile decides the answer.
    if (failReads) throw ForwardConsentException("The consent request was refused", ForwardConsentFailure::unexpected);
    co_return stored;
  }
  async::Task<ForwardConsent> grant(std::string, ForwardConsentScope scope, int version) override {
    calls.push_back("grant " + std::string(wireName(scope)) + " " + std::to_string(version));
    // Thrown before the store is touched: after a failed grant, a new read still returns the
    // earlier consent.
    if (failWrites) throw ForwardConsentException("The consent request was refused", ForwardConsentFailure::textOutdated);
    stored = {true, version};
    co_return stored;
  }
  async::Task<ForwardConsent> withdraw(std::string, ForwardConsentScope scope) override {
    calls.push_back("withdraw " + std::string(wireName(scope)));
    // Only the flag changes; the text version stays, so {true, 1} becomes {false, 1}.
    stored.granted = false;
    co_return stored;
  }
  void releaseReads() {
    // The list is emptied before anything resumes, so a read that is held during the loop joins a
    // new list instead of changing the one being walked.
    for (auto& c : std::exchange(held, {})) c.resolve();
  }

  ForwardConsent stored{false, 1};
  bool holdReads = false;
  bool failReads = false;
  bool failWrites = false;
  std::vector<std::string> calls;
  std::vector<async::Completion<void>> held;
};

// The repository and both collectors are declared before the container, whose overrides need them
// already built. As the last member, the container is also destroyed first.
class ForwardConsentControllerTest : public testing::Test {
 protected:
  ForwardConsentControllerTest()
      : telemetry_(std::make_shared<telemetry::TelemetryService>(telemetry::TelemetryEnvironment{})),
        reporter_(std::make_shared<diagnostics::CrashReporter>(diagnostics::CrashReporterEnvironment{})),
        container_({
            forwardConsentRepositoryProvider.overrideWithValue(repository_),
            telegram_sources::accessTokenResolverProvider.overrideWithValue(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tk"})),
            telemetry::telemetryProvider.overrideWithValue(telemetry_),
            diagnostics::crashReporterProvider.overrideWithValue(reporter_),
        }) {}

  // Scopes are separate entries under one provider, so loading one leaves the state of another
  // alone.
  ForwardConsentController& controller(ForwardConsentScope scope) {
    return container_.controller(forwardConsentControllerProvider(scope));
  }
  const state::AsyncValue<ForwardConsent>& value(ForwardConsentScope scope) {
    return container_.read(forwardConsentControllerProvider(scope));
  }

  std::shared_ptr<FakeConsentRepository> repository_ = std::make_shared<FakeConsentRepository>();
  std::shared_ptr<telemetry::TelemetryService> telemetry_;
  std::shared_ptr<diagnostics::CrashReporter> reporter_;
  state::ProviderContainer container_;
};

TEST_F(ForwardConsentControllerTest, LoadingSwitchesTheMatchingCollector) {
  repository_->stored = {true, 3};
  controller(ForwardConsentScope::analytics);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !value(ForwardConsentScope::analytics).isLoading(); }));
  EXPECT_EQ(value(ForwardConsentScope::analytics).requireValue(), (ForwardConsent{true, 3}));
  EXPECT_TRUE(telemetry_->granted());
  // Only analytics has loaded, so the crash reporter has not been told anything yet.
  EXPECT_FALSE(reporter_->decided());

  repository_->stored = {false, 3};
  controller(ForwardConsentScope::crashReports);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !value(ForwardConsentScope::crashReports).isLoading(); }));
  // decided() separates a loaded "no" from no answer at all; granted() is false in both cases.
  EXPECT_TRUE(reporter_->decided());
  EXPECT_FALSE(reporter_->granted());

  // Another scope touches neither collector.
  ASSERT_TRUE(runTask(controller(ForwardConsentScope::mediaForward).grant(3)).ok());
  EXPECT_TRUE(telemetry_->granted());
  EXPECT_FALSE(reporter_->granted());
}

TEST_F(ForwardConsentControllerTest, AGrantDuringTheFirstLoadWaitsForItAndThenRuns) {
  repository_->holdReads = true;
  auto& analytics = controller(ForwardConsentScope::analytics);
  async::TaskScope scope;
  std::optional<async::Outcome<void>> granted;
  // Spawned instead of run to its end, because the grant cannot finish until the test releases the
  // read.
  async::spawn(scope, analytics.grant(1), [&granted](async::Outcome<void> o) { granted = std::move(o); });
  corvanta::test::drainMainLoop();
  EXPECT_EQ(repository_->calls, std::vector<std::string>{"read analytics"});
  EXPECT_FALSE(granted);

  repository_->releaseReads();
  ASSERT_TRUE(corvanta::test::runUntil([&granted] { return granted.has_value(); }));
  EXPECT_TRUE(granted->ok());
  // The order is the point: the grant reaches the repository only after the load has finished.
  EXPECT_EQ(repository_->calls, (std::vector<std::string>{"read analytics", "grant analytics 1"}));
  EXPECT_EQ(value(ForwardConsentScope::analytics).requireValue(), (ForwardConsent{true, 1}));
  EXPECT_TRUE(telemetry_->granted());
}

TEST_F(ForwardConsentControllerTest, AWithdrawalDuringTheLoadTurnsTheCollectorOffAtOnce) {
  repository_->stored = {true, 1};
  controller(ForwardConsentScope::analytics);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return telemetry_->granted(); }));
  // Set before the invalidation, so that the reload is the read that gets held.
  repository_->holdReads = true;
  container_.invalidate(forwardConsentControllerProvider);
  // Fetched anew because the invalidation ended the earlier controller's state.
  auto& reloaded = controller(ForwardConsentScope::analytics);
  async::TaskScope scope;
  async::spawn(scope, reloaded.withdraw());
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(telemetry_->granted()) << "off before the service answers";
  // Cleared before the release, so a read started from here on does not wait for another release.
  repository_->holdReads = false;
  repository_->releaseReads();  // the load reports "granted": the waiting withdrawal keeps it off
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(telemetry_->granted());
  // Waits for both, since the repository records the call before the controller has published its
  // result.
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    return repository_->calls.back() == "withdraw analytics" && !value(ForwardConsentScope::analytics).isLoading();
  }));
  EXPECT_FALSE(value(ForwardConsentScope::analytics).requireValue().granted);
  EXPECT_FALSE(telemetry_->granted());
}

TEST_F(ForwardConsentControllerTest, FailuresArePublishedAndRefreshNeverRaises) {
  repository_->failReads = true;
  auto& terms = controller(ForwardConsentScope::terms);
  // The first load fails without a caller to throw to, so the error has to show up in the
  // published value.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return value(ForwardConsentScope::terms).hasError(); }));
  repository_->failReads = false;
  // A refresh replaces the error with the stored consent, still {false, 1} as nothing has been
  // written.
  ASSERT_TRUE(runTask(terms.refresh()).ok());
  EXPECT_EQ(value(ForwardConsentScope::terms).requireValue(), (ForwardConsent{false, 1}));

  repository_->failWrites = true;
  auto outcome = runTask(terms.grant(1));
  // A failed write is reported twice: to the caller through the outcome and to readers of the
  // value through its error.
  EXPECT_TRUE(network::test::failedWith<ForwardConsentException>(outcome));
  EXPECT_TRUE(value(ForwardConsentScope::terms).hasError());
  // The turn is free again: a later write runs.
  repository_->failWrites = false;
  EXPECT_TRUE(runTask(terms.grant(1)).ok());
  EXPECT_TRUE(value(ForwardConsentScope::terms).requireValue().granted);
}

// A flow that asks for a consent after a failed grant reads it again instead of seeing the failure
// for the rest of the run; a load that fails again is the flow's error.
TEST_F(ForwardConsentControllerTest, AFlowAfterAFailedGrantReadsTheConsentAgain) {
  auto& join = controller(ForwardConsentScope::directoryJoin);
  // Lets the first load finish, so the error seen below can only come from the grant.
  ASSERT_TRUE(runTask(settledForwardConsent(container_, ForwardConsentScope::directoryJoin)).ok());
  repository_->failWrites = true;
  ASSERT_FALSE(runTask(join.grant(1)).ok());
  ASSERT_TRUE(value(ForwardConsentScope::directoryJoin).hasError());
  repository_->failWrites = false;

  auto again = runTask(settledForwardConsent(container_, ForwardConsentScope::directoryJoin));
  ASSERT_TRUE(again.ok());
  // The failed grant never reached the store, so the new read gives {false, 1}, and its version 1
  // is what the next grant sends.
  EXPECT_EQ(again.get(), (ForwardConsent{false, 1}));
  EXPECT_TRUE(runTask(join.grant(again.get().currentTextVersion)).ok());
  EXPECT_TRUE(value(ForwardConsentScope::directoryJoin).requireValue().granted);

  repository_->failWrites = true;
  ASSERT_FALSE(runTask(join.grant(1)).ok());
  // The store holds {true, 1} by now, but the flow must get the error of the new read, not that
  // earlier consent.
  repository_->failReads = true;
  EXPECT_TRUE(network::test::failedWith<ForwardConsentException>(
      runTask(settledForwardConsent(container_, ForwardConsentScope::directoryJoin))));
}

}  // namespace
}  // namespace corvanta::consent
