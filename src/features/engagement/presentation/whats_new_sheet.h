#pragma once

// What's new: the announcement heading the service's list, presented once per account after
// start-up (marked seen on the service before it shows), and the sheet of one announcement with its
// reactions and the ways on: feedback, a problem report, the release history and the comments.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace Gtk {
class Button;
}

namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::engagement {

class ReactionBar;

// What the what's-new sheet closed with, in declared order.
enum class WhatsNewAction { feedback, problem, allVersions, comments };

// The source text of the feedback sheet an action opens ("whats_new", "release_note"), or none.
std::optional<std::string> feedbackSourceOf(WhatsNewAction action);

class WhatsNewSheet : public Gtk::Box {
 public:
  // Closes `route` with a WhatsNewAction, or with nothing for "Got it".
  WhatsNewSheet(FeedbackSheetHost host, Announcement announcement, bool offerHistory,
                std::weak_ptr<widgets::ModalRoute> route);

  ReactionBar& reactions() { return *reactions_; }
  // Null when not offered.
  Gtk::Button* historyButton() const { return history_; }
  Gtk::Button* commentsButton() const { return comments_; }
  Gtk::Button& feedbackButton() { return *feedback_; }
  Gtk::Button& gotItButton() { return *gotIt_; }

 private:
  void close(std::optional<WhatsNewAction> action);

  std::weak_ptr<widgets::ModalRoute> route_;
  ReactionBar* reactions_ = nullptr;
  Gtk::Button* history_ = nullptr;
  Gtk::Button* comments_ = nullptr;
  Gtk::Button* feedback_ = nullptr;
  Gtk::Button* gotIt_ = nullptr;
};

// Shows the sheet and carries out the choice; ends when the follow-up sheet or page has closed.
async::Task<void> showWhatsNewSheet(Gtk::Widget& context, FeedbackSheetHost host, Announcement announcement,
                                    bool offerHistory = true);

// The start-up step: the pending announcement, if any, is marked seen on the service (a failure is
// ignored) and then shown with the release history offered.
async::Task<void> showWhatsNewIfAny(Gtk::Widget& context, FeedbackSheetHost host);

}  // namespace corvanta::engagement
