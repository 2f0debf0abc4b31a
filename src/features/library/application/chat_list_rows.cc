#include "features/library/application/chat_list_rows.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"

namespace corvanta::library {

namespace ts = telegram_sources;

const std::string& ChatTitleFolds::fold(const std::string& title) {
  auto it = folds_.find(title);
  if (it == folds_.end()) it = folds_.emplace(title, localization::localeAwareLowerCase(title)).first;
  return it->second;
}

const std::string& ChatTitleFolds::fold(std::int64_t chatId, const std::string& title) {
  ByChat& entry = byChat_[chatId];
  if (!entry.folded || entry.title != title) {
    entry.title = title;
    entry.folded = &fold(title);
  }
  return *entry.folded;
}

bool ChatListRow::failed() const {
  return summary && summary->sync() && summary->sync()->status() == ts::SyncStatus::failed;
}

ts::TelegramChatSummary ChatListRow::record() const {
  ts::TelegramChatSummary::Fields f;
  if (summary) f = summary->fields();
  f.id = id;
  f.title = title ? *title : std::string();
  f.kind = kind;
  f.mediaCount = mediaCount;
  f.latestMediaAt = latestMediaAt;
  return ts::TelegramChatSummary(std::move(f));
}

bool ChatListRow::sameContent(const ChatListRow& other) const {
  auto syncOf = [](const ChatListRow& r) -> std::optional<ts::SourceSyncState::Fields> {
    if (r.summary && r.summary->sync()) return r.summary->sync()->fields();
    return std::nullopt;
  };
  auto same = [](const std::optional<ts::SourceSyncState::Fields>& a, const std::optional<ts::SourceSyncState::Fields>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->status == b->status && a->lastSuccessAt == b->lastSuccessAt && a->lastError == b->lastError);
  };
  const bool hiddenA = summary && summary->hiddenFromHome(), hiddenB = other.summary && other.summary->hiddenFromHome();
  return id == other.id && (chat != nullptr) == (other.chat != nullptr) && *title == *other.title &&
         kind == other.kind && mediaCount == other.mediaCount && latestMediaAt == other.latestMediaAt &&
         ownChat == other.ownChat && archived() == other.archived() && hiddenA == hiddenB &&
         same(syncOf(*this), syncOf(other));
}

namespace {

// Title keys compare by code units; for the alphabetical sort the key is computed once per row.
struct SortEntry {
  const ChatListRow* row;
  std::u16string key;
};

bool byTitle(const ChatListRow* a, const ChatListRow* b) {
  if (int c = a->folded->compare(*b->folded)) return c < 0;
  return a->id < b->id;
}

void sortChatListRowPointers(std::vector<const ChatListRow*>& rows, ChatSort sort) {
  if (sort == ChatSort::alphabetical) {
    std::vector<SortEntry> entries;
    entries.reserve(rows.size());
    for (const ChatListRow* row : rows) entries.push_back({row, localization::alphabeticalSortKey(*row->folded)});
    std::sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
      if (a.key != b.key) return a.key < b.key;
      return a.row->id < b.row->id;
    });
    for (std::size_t i = 0; i < entries.size(); ++i) rows[i] = entries[i].row;
  } else {
    // A number per row, compared first (larger first); ties go by title, then id. Without a media
    // time a row takes the lowest number, so it comes after every row with one.
    struct Keyed {
      std::int64_t key;
      const ChatListRow* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const ChatListRow* row : rows) {
      std::int64_t key = row->mediaCount;
      if (sort == ChatSort::recent)
        key = row->latestMediaAt ? row->latestMediaAt->microsecondsSinceEpoch() : std::numeric_limits<std::int64_t>::min();
      keyed.push_back({key, row});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key > b.key;
      return byTitle(a.row, b.row);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].row;
  }
  auto own = std::find_if(rows.begin(), rows.end(), [](const ChatListRow* r) { return r->ownChat; });
  if (own != rows.end() && own != rows.begin()) std::rotate(rows.begin(), own, own + 1);
}

}  // namespace

