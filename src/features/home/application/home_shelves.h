#pragma once

// The contents of Home's media shelves. Each provider asks the library for a short list that fits
// its shelf, keeps the answer as a snapshot of the account (HomeSnapshotStore) and answers from that
// snapshot first, so that Home shows its last contents at once, offline and after a restart; a
// background refresh replaces a changed snapshot and the provider then runs again. Spoken audio
// never reaches Home; audio of unknown content only when the account allows it.
//
//   const auto& shelf = container.read(favoriteMediaProvider({userId, library::MediaKind::audio}));

#include <compare>
#include <tuple>
#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace corvanta::library {
class LibraryController;
}

namespace corvanta::home {

using MediaList = std::vector<library::MediaItem>;

inline constexpr std::int64_t kShelfLimit = 12;
inline constexpr std::int64_t kChannelListLimit = 50;
inline constexpr std::int64_t kLongPlaySeconds = 1200;

struct ShelfArgs {
  std::string userId;
  library::MediaKind kind = library::MediaKind::audio;
  auto operator<=>(const ShelfArgs&) const = default;
};

struct CategoryShelfArgs {
  std::string userId;
  std::string category;
  library::MediaKind kind = library::MediaKind::audio;
  auto operator<=>(const CategoryShelfArgs&) const = default;
};

struct FolderShelfArgs {
  std::string userId;
  std::string groupId;
  library::MediaKind kind = library::MediaKind::audio;
  auto operator<=>(const FolderShelfArgs&) const = default;
};

struct SavedSearchShelfArgs {
  std::string userId;
  std::string groupId;
  auto operator<=>(const SavedSearchShelfArgs&) const = default;
};

struct SavedChatShelfArgs {
  std::string userId;
  std::int64_t chatId = 0;
  library::MediaKind kind = library::MediaKind::audio;
  auto operator<=>(const SavedChatShelfArgs&) const = default;
};

struct TimeCapsuleArgs {
  std::string userId;
  std::int64_t chatId = 0;
  // A UTC midnight.
  time::DateTime day = time::DateTime::utc(time::Instant{});
  bool operator<(const TimeCapsuleArgs& other) const {
    const auto mine = day.microsecondsSinceEpoch();
    const auto theirs = other.day.microsecondsSinceEpoch();
    return std::tie(userId, chatId, mine) < std::tie(other.userId, other.chatId, theirs);
  }
};

template <typename Arg>
using ShelfFamily = state::Family<state::FutureProvider<MediaList>, Arg>;

extern const ShelfFamily<ShelfArgs> recentPlaysProvider;
extern const ShelfFamily<ShelfArgs> favoriteMediaProvider;
extern const ShelfFamily<ShelfArgs> mostPlayedMediaProvider;
extern const ShelfFamily<ShelfArgs> rediscoverProvider;
extern const ShelfFamily<ShelfArgs> longPlaysProvider;
extern const ShelfFamily<CategoryShelfArgs> latestCategoryMediaProvider;
extern const ShelfFamily<FolderShelfArgs> latestFolderMediaProvider;
extern const ShelfFamily<SavedSearchShelfArgs> savedSearchMediaProvider;
extern const ShelfFamily<SavedChatShelfArgs> savedMessagesMediaProvider;
extern const ShelfFamily<TimeCapsuleArgs> savedTimeCapsuleProvider;
extern const ShelfFamily<ShelfArgs> channelMediaProvider;
extern const ShelfFamily<ShelfArgs> newFromChannelsProvider;

// The query keys of the shelves' snapshots; `minimumDuration` in seconds (0 when unset).
struct ShelfQueryKeys {
  static std::string favorites(library::MediaKind kind);
  static std::string mostPlayed(library::MediaKind kind);
  // The date of `now` in UTC.
  static std::string rediscover(library::MediaKind kind, const time::DateTime& now);
  static std::string longPlays(library::MediaKind kind);
  static std::string category(const std::string& category, library::MediaKind kind, std::int64_t minimumDuration);
  static std::string folder(const std::string& groupId, library::MediaKind kind,
                            const std::vector<std::int64_t>& chatIds, std::int64_t minimumDuration);
  static std::string savedSearch(const std::string& groupId, const telegram_sources::ShelfQuery& search);
  static std::string saved(std::int64_t chatId, library::MediaKind kind);
  static std::string timeCapsule(std::int64_t chatId, const time::DateTime& day);
  static std::string channels(library::MediaKind kind, std::int64_t minimumDuration);
};

// The saved search as "{key: value, ...}", in the order of its JSON form, texts without quotes.
std::string printShelfQuery(const telegram_sources::ShelfQuery& search);

// The items published strictly after `time`, in order; items without a publication time are dropped.
MediaList mediaPublishedAfter(const MediaList& items, const time::DateTime& time);

// The ids of the (at most 3) chats played most, most played first; never a chat played 0 times.
std::vector<std::int64_t> mostPlayedChatIds(const std::vector<telegram_sources::TelegramChatSummary>& summaries);

// The lists in order without repeated media ids, in an order fixed for the local date of `localNow`
// (seeded with year × 10000 + month × 100 + day).
MediaList mergeForToday(const std::vector<MediaList>& lists, const time::DateTime& localNow);

// The favourites played longest ago and, when chats were played, the least played media of the
// three chats played most, mixed for today.
async::Task<MediaList> rediscoverMedia(std::vector<telegram_sources::TelegramChatSummary> summaries,
                                       library::MediaKind kind, library::LibraryController* library,
                                       std::int64_t limit);

// The first 12 of the two lists without repeats, keeping media never played or last played before
// `cutoff`, and never published or published before it.
MediaList savedTimeCapsuleItems(const MediaList& forgotten, const MediaList& random, const time::DateTime& cutoff);

}  // namespace corvanta::home
