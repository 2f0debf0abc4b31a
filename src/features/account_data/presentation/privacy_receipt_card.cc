/*
 * Shows or hides one row on Home by comparing the receipt key of the current summary with the key
 * stored for the account. Construction starts the read of the stored key and subscribes to summary
 * and language changes, and these all lead to render(), which alone decides visibility. A tap runs
 * open(), which starts a write; the card hides once that write has succeeded and seen_ holds the
 * new key.
 */
#include "features/account_data/presentation/privacy_receipt_card.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/widgets/watch_binding.h"
#include "features/account_data/application/account_data_providers.h"
#include "features/account_data/application/home_card_flags.h"
#include "features/account_data/presentation/account_data_screen.h"
#include "features/account_data/presentation/account_data_style.h"
#include "l10n/app_localizations.h"

namespace corvanta::account_data {

PrivacyReceiptCard::PrivacyReceiptCard(state::ProviderContainer& container, std::string accountId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), accountId_(std::move(accountId)) {
  set_name("privacy-receipt-card");
  // A show_all() on a parent would otherwise make the box visible whatever render() decided.
  set_no_show_all(true);
  async::spawn(scope_, readSeen(this, container_.read(homeCardFlagsProvider), accountId_, alive_));
  // Watching keeps the summary loaded while the card is on the page; a consent change re-reads it.
  widgets::bindWatch(*this, container_, accountDataSummaryProvider, [this](const auto&) { render(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // The texts are set only when the row is built, so a new language needs a new row; card_ must
    // be null for render() to build one.
    if (card_) {
      delete card_;
      card_ = nullptr;
    }
    render();
  });
}

PrivacyReceiptCard::~PrivacyReceiptCard() { *alive_ = false; }

async::Task<void> PrivacyReceiptCard::readSeen(PrivacyReceiptCard* self, std::shared_ptr<HomeCardFlags> flags,
                                               std::string accountId, std::shared_ptr<bool> alive) {
  std::optional<std::string> stored;
  try {
    stored = co_await flags->readReceiptSeen(std::move(accountId));
  } catch (...) {
    // Unreadable counts as never stored: the card shows and a tap stores the key anew.
  }
  if (!*alive) co_return;
  // This fills the outer optional even when nothing was stored, which is how render() tells "read,
  // none" from "not read yet".
  self->seen_ = stored;
  self->render();
}

async::Task<void> PrivacyReceiptCard::writeSeen(PrivacyReceiptCard* self, std::shared_ptr<HomeCardFlags> flags,
                                                std::string accountId, std::string key, std::shared_ptr<bool> alive) {
  try {
    co_await flags->writeReceiptSeen(std::move(accountId), key);
  } catch (...) {
    co_return;  // the old key stays stored, and so does the card
  }
  if (!*alive) co_return;
  self->seen_ = std::optional<std::string>(key);
  self->render();
}

void PrivacyReceiptCard::open() {
  const AccountDataSummary* summary = container_.read(accountDataSummaryProvider).valueOrNull();
  if (!summary) return;
  // Copied before the push, so the key stored is that of the receipt at the tap, even if the
  // summary changes during the write.
  const std::string key = summary->receiptKey();
  if (widgets::Navigator* navigator = widgets::Navigator::of(*this))
    navigator->push(*Gtk::make_managed<AccountDataScreen>(container_), "account-data");
  async::spawn(scope_, writeSeen(this, container_.read(homeCardFlagsProvider), accountId_, key, alive_));
}

void PrivacyReceiptCard::render() {
  const AccountDataSummary* summary = container_.read(accountDataSummaryProvider).valueOrNull();
  // With a current key "a", an unread seen_ hides the card, a stored none or "b" shows it, and a
  // stored "a" hides it.
  const bool show = summary && seen_ && *seen_ != std::optional<std::string>(summary->receiptKey());
  shown_ = show;
  if (show && !card_) {
    const auto& texts = widgets::localizationsFor(*this);
    auto* row = Gtk::make_managed<widgets::SettingsRow>("security-high-symbolic", false);
    row->set_name("privacy-receipt-open");
    row->setTexts(texts.privacyReceiptTitle(), texts.privacyReceiptBody());
    widgets::setAccessibleName(*row, texts.privacyReceiptTitle());
    styleHomeCardRow(*row);
    row->signal_clicked().connect([this] { open(); });
    card_ = makeHomeCard(*row);
    pack_start(*card_, Gtk::PACK_SHRINK);
    card_->show_all();
  }
  set_visible(show);
}

}  // namespace corvanta::account_data
