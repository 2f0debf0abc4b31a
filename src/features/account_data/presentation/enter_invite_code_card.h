#pragma once

// The Home card that offers a new account to enter the code of the friend who invited it. It shows
// only online, while the service says the account may still enter a code, and until the user
// closes it or the code dialog ends with a final result.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/account_data/domain/account_data_records.h"

namespace Gtk {
class Button;
}

namespace corvanta::account_data {

class HomeCardFlags;

class EnterInviteCodeCard : public Gtk::Box {
 public:
  EnterInviteCodeCard(state::ProviderContainer& container, std::string accountId);
  ~EnterInviteCodeCard() override;

  bool shown() const { return shown_; }
  // Opens the code dialog; a final result is told in a snack bar, reloads the referral and hides
  // the card for good.
  void enter();
  // Hides the card for good (stored for the account).
  void dismiss();

 private:
  void render();
  void followNetwork();
  void closedWith(std::optional<ReferralRedemptionResult> result, const std::string& message);
  static async::Task<void> readDismissed(EnterInviteCodeCard* self, std::shared_ptr<HomeCardFlags> flags,
                                         std::string accountId, std::shared_ptr<bool> alive);
  static async::Task<void> writeDismissed(EnterInviteCodeCard* self, std::shared_ptr<HomeCardFlags> flags,
                                          std::string accountId, std::shared_ptr<bool> alive);

  state::ProviderContainer& container_;
  std::string accountId_;
  std::optional<bool> dismissed_;  // none until the stored flag has been read
  bool offline_ = false;
  bool shown_ = false;
  state::Subscription referral_;  // held only while online
  Gtk::Widget* card_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;  // last
};

}  // namespace corvanta::account_data
