#pragma once

// What one notification of the inbox shows and where a tap on it leads, apart from any widget.

#include <optional>
#include <string>

#include "features/engagement/domain/engagement.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::engagement {

enum class NotificationIcon { people, celebration, route, forum, campaign, stars, info };

struct NotificationTap {
  enum class Kind { none, playlistActivity, productTarget };
  Kind kind = Kind::none;
  // The product target's route name ("request", "roadmap", "release_note"); empty otherwise.
  std::string target;
  // The playlist id, or the id handed to the product target.
  std::optional<std::string> id;
  friend bool operator==(const NotificationTap&, const NotificationTap&) = default;
};

struct NotificationCardView {
  std::string title;
  // Under the title: the status sentence of a roadmap update.
  std::optional<std::string> statusLine;
  // Empty: no body line.
  std::string body;
  NotificationIcon icon = NotificationIcon::campaign;
  NotificationTap tap;
};

NotificationIcon notificationIconOf(const AppNotification& notification);
NotificationTap notificationTapOf(const AppNotification& notification);
NotificationCardView notificationCardViewOf(const l10n::AppLocalizations& t, const AppNotification& notification);

}  // namespace corvanta::engagement
