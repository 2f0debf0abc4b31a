#pragma once

// The rows of the chats overview, decided from the library state and the overview's own state
// alone: which chats show, in which order, under which filters, and what the list's header says
// around them. Rows point into the records they were built from, so the caller keeps those (and
// the title folds) alive while it shows or filters the rows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/library_state.h"

namespace corvanta::library {

enum class ChatSort { recent, alphabetical, mostMedia };

// A number per chat id in one flat table (open addressing): filling and finding allocate nothing per
// id, which matters when every library update indexes tens of thousands of chats again.
class ChatIdSlots {
 public:
  // Empties the table, with room for `expected` ids before it grows.
  void reset(std::size_t expected);
  // The number stored for `id`, storing `fresh` first when the id is new.
  std::uint32_t& insert(std::int64_t id, std::uint32_t fresh);
  // The number stored for `id`; null when absent.
  const std::uint32_t* find(std::int64_t id) const;
  std::size_t size() const { return size_; }

 private:
  std::size_t probe(std::int64_t id) const;
  void grow();

  // An id and its number side by side: a look-up reads one cache line.
  struct Slot {
    std::int64_t id;
    std::uint32_t value;  // kEmptySlot where no id is stored
  };
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

// The folded titles (`localeAwareLowerCase`), kept across builds so that a new query or library
// update folds only titles it has not seen.
class ChatTitleFolds {
 public:
  // Stays valid for the life of this object.
  const std::string& fold(const std::string& title);
  // The same, found first by the chat's id (cheaper than hashing the title).
  const std::string& fold(std::int64_t chatId, const std::string& title);
  // Folds the title of a chat id not seen before; a known id's title is left unread (a later `fold`
  // notices a new title). Counts as a step of the pass like `fold`.
  void foldIfNew(std::int64_t chatId, const std::string& title);
  // Starts a pass over the chats: while a pass asks for the chats in the order of the last one, each
  // is found at its place in that order instead of by id.
  void beginPass() { passPosition_ = 0; }
  std::size_t size() const { return folds_.size(); }

 private:
  // The entry of `chatId`, found at the pass's place when the order holds.
  std::uint32_t passSlot(std::int64_t chatId);

  struct ByChat {
    std::int64_t id = 0;
    std::string title;
    const std::string* folded = nullptr;
  };
  std::unordered_map<std::string, std::string> folds_;
  ChatIdSlots byChatSlot_;
  std::vector<ByChat> byChat_;
  // The entries of the last pass in their order, and the place of the current pass in it.
  std::vector<std::uint32_t> pass_;
  std::size_t passPosition_ = 0;
};

// One row of the chat list.
struct ChatListRow {
  std::int64_t id = 0;
  const telegram_sources::TelegramChatSummary* summary = nullptr;  // null when the library has none
  const telegram_sources::TelegramChat* chat = nullptr;            // the known chat, null when unknown
  const std::string* title = nullptr;
  // Null until a query or the alphabetical sort first needs it: an update of the library that no one
  // searches reads no title. Set through a const index, hence mutable.
  mutable const std::string* folded = nullptr;
  telegram_sources::TelegramChatKind kind = telegram_sources::TelegramChatKind::group;
  std::int64_t mediaCount = 0;
  std::optional<time::DateTime> latestMediaAt{};
  bool ownChat = false;
  // Read from the records when the row is built: the filter then reads the rows alone.
  bool archivedChat = false;  // the known chat is archived
  bool failedScan = false;    // the summary's last scan failed

  bool archived() const { return archivedChat; }
  bool failed() const { return failedScan; }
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
  // The known chat of `id` (the later entry of an id wins); null when unknown.
  const telegram_sources::TelegramChat* known(std::int64_t id) const;

