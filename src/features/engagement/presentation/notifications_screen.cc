/*
 * Builds the notification inbox and keeps it in step with the notifications provider. A change of
 * the provider's state or of the language leads to render(), which empties the body and fills it
 * again with a loading, error or empty block, or with one card per notification. Marking read goes
 * the other way: markRead() calls the controller from a coroutine, and the new list comes back
 * through the watch. Coroutines and delayed callbacks share the alive_ flag and must test it
 * before touching the screen, since they can finish after it is destroyed.
 */
#include "features/engagement/presentation/notifications_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/insets.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/notification_rules.h"
#include "features/engagement/presentation/whats_new_sheet.h"
#include "features/library/presentation/library_states.h"
#include "features/playlists/presentation/playlist_activity_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new icon kind. campaign leaves the switch and takes the loudspeaker below, which also serves a
// value outside the enum.
const char* notificationIconName(NotificationIcon icon) {
  switch (icon) {
    case NotificationIcon::people:
      return "system-users-symbolic";
    case NotificationIcon::celebration:
      return "corvanta-gift-symbolic";
    case NotificationIcon::route:
      return "mark-location-symbolic";
    case NotificationIcon::forum:
      return "corvanta-forum-symbolic";
    case NotificationIcon::stars:
      return "starred-symbolic";
    case NotificationIcon::info:
      return "corvanta-info-symbolic";
    case NotificationIcon::campaign:
      break;
  }
  return "audio-volume-high-symbolic";
}

// A notification's card. The release-note link inside it is a stop of its own after the card: a
// button's focus otherwise stays on the button and never enters what it holds.
class NotificationCard : public Gtk::Button {
 public:
  void setLinkHolder(Gtk::Container& holder) { linkHolder_ = &holder; }

 protected:
  // GTK reads true as "focus stayed in here" and false as "move on to the next widget". With a
  // link present, Tab goes card, link, out, and Shift+Tab goes link, card, out. Arrow keys, and
  // cards with no link to show, keep the button's normal handling.
  bool on_focus(Gtk::DirectionType direction) override {
    Gtk::Widget* link = this->link();
    if (!link || (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD))
      return Gtk::Button::on_focus(direction);
    const bool forward = direction == Gtk::DIR_TAB_FORWARD;
    // Forward from the card steps into the link; backward returns false, so focus leaves for the
    // widget before the card.
    if (has_focus()) {
      if (!forward) return false;
      link->grab_focus();
      return true;
    }
    // The mirror case: forward from the link leaves the card, backward returns to the card itself.
    // If neither has focus, it is arriving from outside, and the direction picks which end it
    // enters by.
    if (link->has_focus()) {
      if (forward) return false;
      grab_focus();
      return true;
    }
    (forward ? static_cast<Gtk::Widget*>(this) : link)->grab_focus();
    return true;
  }

 private:
  // Searched anew on every focus move, because the holder's button is removed and rebuilt when the
  // announcements change and a stored pointer to it would dangle. An empty holder gives null, and
  // the card then acts as a plain button.
  Gtk::Widget* link() const {
    if (!linkHolder_) return nullptr;
    for (Gtk::Widget* child : linkHolder_->get_children())
      if (child->get_visible() && child->get_can_focus()) return child;
    return nullptr;
  }
  Gtk::Container* linkHolder_ = nullptr;
};

}  // namespace

