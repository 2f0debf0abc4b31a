#include "features/library/application/chat_list_rows.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"

namespace corvanta::library {

namespace ts = telegram_sources;

namespace {
constexpr std::uint32_t kEmptySlot = std::numeric_limits<std::uint32_t>::max();
}  // namespace

void ChatIdSlots::reset(std::size_t expected) {
  std::size_t capacity = 16;
  unsigned bits = 4;
  // At most 70 % full: linear probing stays short and the table small enough to stay in cache.
  while (capacity * 7 < expected * 10) {
    capacity *= 2;
    ++bits;
  }
  slots_.assign(capacity, Slot{0, kEmptySlot});
  size_ = 0;
  shift_ = 64 - bits;
}

std::size_t ChatIdSlots::probe(std::int64_t id) const {
  const std::size_t mask = slots_.size() - 1;
  // Fibonacci hashing: the top bits of the product spread consecutive ids over the table.
  std::size_t i = static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> shift_);
  while (slots_[i].value != kEmptySlot && slots_[i].id != id) i = (i + 1) & mask;
  return i;
}

void ChatIdSlots::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  reset(std::max<std::size_t>(8, size_ * 2));
  for (const Slot& slot : old)
    if (slot.value != kEmptySlot) insert(slot.id, slot.value);
}

std::uint32_t& ChatIdSlots::insert(std::int64_t id, std::uint32_t fresh) {
  if ((size_ + 1) * 10 > slots_.size() * 7) grow();
  Slot& slot = slots_[probe(id)];
  if (slot.value == kEmptySlot) {
    slot = {id, fresh};
    ++size_;
  }
  return slot.value;
}

const std::uint32_t* ChatIdSlots::find(std::int64_t id) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[probe(id)];
  return slot.value == kEmptySlot ? nullptr : &slot.value;
}

const ts::TelegramChat* ChatListIndex::known(std::int64_t id) const {
  if (!knownBuilt_) buildKnown();
  const std::uint32_t* slot = knownSlots_.find(id);
  return slot ? knownChats_[*slot] : nullptr;
}

void ChatListIndex::buildKnown() const {
  knownBuilt_ = true;
  const auto& [base, overlay, sources] = knownLists_;
  const std::size_t expected = base->size() + (overlay ? overlay->size() / 4 : 0) + sources->size();
  knownSlots_.reset(expected);
  knownChats_.reserve(expected);
  auto know = [this](const ts::TelegramChat& chat) {
    const std::uint32_t slot = knownSlots_.insert(chat.id(), static_cast<std::uint32_t>(knownChats_.size()));
    if (slot == knownChats_.size()) {
      knownChats_.push_back(&chat);
    } else {
      knownChats_[slot] = &chat;
    }
  };
  for (const auto& chat : *base) know(chat);
  baseDistinct_ = knownChats_.size();
  if (overlay)
    for (const auto& chat : *overlay) know(chat);
  for (const auto& chat : *sources) know(chat);
}

const std::string& ChatTitleFolds::fold(const std::string& title) {
  auto it = folds_.find(title);
  if (it == folds_.end()) it = folds_.emplace(title, localization::localeAwareLowerCase(title)).first;
  return it->second;
}

std::uint32_t ChatTitleFolds::passSlot(std::int64_t chatId) {
  std::uint32_t slot = 0;
  if (passPosition_ < pass_.size() && byChat_[pass_[passPosition_]].id == chatId) {
    slot = pass_[passPosition_];
  } else {
    slot = byChatSlot_.insert(chatId, static_cast<std::uint32_t>(byChat_.size()));
    if (slot == byChat_.size()) byChat_.push_back({chatId, {}, nullptr});
    if (passPosition_ < pass_.size()) {
      pass_[passPosition_] = slot;
    } else {
      pass_.push_back(slot);
    }
  }
  ++passPosition_;
  return slot;
}

void ChatTitleFolds::foldIfNew(std::int64_t chatId, const std::string& title) {
  ByChat& entry = byChat_[passSlot(chatId)];
  if (!entry.folded) {
    entry.title = title;
    entry.folded = &fold(title);
  }
}

