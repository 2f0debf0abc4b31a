#pragma once

// The actions of one chat of the chats overview: the sheet that puts the chat into the user's
// shelves or takes it out, makes a new shelf with it, and hides it from Home or shows it again;
// the dialog that asks for the new shelf's name; and the snack bar of a refused action. The
// overview keeps one and hands it the shell's callbacks.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/library/application/chat_row_model.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::library {

// The shell's callbacks for a chat's shelves.
struct ChatShelfCallbacks {
  std::function<async::Task<void>(std::int64_t chatId, std::string groupId, bool included)> includeInShelf;
  std::function<async::Task<void>(std::int64_t chatId, bool hidden)> hideFromHome;
  // The shell creates a shelf holding that one chat, then refreshes the library.
  std::function<async::Task<void>(std::string name, std::int64_t chatId)> createShelfWithChat;
};

class ChatRowActions {
 public:
  // `screen` is the overview; follow-ups run only while it exists.
  ChatRowActions(Gtk::Widget& screen, state::ProviderContainer& container, ChatShelfCallbacks callbacks);

  // Opens the sheet for the chat and carries out what it closes with.
  std::shared_ptr<widgets::ModalRoute> showChatActions(const telegram_sources::TelegramChatSummary& chat,
                                                       const LibraryState& state);
  // Carries out a sheet's result; nothing for none.
  void carryOut(std::int64_t chatId, const std::optional<ChatMembershipAction>& action);
  // Asks for a new shelf's name; none when cancelled, blank, or the screen has gone.
  void askForFolderName(std::function<void(std::optional<std::string>)> answer);
  void showError(const std::exception_ptr& error);
  // The label of a source group, as the folder tabs show it too.
  std::string groupName(const telegram_sources::TelegramSourceGroup& group) const;

 private:
  void run(async::Task<void> work);

  Gtk::Widget& screen_;
  state::ProviderContainer& container_;
  ChatShelfCallbacks callbacks_;
  std::weak_ptr<bool> screenAlive_;
};

}  // namespace corvanta::library