NotificationsScreen::NotificationsScreen(FeedbackSheetHost host, OpenProductTarget openTarget, OpenChat onOpenChat)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      host_(host),
      openTarget_(std::move(openTarget)),
      onOpenChat_(std::move(onOpenChat)) {
  set_name("notifications-screen");
  Gtk::Label* title = nullptr;
  Gtk::Box* bar = widgets::makeAppBar(title);
  markAll_ = Gtk::make_managed<Gtk::Button>();
  markAll_->set_name("notifications-mark-all");
  markAll_->get_style_context()->add_class("flat");
  // A round icon button, kept off the window's edge by more than its focus ring's reach.
  markAll_->get_style_context()->add_class("icon");
  markAll_->set_valign(Gtk::ALIGN_CENTER);
  markAll_->set_margin_end(8);
  auto* check = Gtk::make_managed<Gtk::Image>();
  check->set_from_icon_name("corvanta-done-all-symbolic", Gtk::ICON_SIZE_BUTTON);
  markAll_->add(*check);
  // The button hides itself from show_all below, so its picture must be shown here.
  check->show();
  markAll_->signal_clicked().connect([this] { markRead(); });
  // Visibility belongs to updateAction() alone. Without this flag the show_all() at the end of the
  // constructor would reveal the button even with nothing unread.
  markAll_->set_no_show_all(true);
  bar->pack_end(*markAll_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* refresh = Gtk::make_managed<widgets::PullToRefresh>();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  body_->set_name("notifications-body");
  body_->set_margin_start(16);
  body_->set_margin_end(16);
  body_->set_margin_top(8);
  body_->set_margin_bottom(120);
  scroller->add(*body_);
  refresh->setChild(*scroller);
  // The pull gesture just gets the refresh to run; the fresh list reaches the page through the
  // watch bound at the end of the constructor.
  refresh->setAction([container = &host_.container] {
    return container->controller(notificationsControllerProvider).refresh();
  });
  pack_start(*refresh, Gtk::PACK_EXPAND_WIDGET);

  // The cards hold translated text and localized dates, so a language change rebuilds the body as
  // well as the bar's texts.
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.notifications());
    markAll_->set_tooltip_text(t.notificationsMarkAllRead());
    widgets::setAccessibleName(*markAll_, t.notificationsMarkAllRead());
    render();
  });
  show_all();
  // The callback ignores the value it is given, as render() reads the provider itself. That gives
  // language changes and state changes one common path.
  widgets::bindWatch(*this, host_.container, notificationsControllerProvider, [this](const auto&) { render(); });
}

// Coroutines and callbacks hold their own copies of this shared pointer, so the flag stays
// readable after the screen is gone and tells them to leave it alone.
NotificationsScreen::~NotificationsScreen() { *alive_ = false; }

// Two separate conditions: the unread count decides whether the button is there, marking_ whether
// it can be pressed. Without a list, as on a first load, it is hidden.
void NotificationsScreen::updateAction() {
  const auto& state = host_.container.read(notificationsControllerProvider);
  const NotificationList* list = state.valueOrNull();
  markAll_->set_visible(list && list->unreadCount > 0);
  markAll_->set_sensitive(!marking_);
}

// marking_ is set before the task starts, so a second click or a retry during the call returns at
// once instead of sending another request.
void NotificationsScreen::markRead() {
  if (marking_) return;
  marking_ = true;
  updateAction();
  // The lambda captures nothing and takes all it needs as parameters, because a coroutine copies
  // its parameters into its frame, while captures would die with this temporary closure at the end
  // of the statement.
  async::spawn(host_.tasks, [](NotificationsScreen* self, std::shared_ptr<bool> alive,
                               state::ProviderContainer* container) -> async::Task<void> {
    // The exception is carried out of the catch block so that success and failure both pass the
    // same alive check before anything on the screen is used.
    std::exception_ptr failure;
    try {
      co_await container->controller(notificationsControllerProvider).markRead();
    } catch (...) {
      failure = std::current_exception();
    }
    // The screen may have been destroyed during the await. No use of self may move above this
    // line.
    if (!*alive) co_return;
    if (failure) {
      const auto& t = widgets::localizationsFor(*self);
      if (widgets::SnackBarMessenger* messenger = widgets::MessengerRef::of(*self).get()) {
        widgets::SnackBarContent content;
        content.message = engagementErrorMessage(t, failure);
        content.actionLabel = t.retry();
        // The snack bar can outlast the screen, so the retry tests the flag again. By the time it
        // can be clicked marking_ is false, because the rest of this coroutine runs without
        // another suspension.
        content.action = [self, alive] {
          if (*alive) self->markRead();
        };
        content.persist = true;
        messenger->show(std::move(content), self->snackTimer_ ? *self->snackTimer_ : widgets::mainLoopTimer());
      }
    }
    // Reached after success and failure alike; if either path skipped it, the button would stay
    // insensitive and later calls would return early.
    self->marking_ = false;
    self->updateAction();
  }(this, alive_, &host_.container));
}

