/*
 * Turns engagement values into localized text and lets coroutines wait until a sheet or page has
 * gone. The label functions map an enumerator to a text and fall back to one fixed label.
 * notificationHeadline builds on them and on partnerNotificationBody, and engagementErrorMessage
 * picks a text by the exception's type and failure. The two closingOf overloads turn callbacks
 * into a task through a SharedResult, which the callbacks and the wait share, so it outlives the
 * call that made it.
 */
#include "features/engagement/presentation/engagement_shared.h"

#include <gtkmm/label.h>

#include "app/widgets/labels.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "core/async/shared_result.h"

#include "core/localization/relative_time.h"
#include "core/localization/text_direction.h"
#include "core/network/unreachable_message.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::engagement {

std::string feedbackStatusLabel(const l10n::AppLocalizations& t, FeedbackStatus status) {
  switch (status) {
    case FeedbackStatus::received: return t.statusReceived();
    case FeedbackStatus::reviewing: return t.statusReviewing();
    case FeedbackStatus::planned: return t.statusPlanned();
    case FeedbackStatus::inDevelopment: return t.statusInDevelopment();
    case FeedbackStatus::beta: return t.statusBeta();
    case FeedbackStatus::released: return t.statusReleased();
    case FeedbackStatus::declined: return t.statusDeclined();
    case FeedbackStatus::duplicate: return t.statusDuplicate();
  }
  // With no default case above, a compiler's switch warning can point out a status that was added
  // without a label. A value outside the enumerators ends here and reads as received.
  return t.statusReceived();
}

std::string feedbackKindLabel(const l10n::AppLocalizations& t, FeedbackKind kind) {
  switch (kind) {
    case FeedbackKind::feedback: return t.feedbackKindFeedback();
    case FeedbackKind::bug: return t.feedbackKindBug();
    case FeedbackKind::feature: return t.feedbackKindFeature();
  }
  return t.feedbackKindFeedback();
}

std::string announcementCategoryLabel(const l10n::AppLocalizations& t, AnnouncementCategory category) {
  switch (category) {
    case AnnouncementCategory::release: return t.announcementCategoryRelease();
    case AnnouncementCategory::feature: return t.announcementCategoryFeature();
    case AnnouncementCategory::notice: return t.announcementCategoryNotice();
  }
  return t.announcementCategoryRelease();
}

// A case that lacks the data for its text breaks out and falls back to the notification's own
// title. A roadmap update to planned gives the "moved" text with the planned label, one to
// released gives the "voted" text, and one without a status gives the title.
std::string notificationHeadline(const l10n::AppLocalizations& t, const AppNotification& n) {
  switch (n.kind) {
    case AppNotificationKind::requestStatus:
      if (n.status) return t.requestStatusChanged(feedbackStatusLabel(t, *n.status));
      break;
    case AppNotificationKind::roadmapUpdate:
      // This test comes first because the next one accepts released too. An empty optional
      // compares unequal to any status, so no separate check is needed.
      if (n.status == FeedbackStatus::released) return t.roadmapVotedReleased();
      if (n.status) return t.roadmapFollowedMoved(feedbackStatusLabel(t, *n.status));
      break;
    case AppNotificationKind::partnerPlaylist: return partnerNotificationBody(t, n);
    case AppNotificationKind::teamReply: return t.teamReplyNotification(localization::bidiIsolate(n.title));
    default: break;
  }
  return n.title;
}

