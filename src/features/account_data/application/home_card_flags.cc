#include "features/account_data/application/home_card_flags.h"

#include "core/storage/preferences.h"

namespace corvanta::account_data {
namespace {

constexpr char kReceiptSeenPrefix[] = "privacy_receipt_v1_";
constexpr char kInviteCodeDismissedPrefix[] = "invite_code_dismissed_v1_";

}  // namespace

PreferencesHomeCardFlags::PreferencesHomeCardFlags(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {
  if (!preferences_) preferences_ = storage::Preferences::shared();
}

async::Task<std::optional<std::string>> PreferencesHomeCardFlags::readReceiptSeen(std::string accountId) {
  co_return preferences_->getString(kReceiptSeenPrefix + accountId);
}

async::Task<void> PreferencesHomeCardFlags::writeReceiptSeen(std::string accountId, std::string receiptKey) {
  auto prefs = preferences_;
  co_await prefs->setString(kReceiptSeenPrefix + accountId, std::move(receiptKey));
}

async::Task<bool> PreferencesHomeCardFlags::readInviteCodeDismissed(std::string accountId) {
  co_return preferences_->getBool(kInviteCodeDismissedPrefix + accountId).value_or(false);
}

async::Task<void> PreferencesHomeCardFlags::writeInviteCodeDismissed(std::string accountId) {
  auto prefs = preferences_;
  co_await prefs->setBool(kInviteCodeDismissedPrefix + accountId, true);
}

const state::Provider<std::shared_ptr<HomeCardFlags>> homeCardFlagsProvider(
    [](state::Ref&) -> std::shared_ptr<HomeCardFlags> { return std::make_shared<PreferencesHomeCardFlags>(); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::account_data
