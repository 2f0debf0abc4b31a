/*
 * Shows the comment thread of one announcement and removes it when comments are switched off. One
 * render method serves the language and the setting: it drops a thread that no longer fits, then
 * builds one if comments are on and none stands. The thread starts with the comments held by the
 * provider and gets later ones through a subscription. Adding, removing and refreshing go to the
 * provider's controller for this announcement, so the screen stores no comments itself.
 */
#include "features/engagement/presentation/release_note_comments_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "features/engagement/application/roadmap_controller.h"
#include "features/engagement/presentation/comment_thread.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

ReleaseNoteCommentsScreen::ReleaseNoteCommentsScreen(FeedbackSheetHost host, Announcement announcement)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host), announcement_(std::move(announcement)) {
  set_name("release-note-comments-screen");
  Gtk::Label* title = nullptr;
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body_->set_name("release-note-comments-body");
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.releaseNoteComments());
    render();
  });
  show_all();
  // Switching comments on or off while the page is open lands here: off empties the body below the
  // app bar, on builds the thread.
  configWatch_ = host_.container.listen(roadmapCommentsShownProvider, [this](bool) { render(); });
}

ReleaseNoteCommentsScreen::~ReleaseNoteCommentsScreen() = default;

// Can be called repeatedly. Going from "en" to "de" removes the thread and builds a new one in the
// same call; a call with nothing changed leaves it alone.
void ReleaseNoteCommentsScreen::render() {
  if (!body_) return;
  const auto& t = widgets::localizationsFor(*this);
  const bool shown = host_.container.read(roadmapCommentsShownProvider);
  // The thread's texts are those of the language it was built in.
  if (thread_ && (!shown || threadLocale_ != t.localeName())) {
    // Cancelled before the pointer is cleared, because the subscription's callback uses thread_
    // without a null check.
    commentsWatch_.cancel();
    thread_ = nullptr;
    widgets::discardChildren(*body_);
  }
  if (!shown || thread_) return;

  // Remembered for the next call, which compares it with the locale of that moment.
  threadLocale_ = t.localeName();
  auto* refresh = Gtk::make_managed<widgets::PullToRefresh>();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Caps the column at 560 and centres it, so lines stay readable in a wide window.
  auto* bin = Gtk::make_managed<widgets::MaxWidthBin>(560);
  bin->set_halign(Gtk::ALIGN_CENTER);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(8);
  column->set_margin_bottom(24);
  auto* heading = widgets::wrappedLabel(theme::TextRole::titleLarge, "release-note-comments-title");
  heading->set_text(announcement_.title);
  setTextOwnDirection(*heading, announcement_.title);
  column->pack_start(*heading, Gtk::PACK_SHRINK);

  // Not packed here: the button is handed to the thread as its footer.
  auto footer = widgets::makeIconTextButton("audio-headset-symbolic", t.releaseNoteReportProblem());
  footer.button->set_name("release-note-tell-support");
  footer.button->get_style_context()->add_class("text");
  footer.button->set_halign(Gtk::ALIGN_START);
  footer.button->signal_clicked().connect([this] {
    async::spawn(host_.tasks, showFeedbackSheet(*this, host_, "release_note", std::nullopt, FeedbackKind::bug));
  });

  // The warning is a function because it needs a name that is not known yet; it looks up the
  // language when called. The other texts are fixed now, which is why a new language needs a new
  // thread.
  CommentThreadCopy copy{t.releaseNoteCommentsHeading(), t.releaseNoteCommentsEmpty(),
                         [this](const std::string& name) {
                           return widgets::localizationsFor(*this).releaseNoteCommentPublicWarning(name);
                         },
                         t.releaseNoteCommentsNotForum(), t.releaseNoteCommentHint()};
  state::ProviderContainer* container = &host_.container;
  // The closures below copy the id and the container pointer, so add, remove and refresh do not go
  // through the screen, and each call asks the container for the controller.
  const std::string id = announcement_.id;
  // Add and remove return their task to the thread, which can follow the outcome. Its refresh
  // callback returns nothing and starts the task on the screen's own scope.
  thread_ = Gtk::make_managed<CommentThread>(
      host_.container, host_.container.read(releaseNoteCommentsProvider(id)),
      [container, id](std::string text) { return container->controller(releaseNoteCommentsProvider(id)).add(std::move(text)); },
      [container, id](RoadmapComment comment) {
        return container->controller(releaseNoteCommentsProvider(id)).remove(std::move(comment));
      },
      [container, id, &tasks = tasks_] { async::spawn(tasks, container->controller(releaseNoteCommentsProvider(id)).refresh()); },
      std::move(copy), footer.button);
  thread_->set_margin_top(24);
  column->pack_start(*thread_, Gtk::PACK_SHRINK);
  bin->add(*column);
  scroller->add(*bin);
  refresh->setChild(*scroller);
  // Returns the refresh task itself, so the pull gesture can last as long as the refresh.
  refresh->setAction([container, id] { return container->controller(releaseNoteCommentsProvider(id)).refresh(); });
  body_->pack_start(*refresh, Gtk::PACK_EXPAND_WIDGET);
  body_->show_all();
  // Subscribed after thread_ is set, since the callback dereferences it. Nothing suspends between
  // reading the first comments and this line, so no change can slip in between.
  commentsWatch_ = host_.container.listen(releaseNoteCommentsProvider(id),
                                          [this](const CommentList& comments) { thread_->setComments(comments); });
}

}  // namespace corvanta::engagement
