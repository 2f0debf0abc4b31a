#pragma once

// The smaller records of the service's Telegram endpoints: a chat's index window, the month
// recap, the outcome of forwarding a track, media update events and artist entries. Records
// follow the convention described in features/library/domain/media_item.h.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/telegram_sources/domain/telegram_indexed_media.h"

namespace corvanta::telegram_sources {

// How far the media of one chat are indexed.
class ChatIndexStatus {
 public:
  struct Fields {
    std::int64_t chatId = 0;
    std::int64_t indexedCount = 0;
    // How many of the chat's newest tracks are indexed.
    std::int64_t window = 0;
    std::optional<time::DateTime> lastIndexedAt{};
    bool historyComplete = true;
    // Indexing of older media is running.
    bool indexing = false;
  };
  struct Changes {
    std::optional<bool> indexing{};
  };
  explicit ChatIndexStatus(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }
  ChatIndexStatus copyWith(const Changes& changes) const;

  std::int64_t chatId() const { return f_.chatId; }
  std::int64_t indexedCount() const { return f_.indexedCount; }
  std::int64_t window() const { return f_.window; }
  const std::optional<time::DateTime>& lastIndexedAt() const { return f_.lastIndexedAt; }
  bool historyComplete() const { return f_.historyComplete; }
  bool indexing() const { return f_.indexing; }

  // `requestedChatId` stands in when the answer has no "chat_id".
  static ChatIndexStatus fromJson(const json::JsonObject& object, std::int64_t requestedChatId);

 private:
  Fields f_;
};

struct RecapTrack {
  TelegramIndexedMedia media;
  std::int64_t plays = 0;
};

struct RecapChat {
  std::int64_t chatId = 0;
  std::int64_t plays = 0;
  std::optional<std::string> title{};
};

// The month's listening recap.
struct MonthRecap {
  std::optional<std::string> month{};
  std::vector<std::string> months{};
  std::int64_t totalPlays = 0;
  std::vector<RecapTrack> tracks{};
  std::vector<RecapChat> chats{};
  std::int64_t librarySeconds = 0;
  std::int64_t playedSeconds = 0;
  std::int64_t unplayedTracks = 0;

  static MonthRecap fromJson(const json::JsonObject& object);
};

enum class MediaForwardRefusal { protected_, notAllowed, messageGone, notAttempted };
MediaForwardRefusal parseMediaForwardRefusal(std::optional<std::string_view> reason);

struct MediaForwardResult {
  std::vector<std::int64_t> deliveredChatIds{};
  // By chat id; a repeated chat id keeps the last reason.
  std::map<std::int64_t, MediaForwardRefusal> refusals{};

  static MediaForwardResult fromJson(const json::JsonObject& object);
};

// One event of the media update stream.
struct TelegramMediaUpdate {
  std::string state = "disconnected";
  std::set<std::int64_t> changedChatIds{};

  static TelegramMediaUpdate fromJson(const json::JsonObject& object);
};

// One entry of the artist list.
struct ArtistEntry {
  std::int64_t mediaCount = 0;
  std::string name{};
  std::int64_t playCount = 0;

  static ArtistEntry fromJson(const json::JsonObject& object);
};

}  // namespace corvanta::telegram_sources
