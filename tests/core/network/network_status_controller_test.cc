/*
 * Drives NetworkStatusController through link changes, call reports and moves between foreground
 * and background, on a fake clock. When the controller starts a health probe, ProbeScript takes a
 * token from that same controller, waits for answer(), then reports back, which settles the state
 * and whether another timer is set. Tokens let the controller refuse reports that come too late.
 * Recovery timers fire when a test advances clock_, not with real time.
 */
#include "core/network/network_status_controller.h"

#include <gtest/gtest.h>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/transport_diagnostics.h"
#include "tests/core/network/network_test_support.h"

namespace corvanta::network {
namespace {

using namespace std::chrono_literals;
using corvanta::test::drainMainLoop;
using corvanta::test::runUntil;

// Health probes that the test answers: each waits until released, then reports through the
// controller as the client stack would.
class ProbeScript {
 public:
  int started = 0;
  std::vector<async::Completion<bool>> pending;  // true: the service answered
  std::vector<AbortSignalPtr> aborts;

  // Takes the address of the pointer because the probe is handed to the controller's constructor,
  // before there is a controller to point at; it is read when a probe starts.
  NetworkStatusController::HealthProbe probe(NetworkStatusController** controller) {
    return [this, controller](AbortSignalPtr abort) { return run(this, controller, std::move(abort)); };
  }

  static async::Task<void> run(ProbeScript* self, NetworkStatusController** controller, AbortSignalPtr abort) {
    ++self->started;
    // The signal is recorded, not obeyed, so a test can still answer a probe after it was aborted.
    self->aborts.push_back(abort);
    auto token = (*controller)->beginRequest();
    auto wait = [self](async::Completion<bool> c) { self->pending.push_back(std::move(c)); };
    bool answered = co_await async::fromCallback<bool>(wait);
    if (answered) (*controller)->reportReachable(token);
    else (*controller)->reportUnreachable(token);
  }

  // Ends the probe that has waited longest. One must be waiting, since front() on an empty vector
  // is undefined. Draining the loop lets the probe's report and the controller's reaction finish
  // before the test looks.
  void answer(bool reachable) {
    auto c = pending.front();
    pending.erase(pending.begin());
    c.resolve(reachable);
    drainMainLoop();
  }
};

class NetworkStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TransportDiagnostics::instance().setSinkForTesting(nullptr);
    controller_ = std::make_unique<NetworkStatusController>(connectivity_, probes_.probe(&raw_));
    // Must be set before the first probe starts, because run() reaches the controller through
    // raw_.
    raw_ = controller_.get();
  }
  void TearDown() override { controller_.reset(); }

  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  std::shared_ptr<ManualConnectivitySource> connectivity_ =
      std::make_shared<ManualConnectivitySource>(std::vector{LinkTransport::wifi});
  ProbeScript probes_;
  NetworkStatusController* raw_ = nullptr;
  std::unique_ptr<NetworkStatusController> controller_;
  async::TaskScope tasks_;
};

TEST_F(NetworkStatusTest, ReportsFromBeforeALinkChangeOrOlderCallsAreIgnored) {
  auto early = controller_->beginRequest();
  connectivity_->report({LinkTransport::none});
  connectivity_->report({LinkTransport::wifi});
  EXPECT_EQ(controller_->state(), NetworkStatus::online);
  controller_->reportUnreachable(early);
  EXPECT_EQ(controller_->state(), NetworkStatus::online) << "began before the link change";

  auto a = controller_->beginRequest();
  auto b = controller_->beginRequest();
  // The newer call reports first, which makes a, begun earlier, too old to overrule it.
  controller_->reportUnreachable(b);
  EXPECT_EQ(controller_->state(), NetworkStatus::offline);
  controller_->reportReachable(a);
  EXPECT_EQ(controller_->state(), NetworkStatus::offline) << "an older call's answer is refused";
  controller_->reportReachable(std::nullopt);
  EXPECT_EQ(controller_->state(), NetworkStatus::online) << "a report without a token is always taken";
}

TEST_F(NetworkStatusTest, LinkDecidesAtOnce) {
  connectivity_->report({LinkTransport::none});
  EXPECT_EQ(controller_->state(), NetworkStatus::offline);
  connectivity_->report({LinkTransport::mobile});
  EXPECT_EQ(controller_->state(), NetworkStatus::online);
}

TEST_F(NetworkStatusTest, RecheckAnswersWithoutAProbeWhenItCan) {
  // Being online and having no link are the two cases with a known answer, true and false, so
  // neither starts a probe.
  auto reachable = corvanta::test::runTask(controller_->recheck());
  EXPECT_TRUE(*reachable.value);
  connectivity_->report({LinkTransport::none});
  auto noLink = corvanta::test::runTask(controller_->recheck());
  EXPECT_FALSE(*noLink.value);
  EXPECT_EQ(probes_.started, 0);
}

TEST_F(NetworkStatusTest, RecoveryProbesAfter2And4And8SecondsThenStopsUntilForeground) {
  controller_->setForeground(true);
  controller_->reportUnreachable(std::nullopt);
  EXPECT_EQ(clock_.pendingTimers(), 1u);
  // Callers during a probe share it.
  std::optional<async::Outcome<bool>> r1, r2;
  async::spawn(tasks_, controller_->recheck(), [&](async::Outcome<bool> o) { r1 = std::move(o); });
  async::spawn(tasks_, controller_->recheck(), [&](async::Outcome<bool> o) { r2 = std::move(o); });
  // A recheck while offline probes at once; it does not wait for the timer that is already set.
  EXPECT_EQ(probes_.started, 1);
  probes_.answer(false);
  ASSERT_TRUE(runUntil([&] { return r1 && r2; }));
  EXPECT_FALSE(*r1->value);
  EXPECT_FALSE(*r2->value);

  for (auto wait : {2s, 4s, 8s}) {
    // nextDue() counts from the clock's present time. That 2 s comes first here shows that the
    // requested probe used up none of the three timer steps.
    ASSERT_EQ(clock_.nextDue(), std::optional<async::Duration>(wait));
    int before = probes_.started;
    clock_.advance(wait);
    EXPECT_EQ(probes_.started, before + 1);
    probes_.answer(false);
  }
  EXPECT_EQ(clock_.pendingTimers(), 0u) << "three timer probes, then none";

  controller_->setForeground(true);  // back in front: count reset, probe at once
  // One shared probe, three from timers and this one make five.
  EXPECT_EQ(probes_.started, 5);
  probes_.answer(true);
  EXPECT_EQ(controller_->state(), NetworkStatus::online);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(NetworkStatusTest, GoingToTheBackgroundAbortsTheProbeAndLeavesNoTimer) {
  controller_->setForeground(true);
  controller_->reportUnreachable(std::nullopt);
  clock_.advance(2s);
  ASSERT_EQ(probes_.started, 1);
  controller_->setForeground(false);
  EXPECT_TRUE(probes_.aborts.back()->fired());
  // The aborted probe still reports unreachable here, and that late report must not start a new
  // recovery timer.
  probes_.answer(false);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

}  // namespace
}  // namespace corvanta::network
