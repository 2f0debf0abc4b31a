/*
 * Lists the published announcements as cards and rebuilds that list whenever the announcements or
 * the language change. The screen reads the provider's state on each render and shows an error
 * with retry, an empty block, the cards or a loading skeleton. Pulling down or pressing retry
 * invalidates the provider, and the watch then brings the new state back to render. Each card
 * holds its own copy of the announcement, hosts the reaction bar, and opens the announcement's
 * sheet by click or key.
 */
#include "features/engagement/presentation/release_history_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/reaction_bar.h"
#include "features/engagement/presentation/release_note_comments_screen.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "features/engagement/presentation/whats_new_sheet.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Invalidates first so that the wait is for a new load and not for the value already held. The
// task lasts until that load ends, which gives the pull gesture something to wait for.
async::Task<void> reloadAnnouncements(state::ProviderContainer* container) {
  container->invalidate(announcementsProvider);
  try {
    co_await state::futureOf(container, &announcementsProvider);
  } catch (...) {
    // The screen shows the failure itself.
  }
}

// Whether the event landed on a button inside the card (a chip, the comments button).
bool onCardControl(GdkEventButton* event, Gtk::Widget& card) {
  // The event may start on a label or icon inside a button, so the parents are checked up to the
  // card. Label, then button gives true; label, then box, then card gives false.
  GtkWidget* target = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
  for (GtkWidget* w = target; w && w != card.gobj(); w = gtk_widget_get_parent(w))
    if (GTK_IS_BUTTON(w)) return true;
  return false;
}

}  // namespace

ReleaseCard::ReleaseCard(FeedbackSheetHost host, Announcement announcement)
    : host_(host), announcement_(std::move(announcement)) {
  set_name("release-card");
  // Without a visible window the event box still receives input but paints no background of its
  // own, leaving the look to the inner box with the card style.
  set_visible_window(false);
  // Focus is needed for the key handler below, which gives keyboard users the same action as a
  // click.
  set_can_focus(true);
  add_events(Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->get_style_context()->add_class("card");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(14);
  inner->set_margin_bottom(10);
  card->pack_start(*inner, Gtk::PACK_SHRINK);
  add(*card);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = widgets::wrappedLabel(theme::TextRole::titleMedium, "release-card-title");
  title->set_text(announcement_.title);
  // The announcement's text may be in another language than the interface, so its direction is set
  // from the text itself.
  setTextOwnDirection(*title, announcement_.title);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* category = widgets::noteLabel();
  category->set_name("release-card-category");
  category->set_line_wrap(false);
  header->pack_start(*category, Gtk::PACK_SHRINK);
  if (announcement_.version) {
    auto* version = widgets::noteLabel(*announcement_.version);
    version->set_name("release-card-version");
    // Held left to right even in a right-to-left interface, where letters and dashes in a version
    // could otherwise change places.
    version->set_direction(Gtk::TEXT_DIR_LTR);
    version->set_line_wrap(false);
    header->pack_start(*version, Gtk::PACK_SHRINK);
  }
  auto* date = widgets::noteLabel();
  date->set_name("release-card-date");
  date->set_line_wrap(false);
  header->pack_start(*date, Gtk::PACK_SHRINK);
  inner->pack_start(*header, Gtk::PACK_SHRINK);

  // An empty body gets no label, since even a blank one would take up a row and its spacing.
  if (!announcement_.body.empty()) {
    auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "release-card-body");
    body->set_text(announcement_.body);
    setTextOwnDirection(*body, announcement_.body);
    inner->pack_start(*body, Gtk::PACK_SHRINK);
  }

  // The callback runs when the "problem" chip is chosen, not when it is withdrawn. It opens a bug
  // report, while the bar sends the reaction separately.
  reactions_ = Gtk::make_managed<ReactionBar>(host_, announcement_, [this] {
    async::spawn(host_.tasks, showFeedbackSheet(*this, host_, "release_note", std::nullopt, FeedbackKind::bug));
  });
  reactions_->set_margin_top(4);
  inner->pack_start(*reactions_, Gtk::PACK_SHRINK);

  Gtk::Label* commentsLabel = nullptr;
  // Read once while the card is built; the card keeps its button, or goes without, until render()
  // makes new cards.
  if (host_.container.read(roadmapCommentsShownProvider)) {
    auto parts = widgets::makeIconTextButton("corvanta-forum-symbolic");
    comments_ = parts.button;
    commentsLabel = parts.label;
    comments_->set_name("release-card-comments");
    comments_->get_style_context()->add_class("text");
    comments_->set_halign(Gtk::ALIGN_START);
    comments_->signal_clicked().connect([this] {
      // Looked up at the click because the card has no parent yet in its constructor, and so no
      // navigator above it.
      if (widgets::Navigator* navigator = widgets::Navigator::of(*this))
        navigator->push(*Gtk::make_managed<ReleaseNoteCommentsScreen>(host_, announcement_));
    });
    inner->pack_start(*comments_, Gtk::PACK_SHRINK);
  }

  signal_button_release_event().connect([this](GdkEventButton* event) {
    // Returning false passes the event on: other mouse buttons do nothing here, and a press on a
    // chip or the comments button does not open the sheet too.
    if (event->button != 1 || onCardControl(event, *this)) return false;
    open();
    return true;
  });
  signal_key_press_event().connect([this](GdkEventKey* event) {
    // Keys a focused child leaves unhandled travel up to the card, so the card acts only when it
    // holds the focus itself.
    if (!has_focus()) return false;
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_space)
      return false;
    open();
    return true;
  });

  // Sets just the texts that depend on the language; title, body and version are published text
  // and stay as built. The comments label is null when the card has no comments button.
  widgets::onLocalizationChanged(*this, [this, category, date, commentsLabel](const l10n::AppLocalizations& t) {
    category->set_text(announcementCategoryLabel(t, announcement_.category));
    date->set_text(localization::formatLocalizedCalendarDate(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(announcement_.publishedAt.instant()),
        t.localeName()));
    if (commentsLabel) commentsLabel->set_text(t.releaseNoteComments());
    widgets::setAccessibleName(*this, announcement_.title);
  });
  show_all();
}

