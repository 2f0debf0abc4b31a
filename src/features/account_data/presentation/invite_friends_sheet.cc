/*
 * Shows the user's referral in a sheet in one of three states: loading, error with a retry button,
 * or the code with share and copy buttons. A change of the referral calls `render()`, which
 * replaces the children of `content_` and keeps the referral on show in `rendered_`. `share()` and
 * `copyLink()` work from that copy and do nothing while it is empty. Opening the share link runs
 * in a scope outside the sheet, while the retry and copy callbacks first check that the sheet
 * still exists.
 */
#include "features/account_data/presentation/invite_friends_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/clipboard.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/telegram/telegram_share.h"
#include "core/widgets/watch_binding.h"
#include "features/account_data/application/account_data_providers.h"
#include "features/account_data/presentation/account_data_style.h"
#include "l10n/app_localizations.h"

namespace corvanta::account_data {
namespace {

// Opening an outside application is not tied to the sheet: it goes on after the sheet closed.
async::TaskScope& sharingScope() {
  // Allocated and not freed, so no static destructor cancels running tasks at exit.
  static auto* scope = new async::TaskScope();  // lives as long as the process
  return *scope;
}

// The opener and the link are taken by value, so both live in the coroutine frame while it is
// suspended, after the caller has returned.
async::Task<void> openIgnoringFailure(telegram::LinkOpener open, std::string link) {
  try {
    co_await open(std::move(link));
  } catch (...) {
    // Nothing took the link: the sheet stays as it is.
  }
}

}  // namespace

std::shared_ptr<widgets::ModalRoute> showInviteFriendsSheet(Gtk::Widget& context, state::ProviderContainer& container) {
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  // `container` is captured by reference and the sheet keeps that reference, so it must outlive
  // the sheet.
  return widgets::showAppSheet(
      context, [&container](widgets::ModalRoute&) -> Gtk::Widget* { return Gtk::make_managed<InviteFriendsSheet>(container); },
      options);
}

InviteFriendsSheet::InviteFriendsSheet(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("invite-friends-sheet");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The sheet grows with its content where there is room and scrolls vertically beyond that.
  // Horizontal scrolling is off, so the content has to fit the width.
  scroller->set_propagate_natural_height(true);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_margin_start(24);
  content_->set_margin_end(24);
  content_->set_margin_bottom(16);
  scroller->add(*content_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // With an unchanged referral `render()` would return early and leave the old language on
    // screen.
    rendered_.reset();
    render();
  });
  widgets::bindWatch(*this, container_, referralProvider, [this](const auto&) { render(); });
}

// An idle call queued by `retry()` may still be waiting; it reads this flag before using `this`.
InviteFriendsSheet::~InviteFriendsSheet() { *alive_ = false; }

void InviteFriendsSheet::retry() {
  std::weak_ptr<bool> alive = alive_;
  // Put off until the click has been handled: invalidating can lead to `render()`, which deletes
  // the very button that is emitting the signal.
  Glib::signal_idle().connect_once([this, alive] {
    if (auto still = alive.lock(); still && *still) container_.invalidate(referralProvider);
  });
}

void InviteFriendsSheet::share() {
  if (!rendered_) return;
  const auto& texts = widgets::localizationsFor(*this);
  const std::string link =
      telegram::TelegramShare::sharePage(rendered_->inviteUrl, texts.inviteFriendsMessage(rendered_->code));
  async::spawn(sharingScope(), openIgnoringFailure(container_.read(telegram::telegramLinkLauncherProvider), link));
}

void InviteFriendsSheet::copyLink() {
  if (!rendered_) return;
  // Text and messenger are taken at the click, so the callback needs nothing from the sheet but
  // its life token.
  const std::string copied = widgets::localizationsFor(*this).inviteFriendsCopied();
  widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  std::weak_ptr<bool> life = widgets::lifeOf(*this);
  widgets::copyToClipboard(*this, rendered_->inviteUrl, [messenger, life, copied](bool done) {
    if (done && !life.expired()) messenger.show(copied);
  });
}

