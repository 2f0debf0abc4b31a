#pragma once

// Records follow the convention described in features/library/domain/media_item.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"

namespace corvanta::json {
class JsonObject;
}

namespace corvanta::playlists {

enum class PlaylistItemUnavailableReason { notIndexedYet, sourceRemoved, chatUnreachable, messageGone, unknown };

// "not_indexed_yet", "source_removed", "chat_unreachable", "message_gone"; anything else `unknown`.
PlaylistItemUnavailableReason parseUnavailableReason(std::optional<std::string_view> text);

// The chat an entry's media came from.
struct PlaylistItemSource {
  std::int64_t chatId = 0;
  std::string title{};
  std::optional<std::string> kind{};
  friend bool operator==(const PlaylistItemSource&, const PlaylistItemSource&) = default;
};

struct PlaylistReaction {
  std::string emoji{};
  // The viewer's own reaction.
  bool mine = false;
  friend bool operator==(const PlaylistReaction&, const PlaylistReaction&) = default;
};

// The playlists' own reading of a "media" object of an entry or an event: the service's keys, media
// times turned into local time, every field the object does not carry at its default.
library::MediaItem playlistMediaFromJson(const json::JsonObject& object);

// One entry of a playlist. Holds media, so it has no equality: compare entries by id. Immutable, and
// its fields are shared between copies: screens copy whole lists of entries (their shown order, search
// results, the order of a pending move) and a copy must not copy every media's strings.
class PlaylistItem {
 public:
  struct Fields {
    // The entry's own id, not the media id.
    std::string id{};
    std::int64_t position = 0;
    library::MediaItem media{library::MediaItem::Fields{}};
    std::vector<PlaylistReaction> reactions{};
    bool isAvailable = true;
    bool addedByPartner = false;
    std::optional<time::DateTime> addedAt{};
    // Copied to the viewer's Saved Messages.
    bool isArchived = false;
    std::optional<PlaylistItemSource> source{};
    PlaylistItemUnavailableReason unavailableReason = PlaylistItemUnavailableReason::unknown;
  };

  explicit PlaylistItem(Fields fields) : f_(std::make_shared<const Fields>(std::move(fields))) {}
  // Copies only: a moved-from entry keeps its fields, so no entry is ever left without them.
  PlaylistItem(const PlaylistItem&) = default;
  PlaylistItem& operator=(const PlaylistItem&) = default;

  const Fields& fields() const { return *f_; }

  const std::string& id() const { return f_->id; }
  std::int64_t position() const { return f_->position; }
  const library::MediaItem& media() const { return f_->media; }
  const std::vector<PlaylistReaction>& reactions() const { return f_->reactions; }
  bool isAvailable() const { return f_->isAvailable; }
  bool addedByPartner() const { return f_->addedByPartner; }
  const std::optional<time::DateTime>& addedAt() const { return f_->addedAt; }
  bool isArchived() const { return f_->isArchived; }
  const std::optional<PlaylistItemSource>& source() const { return f_->source; }
  PlaylistItemUnavailableReason unavailableReason() const { return f_->unavailableReason; }

  // The emoji of the viewer's first reaction.
  std::optional<std::string> myReaction() const;

  // The service's form. An entry without "media" carries a placeholder media item whose id is the
  // entry's id and counts as unavailable unless "is_available" says otherwise.
  static PlaylistItem fromJson(const json::JsonObject& object);

 private:
  std::shared_ptr<const Fields> f_;
};

// The media of every available entry of `kind`, in the entries' order: what a playlist plays.
std::vector<library::MediaItem> playableQueue(const std::vector<PlaylistItem>& items, library::MediaKind kind);

}  // namespace corvanta::playlists
