#pragma once

// "Data and access": in one scrolling list, what the account allows the program to do now (the
// privacy receipt), what the service stores and for how long, the consent decisions, every access
// of the service's team, and the way to delete the account.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/account_data/domain/account_data_records.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::account_data {

// The catalogue title of a consent scope key; a key the program does not know is a retired one.
std::string consentScopeTitle(const l10n::AppLocalizations& texts, std::string_view scope);

// One row of the list (named "fact"): the label as its title, the detail under it when there is one,
// and the value at the trailing end (at most 200 wide). With an action the row is a button.
class Fact : public Gtk::Box {
 public:
  Fact(const std::string& label, const std::string& value, const std::optional<std::string>& detail = {},
       std::function<void()> action = {});
  // The row's button when it has an action, else null.
  Gtk::Button* button() const { return button_; }

 private:
  Gtk::Button* button_ = nullptr;
};

// The receipt's facts: the chats read from, what it sends, what it collects and, when known, since
// when it is signed in to Telegram (that fact runs `openDevices`).
class PrivacyReceipt : public Gtk::Box {
 public:
  PrivacyReceipt(const l10n::AppLocalizations& texts, const AccountDataSummary& summary,
                 std::function<void()> openDevices);
};

// The screen's list: the receipt and the devices row, what is stored, the consent history, the
// operator access log and the account deletion button.
class Body : public Gtk::Box {
 public:
  Body(state::ProviderContainer& container, const l10n::AppLocalizations& texts, const AccountDataSummary& summary,
       const std::vector<OperatorAccess>& accessLog, std::function<void()> openDevices);
};

class AccountDataScreen : public Gtk::Box {
 public:
  explicit AccountDataScreen(state::ProviderContainer& container);
  ~AccountDataScreen() override;

  enum class Shown { loading, error, data };
  Shown shown() const { return shown_; }

  // Pushes the signed-in devices page on this screen's navigator.
  void openDevices();

 private:
  struct Rendered {
    AccountDataSummary summary;
    std::vector<OperatorAccess> accessLog;
    bool operator==(const Rendered&) const = default;
  };
  void render();
  void retry();

  state::ProviderContainer& container_;
  Gtk::Label* title_ = nullptr;
  Gtk::Box* content_ = nullptr;
  Shown shown_ = Shown::loading;
  std::optional<Rendered> rendered_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::account_data