// Rebuilds the whole body from the provider's current state. The error block needs an error and no
// value: if a refresh fails while five notifications are still held, the five cards stay. With
// neither error nor value the loading block is shown. `shown` stays null for a filled list, whose
// note and cards are packed directly.
void NotificationsScreen::render() {
  if (!body_) return;
  updateAction();
  widgets::discardChildren(*body_);
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = host_.container.read(notificationsControllerProvider);
  Gtk::Widget* shown = nullptr;
  if (state.hasError() && !state.hasValue()) {
    shown = Gtk::make_managed<library::ChatsErrorState>(
        engagementErrorMessage(t, state.errorOrNull()),
        // The block runs its action after the click, when this screen may be gone.
        [this, alive = alive_] {
          if (*alive) async::spawn(host_.tasks, host_.container.controller(notificationsControllerProvider).refresh());
        },
        t.couldNotLoad(), state.errorOrNull());
  } else if (const NotificationList* list = state.valueOrNull()) {
    if (list->items.empty()) {
      library::ChatsEmptyState::Content content;
      content.icon = "preferences-system-notifications-symbolic";
      content.title = t.notificationsEmptyTitle();
      content.text = t.notificationsEmptyBody();
      content.actionLabel = t.sendFeedback();
      content.actionIcon = "view-refresh-symbolic";
      content.action = [this, alive = alive_] {
        if (!*alive) return;
        // The alive check above must come before this call, since the screen itself is passed as
        // the sheet's context. The host travels as a parameter and so lives in the coroutine's
        // frame.
        async::spawn(host_.tasks, [](Gtk::Widget* context, FeedbackSheetHost host) -> async::Task<void> {
          co_await showFeedbackSheet(*context, host, "notifications");
        }(this, host_));
      };
      shown = Gtk::make_managed<library::ChatsEmptyState>(std::move(content));
    } else {
      auto* note = widgets::noteLabel(t.notificationsHistoryLimit());
      note->set_name("notifications-history-limit");
      body_->pack_start(*note, Gtk::PACK_SHRINK);
      for (const AppNotification& item : list->items) body_->pack_start(*notificationCard(item), Gtk::PACK_SHRINK);
    }
  } else {
    shown = Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::none, t.loadingContent());
  }
  if (shown) body_->pack_start(*shown, Gtk::PACK_SHRINK);
  // GTK 3 widgets start hidden, so what was just packed needs this call on every render, not only
  // on the first.
  body_->show_all();
}

