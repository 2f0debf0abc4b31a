#pragma once

// Deleting the account: a button in the error colour that opens a sheet whose form asks for the
// account's phone number as the confirmation and then asks the sign-in controller to delete the
// account (which also clears this machine, so the sign-in screen follows).

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Entry;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
class SheetNotice;
}  // namespace corvanta::widgets

namespace corvanta::authentication {

// Deletes the account with the confirmation as typed; answers whether the account's Telegram session
// was signed out as well. The program passes AuthController::deleteAccount.
using DeleteAccountAction = std::function<async::Task<bool>(std::string confirmation)>;

// AuthController::deleteAccount of the container's sign-in controller.
DeleteAccountAction controllerDeleteAccount(state::ProviderContainer& container);

// Opens the sheet, which cannot be dismissed by a tap outside it or by dragging. `closed` gets the
// text to show once the sheet has closed, or none. A deletion that finishes after the sheet was
// taken away (the root view leaves the signed-in pages when the account is gone) still hands its
// text to `closed`.
std::shared_ptr<widgets::ModalRoute> showDeleteAccountSheet(Gtk::Widget& context, DeleteAccountAction deleteAccount,
                                                            std::function<void(std::optional<std::string>)> closed);

// "Delete account": usable only while online (its tooltip says why while offline); opens the sheet and
// shows the text it closes with in a snack bar.
class DeleteAccountButton : public Gtk::Button {
 public:
  explicit DeleteAccountButton(state::ProviderContainer& container, DeleteAccountAction deleteAccount = {});

 private:
  void open();
  state::ProviderContainer& container_;
  DeleteAccountAction deleteAccount_;
};

// The sheet's content.
class DeleteAccountForm : public Gtk::Box {
 public:
  DeleteAccountForm(DeleteAccountAction deleteAccount, std::weak_ptr<widgets::ModalRoute> route,
                    std::function<void(std::optional<std::string>)> closed);
  ~DeleteAccountForm() override;

  Gtk::Entry& field() { return *field_; }
  Gtk::Label& fieldHint() { return *hint_; }
  Gtk::Button& deleteButton() { return *delete_; }
  Gtk::Button& closeButton() { return *close_; }
  bool deleting() const { return deleting_; }
  const std::optional<std::string>& error() const { return error_; }
  // The back action (Escape): closes the sheet unless a deletion runs; always handled.
  bool backAction();

 private:
  struct Link;
  void startDelete();
  void update();
  void finished(std::optional<bool> telegramSessionRevoked, std::optional<int> refusalStatus);
  static async::Task<void> awaitDeletion(async::Task<bool> deletion, std::shared_ptr<Link> link);

  DeleteAccountAction deleteAccount_;
  std::shared_ptr<Link> link_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* close_ = nullptr;
  widgets::SheetNotice* notice_ = nullptr;
  bool deleting_ = false;
  std::optional<std::string> error_;
};

}  // namespace corvanta::authentication
