#pragma once

// The sheet that sends a media item (or, with another send function, a playlist) to chats of the
// user's own Telegram account: pick chats, add a note, send; consent first, refusals in place.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/artwork_layer.h"
#include "core/async/task_scope.h"
#include "features/library/application/media_forward.h"

namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class AutoDirectionTextField;
class ModalRoute;
class MultilineTextField;
class SheetNotice;
}  // namespace corvanta::widgets

namespace corvanta::library {

// Opens the sheet for one media item (at most five chats). Nothing opens while sharing is off.
std::shared_ptr<widgets::ModalRoute> forwardMediaInsideApp(Gtk::Widget& context, state::ProviderContainer& container,
                                                           const MediaItem& item, std::string userId);

// Opens the sheet with a send function; a text it closes with is shown in a snack bar while
// `context` is still there. Nothing opens (and the snack bar says why) while sharing is off.
std::shared_ptr<widgets::ModalRoute> openForwardSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                      int maxChats, ForwardSendFunction send, std::string subtitle,
                                                      std::string userId);

class ForwardMediaSheet : public Gtk::Box {
 public:
  // `texts`: the opener's, since the sheet is not yet placed while it is built.
  ForwardMediaSheet(widgets::ModalRoute& route, state::ProviderContainer& container, const l10n::AppLocalizations& texts,
                    std::string userId, std::string subtitle, int maxChats, ForwardSendFunction send);
  ~ForwardMediaSheet() override;

  enum class ChatsShown { loading, failed, empty, list };
  ChatsShown chatsShown() const { return shown_; }
  const std::vector<std::int64_t>& selected() const { return selected_; }
  // The chat ids of the rows shown, top to bottom.
  std::vector<std::int64_t> visibleChatIds() const;
  const std::string& notice() const { return notice_; }
  bool sending() const { return sending_; }
  // The reason shown under a chat, empty when none.
  std::string refusalShown(std::int64_t chatId) const;

  void pick(std::int64_t chatId, bool ticked);
  void send();
  void retry();

 private:
  struct Row;
  static async::Task<void> load(ForwardMediaSheet* self);
  static async::Task<void> sendNow(ForwardMediaSheet* self);
  void showChats(std::vector<telegram_sources::TelegramChat> chats);
  void applyQuery();
  void refresh();
  void setNotice(std::string text);
  void closeWith(std::string text);

  std::weak_ptr<widgets::ModalRoute> route_;
  state::ProviderContainer& container_;
  std::string userId_;
  int maxChats_;
  ForwardSendFunction send_;

  std::vector<telegram_sources::TelegramChat> chats_;
  std::vector<std::string> foldedTitles_;
  std::vector<std::int64_t> chatIds_;
  std::vector<std::int64_t> selected_;
  std::string query_;
  bool sending_ = false;
  bool askingConsent_ = false;
  std::string notice_;
  std::map<std::int64_t, telegram_sources::MediaForwardRefusal> refusals_;
  ChatsShown shown_ = ChatsShown::loading;

  widgets::AutoDirectionTextField* search_ = nullptr;
  Gtk::Stack stack_;
  Gtk::ListBox list_;
  Gtk::ScrolledWindow scroller_;
  std::vector<Row*> rows_;
  widgets::SheetNotice* noticeLabel_ = nullptr;
  widgets::MultilineTextField* note_ = nullptr;
  Gtk::Button sendButton_;
  // The label, or a spinner in its place while sending; windowless, so a press reaches the button.
  widgets::ArtworkLayer sendFace_;
  Gtk::Widget* sendLabel_ = nullptr;
  Gtk::Widget* sendProgress_ = nullptr;
  async::TaskScope tasks_;  // last: cancelled first
};

}  // namespace corvanta::library
