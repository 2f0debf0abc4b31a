/*
 * Works out the list a shelf editor shows and keeps the picked chat ids in order.
 * orderedEditorChats is a pure pass from stored chats to a sorted copy: it merges repeats, filters
 * by query, then sorts. FolderEditorSelection holds the ids separately, so a tick reaches the list
 * order only when its ids are passed in again.
 */
#include "features/library/application/folder_editor_model.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/localization/case_folding.h"
#include "features/library/application/chat_row_model.h"

namespace corvanta::library {

namespace ts = telegram_sources;

std::vector<ts::TelegramChat> orderedEditorChats(const std::vector<ts::TelegramChat>& loaded,
                                                 const std::vector<ts::TelegramChat>& fallback,
                                                 const std::vector<std::int64_t>& selected, const std::string& query,
                                                 ChatTitleFolds& folds) {
  const auto& source = loaded.empty() ? fallback : loaded;
  // Maps an id to its index in `unique`. For ids 5, 8, 5 the third chat replaces the pointer at
  // index 0, giving the later 5, then 8.
  std::unordered_map<std::int64_t, std::size_t> place;
  std::vector<const ts::TelegramChat*> unique;
  for (const auto& chat : source) {
    auto [it, added] = place.emplace(chat.id(), unique.size());
    if (added) {
      unique.push_back(&chat);
    } else {
      unique[it->second] = &chat;
    }
  }
  const std::unordered_set<std::int64_t> chosen(selected.begin(), selected.end());
  struct Entry {
    const ts::TelegramChat* chat;
    bool selected;
    std::u16string key;
  };
  std::vector<Entry> entries;
  for (const auto* chat : unique) {
    // The query is searched as given in the folded title, so it must arrive folded the same way to
    // match.
    const std::string& folded = folds.fold(chat->title());
    if (!query.empty() && folded.find(query) == std::string::npos) continue;
    entries.push_back({chat, chosen.count(chat->id()) > 0, localization::alphabeticalSortKey(folded)});
  }
  // Stable, so chats with equal keys keep their order from `source`.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.selected != b.selected) return a.selected;
    return a.key < b.key;
  });
  std::vector<ts::TelegramChat> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(*e.chat);
  return out;
}

FolderEditorSelection::FolderEditorSelection(const std::vector<std::int64_t>& initial) {
  // Drops repeats but does not cut to the limit; a longer initial list stays whole and counts as
  // full.
  for (std::int64_t id : initial)
    if (!contains(id)) ids_.push_back(id);
}

bool FolderEditorSelection::contains(std::int64_t chatId) const {
  return std::find(ids_.begin(), ids_.end(), chatId) != ids_.end();
}

bool FolderEditorSelection::full() const { return static_cast<int>(ids_.size()) >= kShelfChatLimit; }

bool FolderEditorSelection::toggle(std::int64_t chatId) {
  // Removal is tried before the limit check, so a full selection can still be unticked.
  auto it = std::find(ids_.begin(), ids_.end(), chatId);
  if (it != ids_.end()) {
    ids_.erase(it);
    return true;
  }
  if (full()) return false;
  ids_.push_back(chatId);
  return true;
}

}  // namespace corvanta::library
