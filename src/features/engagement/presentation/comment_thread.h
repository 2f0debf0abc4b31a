/*
 * Declares the comment section widget and the texts that set one use apart from another. The owner
 * supplies the first state and the callbacks at construction, then calls setComments for each
 * later state. send, remove and report return nothing: outcomes show up in the widget's notice, an
 * undo or a message, produced by the private static coroutines.
 */
#pragma once

// The one comment section of the engagement screens: a heading, the comments of one subject, the
// notices that comments are public, and a composer. The owner hands in the comments' state, the
// post, delete and retry actions and the texts that differ between uses.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "features/engagement/domain/engagement.h"
#include "features/engagement/presentation/send_button.h"

namespace Gtk {
class Button;
class Image;
class Label;
class Spinner;
}  // namespace Gtk

namespace corvanta::widgets {
// Used here only through pointers and references, so the full types are needed just in the source
// file.
class DraftPopScope;
class MultilineTextField;
class SheetNotice;
}  // namespace corvanta::widgets

namespace corvanta::engagement {

// Kept unchanged for the widget's life. publicWarning is a function because it runs again whenever
// the author name changes; it must be callable, as the constructor already uses it.
struct CommentThreadCopy {
  std::string heading;
  std::string emptyText;
  std::function<std::string(const std::string& name)> publicWarning;
  std::string notForumNote;
  std::string hint;
};

using CommentList = state::AsyncValue<std::vector<RoadmapComment>>;

class CommentThread : public Gtk::Box {
 public:
  // The container is held by reference and must outlive the widget. onSend and onDelete report
  // failure by throwing, and a normal return counts as success. onRetry may be empty; the other
  // two are called without a check.
  CommentThread(state::ProviderContainer& container, CommentList comments,
                std::function<async::Task<void>(std::string)> onSend,
                std::function<async::Task<void>(RoadmapComment)> onDelete, std::function<void()> onRetry,
                CommentThreadCopy copy, Gtk::Widget* footer = nullptr);
  ~CommentThread() override;

  // The owner's newest state of the comments.
  void setComments(CommentList comments);

  void send();
  void remove(const RoadmapComment& comment);
  void report(const RoadmapComment& comment);

  widgets::MultilineTextField& composer() { return *composer_; }
  Gtk::Button& postButton() { return *post_; }
  widgets::SheetNotice& notice() { return *notice_; }
  Gtk::Box& list() { return *list_; }
  const Gtk::Label& publicNotice() const { return *public_; }
  bool sending() const { return sending_; }

 private:
  void renderList();
  void update();
  void setNotice(std::optional<std::string> text);
  Gtk::Widget* tile(const RoadmapComment& comment);
  static async::Task<void> posting(CommentThread* self, std::shared_ptr<bool> alive, std::string text);
  static async::Task<void> deleting(CommentThread* self, std::shared_ptr<bool> alive, RoadmapComment comment);
  static async::Task<void> restoring(CommentThread* self, std::shared_ptr<bool> alive, std::string body);
  static async::Task<void> reporting(CommentThread* self, std::shared_ptr<bool> alive, std::string uri,
                                     std::string failedText);

  state::ProviderContainer& container_;
  CommentList comments_;
  std::function<async::Task<void>(std::string)> onSend_;
  std::function<async::Task<void>(RoadmapComment)> onDelete_;
  std::function<void()> onRetry_;
  CommentThreadCopy copy_;
  // True from an accepted send() until its coroutine resumes; deleting and undoing do not set it.
  bool sending_ = false;
  // None hides the notice.
  std::optional<std::string> notice_text_;
  // The child pointers do not own their widgets; those are managed by the GTK containers that hold
  // them.
  Gtk::Label* heading_ = nullptr;
  Gtk::Box* list_ = nullptr;
  Gtk::Label* public_ = nullptr;
  Gtk::Label* notForum_ = nullptr;
  widgets::MultilineTextField* composer_ = nullptr;
  widgets::SheetNotice* notice_ = nullptr;
  Gtk::Button* post_ = nullptr;
  SendButton postButton_;
  widgets::DraftPopScope* guard_ = nullptr;
  state::Subscription nameWatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Declared last, so it is destroyed first, while the other members still exist and after the
  // destructor body has cleared the alive flag.
  async::TaskScope tasks_;
};

}  // namespace corvanta::engagement
