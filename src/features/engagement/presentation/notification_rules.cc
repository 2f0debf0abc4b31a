/*
 * Turns a notification into plain values for its card: title, status sentence, body, icon and tap
 * target. notificationCardViewOf puts the view together and calls the other two functions, which
 * depend on the notification alone and need no texts. For example, a roadmap update with status
 * released gets the celebration icon, the released sentence under its own title, and a tap to
 * "roadmap" with its feedback id.
 */
#include "features/engagement/presentation/notification_rules.h"

#include "features/engagement/presentation/engagement_shared.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

NotificationIcon notificationIconOf(const AppNotification& notification) {
  switch (notification.kind) {
    case AppNotificationKind::partnerPlaylist:
      return NotificationIcon::people;
    case AppNotificationKind::roadmapUpdate:
      // A missing status compares unequal to released, so such an update gets the route icon.
      return notification.status == FeedbackStatus::released ? NotificationIcon::celebration : NotificationIcon::route;
    case AppNotificationKind::requestStatus:
    case AppNotificationKind::teamReply:
      return NotificationIcon::forum;
    case AppNotificationKind::announcement:
      if (notification.category == AnnouncementCategory::feature) return NotificationIcon::stars;
      if (notification.category == AnnouncementCategory::notice) return NotificationIcon::info;
      return NotificationIcon::campaign;
    case AppNotificationKind::broadcast:
    case AppNotificationKind::newMedia:
      break;
  }
  return NotificationIcon::campaign;
}

NotificationTap notificationTapOf(const AppNotification& notification) {
  NotificationTap tap;
  if (notification.kind == AppNotificationKind::partnerPlaylist) {
    // Without a playlist id the tap stays at Kind::none and the card leads nowhere.
    if (notification.playlistId) {
      tap.kind = NotificationTap::Kind::playlistActivity;
      tap.id = notification.playlistId;
    }
    return tap;
  }
  switch (notification.kind) {
    case AppNotificationKind::announcement:
      tap.target = "release_note";
      tap.id = notification.announcementId;
      break;
    case AppNotificationKind::requestStatus:
      tap.target = "request";
      tap.id = notification.feedbackId;
      break;
    case AppNotificationKind::roadmapUpdate:
    case AppNotificationKind::teamReply:
      tap.target = "roadmap";
      tap.id = notification.feedbackId;
      break;
    default:
      // The remaining kinds, such as broadcast and newMedia, leave before the kind is set, so
      // their tap stays none with an empty target.
      return tap;
  }
  tap.kind = NotificationTap::Kind::productTarget;
  return tap;
}

NotificationCardView notificationCardViewOf(const l10n::AppLocalizations& t, const AppNotification& notification) {
  NotificationCardView view;
  // The title is built from the status only when there is one; a status change without it falls
  // through to the notification's own title.
  if (notification.kind == AppNotificationKind::requestStatus && notification.status) {
    view.title = t.requestStatusChanged(feedbackStatusLabel(t, *notification.status));
  } else if (notification.kind == AppNotificationKind::teamReply) {
    view.title = notificationHeadline(t, notification);
  } else {
    view.title = notification.title;
  }
  // Without a status there is no sentence to give, and statusLine stays unset.
  if (notification.kind == AppNotificationKind::roadmapUpdate && notification.status) {
    view.statusLine = *notification.status == FeedbackStatus::released
                          ? t.roadmapVotedReleased()
                          : t.roadmapFollowedMoved(feedbackStatusLabel(t, *notification.status));
  }
  view.body = notification.kind == AppNotificationKind::partnerPlaylist ? partnerNotificationBody(t, notification)
                                                                        : notification.body;
  view.icon = notificationIconOf(notification);
  view.tap = notificationTapOf(notification);
  return view;
}

}  // namespace corvanta::engagement
