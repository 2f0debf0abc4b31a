#pragma once

// The invite-code dialog: one field for a friend's code, redeemed with the service. It closes with
// a result only for a final one (accepted, already redeemed, window closed); the other results show
// under the field and the user may edit the code and try again. Cancelling closes it without a
// result, dropping a redemption still under way.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/account_data/domain/account_data_records.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class Spinner;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::account_data {

// The feedback text of a result that lets the user try again; none for a final result.
std::optional<std::string> feedbackText(const l10n::AppLocalizations& texts, ReferralRedemptionResult result);

class InviteCodeDialog : public Gtk::Box {
 public:
  explicit InviteCodeDialog(state::ProviderContainer& container);
  // The route the dialog closes; set once it is shown.
  void setRoute(std::weak_ptr<widgets::ModalRoute> route) { route_ = std::move(route); }

  Gtk::Entry& field() { return *field_; }
  Gtk::Button& submitButton() { return *submit_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  bool submitting() const { return submitting_; }
  const std::optional<ReferralRedemptionResult>& lastResult() const { return result_; }
  // The error text under the field, empty when none.
  std::string errorText() const;

  void submit();
  // Drops a redemption under way (the dialog has closed).
  void stop();

 private:
  void update();
  void finished(ReferralRedemptionResult result);
  static async::Task<void> redeem(InviteCodeDialog* self, state::ProviderContainer* container, std::string code);

  state::ProviderContainer& container_;
  std::weak_ptr<widgets::ModalRoute> route_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* submit_ = nullptr;
  Gtk::Label* submitLabel_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  bool submitting_ = false;
  std::optional<ReferralRedemptionResult> result_;
  async::TaskScope scope_;  // last: a redemption still running is dropped with the dialog
};

// Opens the dialog on the nearest overlay host. `closed` gets the final result, or none when the
// user cancelled; it is not called when the host goes first.
std::shared_ptr<widgets::ModalRoute> showInviteCodeDialog(
    Gtk::Widget& context, state::ProviderContainer& container,
    std::function<void(std::optional<ReferralRedemptionResult>)> closed);

}  // namespace corvanta::account_data
