#pragma once

// The Home inbox card: unread replies from support and the newest unread notification, each as a
// card that opens where they wait. Empty when nothing is unread.

#include <gtkmm/box.h>

#include <cstdint>
#include <string>

#include "features/engagement/application/product_inbox.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/engagement/presentation/notifications_screen.h"

namespace corvanta::engagement {

// The line under the notification's headline: with nothing more, a roadmap update's own title (its
// headline is the status sentence), else its body (empty: no line); otherwise "and N more".
std::string inboxSubtitleOf(const l10n::AppLocalizations& t, const AppNotification& notification, std::int64_t more);

class ProductInboxCard : public Gtk::Box {
 public:
  ProductInboxCard(FeedbackSheetHost host, OpenProductTarget openTarget, OpenChat onOpenChat);

  // The support card, or null.
  Gtk::Button* supportCard() const { return support_; }
  // The notification card, or null.
  Gtk::Button* notificationCard() const { return notification_; }

 private:
  void render();

  FeedbackSheetHost host_;
  OpenProductTarget openTarget_;
  OpenChat onOpenChat_;
  InboxHead head_;
  int supportUnread_ = 0;
  Gtk::Button* support_ = nullptr;
  Gtk::Button* notification_ = nullptr;
};

}  // namespace corvanta::engagement