void sortChatListRows(std::vector<ChatListRow>& rows, ChatSort sort) {
  std::vector<const ChatListRow*> pointers;
  pointers.reserve(rows.size());
  for (const auto& row : rows) pointers.push_back(&row);
  sortChatListRowPointers(pointers, sort);
  std::vector<ChatListRow> sorted;
  sorted.reserve(rows.size());
  for (const ChatListRow* row : pointers) sorted.push_back(*row);
  rows = std::move(sorted);
}

std::shared_ptr<const ChatListIndex> indexChatListRows(const ChatListSources& sources,
                                                       const std::optional<std::string>& folderId, ChatTitleFolds& folds) {
  const LibraryState& s = sources.state;
  auto index = std::make_shared<ChatListIndex>();
  ChatListIndex& out = *index;
  for (const auto& group : s.sourceGroups()) {
    if (group.source() != ts::TelegramSourceGroupSource::telegramImported) continue;
    out.folders.push_back(&group);
    if (folderId && group.id() == *folderId) out.folder = &group;
  }

  std::unordered_map<std::int64_t, const ts::TelegramChatSummary*> summaries;
  summaries.reserve(s.chatSummaries().size());
  for (const auto& summary : s.chatSummaries()) summaries[summary.id()] = &summary;

  const std::vector<ts::TelegramChat>& base = sources.loaded ? *sources.loaded : s.allChats();
  out.known.reserve(base.size() + s.allChats().size() / 4 + s.sources().size());
  for (const auto& chat : base) out.known[chat.id()] = &chat;
  const bool baseRepeatsIds = out.known.size() != base.size();
  // Without a load the base is the library's list already; its entries again change nothing.
  if (&base != &s.allChats())
    for (const auto& chat : s.allChats()) out.known[chat.id()] = &chat;
  for (const auto& chat : s.sources()) out.known[chat.id()] = &chat;

  // `entry` is the record the row is built from when the library has no summary of the chat.
  auto rowFor = [&](std::int64_t id, const ts::TelegramChat* entry, bool inFolder) -> std::optional<ChatListRow> {
    ChatListRow row;
    row.id = id;
    auto summary = summaries.find(id);
    auto known = out.known.find(id);
    row.chat = known == out.known.end() ? nullptr : known->second;
    if (inFolder) entry = row.chat;
    if (summary != summaries.end()) {
      row.summary = summary->second;
      row.title = &row.summary->title();
      row.kind = row.summary->kind();
      row.mediaCount = row.summary->mediaCount();
      row.latestMediaAt = row.summary->latestMediaAt();
      if (!inFolder && entry && entry->lastMessageAt()) row.latestMediaAt = entry->lastMessageAt();
    } else if (entry) {
      row.title = &entry->title();
      row.kind = entry->kind();
      row.latestMediaAt = entry->lastMessageAt();
    } else {
      return std::nullopt;
    }
    if (sources.ownTelegramId != 0 && id == sources.ownTelegramId && sources.savedMessagesTitle) {
      row.ownChat = true;
      row.title = sources.savedMessagesTitle;
    }
    row.folded = row.ownChat ? &folds.fold(*row.title) : &folds.fold(id, *row.title);
    return row;
  };

  if (out.folder) {
    std::unordered_set<std::int64_t> seen;
    seen.reserve(out.folder->chatIds().size());
    for (std::int64_t id : out.folder->chatIds()) {
      if (!seen.insert(id).second) continue;
      if (auto row = rowFor(id, nullptr, true)) out.all.push_back(*row);
    }
  } else if (!baseRepeatsIds) {
    out.all.reserve(base.size());
    for (const auto& chat : base)
      if (auto row = rowFor(chat.id(), &chat, false)) out.all.push_back(*row);
  } else {
    // An id listed twice keeps the place of its first entry and the record of its last.
    std::unordered_map<std::int64_t, const ts::TelegramChat*> last;
    last.reserve(base.size());
    for (const auto& chat : base) last[chat.id()] = &chat;
    out.all.reserve(last.size());
    for (const auto& chat : base) {
      auto it = last.find(chat.id());
      if (it == last.end()) continue;
      const ts::TelegramChat* entry = it->second;
      last.erase(it);
      if (auto row = rowFor(chat.id(), entry, false)) out.all.push_back(*row);
    }
  }

  out.archivedHidden = !out.folder && !s.showArchived();
  return index;
}

