/*
 * Shows or hides a card from three inputs: the network status, the loaded referral and a stored
 * dismissed flag. A change in one of them leads to `render()`, which works out visibility afresh
 * and builds the widgets only when they are needed. Clicking the row opens the code dialog; a
 * final result there and the close button both go through `dismiss()`, which hides the card once
 * the flag is stored. The coroutines check `alive_` before they touch the card again.
 */
#include "features/account_data/presentation/enter_invite_code_card.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/widgets/watch_binding.h"
#include "features/account_data/application/account_data_providers.h"
#include "features/account_data/application/home_card_flags.h"
#include "features/account_data/presentation/account_data_style.h"
#include "features/account_data/presentation/invite_code_dialog.h"
#include "l10n/app_localizations.h"

namespace corvanta::account_data {
namespace {

// Covers the results the dialog closes with; the others are told inside the dialog and give an
// empty string here.
std::string finalMessage(const l10n::AppLocalizations& texts, ReferralRedemptionResult result) {
  switch (result) {
    case ReferralRedemptionResult::accepted:
      return texts.inviteCodeAccepted();
    case ReferralRedemptionResult::alreadyRedeemed:
      return texts.inviteCodeAlready();
    case ReferralRedemptionResult::windowClosed:
      return texts.inviteCodeTooLate();
    default:
      return {};
  }
}

}  // namespace

EnterInviteCodeCard::EnterInviteCodeCard(state::ProviderContainer& container, std::string accountId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), accountId_(std::move(accountId)) {
  set_name("enter-invite-code-card");
  // Keeps a parent's `show_all()` from revealing the card, so that `render()` decides through
  // `set_visible()`.
  set_no_show_all(true);
  async::spawn(scope_, readDismissed(this, container_.read(homeCardFlagsProvider), accountId_, alive_));
  widgets::bindWatch(*this, container_, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { followNetwork(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // `render()` builds only when `card_` is null, so the old widgets must go and the pointer be
    // cleared for the new language to appear.
    if (card_) {
      delete card_;
      card_ = nullptr;
    }
    render();
  });
}

// A task or the dialog callback may look at this flag after the card is gone, so it turns false
// before the members are destroyed.
EnterInviteCodeCard::~EnterInviteCodeCard() { *alive_ = false; }

void EnterInviteCodeCard::followNetwork() {
  offline_ = container_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
  if (offline_) {
    // Offline nothing shows, and the referral is not kept loaded for it.
    referral_.cancel();
  } else if (!referral_.active()) {
    // The `active()` check keeps a repeated online status from subscribing a second time.
    referral_ = container_.listen(referralProvider, [this](const auto&) { render(); });
  }
  render();
}

// Static, with its arguments taken by value: the flags object and the `alive` pointer live in the
// coroutine frame and stay valid across the await, whatever happens to the card.
async::Task<void> EnterInviteCodeCard::readDismissed(EnterInviteCodeCard* self, std::shared_ptr<HomeCardFlags> flags,
                                                     std::string accountId, std::shared_ptr<bool> alive) {
  bool dismissed = false;
  try {
    dismissed = co_await flags->readInviteCodeDismissed(std::move(accountId));
  } catch (...) {
    co_return;  // shown only after a read that said "not dismissed"
  }
  // The await may outlast the card, so `self` must not be used before this check.
  if (!*alive) co_return;
  self->dismissed_ = dismissed;
  self->render();
}

async::Task<void> EnterInviteCodeCard::writeDismissed(EnterInviteCodeCard* self, std::shared_ptr<HomeCardFlags> flags,
                                                      std::string accountId, std::shared_ptr<bool> alive) {
  try {
    co_await flags->writeInviteCodeDismissed(std::move(accountId));
  } catch (...) {
    co_return;  // not stored: the card stays
  }
  if (!*alive) co_return;
  self->dismissed_ = true;
  self->render();
}

void EnterInviteCodeCard::dismiss() {
  async::spawn(scope_, writeDismissed(this, container_.read(homeCardFlagsProvider), accountId_, alive_));
}

void EnterInviteCodeCard::enter() {
  // The snack bar goes to the window's messenger even if the page beneath changed meanwhile.
  widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  // Weak, so an open dialog does not prolong the flag's life. A failed lock and a false value both
  // mean the card is gone.
  std::weak_ptr<bool> alive = alive_;
  showInviteCodeDialog(*this, container_, [this, alive, messenger](std::optional<ReferralRedemptionResult> result) {
    auto still = alive.lock();
    if (!result || !still || !*still) return;  // cancelled, or the card has gone
    messenger.show(finalMessage(widgets::localizationsFor(*this), *result));
    // Makes `canEnterCode` come from a fresh load, so the card does not rely on the stored flag
    // alone.
    container_.invalidate(referralProvider);
    dismiss();
  });
}

void EnterInviteCodeCard::render() {
  const Referral* referral = offline_ ? nullptr : container_.read(referralProvider).valueOrNull();
  // An empty `dismissed_` compares unequal to false, so the card stays hidden until the flag has
  // been read, and also if that read fails.
  const bool show = !offline_ && referral && referral->canEnterCode && dismissed_ == false;
  shown_ = show;
  // Once built, the card is kept while hidden; going offline and back only toggles the visibility
  // of this box.
  if (show && !card_) {
    const auto& texts = widgets::localizationsFor(*this);
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->set_name("enter-invite-code-open");
    row->set_relief(Gtk::RELIEF_NONE);
    row->get_style_context()->add_class("list-row");
    styleHomeCardRow(*row);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("corvanta-gift-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->get_style_context()->add_class("list-row-icon");
    line->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    words->set_valign(Gtk::ALIGN_CENTER);
    auto* title = widgets::wrappedLabel(theme::TextRole::bodyLarge, "enter-invite-code-title");
    title->set_text(texts.inviteCodeCardTitle());
    title->get_style_context()->add_class("list-row-title");
    auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium, "enter-invite-code-body");
    body->set_text(texts.inviteCodeCardBody());
    body->get_style_context()->add_class("list-row-subtitle");
    words->pack_start(*title, Gtk::PACK_SHRINK);
    words->pack_start(*body, Gtk::PACK_SHRINK);
    line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
    row->add(*line);
    widgets::setAccessibleName(*row, texts.inviteCodeCardTitle());
    row->signal_clicked().connect([this] { enter(); });

    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_name("enter-invite-code-close");
    close->get_style_context()->add_class("icon");
    close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    close->set_tooltip_text(texts.close());
    widgets::setAccessibleName(*close, texts.close());
    close->set_valign(Gtk::ALIGN_CENTER);
    close->set_margin_end(4);
    close->signal_clicked().connect([this] { dismiss(); });

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    content->pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
    content->pack_end(*close, Gtk::PACK_SHRINK);
    card_ = makeHomeCard(*content);
    pack_start(*card_, Gtk::PACK_SHRINK);
    // `no_show_all` is set on the outer box and not on the card, so this call still reaches the
    // row and the close button.
    card_->show_all();
  }
  set_visible(show);
}

}  // namespace corvanta::account_data
