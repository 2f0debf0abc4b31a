/*
 * Turns a JSON object into a Playlist and makes changed copies of one. Playlist::fromJson looks up
 * each key through a PlaylistJsonForm, so one reader serves several sets of key names, and it
 * passes kind, type and status through the parse functions, which never throw on unknown text. The
 * name functions give back the words those parsers accept, so a value written with them reads back
 * the same.
 */
#include "features/playlists/domain/playlist.h"

#include "core/json/json_reader.h"

namespace corvanta::playlists {

std::string_view playlistKindName(PlaylistKind kind) { return kind == PlaylistKind::video ? "video" : "audio"; }

std::string_view playlistTypeName(PlaylistType type) { return type == PlaylistType::partner ? "partner" : "private"; }

std::string_view partnerStatusName(PartnerStatus status) {
  return status == PartnerStatus::active ? "active" : "pending";
}

PlaylistKind parsePlaylistKind(std::optional<std::string_view> text) {
  // An empty optional never equals a text, so a missing value takes the fallback without a test of
  // its own; "Video" also gives audio, as case counts.
  return text == "video" ? PlaylistKind::video : PlaylistKind::audio;
}

PlaylistType parsePlaylistType(std::optional<std::string_view> text) {
  return text == "partner" ? PlaylistType::partner : PlaylistType::private_;
}

std::optional<PartnerStatus> parsePartnerStatus(std::optional<std::string_view> text) {
  if (text == "pending") return PartnerStatus::pending;
  if (text == "active") return PartnerStatus::active;
  // Unknown text is kept apart from "pending" here, though isAwaitingPartner treats both alike.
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

// Tests whether a change is present, not its value: an `unseenCount` of 0 resets the counter,
// while an absent one keeps it. Id, kind, type and the partner's details cannot be changed this
// way.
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
  // An absent status differs from `active`, so it counts as waiting.
  return f_.type == PlaylistType::partner && f_.partnerStatus != PartnerStatus::active;
}

// Filled by position: the order must follow the members of PlaylistJsonForm, whose names all share
// one type, so swapped entries would compile and read the wrong keys.
const PlaylistJsonForm kServicePlaylistForm{"id",
                                             "name",
                                             "item_count",
                                             "kind",
                                             "type",
                                             "total_duration_seconds",
                                             "cover_media_ids",
                                             "updated_at",
                                             "partner_status",
                                             "partner_display_name",
                                             "partner_chat_id",
                                             "viewer_is_owner",
                                             "unseen_count",
                                             "unseen_event_count",
                                             "archive_to_saved",
                                             true};

// Only id and name are required. An object with just these two gives a private audio playlist with
// zero counts and no covers.
Playlist Playlist::fromJson(const json::JsonObject& o, const PlaylistJsonForm& form) {
  Fields f;
  f.id = o.requiredString(form.id);
  f.name = o.requiredString(form.name);
  f.itemCount = o.truncatedIntOr(form.itemCount, 0);
  auto kind = o.optionalString(form.kind);
  f.kind = parsePlaylistKind(kind);
  auto type = o.optionalString(form.type);
  f.type = parsePlaylistType(type);
  f.totalDurationSeconds = o.truncatedIntOr(form.totalDurationSeconds, 0);
  if (auto covers = o.optionalArray(form.coverMediaIds)) f.coverMediaIds = covers->strings();
  f.updatedAt = readPlaylistTime(o, form.updatedAt);
  auto status = o.optionalString(form.partnerStatus);
  f.partnerStatus = parsePartnerStatus(status);
  f.partnerDisplayName = o.optionalString(form.partnerDisplayName);
  // The chat id must be exact: a number with a fraction is no chat.
  f.partnerChatId = o.optionalInt(form.partnerChatId);
  // The form decides what a missing flag means; in the service's form the viewer is then the
  // owner.
  f.viewerIsOwner = o.boolOr(form.viewerIsOwner, form.viewerIsOwnerWhenAbsent);
  f.unseenCount = o.truncatedIntOr(form.unseenCount, 0);
  f.unseenEventCount = o.truncatedIntOr(form.unseenEventCount, 0);
  f.archiveToSaved = o.boolOr(form.archiveToSaved, false);
  return Playlist(std::move(f));
}

}  // namespace corvanta::playlists
