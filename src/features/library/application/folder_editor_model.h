#pragma once

// The shelf editor's rules without its dialog: which chats it lists in which order, and how a tick
// changes the selection under the 20-chat limit.

#include <cstdint>
#include <string>
#include <vector>

#include "features/library/application/chat_list_rows.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::library {

// One chat per id (the later entry, at the place of the first), without those whose folded title
// misses the query, the selected ones first, each part by the alphabetical key. `loaded` falls
// back to `fallback` when it is empty.
std::vector<telegram_sources::TelegramChat> orderedEditorChats(const std::vector<telegram_sources::TelegramChat>& loaded,
                                                                const std::vector<telegram_sources::TelegramChat>& fallback,
                                                                const std::vector<std::int64_t>& selected,
                                                                const std::string& query, ChatTitleFolds& folds);

// The selected chats in their order: those that stayed, then the added ones in tick order.
class FolderEditorSelection {
 public:
  explicit FolderEditorSelection(const std::vector<std::int64_t>& initial);

  // False (and nothing changes) when adding would pass the limit.
  bool toggle(std::int64_t chatId);
  bool contains(std::int64_t chatId) const;
  const std::vector<std::int64_t>& ids() const { return ids_; }
  bool full() const;

 private:
  std::vector<std::int64_t> ids_;
};

}  // namespace corvanta::library
