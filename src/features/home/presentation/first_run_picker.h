#pragma once

// The first-run picker: a full-screen page on which the user picks up to 20 chats to start with.
// Confirming saves them as the Home layout's discovery chats, makes a first folder of them (once
// per page) and starts their scan; a failure keeps the page open with its text.

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/home/domain/chat_picking.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class Spinner;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class Navigator;
}

namespace corvanta::home {

class ChatCheckList;

class FirstRunPicker : public Gtk::Box {
 public:
  FirstRunPicker(state::ProviderContainer& container, std::string accountId, std::vector<std::int64_t> initialSelection,
                 std::vector<telegram_sources::TelegramChatSummary> suggestions, std::function<void()> done);

  const FirstRunSelection& selection() const { return selection_; }
  bool busy() const { return busy_; }
  bool groupCreated() const { return groupCreated_; }
  // The rows as listed now (suggestions, then the library's chats) and those the query shows.
  const std::vector<PickableChat>& chats() const { return chats_; }
  ChatCheckList& list() { return *list_; }
  Gtk::Entry& searchField() { return *search_; }
  Gtk::Label& message() { return *message_; }
  Gtk::Button& confirmButton() { return *confirm_; }
  Gtk::Button& dismissButton() { return *dismiss_; }
  Gtk::Button& moreChatsButton() { return *more_; }

  // What a row's check box does.
  void toggle(std::int64_t chatId);
  void confirm();

 private:
  static async::Task<void> runConfirm(FirstRunPicker* self, std::weak_ptr<bool> life);
  void onLibrary();
  void applyQuery();
  void refresh();
  void setMessage(std::optional<std::string> text);

  state::ProviderContainer& container_;
  std::string accountId_;
  std::vector<telegram_sources::TelegramChatSummary> suggestions_;
  std::function<void()> done_;
  FirstRunSelection selection_;
  bool busy_ = false;
  bool groupCreated_ = false;
  std::string query_;
  std::optional<std::string> messageText_;
  std::vector<PickableChat> chats_;
  // The library's list the chats were built from, to fold titles again only when it changes.
  const void* builtFrom_ = nullptr;
  std::size_t builtCount_ = static_cast<std::size_t>(-1);

  Gtk::Button* dismiss_ = nullptr;
  Gtk::Entry* search_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  Gtk::Label* body_ = nullptr;
  ChatCheckList* list_ = nullptr;
  Gtk::Button* more_ = nullptr;
  Gtk::Label* message_ = nullptr;
  Gtk::Button* confirm_ = nullptr;
  Gtk::Label* confirmLabel_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  std::weak_ptr<bool> life_;
  async::TaskScope tasks_;
};

// Pushes the picker as a full-screen dialog page on the root navigator of `context`. Its first
// selection is the Home layout's discovery chats (none while the layout has not loaded). The page
// closes when the user dismisses or confirms; `onDone` runs then. Null without a navigator.
FirstRunPicker* openFirstRunPicker(Gtk::Widget& context, state::ProviderContainer& container,
                                   const std::string& accountId,
                                   std::vector<telegram_sources::TelegramChatSummary> suggestions,
                                   std::function<void()> onDone = {});

}  // namespace corvanta::home
