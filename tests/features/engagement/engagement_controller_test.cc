/*
 * Drives the notification inbox, the user's feedback list and the notification preferences against
 * a scripted server, and checks both the state they publish and the requests they send. A test
 * scripts its routes before the first watch, because watching loads the controller, and holds the
 * watch because the controller is disposed without it. Request counts are the main evidence: a
 * successful change reads its list again, while a refused one normally leaves the count alone. The
 * preferences tests also watch the inbox, since a published preference change reloads it.
 */
#include "features/engagement/application/engagement_controller.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "app/startup/core_wiring.h"
#include "core/refresh/stale_refresh.h"
#include "tests/core/async/run_task.h"
#include "tests/features/engagement/engagement_test_support.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;
using testing_support::failureOf;
using testing_support::watchLoaded;

// Broadcast ids are the part after the last colon: "team:2026:spring" gives "spring" and "b:"
// gives an empty id, which is still sent. The first broadcast is already read and is sent too,
// while s1 is left out because it is not a broadcast. The count of 1 is what lets markRead go
// ahead.
constexpr const char* kInbox =
    R"({"fetched_at":"2026-04-02T08:30:00+02:00","unread_count":1,"items":[)"
    R"({"id":"team:2026:spring","kind":"broadcast","is_unread":false},)"
    R"({"id":"s1","kind":"request_status","status":"planned","is_unread":true},)"
    R"({"id":"b:","kind":"broadcast"}]})";

TEST(NotificationsControllerTest, MarkReadSendsTheListsBroadcastsAndTimeThenReloads) {
  EngagementHarness h;
  // The second answer is for the reload after marking; its zero count makes the later markRead
  // call do nothing.
  h.server.onSequence("GET", h.at("/notifications"),
                      {ScriptedResponse::json(200, kInbox), ScriptedResponse::json(200, R"({"items":[],"unread_count":0})")});
  h.server.on("POST", h.at("/notifications/read"), ScriptedResponse::json(204, ""));
  auto watching = watchLoaded(*h.container, notificationsControllerProvider);
  EXPECT_EQ(h.server.requests().back().query, "locale=en");

  auto& inbox = h.container->controller(notificationsControllerProvider);
  ASSERT_TRUE(corvanta::test::runTask(inbox.markRead()).ok());
  EXPECT_EQ(h.server.count("POST", h.at("/notifications/read")), 1u);
  // Index 0 is the first load and index 1 the POST; the reload comes after it.
  const auto& sent = h.server.requests()[1];
  // The boundary is the list's own fetch time turned into UTC: 08:30 at +02:00 becomes 06:30Z.
  // Using the list's time keeps anything that arrived after the fetch unread.
  EXPECT_EQ(sent.body, R"({"read_through":"2026-04-02T06:30:00.000Z","broadcast_ids":["spring",""]})");
  EXPECT_EQ(h.server.count("GET", h.at("/notifications")), 2u);
  EXPECT_EQ(inbox.state().valueOrNull()->unreadCount, 0);

  // Nothing unread: nothing sent, nothing reloaded.
  ASSERT_TRUE(corvanta::test::runTask(inbox.markRead()).ok());
  EXPECT_EQ(h.server.requests().size(), 3u);
}

TEST(NotificationsControllerTest, MarkReadWithoutTheFetchTimeSendsNothing) {
  EngagementHarness h;
  // The answer has unread items but no fetched_at, so markRead has no boundary to send. It fails
  // before reaching the network, and the first load stays the single request.
  h.server.on("GET", h.at("/notifications"),
              ScriptedResponse::json(200, R"({"unread_count":2,"items":[{"id":"x","kind":"team_reply","is_unread":true}]})"));
  auto watching = watchLoaded(*h.container, notificationsControllerProvider);
  auto outcome = corvanta::test::runTask(h.container->controller(notificationsControllerProvider).markRead());
  try {
    std::rethrow_exception(outcome.error);
  } catch (const EngagementException& e) {
    EXPECT_EQ(e.message(), "Notification boundary unavailable");
    EXPECT_EQ(e.failure(), EngagementFailure::unexpected);
  }
  EXPECT_EQ(h.server.requests().size(), 1u);
}

