#pragma once

// The channel selection sheet: the channels the service keeps checking for new music. Chats that
// a syncing folder already follows are ticked and locked; together with the chosen channels at
// most 30 chats are followed. Saving sends the directly chosen chats, ascending.

#include <gtkmm/box.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/home/domain/chat_picking.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class AutoDirectionTextField;
class ModalRoute;
}  // namespace corvanta::widgets

namespace corvanta::home {

class BodySlot;
class ChatCheckList;

class ChannelSelectionSheet : public Gtk::Box {
 public:
  ChannelSelectionSheet(state::ProviderContainer& container, std::string accountId, std::function<void()> close);
  ~ChannelSelectionSheet() override;

  // None until the channels have loaded.
  const std::optional<ChannelChoice>& choice() const { return choice_; }
  bool saving() const { return saving_; }
  const std::exception_ptr& loadFailure() const { return loadFailure_; }
  Gtk::Button& closeButton() { return *close_; }
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Label& message() { return *message_; }
  ChatCheckList& list() { return *list_; }
  widgets::AutoDirectionTextField& searchField() { return *search_; }

  // What a row's check box does.
  void select(std::int64_t chatId, bool on);
  void save();
  void reload();

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  static async::Task<void> load(ChannelSelectionSheet* self, std::weak_ptr<bool> life);
  static async::Task<void> runSave(ChannelSelectionSheet* self, std::weak_ptr<bool> life);
  void refresh();
  void applyQuery();
  void setMessage(std::optional<std::string> text);
  void requestClose();

  state::ProviderContainer& container_;
  std::string accountId_;
  std::function<void()> onClose_;
  std::optional<ChannelChoice> choice_;
  std::exception_ptr loadFailure_;
  bool saving_ = false;
  std::string query_;
  std::optional<std::string> messageText_;

  Gtk::Label* title_ = nullptr;
  Gtk::Button* close_ = nullptr;
  BodySlot* body_ = nullptr;
  Gtk::Box* content_ = nullptr;  // the search field, the texts and the list
  widgets::AutoDirectionTextField* search_ = nullptr;
  Gtk::Label* intro_ = nullptr;
  Gtk::Label* notice_ = nullptr;  // no matches, or no channels at all
  ChatCheckList* list_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* save_ = nullptr;
  std::weak_ptr<bool> life_;
  async::TaskScope tasks_;
};

// The sheet's content for an open sheet route; the sheet closes `route` when done.
Gtk::Widget* buildChannelSelectionSheet(widgets::ModalRoute& route, state::ProviderContainer& container,
                                        const std::string& accountId);

// Opens the sheet for `accountId` (85 % of the window's height at most); neither a tap outside nor
// a drag closes it.
std::shared_ptr<widgets::ModalRoute> showChannelSelectionSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                               const std::string& accountId);

}  // namespace corvanta::home
