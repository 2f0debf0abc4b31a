#pragma once

// The client of the service's Telegram endpoints. Every operation takes the caller's bearer token
// first; the client keeps no token and never retries (the caller refreshes and retries after a 401).
// Refusals and connection failures raise TelegramSourcesException.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/async/task.h"
#include "core/time/date_time.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"
#include "features/telegram_sources/domain/telegram_chat.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"
#include "features/telegram_sources/domain/telegram_records.h"

namespace corvanta::telegram_sources {

// Selects whose cursors a media listing shares: texts by their characters ("search", "queue"),
// objects by identity (a controller passes itself).
using PaginationScope = std::variant<std::string, const void*>;

// The arguments of one media listing page.
struct IndexedMediaQuery {
  std::optional<std::string> query{};
  std::optional<std::vector<std::int64_t>> chatIds{};
  std::optional<TelegramIndexedMediaKind> kind{};
  std::optional<std::int64_t> minDurationSeconds{};
  bool knownDurationOnly = false;
  bool favoritesOnly = false;
  bool playedOnly = false;
  std::optional<std::string> category{};
  // The media sort's wire name.
  std::string sort = "recent";
  std::optional<std::int64_t> seed{};
  std::optional<std::string> artist{};
  std::optional<time::DateTime> publishedAfter{};
  std::optional<time::DateTime> publishedBefore{};
  std::int64_t limit = 100;
  std::int64_t offset = 0;
  PaginationScope paginationScope{std::string()};
};

// The events of one open update stream, read one at a time: reading stops while nobody asks for
// the next event. Dropping the stream (or cancel) ends its request.
class MediaUpdateStream {
 public:
  virtual ~MediaUpdateStream() = default;
  // The next event; none when the service ended the stream. The first call opens the request.
  virtual async::Task<std::optional<TelegramMediaUpdate>> next() = 0;
  virtual void cancel() = 0;
};

// What the Home page and the shell use: the update stream and channel radio pages.
class HomeTelegramSourcesRepository {
 public:
  virtual ~HomeTelegramSourcesRepository() = default;
  // Nothing is sent until the stream's first next().
  virtual std::unique_ptr<MediaUpdateStream> watchMediaUpdates(std::string token) = 0;
  virtual async::Task<ChannelRadioPage> loadChannelRadioPage(std::string token, std::optional<std::string> cursor,
                                                             std::int64_t limit, std::int64_t seed) = 0;
};

class TelegramSourcesRepository : public HomeTelegramSourcesRepository {
 public:
  virtual async::Task<std::vector<TelegramChat>> listSelectedSources(std::string token) = 0;
  virtual async::Task<TelegramChatPage> listChatsPage(std::string token, std::int64_t limit,
                                                      std::optional<std::string> cursor) = 0;
  virtual async::Task<std::vector<TelegramChat>> listChats(std::string token) = 0;
  virtual async::Task<SourceSummaries> listSourceSummaries(std::string token) = 0;
  virtual async::Task<std::string> syncSources(std::string token, std::optional<std::vector<std::int64_t>> chatIds) = 0;
  virtual async::Task<void> setChannelSelection(std::string token, std::vector<std::int64_t> chatIds) = 0;
  virtual async::Task<std::vector<TelegramSourceGroup>> listSourceGroups(std::string token) = 0;
  virtual async::Task<TelegramSourceGroup> createSourceGroup(std::string token, std::vector<std::int64_t> chatIds,
                                                             ShelfContent content, std::optional<ShelfQuery> filters,
                                                             std::string name) = 0;
  virtual async::Task<TelegramSourceGroup> updateSourceGroup(std::string token, std::vector<std::int64_t> chatIds,
                                                             std::string groupId, std::string name) = 0;
  virtual async::Task<void> setSourceGroupChatIncluded(std::string token, std::int64_t chatId, std::string groupId,
                                                       bool included) = 0;
  virtual async::Task<void> setSourceGroupSync(std::string token, bool enabled, std::string groupId) = 0;
  virtual async::Task<void> syncTelegramFolders(std::string token) = 0;
  virtual async::Task<void> setChatHiddenFromHome(std::string token, std::int64_t chatId, bool hidden) = 0;
  virtual async::Task<ChatIndexStatus> readChatIndex(std::string token, std::int64_t chatId) = 0;
  virtual async::Task<void> indexOlderChatMedia(std::string token, std::int64_t chatId, bool wholeChat) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> listIndexedMedia(std::string token,
                                                                          IndexedMediaQuery query) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> getMedia(std::string token, std::string mediaId) = 0;
  virtual async::Task<void> setFavorite(std::string token, bool isFavorite, std::string mediaId) = 0;
  virtual async::Task<void> setMediaDetails(std::string token, std::optional<std::string> artist, std::string mediaId,
                                            std::optional<std::string> title) = 0;
  virtual async::Task<void> setMediaHidden(std::string token, bool hidden, std::string mediaId) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> listMediaCopies(std::string token, std::string mediaId) = 0;
  virtual async::Task<MediaForwardResult> forwardMedia(std::string token, std::vector<std::int64_t> chatIds,
                                                       std::string mediaId, std::string message) = 0;
  virtual async::Task<void> prepareFolderMedia(std::string token, std::vector<std::int64_t> chatIds) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> discoverChatMedia(std::string token, std::int64_t chatId,
                                                                           TelegramIndexedMediaKind kind) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> searchTelegramMedia(std::string token,
                                                                             std::string query) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> resolveMessage(std::string token, std::string url) = 0;
  // `kind` is a MediaKind name.
  virtual async::Task<std::vector<ArtistEntry>> listArtists(std::string token, std::optional<std::string> kind,
                                                            std::int64_t limit, std::int64_t offset,
                                                            std::string query) = 0;
  virtual async::Task<std::vector<TelegramIndexedMedia>> listRecentPlays(std::string token) = 0;
  virtual async::Task<void> recordPlay(std::string token, std::string mediaId) = 0;
  virtual async::Task<MonthRecap> monthRecap(std::string token, std::optional<std::string> month) = 0;
};

}  // namespace corvanta::telegram_sources
