#pragma once

// The service's record of one indexed media item. Records follow the convention described in
// features/library/domain/media_item.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::telegram_sources {

enum class TelegramIndexedMediaKind { audio, video };
enum class TelegramAudioContentKind { music, speech, unknown };
enum class TelegramMediaNameOrigin { telegram, fileName, fileTags, user, unknown };

// Each gives the value of equal name, else its default (`audio`, `unknown`, `unknown`).
TelegramIndexedMediaKind parseTelegramIndexedMediaKind(std::optional<std::string_view> text);
TelegramAudioContentKind parseTelegramAudioContentKind(std::optional<std::string_view> text);
// Takes the wire texts "file_name" and "file_tags" as well as the value names.
TelegramMediaNameOrigin parseTelegramMediaNameOrigin(std::optional<std::string_view> text);

class TelegramIndexedMedia {
 public:
  struct Fields {
    std::string id{};
    std::int64_t chatId = 0;
    std::int64_t messageId = 0;
    TelegramIndexedMediaKind kind = TelegramIndexedMediaKind::audio;
    std::string title{};
    std::optional<std::string> sourceTitle{};
    std::optional<std::string> sourceKind{};
    std::optional<std::string> artist{};
    std::optional<std::string> fileName{};
    std::optional<std::string> mimeType{};
    std::optional<std::int64_t> sizeBytes{};
    std::optional<std::int64_t> durationSeconds{};
    std::optional<time::DateTime> publishedAt{};
    std::optional<time::DateTime> editedAt{};
    std::optional<std::string> caption{};
    bool isFavorite = false;
    bool isProtected = false;
    std::int64_t playCount = 0;
    std::optional<time::DateTime> lastPlayedAt{};
    std::int64_t copies = 1;
    bool hidden = false;
    std::optional<std::string> album{};
    std::optional<std::int64_t> year{};
    bool detailsEdited = false;
    TelegramAudioContentKind audioContentKind = TelegramAudioContentKind::unknown;
    TelegramMediaNameOrigin nameOrigin = TelegramMediaNameOrigin::unknown;
    std::optional<std::string> artworkOrigin{};
    std::optional<std::int64_t> artworkWidth{};
    std::optional<std::int64_t> artworkHeight{};
    std::optional<std::int64_t> forwardedFromChatId{};
    std::optional<std::int64_t> forwardedFromMessageId{};
    std::vector<std::string> hashtags{};
    std::optional<std::int64_t> views{};
    bool closeMatch = false;
  };

  explicit TelegramIndexedMedia(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  const std::string& id() const { return f_.id; }
  std::int64_t chatId() const { return f_.chatId; }
  std::int64_t messageId() const { return f_.messageId; }
  TelegramIndexedMediaKind kind() const { return f_.kind; }
  const std::string& title() const { return f_.title; }

  // "close_match" is read only for the media listing (`readCloseMatch`); elsewhere it is false.
  static TelegramIndexedMedia fromJson(const json::JsonObject& object, bool readCloseMatch = false);

 private:
  Fields f_;
};

// A page of a channel's radio.
struct ChannelRadioPage {
  std::vector<TelegramIndexedMedia> items{};
  std::optional<std::string> nextCursor{};

  static ChannelRadioPage fromJson(const json::JsonObject& object);
};

}  // namespace corvanta::telegram_sources