void InviteFriendsSheet::render() {
  const auto& value = container_.read(referralProvider);
  // Equal data already on show is left alone, which keeps the keyboard focus and a text selection.
  // Loading and error are not compared and rebuild on each call.
  if (!value.isLoading() && !value.hasError() && rendered_ && *rendered_ == *value.valueOrNull()) return;
  // Cleared before the state is chosen, so during loading or after an error there is no old link
  // to share or copy.
  rendered_.reset();
  // `get_children()` returns a separate list, so deleting a child, which also takes it out of the
  // box, does not disturb the loop.
  for (Gtk::Widget* child : content_->get_children()) delete child;
  const auto& texts = widgets::localizationsFor(*this);

  // Tested before loading, so a value that reports both shows the retry button.
  if (value.hasError()) {
    shown_ = Shown::error;
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.retry());
    retry->set_name("invite-friends-retry");
    retry->get_style_context()->add_class("text");
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->set_margin_top(16);
    retry->set_margin_bottom(16);
    // `this->` is needed because the local button hides the method of the same name; the share
    // handler below has the same clash.
    retry->signal_clicked().connect([this] { this->retry(); });
    content_->pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (value.isLoading()) {
    shown_ = Shown::loading;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("invite-friends-loading");
    spinner->start();
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(16);
    spinner->set_margin_bottom(16);
    content_->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    shown_ = Shown::data;
    // Neither failed nor loading, so there is a value to dereference. The copy is also what the
    // next call compares against.
    rendered_ = *value.valueOrNull();
    const Referral& referral = *rendered_;
    auto* title = widgets::wrappedLabel(theme::TextRole::titleLarge, "invite-friends-title");
    title->set_text(texts.inviteFriendsTitle());
    widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
    content_->pack_start(*title, Gtk::PACK_SHRINK);
    auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "invite-friends-body");
    body->set_text(texts.inviteFriendsBody());
    body->set_margin_top(4);
    content_->pack_start(*body, Gtk::PACK_SHRINK);

    auto* code = widgets::wrappedLabel(theme::TextRole::headlineMedium, "invite-friends-code");
    code->set_text(referral.code);
    code->set_selectable(true);
    code->set_xalign(0.5);
    code->set_justify(Gtk::JUSTIFY_CENTER);
    code->set_direction(Gtk::TEXT_DIR_LTR);  // a code reads left to right in every language
    applyOwnStyle(*code, "label { letter-spacing: 4px; }");
    code->set_margin_top(16);
    content_->pack_start(*code, Gtk::PACK_SHRINK);
    auto* joined = widgets::wrappedLabel(theme::TextRole::bodyMedium, "invite-friends-joined");
    // The count goes into the sentence as text already written for the locale, not as a raw
    // number.
    joined->set_text(texts.inviteFriendsJoined(localization::formatLocalizedNumber(referral.invitedCount, texts.localeName())));
    joined->set_xalign(0.5);
    joined->set_justify(Gtk::JUSTIFY_CENTER);
    content_->pack_start(*joined, Gtk::PACK_SHRINK);

    auto share = widgets::makeIconTextButton("send-to-symbolic", texts.inviteFriendsShare());
    share.button->set_name("invite-friends-share");
    share.button->get_style_context()->add_class("filled");
    share.box->set_halign(Gtk::ALIGN_CENTER);
    share.button->set_margin_top(16);
    widgets::setAccessibleName(*share.button, texts.inviteFriendsShare());
    share.button->signal_clicked().connect([this] { this->share(); });
    content_->pack_start(*share.button, Gtk::PACK_SHRINK);
    auto copy = widgets::makeIconTextButton("insert-link-symbolic", texts.inviteFriendsCopy());
    copy.button->set_name("invite-friends-copy");
    copy.button->get_style_context()->add_class("text");
    copy.box->set_halign(Gtk::ALIGN_CENTER);
    // Apart from the filled pill above it, as a text button's own padding would keep it.
    copy.button->set_margin_top(8);
    widgets::setAccessibleName(*copy.button, texts.inviteFriendsCopy());
    copy.button->signal_clicked().connect([this] { copyLink(); });
    content_->pack_start(*copy.button, Gtk::PACK_SHRINK);
    content_->show_all();
    // The keyboard starts on sharing, rather than selecting the whole code.
    share.button->grab_focus();
    return;
  }
  content_->show_all();
}

}  // namespace corvanta::account_data