TEST(NotificationsControllerTest, DismissingABroadcastAndTheStaleRefresh) {
  EngagementHarness h;
  h.server.on("GET", h.at("/notifications"), ScriptedResponse::json(200, kInbox));
  h.server.on("POST", h.at("/notifications/broadcasts/spring/read"), ScriptedResponse::json(204, ""));
  auto watching = watchLoaded(*h.container, notificationsControllerProvider);
  ASSERT_TRUE(corvanta::test::runTask(h.container->controller(notificationsControllerProvider).dismissBroadcast("spring")).ok());
  EXPECT_EQ(h.server.count("GET", h.at("/notifications")), 2u);

  // Scripting the same path again replaces the 204, so the second dismissal fails. The inbox is
  // not read again and its GET count stays at 2.
  h.server.on("POST", h.at("/notifications/broadcasts/spring/read"), ScriptedResponse::json(500, "{}"));
  EXPECT_EQ(failureOf(corvanta::test::runTask(
                          h.container->controller(notificationsControllerProvider).dismissBroadcast("spring"))
                          .error),
            EngagementFailure::unexpected);
  EXPECT_EQ(h.server.count("GET", h.at("/notifications")), 2u);

  // Nothing here awaits this reload, so the test polls until the third GET shows up.
  refreshNotifications(*h.container);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return h.server.count("GET", h.at("/notifications")) == 3u; }));
}

TEST(MyFeedbackControllerTest, SubmitCountsAndReloadsOnlyOnSuccess) {
  EngagementHarness h;
  h.server.on("GET", h.at("/feedback"), ScriptedResponse::json(200, R"({"items":[]})"));
  // The first submission is accepted and the second gets 409, which becomes openLimit. The refusal
  // adds neither an event nor a GET, so the counts stay at 1 and 2.
  h.server.onSequence("POST", h.at("/feedback"),
                      {ScriptedResponse::json(201, R"({"id":"f1","body":"Idea"})"), ScriptedResponse::json(409, "{}")});
  auto watching = watchLoaded(*h.container, myFeedbackControllerProvider);
  auto& feedback = h.container->controller(myFeedbackControllerProvider);

  auto created = corvanta::test::runTask(feedback.submit("Idea", "hub", std::nullopt, FeedbackKind::feature));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value->body, "Idea");
  EXPECT_EQ(*h.events, std::vector<std::string>{"feedback_submitted"});
  EXPECT_EQ(h.server.count("GET", h.at("/feedback")), 2u);

  auto refused = corvanta::test::runTask(feedback.submit("More", "hub", std::nullopt, FeedbackKind::bug));
  EXPECT_EQ(failureOf(refused.error), EngagementFailure::openLimit);
  EXPECT_EQ(h.events->size(), 1u);
  EXPECT_EQ(h.server.count("GET", h.at("/feedback")), 2u);
  EXPECT_TRUE(feedback.state().hasValue());
}

TEST(MyFeedbackControllerTest, RefreshKeepsTheListUntilItsOutcome) {
  EngagementHarness h;
  h.server.onSequence("GET", h.at("/feedback"),
                      {ScriptedResponse::json(200, R"({"items":[{"id":"a"}]})"), ScriptedResponse::json(503, "{}")});
  auto watching = watchLoaded(*h.container, myFeedbackControllerProvider);
  auto& feedback = h.container->controller(myFeedbackControllerProvider);
  // The task succeeds even though the server answered 503: the failure is put in the state, beside
  // the old list, so the item loaded first can still be shown.
  EXPECT_TRUE(corvanta::test::runTask(feedback.refresh()).ok());
  EXPECT_TRUE(feedback.state().hasError());
  EXPECT_EQ(feedback.state().valueOrNull()->items.size(), 1u);
}

