#pragma once

// Every announcement the product team published, newest first, each with its reactions and, when
// comments are on, a way to its comments; a card opens its what's-new sheet.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace Gtk {
class Button;
}

namespace corvanta::widgets {
class PullToRefresh;
}

namespace corvanta::engagement {

class ReactionBar;

class ReleaseCard : public Gtk::EventBox {
 public:
  ReleaseCard(FeedbackSheetHost host, Announcement announcement);

  // A tap on the card outside its controls: the announcement's sheet, without the history button.
  void open();
  ReactionBar& reactions() { return *reactions_; }
  // Null while comments are off.
  Gtk::Button* commentsButton() const { return comments_; }

 private:
  FeedbackSheetHost host_;
  Announcement announcement_;
  ReactionBar* reactions_ = nullptr;
  Gtk::Button* comments_ = nullptr;
};

class ReleaseHistoryScreen : public Gtk::Box {
 public:
  explicit ReleaseHistoryScreen(FeedbackSheetHost host);

  // The list's area: the loading, error or empty block, or the cards.
  Gtk::Box& body() { return *body_; }
  widgets::PullToRefresh& refresher() { return *refresh_; }

 private:
  void render();

  FeedbackSheetHost host_;
  Gtk::Box* body_ = nullptr;
  widgets::PullToRefresh* refresh_ = nullptr;
};

}  // namespace corvanta::engagement
