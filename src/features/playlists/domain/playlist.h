#pragma once

// Records follow the convention described in features/library/domain/media_item.h.

#include <cstdint>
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

enum class PlaylistKind { audio, video };
enum class PlaylistType { private_, partner };
enum class PartnerStatus { pending, active };

// "audio", "video": also the wire form.
std::string_view playlistKindName(PlaylistKind kind);
// "private", "partner".
std::string_view playlistTypeName(PlaylistType type);
// "pending", "active".
std::string_view partnerStatusName(PartnerStatus status);
// Exact comparisons: "video" gives video, anything else (a missing value included) audio.
PlaylistKind parsePlaylistKind(std::optional<std::string_view> text);
// "partner" gives partner, anything else private.
PlaylistType parsePlaylistType(std::optional<std::string_view> text);
// "pending" and "active"; anything else none.
std::optional<PartnerStatus> parsePartnerStatus(std::optional<std::string_view> text);
// The media kind a playlist of `kind` holds.
library::MediaKind mediaKindOf(PlaylistKind kind);

// A time stamp of a reply: absent gives none, a value that is not text fails the read, a text that
// does not parse gives none; kept as written (UTC with a zone, local without).
std::optional<time::DateTime> readPlaylistTime(const json::JsonObject& object, std::string_view key);

// The key names of one JSON form of a playlist (the service's, the cache's), and what an absent
// "viewer is owner" flag means in it.
struct PlaylistJsonForm {
  std::string_view id, name, itemCount, kind, type, totalDurationSeconds, coverMediaIds, updatedAt, partnerStatus,
      partnerDisplayName, partnerChatId, viewerIsOwner, unseenCount, unseenEventCount, archiveToSaved;
  bool viewerIsOwnerWhenAbsent = true;
};
extern const PlaylistJsonForm kServicePlaylistForm;

// One of the viewer's playlists: private, or shared with one partner through their Telegram chat.
class Playlist {
 public:
  struct Fields {
    std::string id{};
    std::string name{};
    std::int64_t itemCount = 0;
    PlaylistKind kind = PlaylistKind::audio;
    PlaylistType type = PlaylistType::private_;
    std::int64_t totalDurationSeconds = 0;
    std::vector<std::string> coverMediaIds{};
    std::optional<time::DateTime> updatedAt{};
    std::optional<PartnerStatus> partnerStatus{};
    std::optional<std::string> partnerDisplayName{};
    std::optional<std::int64_t> partnerChatId{};
    bool viewerIsOwner = true;
    // Entries the viewer has not seen yet.
    std::int64_t unseenCount = 0;
    // Activity events the viewer has not seen yet.
    std::int64_t unseenEventCount = 0;
    // Every entry added from now on is copied to the viewer's Saved Messages.
    bool archiveToSaved = false;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  struct Changes {
    std::optional<std::string> name{};
    std::optional<std::int64_t> itemCount{};
    std::optional<std::int64_t> totalDurationSeconds{};
    std::optional<std::vector<std::string>> coverMediaIds{};
    std::optional<std::int64_t> unseenCount{};
    std::optional<std::int64_t> unseenEventCount{};
    std::optional<bool> archiveToSaved{};
  };

  explicit Playlist(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }
  Playlist copyWith(const Changes& changes) const;

  const std::string& id() const { return f_.id; }
  const std::string& name() const { return f_.name; }
  std::int64_t itemCount() const { return f_.itemCount; }
  PlaylistKind kind() const { return f_.kind; }
  PlaylistType type() const { return f_.type; }
  std::int64_t totalDurationSeconds() const { return f_.totalDurationSeconds; }
  const std::vector<std::string>& coverMediaIds() const { return f_.coverMediaIds; }
  const std::optional<time::DateTime>& updatedAt() const { return f_.updatedAt; }
  const std::optional<PartnerStatus>& partnerStatus() const { return f_.partnerStatus; }
  const std::optional<std::string>& partnerDisplayName() const { return f_.partnerDisplayName; }
  const std::optional<std::int64_t>& partnerChatId() const { return f_.partnerChatId; }
  bool viewerIsOwner() const { return f_.viewerIsOwner; }
  std::int64_t unseenCount() const { return f_.unseenCount; }
  std::int64_t unseenEventCount() const { return f_.unseenEventCount; }
  bool archiveToSaved() const { return f_.archiveToSaved; }

  // A partner playlist whose partner has not joined (pending, or no status at all).
  bool isAwaitingPartner() const;

  // The service's form (or another with the same rules); json::JsonFormatError for a missing id or
  // name or a wrongly typed value.
  static Playlist fromJson(const json::JsonObject& object, const PlaylistJsonForm& form = kServicePlaylistForm);

  friend bool operator==(const Playlist&, const Playlist&) = default;

 private:
  Fields f_;
};

}  // namespace corvanta::playlists
