/*
 * Shows an announcement in a sheet and carries out what the user picks there. The sheet's buttons
 * do no work of their own: each closes the route, most with a WhatsNewAction as its result.
 * runWhatsNewSheet awaits that result and then opens the feedback form, the comments or the
 * release history over the original widget. runWhatsNewIfAny comes before it at startup or
 * wherever it is called: it loads the pending announcement, marks it as seen, shows it and then
 * refreshes the provider. After a wait, the widget's life flag is checked before the widget is
 * used again.
 */
#include "features/engagement/presentation/whats_new_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/state/controller_future.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/reaction_bar.h"
#include "features/engagement/presentation/release_history_screen.h"
#include "features/engagement/presentation/release_note_comments_screen.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// Both tests are needed: the flag may have been freed, or may still be held somewhere but already
// set to false.
bool stillMounted(const std::weak_ptr<bool>& life) {
  auto alive = life.lock();
  return alive && *alive;
}

// A start-aligned text button with an icon before its label.
widgets::IconTextButton whatsNewLinkButton(const std::string& name, const std::string& icon) {
  auto parts = widgets::makeIconTextButton(icon);
  parts.button->set_name(name);
  parts.button->get_style_context()->add_class("text");
  parts.button->set_halign(Gtk::ALIGN_START);
  return parts;
}

// Ends only when whatever the sheet led to has closed as well, which lets runWhatsNewIfAny do its
// last step after the whole visit. `host` and `announcement` are values in the coroutine's frame,
// so they outlast the sheet and can be given to the next page.
async::Task<void> runWhatsNewSheet(Gtk::Widget* context, std::weak_ptr<bool> life, FeedbackSheetHost host,
                                   Announcement announcement, bool offerHistory) {
  auto route = widgets::showAppSheet(*context, [&](widgets::ModalRoute& opened) -> Gtk::Widget* {
    return Gtk::make_managed<WhatsNewSheet>(host, announcement, offerHistory, opened.weak_from_this());
  });
  if (!route) co_return;
  const std::any result = co_await closingOf(route);
  // The pointer form of any_cast gives null instead of throwing when the route closed without a
  // value, as "Got it" does. That ends the task here.
  const auto* action = std::any_cast<WhatsNewAction>(&result);
  if (!action || !stillMounted(life)) co_return;
  if (auto source = feedbackSourceOf(*action)) {
    // A reported problem becomes a bug with the source "release_note"; plain feedback keeps the
    // kind `feedback` with the source "whats_new".
    const FeedbackKind kind = *action == WhatsNewAction::problem ? FeedbackKind::bug : FeedbackKind::feedback;
    co_await showFeedbackSheet(*context, host, *source, std::nullopt, kind);
    co_return;
  }
  widgets::Navigator* navigator = widgets::Navigator::of(*context);
  if (!navigator) co_return;
  Gtk::Widget* page = nullptr;
  // Only `comments` and `allVersions` get this far, since the other two actions have a feedback
  // source and returned above. A new action without a source would open the release history.
  if (*action == WhatsNewAction::comments) {
    page = Gtk::make_managed<ReleaseNoteCommentsScreen>(host, announcement);
  } else {
    page = Gtk::make_managed<ReleaseHistoryScreen>(host);
  }
  navigator->push(*page);
  co_await closingOf(*navigator, *page);
}

// The order matters: load, mark as seen, show, refresh. A failed load shows nothing, while a
// failed mark does not hold the sheet back.
async::Task<void> runWhatsNewIfAny(Gtk::Widget* context, std::weak_ptr<bool> life, FeedbackSheetHost host) {
  state::ProviderContainer* container = &host.container;
  // The preferences stay loaded for the whole step, whatever its outcome.
  state::Subscription keepPreferences = container->listen(notificationPreferencesControllerProvider, [](const auto&) {});
  std::optional<Announcement> pending;
  try {
    pending = co_await state::futureOf(container, &pendingWhatsNewProvider);
  } catch (...) {
    co_return;
  }
  if (!pending || !stillMounted(life)) co_return;
  try {
    PreferencesUpdate seen;
    seen.whatsNewSeenId = pending->id;
    // Sent before the sheet opens, so the announcement is already recorded as seen if the program
    // quits while the sheet is still up.
    co_await container->controller(notificationPreferencesControllerProvider).setPreferences(std::move(seen));
  } catch (...) {
    // The sheet is shown all the same; the announcement stays pending on the service.
  }
  // Checked again because saving the preferences was another wait, during which the widget may
  // have gone.
  if (!stillMounted(life)) co_return;
  co_await runWhatsNewSheet(context, life, host, *pending, true);
  // The provider still holds the announcement just shown; dropping that value makes the next
  // reader load afresh.
  container->invalidate(pendingWhatsNewProvider);
}

}  // namespace

// Doubles as the switch between the two kinds of follow-up: a value means the feedback form opens
// with that source, nullopt means a page is pushed.
std::optional<std::string> feedbackSourceOf(WhatsNewAction action) {
  switch (action) {
    case WhatsNewAction::feedback: return "whats_new";
    case WhatsNewAction::problem: return "release_note";
    case WhatsNewAction::allVersions:
    case WhatsNewAction::comments: return std::nullopt;
  }
  // Reached only by a value outside the enum. Leaving out a `default` case lets the compiler warn
  // when a new action isn't handled above.
  return std::nullopt;
}

