/*
 * Shows one roadmap request and keeps it in step with the list it was opened from. Changes in that
 * list go through select(), which picks the matching entry and calls render(); language and
 * comment-visibility changes call render() directly. Rendering rebuilds the status part each time
 * but keeps the comment thread unless the language or its visibility changed. The vote and follow
 * buttons act on the list's controller, so their result returns through the same list
 * subscription.
 */
#include "features/engagement/presentation/request_detail_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/widget_life.h"
#include "core/localization/text_direction.h"
#include "core/telegram/telegram_share.h"
#include "features/account_data/presentation/invite_friends_sheet.h"
#include "features/engagement/presentation/comment_thread.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/feedback_status_chip.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Both arguments are taken by value, so the coroutine owns them while it is suspended. Catching
// here keeps a failed launch from reaching the task scope.
async::Task<void> openIgnoringFailure(std::shared_ptr<telegram::ExternalLinkLauncher> launcher, std::string link) {
  try {
    co_await telegram::TelegramShare::open(std::move(launcher), std::move(link));
  } catch (...) {
    // Nothing took the link: nothing is shown.
  }
}

}  // namespace

// The item is copied into given_ before it is moved into shown_, which relies on given_ being
// declared first. given_ stays as the fallback and the source of the id, while shown_ follows the
// list.
RequestDetailScreen::RequestDetailScreen(FeedbackSheetHost host, RoadmapItem item, RoadmapKey list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host), given_(item), shown_(std::move(item)), list_(list) {
  set_name("request-detail-screen");
  Gtk::Label* title = nullptr;
  Gtk::Box* bar = widgets::makeAppBar(title);
  auto* shareButton = Gtk::make_managed<Gtk::Button>();
  shareButton->set_name("request-share");
  shareButton->get_style_context()->add_class("icon");
  shareButton->set_image_from_icon_name("emblem-shared-symbolic", Gtk::ICON_SIZE_BUTTON);
  shareButton->signal_clicked().connect([this] { share(); });
  bar->pack_end(*shareButton, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* bin = Gtk::make_managed<widgets::MaxWidthBin>(560);
  bin->set_halign(Gtk::ALIGN_CENTER);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content_->set_margin_start(16);
  content_->set_margin_end(16);
  content_->set_margin_top(8);
  content_->set_margin_bottom(24);
  // The status part has a box of its own, so render() can empty it without destroying the comment
  // thread, which is packed beside it in content_.
  status_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content_->pack_start(*status_, Gtk::PACK_SHRINK);
  bin->add(*content_);
  scroller->add(*bin);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  widgets::onLocalizationChanged(*this, [this, title, shareButton](const l10n::AppLocalizations& t) {
    title->set_text(t.requestDetail());
    shareButton->set_tooltip_text(t.roadmapShare());
    widgets::setAccessibleName(*shareButton, t.roadmapShare());
    render();
  });
  show_all();
  // A list change has to go through select() to find the fresh entry; the comment setting changes
  // nothing about the item, so its listener renders directly.
  listWatch_ = host_.container.listen(roadmapControllerProvider(list_), [this](const auto&) { select(); });
  configWatch_ = host_.container.listen(roadmapCommentsShownProvider, [this](bool) { render(); });
  select();
}

RequestDetailScreen::~RequestDetailScreen() { *alive_ = false; }

// Starts from given_ each time, so while the list is loading, or when it has no entry with this
// id, the screen still has an item to show. For example, a vote that raises the count in the list
// from 4 to 5 replaces shown_ with the entry that says 5.
void RequestDetailScreen::select() {
  RoadmapItem next = given_;
  if (const auto* items = host_.container.read(roadmapControllerProvider(list_)).valueOrNull()) {
    for (const RoadmapItem& item : *items)
      if (item.id == given_.id) {
        next = item;
        break;
      }
  }
  shown_ = std::move(next);
  render();
}

void RequestDetailScreen::share() {
  const auto& t = widgets::localizationsFor(*this);
  const std::string locale = t.localeName();
  // Keeps the part before the first separator: "pt_BR" and "pt-BR" both give "pt". With no
  // separator the search returns npos and the whole name is kept, as with "de".
  const std::string language = locale.substr(0, locale.find_first_of("_-"));
  std::string link = telegram::TelegramShare::roadmapShareLink(shown_.id, language, shown_.title);
  async::spawn(tasks_, openIgnoringFailure(host_.container.read(telegram::externalLinkLauncherProvider), std::move(link)));
}

// Fills the status box from shown_, then brings the comment thread in line with the language and
// the configuration. It can be called any number of times.
void RequestDetailScreen::render() {
  if (!status_) return;
  const auto& t = widgets::localizationsFor(*this);
  widgets::discardChildren(*status_);

  auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge, "request-detail-title");
  title->set_text(shown_.title);
  setTextOwnDirection(*title, shown_.title);
  status_->pack_start(*title, Gtk::PACK_SHRINK);

  auto* facts = Gtk::make_managed<Gtk::FlowBox>();
  facts->set_selection_mode(Gtk::SELECTION_NONE);
  facts->set_column_spacing(8);
  facts->add(*Gtk::make_managed<FeedbackStatusChip>(shown_.status));
  if (shown_.category) facts->add(*widgets::noteLabel(feedbackCategoryLabel(t, *shown_.category)));
  status_->pack_start(*facts, Gtk::PACK_SHRINK);

  // An open request gets its controls, a released one the user voted for gets the thank-you card,
  // and a released one without their vote gets neither.
  if (shown_.status != FeedbackStatus::released) {
    auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    controls->set_name("request-detail-controls");
    // Each button keeps its own copy of the item, so a changed vote or follow state shows because
    // new buttons are made here.
    controls->pack_start(*Gtk::make_managed<RoadmapVoteButton>(host_, *this, shown_, list_), Gtk::PACK_SHRINK);
    controls->pack_start(*Gtk::make_managed<RoadmapFollowButton>(host_, *this, shown_, list_), Gtk::PACK_SHRINK);
    status_->pack_start(*controls, Gtk::PACK_SHRINK);
  } else if (shown_.hasVoted) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    card->set_name("request-thanks");
    card->get_style_context()->add_class("card");
    auto* thanks = widgets::wrappedLabel(theme::TextRole::bodyMedium);
    thanks->set_text(t.requestYouAskedForThis());
    thanks->set_margin_start(16);
    thanks->set_margin_end(16);
    thanks->set_margin_top(16);
    card->pack_start(*thanks, Gtk::PACK_SHRINK);
    auto* tell = Gtk::make_managed<Gtk::Button>();
    tell->set_name("request-tell-a-friend");
    tell->get_style_context()->add_class("text");
    tell->set_halign(Gtk::ALIGN_END);
    tell->set_margin_end(8);
    tell->set_margin_bottom(8);
    auto* tellRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* tellIcon = Gtk::make_managed<Gtk::Image>();
    tellIcon->set_from_icon_name("contact-new-symbolic", Gtk::ICON_SIZE_BUTTON);
    tellRow->pack_start(*tellIcon, Gtk::PACK_SHRINK);
    tellRow->pack_start(*Gtk::make_managed<Gtk::Label>(t.requestTellAFriend()), Gtk::PACK_SHRINK);
    tell->add(*tellRow);
    tell->signal_clicked().connect([this] { account_data::showInviteFriendsSheet(*this, host_.container); });
    card->pack_start(*tell, Gtk::PACK_SHRINK);
    status_->pack_start(*card, Gtk::PACK_SHRINK);
  }
  // New GTK 3 widgets start hidden, so the rebuilt children have to be shown on each render.
  status_->show_all();

  const bool commentsShown = host_.container.read(roadmapCommentsShownProvider);
  if (thread_ && threadLocale_ != t.localeName()) {
    // Its texts are those of the language it was built in.
    commentsWatch_.cancel();
    // The subscription is cancelled before this because its listener calls through thread_, which
    // is about to be null. The next block then builds a new thread if comments are still shown:
    // going from "en" to "de" passes through both steps in one render.
    widgets::discardChild(*content_, *thread_);
    thread_ = nullptr;
  }
  // An existing thread is left in place, so a vote or a status change does not rebuild it.
  if (commentsShown && !thread_) {
    threadLocale_ = t.localeName();
    CommentThreadCopy copy{t.requestComments(), t.requestCommentsEmpty(),
                           [this](const std::string& name) {
                             // The texts are looked up when the warning is needed, which avoids
                             // keeping the reference t beyond this render.
                             return widgets::localizationsFor(*this).requestCommentPublicWarning(name);
                           },
                           t.requestCommentsNotForum(), t.requestCommentHint()};
    state::ProviderContainer* container = &host_.container;
    // The thread's callbacks hold a copy of the id and a pointer to the container, so they do not
    // go through the screen to reach the controller.
    const std::string id = given_.id;
    thread_ = Gtk::make_managed<CommentThread>(
        host_.container, host_.container.read(roadmapCommentsProvider(id)),
        [container, id](std::string text) { return container->controller(roadmapCommentsProvider(id)).add(std::move(text)); },
        [container, id](RoadmapComment comment) {
          return container->controller(roadmapCommentsProvider(id)).remove(std::move(comment));
        },
        [container, id, &tasks = tasks_] {
          // A refresh runs in the screen's own task scope, unlike add and remove, whose results
          // are handed back to the thread.
          async::spawn(tasks, container->controller(roadmapCommentsProvider(id)).refresh());
        },
        std::move(copy));
    thread_->set_margin_top(12);
    content_->pack_start(*thread_, Gtk::PACK_SHRINK);
    // The thread was built with the comments as they stood; from here on changes are pushed into
    // it rather than rendered by the screen.
    commentsWatch_ = host_.container.listen(roadmapCommentsProvider(id),
                                            [this](const CommentList& comments) { thread_->setComments(comments); });
  } else if (!commentsShown && thread_) {
    // Same order as above: the listener is stopped before the thread it uses is discarded.
    commentsWatch_.cancel();
    widgets::discardChild(*content_, *thread_);
    thread_ = nullptr;
  }
}

}  // namespace corvanta::engagement