std::string partnerNotificationBody(const l10n::AppLocalizations& t, const AppNotification& n) {
  // The body serves as the actor's name. Isolating it keeps a name in the other writing direction
  // from reordering the sentence around it.
  const std::string actor = localization::bidiIsolate(n.body);
  // A missing count means one change. Only a single change is described by its event: a count of 3
  // with "item_added" gives the "3 changes" text, and so does a count of 1 with an unknown event,
  // with 1 as its number.
  const std::int64_t count = n.count.value_or(1);
  if (count == 1) {
    const std::string event = n.eventType.value_or("");
    if (event == "item_added") return t.partnerNotificationAdded(actor);
    if (event == "item_removed") return t.partnerNotificationRemoved(actor);
    if (event == "playlist_renamed") return t.partnerNotificationRenamed(actor);
    if (event == "items_reordered") return t.partnerNotificationReordered(actor);
    if (event == "partner_joined") return t.partnerNotificationJoined(actor);
    if (event == "partner_left") return t.partnerNotificationLeft(actor);
  }
  return t.partnerNotificationChanges(count, actor);
}

std::string engagementErrorMessage(const l10n::AppLocalizations& t, const std::exception_ptr& error,
                                   std::optional<bool> deviceHasLink) {
  // Rethrowing is how the type behind an exception_ptr is found. A null error throws nothing and
  // drops through to the general text at the end.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngagementException& e) {
    switch (e.failure()) {
      case EngagementFailure::rateLimited: {
        const auto seconds = e.retryAfterSeconds();
        // A wait that is unknown or under a minute gets the text without a time: 59 seconds ends
        // here, while 60 goes on to the message that is given the wait.
        if (!seconds || *seconds < 60) return t.engagementRateLimited();
        return localization::throttledMessage(l10n::CatalogueTexts(t), t.localeName(), seconds);
      }
      case EngagementFailure::openLimit: return t.feedbackOpenLimit();
      case EngagementFailure::commentsFull: return t.commentsFull();
      case EngagementFailure::termsNotAccepted: return t.termsNotAccepted();
      case EngagementFailure::invalid: return t.invalidInputError();
      case EngagementFailure::connection: return network::unreachableMessage(t, deviceHasLink);
      case EngagementFailure::notFound:
      case EngagementFailure::unexpected: return t.unexpectedError();
    }
  } catch (...) {
  }
  // Null errors, exceptions of other types and failures outside the switch all arrive here.
  return t.unexpectedError();
}

void setTextOwnDirection(Gtk::Label& label, const std::string& text) {
  widgets::setTextInOwnDirection(label, text, localization::detectTextDirection(text));
}

// This is a plain function, not a coroutine, so the callback is registered at the call and not
// when the task is first awaited.
async::Task<std::any> closingOf(std::shared_ptr<widgets::ModalRoute> route) {
  auto result = std::make_shared<async::SharedResult<std::any>>();
  route->onClosed([result](const std::any& closed) {
    async::Outcome<std::any> outcome;
    outcome.value.emplace(closed);
    result->settle(std::move(outcome));
  });
  return async::SharedResult<std::any>::wait(result);
}

async::Task<void> closingOf(widgets::Navigator& navigator, Gtk::Widget& page) {
  auto result = std::make_shared<async::SharedResult<void>>();
  // Only the address of the page is compared and nothing is read from it, so the check also works
  // when a change has already destroyed the page.
  auto holds = [&navigator, &page] {
    for (int i = 0; i < navigator.depth(); ++i)
      if (navigator.pageAt(i) == &page) return true;
    return false;
  };
  // A page that is not on the navigator settles at once; there would be no later removal to end
  // the wait.
  if (!holds()) {
    result->settle(async::Outcome<void>{});
  } else {
    // The handler needs its own connection to disconnect itself, but connect() returns that only
    // after the handler is made. The shared pointer is captured empty and filled by the
    // assignment.
    auto changed = std::make_shared<sigc::connection>();
    *changed = navigator.signalChanged().connect([result, holds, changed] {
      // A change that leaves the page in the stack, such as a push on top of it, keeps the wait
      // going.
      if (holds()) return;
      result->settle(async::Outcome<void>{});
      changed->disconnect();
    });
    // A navigator that goes takes its pages with it.
    navigator.signal_unrealize().connect([result] { result->settle(async::Outcome<void>{}); });
  }
  return async::SharedResult<void>::wait(result);
}

}  // namespace corvanta::engagement
