#pragma once

// The texts every engagement screen shares: status, kind and category labels, notification
// headlines and the user text of an engagement error. Every engagement error shown to the user goes
// through engagementErrorMessage.

#include <any>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/engagement/domain/engagement.h"

namespace Gtk {
class Label;
class Widget;
}  // namespace Gtk

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::widgets {
class ModalRoute;
class Navigator;
}  // namespace corvanta::widgets

namespace corvanta::engagement {

std::string feedbackStatusLabel(const l10n::AppLocalizations& t, FeedbackStatus status);
std::string feedbackKindLabel(const l10n::AppLocalizations& t, FeedbackKind kind);
std::string announcementCategoryLabel(const l10n::AppLocalizations& t, AnnouncementCategory category);
std::string notificationHeadline(const l10n::AppLocalizations& t, const AppNotification& notification);
// "<actor> removed a track", "4 changes from <actor>", ... with the actor isolated.
std::string partnerNotificationBody(const l10n::AppLocalizations& t, const AppNotification& notification);
// The text of any error: an EngagementException by its failure, anything else the general text.
// `deviceHasLink` chooses between the connection and the service texts of a connection failure.
std::string engagementErrorMessage(const l10n::AppLocalizations& t, const std::exception_ptr& error,
                                   std::optional<bool> deviceHasLink = std::nullopt);

// Sets `text` on `label` in the direction detected from the text itself, lined up with the page.
void setTextOwnDirection(Gtk::Label& label, const std::string& text);

// The result a sheet or dialog closed with (empty when dismissed without one). Never ends when its
// host goes first (the route then ends silently).
async::Task<std::any> closingOf(std::shared_ptr<widgets::ModalRoute> route);
// Ends when no route of `navigator` holds `page` any more (popped or replaced), or the navigator goes.
async::Task<void> closingOf(widgets::Navigator& navigator, Gtk::Widget& page);

}  // namespace corvanta::engagement
