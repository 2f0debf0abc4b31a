/*
 * Shows the comments of one subject above a composer and runs the post, delete, undo and report
 * actions. Posting and deleting go through the owner's callbacks; the widget does not edit its own
 * list but redraws it when setComments brings a new state. Each action runs as a coroutine in
 * tasks_ and checks the shared alive flag after its wait before it touches the widget again. The
 * composer's state lives in sending_ and notice_text_, and update() carries both over to the
 * widgets.
 */
#include "features/engagement/presentation/comment_thread.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/draft_pop_scope.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/telegram/telegram_share.h"
#include "features/engagement/application/comment_rules.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/send_button.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

// The child widgets are created before the name and localization callbacks are registered, because
// those callbacks write to them. An optional footer sits between the notices and the composer.
CommentThread::CommentThread(state::ProviderContainer& container, CommentList comments,
                             std::function<async::Task<void>(std::string)> onSend,
                             std::function<async::Task<void>(RoadmapComment)> onDelete, std::function<void()> onRetry,
                             CommentThreadCopy copy, Gtk::Widget* footer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      comments_(std::move(comments)),
      onSend_(std::move(onSend)),
      onDelete_(std::move(onDelete)),
      onRetry_(std::move(onRetry)),
      copy_(std::move(copy)) {
  set_name("comment-thread");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);

  heading_ = widgets::wrappedLabel(theme::TextRole::titleSmall, "comment-thread-heading");
  heading_->set_text(copy_.heading);
  widgets::setAccessibleRole(*heading_, ATK_ROLE_HEADING);
  content->pack_start(*heading_, Gtk::PACK_SHRINK);

  list_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  list_->set_name("comment-thread-list");
  content->pack_start(*list_, Gtk::PACK_SHRINK);

  public_ = widgets::wrappedLabel(theme::TextRole::bodySmall, "comment-public-notice");
  public_->get_style_context()->add_class("fg-warning");
  content->pack_start(*public_, Gtk::PACK_SHRINK);
  notForum_ = widgets::noteLabel(copy_.notForumNote);
  content->pack_start(*notForum_, Gtk::PACK_SHRINK);
  if (footer) content->pack_start(*footer, Gtk::PACK_SHRINK);

  composer_ = Gtk::make_managed<widgets::MultilineTextField>(kCommentMaxLength, 2, 5);
  composer_->set_name("comment-composer");
  composer_->setHint(copy_.hint);
  // Editing the text dismisses the notice left by a refused or failed action. The check spares a
  // full update() on each keystroke when there is no notice.
  composer_->buffer()->signal_changed().connect([this] {
    if (notice_text_) setNotice(std::nullopt);
  });
  content->pack_start(*composer_, Gtk::PACK_SHRINK);

  notice_ = Gtk::make_managed<widgets::SheetNotice>();
  notice_->set_name("comment-notice");
  // Keeps a show_all() on this widget or a parent from revealing an empty notice; update() decides
  // when it is visible.
  notice_->set_no_show_all(true);
  content->pack_start(*notice_, Gtk::PACK_SHRINK);

  postButton_ = makeSendButton();
  post_ = postButton_.parts.button;
  post_->set_name("comment-post");
  post_->get_style_context()->add_class("tonal");
  post_->set_halign(Gtk::ALIGN_END);
  auto* postLabel = postButton_.parts.label;
  post_->signal_clicked().connect([this] { send(); });
  content->pack_start(*post_, Gtk::PACK_SHRINK);

  // The guard needs the composer's buffer and wraps the whole content, so it is created last and
  // becomes the only direct child of this box.
  guard_ = Gtk::make_managed<widgets::DraftPopScope>(composer_->buffer(), *content);
  pack_start(*guard_, Gtk::PACK_SHRINK);

  // Firing at once fills in the warning before the first display; later calls follow a changed
  // name. The name is isolated so that one written in the opposite direction does not reorder the
  // sentence around it.
  nameWatch_ = container_.listen(
      commentAuthorNameProvider,
      [this](const std::string& name) { public_->set_text(copy_.publicWarning(localization::bidiIsolate(name))); },
      /*fireImmediately=*/true);
  // Rows hold translated texts and formatted dates, so a language change rebuilds them along with
  // the button label.
  widgets::onLocalizationChanged(*this, [postLabel, this](const l10n::AppLocalizations& t) {
    postLabel->set_text(t.requestCommentSend());
    renderList();
  });
  show_all();
  update();
}

// Running coroutines own a share of this flag, so they can still read it after the widget is gone
// and learn that self must not be used.
CommentThread::~CommentThread() { *alive_ = false; }