  // A row in a sorted order, with what the filter reads beside it: a keystroke walks the order
  // through memory in one pass instead of reaching into each row.
  struct OrderedRow {
    const ChatListRow* row;
    const std::string* folded;
    telegram_sources::TelegramChatKind kind;
    bool archived;
    bool failed;
  };
  // Every row in the order of `sort` (the own chat first), made by the first filter under that sort:
  // a filter keeps the order of what it keeps, so a new query or kind only picks rows from it.
  // `previous` (rows shown before, pointing into `previousAll`) only speeds up the sort.
  const std::vector<OrderedRow>& order(ChatSort sort, const std::vector<const ChatListRow*>* previous,
                                       const std::vector<ChatListRow>* previousAll = nullptr) const;
  // Folds every row's title (once), through the folds the index was built with.
  void foldTitles() const;
  // The folded titles of the rows in the order of `sort`, one after another, each ended by a NUL:
  // a query is searched for in one pass over this text instead of in a string per row (each a
  // reach into memory of its own). `starts[i]` is where the title of the order's row i begins;
  // `starts[n]` is the text's end. Made with the order's first query (after foldTitles).
  struct SearchText {
    std::string text;
    std::vector<std::uint32_t> starts;
  };
  const SearchText& searchText(ChatSort sort) const;
  // Does the work of the first query under `sort` now (folding every title, making the order and
  // its search text), so that the first keystroke finds it done: for the time the rows are loaded.
  void prepareSearch(ChatSort sort) const;

  ChatListIndex() = default;
  // The orders point into `all`: a copy would point into the original's rows.
  ChatListIndex(const ChatListIndex&) = delete;
  ChatListIndex& operator=(const ChatListIndex&) = delete;

 private:
  mutable std::array<std::optional<std::vector<OrderedRow>>, 3> orders_;
  mutable std::array<std::optional<SearchText>, 3> searchTexts_;
  ChatTitleFolds* folds_ = nullptr;
  mutable bool titlesFolded_ = false;
  // The rows are the base's chats in its order, each once (no folder, no repeated id).
  bool idsAreBase_ = false;
  // The known chats by id, made at the first look-up that needs them, from the lists below.
  void buildKnown() const;
  std::tuple<const std::vector<telegram_sources::TelegramChat>*, const std::vector<telegram_sources::TelegramChat>*,
             const std::vector<telegram_sources::TelegramChat>*>
      knownLists_{};  // the base, the library's chats when the base is a load (or null), the sources
  mutable bool knownBuilt_ = false;
  mutable ChatIdSlots knownSlots_;
  mutable std::vector<const telegram_sources::TelegramChat*> knownChats_;
  mutable std::size_t baseDistinct_ = 0;  // the distinct ids of the base

  friend std::shared_ptr<const ChatListIndex> indexChatListRows(const ChatListSources&, const std::optional<std::string>&,
                                                                ChatTitleFolds&, const ChatListIndex*);
};

struct ChatListRows {
  std::shared_ptr<const ChatListIndex> index;
  // The visible rows in their order, pointing into `index`: a keystroke writes a pointer per row
  // shown, not a copy of the row.
  std::vector<const ChatListRow*> visible;
  // The filters the visible rows were picked under.
  ChatListFilters filters{};

  const std::vector<const telegram_sources::TelegramSourceGroup*>& folders() const { return index->folders; }
  const telegram_sources::TelegramSourceGroup* folder() const { return index->folder; }
  const std::vector<ChatListRow>& all() const { return index->all; }
  bool archivedHidden() const { return index->archivedHidden; }
  const telegram_sources::TelegramChat* known(std::int64_t id) const { return index->known(id); }
};

// `previous`: the index of the rows shown before, when any; it only speeds up the work.
std::shared_ptr<const ChatListIndex> indexChatListRows(const ChatListSources& sources,
                                                       const std::optional<std::string>& folderId, ChatTitleFolds& folds,
                                                       const ChatListIndex* previous = nullptr);
// The visible rows of an index under the filters. `previous`, the rows shown before, only speeds up
// the work: after a library update most rows keep their order, so the sort starts from it, and a
// query that extends the one before picks from the rows it left.
// `storage`: a vector whose memory the visible rows take over (its contents are dropped).
ChatListRows filterChatListRows(std::shared_ptr<const ChatListIndex> index, const ChatListFilters& filters,
                                const ChatListRows* previous = nullptr, std::vector<const ChatListRow*> storage = {});
// Both steps at once.
ChatListRows buildChatListRows(const ChatListSources& sources, const ChatListFilters& filters, ChatTitleFolds& folds,
                               const ChatListRows* previous = nullptr);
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