// `route` is the modal route that shows this sheet. It is kept weakly, so the sheet doesn't hold
// on to the route it is displayed in.
WhatsNewSheet::WhatsNewSheet(FeedbackSheetHost host, Announcement announcement, bool offerHistory,
                             std::weak_ptr<widgets::ModalRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(std::move(route)) {
  set_name("whats-new-sheet");
  // Fitted: the reaction chips' flow box would otherwise count as three lines, not one.
  auto* scroller = Gtk::make_managed<widgets::FittingScroller>();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(20);
  column->set_margin_bottom(24);
  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* stars = Gtk::make_managed<Gtk::Image>();
  stars->set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  stars->get_style_context()->add_class("fg-accent");
  top->pack_start(*stars, Gtk::PACK_SHRINK);
  auto* heading = widgets::wrappedLabel(theme::TextRole::titleMedium, "whats-new-heading");
  widgets::setAccessibleRole(*heading, ATK_ROLE_HEADING);
  top->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  if (announcement.version) {
    auto* version = widgets::noteLabel(*announcement.version);
    version->set_name("whats-new-version");
    // Keeps the digits and dots of a version in order when the interface runs right to left.
    version->set_direction(Gtk::TEXT_DIR_LTR);
    version->set_line_wrap(false);
    top->pack_end(*version, Gtk::PACK_SHRINK);
  }
  column->pack_start(*top, Gtk::PACK_SHRINK);

  auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge, "whats-new-title");
  title->set_text(announcement.title);
  setTextOwnDirection(*title, announcement.title);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "whats-new-body");
  body->set_text(announcement.body);
  setTextOwnDirection(*body, announcement.body);
  column->pack_start(*body, Gtk::PACK_SHRINK);

  // Stays null when the history isn't offered, and the language callback below tests for that. The
  // same goes for the comments label.
  Gtk::Label* historyLabel = nullptr;
  if (offerHistory) {
    auto parts = whatsNewLinkButton("whats-new-history", "document-open-recent-symbolic");
    history_ = parts.button;
    historyLabel = parts.label;
    history_->signal_clicked().connect([this] { close(WhatsNewAction::allVersions); });
    column->pack_start(*history_, Gtk::PACK_SHRINK);
  }

  // The bar is given a callback for reporting a problem, which closes this sheet first; the
  // feedback form then opens from runWhatsNewSheet, not on top of the sheet.
  reactions_ = Gtk::make_managed<ReactionBar>(host, announcement, [this] { close(WhatsNewAction::problem); });
  column->pack_start(*reactions_, Gtk::PACK_SHRINK);

  Gtk::Label* commentsLabel = nullptr;
  // Read once while building: a configuration change doesn't add or remove the button in a sheet
  // that is already open.
  if (host.container.read(roadmapCommentsShownProvider)) {
    auto parts = whatsNewLinkButton("whats-new-comments", "corvanta-forum-symbolic");
    comments_ = parts.button;
    commentsLabel = parts.label;
    comments_->signal_clicked().connect([this] { close(WhatsNewAction::comments); });
    column->pack_start(*comments_, Gtk::PACK_SHRINK);
  }

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  actions->set_homogeneous(true);
  actions->set_margin_top(4);
  auto feedbackParts = widgets::makeIconTextButton("mail-message-new-symbolic");
  feedback_ = feedbackParts.button;
  feedback_->set_name("whats-new-feedback");
  feedback_->get_style_context()->add_class("outlined");
  feedbackParts.box->set_halign(Gtk::ALIGN_CENTER);
  feedback_->signal_clicked().connect([this] { close(WhatsNewAction::feedback); });
  actions->pack_start(*feedback_, Gtk::PACK_EXPAND_WIDGET);
  gotIt_ = Gtk::make_managed<Gtk::Button>();
  gotIt_->set_name("whats-new-got-it");
  gotIt_->get_style_context()->add_class("filled");
  gotIt_->signal_clicked().connect([this] { close(std::nullopt); });
  actions->pack_start(*gotIt_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*actions, Gtk::PACK_SHRINK);

  // Sets the button texts through the inner labels where a button has an icon, because set_label()
  // would replace the icon and label box. "Got it" has no icon and takes set_label() directly.
  widgets::onLocalizationChanged(*this, [this, heading, historyLabel, commentsLabel,
                                         feedbackLabel = feedbackParts.label](const l10n::AppLocalizations& t) {
    heading->set_text(t.whatsNew());
    if (historyLabel) historyLabel->set_text(t.releaseHistory());
    if (commentsLabel) commentsLabel->set_text(t.releaseNoteComments());
    feedbackLabel->set_text(t.sendFeedback());
    gotIt_->set_label(t.gotIt());
  });
  show_all();
  // Counted once for each sheet built, whether it came from the pending announcement or was opened
  // by showWhatsNewSheet.
  countEvent(host.container, "release_note_opened");
}

// Passes the bare action, not the optional: runWhatsNewSheet casts the result to exactly
// WhatsNewAction, and a wrapped value would be taken for no choice. Does nothing once the route
// has gone.
void WhatsNewSheet::close(std::optional<WhatsNewAction> action) {
  auto route = route_.lock();
  if (!route) return;
  if (action) {
    route->close(*action);
  } else {
    route->close();
  }
}

// Takes the life flag during the call, while `context` is sure to exist; the coroutine itself gets
// only a pointer and this flag.
async::Task<void> showWhatsNewSheet(Gtk::Widget& context, FeedbackSheetHost host, Announcement announcement,
                                    bool offerHistory) {
  return runWhatsNewSheet(&context, widgets::lifeOf(context), host, std::move(announcement), offerHistory);
}

async::Task<void> showWhatsNewIfAny(Gtk::Widget& context, FeedbackSheetHost host) {
  return runWhatsNewIfAny(&context, widgets::lifeOf(context), host);
}

}  // namespace corvanta::engagement
