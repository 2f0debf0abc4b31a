/*
 * Prepares the chat lists a user picks from and holds what was picked. firstRunPickerChats merges
 * suggestions with the full chat list and gives each row a folded title, which matchingChats
 * searches. FirstRunSelection keeps a limited pick in the order it was made. ChannelChoice does
 * the same job for channels, counting those followed through syncing folders towards its limit.
 */
#include "features/home/domain/chat_picking.h"

#include <algorithm>
#include <unordered_map>

#include "core/localization/case_folding.h"

namespace corvanta::home {

using telegram_sources::TelegramChat;
using telegram_sources::TelegramChatKind;

std::vector<PickableChat> firstRunPickerChats(const std::vector<telegram_sources::TelegramChatSummary>& suggestions,
                                              const std::vector<TelegramChat>& allChats,
                                              const std::vector<PickableChat>& previous) {
  std::vector<PickableChat> out;
  out.reserve(suggestions.size() + allChats.size());
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(suggestions.size() + allChats.size());
  for (const auto& s : suggestions) {
    // The map holds each id's row position; a repeated suggestion is skipped, so the first one
    // counts.
    if (!at.emplace(s.id(), out.size()).second) continue;
    out.push_back({s.id(), s.title(), s.kind(), s.mediaCount(), {}});
  }
  for (const auto& chat : allChats) {
    auto [it, added] = at.emplace(chat.id(), out.size());
    if (added) {
      out.push_back({chat.id(), chat.title(), chat.kind(), std::nullopt, {}});
    } else {
      // A suggested chat keeps its place and media count but takes the newer title and kind.
      // Suggestions 7, 3 and chats 3, 9 give rows 7, 3, 9, and only 9 has no count.
      auto& row = out[it->second];
      row.title = chat.title();
      row.kind = chat.kind();
    }
  }
  std::unordered_map<std::int64_t, const PickableChat*> known;
  known.reserve(previous.size());
  for (const auto& row : previous) known.emplace(row.id, &row);
  // Folding is repeated only for new or renamed chats; an unchanged title reuses the previous
  // row's text. The map points into `previous`, which stays untouched meanwhile.
  for (auto& row : out) {
    auto it = known.find(row.id);
    row.folded = it != known.end() && it->second->title == row.title ? it->second->folded
                                                                     : localization::localeAwareLowerCase(row.title);
  }
  return out;
}

// The results are indexes into `chats`, so they hold only for that very list. The query must be
// folded the same way as the titles, and an empty one matches every row.
std::vector<std::size_t> matchingChats(const std::vector<PickableChat>& chats, std::string_view foldedQuery) {
  std::vector<std::size_t> out;
  out.reserve(chats.size());
  for (std::size_t i = 0; i < chats.size(); ++i)
    if (foldedQuery.empty() || chats[i].folded.find(foldedQuery) != std::string::npos) out.push_back(i);
  return out;
}

FirstRunSelection::FirstRunSelection(const std::vector<std::int64_t>& initial) {
  for (auto id : initial)
    if (!contains(id)) ids_.push_back(id);
}

FirstRunSelection::Toggle FirstRunSelection::toggle(std::int64_t id) {
  auto it = std::find(ids_.begin(), ids_.end(), id);
  // Removal comes before the limit check, so a full selection can still be reduced.
  if (it != ids_.end()) {
    ids_.erase(it);
    return Toggle::removed;
  }
  if (ids_.size() >= kFirstRunPickLimit) return Toggle::refused;
  ids_.push_back(id);
  return Toggle::added;
}

bool FirstRunSelection::contains(std::int64_t id) const {
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

ChannelChoice::ChannelChoice(const std::vector<TelegramChat>& chats,
                             const std::vector<telegram_sources::TelegramSourceGroup>& groups,
                             const std::vector<TelegramChat>& sources) {
  for (const auto& source : sources)
    if (source.directlySelected()) chosen_.insert(source.id());
  for (const auto& group : groups)
    if (group.syncs()) folder_.insert(group.chatIds().begin(), group.chatIds().end());
  // Needs folder_ complete: a source is locked when a syncing folder contains it, whether or not
  // it was also selected directly.
  for (const auto& source : sources)
    if (folder_.count(source.id())) locked_.insert(source.id());

  std::unordered_map<std::int64_t, std::size_t> at;
  auto add = [&](const TelegramChat& chat) {
    if (chat.kind() != TelegramChatKind::channel) return;
    PickableChat row{chat.id(), chat.title(), chat.kind(), std::nullopt, {}};
    auto [it, added] = at.emplace(chat.id(), channels_.size());
    if (added) {
      channels_.push_back(std::move(row));
    } else {
      // The later chat wins but keeps the earlier position, so a source's title replaces the one
      // from `chats`.
      channels_[it->second] = std::move(row);
    }
  };
  for (const auto& chat : chats) add(chat);
  for (const auto& source : sources) add(source);
  for (auto& row : channels_) row.folded = localization::localeAwareLowerCase(row.title);
  // Sorting comes last because it makes the positions in `at` stale. Titles that fold alike keep
  // the order they were added in.
  std::stable_sort(channels_.begin(), channels_.end(),
                   [](const PickableChat& a, const PickableChat& b) { return a.folded < b.folded; });
}

bool ChannelChoice::select(std::int64_t id, bool on) {
  if (on) {
    // The limit applies to the union, so a chat both chosen and in a folder counts once: folder
    // {1, 2}, chosen {2, 3} and new id 4 make four. Reaching the limit exactly is allowed, and a
    // refusal leaves chosen_ as it was.
    std::set<std::int64_t> followed = folder_;
    followed.insert(chosen_.begin(), chosen_.end());
    followed.insert(id);
    if (followed.size() > kFollowedChatLimit) return false;
    chosen_.insert(id);
  } else {
    chosen_.erase(id);
  }
  return true;
}

std::vector<std::int64_t> ChannelChoice::chosenForSaving() const { return {chosen_.begin(), chosen_.end()}; }

}  // namespace corvanta::home