TEST(NotificationPreferencesControllerTest, OnlyTheLastOfQuickChangesPublishes) {
  EngagementHarness h;
  h.server.on("GET", h.at("/preferences"), ScriptedResponse::json(200, "{}"));
  h.server.on("GET", h.at("/notifications"), ScriptedResponse::json(200, R"({"items":[]})"));
  // The two changes travel on their own connections: each is answered by what it asks.
  h.server.onHandler("PATCH", h.at("/preferences"), [](const corvanta::test::RecordedRequest& r) {
    return r.body == R"({"request_updates":false})" ? ScriptedResponse::json(500, "{}")
                                                     : ScriptedResponse::json(200, R"({"product_updates":false})");
  });
  auto watching = watchLoaded(*h.container, notificationPreferencesControllerProvider);
  auto inbox = watchLoaded(*h.container, notificationsControllerProvider);
  auto& preferences = h.container->controller(notificationPreferencesControllerProvider);

  async::TaskScope scope;
  std::optional<async::Outcome<void>> first, second;
  async::spawn(scope, preferences.setPreferences({.requestUpdates = false}),
               [&first](async::Outcome<void> o) { first = o; });
  async::spawn(scope, preferences.setPreferences({.productUpdates = false}),
               [&second](async::Outcome<void> o) { second = o; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return first && second; }));
  // The first change was overtaken by the second, so its 500 is dropped: it neither fails its
  // caller nor replaces the published preferences.
  EXPECT_TRUE(first->ok());
  EXPECT_TRUE(second->ok());
  EXPECT_FALSE(preferences.state().valueOrNull()->productUpdates);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return h.server.count("GET", h.at("/notifications")) == 2u; }));
}

TEST(NotificationPreferencesControllerTest, AFailureKeepsShownPreferencesOrBecomesTheError) {
  EngagementHarness h;
  // The first controller loads these preferences; the 500 is kept for the one created after it is
  // disposed.
  h.server.onSequence("GET", h.at("/preferences"), {ScriptedResponse::json(200, "{}"), ScriptedResponse::json(500, "{}")});
  h.server.on("GET", h.at("/notifications"), ScriptedResponse::json(200, R"({"items":[]})"));
  h.server.on("PATCH", h.at("/preferences"), ScriptedResponse::json(422, "{}"));
  auto inbox = watchLoaded(*h.container, notificationsControllerProvider);
  {
    // This watch lives in its own block so that leaving the block releases the controller while
    // the inbox stays watched.
    auto watching = watchLoaded(*h.container, notificationPreferencesControllerProvider);
    auto& preferences = h.container->controller(notificationPreferencesControllerProvider);
    // With preferences already on show, the 422 goes to the caller as invalid and the shown state
    // carries no error.
    auto refused = corvanta::test::runTask(preferences.setPreferences({.telegramMessages = true}));
    EXPECT_EQ(failureOf(refused.error), EngagementFailure::invalid);
    EXPECT_TRUE(preferences.state().hasValue());
    EXPECT_FALSE(preferences.state().hasError());
    // Pending work runs before the count is read, so a reload that was merely late would be
    // noticed.
    corvanta::test::drainMainLoop();
    EXPECT_EQ(h.server.count("GET", h.at("/notifications")), 1u);
  }
  corvanta::test::drainMainLoop();  // the controller is disposed; the next one loads anew and fails
  auto watching = watchLoaded(*h.container, notificationPreferencesControllerProvider);
  auto& preferences = h.container->controller(notificationPreferencesControllerProvider);
  ASSERT_TRUE(preferences.state().hasError());
  // With no preferences to keep, the outcome is reversed: the call succeeds and the failure goes
  // into the state. The error is now invalid, from the 422, instead of the one left by the failed
  // load, and this change does reload the inbox.
  EXPECT_TRUE(corvanta::test::runTask(preferences.setPreferences({.telegramMessages = true})).ok());
  EXPECT_EQ(failureOf(preferences.state().errorOrNull()), EngagementFailure::invalid);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return h.server.count("GET", h.at("/notifications")) == 2u; }));
}

TEST(NotificationsControllerTest, TheWiredStaleRefreshReloadsTheInboxFirst) {
  // The application's own wiring is used here, because the list of refresh targets under test
  // comes from it.
  EngagementHarness h(app::coreWiring());
  h.server.on("GET", h.at("/notifications"), ScriptedResponse::json(200, R"({"items":[]})"));
  auto watching = watchLoaded(*h.container, notificationsControllerProvider);
  const auto targets = h.container->read(refresh::staleRefreshTargetsProvider);
  ASSERT_GE(targets.everyScope.size(), 2u);
  // Order matters: the front target is run alone, and it has to be the one that reloads the inbox.
  targets.everyScope.front()(*h.container);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return h.server.count("GET", h.at("/notifications")) == 2u; }));
}

}  // namespace
}  // namespace corvanta::engagement
