#pragma once

// The public comments of one release note, when the client configuration shows comments; otherwise
// only the app bar.

#include <gtkmm/box.h>

#include <string>

#include "core/async/task_scope.h"
#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/feedback_sheet.h"

namespace corvanta::engagement {

class CommentThread;

class ReleaseNoteCommentsScreen : public Gtk::Box {
 public:
  ReleaseNoteCommentsScreen(FeedbackSheetHost host, Announcement announcement);
  ~ReleaseNoteCommentsScreen() override;

  // Null while comments are off.
  CommentThread* thread() const { return thread_; }
  Gtk::Box& body() { return *body_; }

 private:
  void render();

  FeedbackSheetHost host_;
  Announcement announcement_;
  Gtk::Box* body_ = nullptr;
  CommentThread* thread_ = nullptr;
  std::string threadLocale_;
  state::Subscription configWatch_;
  state::Subscription commentsWatch_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::engagement
