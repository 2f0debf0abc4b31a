#pragma once

// The privacy receipt's doorway on the Home page: a card that shows while the set of granted
// consents differs from the one the user last opened the receipt with, and hides once the user
// opens the account data screen from it. It never shows an error: without a summary, or until the
// stored key has been read, it shows nothing.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::account_data {

class HomeCardFlags;

class PrivacyReceiptCard : public Gtk::Box {
 public:
  PrivacyReceiptCard(state::ProviderContainer& container, std::string accountId);
  ~PrivacyReceiptCard() override;

  // Whether the card is on show.
  bool shown() const { return shown_; }
  // What a tap does: pushes the account data screen and remembers the receipt it showed.
  void open();

 private:
  // The stored key: not read yet, or read (none when never stored).
  using Seen = std::optional<std::optional<std::string>>;
  void render();
  static async::Task<void> readSeen(PrivacyReceiptCard* self, std::shared_ptr<HomeCardFlags> flags,
                                    std::string accountId, std::shared_ptr<bool> alive);
  static async::Task<void> writeSeen(PrivacyReceiptCard* self, std::shared_ptr<HomeCardFlags> flags,
                                     std::string accountId, std::string key, std::shared_ptr<bool> alive);

  state::ProviderContainer& container_;
  std::string accountId_;
  Seen seen_;
  bool shown_ = false;
  Gtk::Widget* card_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;  // last: reads and writes still running are dropped first
};

}  // namespace corvanta::account_data