void CommentThread::setComments(CommentList comments) {
  comments_ = std::move(comments);
  renderList();
}

// Must follow every direct change to sending_ or notice_text_, or the widgets show the old state;
// setNotice calls it itself.
void CommentThread::update() {
  guard_->setBusy(sending_);
  composer_->view().set_sensitive(!sending_);
  showSending(postButton_, sending_);
  notice_->setMessage(notice_text_.value_or(""));
  notice_->set_visible(notice_text_.has_value());
}

void CommentThread::setNotice(std::optional<std::string> text) {
  notice_text_ = std::move(text);
  update();
}

void CommentThread::renderList() {
  if (!list_) return;
  widgets::discardChildren(*list_);
  const auto& t = widgets::localizationsFor(*this);
  // An error takes the place of the list only when no reload is running. During a reload, comments
  // the state still holds stay on display, and the loading skeleton appears only without them.
  if (comments_.hasError() && !comments_.isLoading()) {
    list_->pack_start(*Gtk::make_managed<library::ChatsErrorState>(engagementErrorMessage(t, comments_.errorOrNull()),
                                                                   [this] { if (onRetry_) onRetry_(); },
                                                                   t.couldNotLoad(), comments_.errorOrNull()),
                      Gtk::PACK_SHRINK);
  } else if (const auto* comments = comments_.valueOrNull()) {
    // An empty list means the comments were loaded and there are none, unlike a null value, which
    // leads to the skeleton.
    if (comments->empty()) {
      auto* empty = widgets::noteLabel(copy_.emptyText);
      empty->set_name("comment-thread-empty");
      list_->pack_start(*empty, Gtk::PACK_SHRINK);
    }
    for (const RoadmapComment& comment : *comments) list_->pack_start(*tile(comment), Gtk::PACK_SHRINK);
  } else {
    list_->pack_start(*Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::none,
                                                                      t.loadingContent()),
                      Gtk::PACK_SHRINK);
  }
  // New GTK 3 widgets start hidden, and the constructor's show_all() does not reach rows added
  // later.
  list_->show_all();
}

// Builds one row. The user's own comment gets a delete button, another user's gets a menu with the
// report entry, and a team comment gets neither, even if isMine is set.
Gtk::Widget* CommentThread::tile(const RoadmapComment& comment) {
  const auto& t = widgets::localizationsFor(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  box->set_name("comment-tile");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* author = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (comment.fromTeam) {
    auto* mark = Gtk::make_managed<Gtk::Image>();
    mark->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_MENU);
    mark->get_style_context()->add_class("fg-accent");
    mark->set_name("comment-team-mark");
    author->pack_start(*mark, Gtk::PACK_SHRINK);
  }
  auto* name = widgets::wrappedLabel(theme::TextRole::labelLarge, "comment-author");
  name->set_text(comment.fromTeam ? t.commentFromTeam() : localization::bidiIsolate(comment.author));
  author->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  header->pack_start(*author, Gtk::PACK_EXPAND_WIDGET);
  const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(comment.createdAt.instant());
  auto* date = widgets::noteLabel(localization::formatLocalizedCalendarDate(when, t.localeName()));
  date->set_name("comment-date");
  date->set_hexpand(false);
  header->pack_start(*date, Gtk::PACK_SHRINK);
  if (!comment.fromTeam) {
    auto* action = Gtk::make_managed<Gtk::Button>();
    action->get_style_context()->add_class("icon");
    action->set_valign(Gtk::ALIGN_CENTER);
    if (comment.isMine) {
      action->set_name("comment-delete");
      action->set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
      action->set_tooltip_text(t.requestCommentDelete());
      widgets::setAccessibleName(*action, t.requestCommentDelete());
      // The handler captures a copy of the comment, because the reference points into comments_,
      // which setComments replaces.
      action->signal_clicked().connect([this, comment] { remove(comment); });
    } else {
      action->set_name("comment-more");
      action->set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
      action->signal_clicked().connect([this, action, comment, label = t.requestCommentReport()] {
        widgets::showAnchoredMenu(*action, {widgets::AnchoredMenuEntry{label, false, std::nullopt,
                                                                        [this, comment] { report(comment); }}});
      });
    }
    header->pack_start(*action, Gtk::PACK_SHRINK);
  }
  box->pack_start(*header, Gtk::PACK_SHRINK);
  auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "comment-body");
  body->set_text(comment.body);
  // The direction follows the comment's own text, which may be in another script than the
  // interface.
  setTextOwnDirection(*body, comment.body);
  box->pack_start(*body, Gtk::PACK_SHRINK);
  return box;
}

