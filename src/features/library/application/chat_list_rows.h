#pragma once

// The rows of the chats overview, decided from the library state and the overview's own state
// alone: which chats show, in which order, under which filters, and what the list's header says
// around them. Rows point into the records they were built from, so the caller keeps those (and
// the title folds) alive while it shows the rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/library_state.h"

namespace corvanta::library {

enum class ChatSort { recent, alphabetical, mostMedia };

// The folded titles (`localeAwareLowerCase`), kept across builds so that a new query or library
// update folds only titles it has not seen.
class ChatTitleFolds {
 public:
  // Stays valid for the life of this object.
  const std::string& fold(const std::string& title);
  // The same, found first by the chat's id (cheaper than hashing the title).
  const std::string& fold(std::int64_t chatId, const std::string& title);
  std::size_t size() const { return folds_.size(); }

 private:
  struct ByChat {
    std::string title;
    const std::string* folded = nullptr;
  };
  std::unordered_map<std::string, std::string> folds_;
  std::unordered_map<std::int64_t, ByChat> byChat_;
};

// One row of the chat list.
struct ChatListRow {
  std::int64_t id = 0;
  const telegram_sources::TelegramChatSummary* summary = nullptr;  // null when the library has none
  const telegram_sources::TelegramChat* chat = nullptr;            // the known chat, null when unknown
  const std::string* title = nullptr;
  const std::string* folded = nullptr;
  telegram_sources::TelegramChatKind kind = telegram_sources::TelegramChatKind::group;
  std::int64_t mediaCount = 0;
  std::optional<time::DateTime> latestMediaAt{};
  bool ownChat = false;

  bool archived() const { return chat && chat->isArchived(); }
  bool failed() const;
  // The record the chat row shows.
  telegram_sources::TelegramChatSummary record() const;
  // Whether two rows show the same thing.
  bool sameContent(const ChatListRow& other) const;
};

struct ChatListFilters {
  std::optional<std::string> folderId{};
  std::string query{};  // trimmed and folded
  std::optional<telegram_sources::TelegramChatKind> kind{};
  ChatSort sort = ChatSort::recent;
};

struct ChatListSources {
  const LibraryState& state;
  // The chats of the last successful full load; null while none has succeeded.
  const std::vector<telegram_sources::TelegramChat>* loaded = nullptr;
  std::int64_t ownTelegramId = 0;
  // "savedMessagesSetting"; kept alive by the caller.
  const std::string* savedMessagesTitle = nullptr;
};

// Every row of the chat list before filtering, with what the filters and the header read. It depends
// only on the records and the selected folder, so a new query, kind or sort reuses it.
struct ChatListIndex {
  // The Telegram folders, in the library's order.
  std::vector<const telegram_sources::TelegramSourceGroup*> folders;
  // The selected folder; null when none is selected or it left the library.
  const telegram_sources::TelegramSourceGroup* folder = nullptr;
  std::vector<ChatListRow> all;
  bool archivedHidden = false;
  // The known chats by id (the later entry of an id wins).
  std::unordered_map<std::int64_t, const telegram_sources::TelegramChat*> known;
};

struct ChatListRows {
  std::shared_ptr<const ChatListIndex> index;
  // The visible rows in their order.
  std::vector<ChatListRow> visible;

  const std::vector<const telegram_sources::TelegramSourceGroup*>& folders() const { return index->folders; }
  const telegram_sources::TelegramSourceGroup* folder() const { return index->folder; }
  const std::vector<ChatListRow>& all() const { return index->all; }
  bool archivedHidden() const { return index->archivedHidden; }
  const std::unordered_map<std::int64_t, const telegram_sources::TelegramChat*>& known() const { return index->known; }
};

std::shared_ptr<const ChatListIndex> indexChatListRows(const ChatListSources& sources,
                                                       const std::optional<std::string>& folderId, ChatTitleFolds& folds);
// The visible rows of an index under the filters.
ChatListRows filterChatListRows(std::shared_ptr<const ChatListIndex> index, const ChatListFilters& filters);
// Both steps at once.
ChatListRows buildChatListRows(const ChatListSources& sources, const ChatListFilters& filters, ChatTitleFolds& folds);
// Both steps at once.
// Sorts in place; the own chat, when present, ends up first.
void sortChatListRows(std::vector<ChatListRow>& rows, ChatSort sort);

// The chats whose failed scan can be retried; none when there are none.
std::optional<std::vector<std::int64_t>> failedChatIds(const LibraryState& state);

// Nothing loaded, nothing in the library, nothing loading, and the service is reachable.
bool isChatsSetupState(bool chatsLoaded, const LibraryState& state, bool loading);

// The folders stand in a column beside the list.
bool usesFolderColumn(double width, bool setupState, std::size_t folderCount);
// The list's side inset, keeping the content at most 840 wide.
double chatListSideInset(double width);

// What the list says when no row is visible.
enum class EmptyChatList { query, allArchived, unavailable, waiting, kindFilter };
EmptyChatList emptyChatListKind(const ChatListFilters& filters, const ChatListRows& rows, const LibraryState& state);

// The names of the chats outside the scan limit: each the known chat's title, else its id,
// isolated and joined with ", ".
std::string unsyncedChatNames(const LibraryState& state, const ChatListRows& rows);

}  // namespace corvanta::library
