#pragma once

// The rules behind choosing which chats the service watches: the first-run picker's chat list and
// its ordered selection of at most 20, and the channel sheet's sets (chosen directly, followed
// through a syncing folder, locked) under the limit of 30 followed chats. No widgets here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::home {

inline constexpr std::size_t kFirstRunPickLimit = 20;
inline constexpr std::size_t kFollowedChatLimit = 30;

// A row of the picker or the sheet; `folded` is the title folded once for search.
struct PickableChat {
  std::int64_t id = 0;
  std::string title;
  telegram_sources::TelegramChatKind kind = telegram_sources::TelegramChatKind::group;
  // Only for suggested chats.
  std::optional<std::int64_t> mediaCount;
  std::string folded;
};

// The suggestions first, then the library's chats; a chat in both keeps its suggestion's place and
// media count and takes the library's record. Titles already folded in `previous` are not folded
// again.
std::vector<PickableChat> firstRunPickerChats(const std::vector<telegram_sources::TelegramChatSummary>& suggestions,
                                              const std::vector<telegram_sources::TelegramChat>& allChats,
                                              const std::vector<PickableChat>& previous = {});

// Indices of the chats whose folded title contains `foldedQuery` (everything for an empty query).
std::vector<std::size_t> matchingChats(const std::vector<PickableChat>& chats, std::string_view foldedQuery);

// The picker's selection: ids in the order they were ticked.
class FirstRunSelection {
 public:
  enum class Toggle { added, removed, refused };

  FirstRunSelection() = default;
  explicit FirstRunSelection(const std::vector<std::int64_t>& initial);

  // Ticking past the limit is refused and changes nothing.
  Toggle toggle(std::int64_t id);
  bool contains(std::int64_t id) const;
  const std::vector<std::int64_t>& ids() const { return ids_; }
  bool empty() const { return ids_.empty(); }

 private:
  std::vector<std::int64_t> ids_;
};

// The channel sheet's state once its chats have loaded.
class ChannelChoice {
 public:
  ChannelChoice() = default;
  // `sources` are the followed chats; `chats` all chats of the account.
  ChannelChoice(const std::vector<telegram_sources::TelegramChat>& chats,
                const std::vector<telegram_sources::TelegramSourceGroup>& groups,
                const std::vector<telegram_sources::TelegramChat>& sources);

  // Channels only, one per id, ordered by folded title.
  const std::vector<PickableChat>& channels() const { return channels_; }
  bool ticked(std::int64_t id) const { return chosen_.count(id) || locked_.count(id); }
  bool locked(std::int64_t id) const { return locked_.count(id) > 0; }
  // False when ticking would follow more than the limit; nothing changes then.
  bool select(std::int64_t id, bool on);
  // What saving sends: the directly chosen chats (channels or not), ascending.
  std::vector<std::int64_t> chosenForSaving() const;

 private:
  std::vector<PickableChat> channels_;
  std::set<std::int64_t> chosen_;
  std::set<std::int64_t> folder_;
  std::set<std::int64_t> locked_;
};

}  // namespace corvanta::home
