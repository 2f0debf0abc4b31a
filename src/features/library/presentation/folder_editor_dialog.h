#pragma once

// The dialog that edits a shelf: its name and, from the account's chats, the ones it holds (at
// most 20). It closes with the new name and chat ids, or with nothing.

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/application/chat_list_rows.h"
#include "features/library/application/folder_editor_model.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class ScrolledWindow;
class Stack;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::widgets {
class ModalRoute;
class SheetNotice;
class VirtualList;
template <typename T>
class SnapshotListModel;
}  // namespace corvanta::widgets

namespace corvanta::library {

struct FolderEditResult {
  std::string name;
  std::vector<std::int64_t> chatIds;
};

using FolderChatLoader = std::function<async::Task<std::vector<telegram_sources::TelegramChat>>()>;

class FolderEditorDialog : public Gtk::Box {
 public:
  // `texts` are those of the screen that opens it (the dialog is built before it is shown).
  FolderEditorDialog(const l10n::AppLocalizations& texts, telegram_sources::TelegramSourceGroup group,
                     std::vector<telegram_sources::TelegramChat> fallback, FolderChatLoader loadChats);
  ~FolderEditorDialog() override;

  // Shows the dialog on the nearest overlay host; `done` gets the result (none when closed or
  // dismissed). Nothing is called when the host goes first.
  static std::shared_ptr<widgets::ModalRoute> show(Gtk::Widget& context, telegram_sources::TelegramSourceGroup group,
                                                   std::vector<telegram_sources::TelegramChat> fallback,
                                                   FolderChatLoader loadChats,
                                                   std::function<void(std::optional<FolderEditResult>)> done);

  // For tests and the dialog's own buttons.
  void setQuery(const std::string& text);
  void toggle(std::int64_t chatId);
  const std::vector<telegram_sources::TelegramChat>& shownChats() const;
  const FolderEditorSelection& selection() const { return selection_; }
  std::optional<std::string> limitNotice() const { return notice_; }
  Gtk::Entry& nameField() { return *name_; }
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Button& closeButton() { return *close_; }
  Gtk::Label& countLine() { return *count_; }
  // "loading", "failed", "chats" or "empty".
  std::string listState() const;
  Gtk::Button* retryButton() const { return retry_; }
  widgets::VirtualList& list() { return *list_; }
  FolderEditResult result() const;

 private:
  void load();
  void rebuildList();
  void updateCount();
  void updateSave();

  const l10n::AppLocalizations* texts_;
  telegram_sources::TelegramSourceGroup group_;
  std::vector<telegram_sources::TelegramChat> fallback_;
  FolderChatLoader loadChats_;
  std::vector<telegram_sources::TelegramChat> loaded_;
  FolderEditorSelection selection_;
  std::string query_;
  std::optional<std::string> notice_;
  ChatTitleFolds folds_;
  std::shared_ptr<widgets::SnapshotListModel<telegram_sources::TelegramChat>> model_;
  Gtk::Entry* name_ = nullptr;
  Gtk::Label* count_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* close_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  widgets::SheetNotice* noticeLabel_ = nullptr;
  std::uint64_t generation_ = 0;
  async::TaskScope tasks_;
};

}  // namespace corvanta::library
