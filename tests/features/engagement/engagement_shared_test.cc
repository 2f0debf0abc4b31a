/*
 * Checks the exact English text that people read for statuses, notifications and failures. Enum
 * values, notification fields or exceptions go straight into the label functions, with no server
 * or widget between. Most tests walk a table of cases, so a new wording rule usually means a new
 * row. Two rules run through them: inserted names and titles are wrapped in isolate marks, and
 * input without a sentence of its own falls back to a general one or to the title.
 */
#include "features/engagement/presentation/engagement_shared.h"

#include <gtest/gtest.h>

#include "core/json/json_format_error.h"
#include "core/network/unreachable_message.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::engagement {
namespace {

// U+2068 opens a span whose direction follows its own first strong character and U+2069 closes it,
// so a right-to-left name cannot reorder the English around it.
const std::string kLri = "\u2068";
const std::string kPdi = "\u2069";

class EngagementLabelsTest : public testing::Test {
 protected:
  std::unique_ptr<l10n::AppLocalizations> en_ = l10n::lookupAppLocalizations("en");

  // The last argument is fixed to true here; the connection case also passes false, because that
  // argument changes its wording.
  std::string errorText(std::exception_ptr error) { return engagementErrorMessage(*en_, error, true); }
  static std::exception_ptr refusal(EngagementFailure failure, std::optional<std::int64_t> retryAfter = std::nullopt) {
    return std::make_exception_ptr(EngagementException("The request was refused", failure, retryAfter));
  }
};

// The word feature has two labels: a feedback kind reads "Feature request", an announcement
// category "New feature".
TEST_F(EngagementLabelsTest, StatusKindAndCategoryLabels) {
  EXPECT_EQ(feedbackStatusLabel(*en_, FeedbackStatus::reviewing), "Under review");
  EXPECT_EQ(feedbackStatusLabel(*en_, FeedbackStatus::beta), "In beta");
  EXPECT_EQ(feedbackStatusLabel(*en_, FeedbackStatus::declined), "Not planned");
  EXPECT_EQ(feedbackKindLabel(*en_, FeedbackKind::bug), "Problem");
  EXPECT_EQ(feedbackKindLabel(*en_, FeedbackKind::feature), "Feature request");
  EXPECT_EQ(announcementCategoryLabel(*en_, AnnouncementCategory::feature), "New feature");
}

TEST_F(EngagementLabelsTest, NotificationHeadlines) {
  struct Case {
    AppNotificationKind kind;
    std::optional<FeedbackStatus> status;
    std::string expected;
  };
  // A status is used for requests and roadmap updates. Without one, a request shows its bare
  // title, and a broadcast ignores the status it carries. Released has a sentence of its own,
  // while beta is named inside the general one.
  const std::vector<Case> cases = {
      {AppNotificationKind::requestStatus, FeedbackStatus::planned, "Your request: Planned"},
      {AppNotificationKind::requestStatus, std::nullopt, "Title"},
      {AppNotificationKind::roadmapUpdate, FeedbackStatus::released, "Something you asked for is now out."},
      {AppNotificationKind::roadmapUpdate, FeedbackStatus::beta, "A request you follow moved to In beta."},
      {AppNotificationKind::teamReply, std::nullopt, "The Corvanta team answered on \u201c" + kLri + "Title" + kPdi + "\u201d."},
      {AppNotificationKind::broadcast, FeedbackStatus::planned, "Title"},
      {AppNotificationKind::announcement, std::nullopt, "Title"},
  };
  for (const auto& c : cases) {
    AppNotification n;
    n.kind = c.kind;
    n.status = c.status;
    n.title = "Title";
    EXPECT_EQ(notificationHeadline(*en_, n), c.expected) << nameOf(c.kind);
  }
}

TEST_F(EngagementLabelsTest, PartnerPlaylistSentences) {
  struct Case {
    std::optional<std::int64_t> count;
    std::optional<std::string> event;
    std::string expected;
  };
  const std::string actor = kLri + "Sara" + kPdi;
  // An event gets its own sentence when it is known and the count is 1 or missing. Four removals
  // therefore become "4 changes", and an unknown or missing event becomes "1 change".
  const std::vector<Case> cases = {
      {1, "item_removed", actor + " removed a track"},
      {std::nullopt, "partner_joined", actor + " joined the playlist"},
      {4, "item_removed", "4 changes from " + actor},
      {std::nullopt, "cover_changed", "1 change from " + actor},
      {1, std::nullopt, "1 change from " + actor},
  };
  for (const auto& c : cases) {
    AppNotification n;
    n.kind = AppNotificationKind::partnerPlaylist;
    // For this kind the body carries the partner's name, not a sentence.
    n.body = "Sara";
    n.count = c.count;
    n.eventType = c.event;
    EXPECT_EQ(partnerNotificationBody(*en_, n), c.expected);
    // The headline is the same sentence as the body, so the notification's title is not used.
    EXPECT_EQ(notificationHeadline(*en_, n), c.expected);
  }
}

TEST_F(EngagementLabelsTest, ErrorTextsByFailure) {
  EXPECT_EQ(errorText(refusal(EngagementFailure::rateLimited)), "Too many in one hour. Try again a little later.");
  // The wait is given in seconds and named in whole minutes: 59 is under a minute and reads like
  // no wait at all, 60 gives "1 minute" and 120 the plural "2 minutes".
  EXPECT_EQ(errorText(refusal(EngagementFailure::rateLimited, 59)), "Too many in one hour. Try again a little later.");
  EXPECT_EQ(errorText(refusal(EngagementFailure::rateLimited, 60)), "Too many requests. Try again in 1 minute.");
  EXPECT_EQ(errorText(refusal(EngagementFailure::rateLimited, 120)), "Too many requests. Try again in 2 minutes.");
  EXPECT_EQ(errorText(refusal(EngagementFailure::openLimit)),
            "Open request limit reached. Submit a new request after one closes.");
  EXPECT_EQ(errorText(refusal(EngagementFailure::commentsFull)), "Comment limit reached for this request.");
  EXPECT_EQ(errorText(refusal(EngagementFailure::termsNotAccepted)),
            "Sign in again to accept the terms of service, then post your comment.");
  EXPECT_EQ(errorText(refusal(EngagementFailure::invalid)),
            "That information was not accepted. Check what you entered and try again.");
  const std::string general = "Something went wrong. Please try again.";
  EXPECT_EQ(errorText(refusal(EngagementFailure::notFound)), general);
  EXPECT_EQ(errorText(refusal(EngagementFailure::unexpected)), general);
  // Exceptions of other types end in the general sentence too, so details such as "not a list" do
  // not reach the reader.
  EXPECT_EQ(errorText(std::make_exception_ptr(json::JsonFormatError("items", "not a list"))), general);
  EXPECT_EQ(errorText(std::make_exception_ptr(std::logic_error("state"))), general);
  // The expected text is taken from the shared network message, so a change of its wording does
  // not break this test.
  EXPECT_EQ(errorText(refusal(EngagementFailure::connection)), network::unreachableMessage(*en_, true));
  EXPECT_EQ(engagementErrorMessage(*en_, refusal(EngagementFailure::connection), false),
            network::unreachableMessage(*en_, false));
}

}  // namespace
}  // namespace corvanta::engagement
