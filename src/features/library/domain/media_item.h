#pragma once

// Records of this program follow one convention:
// - A record is a class built from one aggregate `Fields` that carries the record's defaults, so
//   construction names what it sets: `MediaItem({.id = "m1", .chatId = 5, .title = "Song"})`.
// - It is read through const accessors named after the fields; it has no setters.
// - `copyWith(Changes)` takes a struct of optionals, one per field that the record lets a copy
//   change; a given value replaces the field and an absent one keeps it:
//   `item.copyWith({.isFavorite = true})`.
// - Any other change builds a new record: `auto f = item.fields(); f.title = t; MediaItem(f)`.
// - `fromJson(const json::JsonObject&)` reads the record's JSON form and throws
//   json::JsonFormatError on bad input; `writeJson(json::JsonWriter&)` writes it, and `toJson()`
//   gives it as an nlohmann::ordered_json value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/time/date_time.h"

namespace corvanta::json {
class JsonObject;
class JsonWriter;
}  // namespace corvanta::json

namespace corvanta::library {

enum class MediaKind { audio, video };
enum class AudioContentKind { music, speech, unknown };
enum class MediaNameOrigin { telegram, fileName, fileTags, user, unknown };

std::string_view mediaKindName(MediaKind kind);
std::string_view audioContentKindName(AudioContentKind kind);
std::string_view mediaNameOriginName(MediaNameOrigin origin);
// The value of equal name; `audio` for anything else, an absent text included.
MediaKind parseMediaKind(std::optional<std::string_view> text);
// The value of equal name; `unknown` for anything else.
AudioContentKind parseAudioContentKind(std::optional<std::string_view> text);
MediaNameOrigin parseMediaNameOrigin(std::optional<std::string_view> text);

// One audio or video file found in a message of one of the user's Telegram chats. Media times
// are local times. There is no equality: two records are the same only as the same object.
class MediaItem {
 public:
  struct Fields {
    std::string id{};
    std::int64_t chatId = 0;
    std::string title{};
    std::string artist{};
    MediaKind kind = MediaKind::audio;
    std::optional<std::int64_t> messageId{};
    std::optional<std::string> sourceTitle{};
    // The chat's kind as the service names it ("private", "group" or "channel").
    std::optional<std::string> sourceKind{};
    std::optional<std::string> fileName{};
    std::optional<std::string> mimeType{};
    std::optional<std::int64_t> sizeBytes{};
    std::optional<std::int64_t> durationSeconds{};
    std::optional<time::DateTime> publishedAt{};
    std::optional<time::DateTime> editedAt{};
    std::optional<std::string> caption{};
    bool isFavorite = false;
    // Telegram protects the message's content: no forwarding actions.
    bool isProtected = false;
    std::int64_t playCount = 0;
    std::optional<time::DateTime> lastPlayedAt{};
    std::int64_t copies = 1;
    bool hidden = false;
    std::optional<std::string> album{};
    std::optional<std::int64_t> year{};
    bool detailsEdited = false;
    AudioContentKind audioContentKind = AudioContentKind::unknown;
    MediaNameOrigin nameOrigin = MediaNameOrigin::unknown;
    // Carried, never interpreted.
    std::optional<std::string> artworkOrigin{};
    std::optional<std::int64_t> artworkWidth{};
    std::optional<std::int64_t> artworkHeight{};
    std::optional<std::int64_t> forwardedFromChatId{};
    std::optional<std::int64_t> forwardedFromMessageId{};
    std::vector<std::string> hashtags{};
    std::optional<std::int64_t> views{};
    // Set only by the media listing: the item matches the query only approximately.
    bool closeMatch = false;
  };

  // Only the favourite flag changes through a copy; nothing can be cleared through it.
  struct Changes {
    std::optional<bool> isFavorite{};
  };

  explicit MediaItem(Fields fields) : f_(std::move(fields)) {}

  const Fields& fields() const { return f_; }
  MediaItem copyWith(const Changes& changes) const;

  const std::string& id() const { return f_.id; }
  std::int64_t chatId() const { return f_.chatId; }
  const std::string& title() const { return f_.title; }
  const std::string& artist() const { return f_.artist; }
  MediaKind kind() const { return f_.kind; }
  const std::optional<std::int64_t>& messageId() const { return f_.messageId; }
  const std::optional<std::string>& sourceTitle() const { return f_.sourceTitle; }
  const std::optional<std::string>& sourceKind() const { return f_.sourceKind; }
  const std::optional<std::string>& fileName() const { return f_.fileName; }
  const std::optional<std::string>& mimeType() const { return f_.mimeType; }
  const std::optional<std::int64_t>& sizeBytes() const { return f_.sizeBytes; }
  const std::optional<std::int64_t>& durationSeconds() const { return f_.durationSeconds; }
  const std::optional<time::DateTime>& publishedAt() const { return f_.publishedAt; }
  const std::optional<time::DateTime>& editedAt() const { return f_.editedAt; }
  const std::optional<std::string>& caption() const { return f_.caption; }
  bool isFavorite() const { return f_.isFavorite; }
  bool isProtected() const { return f_.isProtected; }
  std::int64_t playCount() const { return f_.playCount; }
  const std::optional<time::DateTime>& lastPlayedAt() const { return f_.lastPlayedAt; }
  std::int64_t copies() const { return f_.copies; }
  bool hidden() const { return f_.hidden; }
  const std::optional<std::string>& album() const { return f_.album; }
  const std::optional<std::int64_t>& year() const { return f_.year; }
  bool detailsEdited() const { return f_.detailsEdited; }
  AudioContentKind audioContentKind() const { return f_.audioContentKind; }
  MediaNameOrigin nameOrigin() const { return f_.nameOrigin; }
  const std::optional<std::string>& artworkOrigin() const { return f_.artworkOrigin; }
  const std::optional<std::int64_t>& artworkWidth() const { return f_.artworkWidth; }
  const std::optional<std::int64_t>& artworkHeight() const { return f_.artworkHeight; }
  const std::optional<std::int64_t>& forwardedFromChatId() const { return f_.forwardedFromChatId; }
  const std::optional<std::int64_t>& forwardedFromMessageId() const { return f_.forwardedFromMessageId; }
  const std::vector<std::string>& hashtags() const { return f_.hashtags; }
  const std::optional<std::int64_t>& views() const { return f_.views; }
  bool closeMatch() const { return f_.closeMatch; }

  // Whether the title is missing or an opaque identifier rather than a name.
  bool hasUnclearTitle() const;
  // The title to show; `fallback` when nothing readable is found (screens pass the catalogue's
  // "audio" or "video" text).
  std::string displayTitle(std::string_view fallback) const;

  // The stored JSON form shared by every local store: 24 camel-case keys in a fixed order, absent
  // values written as null; fields the form does not hold take the defaults when read.
  static MediaItem fromJson(const json::JsonObject& object);
  void writeJson(json::JsonWriter& writer) const;
  nlohmann::ordered_json toJson() const;

  // The private rules behind the two title operations, exposed for their tests.
  static std::string fileStem(std::string_view text);
  static bool isOpaqueHash(std::string_view trimmed);
  static bool isShortFileIdentifier(std::string_view stem);

 private:
  Fields f_;
};

// Estimated bit rate in kbit/s: size × 8 ÷ duration ÷ 1000, rounded half away from zero; none
// unless both are known and above zero.
std::optional<std::int64_t> mediaBitrateKbps(const MediaItem& item);

// White space trimmed at both ends (ASCII and Unicode spaces).
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace corvanta::library