ChatListRows filterChatListRows(std::shared_ptr<const ChatListIndex> index, const ChatListFilters& filters) {
  ChatListRows out{std::move(index), {}};
  const ChatListIndex& rows = *out.index;
  const std::string& query = filters.query;
  // The filter and the sort work on pointers; the rows are copied once, in their final order.
  std::vector<const ChatListRow*> shown;
  shown.reserve(rows.all.size());
  for (const auto& row : rows.all) {
    if (!row.failed()) {
      if (rows.archivedHidden && query.empty() && row.archived()) continue;
      if (filters.kind && row.kind != *filters.kind) continue;
      if (!query.empty() && row.folded->find(query) == std::string::npos) continue;
    }
    shown.push_back(&row);
  }
  sortChatListRowPointers(shown, filters.sort);
  out.visible.reserve(shown.size());
  for (const ChatListRow* row : shown) out.visible.push_back(*row);
  return out;
}

ChatListRows buildChatListRows(const ChatListSources& sources, const ChatListFilters& filters, ChatTitleFolds& folds) {
  return filterChatListRows(indexChatListRows(sources, filters.folderId, folds), filters);
}

std::optional<std::vector<std::int64_t>> failedChatIds(const LibraryState& state) {
  std::vector<std::int64_t> ids;
  for (const auto& summary : state.chatSummaries()) {
    const auto& sync = summary.sync();
    if (!sync || sync->status() != ts::SyncStatus::failed) continue;
    if (const auto& error = sync->lastError()) {
      switch (*error) {
        case ts::SyncError::chatUnavailable:
        case ts::SyncError::chatPrivate:
        case ts::SyncError::chatAdminRequired:
        case ts::SyncError::chatUnresolvable:
        case ts::SyncError::rateLimited:
          continue;
        default:
          break;
      }
    }
    ids.push_back(summary.id());
  }
  if (ids.empty()) return std::nullopt;
  return ids;
}

bool isChatsSetupState(bool chatsLoaded, const LibraryState& state, bool loading) {
  return !chatsLoaded && state.allChats().empty() && !loading &&
         state.connectionState() != LibraryConnectionState::unavailable;
}

bool usesFolderColumn(double width, bool setupState, std::size_t folderCount) {
  return !setupState && folderCount > 0 && width >= 820;
}

double chatListSideInset(double width) { return width > 888 ? (width - 840) / 2 : 16; }

EmptyChatList emptyChatListKind(const ChatListFilters& filters, const ChatListRows& rows, const LibraryState& state) {
  if (!filters.query.empty()) return EmptyChatList::query;
  if (filters.kind) return EmptyChatList::kindFilter;
  if (rows.archivedHidden() && !rows.all().empty()) return EmptyChatList::allArchived;
  if (state.connectionState() == LibraryConnectionState::unavailable) return EmptyChatList::unavailable;
  return EmptyChatList::waiting;
}

std::string unsyncedChatNames(const LibraryState& state, const ChatListRows& rows) {
  std::vector<std::string> names;
  for (std::int64_t id : state.unsyncedFolderChatIds()) {
    auto known = rows.known().find(id);
    names.push_back(known != rows.known().end() ? known->second->title() : std::to_string(id));
  }
  return localization::bidiIsolateJoin(names, ", ");
}

}  // namespace corvanta::library