// Builds one card; the caller packs it, and its parent then owns it. The view supplies the texts,
// the icon and the tap, while the unread state, the date and the announcement id come from the
// notification itself. Unread shows in four places that should change together: the card's style
// class, the icon's colour, the dot and the spoken name.
Gtk::Widget* NotificationsScreen::notificationCard(const AppNotification& notification) {
  const auto& t = widgets::localizationsFor(*this);
  const NotificationCardView view = notificationCardViewOf(t, notification);
  const bool unread = notification.isUnread;

  auto* card = Gtk::make_managed<NotificationCard>();
  card->set_name("notification-card");
  card->get_style_context()->add_class("card");
  card->get_style_context()->add_class("flat");
  if (unread) card->get_style_context()->add_class("unread");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  card->add(*row);

  auto* iconBox = Gtk::make_managed<Gtk::Overlay>();
  iconBox->set_valign(Gtk::ALIGN_START);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_name("notification-icon");
  icon->set_from_icon_name(notificationIconName(view.icon), Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class(unread ? "fg-accent" : "fg-textSecondary");
  iconBox->add(*icon);
  if (unread) {
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->set_name("notification-unread-dot");
    dot->get_style_context()->add_class("unread-dot");
    dot->set_size_request(8, 8);
    dot->set_halign(Gtk::ALIGN_END);
    dot->set_valign(Gtk::ALIGN_START);
    iconBox->add_overlay(*dot);
    // The dot's window lets a press through to the card.
    iconBox->set_overlay_pass_through(*dot, true);
  }
  row->pack_start(*iconBox, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = widgets::wrappedLabel(theme::TextRole::titleSmall, "notification-title");
  // set_text() takes the string literally, so a "<" or "&" in a notification is displayed and not
  // parsed as markup. The body below relies on the same.
  title->set_text(view.title);
  title->get_style_context()->add_class("fg-textPrimary");
  setTextOwnDirection(*title, view.title);
  head->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* date = Gtk::make_managed<Gtk::Label>(
      localization::formatLocalizedCalendarDate(notification.createdAt.instant(), t.localeName()));
  date->set_name("notification-date");
  // An ellipsized label asks for a small minimum width, so a long localized date can shrink
  // instead of forcing the card wider than a narrow window.
  date->set_ellipsize(Pango::ELLIPSIZE_END);
  date->set_valign(Gtk::ALIGN_START);
  date->get_style_context()->add_class("text-bodySmall");
  date->get_style_context()->add_class("fg-textSecondary");
  head->pack_end(*date, Gtk::PACK_SHRINK);
  column->pack_start(*head, Gtk::PACK_SHRINK);
  if (view.statusLine) {
    auto* status = widgets::noteLabel(*view.statusLine);
    status->set_name("notification-status");
    column->pack_start(*status, Gtk::PACK_SHRINK);
  }
  if (!view.body.empty()) {
    auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "notification-body");
    body->set_text(view.body);
    body->get_style_context()->add_class("fg-textPrimary");
    setTextOwnDirection(*body, view.body);
    column->pack_start(*body, Gtk::PACK_SHRINK);
  }
  // The holder is handed to the card even while it is empty: its button may arrive later, and the
  // card looks for it at each focus move.
  if (notification.announcementId) {
    auto* link = releaseNoteLink(*notification.announcementId);
    if (auto* holder = dynamic_cast<Gtk::Container*>(link)) card->setLinkHolder(*holder);
    column->pack_start(*link, Gtk::PACK_SHRINK);
  }
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  // The colour and the dot say nothing to a screen reader, so the name carries the state: an
  // unread card titled "Update" is announced as the localized unread text, a comma and "Update".
  std::string accessible = view.title;
  if (unread) accessible = t.notificationUnread() + ", " + accessible;
  widgets::setAccessibleName(*card, accessible);
  // What the card shows besides its title is read after it: the status, the text and the date.
  std::vector<std::string> lines;
  if (view.statusLine) lines.push_back(*view.statusLine);
  if (!view.body.empty()) lines.push_back(view.body);
  lines.push_back(date->get_text());
  widgets::setAccessibleDescription(*card, localization::joinFacts(lines, t.localeName()));

  // The tap and the title are copied into the handler, because the view is a local and the
  // notification belongs to a list that a refresh can replace. The card pointer is fine here, as
  // the handler hangs on that card's own signal.
  card->signal_clicked().connect([this, card, tap = view.tap, name = notification.title] {
    switch (tap.kind) {
      case NotificationTap::Kind::playlistActivity:
        // A playlistActivity tap must carry an id, since it is dereferenced in the push. Without a
        // navigator above the card the click does nothing.
        if (widgets::Navigator* navigator = widgets::Navigator::of(*card))
          navigator->push(*Gtk::make_managed<playlists::PlaylistActivityScreen>(host_.container, *tap.id, name));
        break;
      case NotificationTap::Kind::productTarget:
        // Here the id may be absent and is passed on as it is. An empty openTarget_ turns the
        // click into a no-op, and false asks for a navigator other than the root one.
        if (openTarget_) openTarget_(*card, tap.target, tap.id, false);
        break;
      case NotificationTap::Kind::none:
        break;
    }
  });
  return card;
}

// Returns a box straight away and lets the announcements fill it whenever they come. It stays
// empty if none has this id, so a card whose release note is not in the list simply shows no link.
Gtk::Widget* NotificationsScreen::releaseNoteLink(const std::string& announcementId) {
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  holder->set_name("notification-release-note");
  // Runs for every announcements state, clearing the box first so that repeated updates never
  // stack up buttons. The id is captured by copy because the watch calls this long after
  // releaseNoteLink() has returned.
  auto fill = [this, holder, announcementId](const state::AsyncValue<std::vector<Announcement>>& state) {
    widgets::discardChildren(*holder);
    // An error hides the link even if an older list is still held, unlike render(), which keeps
    // showing the old notifications.
    const auto* list = state.hasError() ? nullptr : state.valueOrNull();
    if (!list) return;
    for (const Announcement& announcement : *list) {
      if (announcement.id != announcementId) continue;
      // The holder is still out of the tree when the announcements are at hand at once (a render
      // after "Mark all read"), so the screen gives the language.
      const auto& t = widgets::localizationsFor(*this);
      auto parts = widgets::makeIconTextButton("text-x-generic-symbolic");
      parts.button->set_name("notification-release-note-button");
      parts.button->get_style_context()->add_class("flat");
      parts.button->set_halign(Gtk::ALIGN_START);
      parts.label->set_text(t.releaseNote());
      // The handler keeps its own copy of the announcement, as the list it came from may be
      // replaced before the click.
      parts.button->signal_clicked().connect([this, holder, announcement] {
        async::spawn(host_.tasks, [](Gtk::Widget* context, FeedbackSheetHost host,
                                     Announcement shown) -> async::Task<void> {
          co_await showWhatsNewSheet(*context, host, std::move(shown), true);
        }(holder, host_, announcement));
      });
      holder->pack_start(*parts.button, Gtk::PACK_SHRINK);
      // The body's show_all() may have run long before the announcements arrive. The button must
      // be visible both to be seen and for the card's link() to count it as a focus stop.
      holder->show_all();
      return;
    }
  };
  widgets::bindWatch(*holder, host_.container, announcementsProvider,
                     [fill](const auto& state) { fill(state); });
  return holder;
}

}  // namespace corvanta::engagement
