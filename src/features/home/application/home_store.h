#pragma once

// The account's Home marks, kept in the preferences under keys ending with the account id: the time
// up to which media counts as seen, whether Home shows audio of unknown kind, the privacy receipt
// last acknowledged, and whether the invite-code card and the invitation to pick chats were
// dismissed. Storage errors reach the caller, except when reading the unknown-audio flag.
//
// The seen mark only moves forward: its writes run one after another per account, each comparing
// with the stored mark and writing in one step, so a later time written first is never replaced by
// an earlier one written afterwards. The store is also the account settings' owner of the mark.

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/user_write_chains.h"
#include "core/time/date_time.h"
#include "features/account_settings/application/account_settings_seams.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::home {

class HomeStore : public storage::LocalUserData, public account_settings::HomeNewSeenMark {
 public:
  static constexpr const char* kSeenPrefix = "home_new_seen_v1_";
  static constexpr const char* kUnknownAudioPrefix = "home_unknown_audio_v1_";
  static constexpr const char* kReceiptPrefix = "privacy_receipt_v1_";
  static constexpr const char* kInviteCodeDismissedPrefix = "invite_code_dismissed_v1_";
  static constexpr const char* kPickerShownPrefix = "first_run_picker_v1_";

  // No store: the process-wide preferences, opened on first use. With a container, adopting a mark
  // makes homeNewSeenProvider read it again.
  explicit HomeStore(std::shared_ptr<storage::Preferences> store = nullptr,
                     state::ProviderContainer* container = nullptr);

  // None when absent or not a time; in UTC.
  async::Task<std::optional<time::DateTime>> readSeen(std::string accountId);
  // Stores `seenAt` (in UTC) when no valid mark is stored or it is strictly later than the mark.
  async::Task<void> writeSeen(std::string accountId, time::DateTime seenAt);

  // True when absent or when reading fails.
  async::Task<bool> readShowUnknownAudio(std::string accountId);
  async::Task<void> writeShowUnknownAudio(std::string accountId, bool show);

  async::Task<std::optional<std::string>> readReceiptSeen(std::string accountId);
  async::Task<void> writeReceiptSeen(std::string accountId, std::string receipt);

  async::Task<bool> readInviteCodeDismissed(std::string accountId);
  async::Task<void> writeInviteCodeDismissed(std::string accountId);

  // Whether the invitation to pick chats was dismissed.
  async::Task<bool> readPickerShown(std::string accountId);
  async::Task<void> writePickerShown(std::string accountId);

  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  // The account settings' side of the mark.
  async::Task<std::optional<time::DateTime>> read(std::string userId) override;
  async::Task<void> adopt(std::string userId, time::DateTime seenAt) override;

 private:
  static async::Task<void> writeSeenNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                        time::DateTime seenAt);
  static async::Task<void> adoptNow(HomeStore* self, std::string userId, time::DateTime seenAt);
  std::shared_ptr<storage::Preferences> store();

  std::shared_ptr<storage::Preferences> store_;
  state::ProviderContainer* container_;
  storage::UserWriteChains seenWrites_{async::SerialChain::OnPreviousError::run};
};

extern const state::Provider<std::shared_ptr<HomeStore>> homeStoreProvider;

// The account's seen mark; an account without a valid one gets the current time (UTC), so that
// everything up to its first read counts as seen. Kept alive.
extern const state::Family<state::FutureProvider<time::DateTime>, std::string> homeNewSeenProvider;

// Whether Home shows audio of unknown kind (true when unknown).
extern const state::Family<state::FutureProvider<bool>, std::string> showUnknownHomeAudioProvider;

}  // namespace corvanta::home