const std::string& ChatTitleFolds::fold(std::int64_t chatId, const std::string& title) {
  ByChat& entry = byChat_[passSlot(chatId)];
  if (!entry.folded || entry.title != title) {
    entry.title = title;
    entry.folded = &fold(title);
  }
  return *entry.folded;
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

// The folded title of a row, folded now when the row has none yet.
const std::string& foldedTitleOf(const ChatListRow& row, ChatTitleFolds& folds) {
  if (!row.folded) row.folded = &folds.fold(*row.title);
  return *row.folded;
}

bool byTitle(const ChatListRow* a, const ChatListRow* b, ChatTitleFolds& folds) {
  if (int c = foldedTitleOf(*a, folds).compare(foldedTitleOf(*b, folds))) return c < 0;
  return a->id < b->id;
}

// The rows shown before a sort, and the rows of the index they point into.
struct PreviousChatRows {
  const std::vector<const ChatListRow*>* rows = nullptr;
  const std::vector<ChatListRow>* all = nullptr;
};

// Sorts `entries` by `less` (a strict total order). With the rows shown before, it starts from their
// order: after a library update most entries are in place already, so only the ones that moved are
// sorted and merged back, and the result is the same as sorting from scratch.
// `entriesAreAll`: entry e is row e of `all` — then a row shown before is found at its own place
// in its index (an update indexes the chats in the same order) instead of by id.
template <typename Entry, typename Less>
void sortChatEntries(std::vector<Entry>& entries, const PreviousChatRows& previousRows,
                     const std::vector<ChatListRow>* entriesAreAll, Less less) {
  const std::vector<const ChatListRow*>* previous = previousRows.rows;
  if (!previous || previous->empty() || entries.size() < 64) {
    std::sort(entries.begin(), entries.end(), less);
    return;
  }
  // The entries in their previous order, then the ones not shown before.
  std::vector<std::uint32_t> at(previous->size(), kEmptySlot), order;
  std::vector<char> placed(entries.size(), 0);
  order.reserve(entries.size());
  bool unplaced = false;
  if (entriesAreAll && previousRows.all && !previousRows.all->empty()) {
    const ChatListRow* first = previousRows.all->data();
    const ChatListRow* last = first + previousRows.all->size();
    const std::less<const ChatListRow*> before;
    for (std::size_t i = 0; i < previous->size(); ++i) {
      const ChatListRow* row = (*previous)[i];
      if (!before(row, first) && before(row, last)) {
        const auto e = static_cast<std::size_t>(row - first);
        if (e < entries.size() && entries[e].row->id == row->id && !placed[e]) {
          at[i] = static_cast<std::uint32_t>(e);
          placed[e] = 1;
          continue;
        }
      }
      unplaced = true;
    }
  } else {
    unplaced = true;
  }
  if (unplaced) {
    // The rows not found at their place are found by id.
    ChatIdSlots entryOf;
    entryOf.reset(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!placed[e]) entryOf.insert(entries[e].row->id, static_cast<std::uint32_t>(e));
    for (std::size_t i = 0; i < previous->size(); ++i) {
      if (at[i] != kEmptySlot) continue;
      const std::uint32_t* e = entryOf.find((*previous)[i]->id);
      if (e && !placed[*e]) {
        at[i] = *e;
        placed[*e] = 1;
      }
    }
  }
  for (std::uint32_t e : at)
    if (e != kEmptySlot) order.push_back(e);
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (!placed[e]) order.push_back(static_cast<std::uint32_t>(e));

  // A sorted run and the entries that left it.
  std::vector<std::uint32_t> run, moved;
  run.reserve(order.size());
  auto lessAt = [&](std::uint32_t a, std::uint32_t b) { return less(entries[a], entries[b]); };
  for (std::size_t i = 0; i < order.size(); ++i) {
    bool fits = run.empty() || !lessAt(order[i], run.back());
    // An entry whose key fell belongs after its successor: it leaves the run, rather than every
    // entry it should pass.
    if (fits && i + 1 < order.size() && lessAt(order[i + 1], order[i]) &&
        (run.empty() || !lessAt(order[i + 1], run.back())))
      fits = false;
    (fits ? run : moved).push_back(order[i]);
  }
  std::sort(moved.begin(), moved.end(), lessAt);
  std::vector<std::uint32_t> merged(entries.size());
  std::merge(run.begin(), run.end(), moved.begin(), moved.end(), merged.begin(), lessAt);
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (std::uint32_t e : merged) sorted.push_back(std::move(entries[e]));
  entries = std::move(sorted);
}

// `folds` folds the titles a row does not have folded yet.
void sortChatListRowPointers(std::vector<const ChatListRow*>& rows, ChatSort sort, ChatTitleFolds& folds,
                             const PreviousChatRows& previous = {},
                             const std::vector<ChatListRow>* rowsAreAll = nullptr) {
  if (sort == ChatSort::alphabetical) {
    std::vector<SortEntry> entries;
    entries.reserve(rows.size());
    for (const ChatListRow* row : rows) entries.push_back({row, localization::alphabeticalSortKey(foldedTitleOf(*row, folds))});
    sortChatEntries(entries, previous, rowsAreAll, [](const SortEntry& a, const SortEntry& b) {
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
    sortChatEntries(keyed, previous, rowsAreAll, [&folds](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key > b.key;
      return byTitle(a.row, b.row, folds);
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
  std::vector<const std::string*> given;
  given.reserve(rows.size());
  for (const auto& row : rows) {
    pointers.push_back(&row);
    given.push_back(row.folded);
  }
  // The titles folded for the sort alone: the rows keep what they came with.
  ChatTitleFolds folds;
  sortChatListRowPointers(pointers, sort, folds);
  std::vector<ChatListRow> sorted;
  sorted.reserve(rows.size());
  for (const ChatListRow* row : pointers) {
    sorted.push_back(*row);
    sorted.back().folded = given[static_cast<std::size_t>(row - rows.data())];
  }
  rows = std::move(sorted);
}

std::shared_ptr<const ChatListIndex> indexChatListRows(const ChatListSources& sources,
                                                       const std::optional<std::string>& folderId, ChatTitleFolds& folds,
                                                       const ChatListIndex* previous) {
  const LibraryState& s = sources.state;
  auto index = std::make_shared<ChatListIndex>();
  ChatListIndex& out = *index;
  out.folds_ = &folds;
  folds.beginPass();
  for (const auto& group : s.sourceGroups()) {
    if (group.source() != ts::TelegramSourceGroupSource::telegramImported) continue;
    out.folders.push_back(&group);
    if (folderId && group.id() == *folderId) out.folder = &group;
  }

  const std::vector<ts::TelegramChat>& base = sources.loaded ? *sources.loaded : s.allChats();
  // Without a load the base is the library's list already; its entries again change nothing.
  const std::vector<ts::TelegramChat>* overlay = &base != &s.allChats() ? &s.allChats() : nullptr;
  out.knownLists_ = {&base, overlay, &s.sources()};
  // The known chats by id (the later entry wins) take a table over every chat. An update usually
  // lists the same chats in the same order as the rows indexed last, once each: then no id repeats,
  // and the known chat of the base's n-th entry is found at the n-th place of the lists over it.
  bool sameIds = previous && previous->idsAreBase_ && previous->all.size() == base.size();
  for (std::size_t i = 0; sameIds && i < base.size(); ++i) sameIds = previous->all[i].id == base[i].id();
  bool overlayAligned = !overlay || overlay->size() == base.size();
  for (std::size_t i = 0; overlay && overlayAligned && i < base.size(); ++i)
    overlayAligned = (*overlay)[i].id() == base[i].id();
  if (!sameIds || !overlayAligned) out.buildKnown();
  const bool baseRepeatsIds = out.knownBuilt_ && out.baseDistinct_ != base.size();
  // The sources (a few chats) by id, for the rows found by place.
  ChatIdSlots sourceAt;
  if (!out.knownBuilt_ && !s.sources().empty()) {
    sourceAt.reset(s.sources().size());
    for (std::size_t i = 0; i < s.sources().size(); ++i)
      sourceAt.insert(s.sources()[i].id(), 0) = static_cast<std::uint32_t>(i);
  }

  // The library usually lists the summaries in the order of its chats: then a chat's summary is the
  // one at its own position, and the table by id is built only when a look-up needs it.
  const auto& summaries = s.chatSummaries();
  bool summariesAligned = !baseRepeatsIds && summaries.size() == base.size();
  for (std::size_t i = 0; summariesAligned && i < base.size(); ++i) summariesAligned = summaries[i].id() == base[i].id();
  ChatIdSlots summaryAt;
  bool summaryTableBuilt = false;
  constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();
  auto summaryOf = [&](std::int64_t id, std::size_t position) -> const ts::TelegramChatSummary* {
    if (summariesAligned && position != kNoPosition) return &summaries[position];
    if (!summaryTableBuilt) {
      summaryAt.reset(summaries.size());
      for (std::size_t i = 0; i < summaries.size(); ++i)
        summaryAt.insert(summaries[i].id(), 0) = static_cast<std::uint32_t>(i);
      summaryTableBuilt = true;
    }
    const std::uint32_t* at = summaryAt.find(id);
    return at ? &summaries[*at] : nullptr;
  };
  // Without repeated ids the known chat of the base's n-th entry sits in the n-th slot.
  auto knownOf = [&](std::int64_t id, std::size_t position) -> const ts::TelegramChat* {
    if (baseRepeatsIds || position == kNoPosition) return out.known(id);
    if (out.knownBuilt_) return out.knownChats_[position];
    if (sourceAt.size() > 0)
      if (const std::uint32_t* at = sourceAt.find(id)) return &s.sources()[*at];
    return overlay ? &(*overlay)[position] : &base[position];
  };

  // `entry` is the record the row is built from when the library has no summary of the chat.
  // `position`: the entry's place in the base, when the row is built from it.
  // Built in place at the end of the rows; false (and nothing added) for a chat with no record.
  auto addRow = [&](std::int64_t id, const ts::TelegramChat* entry, bool inFolder, std::size_t position) -> bool {
    const ts::TelegramChatSummary* summary = summaryOf(id, position);
    const ts::TelegramChat* chat = knownOf(id, position);
    if (inFolder) entry = chat;
    if (!summary && !entry) return false;
    ChatListRow& row = out.all.emplace_back();
    row.id = id;
    row.chat = chat;
    if (summary) {
      row.summary = summary;
      row.title = &row.summary->title();
      row.kind = row.summary->kind();
      row.mediaCount = row.summary->mediaCount();
      row.latestMediaAt = row.summary->latestMediaAt();
      if (!inFolder && entry && entry->lastMessageAt()) row.latestMediaAt = entry->lastMessageAt();
    } else if (entry) {
      row.title = &entry->title();
      row.kind = entry->kind();
      row.latestMediaAt = entry->lastMessageAt();
    }
    if (sources.ownTelegramId != 0 && id == sources.ownTelegramId && sources.savedMessagesTitle) {
      row.ownChat = true;
      row.title = sources.savedMessagesTitle;
    }
    // Only a chat not seen before has its title folded now (the costly part, better done while
    // loading than at the first keystroke); whether a known chat's title changed is read when a
    // query or the alphabetical sort first needs the folded titles.
    if (row.ownChat) {
      row.folded = &folds.fold(*row.title);
    } else {
      folds.foldIfNew(id, *row.title);
    }
    row.archivedChat = row.chat && row.chat->isArchived();
    row.failedScan = row.summary && row.summary->sync() && row.summary->sync()->status() == ts::SyncStatus::failed;
    return true;
  };

  if (out.folder) {
    std::unordered_set<std::int64_t> seen;
    seen.reserve(out.folder->chatIds().size());
    for (std::int64_t id : out.folder->chatIds()) {
      if (!seen.insert(id).second) continue;
      addRow(id, nullptr, true, kNoPosition);
    }
  } else if (!baseRepeatsIds) {
    out.all.reserve(base.size());
    for (std::size_t i = 0; i < base.size(); ++i)
      addRow(base[i].id(), &base[i], false, i);
    out.idsAreBase_ = true;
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
      addRow(chat.id(), entry, false, kNoPosition);
    }
  }

  out.archivedHidden = !out.folder && !s.showArchived();
  return index;
}

void ChatListIndex::foldTitles() const {
  if (titlesFolded_) return;
  titlesFolded_ = true;
  // In the order of `all`, as every pass does: the folds find each chat at its place in the last pass.
  folds_->beginPass();
  for (const auto& row : all)
    if (!row.ownChat) row.folded = &folds_->fold(row.id, *row.title);
  for (auto& order : orders_)
    if (order)
      for (auto& entry : *order) entry.folded = entry.row->folded;
}

const std::vector<ChatListIndex::OrderedRow>& ChatListIndex::order(
    ChatSort sort, const std::vector<const ChatListRow*>* previous, const std::vector<ChatListRow>* previousAll) const {
  auto& order = orders_[static_cast<std::size_t>(sort)];
  if (!order) {
    if (sort == ChatSort::alphabetical) foldTitles();
    std::vector<const ChatListRow*> rows;
    rows.reserve(all.size());
    for (const auto& row : all) rows.push_back(&row);
    sortChatListRowPointers(rows, sort, *folds_, {previous, previousAll}, &all);
    order.emplace();
    order->reserve(rows.size());
    for (const ChatListRow* row : rows) order->push_back({row, row->folded, row->kind, row->archived(), row->failed()});
  }
  return *order;
}

const ChatListIndex::SearchText& ChatListIndex::searchText(ChatSort sort) const {
  auto& search = searchTexts_[static_cast<std::size_t>(sort)];
  if (!search) {
    foldTitles();
    const auto& rows = order(sort, nullptr);
    search.emplace();
    std::size_t length = 0;
    for (const auto& entry : rows) length += entry.folded->size() + 1;
    search->text.reserve(length);
    search->starts.reserve(rows.size() + 1);
    for (const auto& entry : rows) {
      search->starts.push_back(static_cast<std::uint32_t>(search->text.size()));
      search->text += *entry.folded;
      // A query holds no NUL, so no match runs from one title into the next.
      search->text.push_back('\0');
    }
    search->starts.push_back(static_cast<std::uint32_t>(search->text.size()));
  }
  return *search;
}

void ChatListIndex::prepareSearch(ChatSort sort) const { searchText(sort); }

ChatListRows filterChatListRows(std::shared_ptr<const ChatListIndex> index, const ChatListFilters& filters,
                                const ChatListRows* previous, std::vector<const ChatListRow*> storage) {
  ChatListRows out{std::move(index), std::move(storage), filters};
  out.visible.clear();
  const ChatListIndex& rows = *out.index;
  const std::string& query = filters.query;
  if (!query.empty()) rows.foldTitles();
  // Typing on narrows the rows shown: every title holding the longer query holds the shorter one, so
  // the rows the shorter one left are all there is to search (in their order). An empty query does not
  // count: it hides archived chats that a query shows.
  if (previous && previous->index == out.index && previous->filters.sort == filters.sort &&
      previous->filters.kind == filters.kind && !previous->filters.query.empty() &&
      query.find(previous->filters.query) != std::string::npos) {
    out.visible.reserve(previous->visible.size());
    for (const ChatListRow* row : previous->visible)
      if (row->failed() || row->folded->find(query) != std::string::npos) out.visible.push_back(row);
    return out;
  }
  const auto& order = rows.order(filters.sort, previous ? &previous->visible : nullptr,
                                 previous && previous->index ? &previous->index->all : nullptr);
  out.visible.reserve(order.size());
  if (query.empty()) {
    for (const auto& entry : order) {
      if (!entry.failed) {
        if (rows.archivedHidden && entry.archived) continue;
        if (filters.kind && entry.kind != *filters.kind) continue;
      }
      out.visible.push_back(entry.row);
    }
    return out;
  }
  // The rows whose titles hold the query.
  std::vector<char> holds(order.size(), 0);
  if (query.find('\0') == std::string::npos) {
    const auto& search = rows.searchText(filters.sort);
    const std::string_view text(search.text);
    std::size_t i = 0;
    for (std::size_t at = text.find(query); at != std::string_view::npos; at = text.find(query, search.starts[i + 1])) {
      while (search.starts[i + 1] <= at) ++i;
      holds[i] = 1;
    }
  } else {
    for (std::size_t i = 0; i < order.size(); ++i) holds[i] = order[i].folded->find(query) != std::string::npos;
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& entry = order[i];
    if (!entry.failed) {
      if (filters.kind && entry.kind != *filters.kind) continue;
      if (!holds[i]) continue;
    }
    out.visible.push_back(entry.row);
  }
  return out;
}

ChatListRows buildChatListRows(const ChatListSources& sources, const ChatListFilters& filters, ChatTitleFolds& folds,
                               const ChatListRows* previous) {
  return filterChatListRows(indexChatListRows(sources, filters.folderId, folds, previous ? previous->index.get() : nullptr),
                            filters, previous);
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
    const ts::TelegramChat* known = rows.known(id);
    names.push_back(known ? known->title() : std::to_string(id));
  }
  return localization::bidiIsolateJoin(names, ", ");
}

}  // namespace corvanta::library
