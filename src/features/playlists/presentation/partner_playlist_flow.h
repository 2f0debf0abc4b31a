#pragma once

// Making a playlist with someone: the chooser between a private and a shared playlist, and the
// partner flow (the chat, the name, the seed media and whether Corvanta tells the partner).

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/partner_playlist_rules.h"

namespace Gtk {
class Button;
class Entry;
class Stack;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class VirtualList;
}

namespace corvanta::playlists {

// The chat picker: private chats filtered by the search as it is typed; a tap answers the chat.
class PartnerChatPicker : public Gtk::Box {
 public:
  using ChatLoader = std::function<async::Task<std::vector<telegram_sources::TelegramChat>>()>;
  PartnerChatPicker(state::ProviderContainer& container, std::string userId, ChatLoader loader,
                    std::function<void(telegram_sources::TelegramChat)> onChosen);
  ~PartnerChatPicker() override;

  Gtk::Entry& searchField() { return *search_; }
  // The chats shown now, in order.
  std::vector<telegram_sources::TelegramChat> shownChats() const;
  // What the picker shows: "loading", "failed", "empty" or "list".
  std::string shownState() const;
  void choose(std::size_t shownIndex);
  void load();

 private:
  void applyFilter();

  state::ProviderContainer& container_;
  std::string userId_;
  ChatLoader loader_;
  std::function<void(telegram_sources::TelegramChat)> onChosen_;
  std::vector<PartnerChatChoice> choices_;
  std::string folded_;
  bool loaded_ = false;
  std::shared_ptr<widgets::VectorListModel<std::size_t>> model_;
  Gtk::Entry* search_ = nullptr;
  Gtk::Stack* body_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  async::TaskScope tasks_;
};

// Opens the chooser; then the private or the partner flow.
async::Task<void> newPlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container);
// The partner flow; creates nothing until its last step. Never fails.
async::Task<void> createPartnerPlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container);
// Asks whether Corvanta tells the partner on Telegram: true, false ("Not now"), or none (dismissed).
async::Task<std::optional<bool>> askToTellThePartner(Gtk::Widget& context, telegram_sources::TelegramChat chat,
                                                     std::string playlistName);

}  // namespace corvanta::playlists
