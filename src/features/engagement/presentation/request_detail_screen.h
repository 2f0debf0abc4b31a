#pragma once

// One roadmap request: its title, status and area, the vote and follow controls bound to the list
// it was opened from, a thank-you card once a request the user voted for is out, sharing, and its
// comment thread.

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "features/engagement/application/roadmap_controller.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace corvanta::engagement {

class CommentThread;

class RequestDetailScreen : public Gtk::Box {
 public:
  RequestDetailScreen(FeedbackSheetHost host, RoadmapItem item, RoadmapKey list);
  ~RequestDetailScreen() override;

  // The item shown: the list's entry of the same id, else the one given.
  const RoadmapItem& shown() const { return shown_; }
  Gtk::Box& content() { return *content_; }
  // Null while comments are hidden.
  CommentThread* thread() const { return thread_; }
  void share();

 private:
  void select();
  void render();

  FeedbackSheetHost host_;
  RoadmapItem given_;
  RoadmapItem shown_;
  RoadmapKey list_;
  bool commentsShown_ = false;
  Gtk::Box* content_ = nullptr;
  Gtk::Box* status_ = nullptr;
  CommentThread* thread_ = nullptr;
  std::string threadLocale_;
  state::Subscription listWatch_;
  state::Subscription configWatch_;
  state::Subscription commentsWatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

}  // namespace corvanta::engagement