// Text that sendableComment turns down raises the notice and nothing is sent. Otherwise sending_
// is set before the coroutine starts, so a second click is already ignored.
void CommentThread::send() {
  if (sending_) return;
  const auto& t = widgets::localizationsFor(*this);
  std::optional<std::string> text = sendableComment(composer_->text());
  if (!text) {
    setNotice(t.requestCommentTooShort());
    return;
  }
  sending_ = true;
  notice_text_.reset();
  update();
  async::spawn(tasks_, posting(this, alive_, std::move(*text)));
}

// Static, with the flag as a by-value parameter: the coroutine frame then owns its share of the
// flag, and the check after the wait does not have to go through an object that may be destroyed.
async::Task<void> CommentThread::posting(CommentThread* self, std::shared_ptr<bool> alive, std::string text) {
  // The exception is stored so that success and failure both pass the same alive check below.
  std::exception_ptr error;
  try {
    co_await self->onSend_(std::move(text));
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  self->sending_ = false;
  if (error) {
    self->notice_text_ = engagementErrorMessage(widgets::localizationsFor(*self), error);
  } else {
    // Only a successful post clears the composer; after a failure the text stays for another try.
    self->composer_->setText("");
  }
  self->update();
}

void CommentThread::remove(const RoadmapComment& comment) { async::spawn(tasks_, deleting(this, alive_, comment)); }

// Deletes first and offers an undo afterwards. The undo passes only the body to onSend_, so the
// old comment's id and date are not carried over.
async::Task<void> CommentThread::deleting(CommentThread* self, std::shared_ptr<bool> alive, RoadmapComment comment) {
  // Taken before the wait: the undo shows on this window's messenger whatever happens meanwhile.
  widgets::MessengerRef messenger = widgets::MessengerRef::of(*self);
  std::exception_ptr error;
  try {
    co_await self->onDelete_(comment);
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  const auto& t = widgets::localizationsFor(*self);
  if (error) {
    self->setNotice(engagementErrorMessage(t, error));
    co_return;
  }
  widgets::UndoSnackBarOptions options;
  options.messenger = messenger.get();
  // With no messenger there is nowhere to show the undo, so the deletion simply stands.
  if (!options.messenger) co_return;
  // The undo may be pressed after this widget is destroyed, so the handler checks the flag before
  // it touches tasks_. The weak reference keeps the snack bar from holding the flag alive.
  std::weak_ptr<bool> life = alive;
  widgets::showUndoSnackBar(*self, t.requestCommentDeleted(), [self, life, body = comment.body] {
    auto still = life.lock();
    if (still && *still) async::spawn(self->tasks_, restoring(self, still, body));
  }, options);
}

// Leaves sending_ and the composer alone, so a draft in progress survives the undo. Only a failure
// is reported here.
async::Task<void> CommentThread::restoring(CommentThread* self, std::shared_ptr<bool> alive, std::string body) {
  std::exception_ptr error;
  try {
    co_await self->onSend_(std::move(body));
  } catch (...) {
    error = std::current_exception();
  }
  if (*alive && error) self->setNotice(engagementErrorMessage(widgets::localizationsFor(*self), error));
}

// The address and the failure text are worked out before the task starts, so the coroutine needs
// no localizations after its wait.
void CommentThread::report(const RoadmapComment& comment) {
  const auto& t = widgets::localizationsFor(*this);
  // Stays empty when building the address throws; reporting() then skips the launch and shows the
  // failure text.
  std::string uri;
  try {
    // Only the language part is passed on: "en_US" and "en-US" both give "en", and a name without
    // a separator is used whole.
    uri = commentReportUri(t.localeName().substr(0, t.localeName().find_first_of("_-")), comment.id);
  } catch (...) {
  }
  async::spawn(tasks_, reporting(this, alive_, std::move(uri), t.directoryOpenFailed()));
}

async::Task<void> CommentThread::reporting(CommentThread* self, std::shared_ptr<bool> alive, std::string uri,
                                           std::string failedText) {
  // An empty address, a launcher that reports false and an exception all end in the same message.
  bool opened = false;
  try {
    if (!uri.empty()) {
      auto launcher = self->container_.read(telegram::externalLinkLauncherProvider);
      opened = co_await telegram::TelegramShare::open(launcher, uri);
    }
  } catch (...) {
    opened = false;
  }
  if (!opened && *alive) widgets::MessengerRef::of(*self).show(failedText);
}

}  // namespace corvanta::engagement
