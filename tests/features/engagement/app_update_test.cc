// Versions, the offer and force decisions, the 7-day snooze on a fake clock, the pending update over a
// loopback service, the update links and the store link check; and which announcement is pending as
// what's new.

#include <gtest/gtest.h>

#include "core/async/clock.h"
#include "core/async/fake_clock.h"
#include "core/config/build_constants.h"
#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "features/engagement/application/app_update.h"
#include "features/engagement/application/engagement_controller.h"
#include "tests/core/async/run_task.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/features/engagement/release_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;

TEST(CompareVersionsTest, Table) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.0", "1.0.0", 0},        {"1.0.0+5", "1.0.0", 1},   {"1.10.0", "1.9.0", 1},   {"1.2.x", "1.2.0", 0},
      {" 1.0.0 \n", "1.0.0", 0},  {"", "0", 0},              {"", "0.0.1", -1},        {"2", "1.99.99", 1},
      {"1.0.0+5", "1.0.0.5", 0},  {"1.0.0+", "1.0.0", 0},    {"1. 2", "1.0", 0},       {"1.2 beta", "1.0", 0},
      {"v1.2", "0.2", 0},         {"1.0.0", "1.0.0.1", -1},  {"99999999999999999999", "0", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the arguments must flip the sign, so each row covers both directions.
    EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(AppReleaseTest, OfferAndForceDecisions) {
  struct Case {
    const char* version;
    std::optional<std::string> minSupported;
    std::optional<std::string> nudgeBelow;
    bool newer, forced, offered;
  };
  // All rows are judged against a running version of 1.0.0. A release is forced when the running
  // version is below the minimum, and offered when it is newer and the running version is below
  // the nudge threshold, if there is one. Both limits are exclusive: a threshold of 1.0.0 does not
  // apply to 1.0.0 itself. Forced does not imply offered, as the row with an empty version shows.
  const Case cases[] = {
      {"1.0.0", std::nullopt, std::nullopt, false, false, false},  // the running version itself
      {"1.0", std::nullopt, std::nullopt, false, false, false},
      {"1.0.1", std::nullopt, std::nullopt, true, false, true},
      {"1.0.1", std::nullopt, "1.0.0", true, false, false},  // nudge threshold equal to the running version
      {"1.0.1", std::nullopt, "1.0.1", true, false, true},   // one patch above it
      {"1.0.1", "1.0.0", std::nullopt, true, false, true},   // minimum equal to the running version
      {"1.1.0", "1.0.1", std::nullopt, true, true, true},
      {"", "1.0.0+1", std::nullopt, false, true, false},      // forced whatever its own version
      {"0.9.0", std::nullopt, std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    AppRelease release;
    release.version = c.version;
    release.minSupportedVersion = c.minSupported;
    release.nudgeBelow = c.nudgeBelow;
    // Names the row in any failure below, since the three checks alone would not tell which case
    // broke.
    SCOPED_TRACE(std::string(c.version) + " min " + c.minSupported.value_or("-") + " nudge " + c.nudgeBelow.value_or("-"));
    EXPECT_EQ(release.isNewerThan("1.0.0"), c.newer);
    EXPECT_EQ(release.leavesBehind("1.0.0"), c.forced);
    EXPECT_EQ(release.shouldOfferTo("1.0.0"), c.offered);
  }
}

class UpdateSnoozeTest : public testing::Test {
 protected:
  // A failed task is reported and then read as not snoozed, so the missing value is never
  // dereferenced.
  bool snoozed(const std::string& version) {
    auto outcome = corvanta::test::runTask(store_.isSnoozed(version));
    EXPECT_TRUE(outcome.ok());
    return outcome.ok() && *outcome.value;
  }

  corvanta::test::TempDir dir_;
  // Declared after dir_, whose path it needs, and before store_, which shares it. Tests can thus
  // read and change the stored keys behind the store's back.
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  UpdateSnoozeStore store_{prefs_};
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
};

TEST_F(UpdateSnoozeTest, LastsSevenDaysForExactlyThatVersion) {
  ASSERT_TRUE(corvanta::test::runTask(store_.snooze("1.1.0")).ok());
  EXPECT_EQ(prefs_->getString("update_snoozed_version_v1"), "1.1.0");
  // Seven days after the fake clock's start, written in UTC with milliseconds.
  EXPECT_EQ(prefs_->getString("update_snoozed_until_v1"), "2026-01-08T00:00:00.000Z");
  // Global to the installation: no user id in either key.
  EXPECT_EQ(prefs_->keys(), (std::vector<std::string>{"update_snoozed_version_v1", "update_snoozed_until_v1"}));
  EXPECT_TRUE(snoozed("1.1.0"));
  EXPECT_FALSE(snoozed("1.2.0"));
  EXPECT_FALSE(snoozed("1.1"));  // the text, not the version number
  // Checks both sides of the end: one second before it the version is still snoozed, and at the
  // very instant of the end it no longer is.
  clock_.advance(std::chrono::hours(24 * 7) - std::chrono::seconds(1));
  EXPECT_TRUE(snoozed("1.1.0"));
  clock_.advance(std::chrono::seconds(1));
  EXPECT_FALSE(snoozed("1.1.0"));
}

TEST_F(UpdateSnoozeTest, StoredEndsThatDoNotSnooze) {
  struct Case {
    const char* until;
    bool snoozed;
  };
  // An end counts when it lies ahead of the clock by at most seven days. Anything further away
  // cannot come from a snooze made at the current time, so it is ignored rather than hiding
  // updates for longer; text that is no date is ignored as well.
  const Case cases[] = {
      {"2026-01-08T00:00:00.000Z", true},    // exactly 7 days ahead
      {"2026-01-08T00:00:00.001Z", false},   // a little further: the clock was turned back
      {"2026-01-11T00:00:00Z", false},       // 10 days ahead
      {"2025-12-31T23:59:59Z", false},       // over
      {"next week", false},
      {"", false},
      {"+275760-09-13T00:00:00Z", false},
  };
  // The stored version matches throughout, which leaves the end as the sole deciding value.
  prefs_->setString("update_snoozed_version_v1", "1.1.0");
  for (const Case& c : cases) {
    prefs_->setString("update_snoozed_until_v1", c.until);
    EXPECT_EQ(snoozed("1.1.0"), c.snoozed) << c.until;
  }
  // A version without an end, as a half-written pair would leave it, does not snooze either.
  prefs_->remove("update_snoozed_until_v1");
  EXPECT_FALSE(snoozed("1.1.0"));
}

TEST_F(UpdateSnoozeTest, AFailedWriteIsRaised) {
  // A plain file takes the place of the parent folder, so the preferences file cannot be created.
  // Opening still works, and the error shows up when snooze() writes.
  dir_.write("blocked", "a file where the folder should be");
  UpdateSnoozeStore blocked(storage::Preferences::openSync(dir_.file("blocked/preferences.json")));
  EXPECT_FALSE(corvanta::test::runTask(blocked.snooze("1.1.0")).ok());
}

std::string runningPlus(const std::string& more) { return std::string(config::BuildConstants::clientVersion()) + more; }

class PendingUpdateTest : public testing::Test {
 protected:
  explicit PendingUpdateTest(bool signedIn = true)
      : h_(signedIn ? overrides() : withResolver(overrides())) {}

  std::vector<state::Override> overrides() {
    // The provider's store works on the same preferences as snooze() below, which is how a snooze
    // made by a test reaches the provider.
    return {updateSnoozeStoreProvider.overrideWithValue(std::make_shared<UpdateSnoozeStore>(prefs_))};
  }
  static std::vector<state::Override> withResolver(std::vector<state::Override> overrides) {
    // Added when the test is signed out; a signed-in test keeps the token source that the harness
    // sets up.
    overrides.push_back(telegram_sources::accessTokenResolverProvider.overrideWithValue(
        std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<testing_support::SignedOutTokens>())));
    return overrides;
  }
  // Can be called repeatedly in one test: the tests count on the latest answer for the route
  // replacing the earlier one.
  void serviceAnswers(ScriptedResponse response) { h_.server.on("GET", h_.at("/releases/latest"), response); }
  void serviceAnswers(const std::string& json) { serviceAnswers(ScriptedResponse::json(200, json)); }
  std::optional<PendingUpdate> pending() {
    // Without this the container could hand back the result of an earlier call, and a new answer
    // or snooze would go unnoticed.
    h_.container->invalidate(pendingUpdateProvider);
    auto outcome = corvanta::test::runTask(state::futureOf(h_.container.get(), &pendingUpdateProvider));
    // Service errors must arrive as "nothing pending", so a failed outcome is itself a test
    // failure and not just an empty result.
    EXPECT_TRUE(outcome.ok()) << "the provider never fails";
    return outcome.ok() ? *outcome.value : std::nullopt;
  }
  // A separate store object is enough, because the snooze lives in the preferences and not in the
  // store.
  void snooze(const std::string& version) { ASSERT_TRUE(corvanta::test::runTask(UpdateSnoozeStore(prefs_).snooze(version)).ok()); }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  EngagementHarness h_;
};

TEST_F(PendingUpdateTest, OfferedUnlessSnoozedForcedEvenWhenSnoozed) {
  const std::string newer = runningPlus(".1");
  serviceAnswers(R"({"version":")" + newer + R"(","title":"T","download_url":"https://example.org/d"})");
  auto offered = pending();
  ASSERT_TRUE(offered);
  EXPECT_FALSE(offered->forced);
  EXPECT_EQ(offered->release.version, newer);
  const auto& request = h_.server.requests().back();
  EXPECT_NE(request.query.find("platform=linux"), std::string::npos) << request.query;
  EXPECT_NE(request.query.find("locale=en"), std::string::npos) << request.query;
  EXPECT_EQ(request.header("authorization"), "Bearer tk");

  // The service still gives the same answer; the snooze alone makes the update disappear.
  snooze(newer);
  EXPECT_EQ(pending(), std::nullopt);

  // A snooze of one version does not hide the next.
  const std::string newest = runningPlus(".2");
  // The version is enough: a release without title or link is still pending.
  serviceAnswers(R"({"version":")" + newest + R"("})");
  ASSERT_TRUE(pending());

  // A forced update ignores the snooze of its version.
  snooze(newest);
  // The minimum lies above the running version, which turns the release just snoozed into a forced
  // one.
  serviceAnswers(R"({"version":")" + newest + R"(","min_supported_version":")" + newest + R"("})");
  auto forced = pending();
  ASSERT_TRUE(forced);
  EXPECT_TRUE(forced->forced);
}

TEST_F(PendingUpdateTest, NothingPendingForTheSameVersionOrAnyFailure) {
  const std::string running(config::BuildConstants::clientVersion());
  // The first three are sound answers with nothing to offer: no release, the running version as
  // both release and minimum, and a newer release whose nudge threshold equals the running
  // version. The others are a version of the wrong type, cut-off JSON, a server error and a
  // dropped connection, and they must look the same to the caller.
  const std::vector<ScriptedResponse> answers = {
      ScriptedResponse::json(200, "null"),
      ScriptedResponse::json(200, R"({"version":")" + running + R"(","min_supported_version":")" + running + R"("})"),
      ScriptedResponse::json(200, R"({"version":")" + runningPlus(".1") + R"(","nudge_below":")" + running + R"("})"),
      ScriptedResponse::json(200, R"({"version":42})"),
      ScriptedResponse::json(200, "[1,2"),
      ScriptedResponse::json(500, R"({"detail":"down"})"),
      ScriptedResponse::withMode(ScriptedResponse::Mode::drop),
  };
  for (const auto& answer : answers) {
    serviceAnswers(answer);
    EXPECT_EQ(pending(), std::nullopt) << answer.status << " " << answer.body;
  }
}

class SignedOutPendingUpdateTest : public PendingUpdateTest {
 protected:
  // The flag has to go through the constructor, since the overrides are fixed when the harness is
  // built.
  SignedOutPendingUpdateTest() : PendingUpdateTest(false) {}
};

TEST_F(SignedOutPendingUpdateTest, TheReleaseIsAskedForWithoutAToken) {
  // Uses a forced release to show that a required update also reaches someone who is not signed
  // in.
  serviceAnswers(R"({"version":")" + runningPlus(".1") + R"(","min_supported_version":")" + runningPlus(".1") + R"("})");
  auto forced = pending();
  ASSERT_TRUE(forced);
  EXPECT_TRUE(forced->forced);
  EXPECT_EQ(h_.server.requests().back().header("authorization"), "");
}

TEST(UpdateDestinationsTest, OnlyAbsoluteHttpsLinks) {
  struct Case {
    std::optional<std::string> url;
    bool destination;
  };
  // A link needs the https scheme in any letter case, a host, no spaces and valid percent escapes.
  // Spaces are not trimmed, so a leading one is enough to refuse the link.
  const Case cases[] = {
      {"https://example.org/download?build=5#linux", true},
      {"HTTPS://Example.org/download", true},
      {std::nullopt, false},
      {"", false},
      {"http://example.org/download", false},
      {"file:///usr/bin/sh", false},
      {"javascript:alert(1)", false},
      {"tg://resolve?domain=x", false},
      {"/download", false},
      {"example.org/download", false},
      {"https://", false},
      {"https:///path-without-host", false},
      {"https://exa mple.org/", false},
      {"https://example.org/%zz", false},
      {" https://example.org/", false},
  };
  for (const Case& c : cases) {
    AppRelease release;
    release.downloadUrl = c.url;
    const auto destinations = updateDestinations(release);
    if (c.destination) {
      EXPECT_EQ(destinations, std::vector<std::string>{*c.url}) << *c.url;
    } else {
      EXPECT_TRUE(destinations.empty()) << c.url.value_or("(none)");
    }
  }
}

TEST(StoreReviewServiceTest, TheStoreLinkCheckAndANoOpRequest) {
  const std::string id = "app.corvanta.Corvanta";
  struct Case {
    const char* link;
    bool valid;
  };
  // Scheme, host, path and the id parameter must all match. Further query parameters and the
  // explicit default port 443 are accepted, while another port, a user name or a fragment is not.
  const Case cases[] = {
      {"https://play.google.com/store/apps/details?id=app.corvanta.Corvanta", true},
      {"https://play.google.com:443/store/apps/details?hl=fa&id=app.corvanta.Corvanta", true},
      {"", false},
      {"http://play.google.com/store/apps/details?id=app.corvanta.Corvanta", false},
      {"https://play.google.com/store/apps/details?id=another.app", false},
      {"https://play.google.com/store/apps/details", false},
      {"https://play.google.com/store/apps/details?id=app.corvanta.Corvanta#reviews", false},
      {"https://user@play.google.com/store/apps/details?id=app.corvanta.Corvanta", false},
      {"https://play.google.com:8443/store/apps/details?id=app.corvanta.Corvanta", false},
      {"https://play.google.com/store/apps/dev?id=app.corvanta.Corvanta", false},
      {"https://example.org/store/apps/details?id=app.corvanta.Corvanta", false},
      {"not a link", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreReviewService::validPlayLink(c.link, id).has_value(), c.valid) << c.link;

  // With no link configured there is no store page to open, yet asking for a review must still
  // complete without an error.
  StoreReviewService service("", id, "linux");
  EXPECT_EQ(service.storeLink(), std::nullopt);
  EXPECT_TRUE(corvanta::test::runTask(service.requestAtMoment()).ok());
}

// ---- what's new ----

std::string whatsNewAnnouncementJson(const std::string& id) {
  // The id is pasted in without escaping, so it must not contain quotes or backslashes.
  return R"({"id":")" + id + R"(","title":"Title )" + id + R"(","body":"","category":"release","published_at":"2026-11-01T10:00:00Z"})";
}

class PendingWhatsNewTest : public testing::Test {
 protected:
  // Sets both answers that the pending announcement depends on. The order of ids is the order of
  // the list, with the first as its head, and an empty seen yields preferences without a seen id.
  void serviceHas(const std::vector<std::string>& ids, std::optional<std::string> seen) {
    std::string list = R"({"items":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + whatsNewAnnouncementJson(ids[i]);
    list += "]}";
    h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(200, list));
    h_.server.on("GET", h_.at("/preferences"),
                 ScriptedResponse::json(200, seen ? R"({"whats_new_seen_id":")" + *seen + R"("})" : "{}"));
  }
  // Unlike pending() above, this invalidates nothing. A test that changes an answer after the
  // first read must invalidate the provider that loaded it.
  std::optional<std::string> pendingId() {
    auto outcome = corvanta::test::runTask(state::futureOf(h_.container.get(), &pendingWhatsNewProvider));
    EXPECT_TRUE(outcome.ok());
    return outcome.ok() && *outcome.value ? std::optional<std::string>((*outcome.value)->id) : std::nullopt;
  }

  EngagementHarness h_;
};

TEST_F(PendingWhatsNewTest, OnlyTheHeadOfTheListAndOnlyWhenNotSeen) {
  serviceHas({"B", "A"}, "A");
  EXPECT_EQ(pendingId(), "B");
  // The list stays the same in this test, so refreshing the preferences is enough to have the
  // pending announcement worked out again.
  h_.container->invalidate(notificationPreferencesControllerProvider);
  serviceHas({"B", "A"}, "B");
  EXPECT_EQ(pendingId(), std::nullopt);  // A was never seen, but B heads the list
  serviceHas({"B", "A"}, std::nullopt);
  h_.container->invalidate(notificationPreferencesControllerProvider);
  // With no seen id stored, the head counts as not yet seen.
  EXPECT_EQ(pendingId(), "B");
}

TEST_F(PendingWhatsNewTest, NothingForAnEmptyListOrAFailure) {
  serviceHas({}, std::nullopt);
  EXPECT_EQ(pendingId(), std::nullopt);

  serviceHas({"B"}, std::nullopt);
  // Replaces the list that serviceHas() has just set and leaves the preferences sound, so the
  // failing list is the one cause tested.
  h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(500, "{}"));
  h_.container->invalidate(announcementsProvider);
  EXPECT_EQ(pendingId(), std::nullopt);

  serviceHas({"B"}, std::nullopt);
  // The reverse case: the list is available but the seen id is unknown. Nothing is shown then,
  // rather than risking an announcement the user has already seen.
  h_.server.on("GET", h_.at("/preferences"), ScriptedResponse::json(503, "{}"));
  // Both must be loaded again: the list failed in the step before, and the preferences may still
  // hold their earlier good answer.
  h_.container->invalidate(announcementsProvider);
  h_.container->invalidate(notificationPreferencesControllerProvider);
  EXPECT_EQ(pendingId(), std::nullopt);
}

}  // namespace
}  // namespace corvanta::engagement
