#pragma once

// The published state of the signed-in user's library and the small types that travel with it.
// Records follow the convention described in media_item.h.

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::library {

enum class LibraryConnectionState { online, refreshing, unavailable };

enum class MediaSort { newest, oldest, title, artist, played, unplayed, forgotten, relevance, random };

// The Library tab's collections, in their order.
enum class LibraryCollection { chats, songs, videos, artists, favorites, playlists, downloads };

// Value names ("newest", "chats"); the name is what is stored when a collection is remembered.
std::string_view libraryConnectionStateName(LibraryConnectionState state);
std::string_view mediaSortName(MediaSort sort);
std::string_view libraryCollectionName(LibraryCollection collection);
std::optional<LibraryCollection> parseLibraryCollection(std::string_view name);
// Text forms: the enumeration's name, a point and the value's name ("MediaSort.newest").
std::string toText(LibraryConnectionState state);
std::string toText(MediaSort sort);
std::string toText(LibraryCollection collection);

// The name the service receives ("recent" for newest).
std::string_view mediaSortWireName(MediaSort sort);
// The sort whose wire name equals the text; newest when none does.
MediaSort mediaSortFromWireName(std::string_view wireName);
// The orders that read the play history, which the library cannot answer from local data.
bool readsPlayHistory(MediaSort sort);

// The filters of one media query.
class LibraryFilters {
 public:
  struct Fields {
    std::optional<std::string> query{};
    // Only media of these chats; an empty list means no media at all.
    std::optional<std::vector<std::int64_t>> chatIds{};
    std::optional<MediaKind> kind{};
    std::optional<std::int64_t> minDurationSeconds{};
    bool knownDurationOnly = false;
    bool favoritesOnly = false;
    bool playedOnly = false;
    // A media sort's wire name, or "favorited" for the favourites list.
    std::string sort = "recent";
    std::optional<std::int64_t> seed{};
    std::optional<std::string> artist{};
    std::optional<time::DateTime> publishedAfter{};
    std::optional<time::DateTime> publishedBefore{};
    // "channels", "groups", "private" or "bots".
    std::optional<std::string> category{};
  };
  LibraryFilters() = default;
  explicit LibraryFilters(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  const std::optional<std::string>& query() const { return f_.query; }
  const std::optional<std::vector<std::int64_t>>& chatIds() const { return f_.chatIds; }
  const std::optional<MediaKind>& kind() const { return f_.kind; }
  const std::optional<std::int64_t>& minDurationSeconds() const { return f_.minDurationSeconds; }
  bool knownDurationOnly() const { return f_.knownDurationOnly; }
  bool favoritesOnly() const { return f_.favoritesOnly; }
  bool playedOnly() const { return f_.playedOnly; }
  const std::string& sort() const { return f_.sort; }
  const std::optional<std::int64_t>& seed() const { return f_.seed; }
  const std::optional<std::string>& artist() const { return f_.artist; }
  const std::optional<time::DateTime>& publishedAfter() const { return f_.publishedAfter; }
  const std::optional<time::DateTime>& publishedBefore() const { return f_.publishedBefore; }
  const std::optional<std::string>& category() const { return f_.category; }

  // No restriction is set; the order and the seed do not count.
  bool selectsEverything() const;

 private:
  Fields f_;
};

// The structure of the library without its media, as stored for offline use.
struct OfflineLibrarySnapshot {
  time::DateTime savedAt = time::DateTime::utc({});
  std::vector<telegram_sources::TelegramChat> sources{};
  std::vector<telegram_sources::TelegramChat> allChats{};
  std::vector<telegram_sources::TelegramChatSummary> chatSummaries{};
  std::vector<telegram_sources::TelegramSourceGroup> sourceGroups{};
  std::optional<std::string> allChatsNextCursor{};
};

// The library of the signed-in user, published whole on every change.
class LibraryState {
 public:
  // The defaults are the state before anything is known.
  struct Fields {
    std::vector<MediaItem> items{};
    std::set<std::string> updatingFavoriteIds{};
    LibraryFilters filters{};
    bool hasMore = false;
    std::vector<telegram_sources::TelegramChat> sources{};
    std::vector<telegram_sources::TelegramChat> allChats{};
    std::optional<std::string> allChatsNextCursor{};
    bool isLoadingMoreChats = false;
    bool didFailLoadingMoreChats = false;
    std::vector<telegram_sources::TelegramChatSummary> chatSummaries{};
    telegram_sources::LibrarySyncSummary syncSummary{};
    std::vector<telegram_sources::TelegramSourceGroup> sourceGroups{};
    bool showArchived = false;
    LibraryConnectionState connectionState = LibraryConnectionState::online;
    std::int64_t dataVersion = 0;
    std::int64_t favoritesVersion = 0;
    // UTC.
    std::optional<time::DateTime> cachedAt{};
    bool syncThrottled = false;
    std::optional<std::int64_t> syncThrottledSeconds{};
    bool cacheTruncated = false;
  };

  // `filters`, `sources` and `cacheTruncated` are not here: only a load replaces them.
  struct Changes {
    std::optional<std::vector<MediaItem>> items{};
    std::optional<std::set<std::string>> updatingFavoriteIds{};
    std::optional<bool> hasMore{};
    std::optional<std::vector<telegram_sources::TelegramChat>> allChats{};
    std::optional<std::string> allChatsNextCursor{};
    // Makes the cursor absent, whatever `allChatsNextCursor` says.
    bool clearAllChatsNextCursor = false;
    std::optional<bool> isLoadingMoreChats{};
    std::optional<bool> didFailLoadingMoreChats{};
    std::optional<std::vector<telegram_sources::TelegramChatSummary>> chatSummaries{};
    std::optional<telegram_sources::LibrarySyncSummary> syncSummary{};
    std::optional<std::vector<telegram_sources::TelegramSourceGroup>> sourceGroups{};
    std::optional<bool> showArchived{};
    std::optional<LibraryConnectionState> connectionState{};
    std::optional<std::int64_t> dataVersion{};
    std::optional<std::int64_t> favoritesVersion{};
    std::optional<time::DateTime> cachedAt{};
    // The two travel together: giving `syncThrottled` sets the seconds to the given value or
    // clears them; without it both stay.
    std::optional<bool> syncThrottled{};
    std::optional<std::int64_t> syncThrottledSeconds{};
  };

  LibraryState() = default;
  explicit LibraryState(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }
  LibraryState copyWith(Changes changes) const;

  const std::vector<MediaItem>& items() const { return f_.items; }
  const std::set<std::string>& updatingFavoriteIds() const { return f_.updatingFavoriteIds; }
  const LibraryFilters& filters() const { return f_.filters; }
  bool hasMore() const { return f_.hasMore; }
  const std::vector<telegram_sources::TelegramChat>& sources() const { return f_.sources; }
  const std::vector<telegram_sources::TelegramChat>& allChats() const { return f_.allChats; }
  const std::optional<std::string>& allChatsNextCursor() const { return f_.allChatsNextCursor; }
  bool isLoadingMoreChats() const { return f_.isLoadingMoreChats; }
  bool didFailLoadingMoreChats() const { return f_.didFailLoadingMoreChats; }
  const std::vector<telegram_sources::TelegramChatSummary>& chatSummaries() const { return f_.chatSummaries; }
  const telegram_sources::LibrarySyncSummary& syncSummary() const { return f_.syncSummary; }
  const std::vector<telegram_sources::TelegramSourceGroup>& sourceGroups() const { return f_.sourceGroups; }
  bool showArchived() const { return f_.showArchived; }
  LibraryConnectionState connectionState() const { return f_.connectionState; }
  std::int64_t dataVersion() const { return f_.dataVersion; }
  std::int64_t favoritesVersion() const { return f_.favoritesVersion; }
  const std::optional<time::DateTime>& cachedAt() const { return f_.cachedAt; }
  bool syncThrottled() const { return f_.syncThrottled; }
  const std::optional<std::int64_t>& syncThrottledSeconds() const { return f_.syncThrottledSeconds; }
  bool cacheTruncated() const { return f_.cacheTruncated; }

  // Refreshing, or the service is scanning.
  bool isSyncing() const;
  // Chats named by a syncing chats folder that are not selected sources.
  std::set<std::int64_t> unsyncedFolderChatIds() const;

 private:
  Fields f_;
};

// Refusals the library raises itself, before calling the service.
class ChatStillIndexingException : public std::exception {
 public:
  const char* what() const noexcept override { return "The chat is still being indexed"; }
};
class FolderChatLimitException : public std::exception {
 public:
  const char* what() const noexcept override { return "The folder already holds 20 chats"; }
};
class ShelfLimitException : public std::exception {
 public:
  const char* what() const noexcept override { return "The account already has 20 custom shelves"; }
};

}  // namespace corvanta::library