// Returns at once; the sheet runs as a task on the host's scope.
void ReleaseCard::open() { async::spawn(host_.tasks, showWhatsNewSheet(*this, host_, announcement_, false)); }

ReleaseHistoryScreen::ReleaseHistoryScreen(FeedbackSheetHost host)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host) {
  set_name("release-history-screen");
  // makeAppBar hands its title label back through this pointer, and the language callback fills in
  // the text.
  Gtk::Label* title = nullptr;
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);

  refresh_ = Gtk::make_managed<widgets::PullToRefresh>();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling, so long text must wrap to the width. The vertical bar is always there,
  // so the list does not change width between a short block and many cards.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  body_->set_name("release-history-body");
  body_->set_margin_start(16);
  body_->set_margin_end(16);
  body_->set_margin_top(8);
  body_->set_margin_bottom(120);
  scroller->add(*body_);
  refresh_->setChild(*scroller);
  // Captures the container and not the screen, so a reload under way does not depend on this
  // widget.
  refresh_->setAction([container = &host_.container] { return reloadAnnouncements(container); });
  pack_start(*refresh_, Gtk::PACK_EXPAND_WIDGET);

  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.releaseHistory());
    render();
  });
  show_all();
  // Bound last, when body_ exists. The value passed in is ignored because render() reads the state
  // itself, as it must for language changes.
  widgets::bindWatch(*this, host_.container, announcementsProvider, [this](const auto&) { render(); });
}

// Nothing is updated in place: the old children are discarded and the block for the present state
// is built again.
void ReleaseHistoryScreen::render() {
  if (!body_) return;
  widgets::discardChildren(*body_);
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = host_.container.read(announcementsProvider);
  // An error counts only once loading has stopped. During a retry the first test fails, so a list
  // still held is shown, or else the skeleton.
  if (state.hasError() && !state.isLoading()) {
    body_->pack_start(*Gtk::make_managed<library::ChatsErrorState>(
                          engagementErrorMessage(t, state.errorOrNull()),
                          [container = &host_.container] { container->invalidate(announcementsProvider); },
                          t.couldNotLoad(), state.errorOrNull()),
                      Gtk::PACK_SHRINK);
  } else if (const auto* announcements = state.valueOrNull()) {
    if (announcements->empty()) {
      library::ChatsEmptyState::Content content;
      content.icon = "document-open-recent-symbolic";
      content.title = t.releaseHistory();
      content.text = t.releaseHistoryEmpty();
      content.actionLabel = t.sendFeedback();
      content.actionIcon = "view-refresh-symbolic";
      content.action = [this] { async::spawn(host_.tasks, showFeedbackSheet(*this, host_, "releases")); };
      body_->pack_start(*Gtk::make_managed<library::ChatsEmptyState>(std::move(content)), Gtk::PACK_SHRINK);
    } else {
      // Cards keep the order in which the provider delivers the announcements; nothing is sorted
      // here.
      for (const Announcement& announcement : *announcements)
        body_->pack_start(*Gtk::make_managed<ReleaseCard>(host_, announcement), Gtk::PACK_SHRINK);
    }
  } else {
    body_->pack_start(*Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::none, t.loadingContent()),
                      Gtk::PACK_SHRINK);
  }
  // The constructor's show_all() does not reach children added later, so each rebuild has to show
  // its own.
  body_->show_all();
}

}  // namespace corvanta::engagement
