#pragma once

// The invite sheet: the account's own invite code, how many friends joined with it, and the link
// to share in Telegram or copy. Opened from settings and from the released-vote card.

#include <gtkmm/box.h>

#include <memory>
#include <optional>

#include "features/account_data/domain/account_data_records.h"

namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::account_data {

// Opens the sheet (with a drag handle) on the nearest overlay host; the route ends when it closes.
std::shared_ptr<widgets::ModalRoute> showInviteFriendsSheet(Gtk::Widget& context, state::ProviderContainer& container);

// The sheet's content; follows the referral.
class InviteFriendsSheet : public Gtk::Box {
 public:
  explicit InviteFriendsSheet(state::ProviderContainer& container);
  ~InviteFriendsSheet() override;

  enum class Shown { loading, error, data };
  Shown shown() const { return shown_; }

  // Opens Telegram's share page for the invite link, without waiting; the sheet stays open.
  void share();
  // Puts the invite link on the clipboard; "Link copied" once it is there, if the sheet still is.
  void copyLink();

 private:
  void render();
  void retry();

  state::ProviderContainer& container_;
  Gtk::Box* content_ = nullptr;
  Shown shown_ = Shown::loading;
  std::optional<Referral> rendered_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::account_data
