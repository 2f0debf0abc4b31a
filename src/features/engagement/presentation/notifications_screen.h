#pragma once

// The notification inbox: the service's latest notifications, newest first, each opening what it is
// about, with one action that marks the list read up to the moment it was fetched.

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace Gtk {
class Button;
}  // namespace Gtk

namespace corvanta::widgets {
class Timer;
}

namespace corvanta::engagement {

// Opens a chat's media (chat id, title).
using OpenChat = std::function<void(std::int64_t chatId, const std::string& title)>;
// Opens a product target by its route name ("request", "roadmap", "release_note", "support") with
// an optional id, from `context`, on the root navigator when asked.
using OpenProductTarget = std::function<void(Gtk::Widget& context, const std::string& target,
                                             std::optional<std::string> id, bool rootNavigator)>;

class NotificationsScreen : public Gtk::Box {
 public:
  // `onOpenChat` is kept for the callers' sake: the inbox never holds a chat's new media.
  NotificationsScreen(FeedbackSheetHost host, OpenProductTarget openTarget, OpenChat onOpenChat);
  ~NotificationsScreen() override;

  // Marks the inbox read; does nothing while a call runs. A failure shows a persistent snack bar
  // with a retry.
  void markRead();
  bool marking() const { return marking_; }
  // Shown only while the inbox holds unread notifications.
  Gtk::Button& markAllButton() { return *markAll_; }
  // The loading, error or empty block, or the note and the rows.
  Gtk::Box& body() { return *body_; }
  // Tests drive the failure snack bar's timer.
  void setSnackTimer(widgets::Timer* timer) { snackTimer_ = timer; }

 private:
  void render();
  void updateAction();
  Gtk::Widget* notificationCard(const AppNotification& notification);
  Gtk::Widget* releaseNoteLink(const std::string& announcementId);

  FeedbackSheetHost host_;
  OpenProductTarget openTarget_;
  OpenChat onOpenChat_;
  Gtk::Box* body_ = nullptr;
  Gtk::Button* markAll_ = nullptr;
  widgets::Timer* snackTimer_ = nullptr;
  bool marking_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::engagement
