/*
 * Reads playlist entries and their media from the service's JSON and picks the playable media out
 * of a list of entries. PlaylistItem::fromJson fills a Fields value, using playlistMediaFromJson
 * for the nested media object, and then freezes it in an immutable entry. playableQueue later
 * relies on the availability and media kind set there.
 */
#include "features/playlists/domain/playlist_item.h"

#include "core/json/json_reader.h"
#include "features/playlists/domain/playlist.h"

namespace corvanta::playlists {

namespace {

// An absent time stays absent; only a time that was read is converted.
std::optional<time::DateTime> localMediaTime(const json::JsonObject& o, std::string_view key) {
  auto time = readPlaylistTime(o, key);
  if (time) return time->toLocal();
  return std::nullopt;
}

}  // namespace

// An empty optional compares unequal to every text, so a missing reason also ends as unknown.
PlaylistItemUnavailableReason parseUnavailableReason(std::optional<std::string_view> text) {
  if (text == "not_indexed_yet") return PlaylistItemUnavailableReason::notIndexedYet;
  if (text == "source_removed") return PlaylistItemUnavailableReason::sourceRemoved;
  if (text == "chat_unreachable") return PlaylistItemUnavailableReason::chatUnreachable;
  if (text == "message_gone") return PlaylistItemUnavailableReason::messageGone;
  return PlaylistItemUnavailableReason::unknown;
}

// Only "id", "chat_id" and "title" are read as required.
library::MediaItem playlistMediaFromJson(const json::JsonObject& o) {
  library::MediaItem::Fields f;
  f.id = o.requiredString("id");
  f.chatId = o.requiredTruncatedInt("chat_id");
  f.title = o.requiredString("title");
  f.artist = o.stringOr("artist", "");
  auto kind = o.optionalString("kind");
  // A missing or unfamiliar kind becomes audio, not an error.
  f.kind = kind == "video" ? library::MediaKind::video : library::MediaKind::audio;
  f.messageId = o.optionalTruncatedInt("message_id");
  f.sourceTitle = o.optionalString("source_title");
  f.sourceKind = o.optionalString("source_kind");
  f.fileName = o.optionalString("file_name");
  f.mimeType = o.optionalString("mime_type");
  f.sizeBytes = o.optionalTruncatedInt("size_bytes");
  f.durationSeconds = o.optionalTruncatedInt("duration_seconds");
  f.publishedAt = localMediaTime(o, "published_at");
  f.editedAt = localMediaTime(o, "edited_at");
  f.caption = o.optionalString("caption");
  f.isFavorite = o.boolOr("is_favorite", false);
  f.isProtected = o.boolOr("protected", false);
  return library::MediaItem(std::move(f));
}

// Takes the first match in stored order, which fromJson keeps as the service sent it.
std::optional<std::string> PlaylistItem::myReaction() const {
  for (const auto& reaction : f_->reactions) {
    if (reaction.mine) return reaction.emoji;
  }
  return std::nullopt;
}

PlaylistItem PlaylistItem::fromJson(const json::JsonObject& o) {
  Fields f;
  f.id = o.requiredString("id");
  f.position = o.truncatedIntOr("position", 0);
  auto media = o.optionalObject("media");
  if (media) {
    f.media = playlistMediaFromJson(*media);
  } else {
    // The entry still gets a media item, so media() can be used without a check; its id is the
    // entry's id, not one of a real media item.
    f.media = library::MediaItem({.id = f.id});
  }
  if (auto reactions = o.optionalArray("reactions")) {
    for (json::JsonValue v : *reactions) {
      auto r = v.asObject();
      f.reactions.push_back({.emoji = r.requiredString("emoji"), .mine = r.boolOr("mine", false)});
    }
  }
  // The default follows from the media: without "is_available", an entry with media is available
  // and one without is not.
  f.isAvailable = o.boolOr("is_available", media.has_value());
  f.addedByPartner = o.boolOr("added_by_partner", false);
  // Unlike the media's times, this one is kept without conversion to local time.
  f.addedAt = readPlaylistTime(o, "added_at");
  f.isArchived = o.boolOr("is_archived", false);
  auto sourceChat = o.optionalTruncatedInt("source_chat_id");
  auto sourceTitle = o.optionalString("source_title");
  auto sourceKind = o.optionalString("source_kind");
  // A source needs both chat id and title; with just one of them the entry has no source. The kind
  // may be missing.
  if (sourceChat && sourceTitle) f.source = PlaylistItemSource{*sourceChat, *sourceTitle, sourceKind};
  auto reason = o.optionalString("unavailable_reason");
  f.unavailableReason = parseUnavailableReason(reason);
  return PlaylistItem(std::move(f));
}

std::vector<library::MediaItem> playableQueue(const std::vector<PlaylistItem>& items, library::MediaKind kind) {
  std::vector<library::MediaItem> queue;
  for (const auto& item : items) {
    // Availability is tested too, because an unavailable entry may hold the placeholder media,
    // whose default kind could match.
    if (item.isAvailable() && item.media().kind() == kind) queue.push_back(item.media());
  }
  return queue;
}

}  // namespace corvanta::playlists
