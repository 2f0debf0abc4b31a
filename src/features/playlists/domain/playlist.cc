#include "features/playlists/domain/playlist.h"

#include "core/json/json_reader.h"

namespace corvanta::playlists {

std::string_view playlistKindName(PlaylistKind kind) { return kind == PlaylistKind::video ? "video" : "audio"; }

std::string_view playlistTypeName(PlaylistType type) { return type == PlaylistType::partner ? "partner" : "private"; }

std::string_view partnerStatusName(PartnerStatus status) {
  return status == PartnerStatus::active ? "active" : "pending";
}

PlaylistKind parsePlaylistKind(std::optional<std::string_view> text) {
  return text == "video" ? PlaylistKind::video : PlaylistKind::audio;
}

PlaylistType parsePlaylistType(std::optional<std::string_view> text) {
  return text == "partner" ? PlaylistType::partner : PlaylistType::private_;
}

std::optional<PartnerStatus> parsePartnerStatus(std::optional<std::string_view> text) {
  if (text == "pending") return PartnerStatus::pending;
  if (text == "active") return PartnerStatus::active;
  return std::nullopt;
}

library::MediaKind mediaKindOf(PlaylistKind kind) {
  return kind == PlaylistKind::video ? library::MediaKind::video : library::MediaKind::audio;
}

std::optional<time::DateTime> readPlaylistTime(const json::JsonObject& object, std::string_view key) {
  auto text = object.optionalString(key);
  if (!text) return std::nullopt;
  return time::parseIso8601(*text);
}

Playlist Playlist::copyWith(const Changes& c) const {
  Fields f = f_;
  if (c.name) f.name = *c.name;
  if (c.itemCount) f.itemCount = *c.itemCount;
  if (c.totalDurationSeconds) f.totalDurationSeconds = *c.totalDurationSeconds;
  if (c.coverMediaIds) f.coverMediaIds = *c.coverMediaIds;
  if (c.unseenCount) f.unseenCount = *c.unseenCount;
  if (c.unseenEventCount) f.unseenEventCount = *c.unseenEventCount;
  if (c.archiveToSaved) f.archiveToSaved = *c.archiveToSaved;
  return Playlist(std::move(f));
}

bool Playlist::isAwaitingPartner() const {
  return f_.type == PlaylistType::partner && f_.partnerStatus != PartnerStatus::active;
}

Playlist Playlist::fromJson(const json::JsonObject& o) {
  Fields f;
  f.id = o.requiredString("id");
  f.name = o.requiredString("name");
  f.itemCount = o.truncatedIntOr("item_count", 0);
  auto kind = o.optionalString("kind");
  f.kind = parsePlaylistKind(kind);
  auto type = o.optionalString("type");
  f.type = parsePlaylistType(type);
  f.totalDurationSeconds = o.truncatedIntOr("total_duration_seconds", 0);
  if (auto covers = o.optionalArray("cover_media_ids")) f.coverMediaIds = covers->strings();
  f.updatedAt = readPlaylistTime(o, "updated_at");
  auto status = o.optionalString("partner_status");
  f.partnerStatus = parsePartnerStatus(status);
  f.partnerDisplayName = o.optionalString("partner_display_name");
  // The chat id must be exact: a number with a fraction is no chat.
  f.partnerChatId = o.optionalInt("partner_chat_id");
  f.viewerIsOwner = o.boolOr("viewer_is_owner", true);
  f.unseenCount = o.truncatedIntOr("unseen_count", 0);
  f.unseenEventCount = o.truncatedIntOr("unseen_event_count", 0);
  f.archiveToSaved = o.boolOr("archive_to_saved", false);
  return Playlist(std::move(f));
}

}  // namespace corvanta::playlists
