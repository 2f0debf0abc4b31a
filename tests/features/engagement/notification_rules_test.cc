// What each kind of notification shows and where a tap on it leads.

#include "features/engagement/presentation/notification_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::engagement {
namespace {

// One row of the table: a notification and everything its card should show. The label in "what"
// names the row in failure messages.
struct NotificationRuleCase {
  const char* what;
  AppNotification notification;
  // Null means that the card must show some title other than the notification's own.
  const char* title;
  std::optional<std::string> statusLine;
  const char* body;
  NotificationIcon icon;
  NotificationTap tap;
};

// Fills in a title, body and feedback id for every kind, so a kind that ignores one of them is
// seen to do so.
AppNotification notificationRuleOf(AppNotificationKind kind, std::optional<FeedbackStatus> status = std::nullopt) {
  AppNotification n;
  n.id = "n1";
  n.kind = kind;
  n.title = "Own title";
  n.body = "Own body";
  n.status = status;
  n.feedbackId = "f1";
  return n;
}

// A tap that leads to a named place in the app; an empty id is kept as empty.
NotificationTap targetTap(const char* target, std::optional<std::string> id) {
  return {NotificationTap::Kind::productTarget, target, std::move(id)};
}

TEST(NotificationRulesTest, EachKindShowsItsTextsIconAndTap) {
  using K = AppNotificationKind;
  std::vector<NotificationRuleCase> cases;
  // The status goes into the title here, which replaces the notification's own, so no separate
  // status line is expected.
  cases.push_back({"request status with status", notificationRuleOf(K::requestStatus, FeedbackStatus::planned),
                   "Your request: Planned", std::nullopt, "Own body", NotificationIcon::forum,
                   targetTap("request", "f1")});
  // Without a status there is nothing to build that title from, and the notification's own is
  // used.
  cases.push_back({"request status without status", notificationRuleOf(K::requestStatus), "Own title", std::nullopt,
                   "Own body", NotificationIcon::forum, targetTap("request", "f1")});
  // For roadmap updates the status goes into a line below the title instead. Released also gets
  // its own sentence and icon, while other statuses are named in a general sentence.
  cases.push_back({"roadmap update released", notificationRuleOf(K::roadmapUpdate, FeedbackStatus::released),
                   "Own title", "Something you asked for is now out.", "Own body", NotificationIcon::celebration,
                   targetTap("roadmap", "f1")});
  cases.push_back({"roadmap update moved", notificationRuleOf(K::roadmapUpdate, FeedbackStatus::beta), "Own title",
                   "A request you follow moved to In beta.", "Own body", NotificationIcon::route,
                   targetTap("roadmap", "f1")});
  cases.push_back({"roadmap update without status", notificationRuleOf(K::roadmapUpdate), "Own title", std::nullopt,
                   "Own body", NotificationIcon::route, targetTap("roadmap", "f1")});
  {
    // A broadcast leads nowhere: its tap is the default one although the feedback id is set. Its
    // empty body stays empty.
    auto broadcast = notificationRuleOf(K::broadcast);
    broadcast.body.clear();
    cases.push_back({"broadcast", broadcast, "Own title", std::nullopt, "", NotificationIcon::campaign, {}});
  }
  {
    // Announcements open by their announcement id "a9", not by the feedback id "f1" that is also
    // present.
    auto release = notificationRuleOf(K::announcement);
    release.announcementId = "a9";
    cases.push_back({"release note", release, "Own title", std::nullopt, "Own body", NotificationIcon::campaign,
                     targetTap("release_note", "a9")});
    auto feature = release;
    feature.category = AnnouncementCategory::feature;
    cases.push_back({"feature announcement", feature, "Own title", std::nullopt, "Own body", NotificationIcon::stars,
                     targetTap("release_note", "a9")});
    // With no announcement id the target is still the release note, but with no id; the feedback
    // id is not used in its place.
    auto notice = notificationRuleOf(K::announcement);
    notice.category = AnnouncementCategory::notice;
    cases.push_back({"notice without announcement id", notice, "Own title", std::nullopt, "Own body",
                     NotificationIcon::info, targetTap("release_note", std::nullopt)});
  }
  {
    auto partner = notificationRuleOf(K::partnerPlaylist);
    partner.playlistId = "p7";
    partner.eventType = "item_added";
    partner.count = 3;
    // An event name the rules do not know, with no count and no playlist, must still give a
    // readable sentence, and its tap falls back to the default.
    auto unknownEvent = partner;
    unknownEvent.eventType = "teleported";
    unknownEvent.count.reset();
    unknownEvent.playlistId.reset();
    const auto en = l10n::lookupAppLocalizations("en");
    NotificationRuleCase withId{"partner playlist", partner, "Own title", std::nullopt, "",
                                NotificationIcon::people, {NotificationTap::Kind::playlistActivity, "", "p7"}};
    NotificationRuleCase withoutId{"partner playlist, unknown event, no id", unknownEvent, "Own title",
                                   std::nullopt, "", NotificationIcon::people, {}};
    // These two are checked here and not added to the table, because their sentence is tested only
    // for replacing the body and not being empty. The title and body given in the rows are not
    // compared.
    for (auto* c : {&withId, &withoutId}) {
      const auto view = notificationCardViewOf(*en, c->notification);
      SCOPED_TRACE(c->what);
      // The partner sentence replaces the body and names the actor.
      EXPECT_NE(view.body, "Own body");
      EXPECT_FALSE(view.body.empty());
      EXPECT_EQ(view.icon, c->icon);
      EXPECT_EQ(view.tap, c->tap);
    }
  }
  {
    // The feedback id of a team reply is opened on the roadmap, unlike a request status, which
    // opens the request.
    auto reply = notificationRuleOf(K::teamReply);
    reply.feedbackId = "r5";
    cases.push_back({"team reply", reply, nullptr, std::nullopt, "Own body", NotificationIcon::forum,
                     targetTap("roadmap", "r5")});
  }

  const auto en = l10n::lookupAppLocalizations("en");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto view = notificationCardViewOf(*en, c.notification);
    if (c.title) EXPECT_EQ(view.title, c.title);
    else EXPECT_NE(view.title, c.notification.title);  // the team reply's headline, not its own title
    EXPECT_EQ(view.statusLine, c.statusLine);
    EXPECT_EQ(view.body, c.body);
    EXPECT_EQ(view.icon, c.icon);
    EXPECT_EQ(view.tap, c.tap);
  }
}

}  // namespace
}  // namespace corvanta::engagement
