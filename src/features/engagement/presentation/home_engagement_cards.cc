/*
 * Keeps a box of up to two tappable cards in step with the unread support count and the head of
 * the notification inbox. Two watches store the latest values in supportUnread_ and head_, and
 * render() rebuilds the whole box from these two fields, as it also does on a language change.
 * With nothing to show the box hides itself and gives up its top margin, so its parent needs no
 * check of its own. A tap on the support card goes through openTarget_, and one on the
 * notification card pushes the notifications screen on the root navigator.
 */
#include "features/engagement/presentation/home_engagement_cards.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/support/application/support_controller.h"
#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::engagement {

namespace {

// Two lines at most, in the direction of its own text.
Gtk::Label* inboxLine(theme::TextRole role, const std::string& name, const std::string& text) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_text(text);
  label->set_lines(2);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  setTextOwnDirection(*label, text);
  return label;
}

Gtk::Button* inboxCard(const std::string& name, const char* icon, const std::string& title, const std::string& subtitle,
                       const l10n::AppLocalizations& texts) {
  auto* card = Gtk::make_managed<Gtk::Button>();
  card->set_name(name);
  card->get_style_context()->add_class("card");
  card->get_style_context()->add_class("flat");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(14);
  row->set_margin_end(10);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  image->get_style_context()->add_class("fg-accent");
  row->pack_start(*image, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* head = inboxLine(theme::TextRole::titleSmall, "inbox-card-title", title);
  head->get_style_context()->add_class("fg-textPrimary");
  column->pack_start(*head, Gtk::PACK_SHRINK);
  if (!subtitle.empty()) {
    auto* sub = inboxLine(theme::TextRole::bodySmall, "inbox-card-subtitle", subtitle);
    sub->get_style_context()->add_class("fg-textSecondary");
    column->pack_start(*sub, Gtk::PACK_SHRINK);
  }
  column->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  // Forward in either direction: the toolkit shows the "-rtl" picture in right to left.
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron->get_style_context()->add_class("fg-textSecondary");
  row->pack_end(*chevron, Gtk::PACK_SHRINK);
  card->add(*row);
  // The card is one button, so its accessible name has to carry both lines; without a subtitle the
  // title stands alone rather than being joined to an empty part.
  widgets::setAccessibleName(
      *card, subtitle.empty() ? title
                              : localization::joinFacts({title, subtitle}, texts.localeName()));
  return card;
}

}  // namespace

std::string inboxSubtitleOf(const l10n::AppLocalizations& t, const AppNotification& notification, std::int64_t more) {
  // A count below 1 means nothing more is waiting. With more = 3 the notification's own text is
  // passed over for the count; with more = 0 a roadmap update gives its title and the other kinds
  // their body. An empty result makes inboxCard leave the second line out.
  if (more >= 1) return t.homeInboxMore(more);
  return notification.kind == AppNotificationKind::roadmapUpdate ? notification.title : notification.body;
}

ProductInboxCard::ProductInboxCard(FeedbackSheetHost host, OpenProductTarget openTarget, OpenChat onOpenChat)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      host_(host),
      openTarget_(std::move(openTarget)),
      onOpenChat_(std::move(onOpenChat)) {
  set_name("product-inbox-card");
  // A parent's show_all() must not reveal the box while it is empty; only render() decides whether
  // it is visible.
  set_no_show_all(true);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
  // Only a change of what the cards show rebuilds them.
  widgets::bindWatch(*this, host_.container, notificationsControllerProvider, [this](const auto& inbox) {
    InboxHead head = inboxHeadOf(inbox);
    if (head == head_) return;
    head_ = std::move(head);
    render();
  });
  widgets::bindWatch(*this, host_.container, support::supportUnreadCountProvider, [this](int unread) {
    if (unread == supportUnread_) return;
    supportUnread_ = unread;
    render();
  });
  // Both watches skip values equal to the initial fields, so an empty inbox with no unread replies
  // would not trigger a render from them. This call settles the first state, hidden or not.
  render();
}

void ProductInboxCard::render() {
  widgets::discardChildren(*this);
  // The old buttons are gone after the discard, so the pointers are cleared before the early
  // return; supportCard() and notificationCard() then give null for a card that is not rebuilt.
  support_ = nullptr;
  notification_ = nullptr;
  if (!head_.first && supportUnread_ <= 0) {
    set_margin_top(0);
    hide();
    return;
  }
  set_margin_top(24);
  const auto& t = widgets::localizationsFor(*this);
  if (supportUnread_ > 0) {
    support_ = inboxCard("inbox-support-card", "audio-headset-symbolic", t.supportReplied(),
                         t.unreadSupportMessages(supportUnread_), t);
    support_->signal_clicked().connect([this] {
      if (openTarget_) openTarget_(*support_, "support", std::nullopt, true);
    });
    pack_start(*support_, Gtk::PACK_SHRINK);
  }
  if (head_.first) {
    notification_ = inboxCard("inbox-notification-card", "preferences-system-notifications-symbolic",
                              notificationHeadline(t, *head_.first), inboxSubtitleOf(t, *head_.first, head_.more), t);
    notification_->signal_clicked().connect([this] {
      // Looked up at the tap, since the box may sit in another place by then than when it was
      // built. The chat callback below holds the navigator and its own copy of onOpenChat_ instead
      // of this box, so it does not depend on the box still being there.
      widgets::Navigator* root = widgets::Navigator::rootOf(*this);
      if (!root) return;
      // The chat opens from the screen's place: the screen goes first.
      auto* screen = Gtk::make_managed<NotificationsScreen>(
          host_, openTarget_, [root, open = onOpenChat_](std::int64_t chatId, const std::string& title) {
            root->pop();
            if (open) open(chatId, title);
          });
      root->push(*screen);
    });
    pack_start(*notification_, Gtk::PACK_SHRINK);
  }
  // show_all() on the box itself would do nothing because of set_no_show_all(true), so each card
  // is shown with its content first and then the box with a plain show().
  for (Gtk::Widget* child : get_children()) child->show_all();
  show();
}

}  // namespace corvanta::engagement
